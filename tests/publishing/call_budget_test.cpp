// The day's budget: calls counted in the ledger before they are made, a
// clean stop once the next would pass it, a short ban waited out, and a ban
// that ends at Beijing's midnight taken as the day spent.
#include <gtest/gtest.h>

#include <ctime>

#include "ledger/beijing_day.h"
#include "publishing/call_budget.h"
#include "support/temp_folder.h"

namespace corvena {
namespace {

GatewayError ban(int seconds) {
    GatewayError error;
    error.kind = GatewayError::Kind::refused;
    error.code = "7";
    error.msg = "App Call Limited";
    error.sub_msg = "This ban will last for " + std::to_string(seconds) + " more seconds";
    return error;
}

class CallBudgetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto opened = Ledger::open(home.file("ledger.sqlite"));
        ASSERT_TRUE(opened.ok());
        ledger = std::move(opened.value());
    }
    test::TempFolder home;
    std::unique_ptr<Ledger> ledger;
    int rests = 0;
};

TEST_F(CallBudgetTest, TheBudgetAllowsExactlyItsCallsThenStops) {
    CallBudget budget(*ledger, "app", 3, 600, [](auto) { return true; });
    int made = 0;
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(budget.make([&] {
            ++made;
            return GatewayError{};
        }));
    EXPECT_FALSE(budget.stopped());
    EXPECT_FALSE(budget.make([&] {
        ++made;
        return GatewayError{};
    }));
    EXPECT_EQ(made, 3);
    EXPECT_EQ(budget.stop(), BudgetStop::budget_spent);
}

TEST_F(CallBudgetTest, AShortBanIsWaitedOutAndTheCallMadeAgain) {
    CallBudget budget(*ledger, "app", std::nullopt, 600, [this](auto) {
        ++rests;
        return true;
    });
    int made = 0;
    const auto answer = budget.make([&] { return ++made == 1 ? ban(600) : GatewayError{}; });
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->ok());
    EXPECT_EQ(made, 2);
    EXPECT_EQ(rests, 1);
}

TEST_F(CallBudgetTest, ALongBanUntilMidnightIsTheDaySpentAndOneOtherwiseTheItemsFailure) {
    const int to_midnight = static_cast<int>(seconds_to_beijing_midnight(std::time(nullptr)));
    if (to_midnight <= 660)
        GTEST_SKIP() << "too close to Beijing's midnight to tell the bans apart";
    CallBudget other(*ledger, "other", std::nullopt, 600, [](auto) { return true; });
    const auto failed = other.make([] { return ban(601); });
    ASSERT_TRUE(failed);
    EXPECT_EQ(ban_seconds(*failed), 601);
    EXPECT_FALSE(other.stopped());

    CallBudget budget(*ledger, "app", std::nullopt, 600, [](auto) { return true; });
    EXPECT_FALSE(budget.make([&] { return ban(to_midnight); }));
    EXPECT_EQ(budget.stop(), BudgetStop::day_banned);
    // The ledger knows: the next job stops before its first call.
    CallBudget next(*ledger, "app", std::nullopt, 600, [](auto) { return true; });
    int made = 0;
    EXPECT_FALSE(next.make([&] {
        ++made;
        return GatewayError{};
    }));
    EXPECT_EQ(made, 0);
    EXPECT_EQ(next.stop(), BudgetStop::day_banned);
}

// The ban's seconds are read from its words: at most nine digits (ten may
// pass an int), codes 7 and 8 only, the message's words when sub_msg has none.
TEST(BanSeconds, NineDigitsAreReadAndTenAreNone) {
    auto said = [](const std::string& code, const std::string& msg, const std::string& sub_msg) {
        GatewayError error;
        error.kind = GatewayError::Kind::refused;
        error.code = code;
        error.msg = msg;
        error.sub_msg = sub_msg;
        return ban_seconds(error);
    };
    const std::string last = "This ban will last for ";
    EXPECT_EQ(said("7", "", last + "999999999 more seconds"), 999999999);
    EXPECT_EQ(said("7", "", last + "1234567890 more seconds"), -1);
    EXPECT_EQ(said("8", last + "12 more seconds", "busy"), 12);
    EXPECT_EQ(said("7", "", last + " more seconds"), -1);
    EXPECT_EQ(said("15", "", last + "12 more seconds"), -1);
}

}  // namespace
}  // namespace corvena
