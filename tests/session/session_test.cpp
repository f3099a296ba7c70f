#include "session/session.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/completion_waiter.h"
#include "sandbox/marketplace.h"
#include "session/job_progress.h"
#include "support/temp_folder.h"
#include "util/file_io.h"
#include "util/gbk_text.h"
#include "workspace/package_location.h"

namespace corvena {
namespace {

TEST(Session, StartsFromTheProgramDirectoryAndRunsAJob) {
    sandbox::SandboxOptions options;
    options.catalog.items = 6;
    sandbox::Marketplace market(options);
    test::TempFolder home;
    ASSERT_TRUE(market.write_hosts(home.path()));

    Session session({home.path(), {}, EngineLimits{10, 10}});
    EXPECT_EQ(session.hosts().gateway_host, market.host_settings().gateway_host);
    ASSERT_TRUE(session.load_credentials());
    EXPECT_EQ(session.credentials().size(), 3);
    session.load_options();  // no options file: the stored defaults
    EXPECT_EQ(session.settings().saved_layout(), PackageLayout::v5);
    EXPECT_EQ(session.settings().saved_failure_handling(), FailureHandling::retry);

    for (const sandbox::SandboxItem& item : market.catalog().items())
        session.workspace().items.append({item.title, item.price, "", item.num_iid});
    session.workspace().package.set_save_path(home.file("out/items.csv"));
    std::filesystem::create_directory(home.file("out"));
    CompletionWaiter observer;
    session.set_copy_observer(&observer);
    session.copy_commands().start_copy_job();
    const std::vector<CopyReport> reports = observer.wait_for(1, std::chrono::minutes(1));
    session.copy_commands().wait_for_workers();
    session.set_copy_observer(nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].written);
    EXPECT_EQ(reports[0].succeeded, 6);
    EXPECT_TRUE(std::filesystem::is_regular_file(home.file("out/items.csv")));
}

TEST(Session, GivenHostsWinAndAMissingPoolIsSaid) {
    test::TempFolder home;
    HostSettings hosts;
    hosts.service_base = "http://127.0.0.1:1/service";  // nothing listens there
    Session session({home.path(), hosts, {}});
    EXPECT_EQ(session.hosts().service_base, hosts.service_base);
    EXPECT_FALSE(session.load_credentials());
    EXPECT_TRUE(session.credentials().empty());
}

TEST(Session, AJobWithoutAnObserverRunsAndIsDroppedQuietly) {
    sandbox::Marketplace market;
    test::TempFolder home;
    Session session({home.path(), market.host_settings(), EngineLimits{10, 10}});
    ASSERT_TRUE(session.load_credentials());
    session.workspace().items.append({"a", "1", "", market.catalog().items().at(0).num_iid});
    session.workspace().package.set_save_path(home.file("items.csv"));
    session.copy_commands().start_copy_job();
    session.copy_commands().wait_for_workers();
    EXPECT_TRUE(std::filesystem::is_regular_file(home.file("items.csv")));
}

// A session on a sandbox with the sandbox's items in its list and the
// package at HOME/out/items.csv.
class SessionJob : public testing::Test {
  protected:
    SessionJob() : session({home.path(), market.host_settings(), EngineLimits{10, 10}}) {
        EXPECT_TRUE(session.load_credentials());
        for (int i = 0; i < 4; ++i) {
            const auto& item = market.catalog().items().at(static_cast<std::size_t>(i));
            session.workspace().items.append({item.title, item.price, "", item.num_iid});
        }
        session.workspace().package.set_save_path(package_folder() + "items.csv");
        session.set_copy_observer(&observer);
    }
    ~SessionJob() override { session.set_copy_observer(nullptr); }
    // HOME/out/ as the system writes paths.
    std::string package_folder() const {
        return home.path() + path_separator + "out" + path_separator;
    }
    std::string log_file() const {
        std::string bytes;
        EXPECT_TRUE(read_whole_file(home.file("out/items.log"), bytes));
        return bytes;
    }

    sandbox::Marketplace market;
    test::TempFolder home;
    Session session;
    CompletionWaiter observer;
};

// The job's log beside its package (its folder made for it): every line of
// the job, as UTF-8, from the first claim to the package's own line, and
// nothing from before the start.
TEST_F(SessionJob, AJobLeavesItsLogBesideThePackage) {
    session.workspace().log.stamped(gbk("  before the job\r\n"));
    ASSERT_TRUE(session.start_copy_job().started());
    ASSERT_EQ(observer.wait_for(1, std::chrono::minutes(1)).size(), 1u);
    session.copy_commands().wait_for_workers();
    const std::vector<std::string> lines = session.workspace().log.lines();
    std::string job_lines;
    for (std::size_t i = 1; i < lines.size(); ++i)
        job_lines += lines[i];
    EXPECT_EQ(log_file(), gbk_to_utf8(job_lines));
    EXPECT_NE(log_file().find("文件写成功！"), std::string::npos);
    EXPECT_EQ(session.job_log_path(), package_folder() + "items.log");
}

// Refused starts touch no log: an earlier one stays as it was, and none is
// made where there was none.
TEST_F(SessionJob, ARefusedStartKeepsAnEarlierLogAndMakesNone) {
    ASSERT_TRUE(make_folder(home.file("out")));
    ASSERT_TRUE(replace_whole_file(home.file("out/items.log"), "the earlier job's log"));
    ASSERT_TRUE(replace_whole_file(home.file("out/items.journal"), "not a journal"));
    const CopyStart refused = session.start_copy_job({true, false});
    EXPECT_EQ(refused.refusal, CopyStart::Refusal::not_started);
    EXPECT_NE(refused.message.find(gbk("断点文件无法读取")), std::string::npos);
    EXPECT_EQ(log_file(), "the earlier job's log");

    session.workspace().package.set_save_path(home.file("other/pkg.csv"));
    ASSERT_TRUE(make_folder(home.file("other")));
    ASSERT_TRUE(replace_whole_file(home.file("other/pkg.journal"), "not a journal"));
    EXPECT_EQ(session.start_copy_job({true, false}).refusal, CopyStart::Refusal::not_started);
    EXPECT_FALSE(std::filesystem::exists(home.file("other/pkg.log")));
    EXPECT_EQ(market.requests_of(sandbox::Route::gateway), 0);
}

TEST_F(SessionJob, TheChecksBeforeAStartSayWhyInTheirOwnTerms) {
    ASSERT_TRUE(make_folder(home.file("out")));
    ASSERT_TRUE(make_folder(home.file("out/items.csv")));  // a folder where the package goes
    const CopyStart unsafe = session.start_copy_job();
    EXPECT_EQ(unsafe.refusal, CopyStart::Refusal::unsafe_output);
    EXPECT_NE(unsafe.message.find(gbk("不是普通文件")), std::string::npos);
    EXPECT_EQ(unsafe.title, gbk("提示"));

    std::filesystem::remove(home.file("out/items.csv"));
    ASSERT_TRUE(make_folder(home.file("out/items.log")));  // a folder where its log goes
    EXPECT_EQ(session.check_copy_job().refusal, CopyStart::Refusal::unsafe_output);

    session.workspace().items.clear();
    EXPECT_EQ(session.start_copy_job().refusal, CopyStart::Refusal::empty_list);
    EXPECT_EQ(market.requests_of(sandbox::Route::gateway), 0);
}

// A stopped job's log ends with the lines of its last workers: it is closed
// once they have left, not at the stop.
TEST_F(SessionJob, AStoppedJobsLogHoldsTheStopAndTheLastWorkersLines) {
    market.faults().latency_ms = 30;
    ASSERT_TRUE(session.start_copy_job().started());
    session.copy_commands().stop_copy_job();
    session.copy_commands().wait_for_workers();
    EXPECT_EQ(session.copy_commands().state(), JobState::idle);
    EXPECT_FALSE(std::filesystem::exists(home.file("out/items.csv")));
    EXPECT_EQ(log_file(), gbk_to_utf8(session.workspace().log.text()));
    EXPECT_NE(log_file().find("任务已停止，数据包没有写入！"), std::string::npos);
}

TEST(JobProgress, TheRemainingTimeFollowsTheRateSoFar) {
    using std::chrono::milliseconds;
    struct Case {
        int total, done;
        long long elapsed_ms;
        const char* left;  // nullptr: no estimate yet
    } cases[] = {
        {30, 0, 5000, nullptr},      // nothing done yet
        {120, 30, 60000, "03:00"},   // a quarter in a minute
        {10, 10, 9000, "00:00"},     // all done
        {1000, 1, 4000, "1:06:36"},  // 999 items at 4 s
        {3, 2, 1999, "00:00"},       // 999.5 ms: whole seconds, cut
    };
    for (const Case& c : cases) {
        const auto left = remaining_time(c.total, c.done, milliseconds(c.elapsed_ms));
        ASSERT_EQ(left.has_value(), c.left != nullptr) << c.total << " " << c.done;
        if (left) {
            EXPECT_EQ(duration_text(*left), c.left) << c.total << " " << c.done;
        }
    }
    EXPECT_TRUE(collection_finished(3, 3));
    EXPECT_FALSE(collection_finished(2, 3));
    EXPECT_TRUE(collection_finished(0, 0));  // a plan without pages has nothing left to read
}

}  // namespace
}  // namespace corvena
