/*
 * Parses canned gateway replies and checks what read_refusal makes of them: the kind of refusal,
 * and how many seconds the pair should rest. One table drives the whole test, so a new reply shape
 * needs only a new row. The rest length is nonzero just in the rows of a rate limit.
 */
#include "platform/platform_refusal.h"

#include <gtest/gtest.h>

namespace corvena {
namespace {

// Which kind of refusal a reply is, and how long a ban rests the pair.
TEST(PlatformRefusal, KindAndBanLengthFromTheReply) {
    // Code 15 appears twice with different outcomes: the sub_code starting with isp. is transient,
    // the one starting with isv. is refused, so the code alone does not decide. For a ban the
    // seconds come from the sub_msg: 71 is taken as it stands, 0 is raised to 1, and a missing or
    // huge number such as 99999999 falls back to default_ban_seconds.
    const struct {
        const char* reply;
        RefusalKind kind;
        int seconds;
    } cases[] = {
        {"<item_get_response><item><title>t</title></item></item_get_response>", RefusalKind::none,
         0},
        // Only a message makes a refusal, whatever the code says.
        {"<error_response><code>7</code></error_response>", RefusalKind::none, 0},
        {"<error_response><code>7</code><msg>App Call Limited</msg><sub_code>accesscontrol.limited-"
         "by-api-access-count</sub_code><sub_msg>This ban will last for 71 more "
         "seconds</sub_msg></error_response>",
         RefusalKind::rate_limited, 71},
        {"<error_response><code>8</code><msg>call frequency exceeded</msg></error_response>",
         RefusalKind::rate_limited, default_ban_seconds},
        {"<error_response><code>7</code><msg>App Call Limited</msg><sub_msg>This ban will last "
         "for 0 more seconds</sub_msg></error_response>",
         RefusalKind::rate_limited, 1},
        {"<error_response><code>7</code><msg>App Call Limited</msg><sub_msg>last for 99999999 "
         "more seconds</sub_msg></error_response>",
         RefusalKind::rate_limited, default_ban_seconds},
        {"<error_response><code>15</code><msg>Remote service error</msg><sub_code>isp.remote-"
         "service-timeout</sub_code></error_response>",
         RefusalKind::transient, 0},
        {"<error_response><code>15</code><msg>Remote service error</msg><sub_code>isv.item-get-"
         "service-error:ITEM_NOT_FOUND</sub_code></error_response>",
         RefusalKind::refused, 0},
        {"<error_response><code>25</code><msg>Invalid signature</msg></error_response>",
         RefusalKind::refused, 0},
    };
    for (const auto& c : cases) {
        XmlDocument reply;
        // The row must parse first, or the kind below would be judged on an empty document.
        ASSERT_TRUE(reply.load(c.reply)) << c.reply;
        const Refusal refusal = read_refusal(reply);
        EXPECT_EQ(refusal.kind, c.kind) << c.reply;
        EXPECT_EQ(refusal.rest_seconds, c.seconds) << c.reply;
    }
}

}  // namespace
}  // namespace corvena
