#include "engine/data_package.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "support/gbk_literal.h"
#include "support/python_csv.h"
#include "support/temp_folder.h"
#include "util/file_io.h"

namespace corvena {
namespace {

using test::gbk;

TEST(DataPackage, HeaderLines) {
    const std::string h4 = package_header(PackageLayout::v4);
    EXPECT_TRUE(h4.starts_with(gbk("宝贝名称,宝贝类目,店铺类目,新旧程度,")));
    EXPECT_TRUE(h4.ends_with(gbk(",宝贝编号,数字ID,宝贝链接 \r\n")));
    EXPECT_EQ(std::count(h4.begin(), h4.end(), ','), 45);
    const std::string h5 = package_header(PackageLayout::v5);
    EXPECT_TRUE(h5.starts_with("version 1.00" + std::string(46, ',') + "\r\ntitle,cid,"));
    EXPECT_TRUE(h5.ends_with(gbk(",食品专项,尺码库,物流体积,物流重量\r\n")));
    EXPECT_EQ(std::count(h5.begin(), h5.end(), '\n'), 3);
    EXPECT_EQ(std::count(h5.begin(), h5.end(), ','), 46 * 3);
}

TEST(DataPackage, RowsOfAnEmptyRecord) {
    const ItemRecord empty;
    EXPECT_EQ(
        format_row(empty, PackageLayout::v4, "detail.tmall.com"),
        "\"\",,\"\",0,\"\",\"\",\"1\",,0,,,,,,,,,0,,1,0,1,\"\",,\"\",,\"\",,,0,0,\"\",,,0,"
        "\"\",\"\",\"\",\"\",\"\",\"\",\";\",0,\"\",,\"http://detail.tmall.com/item.htm?id=&\""
        "\r\n");
    EXPECT_EQ(format_row(empty, PackageLayout::v5, "x"),
              "\"\",,\"\",1,\"\",\"\",1,,0,,,,,,,0,,1,0,\"\",\"\",\"\",0,0,\"\",,,0,\"\",\"\",\"\","
              "\"\",\"\",\"\",\"\",0,,0,2,,1,0,0,,\"\",,\r\n");
}

TEST(DataPackage, EveryLineReadsBackWithAStandardCsvReader) {
    ItemRecord r;
    r.num_iid = "123";
    r.title = gbk("标题 \"引号\", 逗号\n换行 |*| 完");
    r.cid = "1,2";
    r.seller_cids = ",1,2,";
    r.price = "12.50";
    r.desc = gbk("<p class=\"\"x\"\">a，b |*| c</p>\n<br>");  // quotes doubled by the reader
    r.props = "a:b;";
    r.picture = "abc:1:0:|;";
    r.skus = "1:2::p;;";
    r.input_str = "say \"hi\"";
    r.property_alias = "x:y;";
    r.features = "f\r\ng";

    test::TempFolder folder;
    for (int version : {4, 5}) {
        const std::string path = folder.file("package" + std::to_string(version) + ".csv");
        const PackageLayout layout = version == 4 ? PackageLayout::v4 : PackageLayout::v5;
        const std::string rows =
            format_row(r, layout, "detail.tmall.com") + format_row({}, layout, "h");
        ASSERT_TRUE(write_package(rows, path, layout));
        const auto read = test::read_with_python_csv(path);
        const std::size_t columns = version == 4 ? 46 : 47;
        ASSERT_EQ(read.size(), version == 4 ? 3u : 5u);
        for (const auto& row : read)
            EXPECT_EQ(row.size(), columns) << version;
        const std::vector<std::string>& fields = read[version == 4 ? 1 : 3];
        EXPECT_EQ(fields[0], r.title);
        EXPECT_EQ(fields[1], "1,2");
        EXPECT_EQ(fields[2], ",1,2,");
        EXPECT_EQ(fields[7], "12.50");
        const std::size_t desc = version == 4 ? 24 : 20;
        EXPECT_EQ(fields[desc], gbk("<p class=\"x\">a，b |*| c</p>\n<br>"));
        EXPECT_EQ(fields[version == 4 ? 35 : 28], r.picture);
        EXPECT_EQ(fields[version == 4 ? 37 : 30], r.skus);
        EXPECT_EQ(fields[version == 4 ? 39 : 32], r.input_str);
        EXPECT_EQ(fields[version == 4 ? 41 : 34], version == 4 ? "x:y;;" : "x:y;");
        if (version == 4) {
            EXPECT_EQ(fields[43], "123");
            EXPECT_EQ(fields[44], "123");
            EXPECT_EQ(fields[45], "http://detail.tmall.com/item.htm?id=123&");
        } else {
            EXPECT_EQ(fields[36], "123");
            EXPECT_EQ(fields[44], r.features);
        }
    }
}

TEST(DataPackage, WritingReplacesTheFileWholeOrReportsFailure) {
    test::TempFolder folder;
    const std::string path = folder.file("items.csv");
    ASSERT_TRUE(replace_whole_file(path, std::string(100000, 'x')));
    ASSERT_TRUE(write_package("", path, PackageLayout::v5));
    std::string bytes;
    ASSERT_TRUE(read_whole_file(path, bytes));
    EXPECT_EQ(bytes,
              package_header(PackageLayout::v5));  // a job without a success: the header alone

    EXPECT_FALSE(
        write_package("row\r\n", folder.file("no/such/folder/items.csv"), PackageLayout::v4));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
        ++entries;
    EXPECT_EQ(entries, 1u);  // no temporary file left behind
}

}  // namespace
}  // namespace corvena
