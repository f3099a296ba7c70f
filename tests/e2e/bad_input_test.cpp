// Bad input the program meets in the field, each answered with a clear
// message or log line and nothing lost. docs/bad-inputs.md lists them with
// the tests that back each row.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "engine/copy_job.h"
#include "engine/data_package.h"
#include "engine/item_request.h"
#include "session/package_paths.h"
#include "support/gbk_literal.h"
#include "support/raw_http_server.h"
#include "support/temp_folder.h"
#include "util/file_io.h"
#include "workspace/list_file.h"

namespace corvena {
namespace {

using test::gbk;

// Gateway replies that are not item replies: each item fails, with its
// progress lines, and never brings the worker down.
TEST(BadInput, GarbageAndTruncatedGatewayReplies) {
    const std::vector<std::string> replies = {
        "",                                                          // empty
        "<html><body>502 Bad Gateway</body></html>",                 // an error page
        "<?xml version=\"1.0\"?><item_get_response><item><title>T",  // cut off
        std::string("\x00\x01\xFF\xFE garbage", 13),                 // binary
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><item_get_response><item><title>\xE4\xB8"
        "</title></item></item_get_response>",  // broken UTF-8
    };
    std::size_t next = 0;
    std::mutex mutex;
    test::RawHttpServer server([&](const test::RawRequest&) {
        std::lock_guard lock(mutex);
        return test::RawHttpServer::reply(200, replies[next++ % replies.size()]);
    });
    Workspace workspace;
    SettingsValues settings;
    CredentialPool pool(std::vector<Credential>{{"k", "s"}});
    const CopyServices services{workspace, settings,
                                pool,      "127.0.0.1:" + std::to_string(server.port()),
                                "",        EngineLimits{10, 10}};
    int titled = 0;
    for (std::size_t i = 0; i < replies.size(); ++i) {
        WorkerContext worker(1);
        worker.credentials = CredentialCursor(1);
        const ItemReply reply = request_item(services, worker, "1");
        ASSERT_EQ(reply.outcome, RequestOutcome::answered);
        const ItemRecord record = read_item_record(services, worker, reply.document, 1, 1);
        titled += !record.title.empty();
    }
    // Only the broken UTF-8 reply still carries a title: its two bytes read
    // as "??", which the title cleaning turns into blanks. The cut-off reply
    // gives none.
    EXPECT_EQ(titled, 1);
    EXPECT_EQ(workspace.log.lines().size(), 4 * replies.size());
}

// A folder that cannot be written (read-only, or a file where the folder
// should be; root writes into read-only folders, so the file stands in).
TEST(BadInput, APackageFolderThatCannotBeWrittenIsReported) {
    test::TempFolder folder;
    ASSERT_TRUE(write_whole_file(folder.file("not-a-folder"), "x"));
    EXPECT_FALSE(make_folder(folder.file("not-a-folder")));
    EXPECT_FALSE(
        write_package("row\r\n", folder.file("not-a-folder/items.csv"), PackageLayout::v4));
    EXPECT_FALSE(write_whole_file(folder.file("not-a-folder/p.tbi"), "x"));
}

// A full disk: the process may not write more than a few kilobytes.
TEST(BadInput, AFullDiskLeavesTheOldPackageWhole) {
    test::TempFolder folder;
    const std::string path = folder.file("items.csv");
    ASSERT_TRUE(write_package("old row\r\n", path, PackageLayout::v5));
    std::string before;
    ASSERT_TRUE(read_whole_file(path, before));

    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const bool written = write_package(std::string(100000, 'x'), path, PackageLayout::v5).ok();
    const bool picture = write_whole_file(folder.file("p.tbi"), std::string(100000, 'y')).ok();
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(written);
    EXPECT_FALSE(picture);
    std::string after;
    ASSERT_TRUE(read_whole_file(path, after));
    EXPECT_EQ(after, before);  // the earlier package is intact
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
        ++files;
    EXPECT_EQ(files, 1u);  // the package alone: no temporary file, no cut picture
}

TEST(BadInput, ListFilesOfTheWrongEncodingOrShape) {
    // A list saved as UTF-8 instead of GBK: every line still splits into its
    // four fields; the texts are read as GBK bytes, as the program reads all.
    const std::string utf8 = "名称||1||2.00||http://x/1\r\n";
    const auto rows = parse_list_text(utf8);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][column_id], "1");
    // Binary junk, lone CRs, a header line, very long lines.
    const std::string junk =
        std::string("\x00\xFF||\r", 5) + "a||b\r\r\n" + std::string(100000, 'z') + "||1||2||3\n";
    const auto junk_rows = parse_list_text(junk);
    ASSERT_EQ(junk_rows.size(), 1u);
    EXPECT_EQ(junk_rows[0][column_name].size(), 100000u);
}

TEST(BadInput, SavePathsAndAddressesOfOddForms) {
    for (const char* chosen : {"/", "/shop/", "/shop/.", "/shop/..", "/x/.hidden"}) {
        const SavePathChoice choice = choose_save_path(chosen);
        EXPECT_FALSE(choice.accepted) << chosen;
        EXPECT_EQ(choice.refusal.message, gbk("请检查文件名是否正确！"));
    }
}

}  // namespace
}  // namespace corvena
