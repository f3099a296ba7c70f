#include "collect/list_plan.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace corvena {
namespace {

// The processors this process may run on.
std::vector<int> allowed_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> processors;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return processors;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) processors.push_back(cpu);
    return processors;
}

void run_calling_thread_on(int processor) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(processor, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// Readers claim pages side by side: every page goes to exactly one of them.
// Without the plan lock two readers take the same number and the claims run
// past the plan's count; this shows without ThreadSanitizer too, but only
// while two readers really run at once. So the readers are spread over the
// processors (a busy machine may otherwise keep them all on one), start
// together from a spinning start, and claim many plans in turn.
TEST(PlanBoard, ManyReadersClaimEveryPageExactlyOnce) {
#ifdef CORVENA_SANITIZED
    constexpr int plans = 10;
    constexpr int pages = 10'000;
#else
    constexpr int plans = 40;
    constexpr int pages = 50'000;
#endif
    constexpr int readers = 8;
    const std::vector<int> processors = allowed_processors();
    PlanBoard board;
    // Per reader: how often it claimed each number (entry 0 counts numbers
    // outside the plan) and how many claims it made.
    std::vector<std::vector<int>> times(readers, std::vector<int>(pages + 1));
    std::vector<int> claims(readers);

    for (int round = 1; round <= plans; ++round) {
        auto plan = std::make_shared<ListPlan>();
        plan->page_count = pages;
        board.replace(plan);
        for (std::vector<int>& mine : times)
            std::fill(mine.begin(), mine.end(), 0);
        std::atomic<int> arrived{0};
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < readers; ++t) {
            threads.emplace_back([&, t] {
                if (processors.size() > 1) run_calling_thread_on(processors[t % processors.size()]);
                std::vector<int>& mine = times[t];
                ClaimedPage page;
                arrived.fetch_add(1);
                while (arrived.load() < readers)
                    std::this_thread::yield();
                int made = 0;
                while (board.claim(page)) {
                    ++made;
                    const bool inside = page.number >= 1 && page.number <= pages;
                    ++mine[inside ? static_cast<std::size_t>(page.number) : 0];
                }
                claims[t] = made;
            });
        }
        for (std::thread& thread : threads)
            thread.join();

        int total = 0;
        for (const int made : claims)
            total += made;
        int outside = 0;
        int not_once = 0;  // numbers claimed twice or never
        for (std::size_t number = 0; number <= pages; ++number) {
            int sum = 0;
            for (const std::vector<int>& mine : times)
                sum += mine[number];
            if (number == 0)
                outside = sum;
            else
                not_once += sum != 1;
        }
        ASSERT_EQ(total, pages) << "plan " << round;
        ASSERT_EQ(outside, 0) << "plan " << round;
        ASSERT_EQ(not_once, 0) << "plan " << round;
        ASSERT_EQ(board.snapshot().pages_claimed, pages) << "plan " << round;
    }
}

}  // namespace
}  // namespace corvena
