// The bytes pictures may hold while they are fitted, shared by every worker
// of the process: a fit takes its share before its thread starts and gives
// it back as its thread ends, so that many small pictures are fitted at
// once and a few large ones one after another. Takers are served in the
// order they came; a picture larger than the whole budget is fitted alone.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace corvena {

class FittingBudget {
  public:
    explicit FittingBudget(std::size_t total_bytes) : total_(total_bytes) {}
    FittingBudget(const FittingBudget&) = delete;
    FittingBudget& operator=(const FittingBudget&) = delete;

    // A share of the budget, given back when released or destroyed.
    class Share {
      public:
        Share() = default;
        Share(Share&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) {
            other.budget_ = nullptr;
        }
        Share& operator=(Share&&) = delete;  // a share is made where it is kept
        ~Share() { release(); }
        void release();

      private:
        friend class FittingBudget;
        Share(FittingBudget* budget, std::size_t bytes) : budget_(budget), bytes_(bytes) {}
        FittingBudget* budget_ = nullptr;
        std::size_t bytes_ = 0;
    };

    // Waits until the bytes fit beside the shares taken (or none is taken)
    // and every taker before has been served.
    Share take(std::size_t bytes);

    std::size_t in_use() const;
    int waiting() const;  // takers not yet served

  private:
    void give_back(std::size_t bytes);

    const std::size_t total_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t used_ = 0;
    std::uint64_t next_ticket_ = 0;
    std::uint64_t serving_ = 0;
};

// The process's budget: 320 MB, so that fits of 24-megapixel pictures run
// three at a time (102 MB each as fitting_bytes counts them), and one to be
// squared (534 MB) alone.
FittingBudget& process_fitting_budget();

}  // namespace corvena
