// The fitting budget the workers share: a share that fits beside those
// taken is taken at once, one that does not waits until enough is given
// back, takers are served in the order they came, and a picture larger
// than the whole budget is fitted alone.
#include "engine/fitting_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "support/bounded_wait.h"

namespace corvena {
namespace {

using test::wait_until;

// A taker on a thread of its own, its share kept until it is destroyed. One
// never served is left waiting (detached, the budget kept alive for it), so
// that a wrong wait fails the test instead of hanging it.
class Taker {
  public:
    Taker(std::shared_ptr<FittingBudget> budget, std::size_t bytes)
        : state_(std::make_shared<State>()) {
        thread_ = std::thread([state = state_, budget, bytes] {
            FittingBudget::Share share = budget->take(bytes);
            state->taken = true;
            while (!state->done)
                std::this_thread::yield();
        });
    }
    ~Taker() {
        state_->done = true;
        if (taken())
            thread_.join();
        else
            thread_.detach();
    }
    bool taken() const { return state_->taken; }

  private:
    struct State {
        std::atomic<bool> taken{false}, done{false};
    };
    std::shared_ptr<State> state_;
    std::thread thread_;
};

TEST(FittingBudget, AShareThatFitsIsTakenAndOneThatDoesNotWaitsForWhatIsGivenBack) {
    const struct {
        std::size_t held;  // already taken, of 100
        std::size_t asked;
        bool waits;
    } cases[] = {
        {0, 100, false}, {40, 60, false}, {41, 60, true},
        {100, 1, true},  {0, 150, false},  // larger than the whole budget, nothing taken: alone
        {1, 150, true},                    // ... and not beside another
        {150, 1, true},                    // nothing beside it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.held) + " held, " + std::to_string(c.asked) + " asked");
        const auto budget = std::make_shared<FittingBudget>(100);
        FittingBudget::Share held = budget->take(c.held);
        Taker taker(budget, c.asked);
        if (c.waits) {
            ASSERT_TRUE(wait_until([&] { return budget->waiting() == 1; }, "the taker waiting"));
            EXPECT_FALSE(taker.taken());
            EXPECT_EQ(budget->in_use(), c.held);
            held.release();
        }
        EXPECT_TRUE(wait_until([&] { return taker.taken(); }, "the share taken"));
        held.release();  // a taker that wrongly waits ends all the same
        EXPECT_EQ(budget->in_use(), c.asked);
    }
}

TEST(FittingBudget, TakersAreServedInTheOrderTheyCame) {
    const auto budget = std::make_shared<FittingBudget>(100);
    FittingBudget::Share held = budget->take(60);
    auto large = std::make_unique<Taker>(budget, 50);  // waits for 10 more
    ASSERT_TRUE(wait_until([&] { return budget->waiting() == 1; }, "the large taker waiting"));
    auto small = std::make_unique<Taker>(budget, 10);  // would fit now, but comes after
    ASSERT_TRUE(wait_until([&] { return budget->waiting() == 2; }, "the small taker waiting"));
    EXPECT_FALSE(small->taken());
    held.release();
    EXPECT_TRUE(wait_until([&] { return large->taken() && small->taken(); }, "both served"));
    EXPECT_EQ(budget->in_use(), 60u);
    large.reset();
    small.reset();
    EXPECT_EQ(budget->in_use(), 0u);
}

TEST(FittingBudget, ManyTakersNeverHoldMoreThanTheBudget) {
    FittingBudget budget(100);
    std::atomic<std::size_t> most{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 5; ++w)
        workers.emplace_back([&, w] {
            for (int k = 0; k < 200; ++k) {
                FittingBudget::Share share = budget.take(static_cast<std::size_t>(10 + 7 * w));
                std::size_t now = budget.in_use(), seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_LE(most.load(), 100u);
    EXPECT_GT(most.load(), 0u);
    EXPECT_EQ(budget.in_use(), 0u);
}

}  // namespace
}  // namespace corvena
