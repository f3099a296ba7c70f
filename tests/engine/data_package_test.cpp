/*
 * Pins the bytes of the data package, a header and one row per item, in the layouts v4 and v5. The
 * tests fill an ItemRecord by hand or map it from a gateway reply, turn it into a row with
 * format_row and compare that with literal text, so a moved column or a changed quote fails here.
 * Others send rows through write_package and back through read_package_rows and a Python CSV
 * reader, or merge old and new rows by item number. Expected Chinese text goes through gbk,
 * because the package holds GBK bytes. Each test that writes has its own temporary folder.
 */
#include "engine/data_package.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "engine/item_reply.h"
#include "engine/package_merge.h"
#include "support/gbk_literal.h"
#include "support/python_csv.h"
#include "support/temp_folder.h"
#include "util/file_io.h"

namespace corvena {
namespace {

using test::gbk;

// The comma counts fix the column counts: 45 commas make 46 columns in v4. The v5 header is three
// lines of 46 commas, so 47 columns each, and its version line is padded with commas to that same
// width. The v4 header has a space before its line end, which the literal must keep.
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
    // Unset text columns come out as "" and unset numbers as nothing, so each keeps its place in
    // the row. The lone ";" is the alias column: v4 puts one more ";" after the stored aliases,
    // even when there are none.
    EXPECT_EQ(
        format_row(empty, PackageLayout::v4, "detail.tmall.com"),
        "\"\",,\"\",0,\"\",\"\",\"1\",,0,,,,,,,,,0,,1,0,1,\"\",,\"\",,\"\",,,0,0,\"\",,,0,"
        "\"\",\"\",\"\",\"\",\"\",\"\",\";\",0,\"\",,\"http://detail.tmall.com/item.htm?id=&\""
        "\r\n");
    // The host can be a bare "x" here because the v5 row has no link column; in v4 it goes into
    // the last one.
    EXPECT_EQ(format_row(empty, PackageLayout::v5, "x"),
              "\"\",,\"\",1,\"\",\"\",1,,0,,,,,,,0,,1,0,\"\",\"\",\"\",0,0,\"\",,,0,\"\",\"\",\"\","
              "\"\",\"\",\"\",\"\",0,,0,2,,1,0,0,,\"\",,\r\n");
}

// An item reply mapped to its record with the operator's settings. Today's
// mapping reads the reply from a worker's document; once the pure
// map_item_reply(reply, settings) exists, only this helper changes.
ItemRecord record_from_reply(const std::string& xml, const CopySettings& settings) {
    XmlDocument reply;
    reply.load(xml);
    return map_item_reply(reply, settings);
}

// A taobao.item.get reply as the sandbox gateway sends it (UTF-8, entities
// escaped), every field with a value of its own and two SKUs.
const std::string golden_reply =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><item_get_response><item>"
    "<approve_status>onsale</approve_status><cid>50000671</cid>"
    "<desc>&lt;p class=&quot;a&quot;&gt;好货,包邮&lt;/p&gt;</desc>"
    "<ems_fee>25.00</ems_fee><express_fee>12.00</express_fee>"
    "<features>mysize_tp:-1</features><freight_payer>buyer</freight_payer>"
    "<has_warranty>true</has_warranty><input_pids>13021751</input_pids>"
    "<input_str>品牌甲</input_str><item_size>bulk:0.003</item_size>"
    "<item_weight>0.5</item_weight><list_time>2011-03-07 09:05:03</list_time>"
    "<location><city>杭州</city><state>浙江</state></location>"
    "<modified>2012-04-08 10:06:04</modified><num>7</num><outer_id>HH-1234</outer_id>"
    "<post_fee>6.00</post_fee><price>88.50</price>"
    "<property_alias>1627207:28341:深蓝色</property_alias>"
    "<props>20000:3275069;122216431:27772</props><seller_cids>,11,12,</seller_cids>"
    "<skus><sku><outer_id>SKU-A</outer_id><price>90.00</price>"
    "<properties>1627207:28341</properties><quantity>3</quantity></sku>"
    "<sku><outer_id>SKU-B</outer_id><price>95.00</price>"
    "<properties>1627207:28342</properties><quantity>4</quantity></sku></skus>"
    "<title>新款T恤*春装</title><valid_thru>14</valid_thru>"
    "</item></item_get_response><!--top011023105124.center.na61-->";

// Every column of one row in each layout, from the reply through the record.
TEST(DataPackage, GoldenRowOfAWholeReplyInEachLayout) {
    // The expected row also shows what the mapping changes: "*" in the title becomes a space, the
    // ASCII comma in the description a full-width one, and props gains a closing ";". An SKU is
    // written as price:quantity:outer_id:properties.
    struct Case {
        const char* name;
        int version;
        std::string row;
    } cases[] = {
        {"4.x", 4,
         gbk("\"新款T恤 春装\",50000671,\",11,12,\",0,\"浙江\",\"杭州\",\"1\",88.50,"
             "0,7,14,1,6.00,25.00,12.00,"
             ",,0,1,1,0,1,\"2011-03-07 09:05:03\","
             ",\"<p class=\"\"a\"\">好货，包邮</p>\",,\"20000:3275069;122216431:27772;\","
             ",,0,0,\"2012-04-08 10:06:04\",200,,0,"
             "\"f0e1d2:1:0:|;\",\"\","
             "\"90.00:3:SKU-A:1627207:28341;95.00:4:SKU-B:1627207:28342;;\","
             "\"13021751\",\"品牌甲\",\"HH-1234\",\"1627207:28341:深蓝色;;\",0,"
             "\"12345678\",12345678,\"http://detail.tmall.com/item.htm?id=12345678&\"\r\n")},
        {"5.x", 5,
         gbk("\"新款T恤 春装\",50000671,\",11,12,\",1,\"浙江\",\"杭州\",1,88.50,"
             "0,7,14,2,6.00,25.00,12.00,"
             "0,1,1,0,"
             "\"2011-03-07 09:05:03\",\"<p class=\"\"a\"\">好货，包邮</p>\","
             "\"20000:3275069;122216431:27772;\","
             "0,0,\"2012-04-08 10:06:04\",200,"
             ",0,\"f0e1d2:1:0:|;\",\"\","
             "\"90.00:3:SKU-A:1627207:28341;95.00:4:SKU-B:1627207:28342;;\","
             "\"13021751\",\"品牌甲\",\"HH-1234\",\"1627207:28341:深蓝色;\",0,12345678,"
             "0,2,,1,0,0,,"
             "\"mysize_tp:-1\",bulk:0.003,0.5\r\n")},
    };
    for (const Case& c : cases) {
        CopySettings settings;
        // the freight payer's code depends on it
        settings.layout = c.version == 4 ? PackageLayout::v4 : PackageLayout::v5;
        // The reply is mapped anew for each layout. The same "buyer" gives 1 in v4 and 2 in v5, so
        // a record mapped for one layout must not be formatted for the other.
        ItemRecord record = record_from_reply(golden_reply, settings);
        record.num_iid = "12345678";       // from the item list
        record.picture = "f0e1d2:1:0:|;";  // from the picture step
        EXPECT_EQ(format_row(record, settings.layout, "detail.tmall.com"), c.row) << c.name;
    }
}

TEST(DataPackage, EveryLineReadsBackWithAStandardCsvReader) {
    ItemRecord r;
    r.num_iid = "123";
    r.title = gbk("标题 \"引号\", 逗号\n换行 |*| 完");
    r.cid = "1,2";
    r.seller_cids = ",1,2,";
    r.price = "12.50";
    // The title and input_str get their quotes doubled by format_row, but desc is written as it
    // stands. It must therefore be doubled already: class=""x"" here reads back as class="x",
    // while a single quote would end the CSV field early.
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
        // The second row comes from a blank record, so the split and the item number are also
        // tried where no number exists.
        const std::string rows =
            format_row(r, layout, "detail.tmall.com") + format_row({}, layout, "h");
        ASSERT_TRUE(write_package(rows, path, layout));
        // Read back for a merge: a row ends at a line end outside quotes.
        std::string bytes;
        ASSERT_TRUE(read_whole_file(path, bytes));
        ExistingPackage existing;
        ASSERT_TRUE(read_package_rows(bytes, existing));
        EXPECT_EQ(existing.layout, layout);
        // The title, the description and, in v5, the features hold line breaks, so cutting at each
        // line end would give more than two rows.
        ASSERT_EQ(existing.rows.size(), 2u);
        EXPECT_EQ(existing.rows[0] + existing.rows[1], rows);
        EXPECT_EQ(row_item_number(existing.rows[0], layout), "123");
        EXPECT_EQ(row_item_number(existing.rows[1], layout), "");

        const auto read = test::read_with_python_csv(path);
        const std::size_t columns = version == 4 ? 46 : 47;
        // One header line in v4 and three in v5, plus two rows, make 3 or 5 lines; the full record
        // is then at index 1 or 3.
        ASSERT_EQ(read.size(), version == 4 ? 3u : 5u);
        for (const auto& row : read)
            EXPECT_EQ(row.size(), columns) << version;
        const std::vector<std::string>& fields = read[version == 4 ? 1 : 3];
        EXPECT_EQ(fields[0], r.title);
        EXPECT_EQ(fields[1], "1,2");
        EXPECT_EQ(fields[2], ",1,2,");
        EXPECT_EQ(fields[7], "12.50");
        // Columns 0 to 7 have the same index in both layouts. Later ones shift: by 4 at the
        // description (24 against 20) and by 7 from the picture column on (35 against 28).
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
            // Features have a column in v5 alone, and their own "\r\n" must survive inside the
            // quotes.
            EXPECT_EQ(fields[44], r.features);
        }
    }
}

TEST(DataPackage, MergedRowsKeepOldPlacesTakeNewRowsAndAddNewItems) {
    auto row = [](const char* item, const char* title) {
        ItemRecord r;
        r.num_iid = item;
        r.title = title;
        return format_row(r, PackageLayout::v5, "h");
    };
    // Old rows are titled "old", and new ones "first" or "new", so the merged list shows which
    // version of each item won and where it was put.
    ExistingPackage existing{PackageLayout::v5,
                             {row("1", "old"), row("2", "old"), row("3", "old")}};
    // An item the list names twice keeps only its last new row, whether the
    // package holds it already (2) or not (5).
    const std::vector<std::string> merged = merge_rows(existing, {{"4", row("4", "new")},
                                                                  {"2", row("2", "first")},
                                                                  {"5", row("5", "first")},
                                                                  {"2", row("2", "new")},
                                                                  {"5", row("5", "new")}});
    // Item 2 is replaced in its old second place, 1 and 3 stay untouched, and 4 and 5 follow after
    // the old rows.
    EXPECT_EQ(merged, (std::vector<std::string>{row("1", "old"), row("2", "new"), row("3", "old"),
                                                row("4", "new"), row("5", "new")}));
    ExistingPackage not_a_package;
    // Text without the package header is refused with false, and so is an empty file; neither is
    // taken for a package with no rows.
    EXPECT_FALSE(read_package_rows("title,cid\r\n", not_a_package));
    EXPECT_FALSE(read_package_rows("", not_a_package));
}

TEST(DataPackage, WritingReplacesTheFileWholeOrReportsFailure) {
    test::TempFolder folder;
    const std::string path = folder.file("items.csv");
    // The old file is far longer than the header, so writing over it without cutting it off would
    // leave "x" bytes at the end.
    ASSERT_TRUE(replace_whole_file(path, std::string(100000, 'x')));
    ASSERT_TRUE(write_package("", path, PackageLayout::v5));
    std::string bytes;
    ASSERT_TRUE(read_whole_file(path, bytes));
    EXPECT_EQ(bytes,
              package_header(PackageLayout::v5));  // a job without a success: the header alone

    // The parent folder does not exist. The write must return false and must not create that
    // folder, which the count of entries below would show.
    EXPECT_FALSE(
        write_package("row\r\n", folder.file("no/such/folder/items.csv"), PackageLayout::v4));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
        ++entries;
    EXPECT_EQ(entries, 1u);  // no temporary file left behind
}

}  // namespace
}  // namespace corvena
