#include "engine/spooled_package.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "engine/data_package.h"
#include "engine/job_journal.h"
#include "engine/package_files.h"
#include "engine/package_merge.h"
#include "support/temp_folder.h"
#include "util/file_io.h"

namespace corvena {
namespace {

std::string row(const std::string& item, const std::string& title) {
    ItemRecord r;
    r.num_iid = item;
    r.title = title;
    r.desc = "a\r\nb \"\"quoted\"\"\r\n";  // a line end inside quotes is no row end
    return format_row(r, PackageLayout::v5, "h");
}

std::string whole_file(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(read_whole_file(path, bytes)) << path;
    return bytes;
}

// The rows of the package's files read one by one, in order, each file
// checked to start with the header and to hold at most `split` rows.
std::vector<std::string> rows_of_parts(const std::string& save_path, int split) {
    std::vector<std::string> rows;
    for (const std::string& file : existing_package_files(save_path, split)) {
        PackageRowReader reader;
        EXPECT_EQ(reader.open(file), PackageRowReader::Opened::package) << file;
        EXPECT_EQ(reader.layout(), PackageLayout::v5);
        int in_part = 0;
        for (std::string r; reader.next(r); ++in_part)
            rows.push_back(r);
        if (split > 0) {
            EXPECT_LE(in_part, split) << file;
        }
        EXPECT_FALSE(reader.failed());
    }
    return rows;
}

class SpooledPackage : public ::testing::Test {
  protected:
    // Rows spooled as a job spools them: in the journal, one of them in
    // memory (as after an append that failed).
    void spool_rows(const std::vector<std::pair<std::string, std::string>>& rows) {
        ASSERT_TRUE(journal.open(journal_path, {}));
        spool.set_journal(journal_path);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            std::uint64_t offset = 0;
            if (i == 1) {
                spool.add_memory_row(rows[i].first, rows[i].second);
                continue;
            }
            ASSERT_TRUE(journal.append({rows[i].first, rows[i].second, {}}, &offset));
            spool.add_journal_row(rows[i].first, offset, rows[i].second.size());
        }
    }

    test::TempFolder folder;
    const std::string journal_path = folder.file("items.journal");
    const std::string save_path = folder.file("items.csv");
    JournalWriter journal;
    RowSpool spool;
};

// The package written from the spool is the bytes the whole-text writer
// gives; split, its parts hold the same rows in order, at most N each,
// every part with the header; a part of an earlier, longer package goes.
TEST_F(SpooledPackage, PartsReadBackAsTheWholePackage) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 1; i <= 7; ++i)
        rows.emplace_back(std::to_string(i), row(std::to_string(i), "t" + std::to_string(i)));
    spool_rows(rows);
    std::vector<std::string> texts;
    for (const auto& r : rows)
        texts.push_back(r.second);

    const std::string reference = folder.file("reference.csv");
    ASSERT_TRUE(write_package(texts, reference, PackageLayout::v5));
    ASSERT_TRUE(write_spooled_package(spool, save_path, PackageLayout::v5, 0, PackageLayout::none));
    EXPECT_EQ(whole_file(save_path), whole_file(reference));

    // The last part of an earlier, longer package.
    ASSERT_TRUE(write_whole_file(package_part_path(save_path, 4),
                                 package_header(PackageLayout::v5) + texts[0]));
    // Both sides of a part's limit: 7 rows in parts of 7, of 6 and of 3.
    for (const auto& [split, parts] : std::vector<std::pair<int, int>>{{7, 1}, {6, 2}, {3, 3}}) {
        ASSERT_TRUE(
            write_spooled_package(spool, save_path, PackageLayout::v5, split, PackageLayout::none));
        EXPECT_EQ(existing_package_files(save_path, split).size(), static_cast<std::size_t>(parts))
            << split;
        EXPECT_EQ(rows_of_parts(save_path, split), texts) << split;
    }
    EXPECT_EQ(package_part_path(save_path, 2), folder.file("items-2.csv"));
    EXPECT_EQ(whole_file(package_part_path(save_path, 3)),
              package_header(PackageLayout::v5) + texts[6]);
    EXPECT_FALSE(std::filesystem::exists(file_system_path(package_part_path(save_path, 4))));
}

// The streamed merge gives the bytes of the whole-text merge: old rows in
// their places (a second old row of a replaced item goes), an item in both
// takes its newest row, new items follow with their newest rows; a last
// old row without its line end gets one. Split, the parts hold the same.
TEST_F(SpooledPackage, AStreamedMergeIsTheWholeMergeAlsoAcrossParts) {
    const std::string old_text = package_header(PackageLayout::v5) + row("1", "old") +
                                 row("2", "old") + row("2", "again") + row("3", "old") +
                                 row("6", "old").substr(0, row("6", "old").size() - 2);
    const std::vector<std::pair<std::string, std::string>> new_rows = {
        {"4", row("4", "new")}, {"2", row("2", "first")}, {"5", row("5", "first")},
        {"2", row("2", "new")}, {"5", row("5", "new")},   {"6", row("6", "new")}};
    spool_rows(new_rows);
    ExistingPackage existing;
    ASSERT_TRUE(read_package_rows(old_text, existing));
    const std::vector<std::string> expected = merge_rows(existing, new_rows);
    const std::string reference = folder.file("reference.csv");
    ASSERT_TRUE(write_package(expected, reference, PackageLayout::v5));

    ASSERT_TRUE(replace_whole_file(save_path, old_text));
    ASSERT_TRUE(write_spooled_package(spool, save_path, PackageLayout::v5, 0, PackageLayout::v5));
    EXPECT_EQ(whole_file(save_path), whole_file(reference));

    // The old package in parts of two, merged into parts of two.
    for (std::size_t i = 0; i < existing.rows.size(); i += 2) {
        std::string part = package_header(PackageLayout::v5) + existing.rows[i];
        if (i + 1 < existing.rows.size()) part += existing.rows[i + 1];
        ASSERT_TRUE(
            replace_whole_file(package_part_path(save_path, static_cast<int>(i / 2 + 1)), part));
    }
    ASSERT_TRUE(write_spooled_package(spool, save_path, PackageLayout::v5, 2, PackageLayout::v5));
    EXPECT_EQ(rows_of_parts(save_path, 2), expected);

    // A part that is no package fails the write and leaves the parts as they were.
    ASSERT_TRUE(replace_whole_file(package_part_path(save_path, 2), "title,cid\r\n"));
    const std::string first_part = whole_file(package_part_path(save_path, 1));
    EXPECT_FALSE(write_spooled_package(spool, save_path, PackageLayout::v5, 2, PackageLayout::v5));
    EXPECT_EQ(whole_file(package_part_path(save_path, 1)), first_part);
}

// A row the journal no longer holds is a failed write, never a short row.
TEST_F(SpooledPackage, AJournalCutUnderTheSpoolFailsTheWrite) {
    spool_rows({{"1", row("1", "a")}, {"2", row("2", "b")}, {"3", row("3", "c")}});
    journal.close();
    std::filesystem::resize_file(file_system_path(journal_path), 40);
    ASSERT_TRUE(replace_whole_file(save_path, "earlier"));
    EXPECT_FALSE(
        write_spooled_package(spool, save_path, PackageLayout::v5, 0, PackageLayout::none));
    EXPECT_EQ(whole_file(save_path), "earlier");
}

// A package written with another split than the one on disk leaves only
// its own files, and those only once they are written (a write that fails
// keeps the old package whole); a merge reads the old package in the form
// it was left in.
TEST_F(SpooledPackage, AnotherSplitLeavesOnlyTheNewPackagesFiles) {
    std::vector<std::pair<std::string, std::string>> old_rows;
    std::vector<std::string> old_texts, merged;
    for (int i = 1; i <= 5; ++i) {
        old_rows.emplace_back(std::to_string(i), row(std::to_string(i), "old"));
        old_texts.push_back(old_rows.back().second);
        if (i <= 3) merged.push_back(old_texts.back());
    }
    spool_rows(old_rows);
    RowSpool newer;  // items 4 and 5 again, 6 new
    for (int i = 4; i <= 6; ++i) {
        newer.add_memory_row(std::to_string(i), row(std::to_string(i), "new"));
        merged.push_back(row(std::to_string(i), "new"));
    }
    RowSpool unreadable;
    unreadable.set_journal(folder.file("missing.journal"));
    unreadable.add_journal_row("9", 0, 100);
    const auto package_files_in_folder = [&] {
        std::vector<std::string> names;
        for (const auto& entry :
             std::filesystem::directory_iterator(file_system_path(folder.path())))
            if (entry.path().extension() == ".csv")
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };

    // Split 0 is one file; split N parts of at most N items.
    const std::vector<std::tuple<int, int, std::vector<std::string>>> cases = {
        {0, 2, {"items-1.csv", "items-2.csv", "items-3.csv"}},
        {2, 0, {"items.csv"}},
        {2, 4, {"items-1.csv", "items-2.csv"}},
        {4, 2, {"items-1.csv", "items-2.csv", "items-3.csv"}},
    };
    for (const auto& [from, to, own_files] : cases) {
        SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
        for (const std::string& name : package_files_in_folder())
            std::filesystem::remove(file_system_path(folder.file(name)));
        ASSERT_TRUE(
            write_spooled_package(spool, save_path, PackageLayout::v5, from, PackageLayout::none));
        const std::vector<std::string> old_files = package_files_in_folder();

        EXPECT_FALSE(write_spooled_package(unreadable, save_path, PackageLayout::v5, to,
                                           PackageLayout::none));
        EXPECT_EQ(package_files_in_folder(), old_files);
        EXPECT_EQ(rows_of_parts(save_path, from), old_texts);

        ASSERT_TRUE(
            write_spooled_package(newer, save_path, PackageLayout::v5, to, PackageLayout::v5));
        EXPECT_EQ(package_files_in_folder(), own_files);
        EXPECT_EQ(rows_of_parts(save_path, to), merged);
    }

    // A file of other text under a part's name is not the package's: it stays.
    for (const std::string& name : package_files_in_folder())
        std::filesystem::remove(file_system_path(folder.file(name)));
    ASSERT_TRUE(replace_whole_file(package_part_path(save_path, 1), "my own notes\r\n"));
    ASSERT_TRUE(write_spooled_package(newer, save_path, PackageLayout::v5, 0, PackageLayout::none));
    EXPECT_EQ(package_files_in_folder(), (std::vector<std::string>{"items-1.csv", "items.csv"}));
    EXPECT_EQ(whole_file(package_part_path(save_path, 1)), "my own notes\r\n");
}

}  // namespace
}  // namespace corvena
