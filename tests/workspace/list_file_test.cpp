/*
 * Checks how an item list is turned into text lines split at "||" and back, and what callers are
 * told when a file cannot be read or written. The parsing tests pass bytes straight to the parser,
 * while the export and import tests go through real files in a temporary folder. In a text line
 * the item's number comes second, but in an ItemRow it comes last, so expected rows look
 * reordered.
 */
#include "workspace/list_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/gbk_literal.h"
#include "support/temp_folder.h"
#include "util/file_io.h"

namespace corvena {
namespace {

using test::gbk;

TEST(ListFile, ReadsOnlyLinesOfFourPieces) {
    const std::string text =
        "a||1||2.00||http://x/1\r\n"
        "b||2||||http://x/2\n"   // empty price, LF only
        "c||3||4\r\n"            // three pieces
        "d||4||5||6||7\r\n"      // five
        "e||5||6||\r\n"          // empty last piece dropped: three
        "f||6||7||8||\r\n"       // four after the drop
        "\x81\x7C||7||8||9\r\n"  // 81 7C is one character: the split is after it
        "\r\n";
    const std::vector<ItemRow> rows = parse_list_text(text);
    // Lines a, b, f and the one starting with 81 7C give rows; the blank line and those with three
    // or five pieces do not.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (ItemRow{"a", "2.00", "http://x/1", "1"}));
    EXPECT_EQ(rows[1], (ItemRow{"b", "", "http://x/2", "2"}));
    EXPECT_EQ(rows[2], (ItemRow{"f", "7", "8", "6"}));
    EXPECT_EQ(rows[3], (ItemRow{"\x81\x7C", "8", "9", "7"}));
}

TEST(ListFiles, ExportAndImportRoundTrip) {
    test::TempFolder folder;
    ItemList list;
    list.append({"  " + gbk("名称一"), "1.00", "http://x/1", "11"});
    // Export turns each of the two line-break characters into a space, so a row stays on one line;
    // import then returns the two spaces, not the break.
    list.append({gbk("两行\r\n名称"), "", "http://x/2", "22"});  // a line break inside a field
    const FileOutcome exported = export_list(list.rows(), folder.file("list.txt"));
    EXPECT_TRUE(exported.ok);
    EXPECT_EQ(exported.message, gbk("宝贝列表已经成功导出！"));
    std::string bytes;
    ASSERT_TRUE(read_whole_file(folder.file("list.txt"), bytes));
    EXPECT_EQ(bytes, gbk("名称一||11||1.00||http://x/1\r\n两行  名称||22||||http://x/2\r\n"));

    Log log;
    ItemList imported;
    // An import replaces the list: the count below is 2, not 3.
    imported.append({"old", "", "", ""});
    const FileOutcome outcome = import_list(imported, folder.file("list.txt"), log);
    EXPECT_EQ(outcome.message, gbk("已经成功导入宝贝列表！"));
    EXPECT_EQ(outcome.title, gbk("温馨提示："));
    ASSERT_EQ(imported.count(), 2);
    EXPECT_EQ(imported.row(1), (ItemRow{gbk("两行  名称"), "", "http://x/2", "22"}));
    EXPECT_FALSE(export_list({}, folder.file("empty.txt")).ok);  // nothing, no message
}

TEST(ListFile, ReadAsTheUserWroteIt) {
    // "中" is D6 D0 in GBK; "五" has a UTF-8 form of three bytes that read as
    // GBK would swallow the "|" after it.
    const std::string gbk_line = gbk("中||1||2||a");
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t rows;
        std::vector<int> skipped;
        bool utf8;
    } cases[] = {
        {"GBK", gbk_line + "\r\n" + gbk_line + "\r\n", 2, {}, false},
        {"UTF-8 with a mark", "\xEF\xBB\xBF五||1||2||a\r\n五五||3||4||b\r\n", 2, {}, true},
        {"UTF-8 without a mark", "五||1||2||a\r\n品牌甲||3||4||b\r\n", 2, {}, true},
        {"bad lines numbered",
         gbk_line + "\r\n\r\nbroken line\r\n" + gbk_line + "\r\nx||y\r\n",
         2,
         {3, 5},
         false},
    };
    for (const Case& c : cases) {
        const ListFileRows read = read_list_file_text(c.bytes);
        EXPECT_EQ(read.rows.size(), c.rows) << c.name;
        EXPECT_EQ(read.skipped_lines, c.skipped) << c.name;
        EXPECT_EQ(read.was_utf8, c.utf8) << c.name;
        // Names come out as GBK whatever the file's encoding, and a leading mark must not stay in
        // the first name.
        if (c.utf8) {
            EXPECT_EQ(read.rows.at(0)[column_name], gbk("五")) << c.name;
        }
    }
}

TEST(ListFiles, FailuresKeepTheListAndSaySo) {
    test::TempFolder folder;
    Log log;
    ItemList list;
    list.append({"keep", "", "", "1"});
    const FileOutcome unreadable = import_list(list, folder.file("missing.txt"), log);
    EXPECT_FALSE(unreadable.ok);
    EXPECT_NE(unreadable.message.find(gbk("无法读取文件")), std::string::npos);
    EXPECT_EQ(list.count(), 1);
    // Export does not create missing folders, so this path fails.
    const FileOutcome unwritable = export_list(list.rows(), folder.file("no/folder/list.txt"));
    EXPECT_FALSE(unwritable.ok);
    EXPECT_NE(unwritable.message.find(gbk("无法写入文件")), std::string::npos);
}

}  // namespace
}  // namespace corvena
