#include "engine/job_journal.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace corvena
