// The publish job end to end through the command line: two sandbox
// sellers signed in, the first shop's items published into the second one,
// and what the job never does twice, never writes in a dry run, and how it
// stops for the day's budget.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "ledger/ledger.h"
#include "platform/oauth_sign_in.h"
#include "sandbox/marketplace.h"
#include "settings/ini_file.h"
#include "settings/program_directory.h"
#include "support/own_shop_packages.h"
#include "support/run_command.h"
#include "support/temp_folder.h"
#include "util/file_io.h"
#include "util/gbk_text.h"
#include "web/fetch_page.h"
#include "workspace/list_file.h"

namespace corvena {
namespace {

test::CommandResult run_cli(const std::string& arguments) {
    return test::run_command(std::string(CORVENA_CLI) + " " + arguments);
}

class PublishCli : public ::testing::Test {
  protected:
    void start(int items) {
        sandbox::SandboxOptions options = test::own_shop_catalog(items, 1);
        options.catalog.main_pictures = 2;
        options.target_sellers = 1;
        market = std::make_unique<sandbox::Marketplace>(options);
        ASSERT_TRUE(market->write_hosts(home.path()));
        // The catalog's items with a price or stock out of their SKUs are
        // fixed as the pre-import check fixes them.
        ASSERT_TRUE(
            write_ini_value(home.file("options/options.ini"), "CHECK", "auto_fix", gbk("真")));
        for (int seller = 1; seller <= 2; ++seller) {
            const test::CommandResult added =
                test::run_command("echo " + code_for(seller) + " | " + CORVENA_CLI +
                                  " shop add --no-browser --home " + home.path());
            ASSERT_EQ(added.status, 0) << added.output;
        }
        source = gbk_to_utf8(market->own_shops().nick(0));
        target = gbk_to_utf8(market->own_shops().nick(1));
        const test::CommandResult listed =
            run_cli("collect --own-shop " + source + " --status all --out " + list() + " --home " +
                    home.path());
        ASSERT_EQ(listed.status, 0) << listed.output;
    }
    std::string code_for(int seller) const {
        const std::string page =
            fetch_page(authorize_address(market->host_settings().oauth_host, "10001",
                                         "urn:ietf:wg:oauth:2.0:oob", "any") +
                       "&sandbox_agree=" + std::to_string(seller));
        const std::size_t at = page.find("<code id=\"code\">");
        if (at == std::string::npos) return {};
        return page.substr(at + 16, page.find('<', at + 16) - at - 16);
    }
    std::string list() const { return home.file("items.txt"); }
    test::CommandResult publish(const std::string& flags) {
        return run_cli("publish " + list() + " --to-shop " + target + " --from-shop " + source +
                       " " + flags + " --home " + home.path());
    }
    // NAME.publish.txt's lines by outcome.
    std::map<std::string, int> outcomes() const {
        std::string bytes;
        EXPECT_TRUE(read_whole_file(home.file("items.publish.txt"), bytes));
        std::map<std::string, int> counts;
        std::istringstream lines(bytes);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t first = line.find('\t');
            counts[line.substr(first + 1, line.find('\t', first + 1) - first - 1)]++;
        }
        return counts;
    }
    // The report itself, for a failure's message.
    std::string report() const {
        std::string bytes;
        read_whole_file(home.file("items.publish.txt"), bytes);
        return gbk_to_utf8(bytes);
    }
    std::size_t listed_items() const {
        std::string bytes;
        EXPECT_TRUE(read_whole_file(list(), bytes));
        return read_list_file_text(bytes).rows.size();
    }
    // The target shop's items, by title: exactly one per source item.
    std::map<std::string, int> target_titles() const {
        std::map<std::string, int> titles;
        for (const sandbox::SandboxItem& item : market->publishing().items_of(1))
            ++titles[item.title];
        return titles;
    }

    test::TempFolder home;
    std::unique_ptr<sandbox::Marketplace> market;
    std::string source, target;
};

TEST_F(PublishCli, PublishesEachItemOnceSkipsThemAfterwardsAndEditsWithUpdate) {
    start(12);
    const std::size_t items = listed_items();
    const test::CommandResult first = publish("");
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(outcomes()["published"], static_cast<int>(items)) << report();
    EXPECT_EQ(market->publishing().items_made(), static_cast<long>(items));
    const long uploads = market->publishing().uploads();
    EXPECT_GT(uploads, 0);
    for (const auto& [title, count] : target_titles())
        EXPECT_EQ(count, 1) << title;
    for (const sandbox::SandboxItem& item : market->publishing().items_of(1))
        EXPECT_EQ(item.approve_status, "instock") << item.title;

    const test::CommandResult again = publish("");
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(outcomes()["skipped"], static_cast<int>(items)) << again.output;
    EXPECT_EQ(market->publishing().items_made(), static_cast<long>(items));
    EXPECT_EQ(market->publishing().uploads(), uploads);

    const test::CommandResult updated = publish("--update");
    ASSERT_EQ(updated.status, 0) << updated.output;
    EXPECT_EQ(outcomes()["updated"], static_cast<int>(items)) << updated.output;
    EXPECT_EQ(market->publishing().items_made(), static_cast<long>(items));
    EXPECT_EQ(market->publishing().uploads(), uploads);
}

TEST_F(PublishCli, ADryRunMakesNoWriteCallAndSaysWouldPublish) {
    start(8);
    const test::CommandResult checked = publish("--dry-run");
    ASSERT_EQ(checked.status, 0) << checked.output;
    EXPECT_EQ(outcomes()["would publish"], static_cast<int>(listed_items())) << report();
    EXPECT_EQ(market->publishing().items_made(), 0);
    EXPECT_EQ(market->publishing().uploads(), 0);
    // Nothing of it in the ledger, not even the target's nick: a real run
    // publishes every item and ties the nick to its user id.
    auto nick_owner = [&] {
        auto ledger = Ledger::open(ledger_file(options_folder(home.path())));
        EXPECT_TRUE(ledger.ok());
        const auto known = ledger.value()->user_id_of(market->own_shops().nick(1));
        EXPECT_TRUE(known.ok());
        return known.value().value_or("");
    };
    EXPECT_EQ(nick_owner(), "");
    const test::CommandResult real = publish("");
    ASSERT_EQ(real.status, 0) << real.output;
    EXPECT_EQ(outcomes()["published"], static_cast<int>(listed_items()));
    EXPECT_EQ(nick_owner(), market->own_shops().user_id(1));
}

TEST_F(PublishCli, ADroppedSubmitReplyIsFoundInTheShopAndNeverPublishedTwice) {
    start(8);
    market->publishing().knobs().drop_submit_reply = 3;
    const test::CommandResult first = publish("");
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(outcomes()["published"], static_cast<int>(listed_items())) << report();
    const test::CommandResult again = publish("");
    EXPECT_EQ(outcomes()["skipped"], static_cast<int>(listed_items())) << again.output;
    EXPECT_EQ(market->publishing().items_made(), static_cast<long>(listed_items()));
    for (const auto& [title, count] : target_titles())
        EXPECT_EQ(count, 1) << title;
}

// Killed outright while it publishes, the job resumed: a submit whose
// reply the killed job never read is found in the shop, not sent again.
TEST_F(PublishCli, AJobKilledMidPublishAndResumedLeavesOneItemPerSourceItem) {
    start(30);
    market->faults().on(sandbox::Route::gateway).latency_ms = 20;
    const std::string cli = CORVENA_CLI;
    const std::string list_file = list(), home_path = home.path();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl(cli.c_str(), cli.c_str(), "publish", list_file.c_str(), "--to-shop", target.c_str(),
                "--from-shop", source.c_str(), "--home", home_path.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (market->publishing().items_made() < 6 && ::waitpid(child, &status, WNOHANG) == 0 &&
           std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the job ended before it was killed";
    EXPECT_LT(market->publishing().items_made(), static_cast<long>(listed_items()));
    market->faults().on(sandbox::Route::gateway).latency_ms = 0;

    const test::CommandResult resumed = publish("--resume");
    ASSERT_EQ(resumed.status, 0) << resumed.output;
    // The catalog holds items of one title and properties, which the
    // platform refuses as duplicates, and over-long descriptions, refused
    // here: nothing else fails.
    std::map<std::string, int> counts = outcomes();
    EXPECT_EQ(market->publishing().items_made(), counts["published"]) << report();
    EXPECT_EQ(counts["published"] + counts["failed"], static_cast<int>(listed_items()));
    std::istringstream lines(report());
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\tfailed\t") == std::string::npos) continue;
        EXPECT_TRUE(line.find("ERROR_PUBLISH_DUPLICATE") != std::string::npos ||
                    line.find("（description）不符合 maxLengthRule") != std::string::npos)
            << line.substr(0, 300);
    }
    for (const auto& [title, count] : target_titles())
        EXPECT_EQ(count, 1) << title;
}

TEST_F(PublishCli, TheSameShopOrAnUnknownOneIsRefusedBeforeAnyWrite) {
    start(4);
    const long before = market->requests_of(sandbox::Route::gateway);
    for (const std::string& to : {source, std::string("nobody")}) {
        const test::CommandResult run =
            run_cli("publish " + list() + " --to-shop " + to + " --from-shop " + source +
                    " --home " + home.path());
        EXPECT_NE(run.status, 0) << run.output;
    }
    EXPECT_EQ(market->requests_of(sandbox::Route::gateway), before);
    EXPECT_EQ(market->publishing().items_made(), 0);
}

TEST_F(PublishCli, TheDaysBudgetStopsTheJobCleanlyAndResumeGoesOn) {
    start(10);
    const std::string options = home.file("options/options.ini");
    ASSERT_TRUE(write_ini_value(options, "LIMITS", "daily_calls", "12"));
    const test::CommandResult stopped = publish("");
    EXPECT_EQ(stopped.status, 5) << stopped.output;
    EXPECT_NE(stopped.output.find("budget"), std::string::npos) << stopped.output;
    EXPECT_TRUE(std::filesystem::exists(home.file("items.journal")));
    const long made = market->publishing().items_made();
    EXPECT_LT(made, static_cast<long>(listed_items()));

    // Another day: the budget lifted here stands for the clock's turn.
    ASSERT_TRUE(write_ini_value(options, "LIMITS", "daily_calls", ""));
    const test::CommandResult resumed = publish("--resume");
    ASSERT_EQ(resumed.status, 0) << resumed.output;
    EXPECT_EQ(market->publishing().items_made(), static_cast<long>(listed_items()));
    for (const auto& [title, count] : target_titles())
        EXPECT_EQ(count, 1) << title;
    EXPECT_FALSE(std::filesystem::exists(home.file("items.journal")));
}

}  // namespace
}  // namespace corvena
