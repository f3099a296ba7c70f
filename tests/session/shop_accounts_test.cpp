// The owner's shops as the front ends keep them: what a token reply may
// store, a refresh stored with its new lifetime, several writers at once,
// and the process's state while it holds tokens.
#include "session/shop_accounts.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "engine/item_reply_reader.h"
#include "sandbox/marketplace.h"
#include "session/session.h"
#include "support/gbk_literal.h"
#include "support/raw_http_server.h"
#include "support/temp_folder.h"
#include "util/file_io.h"
#include "util/gbk_text.h"
#include "web/fetch_page.h"

namespace corvena {
namespace {

using test::gbk;
using test::RawHttpServer;

// ShopAccounts over a token endpoint that answers what `reply` gives for
// each request (its number, from 0).
struct Accounts {
    // Members are built in the order they are declared, not the order of this list: the counter
    // and the home exist before the server can answer, and the accounts come last. The server's
    // address is known once it is built, so the body puts it into the hosts.
    explicit Accounts(std::function<std::string(int)> reply)
        : server([this, reply = std::move(reply)](const test::RawRequest&) {
              // The request is not looked at: each one gets a 200. The first has number 0, the
              // next 1, so a reply can differ from call to call.
              return RawHttpServer::reply(200, reply(answered++), "Content-Type: text/json\r\n");
          }),
          app{"10001", "secret-1"},
          pool({app}),
          accounts(home.path(), hosts, pool, log, settings, item_reply_reader(log, {})) {
        hosts.oauth_host = server.base();
    }
    // A whole sign-in without a browser: begin, then the bare code a person would otherwise paste
    // by hand. The SignIn is a local, so threads calling this at once each have their own. A begin
    // that fails is noted with EXPECT, because ASSERT cannot stand in a function that returns a
    // value.
    ShopAccounts::Added sign_in() {
        SignIn sign_in(server.base(), "urn:ietf:wg:oauth:2.0:oob", app);
        std::string message;
        EXPECT_TRUE(sign_in.begin(message));
        SignInReturn back;
        back.code = "6300code";
        back.bare_code = true;
        return accounts.finish_sign_in(sign_in, back);
    }
    // Atomic because the server's handler counts here while the test runs on other threads. It
    // stands before the server, so it is also destroyed after it.
    std::atomic<int> answered{0};
    test::TempFolder home;
    RawHttpServer server;
    HostSettings hosts;
    Credential app;
    CredentialPool pool;
    Log log;
    SettingsValues settings;
    ShopAccounts accounts;
};

// The caller's fields come last and may repeat a key given before them; the cases below count on
// the later one winning, so "expires_in":0 replaces the 86400. The fields must not be empty, or
// the object would end in a comma.
std::string reply_with(const std::string& fields) {
    return R"({"access_token":"6201a","expires_in":86400,"refresh_token":"6202r",)"
           R"("re_expires_in":2592000,"taobao_user_id":"2200000001",)" +
           fields + "}";
}

// The nick becomes a section name and the rest become values, so each refused case would read back
// as something else: a line break starts a new line or section, a "]" ends the name early, and
// outer blanks or quotes are dropped (" 6201a" would return as "6201a"). The nick is also refused
// when its line breaks are percent-encoded, when it is empty and when it is absent.
TEST(ShopAccounts, AValueTheShopsFileCannotHoldAsItIsStoresNothing) {
    struct Case {
        std::string fields;
        std::string refused;  // the reply's key in the message; "" when stored
    } cases[] = {
        {R"("taobao_user_nick":"shop")", ""},
        {R"("taobao_user_nick":"shop","access_token":"6201a\r\n[victim]\r\naccess_token=x")",
         "access_token"},
        {R"("taobao_user_nick":"shop","refresh_token":"6202\n")", "refresh_token"},
        {R"("taobao_user_nick":"shop","taobao_user_id":"22\u0000")", "taobao_user_id"},
        {R"("taobao_user_nick":"shop","taobao_user_id":"\"22\"")", "taobao_user_id"},
        {R"("taobao_user_nick":"shop","access_token":" 6201a")", "access_token"},
        {R"("taobao_user_nick":"shop%0D%0A%5Bvictim%5D")", "taobao_user_nick"},
        {R"("taobao_user_nick":"sh]op")", "taobao_user_nick"},
        {R"("taobao_user_nick":"sh\top")", "taobao_user_nick"},
        {R"("taobao_user_nick":"")", "taobao_user_nick"},
        {R"("other":1)", "taobao_user_nick"},
    };
    for (const Case& c : cases) {
        // A new home for each case, so a file found below can come from this case alone.
        Accounts a([&](int) { return reply_with(c.fields); });
        const ShopAccounts::Added added = a.sign_in();
        // The plain nick is the control: it shows that the common part of the reply can be stored,
        // so a refusal below comes from the case's own fields.
        if (c.refused.empty()) {
            EXPECT_TRUE(added.ok) << c.fields << ": " << gbk_to_utf8(added.message);
            EXPECT_EQ(load_shops(a.home.path()).size(), 1u);
            continue;
        }
        EXPECT_FALSE(added.ok) << c.fields;
        EXPECT_NE(added.message.find(c.refused), std::string::npos)
            << c.fields << ": " << gbk_to_utf8(added.message);
        EXPECT_NE(added.message.find(gbk("没有保存")), std::string::npos) << c.fields;
        // A refusal comes before the first write: there is no file at all, not merely one without
        // the shop.
        EXPECT_FALSE(std::filesystem::exists(shops_file(a.home.path()))) << c.fields;
    }
}

// A sign-in is worth keeping while either token can still be used. With expires_in 0 that takes
// both a refresh token and time left on it (the common 2592000 seconds are 30 days); an empty
// refresh token fails even with that time left. An access token that still has a second is stored
// without a usable refresh.
TEST(ShopAccounts, ASignInThatHasRunOutIsNotStoredUnlessItsRefreshHolds) {
    for (const auto& [fields, stored] : {
             std::pair{R"("expires_in":0,"re_expires_in":0,"taobao_user_nick":"a")", false},
             std::pair{R"("expires_in":0,"refresh_token":"","taobao_user_nick":"a")", false},
             std::pair{R"("expires_in":0,"taobao_user_nick":"a")", true},  // refreshed when used
             std::pair{R"("expires_in":1,"re_expires_in":0,"taobao_user_nick":"a")", true},
         }) {
        Accounts a([&](int) { return reply_with(fields); });
        const ShopAccounts::Added added = a.sign_in();
        EXPECT_EQ(added.ok, stored) << fields << ": " << gbk_to_utf8(added.message);
        EXPECT_EQ(load_shops(a.home.path()).size(), stored ? 1u : 0u) << fields;
    }
}

// The request number goes into the nick, so no two sign-ins bring the same shop and none can hide
// the loss of another by replacing it.
TEST(ShopAccounts, SignInsFromSeveralThreadsAtOnceKeepEveryShop) {
    Accounts a([](int n) {
        return reply_with(R"("taobao_user_nick":"shop-)" + std::to_string(n) + "\"");
    });
    // 4 threads with 12 sign-ins each make 48 shops. A writer that put back a list read before
    // another thread's write would leave fewer.
    constexpr int threads = 4, each = 12;
    std::vector<std::thread> signing;
    std::atomic<int> failed{0};
    for (int t = 0; t < threads; ++t)
        signing.emplace_back([&] {
            for (int i = 0; i < each; ++i)
                if (!a.sign_in().ok) ++failed;
        });
    for (std::thread& t : signing)
        t.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(load_shops(a.home.path(), false).size(), static_cast<std::size_t>(threads * each));
}

// The file is written by hand with a token the platform's keeper cannot hand out, so access() has
// to fail. The advice differs by platform: a refused token needs a new sign-in, a keeper that
// cannot be reached needs another try.
TEST(ShopAccounts, AShopWhoseTokenTheKeeperCannotGiveNowIsSaidAndKept) {
    Accounts a([](int) { return reply_with(R"("taobao_user_nick":"a")"); });
#ifdef _WIN32
    const std::string unreadable = "dpapi:00ff";  // refused: sign in again
    const std::string advice = gbk("请重新授权");
#else
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string unreadable = "secret-service";  // no bus to ask: later
    const std::string advice = gbk("请稍后再试");
#endif
    ASSERT_TRUE(make_folder(a.home.file("options")));
    const std::string text =
        "[a]\r\nuser_id=1\r\napp_key=10001\r\nexpires_at=2030-01-01T00:00:00Z\r\n"
        "refresh_expires_at=\r\naccess_token=" +
        unreadable + "\r\nrefresh_token=\r\n";
    ASSERT_TRUE(write_whole_file(shops_file(a.home.path()), text));
    std::string message;
    EXPECT_FALSE(a.accounts.access("a", message));
    EXPECT_NE(message.find(gbk("的授权无法读取")), std::string::npos) << gbk_to_utf8(message);
    EXPECT_NE(message.find(advice), std::string::npos) << gbk_to_utf8(message);
    std::string after;
    ASSERT_TRUE(read_whole_file(shops_file(a.home.path()), after));
    // Byte for byte the same: a token that cannot be read now must not cost the owner the stored
    // shop.
    EXPECT_EQ(after, text);
}

#ifdef __linux__
// The flag belongs to the whole process, so it is first set to 1; otherwise an earlier test could
// have cleared it and the sign-in would prove nothing. At 0 the kernel writes no core dump of the
// process.
TEST(ShopAccounts, TheProcessIsNotDumpableOnceItHoldsTokens) {
    Accounts a([](int) { return reply_with(R"("taobao_user_nick":"a")"); });
    ASSERT_EQ(::prctl(PR_SET_DUMPABLE, 1), 0);  // as a process starts, whatever ran before
    ASSERT_TRUE(a.sign_in().ok);
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 0);
}
#endif

#ifdef CORVENA_HAVE_LIBSECRET
// The bus address names a socket that does not exist, so the service cannot be reached. The
// sign-in still succeeds, and the log alone tells which shop and which token were not taken.
TEST(ShopAccounts, ATokenTheSecretServiceDidNotTakeIsSaidInTheLog) {
    Accounts a([](int) { return reply_with(R"("taobao_user_nick":"a")"); });
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + a.home.file("no-bus")).c_str(), 1);
    ASSERT_TRUE(a.sign_in().ok);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_NE(a.log.text().find(gbk("系统密钥服务没有收下店铺 a 的 access_token")),
              std::string::npos)
        << gbk_to_utf8(a.log.text());
}
#endif

// A code for the first seller as the sandbox's out-of-band page shows it.
std::string out_of_band_code(const sandbox::Marketplace& market) {
    const std::string page =
        fetch_page(authorize_address(market.host_settings().oauth_host, "10001",
                                     "urn:ietf:wg:oauth:2.0:oob", "any") +
                   "&sandbox_agree=1");
    // 16 is the length of the opening tag searched for; the code runs from there to the next "<".
    const std::size_t start = page.find("<code id=\"code\">") + 16;
    return page.substr(start, page.find('<', start) - start);
}

// The two lifetimes differ on purpose: 7200 seconds at the sign-in, 3600 at the refresh. An expiry
// carried over from the sign-in would miss the upper bound below.
TEST(ShopAccounts, ARefreshedTokenIsStoredWithItsNewLifetime) {
    sandbox::Marketplace market;
    market.own_shops().knobs().token_lifetime_seconds = 7200;
    test::TempFolder home;
    ASSERT_TRUE(market.write_hosts(home.path()));
    Session session({home.path(), {}, {}});
    ASSERT_TRUE(session.load_credentials());
    ShopAccounts accounts = session.shop_accounts();
    std::string message;
    std::unique_ptr<SignIn> sign_in = accounts.begin_sign_in(message);
    ASSERT_TRUE(sign_in) << gbk_to_utf8(message);
    SignInReturn back;
    back.code = out_of_band_code(market);
    back.bare_code = true;
    const ShopAccounts::Added added = accounts.finish_sign_in(*sign_in, back);
    ASSERT_TRUE(added.ok) << gbk_to_utf8(added.message);

    // Run out: the next use refreshes it.
    ShopRecord stale = added.shop;
    // Only the expiry is moved into the past. The tokens stay the ones the sandbox gave out, so
    // the refresh itself can succeed.
    stale.expires_at = "2020-01-01T00:00:00Z";
    ASSERT_TRUE(save_shop(home.path(), stale));
    market.own_shops().knobs().token_lifetime_seconds = 3600;
    // The clock is read before the call and again after it, as the refresh happens somewhere
    // between. If the first reading is 1000 and the call takes 2 seconds, the stored expiry must
    // lie from 4600 to 4602.
    const std::time_t asked = std::time(nullptr);
    const std::optional<ShopAccess> access = accounts.access(stale.nick, message);
    ASSERT_TRUE(access) << gbk_to_utf8(message);
    EXPECT_NE(access->access_token, stale.access_token);
    const std::optional<ShopRecord> stored = find_shop(home.path(), stale.nick);
    ASSERT_TRUE(stored);
    // What the caller got and what the file holds must be one token, or the next use would start
    // from a replaced one.
    EXPECT_EQ(stored->access_token, access->access_token);
    const std::time_t until = iso_utc_moment(stored->expires_at);
    EXPECT_GE(until, asked + 3600);
    EXPECT_LE(until, std::time(nullptr) + 3600);
    EXPECT_FALSE(ShopAccounts::expired(*stored));
}

}  // namespace
}  // namespace corvena
