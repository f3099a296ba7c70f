#include "engine/copy_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <optional>
#include <thread>

#include "engine/data_package.h"
#include "engine/item_pictures.h"
#include "engine/job_journal.h"
#include "engine/package_merge.h"
#include "engine/running_job.h"
#include "engine_fixture.h"
#include "support/bounded_wait.h"
#include "support/gbk_literal.h"
#include "util/file_io.h"
#include "util/write_fault.h"

namespace corvena {
namespace {

using test::gbk;

// Records the window effects of a job.
class RecordingObserver : public CopyObserver {
  public:
    void job_state_changed(JobState state) override {
        std::lock_guard lock(mutex_);
        states.push_back(state);
    }
    void show_message(const std::string& text, const std::string& title) override {
        std::lock_guard lock(mutex_);
        messages.push_back(title + ":" + text);
    }
    void show_completion(const CopyReport& report) override {
        std::lock_guard lock(mutex_);
        reports.push_back(report);
        changed_.notify_all();
    }
    // The completion report; fails the test after a minute without one.
    CopyReport wait_for_completion(std::size_t count = 1) {
        std::unique_lock lock(mutex_);
        const bool done = changed_.wait_for(lock, std::chrono::seconds(60),
                                            [&] { return reports.size() >= count; });
        EXPECT_TRUE(done) << "no completion";
        return done ? reports[count - 1] : CopyReport{};
    }

    std::mutex mutex_;
    std::vector<JobState> states;
    std::vector<std::string> messages;
    std::vector<CopyReport> reports;

  private:
    std::condition_variable changed_;
};

class CopyJobTest : public test::SandboxEngine {
  protected:
    explicit CopyJobTest(const sandbox::SandboxOptions& options = test::small_catalog())
        : SandboxEngine(options) {
        settings.set_saved_layout(PackageLayout::v4);
        settings.update([](CopySettings& s) { s.layout = PackageLayout::v4; });
    }
    void add_items(int count, int first = 0) {
        for (int i = first; i < first + count; ++i) {
            const sandbox::SandboxItem& item =
                market.catalog().items().at(static_cast<std::size_t>(i));
            workspace.items.append({item.title, item.price, market.item_address(i), item.num_iid});
        }
    }
    int count_lines(const std::string& text) const {
        int n = 0;
        for (const std::string& line : workspace.log.lines())
            n += line.find(text) != std::string::npos;
        return n;
    }
    std::string package() const {
        std::string bytes;
        EXPECT_TRUE(read_whole_file(workspace.package.save_path(), bytes));
        return bytes;
    }
    int data_rows() const {
        const std::string bytes = package();
        const std::string header = package_header(PackageLayout::v4);
        if (!bytes.starts_with(header)) return -1;
        int rows = 0;
        // Item rows end in the item link's "&" and a line end.
        for (std::size_t at = 0; (at = bytes.find("&\"\r\n", at)) != std::string::npos; ++at)
            ++rows;
        return rows;
    }

    RecordingObserver observer;
};

TEST_F(CopyJobTest, CopiesAListIntoOnePackage) {
    add_items(12);
    {
        CopyCommands commands(services(), observer);
        commands.start_copy_job();
        const CopyReport report = observer.wait_for_completion();
        commands.wait_for_workers();
        EXPECT_EQ(report.total, 12);
        EXPECT_EQ(report.succeeded, 12);
        EXPECT_EQ(report.failed, 0);
        EXPECT_TRUE(report.written);
    }
    EXPECT_EQ(observer.reports.size(), 1u);
    EXPECT_EQ(data_rows(), 12);
    EXPECT_EQ(observer.states, (std::vector<JobState>{JobState::running, JobState::finished}));
    EXPECT_EQ(count_lines(gbk(" 个宝贝 下载完成！\r\n")), 12);
    EXPECT_EQ(count_lines(gbk("/12 个宝贝 下载完成！成功： 12 失败：0 正在写文件...\r\n")), 1);
    EXPECT_TRUE(workspace.log.lines().back().ends_with(gbk(" 文件写成功！\r\n")));
    int claimed_lines = 0;
    for (int p = 1; p <= 12; ++p)
        claimed_lines +=
            count_lines(gbk("  开始下载 第：") + std::to_string(p) + "/12 " + gbk("个宝贝:"));
    EXPECT_EQ(claimed_lines, 12);
}

TEST_F(CopyJobTest, PictureFilesThatCannotBeWrittenAreSaid) {
    // Three items with plain titles; a file stands where each one's
    // description folder belongs, so its description pictures cannot be
    // written while the package and the other pictures can.
    settings.update([](CopySettings& s) { s.download_description = true; });
    ASSERT_TRUE(make_folder(folder.file("items")));
    for (const sandbox::SandboxItem& item : market.catalog().items()) {
        if (item.title.find_first_of("&*|<>.? ") != std::string::npos) continue;
        if (item.desc.find("<img") == std::string::npos &&
            item.desc.find("<IMG") == std::string::npos)
            continue;
        workspace.items.append({item.title, item.price, "", item.num_iid});
        ASSERT_TRUE(write_whole_file(
            native_path(folder.file("items/") + description_folder_name(item.title)), "x"));
        if (workspace.items.count() == 3) break;
    }
    ASSERT_EQ(workspace.items.count(), 3);
    CopyCommands commands(services(), observer);
    ASSERT_TRUE(commands.start_copy_job().started);
    const CopyReport report = observer.wait_for_completion();
    commands.wait_for_workers();
    EXPECT_TRUE(report.written);
    EXPECT_EQ(report.succeeded, 3);  // the rows are written; the loss is said, not hidden
    EXPECT_EQ(report.items_with_failed_pictures, 3);
    EXPECT_EQ(count_lines(gbk(" 张图片没有写入文件！\r\n")), 3);
}

TEST_F(CopyJobTest, AFolderThatCannotTakeFilesStopsTheJobBeforeItsFirstRequest) {
    add_items(3);
    ASSERT_TRUE(write_whole_file(folder.file("items"), "in the way of the picture folder"));
    CopyCommands commands(services(), observer);
    const CopyCommands::Start start = commands.start_copy_job();
    EXPECT_FALSE(start.started);
    EXPECT_NE(start.reason.find(gbk("无法写入文件夹，任务没有开始：") + folder.file("items") +
                                gbk("（同名的文件或文件夹挡在路径上，系统错误 ")),
              std::string::npos)
        << start.reason;
    EXPECT_EQ(observer.messages.size(), 1u);
    EXPECT_TRUE(gateway_keys().empty());
    EXPECT_TRUE(observer.reports.empty());
}

TEST_F(CopyJobTest, FailedItemsAreCountedAndNotWritten) {
    add_items(1);
    workspace.items.append({"unknown", "", "", "999"});
    workspace.items.append({"", "", "", ""});
    CopyCommands commands(services(), observer);
    commands.start_copy_job();
    const CopyReport report = observer.wait_for_completion();
    EXPECT_EQ(report.total, 3);
    EXPECT_EQ(report.succeeded, 1);
    EXPECT_EQ(report.failed, 2);
    EXPECT_EQ(data_rows(), 1);
}

TEST_F(CopyJobTest, FailedItemsAreKeptAsAListForARerun) {
    workspace.items.append({"unknown", "1.00", "http://x/1", "999"});
    add_items(2);
    workspace.items.append({gbk("坏编号"), "2.00", "http://x/2", "12a"});
    {
        CopyCommands commands(services(), observer);
        commands.start_copy_job();
        const CopyReport report = observer.wait_for_completion();
        commands.wait_for_workers();
        EXPECT_EQ(report.failed, 2);
        EXPECT_EQ(report.failed_no_item, 1);
        EXPECT_EQ(report.failed_not_a_number, 1);
        EXPECT_EQ(report.failed_list, folder.file("items.failed.txt"));
    }
    std::string bytes;
    ASSERT_TRUE(read_whole_file(folder.file("items.failed.txt"), bytes));
    // In list order, in the list file's own format.
    EXPECT_EQ(bytes,
              "unknown||999||1.00||http://x/1\r\n" + gbk("坏编号") + "||12a||2.00||http://x/2\r\n");

    // A later run without failures removes the stale file.
    workspace.items.clear();
    add_items(2);
    CopyCommands commands(services(), observer);
    commands.start_copy_job();
    EXPECT_TRUE(observer.wait_for_completion(2).failed_list.empty());
    commands.wait_for_workers();
    EXPECT_FALSE(std::filesystem::exists(folder.file("items.failed.txt")));
}

TEST_F(CopyJobTest, ThePreImportCheckWritesItsFindingsBesideThePackage) {
    // One stock for every SKU while the item keeps its own total: each item
    // with SKUs has a total that differs from the sum of its SKUs.
    settings.update([](CopySettings& s) {
        s.stock_override = true;
        s.stock_value = "7";
    });
    add_items(6);
    CopyCommands commands(services(), observer);
    commands.start_copy_job();
    const CopyReport report = observer.wait_for_completion();
    commands.wait_for_workers();
    ASSERT_GT(report.check_findings, 0);
    EXPECT_EQ(report.check_file, folder.file("items.check.txt"));
    std::string text;
    ASSERT_TRUE(read_whole_file(folder.file("items.check.txt"), text));
    int lines = 0;
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2)
        ++lines;
    EXPECT_EQ(lines, report.check_findings);
    EXPECT_NE(text.find(gbk("宝贝数量")), std::string::npos);
    EXPECT_EQ(count_lines(gbk("导入前检查：发现 ")), 1);
    // The package's own line still ends the log.
    EXPECT_TRUE(workspace.log.lines().back().ends_with(gbk(" 文件写成功！\r\n")));
}

TEST_F(CopyJobTest, WhenEveryItemFailsTheFileHoldsTheHeaderAlone) {
    market.faults().refuse_percent = 100;
    add_items(4);
    CopyCommands commands(services(), observer);
    commands.start_copy_job();
    const CopyReport report = observer.wait_for_completion();
    EXPECT_EQ(report.succeeded, 0);
    EXPECT_EQ(report.failed, 4);
    EXPECT_EQ(package(), package_header(PackageLayout::v4));
    EXPECT_EQ(count_lines(gbk("淘宝接口忙")), 4);
}

TEST_F(CopyJobTest, NothingStartsWithoutRowsOrSavePath) {
    CopyCommands commands(services(), observer);
    commands.start_copy_job();
    EXPECT_TRUE(observer.states.empty() && observer.messages.empty());
    add_items(1);
    workspace.package.set_save_path("");
    commands.start_copy_job();
    EXPECT_EQ(observer.messages,
              std::vector<std::string>{gbk("提示:请检查保存的文件名是否正确！")});
    EXPECT_TRUE(observer.states.empty());
}

TEST_F(CopyJobTest, PauseThenStopWritesNothing) {
    market.faults().latency_ms = 20;
    add_items(30);
    CopyCommands commands(services(), observer);
    commands.start_copy_job();
    commands.toggle_pause();
    EXPECT_EQ(commands.state(), JobState::paused);
    EXPECT_TRUE(commands.stop_copy_job());
    commands.wait_for_workers();
    EXPECT_TRUE(observer.reports.empty());
    EXPECT_FALSE(std::filesystem::exists(workspace.package.save_path()));
    // Stopping until the last worker has left, then nothing runs.
    EXPECT_EQ(observer.states, (std::vector<JobState>{JobState::running, JobState::paused,
                                                      JobState::stopping, JobState::idle}));
    EXPECT_LT(count_lines(gbk(" 个宝贝 下载完成！\r\n")), 30);
    EXPECT_EQ(count_lines(gbk(" 任务已停止，数据包没有写入！\r\n")), 1);
    EXPECT_EQ(count_lines(gbk(" 任务已暂停，点“继续”接着处理\r\n")), 1);
    EXPECT_FALSE(commands.stop_copy_job());  // a second stop says nothing more
    EXPECT_EQ(count_lines(gbk(" 任务已停止，数据包没有写入！\r\n")), 1);

    // The next job starts unpaused.
    market.faults().latency_ms = 0;
    commands.start_copy_job();
    EXPECT_EQ(observer.wait_for_completion().succeeded, 30);
    commands.wait_for_workers();
    EXPECT_FALSE(commands.stop_copy_job());  // after the end there is nothing to stop or say
    commands.toggle_pause();                 // nor to pause
    EXPECT_EQ(count_lines(gbk(" 任务已停止，数据包没有写入！\r\n")), 1);
    EXPECT_EQ(count_lines(gbk(" 任务已暂停，点“继续”接着处理\r\n")), 1);
    EXPECT_EQ(count_lines(gbk(" 任务继续处理\r\n")), 0);
    EXPECT_EQ(commands.state(), JobState::finished);
    EXPECT_EQ(std::vector<JobState>(observer.states.begin() + 4, observer.states.end()),
              (std::vector<JobState>{JobState::running, JobState::finished}));
}

// A stop and the last worker agree through the job's one state: whichever
// comes first wins, and the other does nothing.
TEST(CopyJobState, AStopAndTheLastWorkersWriteExcludeEachOther) {
    {
        CopyJob job;
        EXPECT_TRUE(job.stop());
        EXPECT_FALSE(job.take_the_write());
        EXPECT_FALSE(job.stop());
        EXPECT_FALSE(job.pause_point());
    }
    {
        CopyJob job;
        EXPECT_EQ(job.toggle_pause(), JobState::paused);
        EXPECT_TRUE(job.take_the_write());  // a paused job's last worker still writes
        EXPECT_FALSE(job.stop());
        EXPECT_EQ(job.toggle_pause(), std::nullopt);
    }
}

// Stops that land anywhere in a short job, the last worker's end included:
// either the package is written and shown as finished, or the job says it
// was stopped and writes nothing; never neither, never both.
TEST_F(CopyJobTest, AStopEitherComesFirstAndIsSaidOrThePackageIsWritten) {
    add_items(1);
    CopyCommands commands(services(), observer);
    for (int round = 0; round < 40; ++round) {
        std::filesystem::remove(workspace.package.save_path());
        const std::size_t reports_before = observer.reports.size();
        const int lines_before = count_lines(gbk(" 任务已停止，数据包没有写入！\r\n"));
        ASSERT_TRUE(commands.start_copy_job().started);
        // Later and later stops, so that some come while the worker ends.
        for (int wait = 0; wait < round * 50; ++wait)
            std::this_thread::yield();
        const bool stop_won = commands.stop_copy_job();
        commands.wait_for_workers();
        const bool said = count_lines(gbk(" 任务已停止，数据包没有写入！\r\n")) > lines_before;
        const bool completed = observer.reports.size() > reports_before;
        EXPECT_EQ(said, stop_won) << round;
        EXPECT_NE(said, completed) << round;
        EXPECT_EQ(std::filesystem::exists(workspace.package.save_path()), completed) << round;
        EXPECT_EQ(commands.state(), completed ? JobState::finished : JobState::idle) << round;
    }
}

TEST_F(CopyJobTest, AStopEndsReadsInFlightAtOnce) {
    // Every gateway call stalls until the server stops, and the reads may
    // take an hour: a stop that waited for them would outlast the test's
    // time limit instead of returning here.
    market.faults().on(sandbox::Route::gateway).stall_percent = 100;
    add_items(5);
    CopyServices slow = services();
    slow.limits = EngineLimits{3600, 3600};
    CopyCommands commands(slow, observer);
    commands.start_copy_job();
    EXPECT_TRUE(test::wait_until([&] { return gateway_keys().size() >= 5; },
                                 "every worker's read to be in flight"));
    commands.stop_copy_job();
    commands.wait_for_workers();
    EXPECT_TRUE(observer.reports.empty());
}

// Items of three pictures each: after its reply, a worker in the middle of
// an item meets a pause point before every picture it reads.
class PausedCopyJobTest : public CopyJobTest {
  protected:
    PausedCopyJobTest() : CopyJobTest(three_pictures_each()) {}
    static sandbox::SandboxOptions three_pictures_each() {
        sandbox::SandboxOptions options = test::small_catalog(20);
        options.catalog.main_pictures = 3;
        options.catalog.property_pictures = 0;
        return options;
    }
};

// Paused as it starts, the job finishes no item and asks for no item beyond
// the one each worker may have in flight, however long the pause lasts; it
// goes on to the end once continued.
TEST_F(PausedCopyJobTest, PausedWorkersContinueToTheEnd) {
    market.faults().latency_ms = 50;  // an item takes at least 200 ms
    add_items(20);
    CopyCommands commands(services(), observer);
    ASSERT_TRUE(commands.start_copy_job().started);
    commands.toggle_pause();
    // The pause held: a pause that did nothing would finish several items
    // of each worker meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(commands.progress().done, 0);
    EXPECT_LE(gateway_keys().size(), 5u);
    commands.toggle_pause();
    const CopyReport report = observer.wait_for_completion();
    EXPECT_EQ(report.succeeded, 20);
    EXPECT_EQ(gateway_keys().size(), 20u);
    // Each turn is said once, in its order, in the job's log.
    const std::vector<std::string> lines = workspace.log.lines();
    const auto said = [&](const char* text) {
        return std::find_if(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.ends_with(gbk(text)); }) -
               lines.begin();
    };
    EXPECT_LT(said(" 任务已暂停，点“继续”接着处理\r\n"), said(" 任务继续处理\r\n"));
    EXPECT_LT(said(" 任务继续处理\r\n"), static_cast<long>(lines.size()));
    EXPECT_EQ(count_lines(gbk(" 任务继续处理\r\n")), 1);
}

// A window drawing a job's completion asks the state whether a job runs:
// the job is finished as its completion arrives, and the observer hears the
// state after the completion, so that the start button is freed last.
TEST_F(CopyJobTest, AJobIsFinishedWhenItsCompletionArrives) {
    struct StateAtCompletion : RecordingObserver {
        const CopyCommands* commands = nullptr;
        std::optional<JobState> seen;  // written before the report is kept
        void show_completion(const CopyReport& report) override {
            seen = commands->state();
            RecordingObserver::show_completion(report);
        }
    } asking;
    add_items(3);
    CopyCommands commands(services(), asking);
    asking.commands = &commands;
    ASSERT_TRUE(commands.start_copy_job().started);
    EXPECT_EQ(asking.wait_for_completion().succeeded, 3);
    commands.wait_for_workers();
    EXPECT_EQ(asking.seen, JobState::finished);
    EXPECT_EQ(asking.states, (std::vector<JobState>{JobState::running, JobState::finished}));
}

TEST_F(CopyJobTest, TwoJobsInARowShareNothing) {
    add_items(5);
    CopyCommands commands(services(), observer);
    commands.start_copy_job();
    EXPECT_EQ(observer.wait_for_completion(1).succeeded, 5);
    workspace.items.clear();
    add_items(3, 10);
    commands.start_copy_job();
    const CopyReport second = observer.wait_for_completion(2);
    EXPECT_EQ(second.total, 3);
    EXPECT_EQ(second.succeeded, 3);
    EXPECT_EQ(data_rows(), 3);
}

TEST_F(CopyJobTest, RowsRemovedWhileTheJobRunsCountAsFailures) {
    market.faults().latency_ms = 30;
    add_items(10);
    CopyCommands commands(services(), observer);
    commands.start_copy_job();
    workspace.items.clear();
    const CopyReport report = observer.wait_for_completion();
    EXPECT_EQ(report.total, 10);
    EXPECT_EQ(report.succeeded + report.failed, 10);
    EXPECT_GT(report.failed, 0);
}

TEST_F(CopyJobTest, AFailedWriteIsReportedAsSuch) {
    add_items(2);
    // A folder where the package file goes: the job runs, the write fails.
    ASSERT_TRUE(make_folder(folder.file("items.csv")));
    CopyCommands commands(services(), observer);
    ASSERT_TRUE(commands.start_copy_job().started);
    const CopyReport report = observer.wait_for_completion();
    EXPECT_FALSE(report.written);
    EXPECT_EQ(count_lines(gbk(" 文件写成功！")), 0);
    EXPECT_TRUE(workspace.log.lines().back().find(gbk(" 文件写入失败！")) != std::string::npos);
}

// A disk that fills while the package is written, or a rename refused: the
// earlier package stays whole and the journal stays for a run that resumes.
TEST_F(CopyJobTest, APackageThatCannotBeWrittenKeepsTheEarlierOneAndTheJournal) {
    add_items(3);
    CopyCommands commands(services(), observer);
    const FaultAt faults[] = {FaultAt::write, FaultAt::rename};
    for (std::size_t run = 0; run < std::size(faults); ++run) {
        ASSERT_TRUE(replace_whole_file(folder.file("items.csv"), "earlier package"));
        {
            const WriteFault fault("items.csv", faults[run], 200);
            ASSERT_TRUE(commands.start_copy_job().started);
            const CopyReport report = observer.wait_for_completion(run + 1);
            commands.wait_for_workers();
            EXPECT_FALSE(report.written);
            EXPECT_EQ(report.succeeded, 3);
            EXPECT_EQ(fault.failures(), 1);
        }
        EXPECT_EQ(package(), "earlier package");
        // The line as ever, then the cause: a full disk, a refused rename.
        EXPECT_NE(workspace.log.lines().back().find(
                      gbk(" 文件写入失败！数据包没有保存：") + folder.file("items.csv") +
                      gbk(run == 0 ? "（磁盘已满，系统错误 " : "（没有权限，系统错误 ")),
                  std::string::npos)
            << workspace.log.lines().back();
        EXPECT_TRUE(commands.journal_exists());
        std::vector<JournalEntry> journal;
        ASSERT_TRUE(read_journal(folder.file("items.journal"), journal));
        EXPECT_EQ(journal.size(), 3u);
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos);
    }
}

// A journal that cannot be started stops the job before its first request;
// one that fails later is said once, and the job goes on to its package.
TEST_F(CopyJobTest, AJournalThatCannotBeWrittenIsSaid) {
    add_items(4);
    CopyCommands commands(services(), observer);
    {
        const WriteFault fault("items.journal", FaultAt::write, 0);
        const CopyCommands::Start start = commands.start_copy_job();
        EXPECT_FALSE(start.started);
        // The text as ever, then the cause.
        EXPECT_TRUE(start.reason.starts_with(gbk("无法写入断点文件，任务没有开始：") +
                                             folder.file("items.journal") +
                                             gbk("（磁盘已满，系统错误 ")))
            << start.reason;
        EXPECT_EQ(gateway_keys().size(), 0u);
    }
    {
        // The header goes down; every record fails.
        const WriteFault fault("items.journal", FaultAt::write,
                               std::string_view("corvena journal 1\r\n").size());
        ASSERT_TRUE(commands.start_copy_job().started);
        const CopyReport report = observer.wait_for_completion();
        commands.wait_for_workers();
        EXPECT_TRUE(report.written);
        EXPECT_EQ(report.succeeded, 4);
        EXPECT_EQ(fault.failures(), 4);
    }
    EXPECT_EQ(count_lines(gbk(" 断点文件写入失败：") + folder.file("items.journal") +
                          gbk("（磁盘已满，系统错误 ")),
              1);
    EXPECT_EQ(data_rows(), 4);
}

// Picture files that cannot be written are counted per item and said; the
// items' rows are written all the same.
TEST_F(CopyJobTest, PictureWritesThatFailAreCountedPerItem) {
    add_items(3);
    CopyCommands commands(services(), observer);
    const WriteFault fault(".tbi", FaultAt::write, 0);
    ASSERT_TRUE(commands.start_copy_job().started);
    const CopyReport report = observer.wait_for_completion();
    commands.wait_for_workers();
    EXPECT_TRUE(report.written);
    EXPECT_EQ(report.succeeded, 3);
    EXPECT_EQ(report.items_with_failed_pictures, 3);
    EXPECT_EQ(count_lines(gbk(" 张图片没有写入文件！\r\n")), 3);
    EXPECT_GE(fault.failures(), 3);
    EXPECT_EQ(data_rows(), 3);
}

// The item numbers of the package's rows, in order.
std::vector<std::string> package_items(const std::string& bytes) {
    ExistingPackage package;
    EXPECT_TRUE(read_package_rows(bytes, package));
    std::vector<std::string> items;
    for (const std::string& row : package.rows)
        items.push_back(row_item_number(row, package.layout));
    return items;
}

// A stopped job leaves its journal; the next job resumes from it without
// asking for those items again, and the package holds every item once, the
// journal's rows first.
TEST_F(CopyJobTest, AStoppedJobResumesFromItsJournal) {
    market.faults().latency_ms = 15;
    add_items(30);
    CopyCommands commands(services(), observer);
    ASSERT_TRUE(commands.start_copy_job().started);
    EXPECT_TRUE(
        test::wait_until([&] { return commands.progress().succeeded >= 8; }, "eight items copied"));
    commands.stop_copy_job();
    commands.wait_for_workers();
    ASSERT_TRUE(commands.journal_exists());
    std::vector<JournalEntry> journal;
    ASSERT_TRUE(read_journal(folder.file("items.journal"), journal));
    ASSERT_GE(journal.size(), 8u);
    ASSERT_LT(journal.size(), 30u);
    const auto gateway_before = market.requests_of(sandbox::Route::gateway);

    market.faults().latency_ms = 0;
    ASSERT_TRUE(commands.start_copy_job({true, false}).started);
    const CopyReport report = observer.wait_for_completion();
    commands.wait_for_workers();
    EXPECT_EQ(report.succeeded, 30);
    EXPECT_EQ(report.resumed, static_cast<int>(journal.size()));
    EXPECT_EQ(market.requests_of(sandbox::Route::gateway) - gateway_before,
              static_cast<long>(30 - journal.size()));
    const std::string bytes = package();
    std::vector<std::string> items = package_items(bytes);
    ASSERT_EQ(items.size(), 30u);
    for (std::size_t i = 0; i < journal.size(); ++i)
        EXPECT_EQ(items[i], journal[i].num_iid);
    EXPECT_NE(bytes.find(journal.front().row), std::string::npos);
    std::sort(items.begin(), items.end());
    EXPECT_EQ(std::unique(items.begin(), items.end()), items.end());
    EXPECT_EQ(count_lines(gbk(" 个宝贝 上次已经完成，没有重新下载\r\n")),
              static_cast<int>(journal.size()));
    EXPECT_FALSE(commands.journal_exists());  // a written package needs it no more
}

TEST_F(CopyJobTest, AJournalOfOtherItemsOrNoJournalIsRefused) {
    add_items(3);
    const std::string other = "corvena journal 1\r\nitem 999999 4 0\r\nrow\n";
    ASSERT_TRUE(replace_whole_file(folder.file("items.journal"), other));
    CopyCommands commands(services(), observer);
    const CopyCommands::Start start = commands.start_copy_job({true, false});
    EXPECT_FALSE(start.started);
    EXPECT_NE(start.reason.find(gbk("断点文件属于另一个宝贝列表")), std::string::npos);
    ASSERT_TRUE(replace_whole_file(folder.file("items.journal"), "not a journal"));
    EXPECT_NE(commands.start_copy_job({true, false}).reason.find(gbk("断点文件无法读取")),
              std::string::npos);
    EXPECT_TRUE(market.requests().empty());
    std::string kept;
    ASSERT_TRUE(read_whole_file(folder.file("items.journal"), kept));
    EXPECT_EQ(kept, "not a journal");

    // A job that does not resume starts its own journal.
    ASSERT_TRUE(commands.start_copy_job().started);
    EXPECT_EQ(observer.wait_for_completion().succeeded, 3);
}

// Merging: the old rows stay in their places, an item in both takes its new
// row, new items follow; a package of the other layout is not merged.
TEST_F(CopyJobTest, MergeKeepsOldRowsAndTakesNewOnes) {
    add_items(3);
    CopyCommands commands(services(), observer);
    commands.start_copy_job();
    observer.wait_for_completion(1);
    commands.wait_for_workers();
    ExistingPackage first;
    ASSERT_TRUE(read_package_rows(package(), first));
    ASSERT_EQ(first.rows.size(), 3u);
    const std::string old_item = market.catalog().items().at(1).num_iid;
    // Mark the old row of item 1 so that its replacement shows.
    std::string marked = package_header(PackageLayout::v4);
    for (const std::string& row : first.rows)
        marked += row_item_number(row, PackageLayout::v4) == old_item
                      ? "\"OLD\"" + row.substr(row.find(','))
                      : row;
    ASSERT_TRUE(replace_whole_file(workspace.package.save_path(), marked));
    std::vector<std::string> before = package_items(marked);

    workspace.items.clear();
    add_items(3, 1);  // items 1, 2 (already there) and 3, 4 (new)
    add_items(1, 4);
    ASSERT_TRUE(commands.start_copy_job({false, true}).started);
    const CopyReport report = observer.wait_for_completion(2);
    EXPECT_TRUE(report.written);
    commands.wait_for_workers();
    // The check covers the merged items, and the log and check file say so.
    const std::string note =
        gbk("合并：导入前检查只包括这次合并的 4 个宝贝，数据包原有的宝贝没有重新检查");
    EXPECT_EQ(count_lines(note), 1);
    if (!report.check_file.empty()) {  // only when the merged items gave findings
        std::string check;
        ASSERT_TRUE(read_whole_file(report.check_file, check));
        EXPECT_TRUE(check.starts_with(note + "\r\n")) << check;
    }
    const std::string merged = package();
    std::vector<std::string> items = package_items(merged);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + 3), before);
    EXPECT_EQ(merged.find("\"OLD\""), std::string::npos);
    std::sort(items.begin(), items.end());
    EXPECT_EQ(std::unique(items.begin(), items.end()), items.end());

    settings.set_saved_layout(PackageLayout::v5);
    const CopyCommands::Start refused = commands.start_copy_job({false, true});
    EXPECT_FALSE(refused.started);
    EXPECT_NE(refused.reason.find(gbk("数据包的版本与当前设置不同")), std::string::npos);

    // A save path that holds no package (a file of other text, a folder)
    // is refused before the job starts, the file left as it was.
    settings.set_saved_layout(PackageLayout::v4);
    const std::string save_path = workspace.package.save_path();
    for (const bool folder : {false, true}) {
        std::filesystem::remove_all(file_system_path(save_path));
        if (folder)
            std::filesystem::create_directory(file_system_path(save_path));
        else
            ASSERT_TRUE(replace_whole_file(save_path, "title,cid\r\n"));
        const CopyCommands::Start no_package = commands.start_copy_job({false, true});
        EXPECT_FALSE(no_package.started) << folder;
        EXPECT_NE(no_package.reason.find(gbk("保存的文件不是数据包，无法合并：") + save_path),
                  std::string::npos)
            << folder;
        if (!folder) {
            EXPECT_EQ(package(), "title,cid\r\n");
        }
    }
}

// Bans every few calls on every pair: the job waits them out and loses no
// item; when the wait limit is shorter than the bans, items fail with that
// reason and are kept for a re-run.
TEST_F(CopyJobTest, RateLimitBansAreWaitedOutOrFailTheItemPastTheLimit) {
    market.faults().set_pair_ban("", 4, 1);
    add_items(20);
    CopyCommands commands(services(), observer);
    commands.start_copy_job();
    const CopyReport report = observer.wait_for_completion(1);
    commands.wait_for_workers();
    EXPECT_EQ(report.failed, 0);
    EXPECT_EQ(report.succeeded, 20);
    EXPECT_GT(count_lines(gbk("当前App被限制调用 1 秒")), 0);

    market.faults().set_pair_ban("", 1, 60);
    settings.update([](CopySettings& s) { s.ban_wait_seconds = 2; });
    workspace.items.clear();
    add_items(8);
    commands.start_copy_job();
    const CopyReport limited = observer.wait_for_completion(2);
    commands.wait_for_workers();
    EXPECT_GE(limited.failed_rate_limited, 5);  // three pairs answer once, then rest
    EXPECT_EQ(limited.failed, limited.failed_rate_limited);
    EXPECT_EQ(count_lines(gbk(" 个宝贝 所有应用都被限制调用超过 2 秒，没有下载\r\n")),
              limited.failed_rate_limited);
    EXPECT_FALSE(limited.failed_list.empty());
}

}  // namespace
}  // namespace corvena
