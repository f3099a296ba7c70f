// Jobs that write their package in parts ([SAVE] split), resume into parts
// and merge into parts, against the sandbox.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "engine/copy_job.h"
#include "engine/data_package.h"
#include "engine/job_journal.h"
#include "engine/package_files.h"
#include "engine/package_merge.h"
#include "engine_fixture.h"
#include "support/bounded_wait.h"
#include "util/file_io.h"

namespace corvena {
namespace {

class CompletionObserver : public CopyObserver {
  public:
    void job_state_changed(JobState) override {}
    void show_message(const std::string&, const std::string&) override {}
    void show_completion(const CopyReport& report) override {
        std::lock_guard lock(mutex_);
        reports_.push_back(report);
        changed_.notify_all();
    }
    // The `count`th report; fails the test after a minute without it.
    CopyReport wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        const bool done = changed_.wait_for(lock, std::chrono::seconds(60),
                                            [&] { return reports_.size() >= count; });
        EXPECT_TRUE(done) << "no completion";
        return done ? reports_[count - 1] : CopyReport{};
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<CopyReport> reports_;
};

class PackagePartsJob : public test::SandboxEngine {
  protected:
    PackagePartsJob() {
        settings.set_saved_layout(PackageLayout::v5);
        settings.update([](CopySettings& s) { s.package_split = 4; });
    }
    void add_items(int count, int first = 0) {
        for (int i = first; i < first + count; ++i) {
            const sandbox::SandboxItem& item =
                market.catalog().items().at(static_cast<std::size_t>(i));
            workspace.items.append({item.title, item.price, market.item_address(i), item.num_iid});
        }
    }
    // The rows of the parts in order; each part starts with the header and
    // holds at most four rows.
    std::vector<std::string> part_rows() {
        std::vector<std::string> rows;
        for (const std::string& file : existing_package_files(workspace.package.save_path(), 4)) {
            std::string bytes;
            ExistingPackage part;
            EXPECT_TRUE(read_whole_file(file, bytes) && read_package_rows(bytes, part)) << file;
            EXPECT_LE(part.rows.size(), 4u) << file;
            EXPECT_FALSE(part.rows.empty()) << file;
            rows.insert(rows.end(), part.rows.begin(), part.rows.end());
        }
        return rows;
    }
    static std::vector<std::string> items_of(const std::vector<std::string>& rows) {
        std::vector<std::string> items;
        for (const std::string& r : rows)
            items.push_back(row_item_number(r, PackageLayout::v5));
        return items;
    }
    static std::vector<std::string> sorted(std::vector<std::string> items) {
        std::sort(items.begin(), items.end());
        return items;
    }
    std::vector<std::string> list_items(int count, int first = 0) const {
        std::vector<std::string> items;
        for (int i = first; i < first + count; ++i)
            items.push_back(market.catalog().items().at(static_cast<std::size_t>(i)).num_iid);
        return items;
    }

    CompletionObserver observer;
};

// A job stopped midway resumes into parts; the parts hold every item once,
// the journal's rows first, and no single file is written beside them.
TEST_F(PackagePartsJob, AResumedJobWritesItsPackageInParts) {
    market.faults().latency_ms = 15;
    add_items(18);
    CopyCommands commands(services(), observer);
    ASSERT_TRUE(commands.start_copy_job().started);
    EXPECT_TRUE(
        test::wait_until([&] { return commands.progress().succeeded >= 5; }, "five items copied"));
    commands.stop_copy_job();
    commands.wait_for_workers();
    std::vector<JournalEntry> journal;
    ASSERT_TRUE(read_journal(folder.file("items.journal"), journal));
    ASSERT_GE(journal.size(), 5u);

    market.faults().latency_ms = 0;
    ASSERT_TRUE(commands.start_copy_job({true, false}).started);
    const CopyReport report = observer.wait_for(1);
    commands.wait_for_workers();
    EXPECT_TRUE(report.written);
    EXPECT_EQ(report.resumed, static_cast<int>(journal.size()));
    const std::vector<std::string> rows = part_rows();
    ASSERT_EQ(rows.size(), 18u);
    EXPECT_EQ(existing_package_files(workspace.package.save_path(), 4).size(), 5u);
    EXPECT_EQ(report.parts, 5);  // what the completion window and the command line name
    for (std::size_t i = 0; i < journal.size(); ++i)
        EXPECT_EQ(rows[i], journal[i].row);
    EXPECT_EQ(sorted(items_of(rows)), sorted(list_items(18)));
    EXPECT_FALSE(std::filesystem::exists(file_system_path(workspace.package.save_path())));
}

// Merged into parts: the old rows keep their order across the parts, the
// items in both take their new rows, the new items follow.
TEST_F(PackagePartsJob, AMergeReadsAndWritesTheParts) {
    add_items(6);
    CopyCommands commands(services(), observer);
    ASSERT_TRUE(commands.start_copy_job().started);
    ASSERT_TRUE(observer.wait_for(1).written);
    commands.wait_for_workers();
    std::vector<std::string> before = part_rows();
    ASSERT_EQ(before.size(), 6u);
    // The old row of one item is marked, so that its replacement shows.
    const std::string replaced = list_items(1, 2)[0];
    const std::string first_part = package_part_path(workspace.package.save_path(), 1);
    std::string marked = package_header(PackageLayout::v5);
    for (std::size_t i = 0; i < 4; ++i)
        marked += row_item_number(before[i], PackageLayout::v5) == replaced
                      ? "\"OLD\"" + before[i].substr(before[i].find(','))
                      : before[i];
    ASSERT_TRUE(replace_whole_file(first_part, marked));

    workspace.items.clear();
    add_items(5, 2);  // items 2 to 5 are there already, 6 is new
    ASSERT_TRUE(commands.start_copy_job({false, true}).started);
    ASSERT_TRUE(observer.wait_for(2).written);
    commands.wait_for_workers();
    const std::vector<std::string> rows = part_rows();
    ASSERT_EQ(rows.size(), 7u);
    const std::vector<std::string> items = items_of(rows), old_items = items_of(before);
    EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + 6), old_items);
    EXPECT_EQ(items[6], list_items(1, 6)[0]);
    // The rows of the items not copied again are kept byte for byte.
    const std::vector<std::string> copied_again = list_items(5, 2);
    for (std::size_t i = 0; i < 6; ++i) {
        if (std::find(copied_again.begin(), copied_again.end(), old_items[i]) ==
            copied_again.end()) {
            EXPECT_TRUE(rows[i] == before[i]) << "row " << i;
        }
    }
    for (const std::string& r : rows)
        EXPECT_FALSE(r.starts_with("\"OLD\""));

    // A first part of the other layout is not merged.
    settings.set_saved_layout(PackageLayout::v4);
    EXPECT_FALSE(commands.start_copy_job({false, true}).started);

    // Without the split, the merge reads the parts and writes one file in their place.
    settings.set_saved_layout(PackageLayout::v5);
    settings.update([](CopySettings& s) { s.package_split = 0; });
    workspace.items.clear();
    add_items(1, 7);
    ASSERT_TRUE(commands.start_copy_job({false, true}).started);
    ASSERT_TRUE(observer.wait_for(3).written);
    commands.wait_for_workers();
    const std::string save_path = workspace.package.save_path();
    EXPECT_EQ(existing_package_files(save_path, 4), std::vector<std::string>{save_path});
    std::string bytes;
    ExistingPackage whole;
    ASSERT_TRUE(read_whole_file(save_path, bytes) && read_package_rows(bytes, whole));
    std::vector<std::string> expected = items;
    expected.push_back(list_items(1, 7)[0]);
    EXPECT_EQ(items_of(whole.rows), expected);
}

}  // namespace
}  // namespace corvena
