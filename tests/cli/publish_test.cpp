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

#include "engine/job_journal.h"
#include "ledger/ledger.h"
#include "platform/oauth_sign_in.h"
#include "sandbox/marketplace.h"
#include "settings/ini_file.h"
#include "settings/program_directory.h"
#include "settings/shops_file.h"
#include "support/own_shop_packages.h"
#include "support/run_command.h"
#include "support/sandbox_sign_in.h"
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
    void start(int items, int main_pictures = 2) {
        sandbox::SandboxOptions options = test::own_shop_catalog(items, 1);
        options.catalog.main_pictures = main_pictures;
        options.target_sellers = 1;
        market = std::make_unique<sandbox::Marketplace>(options);
        ASSERT_TRUE(market->write_hosts(home.path()));
        // The catalog's items with a price or stock out of their SKUs are
        // fixed as the pre-import check fixes them.
        ASSERT_TRUE(
            write_ini_value(home.file("options/options.ini"), "CHECK", "auto_fix", gbk("真")));
        test::add_sellers_by_command_line(*market, home.path(), 2);
        if (HasFatalFailure()) return;
        source = gbk_to_utf8(market->own_shops().nick(0));
        target = gbk_to_utf8(market->own_shops().nick(1));
        const test::CommandResult listed =
            run_cli("collect --own-shop " + source + " --status all --out " + list() + " --home " +
                    home.path());
        ASSERT_EQ(listed.status, 0) << listed.output;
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
    // NAME.log: the job's own lines.
    std::string log() const {
        std::string bytes;
        EXPECT_TRUE(read_whole_file(home.file("items.log"), bytes));
        return bytes;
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
    // here: nothing else fails. An item the ledger recorded just before the
    // kill, whose journal line the kill cut, is skipped as published before.
    std::map<std::string, int> counts = outcomes();
    EXPECT_EQ(market->publishing().items_made(), counts["published"] + counts["skipped"])
        << report();
    EXPECT_EQ(counts["published"] + counts["skipped"] + counts["failed"],
              static_cast<int>(listed_items()));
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

// One NAME, three jobs: each goes on only from its own journal, and
// another's is refused with the file and the job named, its bytes left
// as they were, with or without --resume.
TEST_F(PublishCli, EachJobRefusesAnothersJournalAndLeavesItAsItIs) {
    start(6);
    const std::string journal = home.file("items.journal");
    auto journal_bytes = [&] {
        std::string bytes;
        EXPECT_TRUE(read_whole_file(journal, bytes));
        return bytes;
    };
    auto copy = [&](const std::string& flags) {
        return run_cli("copy " + list() + " --from-shop " + source + " --out " +
                       home.file("items.csv") + " " + flags + " --home " + home.path());
    };
    auto sync = [&] {
        return run_cli("sync --to-shop " + target + " --out " + home.file("items") +
                       " --resume --home " + home.path());
    };
    auto expect_refused = [&](const test::CommandResult& run, const std::string& kept,
                              const char* owner) {
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find(journal), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(owner), std::string::npos) << run.output;
        EXPECT_EQ(journal_bytes(), kept);
    };

    // A publish stopped by the day's budget leaves its journal.
    const std::string options = home.file("options/options.ini");
    ASSERT_TRUE(write_ini_value(options, "LIMITS", "daily_calls", "10"));
    ASSERT_EQ(publish("").status, 5);
    const std::string published = journal_bytes();
    ASSERT_TRUE(published.starts_with("corvena publish journal 1\r\n")) << published;
    expect_refused(copy("--resume"), published, "“发布到店铺”任务写的");
    expect_refused(copy(""), published, "“发布到店铺”任务写的");
    expect_refused(sync(), published, "“发布到店铺”任务写的");
    ASSERT_TRUE(write_ini_value(options, "LIMITS", "daily_calls", ""));
    const test::CommandResult resumed = publish("--resume");
    EXPECT_EQ(resumed.status, 0) << resumed.output;
    EXPECT_FALSE(std::filesystem::exists(journal));

    // A copy job's journal, as the copy job writes it.
    std::string text;
    ASSERT_TRUE(read_whole_file(list(), text));
    const std::vector<ItemRow> rows = read_list_file_text(text).rows;
    ASSERT_FALSE(rows.empty());
    {
        JournalWriter writer;
        ASSERT_TRUE(writer.open(journal, {{rows[0][column_id], "row\r\n", {}}}));
    }
    const std::string copied = journal_bytes();
    const long made = market->publishing().items_made();
    expect_refused(publish("--resume"), copied, "“生成数据包”任务写的");
    expect_refused(publish(""), copied, "“生成数据包”任务写的");
    expect_refused(sync(), copied, "“生成数据包”任务写的");
    EXPECT_EQ(market->publishing().items_made(), made);

    // A publish journal of an earlier version has no first line: it resumes.
    ASSERT_TRUE(replace_whole_file(journal, rows[0][column_id] + "\tskipped\t1\r\n"));
    const test::CommandResult earlier = publish("--resume");
    EXPECT_EQ(earlier.status, 0) << earlier.output;
    EXPECT_NE(earlier.output.find("Resumed: 1 items"), std::string::npos) << earlier.output;
}

// The exit codes mean what they mean for copy: 3 for a shop that must sign
// in again (target or source, before any request; the source during the
// job, after the report), 2 for the arguments.
TEST_F(PublishCli, AShopThatMustSignInAgainEndsWithThreeAsCopyDoes) {
    start(6);
    ShopRecord stale{gbk("旧店"), "1", "10001", "2020-01-01T00:00:00Z", "", "6201old", ""};
    ASSERT_TRUE(save_shop(home.path(), stale));
    const long before = market->requests_of(sandbox::Route::gateway);
    const std::string from = " --from-shop " + source, home_flag = " --home " + home.path();
    const struct {
        std::string flags;
        int status;
    } cases[] = {
        {" --to-shop " + std::string("旧店") + from, 3},
        {" --to-shop " + target + " --from-shop 旧店", 3},
        {" --to-shop nobody" + from, 3},
        {" --to-shop " + source + from, 2},
    };
    for (const auto& c : cases) {
        const test::CommandResult run = run_cli("publish " + list() + c.flags + home_flag);
        EXPECT_EQ(run.status, c.status) << c.flags << "\n" << run.output;
    }
    EXPECT_EQ(market->requests_of(sandbox::Route::gateway), before);

    market->own_shops().knobs().revoke_after_item_calls = 2;
    const test::CommandResult revoked = publish("");
    EXPECT_EQ(revoked.status, 3) << revoked.output;
    EXPECT_NE(revoked.output.find("Report:"), std::string::npos) << revoked.output;
    EXPECT_NE(revoked.output.find("shop add"), std::string::npos) << revoked.output;
}

TEST_F(PublishCli, TheDaysBudgetStopsTheJobCleanlyAndResumeGoesOn) {
    start(10);
    const std::string options = home.file("options/options.ini");
    ASSERT_TRUE(write_ini_value(options, "LIMITS", "daily_calls", "12"));
    const test::CommandResult stopped = publish("");
    EXPECT_EQ(stopped.status, 5) << stopped.output;
    EXPECT_NE(stopped.output.find("budget"), std::string::npos) << stopped.output;
    EXPECT_NE(log().find("今日调用次数已达上限，任务已停止；明天用 --resume 继续"),
              std::string::npos)
        << log();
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

// A price rule the options refuse ends the publish as it ends a copy: code
// 2, the rule named, no call made and no report written.
TEST_F(PublishCli, ABadPriceRuleEndsTheRunBeforeAnyRequest) {
    start(2);
    ASSERT_TRUE(write_ini_value(home.file("options/options.ini"), "PRICE_RULES", "tiers",
                                "0-50:x1.6;50-:x-1"));
    const long calls = market->requests_of(sandbox::Route::gateway);
    const test::CommandResult refused = publish("");
    EXPECT_EQ(refused.status, 2) << refused.output;
    EXPECT_NE(refused.output.find("[PRICE_RULES] tiers"), std::string::npos) << refused.output;
    EXPECT_EQ(market->requests_of(sandbox::Route::gateway), calls);
    EXPECT_FALSE(std::filesystem::exists(home.file("items.publish.txt")));
}

// Each rule kind of the schema, broken by an item of the list, is found
// here in a dry run with the field named: the field map points a record
// part at a field whose rule it breaks, or the price and stock rules make
// a value the field refuses. What a case sets is undone before the next.
TEST_F(PublishCli, EachRuleKindIsRefusedLocallyWithTheFieldNamed) {
    start(3, 3);
    const std::string fields = home.file("options/publish_fields.ini");
    const std::string options = home.file("options/options.ini");
    const struct {
        const char* file;  // "fields" or "options"
        const char* section;
        std::vector<std::pair<const char*, const char*>> values;
        const char* field;  // as the finding names it
        const char* rule;
    } cases[] = {
        {"fields", "FIELDS", {{"main_images", "noSuchField"}}, "（mainImages）", "requiredRule"},
        {"fields", "FIELDS", {{"description", "title"}}, "（title）", "maxLengthRule"},
        {"fields", "FIELDS", {{"stuff_status", "description"}}, "（description）", "minLengthRule"},
        {"fields", "FIELDS", {{"description", "quantity"}}, "（quantity）", "valueTypeRule"},
        {"fields", "FIELDS", {{"description", "outerId"}}, "（outerId）", "regexRule"},
        // Three pictures as a choice of at most two services, none of them one.
        {"fields", "FIELDS", {{"main_images", "services"}}, "（services）", "maxInputNumRule"},
        {"fields", "FIELDS", {{"main_images", "services"}}, "（services）", "不在可选项中"},
        {"options",
         "PR_INFO",
         {{"n_type", "真"}, {"num", "999999"}},
         "（quantity）",
         "maxValueRule"},
        {"options", "PR_INFO", {{"p_type", "真"}, {"price", "0"}}, "（price）", "minValueRule"},
        {"options",
         "PR_INFO",
         {{"p_type", "真"}, {"price", "100"}, {"price_num", "3"}},
         "（price）",
         "maxDecimalDigitsRule"},
        // The item's own rules, without 自动修正's fixes (the catalog's
        // second item has a stock that is not its SKUs' sum); last, as the
        // fixture's 自动修正 is not set back.
        {"options", "CHECK", {{"auto_fix", ""}}, "（quantity）", "skuQuantitySumRule"},
    };
    for (const auto& c : cases) {
        const std::string& file = std::string(c.file) == "fields" ? fields : options;
        for (const auto& [key, value] : c.values)
            ASSERT_TRUE(write_ini_value(file, c.section, key, gbk(value)));
        const test::CommandResult checked = publish("--dry-run");
        EXPECT_EQ(checked.status, 0) << checked.output;
        bool named = false;
        std::istringstream lines(report());
        for (std::string line; std::getline(lines, line);)
            named = named || (line.find("\tfailed\t") != std::string::npos &&
                              line.find(c.field) != std::string::npos &&
                              line.find(c.rule) != std::string::npos);
        EXPECT_TRUE(named) << c.field << " " << c.rule << "\n" << report().substr(0, 2000);
        for (const auto& [key, value] : c.values)
            ASSERT_TRUE(write_ini_value(file, c.section, key, ""));
    }
    EXPECT_EQ(market->publishing().items_made(), 0);
}

// The platform's own daily cap: past it the app is banned until midnight
// Beijing time, longer than the job may wait, so the day's calls are spent:
// the same clean stop, said so, and the ledger keeps the day spent.
TEST_F(PublishCli, ABanUntilBeijingMidnightIsTheDaysBudgetSpent) {
    start(10);
    ASSERT_TRUE(
        write_ini_value(home.file("options/options.ini"), "LIMITS", "ban_wait_seconds", "0"));
    market->faults().daily_calls = 15;
    const test::CommandResult stopped = publish("");
    EXPECT_EQ(stopped.status, 5) << stopped.output;
    EXPECT_NE(stopped.output.find("banned the app's calls until midnight Beijing time"),
              std::string::npos)
        << stopped.output;
    EXPECT_NE(log().find("平台限制今日调用直到北京时间零点，任务已停止；明天用 --resume 继续"),
              std::string::npos)
        << log();
    EXPECT_TRUE(std::filesystem::exists(home.file("items.journal")));
    const long made = market->publishing().items_made();
    EXPECT_LT(made, static_cast<long>(listed_items()));

    // The same day, with the platform's cap lifted: the ledger knows the
    // day is spent and the job stops before it writes anything.
    market->faults().daily_calls = 0;
    const long uploads = market->publishing().upload_calls();
    const test::CommandResult again = publish("--resume");
    EXPECT_EQ(again.status, 5) << again.output;
    EXPECT_EQ(market->publishing().items_made(), made);
    EXPECT_EQ(market->publishing().upload_calls(), uploads);
}

// The price and stock rules reach the shop as they reach the package: every
// SKU price through the tier and its ending, the item price the lowest SKU
// price, every SKU's stock the fixed one and the item's their sum.
TEST_F(PublishCli, ThePriceAndStockRulesApplyToWhatIsPublished) {
    start(6);
    const std::string options = home.file("options/options.ini");
    ASSERT_TRUE(write_ini_values(options, {{"PRICE_RULES", "tiers", "0-:x1"},
                                           {"PRICE_RULES", "ending", "9.9"},
                                           {"STOCK_RULES", "fixed", "7"}}));
    const test::CommandResult published = publish("");
    ASSERT_EQ(published.status, 0) << published.output;
    const std::vector<sandbox::SandboxItem> items = market->publishing().items_of(1);
    ASSERT_EQ(items.size(), listed_items()) << report();
    for (const sandbox::SandboxItem& item : items) {
        SCOPED_TRACE(gbk_to_utf8(item.title));
        if (item.skus.empty()) {  // the item's own price and stock take the rule
            EXPECT_TRUE(item.price.ends_with("9.9")) << item.price;
            EXPECT_EQ(item.num, "7");
            continue;
        }
        std::string lowest;
        for (const sandbox::SandboxSku& sku : item.skus) {
            EXPECT_TRUE(sku.price.ends_with("9.9")) << sku.price;
            EXPECT_EQ(sku.quantity, "7");
            if (lowest.empty() || std::stod(sku.price) < std::stod(lowest)) lowest = sku.price;
        }
        EXPECT_EQ(item.price, lowest);
        EXPECT_EQ(item.num, std::to_string(7 * item.skus.size()));
    }
}

}  // namespace
}  // namespace corvena
