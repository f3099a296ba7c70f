/*
 * Downloads description and item pictures from a server inside the test and checks what a run
 * leaves behind: the rewritten record, the files on disk, the log lines and the paths the server
 * was asked for. The Pictures fixture holds the server, a temporary folder, the workspace, the
 * settings and one worker; a test adjusts the settings, builds a record and calls a download
 * function with services(). The package folder must exist before that call. The test of https
 * addresses uses the sandbox marketplace instead, and the last two tests need no server at all.
 */
#include "engine/item_pictures.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#include "engine/data_package.h"
#include "engine/item_reply.h"
#include "sandbox/marketplace.h"
#include "sandbox/pictures.h"
#include "support/gbk_literal.h"
#include "support/python_csv.h"
#include "support/raw_http_server.h"
#include "support/temp_folder.h"
#include "util/file_io.h"
#include "util/md5_hex.h"
#include "util/picture_naming.h"
#include "web/tls_trust.h"
#include "workspace/package_location.h"

namespace corvena {
namespace {

using test::gbk;
using test::RawHttpServer;

// The length is given because the bytes hold zeros, where a string built from the literal alone
// would end: after 4 of these 12 bytes.
const std::string jpeg_bytes("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01", 12);
const std::string png_bytes("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR", 16);

// Pictures by path: "missing" answers 404, "empty" an empty body, "flaky"
// fails its second read only; others JPEG or PNG bytes.
class PictureServer {
  public:
    PictureServer()
        : server_([this](const test::RawRequest& request) {
              const std::string line = request.request_line();
              // The target lies between the method and the last space. In "GET /a.jpg HTTP/1.1"
              // that space is at 10, so 10 - 4 = 6 characters from position 4 give "/a.jpg".
              const std::string target = line.substr(4, line.rfind(' ') - 4);
              int seen;
              {
                  // The list and the count change under one lock, so each request gets its own
                  // number for the flaky rule even if requests come at the same time.
                  std::lock_guard lock(mutex_);
                  targets_.push_back(target);
                  seen = ++reads_[target];
              }
              // For a description picture the reads are type, download, retry; failing the second
              // one makes the download fail and the retry succeed.
              if (target.find("missing") != std::string::npos ||
                  (target.find("flaky") != std::string::npos && seen == 2))
                  return RawHttpServer::reply(404, "no");
              if (target.find("empty") != std::string::npos) return RawHttpServer::reply(200, "");
              return RawHttpServer::reply(
                  200, target.find(".png") != std::string::npos ? png_bytes : jpeg_bytes);
          }) {}
    std::string host() const { return "127.0.0.1:" + std::to_string(server_.port()); }
    std::vector<std::string> targets() const {
        std::lock_guard lock(mutex_);
        return targets_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> targets_;  // guarded by mutex_
    std::map<std::string, int> reads_;  // guarded by mutex_
    // Declared last, so it is built after the mutex and the lists its handler uses, and destroyed
    // before them.
    RawHttpServer server_;
};

class Pictures : public ::testing::Test {
  protected:
    Pictures() {
        workspace.package.set_save_path(folder.path() + "/items.csv");
        make_folder(package_folder());  // the job makes it when it starts
        // The server's bytes are picture headers, not pictures: the rules of
        // names, lists and descriptions are tested with fitting off, as the
        // pictures are read (fitted_pictures_test fits real ones).
        settings.update([](CopySettings& s) { s.pictures.fit = false; });
    }

    CopyServices services() { return {workspace, settings, pool, "", "", EngineLimits{10, 10}}; }
    std::string package_folder() const { return folder.path() + "/items"; }
    std::string a(const std::string& path) const { return pictures.host() + path; }
    // Lines holding `text` among the lines from number `from` on.
    int count_lines(const std::string& text, std::size_t from = 0) const {
        // `from` is the log length noted before a run, so that lines of earlier runs in the same
        // test are not counted.
        const std::vector<std::string> lines = workspace.log.lines();
        int n = 0;
        for (std::size_t i = from; i < lines.size(); ++i)
            n += lines[i].find(text) != std::string::npos;
        return n;
    }
    ItemRecord describe(const std::string& desc) {
        ItemRecord record;
        // The folder of the description pictures is named after the title: the spaces, ".", "/"
        // and "%" are removed, and "新款 T恤 1.0/2%" becomes "新款T恤102".
        record.title = gbk("新款 T恤 1.0/2%");
        record.desc = desc;
        return record;
    }

    // Members are destroyed in reverse order: the worker first and this server last, so the
    // worker's connections are gone before the server is.
    PictureServer pictures;
    test::TempFolder folder;
    Workspace workspace;
    SettingsValues settings;
    CredentialPool pool;
    WorkerContext worker{3};
};

// One picture can be read and two cannot, and the mode decides what becomes of the two: keep
// leaves their remote addresses, remove empties them at once, retry reads again and empties them
// when that fails too.
TEST_F(Pictures, FailureModesForUnreadableDescriptionPictures) {
    const std::string desc = "<p><IMG src=\"\"http://" + a("/imgextra/taobao/a.jpg") +
                             "\"\"></p><img  src=\"\"http://" + a("/missing/b.jpg") +
                             "\"\" /><table background=\"\"http://" + a("/missing/c.gif") + "\"\">";
    const std::string folder_name = gbk("新款T恤102");
    // Joined with the system's separator: "\\" on Windows.
    const std::string saved = package_folder() + path_separator + folder_name + path_separator +
                              md5_hex(a("/imgextra/taobao/a.jpg"), true) + ".jpg";
    const std::string good = "<p><IMG src=\"\"file:///" + saved + "\"\"></p>";
    struct Case {
        FailureHandling mode;
        std::string desc;
        // How many log lines of each kind to expect. The two images and the one background are
        // numbered apart, so the failed retry counted here, 1/1, is the background's; the missing
        // image is 2/2.
        int deleted, retrying, retry_failed;
    } cases[] = {
        {FailureHandling::keep,
         good + "<img  src=\"\"http://" + a("/missing/b.jpg") +
             "\"\" /><table background=\"\"http://" + a("/missing/c.gif") + "\"\">",
         0, 0, 0},
        {FailureHandling::remove, good + "<img  src=\"\"\"\" /><table background=\"\"\"\">", 2, 0,
         0},
        {FailureHandling::retry, good + "<img  src=\"\"\"\" /><table background=\"\"\"\">", 0, 2,
         1},
    };
    for (const Case& c : cases) {
        settings.set_saved_failure_handling(c.mode);
        const std::size_t from = workspace.log.lines().size();
        ItemRecord record = describe(desc);
        ASSERT_TRUE(download_description_pictures(services(), worker, 2, 9, record));
        EXPECT_EQ(record.desc, c.desc) << static_cast<int>(c.mode);
        EXPECT_EQ(
            count_lines(gbk(" 线程：3  第:2/9 个宝贝 描述图片 字节集为0 已经删除 2/2\r\n"), from),
            c.deleted > 0);
        EXPECT_EQ(count_lines(gbk(" 个宝贝 描述图片 字节集为0 已经删除 "), from), c.deleted);
        EXPECT_EQ(count_lines(gbk(" 个宝贝 描述图片 字节集为0 正在重新下载 "), from), c.retrying);
        EXPECT_EQ(count_lines(gbk(" 线程：3  第:2/9 个宝贝 描述图片 字节集为0 "
                                  "重新下载失败===已经删除图片 1/1\r\n"),
                              from),
                  c.retry_failed);
        std::string bytes;
        ASSERT_TRUE(read_whole_file(native_path(saved), bytes));
        EXPECT_EQ(bytes, jpeg_bytes);
    }
    EXPECT_EQ(count_lines(gbk(" 线程：3  正在下载第:2/9 个宝贝 描述图片 2/2\r\n")), 3);
}

// A stop before any of an item's picture reads ends the item unfinished:
// nothing is read after it, and the item is not taken as copied.
TEST_F(Pictures, AStopBeforeAnyPictureReadLeavesTheItemUnfinished) {
    settings.set_saved_failure_handling(FailureHandling::retry);
    // Answered with 200 and no bytes, so the type read and the download are followed by a retry.
    const std::string empty = "<IMG src=\"\"http://" + a("/imgextra/taobao/empty.jpg") + "\"\">";
    // Description: its type, its download, the retry of an empty one (the
    // only-Taobao setting reads twice, without retry). Item pictures: two
    // main, one of a property.
    struct Case {
        bool description, taobao_only;
        int reads;      // before the stop
        bool finished;  // every read made
    } cases[] = {{true, false, 0, false},  {true, false, 1, false},  {true, false, 2, false},
                 {true, false, 3, true},   {true, true, 1, false},   {true, true, 2, true},
                 {false, false, 0, false}, {false, false, 1, false}, {false, false, 2, false},
                 {false, false, 3, true}};
    for (const Case& c : cases) {
        settings.update([&](CopySettings& s) { s.taobao_only = c.taobao_only; });
        int allowed = c.reads;
        // Asked before a picture read; false stops the item. With `allowed` at 2 it says yes twice
        // and then no from there on, as the count keeps falling below zero.
        worker.pause_point = [&] { return allowed-- > 0; };
        const std::size_t before = pictures.targets().size();
        ItemRecord record = describe(empty);
        record.main_pictures = {{"http://" + a("/bao/1.jpg"), ""},
                                {"http://" + a("/bao/2.jpg"), ""}};
        record.property_pictures = {{"http://" + a("/bao/p.jpg"), "1627207:28301"}};
        const bool done = c.description
                              ? download_description_pictures(services(), worker, 1, 1, record)
                              : download_item_pictures(services(), worker, 1, 1, record);
        EXPECT_EQ(done, c.finished) << c.description << c.taobao_only << c.reads;
        // The number of new requests must match exactly: one more would mean a read after the
        // stop.
        EXPECT_EQ(pictures.targets().size() - before, static_cast<std::size_t>(c.reads))
            << c.description << c.taobao_only << c.reads;
    }
}

TEST_F(Pictures, QuotesInFolderNamesKeepTheRowReadable) {
    // A title and a package folder with quotes: the rewritten addresses sit in
    // a quoted column and must double them like every other quote there.
    const std::string quoted_folder = folder.path() + "/q\"x";
    ASSERT_TRUE(make_folder(quoted_folder));
    // Moves the package into a folder with a quote in its name; the fixture made the default
    // package folder only, so this one is made here.
    workspace.package.set_save_path(quoted_folder + "/items.csv");
    ASSERT_TRUE(make_folder(quoted_folder + "/items"));
    ItemRecord record =
        describe("<p><IMG src=\"\"http://" + a("/imgextra/taobao/a.jpg") + "\"\"></p>");
    record.title = gbk("他说\"好,坏");
    record.num_iid = "1";
    ASSERT_TRUE(download_description_pictures(services(), worker, 1, 1, record));
    ASSERT_NE(record.desc.find("file:///"), std::string::npos);
    for (PackageLayout layout : {PackageLayout::v4, PackageLayout::v5}) {
        const std::string path = folder.file("read.csv");
        ASSERT_TRUE(write_package(format_row(record, layout, "h"), path, layout));
        const auto rows = test::read_with_python_csv(path, true);
        // Python's csv module reads the row back. A quote left single could end the column early
        // and change the number of columns, 46 in v4 and 47 in v5.
        EXPECT_EQ(rows.back().size(), layout == PackageLayout::v4 ? 46u : 47u);
    }
}

TEST_F(Pictures, ARetryThatSucceedsRewritesTheAddress) {
    settings.set_saved_failure_handling(FailureHandling::retry);
    // The first read tells the type, the second gets 404, the third gets the PNG. The address sits
    // in an attribute named x and is found all the same.
    ItemRecord record = describe("<IMG x=\"\"http://" + a("/imgextra/taobao/flaky.png") + "\"\">");
    ASSERT_TRUE(download_description_pictures(services(), worker, 1, 1, record));
    EXPECT_NE(record.desc.find("file:///"), std::string::npos);
    EXPECT_NE(record.desc.find(".png"), std::string::npos);
    EXPECT_EQ(count_lines(gbk("正在重新下载")), 1);
    EXPECT_EQ(pictures.targets().size(), 3u);  // type, download, retry
}

TEST_F(Pictures, OnlyTaobaoSpaceSkipsOtherAddressesAndKeepsFailedOnes) {
    settings.update([](CopySettings& s) { s.taobao_only = true; });
    // With taobao_only this choice has no effect: remove is set, yet the picture that fails gets a
    // rewritten address to an empty file, and no line about empty bytes is logged.
    settings.set_saved_failure_handling(FailureHandling::remove);
    ItemRecord record =
        describe("<IMG a=\"\"http://" + a("/other/x.jpg") + "\"\"><IMG b=\"\"http://" +
                 a("/imgextra/taobao/missing.jpg") + "\"\">");
    ASSERT_TRUE(download_description_pictures(services(), worker, 1, 1, record));
    EXPECT_EQ(count_lines(gbk("个宝贝 描述图片 1/2  非淘宝空间图片 已跳过\r\n")), 1);
    EXPECT_NE(record.desc.find("http://" + a("/other/x.jpg")), std::string::npos);
    // The Taobao picture that could not be read still becomes a (empty) file.
    const std::string name =
        md5_hex(a("/imgextra/taobao/missing.jpg"), true) + "." + picture_type("");
    // The failed type read leaves no bytes to look at, so the ending is what picture_type gives
    // for empty ones.
    EXPECT_NE(record.desc.find(name), std::string::npos);
    // Filled beforehand, so that reading an empty file can be told from leaving `bytes` untouched.
    std::string bytes = "x";
    EXPECT_TRUE(read_whole_file(
        native_path(package_folder() + "/" + gbk("新款T恤102") + "/" + name), bytes));
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(count_lines(gbk("字节集为0")), 0);
}

TEST_F(Pictures, ChineseCharactersAreFetchedPercentEncodedInGbk) {
    const std::string chinese = a("/imgextra/taobao/") + gbk("图片") + "1.jpg?x=1&amp;y=2";
    const std::string plain = a("/imgextra/taobao/p.jpg?x=1&amp;y=2");
    ItemRecord record =
        describe("<IMG s=\"\"http://" + chinese + "\"\"><IMG s=\"\"http://" + plain + "\"\">");
    ASSERT_TRUE(download_description_pictures(services(), worker, 1, 1, record));
    const std::vector<std::string> targets = pictures.targets();
    ASSERT_EQ(targets.size(), 4u);
    // The type read goes to the address as written, "amp;" removed (the plain
    // read escapes the GBK bytes itself); the download keeps "amp;".
    EXPECT_EQ(targets[0], "/imgextra/taobao/%CD%BC%C6%AC1.jpg?x=1&y=2");
    EXPECT_EQ(targets[1], "/imgextra/taobao/%CD%BC%C6%AC1.jpg?x=1&amp;y=2");
    // The address without Chinese characters is downloaded without "amp;", unlike the one above;
    // index 3 is its download, after its type read.
    EXPECT_EQ(targets[3], "/imgextra/taobao/p.jpg?x=1&y=2");
    // The name comes from the MD5 of the address as written, with its GBK bytes and "amp;", not
    // from the encoded path.
    EXPECT_NE(record.desc.find(md5_hex(chinese, true) + ".jpg"), std::string::npos);
}

TEST_F(Pictures, ItemPicturesAndThePictureList) {
    std::string xml = "<item_get_response><item><item_imgs>";
    for (const char* p : {"/bao/1.jpg", "/missing/2.jpg", "/bao/3.png"})
        xml += "<item_img><url>http://" + a(p) + "</url></item_img>";
    xml += "</item_imgs><prop_imgs>";
    // Both properties use the same address, and each must still get an entry and a file of its
    // own.
    for (int k = 1; k <= 2; ++k)
        xml += "<prop_img><properties>1627207:2830" + std::to_string(k) +
               "</properties><url>http://" + a("/bao/p.jpg") + "</url></prop_img>";
    xml += "</prop_imgs></item></item_get_response>";
    XmlDocument reply;
    ASSERT_TRUE(reply.load(xml));
    settings.set_saved_layout(PackageLayout::v4);
    settings.update([](CopySettings& s) { s.layout = PackageLayout::v4; });

    ItemRecord record = map_item_reply(reply, settings.get());
    record.title = "T";
    record.num_iid = "42";
    ASSERT_TRUE(download_item_pictures(services(), worker, 5, 8, record));
    std::vector<std::string> entries;
    // Cuts the list after each "|;". The loop relies on every entry ending so, the last one too.
    for (std::size_t at = 0; at < record.picture.size();) {
        const std::size_t end = record.picture.find("|;", at) + 2;
        entries.push_back(record.picture.substr(at, end - at));
        at = end;
    }
    ASSERT_EQ(entries.size(), 5u);
    // What follows the 32-character file name. In v4 a main picture has 0 and its position, a
    // property picture 1, 0 and its property. The v5 run below expects 1 and 2 as the first number
    // in their place.
    const char* endings[] = {":0:0:|;", ":0:1:|;", ":0:2:|;", ":1:0:1627207:28301|;",
                             ":1:0:1627207:28302|;"};
    std::set<std::string> names;
    for (std::size_t i = 0; i < 5; ++i) {
        ASSERT_EQ(entries[i].size(), 32 + std::string(endings[i]).size());
        EXPECT_EQ(entries[i].substr(32), endings[i]);
        const std::string name = entries[i].substr(0, 32);
        names.insert(name);
        std::string bytes;
        EXPECT_TRUE(read_whole_file(package_folder() + "/" + name + ".tbi", bytes));
        EXPECT_EQ(bytes.empty(), i == 1);  // the missing picture is an empty file
    }
    EXPECT_EQ(names.size(), 5u);
    EXPECT_EQ(count_lines(gbk("  开始下载 第：5/8  个宝贝   宝贝主图数据！\r\n")), 1);
    EXPECT_EQ(count_lines(gbk("  正在下载 第：2/3  张 宝贝主图数据... \r\n")), 1);
    EXPECT_EQ(count_lines(gbk("  下载完毕 第：5/8  个宝贝   销售属性图片数据！\r\n")), 1);
    EXPECT_EQ(count_lines(gbk("  正在下载 第：2/2  张 销售属性图片数据... \r\n")), 1);
    // Main pictures give 5 lines (start, three downloads, end) and property pictures 4, so 9 in
    // all; the missing picture adds none.
    EXPECT_EQ(workspace.log.lines().size(), 9u);

    settings.set_saved_layout(PackageLayout::v5);
    settings.update([](CopySettings& s) { s.layout = PackageLayout::v5; });
    ASSERT_TRUE(download_item_pictures(services(), worker, 5, 8, record));
    // The entry at the front is a v5 one, so the second run replaced the list instead of adding to
    // it.
    EXPECT_EQ(record.picture.substr(32, 7), ":1:0:|;");
    EXPECT_NE(record.picture.find(":2:0:1627207:28301|;"), std::string::npos);
}

// With several pictures in flight, an item's lines come in the order one
// picture at a time gave them: each picture's "图片没有写入" line after the
// next picture's "正在下载" line, the last one before "下载完毕".
TEST_F(Pictures, RefusedPicturesAreSaidWhereOneAtATimeSaidThem) {
    // Squared, the server's picture headers cannot be decoded: each is refused.
    settings.update([](CopySettings& s) {
        s.pictures.fit = true;
        s.pictures.square = true;
    });
    ItemRecord record;
    record.title = "T";
    record.num_iid = "42";
    record.main_pictures = {{"http://" + a("/bao/1.jpg"), ""}, {"http://" + a("/bao/2.jpg"), ""}};
    record.property_pictures = {{"http://" + a("/bao/p.jpg"), "1627207:28301"}};
    ASSERT_TRUE(download_item_pictures(services(), worker, 5, 8, record));
    std::vector<std::string> names;
    for (std::size_t at = 0; at < record.picture.size(); at = record.picture.find("|;", at) + 2)
        names.push_back(record.picture.substr(at, 32));
    ASSERT_EQ(names.size(), 3u);
    std::vector<std::string> seen;
    const std::string refused = gbk(" 线程：3 图片没有写入：");
    for (const std::string& line : workspace.log.lines()) {
        // Drops the part before the first space, which is not compared. Of a refused line just the
        // picture's name is kept, as the reason after it is not under test.
        const std::string text = line.substr(line.find(' '));
        seen.push_back(text.starts_with(refused) ? "refused " + text.substr(refused.size(), 32)
                                                 : text);
    }
    // The order reaches across the two groups: the second main picture's refusal appears after the
    // property picture's download line, since that is the next picture.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        gbk("  开始下载 第：5/8  个宝贝   宝贝主图数据！\r\n"),
                        gbk("  正在下载 第：1/2  张 宝贝主图数据... \r\n"),
                        gbk("  正在下载 第：2/2  张 宝贝主图数据... \r\n"),
                        "refused " + names[0],
                        gbk("  下载完毕 第：5/8  个宝贝   宝贝主图数据！\r\n"),
                        gbk("  开始下载 第：5/8  个宝贝   销售属性图片数据！\r\n"),
                        gbk("  正在下载 第：1/1  张 销售属性图片数据... \r\n"),
                        "refused " + names[1],
                        "refused " + names[2],
                        gbk("  下载完毕 第：5/8  个宝贝   销售属性图片数据！\r\n"),
                    }));
    EXPECT_EQ(worker.failed_picture_writes, 3);
}

// Description pictures written with https, in any letter case, and with
// "//" (read over https), next to http ones; the sandbox serves both ports.
TEST_F(Pictures, HttpsAndProtocolRelativeDescriptionPictures) {
    sandbox::SandboxOptions options = sandbox::over_tls();
    options.catalog.items = 4;
    sandbox::Marketplace market(options);
    // The sandbox brings its own certificate authority, which has to be trusted for the https
    // reads to succeed; it is taken back after the download so that later tests do not run with
    // it.
    set_extra_trusted_cas(market.host_settings().ca_file);
    const std::string t = "127.0.0.1:" + std::to_string(market.tls_port());
    const std::string h = "127.0.0.1:" + std::to_string(market.port());
    settings.set_saved_failure_handling(FailureHandling::remove);
    ItemRecord record =
        describe("<p><IMG src=\"\"https://" + t + "/imgextra/taobao/a.jpg\"\"></p>" +
                 "<img src=\"\"//" + t + "/imgextra/taobao/b.png\"\" />" +
                 // The same picture twice: "//" is read over https from the http port
                 // and fails; only its own text goes, the http one stays to be read.
                 "<IMG src=\"\"//" + h + "/imgextra/taobao/f.png\"\">" +
                 "<IMG alt=\"\"x\"\" src=\"\"http://" + h + "/imgextra/taobao/f.png\"\">" +
                 "<IMG src=\"\"HTTPS://" + t + "/missing/c.jpg\"\">" + "<table background=\"\"//" +
                 t + "/imgextra/taobao/d.gif\"\">" + "<table background=\"\"http://" + h +
                 "/imgextra/taobao/e.gif\"\">");
    ASSERT_TRUE(download_description_pictures(services(), worker, 1, 1, record));
    set_extra_trusted_cas("");
    worker.pictures = PictureClient();  // its open connections end before the server does

    const std::string folder_path = package_folder() + "/" + gbk("新款T恤102") + "/";
    // Named by the address after its scheme, as http pictures are.
    auto file = [&](const std::string& address) {
        return folder_path + md5_hex(address, true) + address.substr(address.size() - 4);
    };
    // Two addresses end up empty: "//" with the http port, and the missing picture. The http twin
    // of the first is rewritten, so removing one must go by its full text and not by the part they
    // share.
    EXPECT_EQ(record.desc,
              "<p><IMG src=\"\"file:///" + file(t + "/imgextra/taobao/a.jpg") +
                  "\"\"></p><img src=\"\"file:///" + file(t + "/imgextra/taobao/b.png") +
                  "\"\" /><IMG src=\"\"\"\"><IMG alt=\"\"x\"\" src=\"\"file:///" +
                  file(h + "/imgextra/taobao/f.png") +
                  "\"\"><IMG src=\"\"\"\"><table background=\"\"file:///" +
                  file(t + "/imgextra/taobao/d.gif") + "\"\"><table background=\"\"file:///" +
                  file(h + "/imgextra/taobao/e.gif") + "\"\">");
    for (const std::string& address :
         {t + "/imgextra/taobao/a.jpg", t + "/imgextra/taobao/b.png", h + "/imgextra/taobao/f.png",
          t + "/imgextra/taobao/d.gif", h + "/imgextra/taobao/e.gif"}) {
        std::string bytes;
        EXPECT_TRUE(read_whole_file(native_path(file(address)), bytes)) << address;
        // The sandbox makes the expected bytes from the path, so equal bytes show that each file
        // holds the picture of its own address.
        EXPECT_EQ(bytes, sandbox::picture_bytes(address.substr(address.find('/')))) << address;
    }
    int over_tls = 0;
    for (const sandbox::LoggedRequest& r : market.requests())
        over_tls += r.tls;
    // Four pictures with two reads each; c is missing, but its two requests still reach the server
    // over TLS. The failed "//" read of f.png is not among them.
    EXPECT_EQ(over_tls, 8);  // type read and download of a, b, c and d
    EXPECT_EQ(count_lines(gbk(" 个宝贝 描述图片 字节集为0 已经删除 ")), 2);
}

// The folder name is cut to 160 bytes after unwanted characters are removed. "x. /" before 100
// two-byte characters shows the order: removing first leaves x and 79 characters, 159 bytes, while
// cutting first would keep 4 + 78 * 2 = 160 bytes and end with 78.
TEST(DescriptionFolderName, CutToWholeCharactersAfterTheRemovals) {
    auto times = [](const std::string& piece, int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += piece;
        return text;
    };
    const std::string zhong = gbk("中");
    struct Case {
        const char* name;
        std::string title, folder;
    } cases[] = {
        {"short", gbk("新款/T恤.1 %2\\"), gbk("新款T恤12")},
        // Byte 160 would be the first byte of the 80th character: 159 bytes stay.
        {"cut inside a character", "x" + times(zhong, 100), "x" + times(zhong, 79)},
        {"cut between characters", times(zhong, 100), times(zhong, 80)},
        {"removals come first", "x. /" + times(zhong, 100), "x" + times(zhong, 79)},
#ifdef _WIN32
        // Left, the folder could not be made: its pictures kept remote addresses.
        {"what Windows names cannot hold", gbk("纯棉\"经典\":3\t<a>|b?*\x01"), gbk("纯棉经典3ab")},
#else
        {"what Windows names cannot hold", gbk("纯棉\"经典\":3\t<a>|b?*"),
         gbk("纯棉\"经典\":3\t<a>|b?*")},
#endif
    };
    // The last case has one expectation for Windows, where quotes, colon, tab, angle brackets,
    // bar, question mark, star and a control byte are dropped, and another elsewhere, where the
    // punctuation and the tab stay.
    for (const Case& c : cases)
        EXPECT_EQ(description_folder_name(c.title), c.folder) << c.name;
}

// Five threads ask for 400 values each. The set keeps equal values once, so a size of 2000 means
// that none came twice.
TEST(UniqueMillisecond, NeverTheSameValueTwice) {
    std::mutex mutex;
    std::set<std::string> seen;
    std::vector<std::thread> threads;
    for (int t = 0; t < 5; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 400; ++i) {
                // Taken outside the lock, so that the calls can overlap; the lock guards the set
                // alone.
                const std::string value = unique_millisecond_text();
                std::lock_guard lock(mutex);
                seen.insert(value);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(seen.size(), 2000u);
}

}  // namespace
}  // namespace corvena
