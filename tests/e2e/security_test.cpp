// What the program must never do, whatever its input: show an app secret,
// put a file outside the package folder, read a giant reply into memory, or
// hand outside text to a shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "engine/completion_waiter.h"
#include "engine/copy_job.h"
#include "engine/item_pictures.h"
#include "sandbox/marketplace.h"
#include "sandbox/picture_samples.h"
#include "support/gbk_literal.h"
#include "support/raw_http_server.h"
#include "support/run_command.h"
#include "support/temp_folder.h"
#include "util/file_io.h"

namespace corvena {
namespace {

using test::gbk;

TEST(Security, AppSecretsAppearNowhere) {
    test::TempFolder home;
    // The demo collects and copies with the sandbox's pairs; its terminal,
    // log, package and options hold no secret.
    const std::string output = test::run_command(std::string(CORVENA_CLI) +
                                                 " demo --items 6 --verbose --home " + home.path())
                                   .output;
    EXPECT_NE(output.find("Copied 6 of 6"), std::string::npos) << output;
    EXPECT_EQ(output.find("sandbox-secret"), std::string::npos);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
        if (!entry.is_regular_file()) continue;
        std::string bytes;
        ASSERT_TRUE(read_whole_file(entry.path().string(), bytes));
        EXPECT_EQ(bytes.find("sandbox-secret"), std::string::npos) << entry.path();
    }
}

TEST(Security, TheProductStartsNoProcessAndCallsNoShell) {
    // Addresses reach the system's handler only through QDesktopServices,
    // which the window checks for http and https, and the sign-in's browser
    // and the Linux desktop's xdg-open (`sys::open_in_browser`: an argument
    // vector, no shell); nothing else
    // may start a process, so no outside text can reach a command line.
    const std::regex process_call(
        R"(\b(system|popen|fork|vfork|posix_spawnp?|exec[lv]p?e?)\s*\(|QProcess)");
    ASSERT_TRUE(std::regex_search("std::system (text.c_str());", process_call));
    int files = 0;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(CORVENA_PRODUCT_SOURCES)) {
        if (!entry.is_regular_file()) continue;
        std::string text;
        ASSERT_TRUE(read_whole_file(entry.path().string(), text));
        ++files;
        if (entry.path().filename() == "system_posix.cpp") {
            // The browser's start is the one allowed, and it reads no shell.
            const std::size_t start = text.find("bool open_in_browser(");
            ASSERT_NE(start, std::string::npos);
            const std::size_t end = text.find("\n}\n", start);
            const std::string browser = text.substr(start, end - start);
            EXPECT_NE(browser.find("::execvp(argv[0], argv.data())"), std::string::npos);
            EXPECT_EQ(browser.find("/bin/sh"), std::string::npos);
            text.erase(start, end - start);
        }
        std::smatch found;
        EXPECT_FALSE(std::regex_search(text, found, process_call))
            << entry.path() << ": " << found.str();
    }
    EXPECT_GT(files, 50);
}

TEST(Security, DescriptionPicturesStayInsideThePackageFolder) {
    test::RawHttpServer pictures([](const test::RawRequest&) {
        return test::RawHttpServer::reply(200, sandbox::tiny_jpeg());
    });
    test::TempFolder folder;
    Workspace workspace;
    workspace.package.set_save_path(folder.path() + "/package/items.csv");
    make_folder(folder.path() + "/package");
    make_folder(folder.path() + "/package/items");
    SettingsValues settings;
    CredentialPool pool;
    const CopyServices services{workspace, settings, pool, "", "", EngineLimits{10, 10}};
    WorkerContext worker(1);
    const std::string address = "127.0.0.1:" + std::to_string(pictures.port()) + "/p.jpg";
    for (const std::string& title :
         {std::string("../../escape"), std::string("/etc/evil"), std::string(".."),
          std::string("a/../../b\\..\\c"), std::string(10000, 'x'),
          gbk("很长的标题") + std::string(5000, '.'),
          std::string(300, '\xB0') /* a lead byte run */}) {
        ItemRecord record;
        record.title = title;
        record.desc = "<IMG s=\"\"http://" + address + "\"\">";
        ASSERT_TRUE(download_description_pictures(services, worker, 1, 1, record));
        EXPECT_NE(record.desc.find("file:///"), std::string::npos) << title.substr(0, 40);
        // The rewritten address names a file that exists.
        const std::size_t at = record.desc.find("file:///") + 8;
        const std::string file = record.desc.substr(at, record.desc.find("\"\"", at) - at);
        EXPECT_TRUE(std::filesystem::exists(native_path(file))) << file.substr(0, 80);
    }
    // Nothing was made beside the package folder.
    std::vector<std::string> top;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        top.push_back(entry.path().filename().string());
    EXPECT_EQ(top, std::vector<std::string>{"package"});
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(folder.path() + "/package"))
        EXPECT_TRUE(entry.path().string().starts_with(folder.path() + "/package/items"))
            << entry.path();
}

TEST(Security, AGiantPictureCountsAsFailedAndIsSaidOnce) {
    // The gateway and the pictures from one server: every item has one main
    // picture whose body never ends.
    const std::string item_xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?><item_get_response><item><title>T</title>"
        "<item_imgs><item_img><url>http://{host}/endless.jpg</url></item_img></item_imgs>"
        "</item></item_get_response>";
    std::string host;
    test::RawHttpServer server([&](const test::RawRequest& request) {
        if (request.request_line().find("/endless.jpg") != std::string::npos)
            return test::RawReply{"HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n\r\n",
                                  test::RawReply::Then::endless};
        std::string xml = item_xml;
        xml.replace(xml.find("{host}"), 6, host);
        return test::RawHttpServer::reply(200, xml);
    });
    host = "127.0.0.1:" + std::to_string(server.port());
    test::TempFolder folder;
    Workspace workspace;
    workspace.package.set_save_path(folder.path() + "/items.csv");
    for (int i = 0; i < 2; ++i)
        workspace.items.append({"T", "", "", std::to_string(i + 1)});
    SettingsValues settings;
    CredentialPool pool(std::vector<Credential>{{"k", "s"}});
    CompletionWaiter observer;
    CopyCommands commands({workspace, settings, pool, host, "", EngineLimits{60, 60}}, observer);
    commands.start_copy_job();
    ASSERT_EQ(observer.wait_for(1, std::chrono::seconds(120)).size(), 1u);
    commands.wait_for_workers();
    int said = 0;
    for (const std::string& line : workspace.log.lines())
        said +=
            line.find(gbk("  有下载内容超过 256 MB，已按下载失败处理\r\n")) != std::string::npos;
    EXPECT_EQ(said, 1);
    // The pictures are saved empty, never half of an endless body.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path() + "/items"))
        EXPECT_EQ(std::filesystem::file_size(entry.path()), 0u) << entry.path();
}

}  // namespace
}  // namespace corvena
