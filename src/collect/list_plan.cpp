#include "list_plan.h"

namespace corvena {

void PlanBoard::replace(std::shared_ptr<ListPlan> plan) {
    {
        std::lock_guard lock(mutex_);
        current_ = std::move(plan);
    }
    changed_.notify_all();
}

bool PlanBoard::claim(ClaimedPage& page) {
    std::lock_guard lock(mutex_);
    if (closed_ || !current_ || current_->pages_claimed >= current_->page_count) return false;
    // Counted up before use, so pages run from 1 to `page_count`.
    page.number = ++current_->pages_claimed;
    page.plan = current_;
    page.copy = *current_;
    return true;
}

bool PlanBoard::finish(const ClaimedPage& page) {
    bool completes;
    {
        std::lock_guard lock(mutex_);
        completes = ++page.plan->pages_done == page.plan->page_count;
    }
    if (completes) changed_.notify_all();
    return completes;
}

void PlanBoard::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

bool PlanBoard::ended() const {
    return closed_ || !current_ || current_->pages_done >= current_->page_count;
}

bool PlanBoard::wait_for_end(std::chrono::milliseconds at_most) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, at_most, [this] { return ended(); });
}

ListPlan PlanBoard::snapshot() const {
    std::lock_guard lock(mutex_);
    return current_ ? *current_ : ListPlan{};
}

}  // namespace corvena
