/*
 * Shares out the pages of the current plan among reader threads, with one mutex over the plan
 * pointer, its counts and the closed flag.
 */
#include "list_plan.h"

namespace corvena {

void PlanBoard::replace(std::shared_ptr<ListPlan> plan) {
    std::lock_guard lock(mutex_);
    current_ = std::move(plan);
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
    std::lock_guard lock(mutex_);
    // Counts on the page's own plan, so a page finished after a replacement does not count towards
    // the new one.
    return ++page.plan->pages_done == page.plan->page_count;
}

void PlanBoard::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
}

ListPlan PlanBoard::snapshot() const {
    std::lock_guard lock(mutex_);
    return current_ ? *current_ : ListPlan{};
}

}  // namespace corvena
