/*
 * Holds workers at their pause points under one mutex, and counts the running and the waiting ones
 * so that a front end can see when the pause has taken hold.
 */
#include "job_pause.h"

#include <chrono>

namespace corvena {

bool JobPause::toggle() {
    std::lock_guard lock(mutex_);
    paused_ = !paused_;
    if (!paused_) wake_.notify_all();
    return paused_;
}

void JobPause::reset() {
    std::lock_guard lock(mutex_);
    paused_ = false;
    wake_.notify_all();
}

bool JobPause::paused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

bool JobPause::wait(const std::atomic<bool>* stop) {
    std::unique_lock lock(mutex_);
    // Counted even when not paused; all_waiting() therefore tests paused_ as well.
    ++waiting_;
    // The stop is a flag a signal handler may set: it is looked at, not waited for.
    while (paused_ && !(stop && stop->load()))
        wake_.wait_for(lock, std::chrono::milliseconds(50));
    --waiting_;
    // A stop wins even when the pause ended at the same moment.
    return !(stop && stop->load());
}

void JobPause::worker_started() {
    std::lock_guard lock(mutex_);
    ++workers_;
}

void JobPause::worker_ended() {
    std::lock_guard lock(mutex_);
    --workers_;
}

bool JobPause::all_waiting() const {
    std::lock_guard lock(mutex_);
    // Without the test of workers_, 0 == 0 would report a pause before a worker has started.
    return paused_ && workers_ > 0 && waiting_ == workers_;
}

}  // namespace corvena
