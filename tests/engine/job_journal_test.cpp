#include "engine/job_journal.h"
#include "engine/journal_owner.h"

#include <gtest/gtest.h>

#include <filesystem>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "support/bounded_wait.h"
#include "support/gbk_literal.h"
#include "support/temp_folder.h"
#include "util/file_io.h"

namespace corvena {
namespace {

using test::gbk;

// Rows hold line breaks and quotes; findings come back whole, fixed or not;
// a record cut short by a crash is left out, and a journal opened afresh
// drops it from the file.
TEST(JobJournal, RecordsReadBackAndATornTailIsDropped) {
    test::TempFolder folder;
    const std::string path = folder.file("items.journal");
    const std::vector<JournalEntry> entries = {
        {"101", "\"a\",\"desc\r\nwith \"\"quotes\"\"\",101\r\n", {}},
        {"102",
         "\"b\",102\r\n",
         {{"102", gbk("宝贝名称"), gbk("标题超过 60 字节"), true},
          {"102", gbk("宝贝描述"), "x", false}}},
    };
    {
        JournalWriter writer;
        ASSERT_TRUE(writer.open(path, {entries[0]}));
        ASSERT_TRUE(writer.append(entries[1]));
    }
    std::string bytes;
    ASSERT_TRUE(read_whole_file(path, bytes));
    ASSERT_TRUE(replace_whole_file(path, bytes + "item 103 50 0\r\n\"c\","));  // torn by a crash

    std::vector<JournalEntry> read;
    ASSERT_TRUE(read_journal(path, read));
    ASSERT_EQ(read.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(read[i].num_iid, entries[i].num_iid);
        EXPECT_EQ(read[i].row, entries[i].row);
        ASSERT_EQ(read[i].findings.size(), entries[i].findings.size());
        for (std::size_t f = 0; f < read[i].findings.size(); ++f) {
            EXPECT_EQ(read[i].findings[f].column, entries[i].findings[f].column);
            EXPECT_EQ(read[i].findings[f].what, entries[i].findings[f].what);
            EXPECT_EQ(read[i].findings[f].fixed, entries[i].findings[f].fixed);
        }
    }
    {
        JournalWriter writer;
        ASSERT_TRUE(writer.open(path, read));
    }
    std::string rewritten;
    ASSERT_TRUE(read_whole_file(path, rewritten));
    EXPECT_EQ(rewritten, bytes);
}

// The reader says apart a file that is not there, one that is no journal and
// one the system cannot read, each with what a caller shows.
TEST(JobJournal, SaysApartNoJournalNotAJournalAndUnreadable) {
    test::TempFolder folder;
    std::vector<JournalEntry> read;
    const JournalRead missing = read_journal(folder.file("missing.journal"), read);
    EXPECT_EQ(missing.outcome, JournalRead::Outcome::no_journal);

    ASSERT_TRUE(replace_whole_file(folder.file("list.journal"), "name||1||2||http://x\r\n"));
    const JournalRead other = read_journal(folder.file("list.journal"), read);
    EXPECT_EQ(other.outcome, JournalRead::Outcome::not_a_journal);

    ASSERT_TRUE(make_folder(folder.file("folder.journal")));  // a folder cannot be read as a file
    const JournalRead unreadable = read_journal(folder.file("folder.journal"), read);
    EXPECT_EQ(unreadable.outcome, JournalRead::Outcome::unreadable);
    EXPECT_NE(unreadable.error.kind, FileFailure::missing);
    EXPECT_EQ(unreadable.error.path, folder.file("folder.journal"));
    EXPECT_FALSE(missing || other || unreadable);
}

// A cut at any byte of the last record, its check lines included, gives the
// records before it, as a crash in the middle of a write leaves the file.
TEST(JobJournal, ACutAnywhereInTheLastRecordLeavesTheRecordsBeforeIt) {
    test::TempFolder folder;
    const std::string path = folder.file("items.journal");
    const JournalEntry first{"101", "\"a\",101\r\n", {}};
    const JournalEntry last{
        "102", "\"b\",102\r\n", {{"102", gbk("宝贝名称"), gbk("标题超过 60 字节"), true}}};
    {
        JournalWriter writer;
        ASSERT_TRUE(writer.open(path, {first, last}));
    }
    std::string whole;
    ASSERT_TRUE(read_whole_file(path, whole));
    const std::size_t last_start = whole.size() - journal_record(last).size();
    for (std::size_t cut = last_start; cut < whole.size(); ++cut) {
        ASSERT_TRUE(replace_whole_file(path, whole.substr(0, cut)));
        std::vector<JournalEntry> read;
        bool read_back = false;
        EXPECT_NO_THROW(read_back = static_cast<bool>(read_journal(path, read)))
            << "cut at " << cut;
        ASSERT_TRUE(read_back) << "cut at " << cut;
        ASSERT_EQ(read.size(), 1u) << "cut at " << cut;
        EXPECT_EQ(read[0].num_iid, first.num_iid);
        EXPECT_EQ(read[0].row, first.row);
    }
}

// Only a journal with a finished item is worth resuming: a job stopped
// before its first item leaves the header alone.
TEST(JobJournal, OnlyAJournalWithAnItemHoldsAnUnfinishedJob) {
    test::TempFolder folder;
    const std::string path = folder.file("items.journal");
    EXPECT_FALSE(journal_holds_items(path));
    JournalWriter writer;
    ASSERT_TRUE(writer.open(path, {}));
    EXPECT_FALSE(journal_holds_items(path));
    ASSERT_TRUE(writer.append({"101", "\"a\",101\r\n", {}}));
    EXPECT_TRUE(journal_holds_items(path));
}

// A journal that goes on after a crash is appended to in place: a cut at
// any byte of the last record is cut off, the records before it stay as
// they were (the same file: a link made before sees the new record), and
// the next record follows the last whole one.
// Which job wrote a journal, told by its first bytes: a first line cut
// short or another text is no job's, and a copy journal's header is not
// the publish one's.
TEST(JobJournal, ItsFirstBytesSayWhichJobWroteIt) {
    test::TempFolder folder;
    const std::string path = folder.file("items.journal");
    EXPECT_EQ(journal_owner(path), JournalOwner::none);
    const struct {
        std::string bytes;
        JournalOwner owner;
    } cases[] = {
        {"", JournalOwner::empty},
        {"corvena journal 1\r\n", JournalOwner::copy},
        {"corvena journal 1\r\nitem 1 5 0\r\nrow\r\n", JournalOwner::copy},
        {"corvena journal 1", JournalOwner::unknown},
        {"corvena journal 2\r\n", JournalOwner::unknown},
        {"corvena publish journal 1\r\n", JournalOwner::publish},
        {"corvena publish journal 1\r\n101\tpublished\t9\r\n", JournalOwner::publish},
        {"101\tpublished\t9\r\n", JournalOwner::publish},  // an earlier version's
        {"W\t9\r\n", JournalOwner::sync},
        {"D\t101\t9\tunchanged\r\n", JournalOwner::sync},
        {"\tpublished\t9\r\n", JournalOwner::unknown},
        {"10a\tpublished\r\n", JournalOwner::unknown},
        {"items, not a journal\r\n", JournalOwner::unknown},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(replace_whole_file(path, c.bytes));
        EXPECT_EQ(journal_owner(path), c.owner) << c.bytes;
    }
    // Only another job's journal is refused here; its name and the file are said.
    EXPECT_EQ(other_jobs_journal_refusal(JournalOwner::copy, JournalOwner::copy, "a.journal"), "");
    EXPECT_EQ(other_jobs_journal_refusal(JournalOwner::empty, JournalOwner::copy, "a.journal"), "");
    EXPECT_EQ(other_jobs_journal_refusal(JournalOwner::unknown, JournalOwner::publish, "a.journal"),
              "");
    EXPECT_EQ(other_jobs_journal_refusal(JournalOwner::sync, JournalOwner::publish, "a.journal"),
              gbk("断点文件是“同步”任务写的，任务没有开始：a.journal"));
}

TEST(JobJournal, GoingOnCutsATornRecordInPlaceAndAppends) {
    test::TempFolder folder;
    const std::string path = folder.file("items.journal");
    const JournalEntry first{"101", "\"a\",101\r\n", {}};
    const JournalEntry last{
        "102", "\"b\",102\r\n", {{"102", gbk("宝贝名称"), gbk("标题超过 60 字节"), true}}};
    const JournalEntry next{"103", "\"c\",103\r\n", {}};
    {
        JournalWriter writer;
        ASSERT_TRUE(writer.open(path, {first, last}));
    }
    std::string whole;
    ASSERT_TRUE(read_whole_file(path, whole));
    const std::size_t last_start = whole.size() - journal_record(last).size();
    // From a cut inside the last record to the whole file.
    for (std::size_t cut = last_start + 1; cut <= whole.size(); ++cut) {
        std::filesystem::remove(file_system_path(folder.file("link.journal")));
        ASSERT_TRUE(replace_whole_file(path, whole.substr(0, cut)));
        std::filesystem::create_hard_link(file_system_path(path),
                                          file_system_path(folder.file("link.journal")));
        std::uint64_t whole_size = 0;
        int records = 0;
        ASSERT_TRUE(scan_journal(
            path, [&](JournalPlace, std::vector<Finding>) { ++records; }, whole_size));
        const bool torn = cut < whole.size();
        EXPECT_EQ(records, torn ? 1 : 2) << "cut at " << cut;
        EXPECT_EQ(whole_size, torn ? last_start : whole.size()) << "cut at " << cut;
        {
            JournalWriter writer;
            ASSERT_TRUE(writer.continue_at(path, whole_size));
            std::uint64_t row_offset = 0;
            ASSERT_TRUE(writer.append(next, &row_offset));
            EXPECT_EQ(row_offset, whole_size + journal_record(next).find("\r\n") + 2);
        }
        std::string after, linked;
        ASSERT_TRUE(read_whole_file(path, after));
        ASSERT_TRUE(read_whole_file(folder.file("link.journal"), linked));
        EXPECT_EQ(after, whole.substr(0, whole_size) + journal_record(next)) << "cut at " << cut;
        EXPECT_EQ(linked, after) << "the journal was replaced, not appended to";
    }
}

#ifndef _WIN32
// A writer killed with kill -9 in the middle of its appends leaves whole
// records and perhaps a torn one; going on from there gives every whole
// record as written and the new one after them.
TEST(JobJournal, AWriterKilledMidAppendIsGoneOnFromItsLastWholeRecord) {
    test::TempFolder folder;
    const std::string path = folder.file("items.journal");
    // Large rows, so that the kill is likely to land inside a record's write.
    auto entry = [](int i) {
        return JournalEntry{std::to_string(1000 + i),
                            "\"" + std::string(256 * 1024, static_cast<char>('a' + i % 26)) +
                                "\"," + std::to_string(1000 + i) + "\r\n",
                            {}};
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        JournalWriter writer;
        if (!writer.open(path, {})) ::_exit(1);
        for (int i = 0;; ++i)
            if (!writer.append(entry(i))) ::_exit(1);
    }
    const bool grown = test::wait_until(
        [&] {
            std::error_code missing;
            const auto size = std::filesystem::file_size(file_system_path(path), missing);
            return !missing && size > (8u << 20);
        },
        "eight megabytes appended");
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(grown);
    ASSERT_TRUE(WIFSIGNALED(status));

    std::uint64_t whole_size = 0;
    int records = 0;
    ASSERT_TRUE(scan_journal(
        path, [&](JournalPlace, std::vector<Finding>) { ++records; }, whole_size));
    ASSERT_GT(records, 0);
    {
        JournalWriter writer;
        ASSERT_TRUE(writer.continue_at(path, whole_size));
        ASSERT_TRUE(writer.append({"1", "\"next\",1\r\n", {}}));
    }
    std::vector<JournalEntry> read;
    ASSERT_TRUE(read_journal(path, read));
    ASSERT_EQ(read.size(), static_cast<std::size_t>(records) + 1);
    for (int i = 0; i < records; ++i) {
        EXPECT_EQ(read[static_cast<std::size_t>(i)].num_iid, entry(i).num_iid);
        EXPECT_TRUE(read[static_cast<std::size_t>(i)].row == entry(i).row) << "record " << i;
    }
    EXPECT_EQ(read.back().row, "\"next\",1\r\n");
    EXPECT_EQ(std::filesystem::file_size(file_system_path(path)),
              whole_size + journal_record(read.back()).size());
}
#endif

}  // namespace
}  // namespace corvena
