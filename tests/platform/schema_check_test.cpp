/*
 * Checks the item-schema rule checker through small XML schemas built as text. The string helpers
 * assemble one field with its rules and values, read() turns the UTF-8 text into GBK and parses
 * it, and check_item_schema() gives back the rule breaks that the tests compare. Most tests are
 * tables of cases placed on both sides of a limit, so a shift by one shows up. The last tests look
 * at the wording of a break and at how a long value is shortened in it.
 */
#include "platform/schema_check.h"

#include <gtest/gtest.h>

#include "util/gbk_text.h"

namespace corvena {
namespace {

// The literals here are UTF-8 while the reader is given GBK, so text taken back out of a schema
// has to be compared with gbk(...) and byte limits count GBK bytes.
ItemSchema read(const std::string& utf8) {
    SchemaReading reading = read_item_schema(gbk(utf8));
    // EXPECT rather than ASSERT, since an ASSERT cannot be used in a function that returns a
    // value. A schema that fails to parse is recorded as a failure here, and the caller goes on
    // with an empty one.
    EXPECT_TRUE(reading.schema) << reading.error << " in " << utf8;
    return reading.schema ? *reading.schema : ItemSchema{};
}

// A schema of one field "f" of a type, with rules and values.
std::string one_field(const std::string& type, const std::string& rules, const std::string& values,
                      const std::string& extra = "") {
    // The arguments are pasted in as raw XML, so markup characters in a value must come already
    // escaped, as in "&lt;b&gt;". The order is rules, then extra (such as options), then values.
    return "<itemSchema><field id=\"f\" name=\"字段\" type=\"" + type + "\"><rules>" + rules +
           "</rules>" + extra + values + "</field></itemSchema>";
}

// An empty text still gives a value element, which is a different input from passing no element at
// all; the required-rule cases use both.
std::string value(const std::string& text) {
    return "<value>" + text + "</value>";
}

// The extra attributes go in verbatim, for instance exProperty or unit. The element closes itself,
// so a rule with children, like disableRule, has to be written out by hand.
std::string rule(const std::string& name, const std::string& limit, const std::string& more = "") {
    return "<rule name=\"" + name + "\" value=\"" + limit + "\" " + more + "/>";
}

// One row of a table: the schema holds a single field "f", and the row expects either no break or
// exactly one.
struct RuleCase {
    const char* label;
    std::string schema;
    const char* broken_rule;  // "" when the value keeps every rule
};

// Returns void because ASSERT_EQ leaves the function it stands in. A wrong number of breaks
// therefore skips the remaining rows of this table, but not the rest of the calling test.
void run(const std::vector<RuleCase>& cases) {
    for (const RuleCase& c : cases) {
        const std::vector<RuleBreak> breaks = check_item_schema(read(c.schema));
        if (std::string(c.broken_rule).empty()) {
            // The message is evaluated only when the expectation fails, that is when breaks has an
            // element, so at(0) does not throw on the passing path.
            EXPECT_TRUE(breaks.empty()) << c.label << ": " << describe_rule_break(breaks.at(0));
        } else {
            // Must come before the indexing below. Asking for exactly one break also catches a
            // value that sets off a second rule by accident.
            ASSERT_EQ(breaks.size(), 1u) << c.label;
            EXPECT_EQ(breaks[0].rule, c.broken_rule) << c.label;
            EXPECT_EQ(breaks[0].field_id, "f") << c.label;
        }
    }
}

TEST(SchemaCheck, LengthsOnBothSidesOfTheLimit) {
    // A Chinese character takes two bytes in GBK, so "宝贝宝a" is 3 * 2 + 1 = 7 bytes and breaks 6,
    // while "宝贝宝" is exactly 6. Measured in UTF-8, at three bytes each, the latter would be 9 and
    // break too.
    const std::string byte_max = rule("maxLengthRule", "6", "exProperty=\"include\" unit=\"byte\"");
    // With no unit the length is counted in characters: "宝贝宝" fits a limit of 3 although it is 6
    // bytes long.
    const std::string char_max = rule("maxLengthRule", "3", "exProperty=\"include\"");
    // "not include" leaves the limit itself out, so under 3 the longest accepted text is 2
    // characters.
    const std::string open_max = rule("maxLengthRule", "3", "exProperty=\"not include\"");
    // Without exProperty the limit is included: "宝贝" is 4 bytes and passes, "宝a" is 3 and breaks.
    // A field with no value is not measured, so a minimum length does not make a field required.
    const std::string byte_min = rule("minLengthRule", "4", "unit=\"byte\"");
    const std::string open_min = rule("minLengthRule", "2", "exProperty=\"not include\"");
    run({
        {"3 Chinese characters and a letter are 7 bytes",
         one_field("input", byte_max, value("宝贝宝a")), "maxLengthRule"},
        {"3 Chinese characters are 6 bytes", one_field("input", byte_max, value("宝贝宝")), ""},
        {"6 bytes of ASCII", one_field("input", byte_max, value("abcdef")), ""},
        {"7 bytes", one_field("input", byte_max, value("abcdefg")), "maxLengthRule"},
        {"3 characters", one_field("input", char_max, value("宝贝宝")), ""},
        {"4 characters", one_field("input", char_max, value("宝贝宝a")), "maxLengthRule"},
        {"open bound: 3 of 3", one_field("input", open_max, value("abc")), "maxLengthRule"},
        {"open bound: 2 of 3", one_field("input", open_max, value("ab")), ""},
        {"4 bytes of at least 4", one_field("input", byte_min, value("宝a")), "minLengthRule"},
        {"4 bytes", one_field("input", byte_min, value("宝贝")), ""},
        {"open lower bound: 2", one_field("input", open_min, value("ab")), "minLengthRule"},
        {"open lower bound: 3", one_field("input", open_min, value("abc")), ""},
        {"no value: not measured", one_field("input", byte_min, ""), ""},
    });
}

TEST(SchemaCheck, ValueTypes) {
    // The field type stays "input" and the rule's value names the type, so what is tested is the
    // rule and not the kind of field.
    auto typed = [](const std::string& type, const std::string& text) {
        return one_field("input", rule("valueTypeRule", type), value(text));
    };
    // The number cases sit on the signed limits: 2147483647 fits an integer and one more does not,
    // and likewise 9223372036854775807 for long. Dates are checked against the calendar, so
    // February 29 passes in the leap year 2024 and breaks in 2023. The &lt; entities keep the
    // schema well formed while the value read from it contains real angle brackets.
    run({
        {"integer", typed("integer", "-12"), ""},
        {"integer past 32 bits", typed("integer", "2147483648"), "valueTypeRule"},
        {"integer at 32 bits", typed("integer", "2147483647"), ""},
        {"integer with a point", typed("integer", "1.0"), "valueTypeRule"},
        {"long", typed("long", "9223372036854775807"), ""},
        {"long past 64 bits", typed("long", "9223372036854775808"), "valueTypeRule"},
        {"decimal", typed("decimal", "12.50"), ""},
        {"decimal with two points", typed("decimal", "1.2.3"), "valueTypeRule"},
        {"decimal ending in a point", typed("decimal", "12."), "valueTypeRule"},
        {"decimal word", typed("decimal", "abc"), "valueTypeRule"},
        {"date", typed("date", "2024-02-29"), ""},
        {"date not in the calendar", typed("date", "2023-02-29"), "valueTypeRule"},
        {"date of another form", typed("date", "2024/02/29"), "valueTypeRule"},
        {"time", typed("time", "2024-02-29 23:59:59"), ""},
        {"time past midnight", typed("time", "2024-02-29 24:00:00"), "valueTypeRule"},
        {"url", typed("url", "https://img.example/a.jpg"), ""},
        {"url of no scheme", typed("url", "img.example/a.jpg"), "valueTypeRule"},
        {"url with a space", typed("url", "http://a b"), "valueTypeRule"},
        {"text", typed("text", "anything &lt;b&gt;"), ""},
        {"textarea", typed("textarea", "line\nline"), ""},
        {"html", typed("html", "&lt;p&gt;x&lt;/p&gt;"), ""},
    });
}

TEST(SchemaCheck, NumbersDigitsAndCounts) {
    // The same limit in both forms: 100 passes here and breaks under max_open, where 99.99 is
    // still accepted.
    const std::string max_closed = rule("maxValueRule", "100", "exProperty=\"include\"");
    const std::string max_open = rule("maxValueRule", "100", "exProperty=\"not include\"");
    // No exProperty means the limit counts as allowed, so 0.01 passes.
    const std::string min_closed = rule("minValueRule", "0.01");
    const std::string min_open = rule("minValueRule", "0", "exProperty=\"not include\"");
    const std::string digits = rule("maxDecimalDigitsRule", "2");
    const std::string most = rule("maxInputNumRule", "2");
    const std::string least = rule("minInputNumRule", "2", "exProperty=\"include\"");
    // Fields that take several values hold them inside a values element; the input-number rules
    // count its entries.
    const std::string two = "<values>" + value("a") + value("b") + "</values>";
    const std::string three = "<values>" + value("a") + value("b") + value("c") + "</values>";
    const std::string one = "<values>" + value("a") + "</values>";
    // A value that is not a number breaks the limit rule itself: "x" is reported as maxValueRule
    // even though the field has no valueTypeRule.
    run({
        {"100 of at most 100", one_field("input", max_closed, value("100")), ""},
        {"100.01 of at most 100", one_field("input", max_closed, value("100.01")), "maxValueRule"},
        {"100 below 100", one_field("input", max_open, value("100")), "maxValueRule"},
        {"99.99 below 100", one_field("input", max_open, value("99.99")), ""},
        {"0.01 of at least 0.01", one_field("input", min_closed, value("0.01")), ""},
        {"0 of at least 0.01", one_field("input", min_closed, value("0")), "minValueRule"},
        {"0 above 0", one_field("input", min_open, value("0")), "minValueRule"},
        {"not a number against a limit", one_field("input", max_closed, value("x")),
         "maxValueRule"},
        {"2 decimals", one_field("input", digits, value("1.25")), ""},
        {"3 decimals", one_field("input", digits, value("1.255")), "maxDecimalDigitsRule"},
        {"2 values of at most 2", one_field("multiInput", most, two), ""},
        {"3 values of at most 2", one_field("multiInput", most, three), "maxInputNumRule"},
        {"2 values of at least 2", one_field("multiInput", least, two), ""},
        {"1 value of at least 2", one_field("multiInput", least, one), "minInputNumRule"},
    });
}

TEST(SchemaCheck, PatternsOptionsAndUnknownRules) {
    // A value outside this list is reported under the name "options", although no rule of that
    // name is written in the schema.
    const std::string options =
        "<options><option displayName=\"新\" value=\"5\"/>"
        "<option displayName=\"二手\" value=\"6\"/></options>";
    // A plain regexRule must match the whole value, so "12a" breaks \d+. With "not include" the
    // sense turns round and a match anywhere is enough to break: in "ab中" only the last character
    // lies outside \x04-\x80, and a whole-value match would miss it. A value carried in the
    // inputValue attribute is accepted without being among the options.
    run({
        {"matching the whole pattern", one_field("input", rule("regexRule", "\\d+"), value("123")),
         ""},
        {"matching a part only", one_field("input", rule("regexRule", "\\d+"), value("12a")),
         "regexRule"},
        {"forbidden pattern absent",
         one_field("input", rule("regexRule", "[^\\x04-\\x80]+", "exProperty=\"not include\""),
                   value("abc")),
         ""},
        {"forbidden pattern present",
         one_field("input", rule("regexRule", "[^\\x04-\\x80]+", "exProperty=\"not include\""),
                   value("ab中")),
         "regexRule"},
        {"an offered option", one_field("singleCheck", "", value("5"), options), ""},
        {"an option not offered", one_field("singleCheck", "", value("7"), options), "options"},
        {"one of several not offered",
         one_field("multiCheck", "", "<values>" + value("5") + value("8") + "</values>", options),
         "options"},
        {"a custom value",
         one_field("singleCheck", "", "<value inputValue=\"自定\"></value>", options), ""},
        {"unknown rules are ignored",
         one_field("input",
                   rule("asyncQueryRule", "x") + rule("tipRule", "y") + rule("fooRule", "1"),
                   value("v")),
         ""},
    });
}

// A schema whose field "f" is required unless its disableRule's group holds
// for the values of "a" (singleCheck, options 1 2 3) and "b" (multiCheck).
std::string disabled_when(const std::string& group, const std::string& a_values,
                          const std::string& b_values) {
    // The options are listed so that the two fieldOptions symbols have something to compare with:
    // 1 and 3 are in the list, 9 is not.
    const std::string options =
        "<options><option displayName=\"1\" value=\"1\"/>"
        "<option displayName=\"2\" value=\"2\"/>"
        "<option displayName=\"3\" value=\"3\"/></options>";
    // Field "f" is required and has no value, so it is reported unless disableRule switches its
    // rules off. That makes a break on "f" a direct reading of whether the group held. Field "a"
    // is a multiCheck so that a case can give it several values.
    return "<itemSchema><field id=\"a\" name=\"a\" type=\"multiCheck\">" + options + a_values +
           "</field><field id=\"b\" name=\"b\" type=\"multiInput\">" + b_values +
           "</field><field id=\"f\" name=\"f\" type=\"input\"><rules>" +
           rule("requiredRule", "true") + "<rule name=\"disableRule\" value=\"true\">" + group +
           "</rule></rules></field></itemSchema>";
}

std::string express(const std::string& field, const std::string& symbol, const std::string& v) {
    return "<depend-express fieldId=\"" + field + "\" symbol=\"" + symbol + "\" value=\"" + v +
           "\"/>";
}

// An empty list gives a values element with nothing in it, and an empty string in the list gives
// an empty value entry.
std::string values(std::initializer_list<const char*> texts) {
    std::string x = "<values>";
    for (const char* t : texts)
        x += value(t);
    return x + "</values>";
}

TEST(SchemaCheck, RequiredUnlessTheDependGroupHolds) {
    // Builds the operator element; inside may itself contain groups, which is how the nested cases
    // are made.
    auto group = [](const std::string& op, const std::string& inside) {
        return "<depend-group operator=\"" + op + "\">" + inside + "</depend-group>";
    };
    struct Case {
        const char* label;
        std::string group;
        std::string a;
        bool disabled;
    };
    // The comparison symbols must hold for all values of the field: "==" 1 fails for {1, 2}, and
    // "!=" 2 fails for it as well. "contains" needs just one match. A field without values meets
    // "is null" and nothing else here, so even "not contains" fails on it. A disableRule without a
    // group applies unconditionally.
    const std::vector<Case> cases = {
        {"== holds", group("and", express("a", "==", "1")), values({"1"}), true},
        {"== needs every value", group("and", express("a", "==", "1")), values({"1", "2"}), false},
        {"missing symbol is ==",
         "<depend-group><depend-express fieldId=\"a\" value=\"1\"/></depend-group>", values({"1"}),
         true},
        {"!= holds", group("and", express("a", "!=", "2")), values({"1", "3"}), true},
        {"!= fails", group("and", express("a", "!=", "2")), values({"1", "2"}), false},
        {"> holds", group("and", express("a", ">", "1")), values({"2", "3"}), true},
        {"> fails at the value", group("and", express("a", ">", "1")), values({"1"}), false},
        {"< holds", group("and", express("a", "<", "2")), values({"1"}), true},
        {"< fails at the value", group("and", express("a", "<", "2")), values({"2"}), false},
        {">= holds at the value", group("and", express("a", ">=", "2")), values({"2"}), true},
        {">= fails", group("and", express("a", ">=", "2")), values({"1"}), false},
        {"<= holds at the value", group("and", express("a", "<=", "2")), values({"2"}), true},
        {"<= fails", group("and", express("a", "<=", "2")), values({"3"}), false},
        {"contains holds", group("and", express("a", "contains", "2")), values({"1", "2"}), true},
        {"contains fails", group("and", express("a", "contains", "2")), values({"1"}), false},
        {"not contains holds", group("and", express("a", "not contains", "2")), values({"1"}),
         true},
        {"not contains fails", group("and", express("a", "not contains", "2")), values({"2"}),
         false},
        {"is null holds", group("and", express("a", "is null", "")), "", true},
        {"is null fails", group("and", express("a", "is null", "")), values({"1"}), false},
        {"an empty field meets no other symbol", group("and", express("a", "not contains", "2")),
         "", false},
        {"in options holds", group("and", express("a", "this field's value in fieldOptions", "")),
         values({"1", "3"}), true},
        {"in options fails", group("and", express("a", "this field's value in fieldOptions", "")),
         values({"1", "9"}), false},
        {"not in options holds",
         group("and", express("a", "this field's value not in fieldOptions", "")), values({"9"}),
         true},
        {"not in options fails",
         group("and", express("a", "this field's value not in fieldOptions", "")), values({"1"}),
         false},
        {"and: one fails", group("and", express("a", "==", "1") + express("b", "==", "x")),
         values({"1"}), false},
        {"or: one holds", group("or", express("a", "==", "2") + express("a", "==", "1")),
         values({"1"}), true},
        {"or: none holds", group("or", express("a", "==", "2") + express("a", "==", "3")),
         values({"1"}), false},
        {"nested: or of and",
         group("or", express("a", "==", "2") +
                         group("and", express("a", "==", "1") + express("b", "is null", ""))),
         values({"1"}), true},
        {"nested: and of or fails",
         group("and", express("a", "==", "1") +
                          group("or", express("b", "==", "x") + express("a", "==", "3"))),
         values({"1"}), false},
        {"no group: always disabled", "", values({"1"}), true},
    };
    for (const Case& c : cases) {
        // "b" is left empty in all cases, so "is null" on it holds and "==" on it fails; the
        // and/or cases rely on that.
        std::vector<RuleBreak> breaks = check_item_schema(read(disabled_when(c.group, c.a, "")));
        // The cases that give "a" the value 9 also break a's own options. Those breaks are
        // dropped, as the question is only whether "f" is reported.
        std::erase_if(breaks, [](const RuleBreak& b) { return b.field_id != "f"; });
        EXPECT_EQ(breaks.empty(), c.disabled) << c.label;
        // Keeps the index valid when the line above has already failed on an empty list, so the
        // loop can go on to the next case.
        if (!c.disabled && !breaks.empty()) {
            EXPECT_EQ(breaks[0].rule, "requiredRule") << c.label;
        }
    }
}

TEST(SchemaCheck, RequiredValuesOfEachTypeAndRowsOfComplexFields) {
    const std::string required = rule("requiredRule", "true");
    // %ROW% marks where the row data goes, ahead of the sub-field definitions. Only p-20000 is
    // required; p-1 must be a decimal if it is present.
    const std::string catprop =
        "<itemSchema><field id=\"catProp\" name=\"类目属性\" type=\"complex\">%ROW%<fields>"
        "<field id=\"p-20000\" name=\"品牌\" type=\"singleCheck\"><rules>" +
        required + "</rules></field><field id=\"p-1\" name=\"重量\" type=\"input\"><rules>" +
        rule("valueTypeRule", "decimal") + "</rules></field></fields></field></itemSchema>";
    // Works on a copy, so the template keeps its marker for the next case. The 5 is the length of
    // "%ROW%" and must change with it. The plain auto return type copies the string out; returning
    // the reference that replace() gives would refer to the dead local.
    auto with_row = [&](const std::string& row) {
        std::string s = catprop;
        return s.replace(s.find("%ROW%"), 5, row);
    };
    const std::string sku =
        "<itemSchema><field id=\"sku\" name=\"规格\" type=\"multiComplex\">%ROW%<fields>"
        "<field id=\"skuPrice\" name=\"价格\" type=\"input\"><rules>" +
        required + rule("minValueRule", "0.01") + "</rules></field></fields></field></itemSchema>";
    auto sku_rows = [&](const std::string& rows) {
        std::string s = sku;
        return s.replace(s.find("%ROW%"), 5, rows);
    };
    // Gives one table row; joined calls give several. An empty price still produces the row, with
    // an empty value in it.
    auto price = [](const char* p) {
        return std::string("<complex-values><field id=\"skuPrice\" type=\"input\"><value>") + p +
               "</value></field></complex-values>";
    };
    struct Case {
        const char* label;
        std::string schema;
        // One id for each break, in the order reported, so an id repeats when several rows break.
        std::vector<std::string> broken;  // field ids
    };
    // An empty value counts as missing, but one filled entry satisfies a multiInput. A complex
    // field without a row still has its required sub-fields checked, whereas a table without rows
    // has nothing to check. Of the three prices, "1.00" passes, "0" is under 0.01 and "" is
    // missing; the empty one adds a single break, so the minimum is not applied to it.
    const std::vector<Case> cases = {
        {"input with a value", one_field("input", required, value("x")), {}},
        {"input empty", one_field("input", required, value("")), {"f"}},
        {"input missing", one_field("input", required, ""), {"f"}},
        {"required false", one_field("input", rule("requiredRule", "false"), ""), {}},
        {"multiInput with one", one_field("multiInput", required, values({"", "a"})), {}},
        {"multiCheck with none", one_field("multiCheck", required, "<values></values>"), {"f"}},
        {"complex without a row: required sub-field", with_row(""), {"p-20000"}},
        {"complex row filled",
         with_row(
             "<complex-value><field id=\"p-20000\" type=\"singleCheck\"><value>3</value></field>"
             "<field id=\"p-1\" type=\"input\"><value>0.5</value></field></complex-value>"),
         {}},
        {"complex row with a bad sub-value",
         with_row(
             "<complex-value><field id=\"p-20000\" type=\"singleCheck\"><value>3</value></field>"
             "<field id=\"p-1\" type=\"input\"><value>heavy</value></field></complex-value>"),
         {"p-1"}},
        {"table without rows", sku_rows(""), {}},
        {"table rows each checked",
         sku_rows(price("1.00") + price("0") + price("")),
         {"skuPrice", "skuPrice"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> ids;
        for (const RuleBreak& b : check_item_schema(read(c.schema)))
            ids.push_back(b.field_id);
        EXPECT_EQ(ids, c.broken) << c.label;
    }
    // A complex field whose own requiredRule needs some sub-value.
    const std::vector<RuleBreak> empty_complex = check_item_schema(
        read("<itemSchema><field id=\"c\" name=\"c\" type=\"complex\"><rules>" + required +
             "</rules><fields><field id=\"x\" type=\"input\"/></fields></field></itemSchema>"));
    ASSERT_EQ(empty_complex.size(), 1u);
    // The break belongs to the outer field, which carries the rule, and not to its empty sub-field
    // "x".
    EXPECT_EQ(empty_complex[0].field_id, "c");
}

TEST(SchemaCheck, TheBreakNamesTheFieldTheRuleAndTheValue) {
    // Four Chinese characters are 8 bytes in GBK, twice the limit of 4.
    const std::vector<RuleBreak> breaks = check_item_schema(
        read(one_field("input", rule("maxLengthRule", "4", "unit=\"byte\""), value("宝贝标题"))));
    ASSERT_EQ(breaks.size(), 1u);
    // Names, values and messages come back in GBK, so the expected texts are converted before
    // comparing.
    EXPECT_EQ(breaks[0].field_name, gbk("字段"));
    EXPECT_EQ(breaks[0].limit, "4");
    EXPECT_EQ(breaks[0].value, gbk("宝贝标题"));
    EXPECT_EQ(describe_rule_break(breaks[0]),
              gbk("字段（f）不符合 maxLengthRule（4）：值“宝贝标题”"));
}

// A long value (a description of 25 KB) is quoted by its first 100 bytes
// and its length, never cut inside a character; 100 bytes are quoted whole.
TEST(SchemaCheck, ALongValueIsQuotedByAnExcerptAndItsLength) {
    // One character of two bytes, used to put the 100-byte bound in the middle of a character or
    // right behind it.
    const std::string chinese = gbk("描");
    // With 98 letters the character ends at byte 100 and the value is quoted whole. With 99 it
    // would end at byte 101, so the excerpt stops at 99 bytes, and the note counts 100 characters
    // but 101 bytes. In the last case each control character becomes one space, so \r\n leaves
    // two.
    const struct {
        std::string value;
        std::string quoted;
    } cases[] = {
        {std::string(100, 'a'), gbk("“") + std::string(100, 'a') + gbk("”")},
        {std::string(101, 'a'),
         gbk("“") + std::string(100, 'a') + gbk("…”（共 101 个字符，101 字节）")},
        // The character over the bound is left out whole.
        {std::string(99, 'a') + chinese,
         gbk("“") + std::string(99, 'a') + gbk("…”（共 100 个字符，101 字节）")},
        {std::string(98, 'a') + chinese, gbk("“") + std::string(98, 'a') + chinese + gbk("”")},
        {"a\r\nb\tc", gbk("“a  b c”")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quoted_value(c.value), c.quoted) << c.value.size();

    std::string description;
    // Each round adds five characters of two bytes, 10 bytes in all, so the loop stops at exactly
    // 25000, well over the limit of 20000.
    while (description.size() < 25000)
        description += gbk("宝贝描述，");
    // The text is built in GBK to control its size, then turned back into UTF-8 because read()
    // converts the whole schema to GBK again.
    const std::vector<RuleBreak> breaks =
        check_item_schema(read(one_field("input", rule("maxLengthRule", "20000", "unit=\"byte\""),
                                         value(gbk_to_utf8(description)))));
    ASSERT_EQ(breaks.size(), 1u);
    EXPECT_EQ(breaks[0].value.size(), description.size());  // the value itself stays whole
    const std::string said = describe_rule_break(breaks[0]);
    // The excerpt of at most 100 bytes plus the fixed wording stays under 200; quoting the whole
    // value would give more than 25000.
    EXPECT_LT(said.size(), 200u) << gbk_to_utf8(said);
    EXPECT_NE(said.find(gbk("字节）")), std::string::npos) << gbk_to_utf8(said);
    // The length given must be that of the full value, not of the excerpt.
    EXPECT_NE(said.find(std::to_string(description.size()) + gbk(" 字节")), std::string::npos);
}

}  // namespace
}  // namespace corvena
