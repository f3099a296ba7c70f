/*
 * Checks how an item schema, the XML text that describes an item's fields, is parsed into
 * structures and written back. Input literals are UTF-8 and pass through a helper that converts
 * them to GBK before parsing, so expected Chinese strings are converted the same way. One test
 * covers reading, one fills a parsed schema by hand, writes it and parses the result again, and
 * one covers lenient input and refusals. The tests share no state.
 */
#include "platform/item_schema.h"

#include <gtest/gtest.h>

#include "util/gbk_text.h"

namespace corvena {
namespace {

// Uses EXPECT because gtest's ASSERT macros cannot return from a function with a result. A failed
// reading is reported here and yields an empty schema, so callers should check sizes or use at()
// before they index.
ItemSchema read(std::string_view utf8) {
    SchemaReading reading = read_item_schema(gbk(utf8));
    EXPECT_TRUE(reading.schema) << reading.error;
    return reading.schema ? *reading.schema : ItemSchema{};
}

TEST(ItemSchema, ReadsEveryFieldTypeWithRulesOptionsAndValues) {
    // The declaration says UTF-8 while the parser receives GBK bytes. The expectations below hold
    // only if the parser keeps the bytes as GBK and does not convert them by the declaration.
    const ItemSchema schema = read(
        R"(<?xml version="1.0" encoding="UTF-8"?><itemSchema>)"
        R"(<field id="title" name="宝贝标题" type="input"><rules>)"
        R"(<rule name="tipRule" value="见&lt;a href='//x' target='_blank'&gt;工具&lt;/a&gt;"/>)"
        R"(<rule exProperty="include" name="maxLengthRule" unit="byte" value="60"/>)"
        R"(<rule name="asyncQueryRule" value="top.x" desc="d"/></rules><value>a &amp; b</value></field>)"
        R"(<field id="pics" name="图" type="multiInput"><values><value>u1</value><value>u2</value></values></field>)"
        R"(<field id="st" name="状态" type="singleCheck"><options><option displayName="新" value="5"/></options></field>)"
        R"(<field id="mc" name="多" type="multiCheck"><values><value>1</value></values></field>)"
        R"(<field id="catProp" name="类目属性" type="complex"><complex-value>)"
        R"(<field id="p-20000" name="品牌" type="singleCheck"><value inputValue="传国奇">18</value></field>)"
        R"(</complex-value><fields><field id="p-20000" name="品牌" type="singleCheck"/></fields></field>)"
        R"(<field id="sku" name="规格" type="multiComplex"><complex-values><field id="skuPrice" type="input"><value>1</value></field></complex-values>)"
        R"(<complex-values><field id="skuPrice" type="input"><value>2</value></field></complex-values></field>)"
        R"(<field id="l" name="说明" type="label"><label-group name="g"><label name="a" value="b"/></label-group></field>)"
        R"(<field id="start" name="开始" type="input"><rules><rule name="disableRule" value="true">)"
        R"(<depend-group operator="or"><depend-express fieldId="st" value="1" symbol="!="/>)"
        R"(<depend-group><depend-express fieldId="mc" value="2"/></depend-group></depend-group></rule></rules></field>)"
        R"(</itemSchema>)");
    // Counts top-level fields alone; those nested in catProp and sku belong to their parents. It
    // is an ASSERT because the lines below index without a bounds check.
    ASSERT_EQ(schema.fields.size(), 8u);
    const SchemaField& title = schema.fields[0];
    EXPECT_EQ(title.name, gbk("宝贝标题"));
    ASSERT_EQ(title.rules.size(), 3u);
    // The entities in the attribute come back decoded, so the rule's value holds a real anchor
    // tag.
    EXPECT_EQ(title.rules[0].value, gbk("见<a href='//x' target='_blank'>工具</a>"));
    EXPECT_EQ(title.rules[1].unit, "byte");
    EXPECT_EQ(title.rules[1].ex_property, "include");
    EXPECT_EQ(title.rules[2].name, "asyncQueryRule");  // kept, though no checker knows it
    EXPECT_EQ(title.values.at(0).text, "a & b");
    EXPECT_EQ(schema.fields[1].type, FieldType::multi_input);
    EXPECT_EQ(schema.fields[1].values.size(), 2u);
    EXPECT_EQ(schema.fields[2].options.at(0).display_name, gbk("新"));
    const SchemaField& props = schema.fields[4];
    // The same sub-field id appears twice in catProp: under complex-value it is a filled row,
    // under fields it is a definition. The two must land in rows and fields separately.
    ASSERT_EQ(props.rows.size(), 1u);
    EXPECT_EQ(props.rows[0].at(0).values.at(0).input_value, gbk("传国奇"));
    EXPECT_EQ(props.fields.at(0).id, "p-20000");
    // Each complex-values element makes one row, so two elements with the same skuPrice id stay
    // apart.
    EXPECT_EQ(schema.fields[5].rows.size(), 2u);
    EXPECT_EQ(schema.fields[6].type, FieldType::label);
    // The rule's group is optional, and the nested group inside it is reached through groups. Here
    // operator="or" sets any.
    const DependGroup& group = *schema.fields[7].rules.at(0).depend_group;
    EXPECT_TRUE(group.any);
    EXPECT_EQ(group.expressions.at(0).symbol, "!=");
    EXPECT_EQ(group.groups.at(0).expressions.at(0).symbol, "==");  // missing: "=="
}

TEST(ItemSchema, WritesValuesEscapedAndReadsThemBack) {
    ItemSchema schema = read(
        R"(<itemSchema><field id="title" name="标题" type="input"/>)"
        R"(<field id="m" name="m" type="multiCheck"/><field id="c" name="c" type="complex"/>)"
        R"(<field id="s" name="s" type="multiComplex"/><field id="l" name="l" type="label"/></itemSchema>)");
    // Mixes quotes, tags, an ampersand and a bare "=" with GBK text, so a missed escape would
    // break the markup or change the value read back.
    const std::string tricky = gbk("5\" <b>a & b</b> > 3 = 4 “引号”");
    schema.fields[0].values = {{tricky, std::nullopt}};
    // The second value has an empty text and a typed-in one; the writer must not drop it for the
    // empty text.
    schema.fields[1].values = {{"1", std::nullopt}, {"", gbk("自定义 \"x\"")}};
    SchemaField sub;
    sub.id = "p-1";
    sub.type = FieldType::input;
    sub.type_name = "input";
    sub.values = {{"v", std::nullopt}};
    schema.fields[2].rows = {{sub}};
    schema.fields[3].rows = {{sub}, {sub}};
    const std::string text = write_item_schema(schema);
    EXPECT_NE(text.find("<complex-value><field id=\"p-1\""), std::string::npos);
    EXPECT_NE(text.find("</complex-values><complex-values>"), std::string::npos);
    EXPECT_NE(text.find("<field id=\"l\" name=\"l\" type=\"label\"></field>"), std::string::npos);
    // The value contains a bold tag, so finding one in the output would mean that it was written
    // unescaped.
    EXPECT_EQ(text.find("<b>"), std::string::npos);

    // The written text is already GBK, so it goes straight to the parser; the helper above would
    // convert it a second time.
    const SchemaReading again = read_item_schema(text);
    ASSERT_TRUE(again.schema) << again.error;
    EXPECT_EQ(again.schema->fields[0].values.at(0).text, tricky);
    EXPECT_EQ(again.schema->fields[1].values.at(1).input_value, gbk("自定义 \"x\""));
    EXPECT_EQ(again.schema->fields[2].rows.size(), 1u);
    EXPECT_EQ(again.schema->fields[3].rows.size(), 2u);
}

TEST(ItemSchema, ReadsLooseTextsAndRefusesBrokenSchemas) {
    // A ">" in a text and "=" or "<" inside quotes, as a writer may leave them.
    const ItemSchema loose = read(
        R"(<itemRule><field id="path" name="a = b" type="input"><rules><rule name="regexRule" value="^a<b$"/></rules>)"
        R"(<value>儿童>玩具</value></field></itemRule>)");
    EXPECT_EQ(loose.root, "itemRule");
    EXPECT_EQ(loose.fields.at(0).name, "a = b");
    EXPECT_EQ(loose.fields.at(0).rules.at(0).value, "^a<b$");
    EXPECT_EQ(loose.fields.at(0).values.at(0).text, gbk("儿童>玩具"));

    // In order: nothing, no XML, a field without an id, a field without a type, and elements left
    // open.
    for (const char* broken :
         {"", "not xml", "<itemSchema><field name=\"x\" type=\"input\"/></itemSchema>",
          "<itemSchema><field id=\"x\"/></itemSchema>",
          "<itemSchema><field id=\"x\" type=\"input\">"}) {
        EXPECT_FALSE(read_item_schema(broken).schema) << broken;
    }
    // Forty complex fields, each inside the last one's fields element. Ids, types and closing tags
    // are all in place, so the nesting depth is what gets this refused.
    std::string deep = "<itemSchema>";
    for (int i = 0; i < 40; ++i)
        deep += "<field id=\"f\" type=\"complex\"><fields>";
    for (int i = 0; i < 40; ++i)
        deep += "</fields></field>";
    EXPECT_FALSE(read_item_schema(deep + "</itemSchema>").schema);
}

}  // namespace
}  // namespace corvena
