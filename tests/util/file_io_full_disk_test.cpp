// A picture write that runs out of room: the file is whole or absent. The
// full disk is a file-size limit (RLIMIT_FSIZE) in a child process, so the
// writes fail part way as they do on a full disk, with nothing mounted.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_folder.h"
#include "util/file_io.h"

namespace corvena {
namespace {

// Runs the write in a child whose files may not pass `limit` bytes; true
// when the write reported success there.
bool write_with_room_for(std::size_t limit, const std::string& path, const std::string& bytes) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
        const rlimit room{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &room);
        ::_exit(write_whole_file(path, bytes) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(FullDisk, APictureThatDoesNotFitLeavesNoFile) {
    test::TempFolder folder;
    const std::string picture(40 * 1024, 'p');
    EXPECT_FALSE(write_with_room_for(24 * 1024, folder.file("a.tbi"), picture));
    EXPECT_TRUE(names_in(folder.path()).empty()) << "a cut or temporary file is left";

    // One that is already there stays whole when its rewrite fails.
    ASSERT_TRUE(write_whole_file(folder.file("b.tbi"), "old picture"));
    EXPECT_FALSE(write_with_room_for(24 * 1024, folder.file("b.tbi"), picture));
    std::string kept;
    ASSERT_TRUE(read_whole_file(folder.file("b.tbi"), kept));
    EXPECT_EQ(kept, "old picture");
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"b.tbi"});

    EXPECT_TRUE(write_with_room_for(64 * 1024, folder.file("c.tbi"), picture));
}

}  // namespace
}  // namespace corvena
