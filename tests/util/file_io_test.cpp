#include "util/file_io.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_folder.h"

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

TEST(FileIo, FailuresAreReportedAndLeaveTheOldFile) {
    test::TempFolder folder;
    std::string back = "kept";
    EXPECT_FALSE(read_whole_file(folder.file("missing"), back));
    EXPECT_EQ(back, "kept");
    EXPECT_FALSE(replace_whole_file(folder.file("no/such/folder/a.csv"), "x"));
    // A folder in the way of the target: the rename fails, nothing is left behind.
    std::filesystem::create_directory(folder.file("taken"));
    std::filesystem::create_directory(folder.file("taken/inner"));
    EXPECT_FALSE(replace_whole_file(folder.file("taken"), "x"));
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace corvena
