// The owner's own shops end to end: signing a shop in through the command
// line (pasted code, loopback with a real browser), listing it, copying it
// with item.seller.get, and the ways a sign-in ends or fails.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/oauth_sign_in.h"
#include "sandbox/marketplace.h"
#include "settings/host_settings.h"
#include "settings/ini_file.h"
#include "settings/shops_file.h"
#include "support/own_shop_packages.h"
#include "support/run_command.h"
#include "support/temp_folder.h"
#include "util/file_io.h"
#include "util/gbk_text.h"
#include "web/fetch_page.h"
#include "workspace/list_file.h"

namespace corvena {
namespace {

// Runs the built command-line program against an in-process sandbox marketplace and checks exit
// codes, output and the files left in a temporary home folder. Each fixture test starts the
// marketplace first, then mostly signs a shop in, lists it with "collect" and feeds that list to
// "copy". The program and the test share only the home folder and the sandbox's servers, so a knob
// or fault set on the marketplace between two commands changes what the next one meets. The
// refused-shop test writes a shop record by hand, and the declined-code test drives SignIn
// directly.
test::CommandResult run_cli(const std::string& arguments) {
    return test::run_command(std::string(CORVENA_CLI) + " " + arguments);
}

// A code for the first seller as the out-of-band page shows it.
std::string out_of_band_code(const sandbox::Marketplace& market) {
    // The extra sandbox_agree parameter gets the code page in one fetch, with no button to press.
    const std::string page =
        fetch_page(authorize_address(market.host_settings().oauth_host, "10001",
                                     "urn:ietf:wg:oauth:2.0:oob", "any") +
                   "&sandbox_agree=1");
    const std::size_t at = page.find("<code id=\"code\">");
    // An empty result is not reported here; it shows up as a failed sign-in in the caller.
    if (at == std::string::npos) return {};
    // The marker is 16 characters long, so the code starts right behind it and runs to the next
    // '<'.
    const std::size_t start = at + 16;
    return page.substr(start, page.find('<', start) - start);
}

// Holds one home folder and one marketplace per test. The marketplace pointer is null until
// start() has run, so every other helper that reads it must come after that call.
class OwnShopCli : public ::testing::Test {
  protected:
    void start(const sandbox::SandboxOptions& options) {
        market = std::make_unique<sandbox::Marketplace>(options);
        // A failed ASSERT in this helper leaves only start(), not the test that called it.
        ASSERT_TRUE(market->write_hosts(home.path()));
    }
    // "shop add --no-browser" with the code pasted on standard input.
    test::CommandResult sign_in_by_pasted_code() {
        // The code is fetched while the command string is built, so each call pastes a fresh one.
        // It goes into the shell line unquoted.
        return test::run_command("echo " + out_of_band_code(*market) + " | " + CORVENA_CLI +
                                 " shop add --no-browser --home " + home.path());
    }
    // Shop records and the sandbox hold nicks in GBK, while arguments and output are UTF-8, hence
    // the conversion.
    std::string nick() const { return gbk_to_utf8(market->own_shops().nick(0)); }
    std::vector<ItemRow> list_rows(const std::string& file) const {
        // A helper that returns a value cannot use ASSERT, so a failed read is recorded and
        // parsing goes on with what was read.
        std::string bytes;
        EXPECT_TRUE(read_whole_file(file, bytes)) << file;
        return read_list_file_text(bytes).rows;
    }
    // The list file itself, or a copy of its first CORVENA_OWN_SHOP_COPY_ITEMS lines.
    std::string copied_part_of(const std::string& list) const {
        const char* limit = std::getenv("CORVENA_OWN_SHOP_COPY_ITEMS");
        if (!limit) return list;
        std::string bytes;
        EXPECT_TRUE(read_whole_file(list, bytes)) << list;
        std::size_t end = 0;
        // Each turn moves the end past one more newline. For "a\nb\nc" and a limit of 2 it goes 0,
        // 2, 4 and keeps "a\nb\n". With a limit of 3 no newline is left, so the minimum picks the
        // last byte and the end becomes 5, the full size. A limit that is not a number reads as 0
        // and gives an empty list.
        for (int lines = std::atoi(limit); lines > 0 && end < bytes.size(); --lines)
            end = std::min(bytes.find('\n', end), bytes.size() - 1) + 1;
        const std::string part = home.file("copied.txt");
        EXPECT_TRUE(write_whole_file(part, bytes.substr(0, end))) << part;
        return part;
    }
    // Tests take this count before and after a command to prove that it sent no gateway request.
    long gateway_calls() const { return market->requests_of(sandbox::Route::gateway); }

    test::TempFolder home;
    std::unique_ptr<sandbox::Marketplace> market;
};

TEST_F(OwnShopCli, AShopOf1200ItemsPastThePageLimitIsListedOnceAndCopiedAsItemGetCopiesIt) {
    start(test::own_shop_catalog(1200, 1));
    // Set below the 1200 items, so the collect further down has to get past the limit to return
    // them all.
    market->own_shops().knobs().page_limit = 500;
    const test::CommandResult added = sign_in_by_pasted_code();
    ASSERT_EQ(added.status, 0) << added.output;
    // The authorize address stands on a line of its own.
    EXPECT_NE(
        added.output.find("/authorize?response_type=code&client_id=10001&redirect_uri=urn%3A"),
        std::string::npos)
        << added.output;
    const test::CommandResult listed = run_cli("shop list --home " + home.path());
    EXPECT_NE(listed.output.find(nick() + "\tuser id 2200000001\tvalid until "), std::string::npos)
        << listed.output;

    const std::string list = home.file("all.txt");
    const test::CommandResult collected = run_cli(
        "collect --own-shop " + nick() + " --status all --out " + list + " --home " + home.path());
    ASSERT_EQ(collected.status, 0) << collected.output;
    const std::vector<ItemRow> rows = list_rows(list);
    // The row count alone would miss one item listed twice in place of another; the set of
    // distinct numbers catches that.
    std::set<std::string> numbers;
    for (const ItemRow& row : rows)
        numbers.insert(row[column_id]);
    EXPECT_EQ(rows.size(), 1200u);
    EXPECT_EQ(numbers.size(), 1200u);
    // The listing's names arrive escaped; the list holds them as the shop shows them.
    int marked = 0;
    for (const ItemRow& row : rows) {
        const sandbox::SandboxItem* item = market->catalog().find_item(row[column_id]);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(row[column_name], item->title);
        // Adds 1 for a title holding a character that needs escaping, otherwise 0.
        marked += item->title.find_first_of("&<\"") != std::string::npos;
    }
    // Without at least one such title the name comparison above would prove nothing about
    // unescaping.
    EXPECT_GT(marked, 0);
    // With no --status the list covers only part of the shop, so it must be shorter than the full
    // one but not empty.
    const test::CommandResult onsale = run_cli("collect --own-shop " + nick() + " --out " +
                                               home.file("onsale.txt") + " --home " + home.path());
    ASSERT_EQ(onsale.status, 0) << onsale.output;
    const std::vector<ItemRow> on_sale_rows = list_rows(home.file("onsale.txt"));
    EXPECT_LT(on_sale_rows.size(), rows.size());
    EXPECT_GT(on_sale_rows.size(), 0u);

    // The sanitizer builds copy the list's first rows only: two copies of
    // every item cost them minutes (CORVENA_OWN_SHOP_COPY_ITEMS).
    const std::string copied = copied_part_of(list);
    const test::CommandResult own =
        run_cli("copy " + copied + " --from-shop " + nick() + " --out " + home.file("own.csv") +
                " --home " + home.path());
    ASSERT_EQ(own.status, 0) << own.output;
    // The same list without --from-shop, as the reference for the seller's own copy.
    const test::CommandResult pooled =
        run_cli("copy " + copied + " --out " + home.file("pooled.csv") + " --home " + home.path());
    ASSERT_EQ(pooled.status, 0) << pooled.output;
    std::string own_bytes, pooled_bytes;
    ASSERT_TRUE(read_whole_file(home.file("own.csv"), own_bytes));
    ASSERT_TRUE(read_whole_file(home.file("pooled.csv"), pooled_bytes));
    // Guards against two nearly empty packages passing as equal.
    EXPECT_GT(own_bytes.size(), 100000u);
    // Rows are sorted before they are compared, so the order in which items were finished does not
    // matter.
    const std::vector<std::string> own_rows = test::sorted_package_rows(own_bytes);
    const std::vector<std::string> pooled_rows = test::sorted_package_rows(pooled_bytes);
    // Must stop the test on a mismatch, as the loop below indexes both lists by the first one's
    // size.
    ASSERT_EQ(own_rows.size(), pooled_rows.size());
    for (std::size_t i = 0; i < own_rows.size(); ++i)
        ASSERT_EQ(own_rows[i], pooled_rows[i]) << "row " << i;

    // Without a Secret Service the tokens are in shops.ini alone, owner-only.
    struct stat info {};
    ASSERT_EQ(::stat(shops_file(home.path()).c_str(), &info), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::vector<std::string> tokens = market->own_shops().issued_tokens();
    // With no tokens the searches below would pass without checking anything.
    ASSERT_FALSE(tokens.empty());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
        // Every other regular file under the home folder is searched, the lists and packages made
        // above among them.
        if (!entry.is_regular_file() || entry.path() == shops_file(home.path())) continue;
        std::string bytes;
        ASSERT_TRUE(read_whole_file(entry.path().string(), bytes));
        for (const std::string& token : tokens)
            EXPECT_EQ(bytes.find(token), std::string::npos) << entry.path();
    }
    for (const test::CommandResult* run : {&added, &listed, &collected, &own})
        for (const std::string& token : tokens)
            EXPECT_EQ(run->output.find(token), std::string::npos) << run->output;
}

TEST_F(OwnShopCli, AListingShortOfTheShopsCountFailsAndSaysBothCounts) {
    start(test::own_shop_catalog(40, 1));
    ASSERT_EQ(sign_in_by_pasted_code().status, 0);
    // Set after the sign-in; the shop's reported total then exceeds what its listing returns by
    // two.
    market->own_shops().knobs().unlisted_items = 2;
    const std::string list = home.file("short.txt");
    const test::CommandResult collected =
        run_cli("collect --own-shop " + nick() + " --out " + list + " --home " + home.path());
    EXPECT_EQ(collected.status, 2) << collected.output;
    // Counts the stored items and subtracts them from the 40. With 10 in stock, 30 would be on
    // sale, and the message would have to say 32 were reported and 30 listed.
    const std::size_t on_sale = 40 - [&] {
        std::size_t stored = 0;
        for (const sandbox::SandboxItem* item : market->catalog().shop_items(0, 0))
            stored += item->approve_status == "instock";
        return stored;
    }();
    EXPECT_NE(
        collected.output.find("店铺的宝贝列表不完整：平台说有 " + std::to_string(on_sale + 2) +
                              " 个在售的宝贝，只列出了 " + std::to_string(on_sale) + " 个"),
        std::string::npos)
        << collected.output;
    // A short listing must not leave a file that a later copy could take for the whole shop.
    EXPECT_FALSE(std::filesystem::exists(list));
}

TEST_F(OwnShopCli, AnExpiredOrUnknownShopIsRefusedBeforeAnyRequest) {
    start(test::own_shop_catalog(20, 2));
    ASSERT_TRUE(replace_whole_file(home.file("list.txt"),
                                   list_text({{"x", "1", "http://a/item.htm?id=1", "1"}})));
    // A record whose validity ended in 2020, saved directly because a real sign-in would give a
    // current one.
    ShopRecord stale{gbk("旧店"), "1", "10001", "2020-01-01T00:00:00Z", "", "6201old", ""};
    ASSERT_TRUE(save_shop(home.path(), stale));
    const long before = gateway_calls();
    // The first nick has an expired record, the second has none; both must end with exit code 3
    // and ask for authorization.
    for (const char* nick : {"旧店", "nobody"}) {
        const test::CommandResult run = run_cli("copy " + home.file("list.txt") + " --from-shop " +
                                                nick + " --home " + home.path());
        EXPECT_EQ(run.status, 3) << run.output;
        EXPECT_NE(run.output.find("授权"), std::string::npos) << run.output;
        // Collecting its list is refused alike: it must sign in again.
        const test::CommandResult collected =
            run_cli(std::string("collect --own-shop ") + nick + " --out " + home.file("own.txt") +
                    " --home " + home.path());
        EXPECT_EQ(collected.status, 3) << collected.output;
        EXPECT_NE(collected.output.find("授权"), std::string::npos) << collected.output;
    }
    EXPECT_EQ(gateway_calls(), before);
    // An expired shop can still be removed, and its UTF-8 argument must match the nick stored in
    // GBK.
    const test::CommandResult removed = run_cli("shop remove 旧店 --home " + home.path());
    EXPECT_EQ(removed.status, 0) << removed.output;
    EXPECT_TRUE(load_shops(home.path()).empty());
}

TEST_F(OwnShopCli, ARevokedTokenMidJobStopsTheShopAndKeepsTheRestForARerun) {
    start(test::own_shop_catalog(60, 2));
    ASSERT_EQ(sign_in_by_pasted_code().status, 0);
    ASSERT_EQ(run_cli("collect --own-shop " + nick() + " --status all --out " +
                      home.file("list.txt") + " --home " + home.path())
                  .status,
              0);
    // The 60 items are spread over two shops, so the expected number is read from the list, not
    // written out.
    const std::size_t listed = list_rows(home.file("list.txt")).size();
    // Set only now, so that the collect above runs with a valid token.
    market->own_shops().knobs().revoke_after_item_calls = 5;
    // With no --out, the failed list and the log take their names from list.txt.
    const test::CommandResult run = run_cli("copy " + home.file("list.txt") + " --from-shop " +
                                            nick() + " --home " + home.path());
    EXPECT_EQ(run.status, 3) << run.output;
    EXPECT_NE(run.output.find("is no longer valid"), std::string::npos) << run.output;
    // The five copied items are in the package, the others in the failed list.
    const std::vector<ItemRow> failed = list_rows(home.file("list.failed.txt"));
    EXPECT_EQ(failed.size(), listed - 5);
    std::string log;
    ASSERT_TRUE(read_whole_file(home.file("list.log"), log));
    EXPECT_NE(log.find("的授权已失效（Invalid session）"), std::string::npos);
}

TEST_F(OwnShopCli, AnotherSellersItemFailsAndABanOnTheOneAppIsWaitedOut) {
    start(test::own_shop_catalog(12, 2));
    ASSERT_EQ(sign_in_by_pasted_code().status, 0);
    // Shop 1's items and one item of shop 2.
    std::vector<ItemRow> rows;
    for (const sandbox::SandboxItem& item : market->catalog().items())
        if (item.shop == 0 || rows.size() == 6)
            rows.push_back(
                {item.title, item.price, "http://x/item.htm?id=" + item.num_iid, item.num_iid});
    ASSERT_TRUE(replace_whole_file(home.file("list.txt"), list_text(rows)));
    // The ban hits the app the shop signed in through, and its token works with no other, so the
    // job can only wait.
    market->faults().set_pair_ban("10001", 3, 1);
    const test::CommandResult run = run_cli("copy " + home.file("list.txt") + " --from-shop " +
                                            nick() + " --home " + home.path());
    // One refused item does not change the exit code, and a count of one failure shows that the
    // ban cost no item.
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("(1 failed)"), std::string::npos) << run.output;
    std::string log;
    ASSERT_TRUE(read_whole_file(home.file("list.log"), log));
    EXPECT_NE(log.find("授权只属于这个App，等待后重试"), std::string::npos);
    EXPECT_NE(log.find("淘宝接口拒绝了这个宝贝"), std::string::npos);
    EXPECT_EQ(list_rows(home.file("list.failed.txt")).size(), 1u);
}

TEST_F(OwnShopCli, DeclinedWrongStateAndReusedCodeStoreNothing) {
    start(test::own_shop_catalog(8, 2));
    const Credential app{"10001", "sandbox-secret-1"};
    const std::string oauth = market->host_settings().oauth_host;
    // A loopback address makes begin() open a listener, which must exist before the page redirects
    // to it.
    SignIn sign_in(oauth, "http://127.0.0.1/callback", app);
    std::string message;
    ASSERT_TRUE(sign_in.begin(message)) << message;
    ASSERT_TRUE(sign_in.catches_redirect());

    // Declined on the page: the listener catches access_denied.
    const std::string address = sign_in.address();
    // Cuts out what lies between "redirect_uri=", 13 characters long, and "&state". It stays
    // percent-encoded as found, so it can go straight into the next address.
    const std::string redirect =
        address.substr(address.find("redirect_uri=") + 13,
                       address.find("&state") - address.find("redirect_uri=") - 13);
    // Skips the 6 characters of "state=" and takes the 32 of the state itself.
    const std::string state = address.substr(address.find("state=") + 6, 32);
    fetch_page(oauth + "/authorize/decide?choice=decline&client_id=10001&redirect_uri=" + redirect +
               "&state=" + state);
    const std::optional<SignInReturn> declined =
        sign_in.wait_for_redirect(std::chrono::seconds(30), nullptr);
    // Stops here if the wait ended without a redirect, since the value is dereferenced next.
    ASSERT_TRUE(declined);
    EXPECT_EQ(sign_in.finish(*declined).message, gbk("店主拒绝了授权，没有保存"));

    // Another sign-in's state, and a code used twice.
    SignIn second(oauth, "urn:ietf:wg:oauth:2.0:oob", app);
    ASSERT_TRUE(second.begin(message));
    const std::string code = out_of_band_code(*market);
    // The state is checked before the code is spent: the same code is still accepted just below.
    const TokenGrant wrong_state = second.finish({code, "not-this-one", "", ""});
    EXPECT_FALSE(wrong_state.ok);
    EXPECT_EQ(wrong_state.message, gbk("授权返回的 state 与这次登录不符，没有保存"));
    // A return without a state passes when its last flag is set, as it is for both finishes here.
    EXPECT_TRUE(second.finish({code, "", "", "", true}).ok);
    const TokenGrant reused = second.finish({code, "", "", "", true});
    EXPECT_FALSE(reused.ok);
    EXPECT_NE(reused.message.find("invalid_grant"), std::string::npos)
        << gbk_to_utf8(reused.message);
    // Even the successful finish only returned a grant; nothing here saved it as a shop.
    EXPECT_TRUE(load_shops(home.path()).empty());
    // A pasted address is read like the redirect.
    const SignInReturn pasted = read_pasted_return("http://127.0.0.1:5/cb?code=abc&state=s%31 ");
    EXPECT_EQ(pasted.code, "abc");
    EXPECT_EQ(pasted.state, "s1");
}

TEST_F(OwnShopCli, HeadlessChromiumFollowsTheSignInToTheLoopbackListener) {
    // A machine without the browser skips the test instead of failing it.
    if (!std::filesystem::exists("/usr/bin/chromium")) GTEST_SKIP() << "chromium is not installed";
    start(test::own_shop_catalog(8, 2));
    // The value counts sellers from 1, so 2 signs in the seller at index 1, which the last checks
    // expect.
    market->own_shops().knobs().agree_at_once = 2;
    // The browser gets a folder of its own, apart from the program's home.
    test::TempFolder profile;
    const std::string hosts = host_settings_file(home.path());
    ASSERT_TRUE(write_ini_value(hosts, "hosts", "oauth_redirect", "http://127.0.0.1/callback"));
    // The browser trusts the sandbox's own CA only through this flag, as
    // the sandbox's https port is signed by it.
    ASSERT_TRUE(write_ini_value(
        hosts, "hosts", "browser",
        "chromium --headless --no-sandbox --disable-gpu --disable-background-networking "
        "--disable-component-update --disable-sync --no-first-run --ignore-certificate-errors "
        "--dump-dom --user-data-dir=" +
            profile.path()));
    // Without --no-browser the command starts the browser configured above and waits for its
    // redirect.
    const test::CommandResult added = run_cli("shop add --home " + home.path());
    ASSERT_EQ(added.status, 0) << added.output;
    const std::vector<ShopRecord> shops = load_shops(home.path());
    ASSERT_EQ(shops.size(), 1u);
    EXPECT_EQ(shops[0].nick, market->own_shops().nick(1));
    EXPECT_EQ(shops[0].user_id, market->own_shops().user_id(1));
}

}  // namespace
}  // namespace corvena
