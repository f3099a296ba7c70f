// An item record as the copy job reads it, turned into a schema's parts:
// properties by value id and custom ones by their words, SKUs with their
// sale properties, the description's doubled quotes made single.
#include <gtest/gtest.h>

#include "publishing/record_parts.h"
#include "util/gbk_text.h"

namespace corvena {
namespace {

TEST(RecordParts, PropertiesSkusAndCustomValuesGoToTheirParts) {
    ItemRecord record;
    record.title = gbk("标题");
    record.price = "12.30";
    record.num = "7";
    record.outer_id = "A-1";
    record.props = "20000:3275069;1627207:28341;1627207:-1001;";
    record.property_alias =
        "1627207:28341:" + gbk("深蓝色") + ";1627207:-1001:" + gbk("自定") + ";";
    record.input_pids = "13021751,1628665";
    record.input_str = "X9,3";
    record.skus = "12.30:3:S1:1627207:28341;20509:28314;15.00:4::1627207:-1001;;";
    record.desc = "<img src=\"\"a.jpg\"\">";

    const PublishItemParts parts = parts_of_record(record);
    EXPECT_EQ(parts.title, gbk("标题"));
    EXPECT_EQ(parts.outer_id, "A-1");
    EXPECT_EQ(parts.description, "<img src=\"a.jpg\">");
    ASSERT_EQ(parts.category_properties.size(), 5u);
    EXPECT_EQ(parts.category_properties[0].pid, "20000");
    EXPECT_EQ(parts.category_properties[0].vid, "3275069");
    // An alias names a platform value: it keeps its id.
    EXPECT_EQ(parts.category_properties[1].vid, "28341");
    // A value the owner made up (negative id) goes by its words.
    EXPECT_EQ(parts.category_properties[2].vid, "");
    EXPECT_EQ(parts.category_properties[2].custom_text, gbk("自定"));
    EXPECT_EQ(parts.category_properties[3].pid, "13021751");
    EXPECT_EQ(parts.category_properties[3].custom_text, "X9");
    EXPECT_EQ(parts.category_properties[4].custom_text, "3");

    ASSERT_EQ(parts.skus.size(), 2u);
    EXPECT_EQ(parts.skus[0].price, "12.30");
    EXPECT_EQ(parts.skus[0].quantity, "3");
    EXPECT_EQ(parts.skus[0].outer_id, "S1");
    ASSERT_EQ(parts.skus[0].sale_properties.size(), 2u);
    EXPECT_EQ(parts.skus[0].sale_properties[1].pid, "20509");
    EXPECT_EQ(parts.skus[0].sale_properties[1].vid, "28314");
    EXPECT_EQ(parts.skus[1].outer_id, "");
    ASSERT_EQ(parts.skus[1].sale_properties.size(), 1u);
    EXPECT_EQ(parts.skus[1].sale_properties[0].custom_text, gbk("自定"));
}

TEST(RecordParts, AnItemWithoutSkusOrPropertiesHasNone) {
    ItemRecord record;
    record.title = "t";
    record.props = ";";
    record.skus = ";";
    const PublishItemParts parts = parts_of_record(record);
    EXPECT_TRUE(parts.skus.empty());
    EXPECT_TRUE(parts.category_properties.empty());
}

}  // namespace
}  // namespace corvena
