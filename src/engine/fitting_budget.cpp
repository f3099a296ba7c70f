#include "fitting_budget.h"

namespace corvena {

void FittingBudget::Share::release() {
    if (budget_) budget_->give_back(bytes_);
    budget_ = nullptr;
}

FittingBudget::Share FittingBudget::take(std::size_t bytes) {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    changed_.wait(lock, [&] {
        return serving_ == ticket && (used_ == 0 || bytes <= total_ - std::min(used_, total_));
    });
    ++serving_;
    used_ += bytes;
    lock.unlock();
    changed_.notify_all();  // the next taker may fit as well
    return Share(this, bytes);
}

void FittingBudget::give_back(std::size_t bytes) {
    {
        std::lock_guard lock(mutex_);
        used_ -= bytes;
    }
    changed_.notify_all();
}

std::size_t FittingBudget::in_use() const {
    std::lock_guard lock(mutex_);
    return used_;
}

int FittingBudget::waiting() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(next_ticket_ - serving_);
}

FittingBudget& process_fitting_budget() {
    static FittingBudget budget(320u * 1024 * 1024);
    return budget;
}

}  // namespace corvena
