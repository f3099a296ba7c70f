// A copy observer for callers without a window (the command line, tests,
// benchmarks): keeps the completion reports and lets a thread wait for them;
// the other window effects are dropped unless a subclass shows them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "copy_job.h"

namespace corvena {

class CompletionWaiter : public CopyObserver {
  public:
    void job_state_changed(JobState) override {}
    void show_message(const std::string&, const std::string&) override {}
    void show_completion(const CopyReport& report) override {
        std::lock_guard lock(mutex_);
        reports_.push_back(report);
        changed_.notify_all();
    }
    // The reports so far, after waiting at most `timeout` for `count` of them.
    std::vector<CopyReport> wait_for(std::size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return reports_.size() >= count; });
        return reports_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<CopyReport> reports_;  // guarded by mutex_
};

}  // namespace corvena
