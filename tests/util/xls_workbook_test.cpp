#include "util/xls_workbook.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/gbk_literal.h"
#include "support/run_command.h"
#include "support/temp_folder.h"
#include "util/gbk_text.h"

namespace corvena {
namespace {

using test::gbk;

// Reads a workbook with xlrd (Debian's, beside the system Python): every cell
// as "type:format:value" lines.
std::string read_with_xlrd(const std::string& path) {
    const std::string command =
        "/usr/bin/python3 -c \"import sys, xlrd\n"
        "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
        "s = b.sheet_by_index(0)\n"
        "out = [str(b.nsheets), str(s.nrows)]\n"
        "for r in range(s.nrows):\n"
        "    for c in range(s.ncols):\n"
        "        cell = s.cell(r, c)\n"
        "        fmt = b.format_map[b.xf_list[cell.xf_index].format_key].format_str\n"
        "        out.append('%d:%s:%s' % (cell.ctype, fmt, cell.value))\n"
        "sys.stdout.buffer.write('\\n'.join(out).encode('utf-8'))\" " +
        path;
    return test::run_command(command).output;
}

TEST(XlsWorkbook, TextCellsReadBackWithXlrd) {
    test::TempFolder folder;
    const SheetRow header{gbk("宝贝名称"), gbk("宝贝价格"), gbk("宝贝地址")};
    ASSERT_TRUE(
        write_text_workbook(folder.file("temp.xls"), header,
                            {{gbk("衬衫 \"A\", 1"), "12.50", "http://x/1"}, {"", "007", ""}}));
    EXPECT_EQ(read_with_xlrd(folder.file("temp.xls")),
              "1\n3\n1:@:宝贝名称\n1:@:宝贝价格\n1:@:宝贝地址\n"
              "1:@:衬衫 \"A\", 1\n1:@:12.50\n1:@:http://x/1\n1:@:\n1:@:007\n1:@:");
    // An empty list: the header row alone; an existing file is replaced.
    ASSERT_TRUE(write_text_workbook(folder.file("temp.xls"), header, {}));
    EXPECT_EQ(read_with_xlrd(folder.file("temp.xls")),
              "1\n1\n1:@:宝贝名称\n1:@:宝贝价格\n1:@:宝贝地址");
}

TEST(XlsWorkbook, TenThousandRows) {
    test::TempFolder folder;
    std::vector<SheetRow> rows;
    for (int i = 0; i < 10000; ++i)
        rows.push_back({gbk("宝贝") + std::to_string(i), std::to_string(i) + ".00",
                        "http://x/" + std::to_string(i)});
    ASSERT_TRUE(write_text_workbook(folder.file("big.xls"), {"a", "b", "c"}, rows));
    const std::string out = read_with_xlrd(folder.file("big.xls"));
    ASSERT_TRUE(out.starts_with("1\n10001\n")) << out.substr(0, 400);
    EXPECT_TRUE(out.ends_with("1:@:宝贝9999\n1:@:9999.00\n1:@:http://x/9999"));
}

// Reads every sheet with xlrd: per sheet its row count, its first row, its
// last row, and for each cell longer than 100 characters its row, column and
// length, with whether it is the text `long_text` + "|" separated pieces
// expect.
std::string sheets_with_xlrd(const std::string& path) {
    const std::string command =
        "/usr/bin/python3 -c \"import sys, xlrd\n"
        "b = xlrd.open_workbook(sys.argv[1])\n"
        "out = []\n"
        "for s in b.sheets():\n"
        "    out.append('%s %d [%s] [%s]' % (s.name, s.nrows, '|'.join(s.row_values(0)),"
        " '|'.join(s.row_values(s.nrows - 1))))\n"
        "    for r in range(s.nrows):\n"
        "        for c in range(s.ncols):\n"
        "            v = s.cell_value(r, c)\n"
        "            if len(v) > 100: out.append('%d,%d:%d:%s' % (r, c, len(v), v[:3] + v[-3:]))\n"
        "sys.stdout.buffer.write('\\n'.join(out).encode('utf-8'))\" " +
        path;
    return test::run_command(command).output;
}

TEST(XlsWorkbook, RowsPastASheetContinueOnTheNextBelowTheHeader) {
    test::TempFolder folder;
    std::vector<SheetRow> rows;
    for (std::size_t i = 0; i < sheet_row_limit + 2; ++i)
        rows.push_back({"n" + std::to_string(i), "p", "a"});
    ASSERT_TRUE(write_text_workbook(folder.file("two.xls"), {"h1", "h2", "h3"}, rows));
    EXPECT_EQ(sheets_with_xlrd(folder.file("two.xls")),
              "Sheet1 65536 [h1|h2|h3] [n65534|p|a]\nSheet2 3 [h1|h2|h3] [n65536|p|a]");
}

TEST(XlsWorkbook, LongCellsReadBackWholeUpToTheLimitAndAreCutPastIt) {
    // Texts that fill several records of the string table, wide and narrow,
    // with short ones between them so that strings start at every kind of
    // place near a record's end.
    test::TempFolder folder;
    std::string wide;
    for (int i = 0; i < 9000; ++i)
        wide += gbk(i % 2 ? "新" : "款");
    const std::string narrow(cell_text_limit, 'x');
    std::vector<SheetRow> rows;
    for (int i = 0; i < 300; ++i)
        rows.push_back({std::string(static_cast<std::size_t>(i * 7 % 41), 'a') + std::to_string(i),
                        gbk("价") + std::to_string(i), "http://x/" + std::to_string(i)});
    rows[100] = {wide, "1", narrow};
    rows[200] = {std::string(cell_text_limit + 5, 'y'), gbk("衬衫") + std::string(40000, 'z'), ""};
    std::vector<CutCell> cut;
    ASSERT_TRUE(write_text_workbook(folder.file("long.xls"), {"a", "b", "c"}, rows, &cut));
    EXPECT_EQ(sheets_with_xlrd(folder.file("long.xls")),
              gbk_to_utf8(gbk("Sheet1 301 [a|b|c] [") + std::string(299 * 7 % 41, 'a') +
                          gbk("299|价299|http://x/299]\n101,0:9000:款新款新款新\n"
                              "101,2:32767:xxxxxx\n201,0:32767:yyyyyy\n201,1:32767:衬衫zzzz")));
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].row, 200u);
    EXPECT_EQ(cut[0].column, 0);
    EXPECT_EQ(cut[0].length, cell_text_limit + 5);
    EXPECT_EQ(cut[1].column, 1);
    EXPECT_EQ(cut[1].length, 40002u);
}

}  // namespace
}  // namespace corvena
