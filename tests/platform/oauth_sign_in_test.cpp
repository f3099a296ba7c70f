// The sign-in's own parts from outside: the token endpoint's replies as
// data, the returns a sign-in takes (pasted or caught by the loopback
// listener), and where that listener can be reached.
#include "platform/oauth_sign_in.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <ifaddrs.h>
#endif

#include <string>
#include <vector>

#include "support/gbk_literal.h"
#include "support/raw_http_server.h"
#include "util/gbk_text.h"
#include "web/fetch_page.h"

namespace corvena {
namespace {

using test::gbk;
using test::RawHttpServer;

const Credential app{"10001", "secret-1"};

// A token endpoint that answers every request with `body`.
struct TokenEndpoint {
    // The handler keeps its own copy of the body, since it answers requests after the
    // constructor's argument is gone.
    explicit TokenEndpoint(std::string body)
        : server([body = std::move(body)](const test::RawRequest&) {
              return RawHttpServer::reply(200, body, "Content-Type: application/json\r\n");
          }) {}
    RawHttpServer server;
};

// Mixes the forms a reply may use: one lifetime as a number, the other as a string, a numeric user
// id, and a nick that is percent-encoded UTF-8.
const std::string good_reply =
    R"({"access_token":"6201a","token_type":"Bearer","expires_in":86400,"refresh_token":"6202r",)"
    R"("re_expires_in":"2592000","taobao_user_id":2200000001,"taobao_user_nick":"%E5%B0%8F%E5%BA%97"})";

TEST(TokenReply, IsReadAsJsonAndLifetimesOutsideTenYearsAreRefused) {
    {
        TokenEndpoint endpoint(good_reply);
        // The code and redirect are arbitrary here, because the endpoint gives the same answer to
        // whatever is sent.
        const TokenGrant grant = exchange_code(endpoint.server.base(), app, "c", "urn");
        // Messages are GBK and are converted so that a failure prints readably.
        ASSERT_TRUE(grant.ok) << gbk_to_utf8(grant.message);
        EXPECT_EQ(grant.access_token, "6201a");
        EXPECT_EQ(grant.refresh_token, "6202r");
        EXPECT_EQ(grant.expires_in, 86400);
        EXPECT_EQ(grant.re_expires_in, 2592000);  // digits in a string count too
        EXPECT_EQ(grant.user_id, "2200000001");   // a number as its digits
        EXPECT_EQ(grant.nick, gbk("小店"));
    }
    // Ten years of 365.25 days: 3652.5 × 86400 = 315576000 seconds. This value is still accepted,
    // and one second more is refused.
    const std::string ten_years = "315576000";
    // expires_in must be present and lie between 0 and the limit; re_expires_in may be missing,
    // but is held to the same limit when given. The two huge numbers are the largest signed and
    // unsigned 64-bit values, which must not wrap into the accepted range.
    struct Case {
        std::string lifetimes;
        bool ok;
    } cases[] = {
        {R"("expires_in":0)", true},
        {R"("expires_in":)" + ten_years, true},
        {R"("expires_in":315576001)", false},
        {R"("expires_in":9223372036854775807)", false},
        {R"("expires_in":18446744073709551615)", false},
        {R"("expires_in":-1)", false},
        {R"("expires_in":"abc")", false},
        {R"("expires_in":"")", false},
        {R"("expires_in":86400.5)", false},
        {R"("expires_in":null)", false},
        {R"("other":1)", false},  // none at all
        {R"("expires_in":60,"re_expires_in":)" + ten_years, true},
        {R"("expires_in":60,"re_expires_in":315576001)", false},
        {R"("expires_in":60,"re_expires_in":"x")", false},
    };
    for (const Case& c : cases) {
        TokenEndpoint endpoint(R"({"access_token":"6201a",)" + c.lifetimes + "}");
        const TokenGrant grant = exchange_code(endpoint.server.base(), app, "c", "urn");
        EXPECT_EQ(grant.ok, c.ok) << c.lifetimes << ": " << gbk_to_utf8(grant.message);
        if (!c.ok) {
            // Also holds for the cases that fail on re_expires_in, since that name contains this
            // one.
            EXPECT_NE(grant.message.find("expires_in"), std::string::npos) << c.lifetimes;
            EXPECT_NE(grant.message.find(gbk("没有保存")), std::string::npos) << c.lifetimes;
        }
    }
    // Not JSON, or no access token: refused with what the platform said.
    for (const char* body : {"<html>busy</html>", "[1,2]", R"({"access_token":5})",
                             R"({"error":"invalid_grant","error_description":"used"})"}) {
        // An access token given as a number counts as none, unlike the user id above, which is
        // accepted as a number.
        TokenEndpoint endpoint(body);
        const TokenGrant grant = exchange_code(endpoint.server.base(), app, "c", "urn");
        EXPECT_FALSE(grant.ok) << body;
        EXPECT_NE(grant.message.find(gbk("授权服务器拒绝了授权码")), std::string::npos) << body;
    }
}

// A sign-in with either redirect, its state read from the authorize address.
struct Started {
    // Begins the sign-in at once, so the address already holds the state when the body cuts it
    // out. Tests check ok before they rely on the rest.
    Started(const std::string& oauth_host, const std::string& redirect)
        : sign_in(oauth_host, redirect, app) {
        std::string message;
        ok = sign_in.begin(message);
        const std::string& address = sign_in.address();
        const std::size_t at = address.find("&state=");
        // The 7 skips "&state=". If the state came last, the search would give npos and substr
        // would stop at the end of the address.
        state = address.substr(at + 7, address.find('&', at + 7) - at - 7);
    }
    // The listener's port, from the redirect address sent along.
    int port() const {
        const std::string& address = sign_in.address();
        return std::stoi(address.substr(address.find("127.0.0.1%3A") + 12));
    }
    SignIn sign_in;
    bool ok = false;
    std::string state;
};

TEST(SignInReturns, ACodeAloneIsTakenInEveryFlowAndAnAddressMustCarryItsState) {
    TokenEndpoint endpoint(good_reply);
    for (const char* redirect : {"urn:ietf:wg:oauth:2.0:oob", "http://127.0.0.1/callback"}) {
        // One sign-in serves all cases of a flow, so neither a refused return nor a finished
        // exchange may use up its state.
        Started started(endpoint.server.base(), redirect);
        ASSERT_TRUE(started.ok) << redirect;
        ASSERT_EQ(started.state.size(), 32u) << started.state;
        // A second sign-in with the same settings must draw another state; otherwise a return
        // could not be tied to the sign-in that asked for it.
        EXPECT_NE(started.state, Started(endpoint.server.base(), redirect).state);
        const std::string& state = started.state;
        // A bare code passes without a state, but anything shaped like an address or query must
        // carry this sign-in's exact state. The case with "x" in front of the right state shows
        // that a partial match is not enough.
        struct Case {
            std::string pasted;
            std::string message;  // "" when the code is exchanged
        } cases[] = {
            {"6300code", ""},
            {" \t6300code\r\n", ""},  // copied with a tab and a line end
            {"\v6300code\f ", ""},
            {"http://127.0.0.1:5/callback?code=6300code&state=" + state, ""},
            {"http://127.0.0.1:5/callback?code=6300code", gbk("授权返回没有 state，没有保存")},
            {"code=6300code", gbk("授权返回没有 state，没有保存")},
            {"http://127.0.0.1:5/callback?code=6300code&state=x" + state,
             gbk("授权返回的 state 与这次登录不符，没有保存")},
            {"", gbk("没有粘贴任何内容：请粘贴授权页面显示的授权码，或浏览器最后显示的整个地址")},
            {" \r\n\t",
             gbk("没有粘贴任何内容：请粘贴授权页面显示的授权码，或浏览器最后显示的整个地址")},
            {"http://x/cb?error=access_denied&state=" + state, gbk("店主拒绝了授权，没有保存")},
        };
        for (const Case& c : cases) {
            // The server's request log grows over the cases, so each one is measured against its
            // size just before.
            const std::size_t before = endpoint.server.requests().size();
            const TokenGrant grant = started.sign_in.finish(read_pasted_return(c.pasted));
            EXPECT_EQ(gbk_to_utf8(grant.message), gbk_to_utf8(c.message))
                << redirect << " " << c.pasted;
            const std::vector<test::RawRequest> requests = endpoint.server.requests();
            if (!c.message.empty()) {
                EXPECT_EQ(requests.size(), before) << c.pasted;  // nothing asked of the platform
                continue;
            }
            EXPECT_TRUE(grant.ok) << c.pasted;
            ASSERT_EQ(requests.size(), before + 1) << c.pasted;
            // The ampersands on both sides show that the code was sent trimmed: a tab or line end
            // left over from pasting would stand between them.
            EXPECT_NE(requests.back().body.find("&code=6300code&"), std::string::npos)
                << requests.back().body;
        }
    }
}

// The status of a GET on the loopback listener.
int status_of(const std::string& address) {
    return fetch_reply(address).status;
}

TEST(LoopbackListener, ARequestWithoutCodeOrErrorIsAnswered400AndTheWaitGoesOn) {
    // Nothing needs to answer at the OAuth host, because this test never exchanges a code.
    Started started("http://127.0.0.1:1", "http://127.0.0.1/callback");
    ASSERT_TRUE(started.ok);
    ASSERT_TRUE(started.sign_in.catches_redirect());
    const std::string base = "http://127.0.0.1:" + std::to_string(started.port());
    // Empty values count as missing, so "code=&error=" is answered like a request with no query at
    // all.
    for (const char* query : {"", "?", "?state=", "?foo=1&state=x", "?code=&error="}) {
        EXPECT_EQ(status_of(base + "/callback" + query), 400) << query;
        // The short wait must come back empty, which shows that the bad request was not handed on
        // as a return.
        EXPECT_FALSE(started.sign_in.wait_for_redirect(std::chrono::milliseconds(50), nullptr))
            << query;
    }
    // The request is answered before anyone waits, so the listener must serve it on its own and
    // keep the return for the wait that follows.
    EXPECT_EQ(status_of(base + "/callback?code=6300code&state=" + started.state), 200);
    const std::optional<SignInReturn> back =
        started.sign_in.wait_for_redirect(std::chrono::seconds(10), nullptr);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->code, "6300code");
    EXPECT_EQ(back->state, started.state);
}

// Whether a TCP connection to the address and port is taken.
bool connects(const std::string& ip, int port) {
    const test::RawSocket s = test::open_listener();  // a plain TCP socket
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<unsigned short>(port));
    ::inet_pton(AF_INET, ip.c_str(), &addr.sin_addr);
    // A blocking connect gives 0 once the handshake is done, so no request has to be sent to learn
    // whether someone listens there.
    const bool taken = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    test::close_socket(s);
    return taken;
}

TEST(LoopbackListener, TakesConnectionsOn127001AloneNeverAnotherAddressOfTheMachine) {
    Started started("http://127.0.0.1:1", "http://127.0.0.1/callback");
    ASSERT_TRUE(started.ok);
    const int port = started.port();
    // Shows that the listener is up, without which the refusals below would prove nothing.
    EXPECT_TRUE(connects("127.0.0.1", port));
    // Another loopback address reaches this machine's every listener bound
    // to all of them.
    EXPECT_FALSE(connects("127.0.0.2", port));
#ifndef _WIN32
    // The machine's own addresses on its networks.
    ifaddrs* all = nullptr;
    // The call allocates the list, which is freed after the loop. The loop uses EXPECT, which does
    // not return early, so the list is freed after a failed check too.
    ASSERT_EQ(::getifaddrs(&all), 0);
    for (const ifaddrs* a = all; a; a = a->ifa_next) {
        // An interface may have no address, and other families have another layout, so both are
        // skipped before the cast to sockaddr_in.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN];
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text,
                    sizeof text);
        if (std::string(text).starts_with("127.")) continue;
        EXPECT_FALSE(connects(text, port)) << text;
    }
    ::freeifaddrs(all);
#endif
}

}  // namespace
}  // namespace corvena
