// The window keeps its threads on the first processor the process may use;
// the threads that fit pictures widen themselves to every one. A program of
// its own: on Windows the binding reaches every thread of the process.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/thread_processors.h"
#include "util/system.h"

namespace corvena {
namespace {

using test::calling_thread_processors;

std::vector<int> processors_of_a_new_thread(bool widened) {
    std::vector<int> seen;
    std::thread([&] {
        if (widened) sys::use_every_processor();
        seen = calling_thread_processors();
    }).join();
    return seen;
}

TEST(ProcessorBinding, TheWindowsThreadsStayOnTheFirstProcessorAndFittingThreadsUseEvery) {
    const std::vector<int> every = calling_thread_processors();
    ASSERT_FALSE(every.empty());
    // Never bound: a widening thread keeps what it has.
    EXPECT_EQ(processors_of_a_new_thread(true), every);

    // A thread that was running before the binding, asked afterwards.
    std::mutex mutex;
    std::condition_variable changed;
    bool bound = false, asked = false;
    std::vector<int> earlier_thread;
    std::thread earlier([&] {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return bound; });
        earlier_thread = calling_thread_processors();
        asked = true;
        changed.notify_all();
    });

    std::vector<int> window, started_later, widened;
    std::thread([&] {
        sys::restrict_to_first_processor();
        window = calling_thread_processors();
        started_later = processors_of_a_new_thread(false);
        widened = processors_of_a_new_thread(true);
    }).join();
    {
        std::unique_lock lock(mutex);
        bound = true;
        changed.notify_all();
        changed.wait(lock, [&] { return asked; });
    }
    earlier.join();

    const std::vector<int> first{every.front()};
    EXPECT_EQ(window, first);
    EXPECT_EQ(started_later, first);
    EXPECT_EQ(widened, every);
#ifdef _WIN32
    EXPECT_EQ(earlier_thread, first);  // the process's threads, all of them
#else
    EXPECT_EQ(earlier_thread, every);  // a Linux thread's binding is its own
#endif
}

}  // namespace
}  // namespace corvena
