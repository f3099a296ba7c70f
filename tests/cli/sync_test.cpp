// The sync job end to end through the command line: two sandbox sellers
// signed in, the first shop's items published on sale into the second one,
// the sources moved by the sandbox, and the copies followed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "ledger/ledger.h"
#include "platform/oauth_sign_in.h"
#include "sandbox/marketplace.h"
#include "settings/ini_file.h"
#include "settings/program_directory.h"
#include "support/out_of_band_code.h"
#include "support/own_shop_packages.h"
#include "support/run_command.h"
#include "support/temp_folder.h"
#include "util/file_io.h"
#include "util/gbk_text.h"
#include "web/fetch_page.h"

namespace corvena {
namespace {

test::CommandResult run_cli(const std::string& arguments) {
    return test::run_command(std::string(CORVENA_CLI) + " " + arguments);
}

class SyncCli : public ::testing::Test {
  protected:
    // `items` catalog items of the first seller, published on sale into the second.
    // `warehouse`: that many of the list's last items go into the warehouse.
    void start(int items, int warehouse = 0) {
        sandbox::SandboxOptions options = test::own_shop_catalog(items, 1);
        options.catalog.warehouse_percent = 0;
        options.catalog.main_pictures = 1;
        options.target_sellers = 1;
        market = std::make_unique<sandbox::Marketplace>(options);
        ASSERT_TRUE(market->write_hosts(home.path()));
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
            run_cli("collect --own-shop " + source + " --status all --out " +
                    home.file("items.txt") + " --home " + home.path());
        ASSERT_EQ(listed.status, 0) << listed.output;
        std::string bytes;
        ASSERT_TRUE(read_whole_file(home.file("items.txt"), bytes));
        std::vector<std::string> rows;
        std::istringstream lines(bytes);
        for (std::string line; std::getline(lines, line);)
            rows.push_back(line + "\n");
        std::string on_sale, in_warehouse;
        for (std::size_t i = 0; i < rows.size(); ++i)
            (i + warehouse < rows.size() ? on_sale : in_warehouse) += rows[i];
        for (const auto& [part, flag] : {std::pair{on_sale, " --on-shelf"}, {in_warehouse, ""}}) {
            if (part.empty()) continue;
            ASSERT_TRUE(replace_whole_file(home.file("part.txt"), part));
            const test::CommandResult published = run_cli(
                "publish " + home.file("part.txt") + flag + " --to-shop " + target +
                " --from-shop " + source + " --out " + home.file("p") + " --home " + home.path());
            ASSERT_EQ(published.status, 0) << published.output;
        }
        // The catalog holds items the platform refuses as duplicates.
        ASSERT_GE(copies().size() + 2, rows.size());
    }
    std::string code_for(int seller) const { return test::out_of_band_code(*market, seller); }
    test::CommandResult sync(const std::string& flags = "") {
        return run_cli("sync --to-shop " + target + " --out " + home.file("s") + " " + flags +
                       " --home " + home.path());
    }
    // NAME.sync.txt's lines by outcome.
    std::map<std::string, int> outcomes() const {
        std::map<std::string, int> counts;
        std::istringstream lines(report());
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("#")) continue;
            std::size_t tab = line.find('\t');
            tab = line.find('\t', tab + 1);
            counts[line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1)]++;
        }
        return counts;
    }
    std::string report() const {
        std::string bytes;
        read_whole_file(home.file("s.sync.txt"), bytes);
        return gbk_to_utf8(bytes);
    }
    // Source number → the copy, as the ledger pairs them.
    std::map<std::string, sandbox::SandboxItem> copies() const {
        auto ledger = Ledger::open(ledger_file(options_folder(home.path())));
        EXPECT_TRUE(ledger.ok());
        std::map<std::string, sandbox::SandboxItem> pairs;
        const std::string user = market->own_shops().user_id(1);
        const auto items = ledger.value()->published_items(user);
        EXPECT_TRUE(items.ok());
        for (const PublishedItem& item : items.value())
            if (auto copy = market->publishing().find(item.target_number))
                pairs[item.source.number] = *copy;
        return pairs;
    }
    // The source item as it stands now.
    sandbox::SandboxItem source_item(const std::string& number) const {
        if (auto moved = market->source_moves().moved(number)) return *moved;
        return *market->catalog().find_item(number);
    }

    // Every copy as its source stands: the SKUs' stock and prices, and on
    // sale exactly when the source sells (or, `owner_off`, off sale whatever
    // the source does: the owner's own choice).
    void expect_in_step(const std::set<std::string>& owner_off = {}) const {
        for (const auto& [number, copy] : copies()) {
            const sandbox::SandboxItem from = source_item(number);
            ASSERT_EQ(copy.skus.size(), from.skus.size()) << number;
            long stock = 0;
            for (std::size_t k = 0; k < from.skus.size(); ++k) {
                EXPECT_EQ(copy.skus[k].properties, from.skus[k].properties);
                EXPECT_EQ(copy.skus[k].quantity, from.skus[k].quantity) << number;
                EXPECT_EQ(std::stod(copy.skus[k].price), std::stod(from.skus[k].price)) << number;
                stock += std::stol(from.skus[k].quantity);
            }
            if (from.skus.empty()) {
                EXPECT_EQ(copy.num, from.num) << number;
                stock = std::stol(from.num);
            }
            const bool sells = from.approve_status == "onsale" && stock > 0;
            EXPECT_EQ(copy.approve_status,
                      sells && !owner_off.contains(number) ? "onsale" : "instock")
                << number << " " << from.approve_status << " " << stock;
        }
    }
    // The sources of the report's lines that are not "unchanged".
    std::set<std::string> touched() const {
        std::set<std::string> numbers;
        std::istringstream lines(report());
        for (std::string line; std::getline(lines, line);)
            if (!line.starts_with("#") && line.find("\tunchanged\t") == std::string::npos)
                numbers.insert(line.substr(0, line.find('\t')));
        return numbers;
    }
    int item_count() const { return static_cast<int>(market->catalog().items().size()); }
    // NAME.sync.txt's item lines, by source number: their five fields.
    std::map<std::string, std::vector<std::string>> lines() const {
        std::map<std::string, std::vector<std::string>> found;
        std::istringstream text(report());
        for (std::string line; std::getline(text, line);) {
            if (line.starts_with("#")) continue;
            EXPECT_TRUE(line.ends_with("\r")) << line;
            if (line.ends_with("\r")) line.pop_back();
            std::vector<std::string> fields;
            std::size_t from = 0;
            for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos;
                 from = tab + 1)
                fields.push_back(line.substr(from, tab - from));
            fields.push_back(line.substr(from));
            EXPECT_EQ(fields.size(), 5u) << line;
            found[fields[0]] = fields;
        }
        return found;
    }

    test::TempFolder home;
    std::unique_ptr<sandbox::Marketplace> market;
    std::string source, target;
};

// Each kind of source move reaches the copies on the next sync, and a
// sync of unchanged items makes no write call.
TEST_F(SyncCli, StockPriceAndSaleStateChangesReachTheCopiesAndUnchangedItemsAreNotWritten) {
    start(10);
    const test::CommandResult first = sync("--fields price");  // the copies' SKU numbers read once
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(market->publishing().item_updates(), 0);
    EXPECT_EQ(outcomes()["unchanged"], static_cast<int>(copies().size())) << report();
    // A sync that is no watch says its summary, on screen and in the report,
    // even when nothing changed.
    const std::string checked = std::to_string(copies().size());
    EXPECT_NE(first.output.find("Checked " + checked +
                                " items: 0 changed, 0 updated, 0 delisted, 0 relisted, 0 failed."),
              std::string::npos)
        << first.output;
    EXPECT_TRUE(report().starts_with("# ")) << report();
    EXPECT_NE(
        report().find(" 检查 " + checked + "，有变化 0，已更新 0，已下架 0，已上架 0，失败 0\r\n"),
        std::string::npos)
        << report();
    for (const sandbox::SourceMove move : {sandbox::SourceMove::stock, sandbox::SourceMove::price,
                                           sandbox::SourceMove::sale_state}) {
        SCOPED_TRACE(sandbox::source_move_name(move));
        const long before = market->publishing().item_updates();
        std::set<std::string> moved;
        for (const sandbox::MovedSource& m : market->source_moves().move_round(3, move))
            moved.insert(m.num_iid);
        const test::CommandResult synced = sync("--fields price");
        ASSERT_EQ(synced.status, 0) << synced.output;
        EXPECT_GT(market->publishing().item_updates(), before);
        const std::set<std::string> written = touched();
        EXPECT_FALSE(written.empty()) << report();
        for (const std::string& number : written)
            EXPECT_TRUE(moved.contains(number)) << number << " did not move";
        expect_in_step();

        const long after = market->publishing().item_updates();
        const test::CommandResult again = sync("--fields price");
        ASSERT_EQ(again.status, 0) << again.output;
        EXPECT_EQ(market->publishing().item_updates(), after);
        EXPECT_EQ(outcomes()["unchanged"], static_cast<int>(copies().size())) << report();
    }
}

// With --fields stock (the default) a price move is left alone.
TEST_F(SyncCli, StockAloneLeavesPricesAndADryRunWritesNothing) {
    start(6);
    market->source_moves().move_round(6, sandbox::SourceMove::price);
    const test::CommandResult stock = sync();
    ASSERT_EQ(stock.status, 0) << stock.output;
    EXPECT_EQ(market->publishing().item_updates(), 0);
    EXPECT_EQ(outcomes()["unchanged"], static_cast<int>(copies().size())) << report();

    const test::CommandResult dry = sync("--fields price --dry-run");
    ASSERT_EQ(dry.status, 0) << dry.output;
    EXPECT_EQ(market->publishing().item_updates(), 0);
    const int would = outcomes()["would sync"];
    EXPECT_GT(would, 0) << report();
    std::istringstream lines(report());
    for (std::string line; std::getline(lines, line);)
        if (line.find("\twould sync\t") != std::string::npos) {
            EXPECT_TRUE(line.ends_with("\t将改价格\r")) << line;
        }
    EXPECT_NE(report().find("价格"), std::string::npos) << report();
    EXPECT_NE(report().find(" → "), std::string::npos) << report();

    ASSERT_EQ(sync("--fields price").status, 0);
    EXPECT_EQ(outcomes()["updated"], would) << report();
    expect_in_step();
}

// Sold out: off sale before the stock reaches 0; on sale again only the
// copies this program took off, never one the owner keeps in the warehouse.
TEST_F(SyncCli, ASoldOutSourceDelistsTheCopyAndARestockedOneRelistsOnlyWhatThisProgramDelisted) {
    start(12, 4);
    std::set<std::string> owner_off;
    for (const auto& [number, copy] : copies())
        if (copy.approve_status != "onsale") owner_off.insert(number);
    ASSERT_EQ(owner_off.size(), 4u);
    ASSERT_EQ(sync().status, 0);

    // Every source off sale, then every one on sale again.
    market->source_moves().move_round(item_count(), sandbox::SourceMove::sale_state);
    ASSERT_EQ(sync().status, 0);
    const int on_sale = static_cast<int>(copies().size() - owner_off.size());
    EXPECT_EQ(outcomes()["delisted"], on_sale) << report();
    expect_in_step(owner_off);
    market->source_moves().move_round(item_count(), sandbox::SourceMove::sale_state);
    ASSERT_EQ(sync().status, 0);
    EXPECT_EQ(outcomes()["relisted"], on_sale) << report();
    expect_in_step(owner_off);

    // The stock moves: a quarter sold out (seeded), delisted; never on sale at 0.
    int sold_out = 0;
    for (int round = 0; round < 3; ++round) {
        market->source_moves().move_round(item_count(), sandbox::SourceMove::stock);
        ASSERT_EQ(sync().status, 0);
        expect_in_step(owner_off);
        for (const auto& [number, copy] : copies()) {
            long stock = 0;
            for (const sandbox::SandboxSku& sku : copy.skus)
                stock += std::stol(sku.quantity);
            if (stock != 0) continue;
            ++sold_out;
            EXPECT_EQ(copy.approve_status, "instock") << number;
        }
    }
    EXPECT_GT(sold_out, 0);
}

// Each line of the report says what changed, old → new, and what was done
// or why not, for an updated, a delisted, a relisted and a failed item.
TEST_F(SyncCli, EachReportLineSaysWhatChangedAndWhatWasDone) {
    start(6);
    ASSERT_EQ(sync().status, 0);  // the copies' SKU numbers read once
    std::map<std::string, sandbox::SandboxItem> before = copies();
    // The changes a stock move gives a line: each SKU whose quantity moved.
    auto stock_changes = [&](const std::string& number) {
        std::string text;
        const sandbox::SandboxItem from = source_item(number);
        const sandbox::SandboxItem& was = before.at(number);
        for (std::size_t k = 0; k < was.skus.size(); ++k)
            if (was.skus[k].quantity != from.skus[k].quantity)
                text += (text.empty() ? "" : "；") + std::string("库存 ") + was.skus[k].properties +
                        " " + was.skus[k].quantity + " → " + from.skus[k].quantity;
        return text;
    };
    auto expect_line = [&](const std::string& number, const char* outcome,
                           const std::string& changes, const std::string& detail) {
        const std::map<std::string, std::vector<std::string>> found = lines();
        ASSERT_TRUE(found.contains(number)) << number << "\n" << report();
        EXPECT_EQ(found.at(number), (std::vector<std::string>{number, before.at(number).num_iid,
                                                              outcome, changes, detail}));
    };

    // Stock moved on an item that still sells: its SKUs' stock written.
    std::string stocked;
    for (int round = 0; stocked.empty() && round < 20; ++round) {
        const std::string number =
            market->source_moves().move_round(1, sandbox::SourceMove::stock).front().num_iid;
        long stock = 0;
        for (const sandbox::SandboxSku& sku : source_item(number).skus)
            stock += std::stol(sku.quantity);
        if (before.contains(number) && stock > 0 && !source_item(number).skus.empty() &&
            !stock_changes(number).empty())
            stocked = number;
        else
            ASSERT_EQ(sync().status, 0);
        before = copies();
    }
    ASSERT_FALSE(stocked.empty());
    ASSERT_EQ(sync().status, 0);
    expect_line(stocked, "updated", stock_changes(stocked), "已改SKU库存");

    // Every source off sale, then on sale again: the stocked item's copy
    // (on sale, in stock) taken off and put back.
    before = copies();
    market->source_moves().move_round(item_count(), sandbox::SourceMove::sale_state);
    ASSERT_EQ(sync().status, 0);
    expect_line(stocked, "delisted", "上下架 onsale → instock", "已下架");
    market->source_moves().move_round(item_count(), sandbox::SourceMove::sale_state);
    ASSERT_EQ(sync().status, 0);
    expect_line(stocked, "relisted", "上下架 instock → onsale", "已上架");

    // A write the platform refuses: the line says which and why.
    market->publishing().knobs().refuse_publishing = true;
    market->source_moves().move_round(item_count(), sandbox::SourceMove::sale_state);
    ASSERT_EQ(sync().status, 0);
    expect_line(stocked, "failed", "上下架 onsale → instock",
                "下架失败：scope of the app is limited（11 isv.permission-api-package-limit）");
}

// Killed outright mid-sync and resumed: no write is made twice.
TEST_F(SyncCli, ASyncKilledMidWayAndResumedWritesNothingTwice) {
    start(24);
    ASSERT_EQ(sync().status, 0);
    market->source_moves().move_round(item_count(), sandbox::SourceMove::stock);
    market->faults().on(sandbox::Route::gateway).latency_ms = 20;
    const std::string cli = CORVENA_CLI, home_path = home.path(), out = home.file("s");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl(cli.c_str(), cli.c_str(), "sync", "--to-shop", target.c_str(), "--out", out.c_str(),
                "--home", home_path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (market->publishing().item_updates() < 6 && ::waitpid(child, &status, WNOHANG) == 0 &&
           std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the sync ended before it was killed";
    market->faults().on(sandbox::Route::gateway).latency_ms = 0;

    EXPECT_NE(sync().status, 0) << "a journal is left: the next sync needs --resume";
    const test::CommandResult resumed = sync("--resume");
    ASSERT_EQ(resumed.status, 0) << resumed.output;
    for (const auto& [call, count] : market->publishing().item_updates_by_call())
        EXPECT_EQ(count, 1) << call;
    expect_in_step();
    EXPECT_FALSE(std::filesystem::exists(home.file("s.journal")));
    EXPECT_NE(resumed.output.find("Resumed: "), std::string::npos) << resumed.output;
    // The write the kill cut off is looked up and recorded, not failed.
    EXPECT_EQ(outcomes()["failed"], 0) << report();
    // The lines the journal carried over read as the others do.
    EXPECT_GT(outcomes()["updated"] + outcomes()["delisted"], 0) << report();
    EXPECT_EQ(report().find("\r\r"), std::string::npos);

    // A write mark without its item's end (the kill fell between the two):
    // the copy is read and recorded as it stands, and nothing is written.
    const std::string marked = copies().begin()->second.num_iid;
    ASSERT_TRUE(replace_whole_file(home.file("s.journal"), "W\t" + marked + "\r\n"));
    const long writes = market->publishing().item_updates();
    const test::CommandResult looked_up = sync("--resume");
    ASSERT_EQ(looked_up.status, 0) << looked_up.output;
    EXPECT_EQ(outcomes()["unchanged"], static_cast<int>(copies().size())) << report();
    EXPECT_EQ(market->publishing().item_updates(), writes);
}

// A write whose reply was lost is looked up in the shop (the copy read),
// recorded, and never sent again.
TEST_F(SyncCli, AWriteWhoseReplyWasLostIsLookedUpAndNotSentAgain) {
    start(6);
    ASSERT_EQ(sync().status, 0);
    market->source_moves().move_round(item_count(), sandbox::SourceMove::stock);
    market->publishing().knobs().drop_update_reply = 2;
    const test::CommandResult synced = sync();
    ASSERT_EQ(synced.status, 0) << synced.output;
    EXPECT_EQ(outcomes()["failed"], 0) << report();
    expect_in_step();
    for (const auto& [call, count] : market->publishing().item_updates_by_call())
        EXPECT_EQ(count, 1) << call;
    const long writes = market->publishing().item_updates();
    ASSERT_EQ(sync().status, 0);
    EXPECT_EQ(market->publishing().item_updates(), writes);
}

// Unattended: a round after each interval follows what moved meanwhile;
// Ctrl-C or SIGTERM ends the watch between rounds or inside one.
TEST_F(SyncCli, AWatchFollowsEachRoundAndEndsOnCtrlCOrSigterm) {
    start(6);
    for (const int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        const std::string cli = CORVENA_CLI, home_path = home.path(), out = home.file("w");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::execl(cli.c_str(), cli.c_str(), "sync", "--to-shop", target.c_str(), "--fields",
                    "price", "--watch", "0.002", "--out", out.c_str(), "--home", home_path.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        market->source_moves().move_round(2, sandbox::SourceMove::price);
        auto in_step = [&] {
            for (const auto& [number, copy] : copies())
                for (std::size_t k = 0; k < copy.skus.size(); ++k)
                    if (std::stod(copy.skus[k].price) !=
                        std::stod(source_item(number).skus[k].price))
                        return false;
            return true;
        };
        int status = 0;
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!in_step() && ::waitpid(child, &status, WNOHANG) == 0 &&
               std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(in_step());
        ::kill(child, signal_number);
        // Bounded: a watch that ignored the signal fails here rather than hang.
        limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        pid_t ended = 0;
        while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (ended == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            FAIL() << "the watch did not end on the signal";
        }
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_FALSE(std::filesystem::exists(home.file("w.journal")));
    }
}

// One round per interval: round k starts only after k - 1 full waits, so
// at any moment the rounds begun are at most the waits that fit since the
// start, plus one; and rounds keep coming. Each round reads every source
// once, and the sandbox counts a round of its own after every three reads
// (the three items'). A signal during a wait far longer than the test's
// bounded wait ends the watch: the wait does not run out.
TEST_F(SyncCli, AWatchMakesOneRoundPerIntervalAndASignalCutsTheWaitShort) {
    start(3);
    ASSERT_EQ(sync().status, 0);  // the copies' SKU numbers read: a round reads the sources only
    market->source_moves().knobs().items_per_round = 1;
    market->source_moves().knobs().reads_per_round = 3;
    auto rounds_read = [&] { return market->source_moves().rounds(); };
    const std::string cli = CORVENA_CLI, home_path = home.path(), out = home.file("w");
    struct Watch {
        pid_t pid = -1;
        ~Watch() {
            if (pid > 0 && ::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
        }
        // The exit code after the signal, -1 when it did not end within the bounded wait.
        int end_on(int signal_number) {
            ::kill(pid, signal_number);
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            int status = 0;
            pid_t ended = 0;
            while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 &&
                   std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (ended == 0) return -1;  // the destructor kills it
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    };
    auto watch = [&](const char* minutes, Watch& w) {
        w.pid = ::fork();
        if (w.pid == 0) {
            ::execl(cli.c_str(), cli.c_str(), "sync", "--to-shop", target.c_str(), "--fields",
                    "price", "--watch", minutes, "--out", out.c_str(), "--home", home_path.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return w.pid > 0;
    };

    const auto interval = std::chrono::milliseconds(300);  // --watch 0.005
    const auto begun = std::chrono::steady_clock::now();
    Watch often;
    ASSERT_TRUE(watch("0.005", often));
    const auto limit = begun + std::chrono::seconds(60);
    long rounds = 0;
    while (rounds < 4 && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        rounds = rounds_read();
        const auto waits = (std::chrono::steady_clock::now() - begun) / interval;
        ASSERT_LE(rounds, waits + 1) << "a round came before its interval was out";
    }
    EXPECT_GE(rounds, 4);
    EXPECT_EQ(often.end_on(SIGINT), 0) << "the watch did not end on Ctrl-C";

    // An hour between rounds: only the signal can end it within the bounded wait.
    const long before = rounds_read();
    Watch hourly;
    ASSERT_TRUE(watch("60", hourly));
    const auto first = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (rounds_read() == before && std::chrono::steady_clock::now() < first)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(rounds_read(), before + 1);
    EXPECT_EQ(hourly.end_on(SIGINT), 0) << "the wait between rounds ran on after Ctrl-C";
    EXPECT_EQ(rounds_read(), before + 1);
}

// A watch whose rounds the day's budget stops says so once that day, not
// every round.
TEST_F(SyncCli, AWatchStoppedByTheDaysBudgetSaysSoOnce) {
    start(3);
    ASSERT_EQ(sync().status, 0);
    {
        auto ledger = Ledger::open(ledger_file(options_folder(home.path())));
        ASSERT_TRUE(ledger.ok());
        const auto today = ledger.value()->calls_today("10001", std::nullopt);
        ASSERT_TRUE(today.ok());
        ASSERT_GT(today.value().calls_today, 0);
        ASSERT_TRUE(write_ini_value(home.file("options/options.ini"), "LIMITS", "daily_calls",
                                    std::to_string(today.value().calls_today)));
    }
    market->source_moves().move_round(item_count(), sandbox::SourceMove::stock);
    // The sandbox makes a round after every source read (one more item
    // moved, for nothing to write): a sync round reads one to three.
    market->source_moves().knobs().items_per_round = 1;
    market->source_moves().knobs().reads_per_round = 1;
    const long reads_before = market->source_moves().rounds();
    const std::string cli = CORVENA_CLI, home_path = home.path(), out = home.file("w"),
                      said = home.file("said.txt");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int file = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, 1);
        ::dup2(file, 2);
        ::execl(cli.c_str(), cli.c_str(), "sync", "--to-shop", target.c_str(), "--watch", "0.002",
                "--out", out.c_str(), "--home", home_path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (market->source_moves().rounds() < reads_before + 9 &&
           std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(child, SIGINT);
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (::kill(child, SIGKILL) == 0) ::waitpid(child, &status, 0);
    EXPECT_GE(market->source_moves().rounds(), reads_before + 9) << "three rounds at least";
    std::string output;
    ASSERT_TRUE(read_whole_file(said, output));
    auto times = [&](const std::string& text) {
        int count = 0;
        for (std::size_t at = output.find(text); at != std::string::npos;
             at = output.find(text, at + 1))
            ++count;
        return count;
    };
    EXPECT_EQ(times("budget of calls"), 1) << output;
    EXPECT_EQ(times("Round "), 1) << output;
    std::string log;
    ASSERT_TRUE(read_whole_file(home.file("w.log"), log));
    EXPECT_NE(log.find("今日调用次数已达上限，任务已停止；明天用 --resume 继续"), std::string::npos)
        << log;
    EXPECT_EQ(market->publishing().item_updates(), 0);
}

// A title or description change reaches the copy only with --fields all,
// as a full edit with its pictures moved once; an unchanged item is not edited.
TEST_F(SyncCli, AContentChangeReachesTheCopyOnlyWithFieldsAllAndPicturesGoOnce) {
    start(6);
    const long uploads = market->publishing().upload_calls();
    ASSERT_EQ(sync("--fields all").status, 0);
    EXPECT_EQ(outcomes()["unchanged"], static_cast<int>(copies().size())) << report();
    EXPECT_EQ(market->publishing().upload_calls(), uploads);

    const std::map<std::string, sandbox::SandboxItem> before = copies();
    std::set<std::string> moved;
    for (const sandbox::MovedSource& m :
         market->source_moves().move_round(3, sandbox::SourceMove::content))
        moved.insert(m.num_iid);
    // The copies whose title and description differ from what they were.
    auto edited_copies = [&] {
        std::set<std::string> numbers;
        for (const auto& [number, copy] : copies()) {
            const sandbox::SandboxItem& was = before.at(number);
            if (copy.title != was.title) numbers.insert(number);
            EXPECT_EQ(copy.title != was.title, copy.desc != was.desc) << number;
        }
        return numbers;
    };
    const int copied = static_cast<int>(copies().size());
    ASSERT_EQ(sync("--fields stock").status, 0);
    EXPECT_EQ(outcomes()["unchanged"], copied) << report();
    EXPECT_TRUE(edited_copies().empty());

    const test::CommandResult edited = sync("--fields all");
    ASSERT_EQ(edited.status, 0) << edited.output;
    EXPECT_EQ(touched(), moved) << report();
    EXPECT_EQ(outcomes()["updated"], static_cast<int>(moved.size())) << report();
    EXPECT_EQ(edited_copies(), moved);
    // The pictures were uploaded at publish: the edits reuse them.
    EXPECT_EQ(market->publishing().upload_calls(), uploads);
    expect_in_step();

    ASSERT_EQ(sync("--fields all").status, 0);
    EXPECT_EQ(outcomes()["unchanged"], copied) << report();

    // Stock moved as well, until the cheapest SKU of an item sold out while
    // a dearer one sells: the edit sends the item price the plan keeps
    // inside the in-stock SKUs' prices (not the source's item price, that
    // sold-out SKU's), as the ledger records it.
    auto cheapest_sold_out = [&](const sandbox::SandboxItem& item) {
        const sandbox::SandboxSku* cheapest = nullptr;
        bool dearer_sells = false;
        for (const sandbox::SandboxSku& sku : item.skus)
            if (!cheapest || std::stod(sku.price) < std::stod(cheapest->price)) cheapest = &sku;
        for (const sandbox::SandboxSku& sku : item.skus)
            dearer_sells = dearer_sells || (std::stol(sku.quantity) > 0 &&
                                            std::stod(sku.price) > std::stod(cheapest->price));
        return cheapest && cheapest->quantity == "0" && dearer_sells;
    };
    std::string sold_cheapest;
    for (int round = 0; sold_cheapest.empty() && round < 500; ++round) {
        market->source_moves().move_round(item_count(), sandbox::SourceMove::stock);
        for (const auto& [number, copy] : copies())
            if (source_item(number).approve_status == "onsale" &&
                cheapest_sold_out(source_item(number)))
                sold_cheapest = number;
    }
    ASSERT_FALSE(sold_cheapest.empty()) << "no stock round sold out an item's cheapest SKU alone";
    market->source_moves().move_round(item_count(), sandbox::SourceMove::content);
    // The owner's automatic fixes off: the price the edit sends is the
    // plan's alone, and one outside the in-stock SKUs' prices is refused.
    ASSERT_TRUE(write_ini_value(home.file("options/options.ini"), "CHECK", "auto_fix", gbk("假")));
    ASSERT_EQ(sync("--fields all").status, 0);
    EXPECT_EQ(outcomes()["failed"], 0) << report();
    auto ledger = Ledger::open(ledger_file(options_folder(home.path())));
    ASSERT_TRUE(ledger.ok());
    const auto items = ledger.value()->published_items(market->own_shops().user_id(1));
    ASSERT_TRUE(items.ok());
    for (const PublishedItem& item : items.value())
        if (const auto copy = market->publishing().find(item.target_number)) {
            EXPECT_EQ(std::stod(copy->price), std::stod(item.sent.price)) << item.target_number;
        }
    expect_in_step();
    const sandbox::SandboxItem copy = copies().at(sold_cheapest);
    double in_stock_low = 0;
    for (const sandbox::SandboxSku& sku : copy.skus)
        if (std::stol(sku.quantity) > 0 &&
            (in_stock_low == 0 || std::stod(sku.price) < in_stock_low))
            in_stock_low = std::stod(sku.price);
    EXPECT_EQ(std::stod(copy.price), in_stock_low) << sold_cheapest;
}

// A full edit whose reply was lost: failed, the copy's stock and sale state
// taken as they stand, no journal left, and the next sync edits it again.
TEST_F(SyncCli, AFullEditWhoseReplyWasLostIsMadeAgainOnTheNextSync) {
    start(4);
    ASSERT_EQ(sync("--fields all").status, 0);
    const std::string moved =
        market->source_moves().move_round(1, sandbox::SourceMove::content).front().num_iid;
    const std::string before = copies()[moved].title;
    market->publishing().knobs().drop_edit_reply = 1;
    const test::CommandResult lost = sync("--fields all");
    ASSERT_EQ(lost.status, 0) << lost.output;
    EXPECT_EQ(outcomes()["failed"], 1) << report();
    EXPECT_NE(report().find("编辑的结果无法确认"), std::string::npos) << report();
    EXPECT_FALSE(std::filesystem::exists(home.file("s.journal")));
    const test::CommandResult again = sync("--fields all");
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(touched(), std::set<std::string>{moved}) << report();
    EXPECT_EQ(outcomes()["updated"], 1) << report();
    EXPECT_NE(copies()[moved].title, before);
    ASSERT_EQ(sync("--fields all").status, 0);
    EXPECT_EQ(outcomes()["unchanged"], static_cast<int>(copies().size())) << report();
}

// A full edit whose reply was lost while the copy cannot be read right
// after either: its journal mark stays, and the next sync (--resume) looks
// the copy up before it edits again.
TEST_F(SyncCli, ALostEditWhoseCopyCannotBeReadIsLookedUpByTheNextSync) {
    start(1);
    ASSERT_EQ(copies().size(), 1u);
    const std::string moved = copies().begin()->first;
    auto content_moved = [&] {
        while (market->source_moves().move_round(1, sandbox::SourceMove::content).front().num_iid !=
               moved) {
        }
    };
    ASSERT_EQ(sync().status, 0);  // the copy's SKU numbers read
    // An edit as it goes when nothing is lost: its gateway calls counted.
    content_moved();
    long calls = market->requests_of(sandbox::Route::gateway);
    ASSERT_EQ(sync("--fields all").status, 0);
    ASSERT_EQ(outcomes()["updated"], 1) << report();
    const long edit_calls = market->requests_of(sandbox::Route::gateway) - calls;
    ASSERT_EQ(sync("--fields all").status, 0);  // the edited copy's SKU numbers read
    ASSERT_EQ(outcomes()["unchanged"], 1) << report();

    // The second edit's reply lost; the call after it (the copy's read) held
    // until the gateway answers every call "not found".
    content_moved();
    sandbox::RouteKnobs& gateway = market->faults().on(sandbox::Route::gateway);
    market->publishing().knobs().drop_edit_reply = 2;
    gateway.answers_before_hold = static_cast<int>(edit_calls);
    test::CommandResult lost;
    std::atomic<bool> ended{false};
    std::thread run([&] {
        lost = sync("--fields all");
        ended = true;
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (gateway.held.load() == 0 && !ended && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool held = gateway.held.load() == 1;
    gateway.not_found_percent = 100;
    gateway.answers_before_hold = -1;
    run.join();
    gateway.not_found_percent = 0;
    ASSERT_TRUE(held) << "no call came after the edit";
    ASSERT_EQ(lost.status, 0) << lost.output;
    EXPECT_EQ(outcomes()["failed"], 1) << report();
    EXPECT_NE(report().find("编辑的结果无法确认"), std::string::npos) << report();
    EXPECT_TRUE(std::filesystem::exists(home.file("s.journal")));

    calls = market->requests_of(sandbox::Route::gateway);
    EXPECT_NE(sync("--fields all").status, 0) << "the journal asks for --resume";
    const test::CommandResult resumed = sync("--fields all --resume");
    ASSERT_EQ(resumed.status, 0) << resumed.output;
    // The copy read first, then the edit made again as any edit is.
    EXPECT_EQ(market->requests_of(sandbox::Route::gateway) - calls, edit_calls + 1);
    EXPECT_EQ(outcomes()["updated"], 1) << report();
    EXPECT_FALSE(std::filesystem::exists(home.file("s.journal")));
}

// A source deleted at its shop (the read says the item does not exist):
// the copy goes off sale, once, and stays off.
TEST_F(SyncCli, ADeletedSourceDelistsItsCopy) {
    start(4);
    ASSERT_EQ(sync().status, 0);
    const std::string gone =
        market->source_moves().move_round(1, sandbox::SourceMove::deleted).front().num_iid;
    ASSERT_TRUE(copies().contains(gone));
    ASSERT_EQ(sync().status, 0);
    EXPECT_EQ(touched(), std::set<std::string>{gone}) << report();
    EXPECT_EQ(outcomes()["delisted"], 1) << report();
    EXPECT_EQ(copies()[gone].approve_status, "instock");
    const long writes = market->publishing().item_updates();
    ASSERT_EQ(sync().status, 0);
    EXPECT_EQ(market->publishing().item_updates(), writes);
    EXPECT_EQ(copies()[gone].approve_status, "instock");
}

// Copies published without their SKUs (the target's schema took none):
// read once to learn they have none, then an unchanged sync is one source
// read an item and nothing else.
TEST_F(SyncCli, ACopyWithoutSkusIsReadOnceAndNotOnEverySync) {
    std::filesystem::create_directories(home.file("options"));
    ASSERT_TRUE(
        write_ini_value(home.file("options/publish_fields.ini"), "FIELDS", "skus", "noSkuTable"));
    start(6);
    int with_skus = 0;
    for (const auto& [number, copy] : copies()) {
        ASSERT_TRUE(copy.skus.empty()) << number;
        with_skus += !source_item(number).skus.empty();
    }
    ASSERT_GT(with_skus, 0);
    ASSERT_EQ(sync().status, 0);  // the copies read: none has SKUs
    for (int round = 0; round < 2; ++round) {
        const long calls = market->requests_of(sandbox::Route::gateway);
        const test::CommandResult again = sync();
        ASSERT_EQ(again.status, 0) << again.output;
        EXPECT_EQ(market->requests_of(sandbox::Route::gateway) - calls,
                  static_cast<long>(copies().size()))
            << report();
    }
}

TEST_F(SyncCli, AnUnknownShopOrTheSameShopIsRefusedBeforeAnyCall) {
    start(2);
    const long before = market->requests_of(sandbox::Route::gateway);
    EXPECT_EQ(run_cli("sync --to-shop nobody --home " + home.path()).status, 2);
    EXPECT_EQ(sync("--from-shop " + target).status, 2);
    EXPECT_EQ(market->requests_of(sandbox::Route::gateway), before);
}

}  // namespace
}  // namespace corvena
