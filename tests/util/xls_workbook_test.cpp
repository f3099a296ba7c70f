#include "util/xls_workbook.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/gbk_literal.h"
#include "support/run_command.h"
#include "support/temp_folder.h"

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

}  // namespace
}  // namespace corvena
