// The pause of a job's own workers, step by step: running, paused (taken
// hold only once every running worker waits), running again, and a stop
// that ends the wait of a paused one.
#include "publishing/job_pause.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/bounded_wait.h"

namespace corvena {
namespace {

TEST(JobPause, HoldsEveryWorkerUntilContinuedOrStopped) {
    JobPause pause;
    std::atomic<bool> stop{false};
    EXPECT_FALSE(pause.paused());
    EXPECT_TRUE(pause.wait(&stop));  // running: no wait
    EXPECT_TRUE(pause.toggle());
    EXPECT_FALSE(pause.all_waiting());  // no worker runs
    std::atomic<int> went_on{0};
    std::thread first, second;
    // A failed step still ends the waits and the threads.
    struct Ending {
        std::atomic<bool>& stop;
        std::thread &first, &second;
        ~Ending() {
            stop = true;
            if (first.joinable()) first.join();
            if (second.joinable()) second.join();
        }
    } ending{stop, first, second};
    pause.worker_started();
    first = std::thread([&] { went_on += pause.wait(&stop) ? 1 : 0; });
    ASSERT_TRUE(test::wait_until([&] { return pause.all_waiting(); }, "the first worker waiting"));
    // A second running worker that does not wait yet: the pause has not taken hold.
    pause.worker_started();
    EXPECT_FALSE(pause.all_waiting());
    second = std::thread([&] { went_on += pause.wait(&stop) ? 1 : 0; });
    ASSERT_TRUE(test::wait_until([&] { return pause.all_waiting(); }, "both workers waiting"));
    EXPECT_EQ(went_on, 0);
    EXPECT_FALSE(pause.toggle());  // running again: both go on
    first.join();
    second.join();
    EXPECT_EQ(went_on, 2);
    EXPECT_FALSE(pause.all_waiting());

    // Stopped while paused: the wait ends, saying so.
    EXPECT_TRUE(pause.toggle());
    std::thread stopped([&] { went_on += pause.wait(&stop) ? 1 : 0; });
    stop = true;
    stopped.join();
    EXPECT_EQ(went_on, 2);
    pause.reset();
    EXPECT_FALSE(pause.paused());
}

}  // namespace
}  // namespace corvena
