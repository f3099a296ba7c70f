// The command-line program end to end: a list file in, a package out.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "engine/job_journal.h"
#include "engine/package_merge.h"
#include "imaging/decoders.h"
#include "imaging/prepare_picture.h"
#include "sandbox/marketplace.h"
#include "sandbox/picture_samples.h"
#include "session/demo_marketplace.h"
#include "settings/host_settings.h"
#include "support/bounded_wait.h"
#include "support/gbk_literal.h"
#include "support/run_command.h"
#include "support/temp_folder.h"
#include "util/file_io.h"
#include "web/fetch_page.h"
#include "workspace/list_file.h"

namespace corvena {
namespace {

using CliRun = test::CommandResult;
using test::gbk;

CliRun run_cli(const std::string& arguments) {
    return test::run_command(std::string(CORVENA_CLI) + " " + arguments);
}

// The list rows of the sandbox's first `count` items.
std::vector<ItemRow> sandbox_rows(const sandbox::Marketplace& market, int count) {
    std::vector<ItemRow> rows;
    for (int i = 0; i < count; ++i) {
        const auto& item = market.catalog().items().at(static_cast<std::size_t>(i));
        rows.push_back({item.title, item.price, market.item_address(i), item.num_iid});
    }
    return rows;
}

// "corvena-cli copy LIST --home HOME" in a child process of its own.
pid_t start_copy_child(const std::string& list, const std::string& home) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl(CORVENA_CLI, CORVENA_CLI, "copy", list.c_str(), "--home", home.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return child;
}

// The last listed thread of a running process, other than its main one,
// that may take SIGINT (a sanitizer's own threads block every signal), or
// 0. /proc lists threads by number, so that is usually the newest: a worker
// or its read, waiting on the network.
pid_t other_thread_taking_sigint(pid_t process) {
    pid_t found = 0;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/task", error)) {
        const pid_t thread = static_cast<pid_t>(std::stol(task.path().filename().string()));
        std::ifstream status(task.path() / "status");
        std::string line;
        while (thread != process && std::getline(status, line))
            if (line.rfind("SigBlk:", 0) == 0 &&
                (std::stoull(line.substr(7), nullptr, 16) & (1ULL << (SIGINT - 1))) == 0)
                found = thread;
    }
    return found;
}

// The item numbers of a package file's rows, in order.
std::vector<std::string> package_item_numbers(const std::string& path) {
    std::string bytes;
    ExistingPackage package;
    EXPECT_TRUE(read_whole_file(path, bytes) && read_package_rows(bytes, package)) << path;
    std::vector<std::string> items;
    for (const std::string& row : package.rows)
        items.push_back(row_item_number(row, package.layout));
    return items;
}

TEST(Cli, CopiesAListFileIntoAPackage) {
    sandbox::SandboxOptions options;
    options.catalog.items = 20;
    sandbox::Marketplace market(options);
    test::TempFolder home;
    ASSERT_TRUE(market.write_hosts(home.path()));
    ASSERT_TRUE(replace_whole_file(home.file("list.txt"), list_text(sandbox_rows(market, 6))));

    const CliRun run = run_cli("copy " + home.file("list.txt") + " --home " + home.path());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Copied 6 of 6 items (0 failed)."), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("ca_file"), std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::exists(home.file("list.csv")));
    EXPECT_TRUE(std::filesystem::is_directory(home.file("list")));
    std::string log;
    ASSERT_TRUE(read_whole_file(home.file("list.log"), log));
    EXPECT_NE(log.find("文件写成功！"), std::string::npos);  // UTF-8 in the log file
}

TEST(Cli, ACaFileOfNoUseIsNamedOnStandardErrorByEveryCommandThatReads) {
    sandbox::SandboxOptions options;
    options.catalog.items = 20;
    sandbox::Marketplace market(options);
    test::TempFolder home;
    HostSettings hosts = market.host_settings();
    hosts.ca_file = home.file("proxy-ca.pem");
    ASSERT_TRUE(save_host_settings(home.path(), hosts));
    ASSERT_TRUE(replace_whole_file(home.file("list.txt"), list_text(sandbox_rows(market, 2))));
    const std::string said =
        "corvena-cli: [hosts] ca_file 无法使用，https 的读取都会失败：CA file " + hosts.ca_file +
        ": cannot be read (";
    // The sandbox speaks http here: the commands go on.
    for (const std::string& command :
         {"copy " + home.file("list.txt"),
          "collect --shop " + market.shop_address(0) + " --out " + home.file("shop.txt"),
          std::string("collect --own-shop nobody")}) {
        SCOPED_TRACE(command);
        const CliRun run = run_cli(command + " --home " + home.path());
        EXPECT_NE(run.output.find(said), std::string::npos) << run.output;
    }
}

TEST(Cli, PicturesOfMixedFormatsAreWrittenAsThePlatformTakesThem) {
    sandbox::SandboxOptions options;
    options.catalog.items = 6;
    options.catalog.main_pictures = 3;
    options.catalog.property_pictures = 2;
    options.picture_formats = sandbox::PictureFormats::mixed;
    sandbox::Marketplace market(options);
    test::TempFolder home;
    ASSERT_TRUE(market.write_hosts(home.path()));
    ASSERT_TRUE(replace_whole_file(home.file("list.txt"), list_text(sandbox_rows(market, 6))));

    const CliRun run = run_cli("copy " + home.file("list.txt") + " --home " + home.path());
    EXPECT_EQ(run.status, 0) << run.output;
    // The pictures the sandbox serves as a bomb or a cut file: never written.
    int refused = 0;
    for (int i = 0; i < 6; ++i) {
        const sandbox::SandboxItem& item = market.catalog().items().at(static_cast<std::size_t>(i));
        std::vector<std::string> addresses = item.item_images;
        for (const sandbox::SandboxPropImage& image : item.prop_images)
            addresses.push_back(image.url);
        for (const std::string& address : addresses) {
            const sandbox::SampleKind kind =
                sandbox::sample_kind_of(address.substr(address.find('/', 8)));
            refused += kind == sandbox::SampleKind::bomb_png ||
                       kind == sandbox::SampleKind::truncated_jpeg;
        }
    }
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(home.file("list"))) {
        std::string bytes;
        ASSERT_TRUE(read_whole_file(entry.path().string(), bytes));
        Raster ignored;
        EXPECT_EQ(decode_picture(bytes, default_max_picture_pixels, ignored), PictureFault::none)
            << entry.path();
        EXPECT_TRUE(platform_accepts(sniff_format(bytes))) << entry.path();
        EXPECT_LE(bytes.size(), default_max_picture_bytes) << entry.path();
        ++files;
    }
    ASSERT_GT(refused, 0) << "the catalog serves no bomb or cut file to these items";
    EXPECT_EQ(files + refused, 6 * 5);
    std::string log;
    ASSERT_TRUE(read_whole_file(home.file("list.log"), log));
    int logged = 0;
    for (std::size_t at = 0; (at = log.find("图片没有写入：", at)) != std::string::npos; ++at)
        ++logged;
    EXPECT_EQ(logged, refused);
}

TEST(Cli, TheDefaultPackageIsTheListsNameWithCsv) {
    sandbox::SandboxOptions options;
    options.catalog.items = 4;
    sandbox::Marketplace market(options);
    test::TempFolder home;
    ASSERT_TRUE(market.write_hosts(home.path()));
    const auto& item = market.catalog().items().at(0);
    const std::string list =
        list_text({{item.title, item.price, market.item_address(0), item.num_iid}});
    ASSERT_TRUE(std::filesystem::create_directory(home.file("shop.v2")));
    ASSERT_TRUE(replace_whole_file(home.file("shop.v2/items.txt"), list));
    // A relative list path, read from the working folder; a dot in a folder
    // name is no extension.
    const CliRun run = test::run_command("cd " + home.path() + " && " + CORVENA_CLI +
                                         " copy shop.v2/items.txt --home " + home.path());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(std::filesystem::is_regular_file(home.file("shop.v2/items.csv")));
    EXPECT_TRUE(std::filesystem::is_regular_file(home.file("shop.v2/items.log")));
    EXPECT_TRUE(std::filesystem::is_directory(home.file("shop.v2/items")));
    EXPECT_NE(run.output.find("Package: " + home.file("shop.v2/items.csv")), std::string::npos)
        << run.output;
}

TEST(Cli, HelpVersionAndMistakesFollowTheConventions) {
    struct Case {
        const char* arguments;
        int status;
        const char* said;
    } cases[] = {
        {"--help", 0, "Subcommands:"},
        {"copy --help", 0, "--out"},
        {"--version", 0, "corvena-cli 3.1.4"},
        {"copy", 2, "LIST"},
        {"copy a.txt --frobnicate", 2, "--frobnicate"},
        {"demo --items 0", 2, "--items"},
        {"demo --publish --own-shop", 2, "--own-shop"},
        {"collect --item a --shop b", 2, "--shop"},
        {"collect", 2, "--item"},
        {"", 2, "subcommand"},
    };
    for (const Case& c : cases) {
        const CliRun run = run_cli(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << c.arguments << "\n" << run.output;
    }
}

// A sandbox with a few items, a program directory pointing at it, and a list
// file of its first items.
class CliJob : public testing::Test {
  protected:
    CliJob() : market(options()) {
        EXPECT_TRUE(market.write_hosts(home.path()));
        rows = sandbox_rows(market, 3);
    }
    static sandbox::SandboxOptions options() {
        sandbox::SandboxOptions o;
        o.catalog.items = 6;
        return o;
    }
    CliRun copy(const std::string& arguments) {
        return run_cli("copy " + arguments + " --home " + home.path());
    }
    bool gateway_called() const {
        for (const sandbox::LoggedRequest& r : market.requests())
            if (r.path == "/router/rest") return true;
        return false;
    }

    sandbox::Marketplace market;
    test::TempFolder home;
    std::vector<ItemRow> rows;
};

TEST_F(CliJob, OutputsNeverReplaceWhatTheUserHas) {
    const std::string list = list_text(rows);
    ASSERT_TRUE(replace_whole_file(home.file("items.log"), list));
    ASSERT_TRUE(replace_whole_file(home.file("items"), list));
    ASSERT_TRUE(replace_whole_file(home.file("list.txt"), list));
    ASSERT_EQ(::mkfifo(home.file("fifo.csv").c_str(), 0600), 0);
    ASSERT_TRUE(std::filesystem::create_directory(home.file("folder.csv")));
    struct Case {
        std::string arguments;
        const char* said;
    } cases[] = {
        {home.file("items.log"), "正在读取的宝贝列表"},  // the job's log would be the list
        {home.file("items"), "正在读取的宝贝列表"},      // the picture folder would be the list
        {home.file("list.txt") + " --out " + home.file("list.txt"), "正在读取的宝贝列表"},
        {home.file("list.txt") + " --out " + home.file("fifo.csv"), "不是普通文件"},
        {home.file("list.txt") + " --out " + home.file("folder.csv"), "不是普通文件"},
        {home.file("list.txt") + " --out " + home.file("한국/pkg.csv"), "无法使用的字符"},
        {home.file("list.txt") + " --out " + home.file("out/\xE2\x84\xA2.csv"), "无法使用的字符"},
    };
    for (const Case& c : cases) {
        const CliRun run = copy(c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << c.arguments << "\n" << run.output;
    }
    EXPECT_FALSE(gateway_called());
    for (const char* name : {"items.log", "items", "list.txt"}) {
        std::string bytes;
        ASSERT_TRUE(read_whole_file(home.file(name), bytes));
        EXPECT_EQ(bytes, list) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(home.file("out")));
}

TEST_F(CliJob, ABadPriceRuleEndsTheRunBeforeAnyRequest) {
    ASSERT_TRUE(replace_whole_file(home.file("list.txt"), list_text(rows)));
    ASSERT_TRUE(replace_whole_file(home.file("options/options.ini"),
                                   "[PRICE_RULES]\r\ntiers=0-50:x1.6;50-:x-1\r\n"));
    const CliRun run = copy(home.file("list.txt"));
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(
        run.output.find("options.ini 第 2 行 [PRICE_RULES] tiers：第 2 段“50-:x-1”的倍数是负数"),
        std::string::npos)
        << run.output;
    EXPECT_TRUE(market.requests().empty());
    EXPECT_FALSE(std::filesystem::exists(home.file("list.csv")));
}

TEST_F(CliJob, AFolderThatCannotBeWrittenStopsTheJobBeforeItStarts) {
    ASSERT_TRUE(replace_whole_file(home.file("list.txt"), list_text(rows)));
    ASSERT_TRUE(replace_whole_file(home.file("blocked"), "a file, not a folder"));
    const CliRun run = copy(home.file("list.txt") + " --out " + home.file("blocked/pkg.csv"));
    EXPECT_EQ(run.status, 4) << run.output;
    EXPECT_FALSE(gateway_called());
}

TEST_F(CliJob, LeftoversOfAnInterruptedWriteAreRemoved) {
    ASSERT_TRUE(replace_whole_file(home.file("list.txt"), list_text(rows)));
    ASSERT_TRUE(replace_whole_file(home.file("list.csv.tmp-Ab3dE9"), "half a package"));
    ASSERT_TRUE(replace_whole_file(home.file("list.csv.tmp-keep"), "not one of ours"));
    // Pictures cut by a kill -9, beside the others and in a description
    // folder; and the owner's files, whose names are not the program's.
    ASSERT_TRUE(make_folder(home.file("list")) && make_folder(home.file("list/desc")));
    const std::vector<std::string> cut = {"list/0a1b.tbi.tmp-Q1w2E3",
                                          "list/desc/9f.jpg.tmp-zz09YY"};
    const std::vector<std::string> kept = {
        "list/0a1b.tbi",    "list/0a1b.tbi.tmp-keep", "list/0a1b.tbi.tmp-Q1w2E_",
        "list/.tmp-Q1w2E3", "list/notes.txt",         "list/desc/9f.jpg"};
    for (const std::string& name : cut)
        ASSERT_TRUE(replace_whole_file(home.file(name), "half a picture"));
    for (const std::string& name : kept)
        ASSERT_TRUE(replace_whole_file(home.file(name), "the owner's"));
    const CliRun run = copy(home.file("list.txt"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(std::filesystem::exists(home.file("list.csv.tmp-Ab3dE9")));
    EXPECT_TRUE(std::filesystem::exists(home.file("list.csv.tmp-keep")));
    for (const std::string& name : cut)
        EXPECT_FALSE(std::filesystem::exists(home.file(name))) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(std::filesystem::exists(home.file(name))) << name;
}

TEST_F(CliJob, AUtf8ListLosesNoLineAndBadLinesAreNamed) {
    // Names of UTF-8 byte counts that a GBK reading would mis-split.
    std::string text = "\xEF\xBB\xBF";
    for (std::size_t i = 0; i < rows.size(); ++i)
        text += "五" + std::string(i, 'x') + "||" + rows[i][column_id] + "||1||" +
                rows[i][column_address] + "\r\n";
    text += "not an item\r\n";
    text += "五||12a\r||1||http://x\r\n";  // an item number with letters and a CR
    ASSERT_TRUE(replace_whole_file(home.file("utf8.txt"), text));
    const CliRun run = copy(home.file("utf8.txt"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("utf8.txt:4: not an item line"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Copied 3 of 4 items (1 failed)."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Failed items: " + home.file("utf8.failed.txt") +
                              " (0 with no item in the reply, 1 with an item number that is not "
                              "a number, 0 with every app credential rate-limited)"),
              std::string::npos)
        << run.output;
    std::string log;
    ASSERT_TRUE(read_whole_file(home.file("utf8.log"), log));
    EXPECT_NE(log.find("编号不是数字，没有下载：12a?"), std::string::npos);
    for (const sandbox::LoggedRequest& r : market.requests())
        EXPECT_EQ(r.query.find("12a"), std::string::npos);
}

TEST_F(CliJob, CtrlCStopsAStalledJobPromptlyAndWritesNothing) {
    ASSERT_TRUE(replace_whole_file(home.file("list.txt"), list_text(rows)));
    market.faults().on(sandbox::Route::gateway).stall_percent = 100;
    const pid_t child = start_copy_child(home.file("list.txt"), home.path());
    ASSERT_GE(child, 0);
    const bool called =
        test::wait_until([&] { return gateway_called(); }, "the first gateway call");
    if (!called) ::kill(child, SIGKILL);
    ASSERT_TRUE(called);
    // Ctrl-C goes to the whole process, and any of its threads may take it:
    // here one that is not the main thread, which must still stop the job.
    const pid_t thread = other_thread_taking_sigint(child);
    ASSERT_NE(thread, 0);
    ASSERT_EQ(::syscall(SYS_tgkill, child, thread, SIGINT), 0);
    // The reads stall for 90 s; a stop that waited for them would still be
    // running when this wait (well below that) gives up.
    int status = 0;
    const ::testing::AssertionResult ended = test::wait_until(
        [&] { return ::waitpid(child, &status, WNOHANG) != 0; },
        "the stopped job to end without waiting for its reads", std::chrono::seconds(60),
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_FALSE(std::filesystem::exists(home.file("list.csv")));
    std::string log;
    ASSERT_TRUE(read_whole_file(home.file("list.log"), log));
    EXPECT_NE(log.find("任务已停止，数据包没有写入！"), std::string::npos);
    for (const auto& entry : std::filesystem::directory_iterator(home.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos);
}

// Records in a journal file so far ("item " starts each record's line).
int journal_records(const std::string& path) {
    std::vector<JournalEntry> entries;
    return read_journal(path, entries) ? static_cast<int>(entries.size()) : 0;
}

// Killed outright in the middle of a 500-item job, the job goes on with
// --resume: every item once, and hardly a gateway call more than the items.
TEST(Cli, AJobKilledMidwayIsResumedFromItsJournal) {
    sandbox::SandboxOptions options;
    options.catalog.items = 500;
    options.catalog.main_pictures = 1;
    options.catalog.property_pictures = 0;
    options.keep_request_log = false;
    sandbox::Marketplace market(options);
    market.faults().on(sandbox::Route::gateway).latency_ms = 10;
    test::TempFolder home;
    ASSERT_TRUE(market.write_hosts(home.path()));
    ASSERT_TRUE(replace_whole_file(home.file("list.txt"), list_text(sandbox_rows(market, 500))));
    const pid_t child = start_copy_child(home.file("list.txt"), home.path());
    ASSERT_GE(child, 0);
    int status = 0;
    EXPECT_TRUE(test::wait_until(
        [&] {
            return journal_records(home.file("list.journal")) >= 100 ||
                   ::waitpid(child, &status, WNOHANG) != 0;
        },
        "a hundred items in the journal"));
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the job ended before it was killed";
    EXPECT_FALSE(std::filesystem::exists(home.file("list.csv")));
    // Requests the killed job sent may still wait in the sandbox's sockets:
    // count its calls once the sandbox has answered them all.
    ASSERT_EQ(fetch_reply(market.quiet_probe_address()).status, 204);
    ASSERT_TRUE(test::wait_until([&] { return market.open_connections() == 0; },
                                 "the sandbox to answer the killed job's requests"));
    const long first_calls = market.requests_of(sandbox::Route::gateway);

    // Without --resume nothing is thrown away and nothing is asked.
    const CliRun refused = run_cli("copy " + home.file("list.txt") + " --home " + home.path());
    EXPECT_EQ(refused.status, 2) << refused.output;
    EXPECT_NE(refused.output.find("--resume"), std::string::npos) << refused.output;
    EXPECT_EQ(market.requests_of(sandbox::Route::gateway), first_calls);
    std::string log;  // the killed run's log stays for the operator to read
    ASSERT_TRUE(read_whole_file(home.file("list.log"), log));
    EXPECT_NE(log.find("开始下载"), std::string::npos);

    market.faults().on(sandbox::Route::gateway).latency_ms = 0;
    const CliRun resumed =
        run_cli("copy " + home.file("list.txt") + " --resume --home " + home.path());
    EXPECT_EQ(resumed.status, 0) << resumed.output;
    EXPECT_NE(resumed.output.find("Copied 500 of 500 items (0 failed)."), std::string::npos)
        << resumed.output;
    EXPECT_NE(resumed.output.find("Resumed: "), std::string::npos) << resumed.output;
    EXPECT_LE(market.requests_of(sandbox::Route::gateway), 505);
    std::vector<std::string> items = package_item_numbers(home.file("list.csv"));
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items.size(), 500u);
    EXPECT_EQ(std::unique(items.begin(), items.end()), items.end());
    EXPECT_FALSE(std::filesystem::exists(home.file("list.journal")));
}

// The failed items' list re-run into the same package with --merge.
TEST_F(CliJob, MergeAddsToTheExistingPackage) {
    ASSERT_TRUE(replace_whole_file(home.file("first.txt"), list_text({rows[0], rows[1]})));
    ASSERT_TRUE(replace_whole_file(home.file("second.txt"), list_text({rows[1], rows[2]})));
    ASSERT_EQ(copy(home.file("first.txt") + " --out " + home.file("pkg.csv")).status, 0);
    // A job writes its rows in the order its items finish, not in list order.
    std::vector<std::string> expected = package_item_numbers(home.file("pkg.csv"));
    ASSERT_EQ(std::set<std::string>(expected.begin(), expected.end()),
              (std::set<std::string>{rows[0][column_id], rows[1][column_id]}));
    const CliRun merged =
        copy(home.file("second.txt") + " --out " + home.file("pkg.csv") + " --merge");
    EXPECT_EQ(merged.status, 0) << merged.output;
    // The package's rows keep their places, the item in both lists once; the
    // new item follows.
    expected.push_back(rows[2][column_id]);
    EXPECT_EQ(package_item_numbers(home.file("pkg.csv")), expected);

    ASSERT_TRUE(replace_whole_file(home.file("notes.csv"), "my own notes\r\n"));
    const CliRun refused =
        copy(home.file("second.txt") + " --out " + home.file("notes.csv") + " --merge");
    EXPECT_EQ(refused.status, 4) << refused.output;
    EXPECT_NE(refused.output.find("不是数据包"), std::string::npos) << refused.output;
}

TEST(Cli, ClearReasonsForBadInput) {
    test::TempFolder home;
    EXPECT_EQ(run_cli("copy " + home.file("none.txt")).status, 2);
    ASSERT_TRUE(replace_whole_file(home.file("bad.txt"), "a||b||c\r\n"));
    const CliRun empty = run_cli("copy " + home.file("bad.txt") + " --home " + home.path());
    EXPECT_EQ(empty.status, 2);
    EXPECT_NE(empty.output.find("holds no item"), std::string::npos);
    ASSERT_TRUE(replace_whole_file(home.file("one.txt"), "a||1||2||http://x\r\n"));
    // No credential document can be read: the service base points nowhere.
    ASSERT_TRUE(std::filesystem::create_directory(home.file("options")));
    ASSERT_TRUE(replace_whole_file(home.file("options/hosts.ini"),
                                   "[hosts]\r\nservice_base=http://127.0.0.1:1/service\r\n"));
    // Every command that reads items says the same, with the reason.
    for (const std::string& command :
         {"copy " + home.file("one.txt"), "publish " + home.file("one.txt") + " --to-shop shop",
          std::string("sync --to-shop shop")}) {
        const CliRun no_pool = run_cli(command + " --home " + home.path());
        EXPECT_EQ(no_pool.status, 3) << command << "\n" << no_pool.output;
        EXPECT_NE(no_pool.output.find("加载失败，请重新启动-- (no app credentials from "
                                      "http://127.0.0.1:1/service/app3.xml: 无法连接"),
                  std::string::npos)
            << command << "\n"
            << no_pool.output;
    }
    EXPECT_EQ(run_cli("frobnicate").status, 2);
}

TEST(Cli, CollectsAShopIntoAListFile) {
    sandbox::SandboxOptions options;
    options.catalog.items = 200;
    sandbox::Marketplace market(options);
    test::TempFolder home;
    ASSERT_TRUE(market.write_hosts(home.path()));
    const CliRun run = run_cli("collect --shop " + market.shop_address(1) + " --home " +
                               home.path() + " --out " + home.file("shop.txt"));
    EXPECT_EQ(run.status, 0) << run.output;
    std::string bytes;
    ASSERT_TRUE(read_whole_file(home.file("shop.txt"), bytes));
    EXPECT_EQ(parse_list_text(bytes).size(), market.catalog().shops()[1].items.size());

    const CliRun refused =
        run_cli("collect --list http://x/search.htm?scid=5 --home " + home.path());
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.output.find("分类地址输入不正确，未识别到宝贝！"), std::string::npos)
        << refused.output;
}

// The demo shop's listings are consistent but for the three the catalog
// spoils on purpose (items 1, 21 and 41 of the catalog, the first, sixth and
// eleventh of the shop), so the pre-import check shows one finding of each kind.
TEST(Cli, DemoCopiesASandboxShop) {
    test::TempFolder home;
    const CliRun run = run_cli("demo --items 12 --home " + home.file("demo"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(std::filesystem::exists(home.file("demo/package/demo.csv")));
    EXPECT_NE(run.output.find("Pre-import check: 3 findings"), std::string::npos) << run.output;
    std::string check;
    ASSERT_TRUE(read_whole_file(home.file("demo/package/demo.check.txt"), check));
    for (const char* column : {"宝贝数量", "宝贝价格", "宝贝描述"})
        EXPECT_NE(check.find(gbk(column)), std::string::npos) << column;
    // Real pictures of a few hundred pixels, not all square, so that the
    // square and watermark settings show.
    int pictures = 0, not_square = 0;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(home.file("demo/package/demo"))) {
        std::string bytes;
        if (!entry.is_regular_file() || !read_whole_file(entry.path().string(), bytes)) continue;
        Raster raster;
        if (decode_picture(bytes, 1 << 24, raster) != PictureFault::none) continue;
        ++pictures;
        EXPECT_GE(std::min(raster.width, raster.height), 150) << entry.path();
        not_square += raster.width != raster.height;
    }
    EXPECT_GT(pictures, 12);
    EXPECT_GT(not_square, 0);
}

// The same shop published into a second seller's empty one: the two items
// the catalog spoils for the package's check break the schema's rules too.
TEST(Cli, DemoPublishesTheFirstShopIntoASecondSellersShop) {
    test::TempFolder home;
    const CliRun run = run_cli("demo --publish --items 8 --home " + home.file("demo"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Signed in: 沙盒卖家1"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Published 6 of 8 items (0 updated, 0 skipped, 2 failed)"),
              std::string::npos)
        << run.output;
    std::string report;
    ASSERT_TRUE(read_whole_file(home.file("demo/package/demo.publish.txt"), report));
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 8) << report;
    EXPECT_TRUE(std::filesystem::exists(home.file("demo/options/ledger.sqlite")));
}

// The own-shop demo: the marketplace opens the sign-in as the owner's
// browser would and its first seller agrees at once; that shop is listed and
// copied. The sandbox's hosts are the run's own: the folder keeps no hosts
// file.
TEST(Cli, TheOwnShopDemoSignsInListsAndCopiesTheShop) {
    test::TempFolder home;
    const CliRun run = run_cli("demo --own-shop --items 4 --home " + home.file("demo"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Signed in: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Listed "), std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::exists(home.file("demo/package/demo.csv")));
    EXPECT_TRUE(std::filesystem::exists(home.file("demo/options/shops.ini")));
    EXPECT_FALSE(std::filesystem::exists(home.file("demo/options/hosts.ini")));
}

TEST(Cli, TheDemoWaitsAsAskedSoThatPauseCanBeTried) {
    const struct {
        const char* text;
        int ms;
    } cases[] = {{"", 0},    {"300", 300}, {"0", 0},         {"-5", 0},
                 {"abc", 0}, {"300ms", 0}, {"10000", 10000}, {"10001", 10000}};
    for (const auto& c : cases)
        EXPECT_EQ(demo_latency_ms(c.text), c.ms) << c.text;
    ::setenv("CORVENA_DEMO_LATENCY_MS", "250", 1);
    EXPECT_EQ(DemoMarketplace(1).latency_ms(), 250);
    ::unsetenv("CORVENA_DEMO_LATENCY_MS");
    EXPECT_EQ(DemoMarketplace(1).latency_ms(), 0);
}

}  // namespace
}  // namespace corvena
