// The one wait of the tests for a state that comes from elsewhere (another
// thread, a child process, the sandbox): it looks again and again, and when
// its limit passes first it fails with a message, as Qt's
// QTRY_VERIFY_WITH_TIMEOUT does, so that a test fails instead of hanging.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>
#include <thread>

namespace corvena::test {

// Far above what any wait takes on a loaded machine; only a hang reaches it.
inline constexpr std::chrono::milliseconds wait_limit{std::chrono::seconds(60)};

inline void sleep_a_moment() {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// True once `condition` holds; calls `between` between looks (a short
// sleep, or a window's event loop). After `limit` a failure naming `what`.
// Use it as ASSERT_TRUE(wait_until(...)) or EXPECT_TRUE(...).
template <typename Condition, typename Between = void (*)()>
::testing::AssertionResult wait_until(Condition&& condition, std::string_view what,
                                      std::chrono::milliseconds limit = wait_limit,
                                      Between&& between = sleep_a_moment) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return ::testing::AssertionFailure()
                   << "still waiting after " << limit.count() << " ms for: " << what;
        between();
    }
    return ::testing::AssertionSuccess();
}

}  // namespace corvena::test
