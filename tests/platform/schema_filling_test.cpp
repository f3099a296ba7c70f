#include "platform/schema_filling.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_folder.h"
#include "util/gbk_text.h"

namespace corvena {
namespace {

ItemSchema read(const std::string& utf8) {
    SchemaReading reading = read_item_schema(gbk(utf8));
    EXPECT_TRUE(reading.schema) << reading.error;
    return reading.schema ? *reading.schema : ItemSchema{};
}

const std::string small_schema =
    R"(<itemSchema><field id="title" name="标题" type="input"/>)"
    R"(<field id="mainImages" name="图" type="multiInput"/>)"
    R"(<field id="catProp" name="属性" type="complex"><fields>)"
    R"(<field id="p-20000" name="品牌" type="singleCheck"/><field id="p-1" name="货号" type="input"/>)"
    R"(<field id="p-2" name="颜色" type="multiCheck"/></fields></field>)"
    R"(<field id="sku" name="规格" type="multiComplex"><fields><field id="p-1627207" type="singleCheck"/>)"
    R"(<field id="skuPrice" type="input"/><field id="skuStock" type="input"/></fields></field></itemSchema>)";

TEST(SchemaFilling, PartsGoToTheSchemasFieldsAndMissingOnesAreSaid) {
    PublishItemParts parts;
    parts.title = gbk("标题 & \"引号\"");
    parts.outer_id = "HH-1";  // the schema has no outerId
    parts.main_images = {"u1", "u2", "u3", "u4", "u5", "u6"};
    parts.category_properties = {{"20000", "", gbk("自家牌")},
                                 {"1", "", "A-1"},
                                 {"2", "10", ""},
                                 {"2", "11", ""},
                                 {"9", "90", ""}};
    parts.skus = {{{{"1627207", "28300", ""}}, "1.00", "2", "S1"},
                  {{{"1627207", "", gbk("雾霾蓝")}}, "2.00", "3", ""}};
    const FilledSchema out = fill_item_schema(read(small_schema), parts, {});
    const ItemSchema& s = out.schema;
    EXPECT_EQ(s.field("title")->values.at(0).text, parts.title);
    EXPECT_EQ(s.field("mainImages")->values.size(), max_main_images);
    const std::vector<SchemaField>& props = s.field("catProp")->rows.at(0);
    const SchemaField* brand = find_schema_field(props, "p-20000");
    ASSERT_TRUE(brand);
    EXPECT_EQ(brand->values.at(0).text, "");
    EXPECT_EQ(brand->values.at(0).input_value, gbk("自家牌"));
    EXPECT_EQ(find_schema_field(props, "p-1")->values.at(0).text,
              "A-1");                                               // an input takes the text
    EXPECT_EQ(find_schema_field(props, "p-2")->values.size(), 2u);  // each value of a multiCheck
    const SchemaField& table = *s.field("sku");
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(find_schema_field(table.rows[0], "p-1627207")->values.at(0).text, "28300");
    EXPECT_EQ(find_schema_field(table.rows[1], "p-1627207")->values.at(0).input_value,
              gbk("雾霾蓝"));
    EXPECT_EQ(find_schema_field(table.rows[1], "skuStock")->values.at(0).text, "3");
    EXPECT_EQ(out.skipped,
              (std::vector<std::string>{"outerId", "mainImages" + gbk("：第 6 张起的主图"),
                                        "catProp/p-9", "sku/skuOuterId"}));
}

TEST(SchemaFilling, IdsComeFromTheFieldsFileWhereItGivesThem) {
    const test::TempFolder home;
    std::filesystem::create_directories(home.path() + "/options");
    std::ofstream(home.path() + "/options/publish_fields.ini")
        << "[FIELDS]\r\ntitle=item_title\r\nproperty_prefix=prop_\r\nprice=\r\n";
    const PublishFieldIds ids = read_publish_field_ids(home.path());
    EXPECT_EQ(ids.title, "item_title");
    EXPECT_EQ(ids.property_prefix, "prop_");
    EXPECT_EQ(ids.price, "price");  // empty: the built-in id
    EXPECT_EQ(ids.skus, "sku");
    EXPECT_EQ(read_publish_field_ids(home.path() + "/none").title, "title");

    PublishItemParts parts;
    parts.title = "T";
    parts.category_properties = {{"7", "70", ""}};
    const FilledSchema out = fill_item_schema(
        read(
            R"(<itemSchema><field id="item_title" type="input"/><field id="catProp" type="complex">)"
            R"(<fields><field id="prop_7" type="singleCheck"/></fields></field></itemSchema>)"),
        parts, ids);
    EXPECT_EQ(out.schema.field("item_title")->values.at(0).text, "T");
    EXPECT_EQ(
        find_schema_field(out.schema.field("catProp")->rows.at(0), "prop_7")->values.at(0).text,
        "70");
    EXPECT_TRUE(out.skipped.empty());
}

}  // namespace
}  // namespace corvena
