// The pause of a job that runs its own workers (the publish job): the front
// end pauses and continues it; each worker waits at its pause points while
// it is paused, and goes on at once when the job is stopped. Safe from any
// thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace corvena {

class JobPause {
  public:
    // Running becomes paused and paused running: true when now paused.
    bool toggle();
    // Running again, for the next job.
    void reset();
    bool paused() const;
    // Waits while paused: false once `stop` is set (seen within 50 ms).
    bool wait(const std::atomic<bool>* stop);

    // Workers count themselves in while they run, so that a front end (and
    // a test) can tell when the pause has taken hold: every running worker
    // waiting at a pause point.
    void worker_started();
    void worker_ended();
    bool all_waiting() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool paused_ = false;  // guarded by mutex_
    int workers_ = 0;      // guarded by mutex_
    int waiting_ = 0;      // guarded by mutex_
};

}  // namespace corvena
