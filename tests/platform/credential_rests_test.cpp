#include "platform/credential_rests.h"

#include <gtest/gtest.h>

namespace corvena {
namespace {

using namespace std::chrono_literals;

// The durations below are hours apart, so no run is slow enough to blur them.
TEST(CredentialRests, ALaterShorterBanLeavesTheLongerRest) {
    CredentialRests rests;
    rests.rest(1, 2h);
    rests.rest(1, 1s);
    EXPECT_TRUE(rests.resting(1));
    EXPECT_GT(rests.time_until_free(1), 1h);

    rests.rest(1, 5h);  // a longer one lengthens it
    EXPECT_GT(rests.time_until_free(1), 4h);
}

TEST(CredentialRests, FreeWhenAnyPairOfThePoolIsFree) {
    CredentialRests rests;
    EXPECT_EQ(rests.time_until_free(2), CredentialRests::Clock::duration::zero());
    rests.rest(1, 5h);
    EXPECT_TRUE(rests.resting(1));
    EXPECT_FALSE(rests.resting(2));
    EXPECT_EQ(rests.time_until_free(2), CredentialRests::Clock::duration::zero());

    rests.rest(2, 2h);  // both rest: the shorter rest decides
    EXPECT_GT(rests.time_until_free(2), 1h);
    EXPECT_LT(rests.time_until_free(2), 3h);
    EXPECT_EQ(rests.time_until_free(0), CredentialRests::Clock::duration::zero());

    rests.rest(3, -1s);  // a rest that has ended
    EXPECT_FALSE(rests.resting(3));
}

}  // namespace
}  // namespace corvena
