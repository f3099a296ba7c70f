// The day's budget: calls counted per app and Beijing day, never past the
// budget however many threads or connections ask, and a new count at
// midnight in Beijing (UTC+8).
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "ledger/beijing_day.h"
#include "ledger_fixture.h"

namespace corvena {
namespace {

using test::LedgerFile;

// 2025-03-01 23:59:59 and 2025-03-02 00:00:00 in Beijing.
constexpr std::int64_t last_second = 1740844799;
constexpr std::int64_t midnight = 1740844800;

TEST(BeijingDay, TheDayTurnsAtMidnightInBeijing) {
    const struct {
        std::int64_t moment;
        const char* day;
        std::int64_t to_midnight;
    } cases[] = {
        {last_second, "2025-03-01", 1},
        {midnight, "2025-03-02", 86400},
        {midnight - 8 * 3600, "2025-03-01", 8 * 3600},  // midnight in UTC: still the 1st
        {0, "1970-01-01", 16 * 3600},                   // 08:00 in Beijing
        {-8 * 3600 - 1, "1969-12-31", 1},               // before 1970 too
        {1709222400, "2024-03-01", 86400},              // midnight after a leap day
    };
    for (const auto& c : cases) {
        EXPECT_EQ(beijing_day(c.moment), c.day) << c.moment;
        EXPECT_EQ(seconds_to_beijing_midnight(c.moment), c.to_midnight) << c.moment;
    }
}

// Both sides of the budget, and of midnight.
TEST_F(LedgerFile, TheBudgetStopsAtItsLimitUntilMidnightInBeijing) {
    auto ledger = open();
    ASSERT_TRUE(ledger);
    clock = last_second - 10;
    for (int call = 1; call <= 3; ++call) {
        auto permit = ledger->take_call("app-a", 3);
        ASSERT_TRUE(permit.ok());
        EXPECT_TRUE(permit.value().allowed) << call;
        EXPECT_EQ(permit.value().calls_today, call);
        EXPECT_EQ(permit.value().day, "2025-03-01");
    }
    clock = last_second;
    auto refused = ledger->take_call("app-a", 3);
    ASSERT_TRUE(refused.ok());
    EXPECT_FALSE(refused.value().allowed);
    EXPECT_EQ(refused.value().calls_today, 3) << "a refused call is not counted";
    EXPECT_FALSE(ledger->calls_today("app-a", 3).value().allowed);
    EXPECT_TRUE(ledger->calls_today("app-a", 4).value().allowed);
    EXPECT_TRUE(ledger->take_call("app-b", 3).value().allowed) << "each app has its own";
    EXPECT_TRUE(ledger->take_call("app-a", std::nullopt).value().allowed) << "no budget";
    EXPECT_EQ(ledger->calls_today("app-a", std::nullopt).value().calls_today, 4) << "still counted";

    clock = midnight;
    auto next_day = ledger->take_call("app-a", 3);
    ASSERT_TRUE(next_day.ok());
    EXPECT_TRUE(next_day.value().allowed);
    EXPECT_EQ(next_day.value().calls_today, 1);
    EXPECT_EQ(next_day.value().day, "2025-03-02");
    EXPECT_FALSE(ledger->take_call("app-c", 0).value().allowed) << "a budget of none";
}

TEST_F(LedgerFile, TheCountSurvivesReopening) {
    ASSERT_TRUE(open()->take_call("app", 2).value().allowed);
    ASSERT_TRUE(open()->take_call("app", 2).value().allowed);
    EXPECT_FALSE(open()->take_call("app", 2).value().allowed);
}

// The platform's ban until midnight spends the day whatever the count.
TEST_F(LedgerFile, ASpentDayRefusesEveryCallUntilMidnight) {
    auto ledger = open();
    ASSERT_TRUE(ledger);
    clock = last_second;
    ASSERT_TRUE(ledger->take_call("app", std::nullopt).value().allowed);
    ASSERT_TRUE(ledger->mark_day_spent("app").ok());
    auto refused = ledger->take_call("app", std::nullopt);
    EXPECT_FALSE(refused.value().allowed);
    EXPECT_TRUE(refused.value().day_spent);
    EXPECT_FALSE(ledger->calls_today("app", std::nullopt).value().allowed);
    clock = midnight;
    EXPECT_TRUE(ledger->take_call("app", std::nullopt).value().allowed);
}

// Two workers that ask at once, through one ledger or each through its own
// connection (as two jobs would): exactly the budget is allowed.
class TwoAskers : public LedgerFile, public ::testing::WithParamInterface<bool> {};

TEST_P(TwoAskers, NeverPassTheBudget) {
    const bool own_connections = GetParam();
    constexpr int budget = 300;
    std::vector<std::unique_ptr<Ledger>> ledgers;
    ledgers.push_back(open());
    ledgers.push_back(own_connections ? open() : nullptr);
    ASSERT_TRUE(ledgers[0] && (!own_connections || ledgers[1]));
    int allowed[2] = {0, 0};
    bool failures[2] = {false, false};
    std::vector<std::thread> askers;
    for (int i = 0; i < 2; ++i)
        askers.emplace_back([&, i] {
            Ledger& ledger = *ledgers[own_connections ? i : 0];
            for (int n = 0; n < budget; ++n) {
                auto permit = ledger.take_call("app", budget);
                if (!permit.ok()) failures[i] = true;
                if (permit.ok() && permit.value().allowed) ++allowed[i];
            }
        });
    for (std::thread& asker : askers)
        asker.join();
    EXPECT_FALSE(failures[0] || failures[1]) << "the busy wait lets both through";
    EXPECT_EQ(allowed[0] + allowed[1], budget);
    EXPECT_EQ(ledgers[0]->calls_today("app", budget).value().calls_today, budget);
}

INSTANTIATE_TEST_SUITE_P(DailyBudget, TwoAskers, ::testing::Bool(), [](const auto& info) {
    return info.param ? "EachItsOwnConnection" : "OneLedger";
});

}  // namespace
}  // namespace corvena
