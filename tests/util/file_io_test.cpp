#include "util/file_io.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_folder.h"
#include "util/append_file.h"
#include "util/gbk_text.h"
#include "util/write_fault.h"

namespace corvena {
namespace {

TEST(FileIo, ReplaceLeavesNoTemporaryFileAndKeepsBytes) {
    test::TempFolder folder;
    const std::string path = folder.file("a.csv");
    const std::string bytes("x\0\xD6\xD0\r\n", 6);
    ASSERT_TRUE(replace_whole_file(path, "old contents that are longer"));
    ASSERT_TRUE(replace_whole_file(path, bytes));
    std::string back;
    ASSERT_TRUE(read_whole_file(path, back));
    EXPECT_EQ(back, bytes);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

// Each failure says its kind, the system's error and the path it was given.
TEST(FileIo, FailuresAreReportedWithTheirCauseAndLeaveTheOldFile) {
    test::TempFolder folder;
    std::string back = "kept";
    const FileResult missing = read_whole_file(folder.file("missing"), back);
    ASSERT_FALSE(missing);
    EXPECT_EQ(back, "kept");
    EXPECT_EQ(missing.error().kind, FileFailure::missing);
    EXPECT_NE(missing.error().system_error, 0);
    EXPECT_EQ(missing.error().path, folder.file("missing"));
    EXPECT_EQ(
        gbk_to_utf8(missing.error().bracketed_cause()),
        "（文件或文件夹不存在，系统错误 " + std::to_string(missing.error().system_error) + "）");
    EXPECT_EQ(gbk_to_utf8(missing.error().file_and_cause()),
              " " + folder.file("missing") + gbk_to_utf8(missing.error().bracketed_cause()));

    const FileResult no_folder = replace_whole_file(folder.file("no/such/folder/a.csv"), "x");
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.error().kind, FileFailure::missing);
    EXPECT_EQ(no_folder.error().path, folder.file("no/such/folder/a.csv"));
    // A folder in the way of the target: the rename fails, nothing is left behind.
    std::filesystem::create_directory(folder.file("taken"));
    std::filesystem::create_directory(folder.file("taken/inner"));
    const FileResult taken = replace_whole_file(folder.file("taken"), "x");
    ASSERT_FALSE(taken);
    EXPECT_NE(taken.error().kind, FileFailure::missing);
    EXPECT_EQ(taken.error().path, folder.file("taken"));
    ASSERT_TRUE(write_whole_file(folder.file("file"), "x"));
    const FileResult made = make_folder(folder.file("file"));
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().kind, FileFailure::in_the_way);
    const FileResult probed = folder_accepts_files(folder.file("no-such-folder"));
    ASSERT_FALSE(probed);
    EXPECT_EQ(probed.error().kind, FileFailure::missing);
    EXPECT_EQ(probed.error().path, folder.file("no-such-folder"));
    ASSERT_TRUE(std::filesystem::remove(folder.file("file")));
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

// The ledger's file is made private before the database opens it: an
// existing file keeps every byte.
TEST(FileIo, MakingAFilePrivateCreatesItOrKeepsItsBytes) {
    test::TempFolder folder;
    const std::string path = folder.file("ledger.sqlite");
    ASSERT_TRUE(make_private_file(path));
    std::string back = "x";
    ASSERT_TRUE(read_whole_file(path, back));
    EXPECT_EQ(back, "") << "made empty";
    ASSERT_TRUE(replace_whole_file(path, "SQLite format 3"));
    ASSERT_TRUE(make_private_file(path));
    ASSERT_TRUE(read_whole_file(path, back));
    EXPECT_EQ(back, "SQLite format 3");
    EXPECT_FALSE(make_private_file(folder.file("no/such/folder/ledger.sqlite")));
}

int entries_in(const std::string& folder) {
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
        ++entries;
    return entries;
}

// A full disk at any byte of a replacement, or a refused rename: the call
// says so, the earlier file stays as it was and no temporary file is left.
TEST(WriteFault, AFailedReplacementKeepsTheEarlierFile) {
    const struct {
        const char* name;
        FaultAt at;
        std::size_t bytes;
    } cases[] = {
        {"nothing written", FaultAt::write, 0},
        {"inside the first piece", FaultAt::write, 4},
        {"inside the second piece", FaultAt::write, 14},
        {"at the rename", FaultAt::rename, 0},
    };
    for (const auto& c : cases) {
        test::TempFolder folder;
        const std::string path = folder.file("items.csv");
        ASSERT_TRUE(replace_whole_file(path, "earlier"));
        const WriteFault fault("items.csv", c.at, c.bytes);
        const FileResult replaced = replace_whole_file(path, {"0123456789", "abcdefghij"});
        ASSERT_FALSE(replaced) << c.name;
        // A full disk, and a rename the system refuses.
        EXPECT_EQ(replaced.error().kind,
                  c.at == FaultAt::write ? FileFailure::disk_full : FileFailure::access_denied)
            << c.name;
        EXPECT_EQ(replaced.error().path, path) << c.name;
        EXPECT_EQ(fault.failures(), 1) << c.name;
        std::string back;
        ASSERT_TRUE(read_whole_file(path, back));
        EXPECT_EQ(back, "earlier") << c.name;
        EXPECT_EQ(entries_in(folder.path()), 1) << c.name;
        EXPECT_TRUE(replace_whole_file(folder.file("other.csv"), "x")) << c.name;
    }
}

// A picture write on a full disk (the 24 KB that fit of a 40 KB picture) or
// a refused rename: no cut or empty file is left, and a picture already
// there stays whole.
TEST(WriteFault, APictureThatCannotBeWrittenWholeLeavesNoFile) {
    const std::string picture(40 * 1024, 'p');
    const struct {
        const char* name;
        FaultAt at;
        std::size_t bytes;
    } cases[] = {
        {"nothing written", FaultAt::write, 0},
        {"part written", FaultAt::write, 24 * 1024},
        {"at the rename", FaultAt::rename, 0},
    };
    for (const auto& c : cases) {
        test::TempFolder folder;
        ASSERT_TRUE(write_whole_file(folder.file("b.tbi"), "old picture"));
        {
            const WriteFault fault(".tbi", c.at, c.bytes);
            EXPECT_FALSE(write_whole_file(folder.file("a.tbi"), picture)) << c.name;
            EXPECT_FALSE(write_whole_file(folder.file("b.tbi"), picture)) << c.name;
        }
        EXPECT_FALSE(std::filesystem::exists(folder.file("a.tbi"))) << c.name;
        std::string kept;
        ASSERT_TRUE(read_whole_file(folder.file("b.tbi"), kept));
        EXPECT_EQ(kept, "old picture") << c.name;
        EXPECT_EQ(entries_in(folder.path()), 1) << c.name << ": a temporary file is left";
        EXPECT_TRUE(write_whole_file(folder.file("a.tbi"), picture)) << c.name;
    }
}

// The budget is shared by every write to the files named: an appending file
// puts down what fits and fails from there on, as does a plain write.
TEST(WriteFault, WritesFailOnceTheirBytesAreSpent) {
    test::TempFolder folder;
    const std::string path = folder.file("items.journal");
    const WriteFault fault(".journal", FaultAt::write, 5);
    AppendFile file;
    ASSERT_TRUE(file.open(path));
    EXPECT_TRUE(file.write("abc"));
    const FileResult full = file.write("defg");
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().kind, FileFailure::disk_full);
    EXPECT_EQ(full.error().path, path);
    EXPECT_FALSE(file.write("h"));
    EXPECT_TRUE(file.write(""));
    file.close();
    std::string back;
    ASSERT_TRUE(read_whole_file(path, back));
    EXPECT_EQ(back, "abcde");
    EXPECT_FALSE(write_whole_file(folder.file("second.journal"), "x"));
    EXPECT_EQ(fault.failures(), 3);
    EXPECT_TRUE(write_whole_file(folder.file("picture.tbi"), "x"));
}

}  // namespace
}  // namespace corvena
