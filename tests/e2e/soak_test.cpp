// End to end under faults: a copy job of many sandbox items with refusals,
// connections cut mid-body, stalled replies and missing pictures, driven
// through pause and continue to its end, and again with a stop; and a large
// shop collected under the same faults. Nothing may be lost or counted twice,
// and nothing may be left behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "collect/collector.h"
#include "engine/completion_waiter.h"
#include "engine/copy_job.h"
#include "engine/engine_fixture.h"
#include "sandbox/marketplace.h"
#include "support/bounded_wait.h"
#include "support/gbk_literal.h"
#include "support/python_csv.h"
#include "support/temp_folder.h"
#include "util/file_io.h"

namespace corvena {
namespace {

using test::gbk;

int soak_items() {
    const char* text = std::getenv("CORVENA_SOAK_ITEMS");
    return text ? std::atoi(text) : 2000;
}

int entries_in(const char* folder) {
    int n = 0;
    if (DIR* dir = ::opendir(folder)) {
        while (::readdir(dir))
            ++n;
        ::closedir(dir);
    }
    return n;
}

long resident_kb() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    long kb = 0;
    while (status && std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atol(line + 6);
    if (status) std::fclose(status);
    return kb;
}

void set_faults(sandbox::Marketplace& market) {
    sandbox::FaultKnobs& f = market.faults();
    f.refuse_percent = 10;
    f.reset_percent = 5;
    f.on(sandbox::Route::gateway).stall_percent = 2;
    f.stall_ms = 1500;
    f.missing_picture_percent = 2;
}

class Soak : public test::SandboxEngine {
  protected:
    Soak() : SandboxEngine(options()) {
        workspace.package.set_save_path(folder.path() + "/soak.csv");
        settings.set_saved_layout(PackageLayout::v5);
        settings.set_saved_failure_handling(FailureHandling::retry);
        for (const sandbox::SandboxItem& item : market.catalog().items())
            workspace.items.append({item.title, item.price, "", item.num_iid});
        set_faults(market);
    }
    static sandbox::SandboxOptions options() {
        sandbox::SandboxOptions o;
        o.catalog.items = soak_items();
        o.catalog.shops = 1;
        o.keep_request_log = false;
        return o;
    }
};

// Waits until the job has finished items of its own.
void wait_until_under_way(CopyCommands& commands) {
    EXPECT_TRUE(test::wait_until([&] { return commands.progress().done >= 5; },
                                 "the job's first five items"));
}

// Runs one job to its end with a pause of 300 ms and a continue on the way.
CopyReport run_job(CopyCommands& commands, CompletionWaiter& recorder, std::size_t job) {
    if (!commands.start_copy_job().started) {
        ADD_FAILURE() << "the job did not start";
        return {};
    }
    wait_until_under_way(commands);
    commands.toggle_pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    commands.toggle_pause();
    const std::vector<CopyReport> reports = recorder.wait_for(job, std::chrono::seconds(900));
    EXPECT_EQ(reports.size(), job) << "no completion: the job hung";
    commands.wait_for_workers();
    return reports.size() == job ? reports.back() : CopyReport{};
}

// Counts that settle: exchange threads end just after their caller has its
// reply. The count then, for the caller's check to show.
int settled_entries(const char* folder, int expected) {
    test::wait_until([&] { return entries_in(folder) == expected; }, folder,
                     std::chrono::seconds(5));
    return entries_in(folder);
}

// The thread count once it has stayed the same for a moment (a sandbox
// counts its pool threads as running before its constructor returns; this
// waits for anything else that is still starting).
int steady_threads() {
    int last = -1, now = entries_in("/proc/self/task");
    for (int i = 0; i < 100 && now != last; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        last = now;
        now = entries_in("/proc/self/task");
    }
    return now;
}

TEST_F(Soak, ACopyJobUnderFaultsLosesNothing) {
    const int threads_before = steady_threads();
    const int files_before = entries_in("/proc/self/fd");
    CompletionWaiter recorder;
    CopyReport report;
    long memory_after_first = 0;
    {
        CopyCommands commands(services(), recorder);
        report = run_job(commands, recorder, 1);
        ::malloc_trim(0);
        memory_after_first = resident_kb();
        // A second job over the same list: what the first left behind must
        // not grow with each job.
        const CopyReport second = run_job(commands, recorder, 2);
        EXPECT_EQ(second.succeeded + second.failed, second.total);
    }
    ::malloc_trim(0);
#ifndef CORVENA_SANITIZED
    EXPECT_LT(resident_kb() - memory_after_first, 32 * 1024);
#else
    (void)memory_after_first;
#endif
    EXPECT_EQ(report.total, soak_items());
    EXPECT_EQ(report.succeeded + report.failed, report.total);
    EXPECT_GT(report.succeeded, report.total / 2);
    EXPECT_TRUE(report.written);

    // The log's final count line of the first job agrees with its report.
    const std::string counts = gbk(" 个宝贝 下载完成！成功： ") + std::to_string(report.succeeded) +
                               gbk(" 失败：") + std::to_string(report.failed);
    int count_lines = 0, done_lines = 0;
    for (const std::string& line : workspace.log.lines()) {
        count_lines += line.find(counts) != std::string::npos;
        done_lines += line.find(gbk(" 个宝贝 下载完成！\r\n")) != std::string::npos;
    }
    EXPECT_GE(count_lines, 1);
    EXPECT_EQ(done_lines, 2 * report.total);

    // One row per succeeded item of the last job, each item once, every
    // picture on disk.
    const auto rows = test::read_with_python_csv(workspace.package.save_path());
    const CopyReport last = recorder.wait_for(2, std::chrono::seconds(0)).back();
    ASSERT_EQ(static_cast<int>(rows.size()), 3 + last.succeeded);
    std::set<std::string> ids;
    for (std::size_t r = 3; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), 47u);
        EXPECT_TRUE(ids.insert(rows[r][36]).second) << rows[r][36];
        const std::string& pictures = rows[r][28];
        for (std::size_t at = 0; at < pictures.size();) {
            const std::size_t end = pictures.find("|;", at);
            const std::string name = pictures.substr(at, 32);
            EXPECT_TRUE(std::filesystem::exists(folder.path() + "/soak/" + name + ".tbi")) << name;
            at = end + 2;
        }
    }

    // Nothing left behind: threads and descriptors.
    EXPECT_EQ(settled_entries("/proc/self/task", threads_before), threads_before);
    EXPECT_EQ(settled_entries("/proc/self/fd", files_before), files_before);
}

TEST_F(Soak, AStoppedJobWritesNoPackage) {
    CompletionWaiter recorder;
    {
        CopyCommands commands(services(), recorder);
        commands.start_copy_job();
        wait_until_under_way(commands);
        commands.toggle_pause();
        commands.stop_copy_job();
        commands.wait_for_workers();
    }
    EXPECT_TRUE(recorder.wait_for(1, std::chrono::seconds(0)).empty());
    EXPECT_FALSE(std::filesystem::exists(workspace.package.save_path()));
}

TEST(SoakCollect, AShopOfTwoHundredPagesUnderFaults) {
    sandbox::SandboxOptions options;
    options.catalog.items = 200 * 40;
    options.catalog.shops = 1;
    sandbox::Marketplace market(options);
    set_faults(market);
    market.faults().on(sandbox::Route::search_page).stall_percent = 2;
    Workspace workspace;
    workspace.collection_mode = CollectionMode::shop;
    {
        Collector collector(workspace,
                            {market.host_settings().item_host, market.host_settings().tmall_host});
        // The first page itself may be cut: try until the plan is made.
        bool started = false;
        for (int attempt = 0; attempt < 20 && !started; ++attempt)
            started = collector.add_to_list(market.shop_address(0)).recognised;
        ASSERT_TRUE(started);
        collector.wait_for_readers();
    }
    std::map<int, int> reads;  // page number → times read
    int completions = 0;
    const std::string reading = gbk("  正在读取宝贝列表 第：  ");
    for (const std::string& line : workspace.log.lines()) {
        const std::size_t at = line.find(reading);
        if (at != std::string::npos) ++reads[std::atoi(line.c_str() + at + reading.size())];
        completions += line.find(gbk("  宝贝下载完成 【共提取了：  ")) != std::string::npos;
    }
    ASSERT_EQ(reads.size(), 200u);
    for (const auto& [page, times] : reads)
        EXPECT_EQ(times, 1) << page;
    EXPECT_EQ(completions, 1);
    std::set<std::string> ids;
    for (const ItemRow& row : workspace.items.rows())
        EXPECT_TRUE(ids.insert(row[column_id]).second) << row[column_id];
    EXPECT_GT(workspace.items.count(), 200 * 40 * 8 / 10);
}

}  // namespace
}  // namespace corvena
