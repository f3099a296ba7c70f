/*
 * One table of field specs drives both directions of the code: writing a category's schema and
 * judging a submitted one. Reading turns the XML into maps of fields by id, where a field holds
 * plain values or rows of further fields. Checking then walks the table, not the submission, and
 * looks each id up in those maps, going down into the rows of compound fields. Display names are
 * UTF-8 in the table and converted to GBK as they are written, while submitted text is taken as
 * GBK and copied through unconverted. A change to a spec therefore alters what is offered and what
 * is accepted together.
 */
#include "item_schemas.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <regex>

#include "util/gbk_text.h"
#include "util/xml_document.h"
#include "util/xml_text.h"

namespace corvena::sandbox {
namespace {

// An interval rule: maxLengthRule, minValueRule, ... with its bound.
struct Bound {
    std::string rule;
    // The unit depends on the rule: characters or bytes for lengths, digits after the point, a
    // number of inputs, or the value itself.
    long long limit = 0;
    bool open = false;   // exProperty "not include"
    bool bytes = false;  // unit "byte"
};

// One entry of the table, for a plain field or a compound one. The writer and the checker both
// read it, and `type` decides how rows are named and counted.
struct FieldSpec {
    std::string id;
    std::string name;  // UTF-8 here, GBK when written
    std::string type;
    bool required = false;
    std::vector<Bound> bounds;
    std::string value_type;
    std::string must_match;                                    // regexRule, the whole value
    std::string must_not_match;                                // regexRule "not include"
    std::vector<std::pair<std::string, std::string>> options;  // value, display name (UTF-8)
    // This lifts only the refusal of an empty text sent with an inputValue. A text that is not
    // empty must still be one of the options.
    bool custom_values = false;  // an option may be the owner's own words
    // disableRule: the field is ignored unless itemStatus is "1" (scheduled).
    bool only_when_scheduled = false;
    // The columns of a "complex" or "multiComplex" field. They are checked once for each submitted
    // row.
    std::vector<FieldSpec> fields;
    std::vector<std::pair<std::string, std::string>> other_rules;  // written, never checked
};

Bound bound(const char* rule, long long limit, bool open = false, bool bytes = false) {
    Bound b;
    b.rule = rule;
    b.limit = limit;
    b.open = open;
    b.bytes = bytes;
    return b;
}

FieldSpec spec(const char* id, const char* name, const char* type, bool required = false,
               std::vector<Bound> bounds = {}, const char* value_type = "") {
    FieldSpec f;
    f.id = id;
    f.name = name;
    f.type = type;
    f.required = required;
    f.bounds = std::move(bounds);
    f.value_type = value_type;
    return f;
}

// Gives `count` consecutive numbers starting at `first`, each with the prefix and the number as
// its display name: 28313 and 6 yield 28313 to 28318.
std::vector<std::pair<std::string, std::string>> values_from(int first, int count,
                                                             const char* prefix) {
    std::vector<std::pair<std::string, std::string>> options;
    for (int v = first; v < first + count; ++v)
        options.emplace_back(std::to_string(v), prefix + std::to_string(v));
    return options;
}

// The order of the returned list matters twice: fields are written in it, and the first failure in
// it is the one reported. Sub-field ids need to be distinct only within their parent, so p-1627207
// can appear under both catProp and sku.
std::vector<FieldSpec> make_fields() {
    // Both limits count GBK bytes, in which a Chinese character takes two: four bytes are two such
    // characters or four ASCII letters.
    FieldSpec title = spec(
        "title", "宝贝标题", "input", true,
        {bound("maxLengthRule", 60, false, true), bound("minLengthRule", 4, false, true)}, "text");
    title.other_rules = {{"tipRule", "最多允许输入30个汉字(60字符)"},
                         {"asyncQueryRule", "top.sandbox.title.check"}};
    FieldSpec outer = spec("outerId", "商家编码", "input", false,
                           {bound("maxLengthRule", 64, false, true)}, "text");
    outer.must_not_match = "[<>]";
    // Both value bounds are open, so 0 and 100000000 are themselves refused while 0.01 and
    // 99999999.99 pass.
    FieldSpec price = spec("price", "一口价", "input", true,
                           {bound("minValueRule", 0, true), bound("maxValueRule", 100000000, true),
                            bound("maxDecimalDigitsRule", 2)},
                           "decimal");
    FieldSpec quantity = spec("quantity", "数量", "input", true,
                              {bound("minValueRule", 0), bound("maxValueRule", 1000000)}, "long");
    FieldSpec description =
        spec("description", "宝贝描述", "input", true,
             {bound("maxLengthRule", 25000), bound("minLengthRule", 5)}, "html");
    FieldSpec sell_point = spec("sellPoint", "宝贝卖点", "input", false,
                                {bound("maxLengthRule", 150, false, true)}, "textarea");
    FieldSpec images = spec("mainImages", "宝贝图片", "multiInput", true,
                            {bound("maxInputNumRule", 5), bound("minInputNumRule", 1)}, "url");
    FieldSpec stuff = spec("stuffStatus", "宝贝类型", "singleCheck", true);
    stuff.options = {{"5", "全新"}, {"6", "二手"}};
    FieldSpec services =
        spec("services", "服务承诺", "multiCheck", false, {bound("maxInputNumRule", 2)});
    services.options = {{"1", "七天退换"}, {"2", "正品保障"}, {"3", "极速发货"}};

    FieldSpec brand = spec("p-20000", "品牌", "singleCheck", true);
    brand.options = values_from(3275069, 3, "沙盒牌");
    brand.custom_values = true;
    brand.other_rules = {{"fooRule", "1"}};
    FieldSpec article = spec("p-13021751", "货号", "input", false,
                             {bound("maxLengthRule", 30, false, true)}, "text");
    FieldSpec pieces =
        spec("p-1628665", "件数", "input", false, {bound("minValueRule", 1)}, "integer");
    FieldSpec listed = spec("p-122216347", "上市时间", "input", false, {}, "date");
    FieldSpec colour_prop = spec("p-1627207", "颜色分类", "multiCheck", false);
    // Up to 28341: the colour every catalog item gives its props.
    colour_prop.options = values_from(28300, 42, "颜色");
    colour_prop.custom_values = true;
    FieldSpec props = spec("catProp", "类目属性", "complex", true);
    // The list takes copies, so each sub-field has to be complete before this point; a later
    // change to `brand` would not reach catProp.
    props.fields = {brand, article, pieces, listed, colour_prop};

    FieldSpec colour = spec("p-1627207", "颜色分类", "singleCheck", true);
    // The SKU colour offers the same values as the colour property, so a colour accepted in one is
    // accepted in the other.
    colour.options = colour_prop.options;
    colour.custom_values = true;
    FieldSpec size = spec("p-20509", "尺码", "singleCheck", false);
    size.options = values_from(28313, 6, "尺码");
    FieldSpec sku_price =
        spec("skuPrice", "价格", "input", true,
             {bound("minValueRule", 0, true), bound("maxDecimalDigitsRule", 2)}, "decimal");
    FieldSpec sku_stock =
        spec("skuStock", "数量", "input", true, {bound("minValueRule", 0)}, "long");
    FieldSpec sku_outer = spec("skuOuterId", "商家编码", "input", false,
                               {bound("maxLengthRule", 64, false, true)}, "text");
    sku_outer.must_match = "[A-Za-z0-9_-]*";
    FieldSpec skus =
        spec("sku", "销售规格", "multiComplex", false, {bound("maxInputNumRule", 600)});
    skus.fields = {colour, size, sku_price, sku_stock, sku_outer};

    FieldSpec delivery = spec("deliveryTemplate", "运费模板", "input", true, {}, "long");
    FieldSpec status = spec("itemStatus", "商品状态", "singleCheck", true);
    status.options = {{"0", "出售中"}, {"1", "定时上架"}, {"2", "仓库中"}};
    // Marked required, but check_field drops that demand unless itemStatus is "1".
    FieldSpec start = spec("startTime", "开始时间", "input", true, {}, "time");
    start.only_when_scheduled = true;
    FieldSpec notice = spec("notice", "发布须知", "label");
    FieldSpec site = spec("brandSite", "品牌官网", "input", false, {}, "url");
    return {title,    outer, price, quantity, description, sell_point, images, stuff,
            services, props, skus,  delivery, status,      start,      notice, site};
}

// Built on the first call and kept for the life of the program. Initialisation of a function's
// static is thread-safe in C++, so server threads may call this at once.
const std::vector<FieldSpec>& fields() {
    static const std::vector<FieldSpec> all = make_fields();
    return all;
}

// ---- writing ----

std::string attr(const std::string& name, const std::string& gbk_value) {
    // The value must already be GBK, since it is only escaped here. The leading space lets calls
    // be joined directly after a tag name or each other.
    return " " + name + "=\"" + escape_xml_text(gbk_value) + "\"";
}

// `more` is appended as it stands, so it has to be finished attributes, as attr() returns them.
std::string rule_xml(const std::string& name, const std::string& value,
                     const std::string& more = "") {
    return "<rule" + attr("name", name) + attr("value", value) + more + "/>";
}

// One value is written bare, several inside a <values> element, and none leaves no trace.
// read_field accepts both shapes, so what is written here can be read back.
void write_values(std::string& out, const SubmittedField& v) {
    auto one = [&](const SubmittedValue& value) {
        out += "<value" + (value.input_value ? attr("inputValue", *value.input_value) : "") + ">" +
               escape_xml_text(value.text) + "</value>";
    };
    if (v.values.size() == 1) one(v.values[0]);
    if (v.values.size() > 1) {
        out += "<values>";
        for (const SubmittedValue& value : v.values)
            one(value);
        out += "</values>";
    }
}

// Writes the definition first (rules, options, label), then the values if `v` is given, and last
// the sub-field definitions. It calls itself only for those definitions, so the recursion goes as
// deep as the table does.
void write_field(std::string& out, const FieldSpec& f, const SubmittedField* v) {
    out += "<field" + attr("id", f.id) + attr("name", gbk(f.name)) + attr("type", f.type) + ">";
    out += "<rules>";
    if (f.required) out += rule_xml("requiredRule", "true");
    for (const Bound& b : f.bounds)
        out += rule_xml(b.rule, std::to_string(b.limit),
                        attr("exProperty", b.open ? "not include" : "include") +
                            (b.bytes ? attr("unit", "byte") : ""));
    if (!f.value_type.empty()) out += rule_xml("valueTypeRule", f.value_type);
    if (!f.must_match.empty()) out += rule_xml("regexRule", f.must_match);
    if (!f.must_not_match.empty())
        out += rule_xml("regexRule", f.must_not_match, attr("exProperty", "not include"));
    // The XML says the field is disabled when itemStatus differs from "1" or is null. check_field
    // applies the same condition in code, so the two have to be changed together.
    if (f.only_when_scheduled)
        out +=
            "<rule name=\"disableRule\" value=\"true\"><depend-group operator=\"or\">"
            "<depend-express fieldId=\"itemStatus\" symbol=\"!=\" value=\"1\"/>"
            "<depend-group operator=\"and\"><depend-express fieldId=\"itemStatus\" "
            "symbol=\"is null\" value=\"\"/></depend-group></depend-group></rule>";
    for (const auto& [name, value] : f.other_rules)
        out += rule_xml(name, gbk(value));
    out += "</rules>";
    if (!f.options.empty()) {
        out += "<options>";
        for (const auto& [value, display] : f.options)
            out += "<option" + attr("displayName", gbk(display)) + attr("value", value) + "/>";
        out += "</options>";
    }
    if (f.type == "label")
        out += "<label-group name=\"notice\"><label name=\"rule\" value=\"" +
               escape_xml_text(gbk("请勿发布违禁商品")) + "\" desc=\"\"/></label-group>";
    if (v) write_values(out, *v);
    if (!f.fields.empty()) {
        // "complex" holds a single row and uses the singular tag; "multiComplex" repeats the
        // plural tag once per row.
        const char* row = f.type == "complex" ? "complex-value" : "complex-values";
        if (v)
            for (const SubmittedFields& values : v->rows) {
                out += std::string("<") + row + ">";
                // Going by the table keeps the columns in a fixed order. An id in the row that the
                // table does not name is left out.
                for (const FieldSpec& sub : f.fields) {
                    const auto found = values.find(sub.id);
                    if (found == values.end()) continue;
                    out += "<field" + attr("id", sub.id) + attr("name", gbk(sub.name)) +
                           attr("type", sub.type) + ">";
                    write_values(out, found->second);
                    out += "</field>";
                }
                out += std::string("</") + row + ">";
            }
        out += "<fields>";
        // The null pointer keeps values out of the definitions; they have been written in the rows
        // above.
        for (const FieldSpec& sub : f.fields)
            write_field(out, sub, nullptr);
        out += "</fields>";
    }
    out += "</field>";
}

// ---- reading ----

void read_fields(const XmlDocument& d, const XmlNode& parent, SubmittedFields& out, int depth);

// Entities are decoded here, so the rest of the code compares and measures the plain text. A
// missing inputValue stays empty as an optional, distinct from one that was sent blank.
SubmittedValue value_of(const XmlNode& n) {
    SubmittedValue v{decode_xml_entities(n.text), std::nullopt};
    for (const XmlAttribute& a : n.attributes)
        if (a.name == "inputValue") v.input_value = decode_xml_entities(a.value);
    return v;
}

// Collects values and rows in document order and passes over other children, such as rules and
// options. The depth limit bounds the recursion on a submitted document: top-level fields are at
// depth 0, and rows inside fields at depth 4 are dropped.
void read_field(const XmlDocument& d, const XmlNode& n, SubmittedField& field, int depth) {
    for (const int child : n.children) {
        // Child numbers count from 1, as does the root number, so each is lowered by one to index
        // nodes().
        const XmlNode& c = d.nodes()[static_cast<std::size_t>(child - 1)];
        if (c.name == "value") field.values.push_back(value_of(c));
        if (c.name == "values")
            for (const int v : c.children)
                if (d.nodes()[static_cast<std::size_t>(v - 1)].name == "value")
                    field.values.push_back(value_of(d.nodes()[static_cast<std::size_t>(v - 1)]));
        if ((c.name == "complex-value" || c.name == "complex-values") && depth < 4) {
            SubmittedFields row;
            read_fields(d, c, row, depth + 1);
            // A row without any fields is kept too, and it counts as a row when the SKUs are
            // counted.
            field.rows.push_back(std::move(row));
        }
    }
}

void read_fields(const XmlDocument& d, const XmlNode& parent, SubmittedFields& out, int depth) {
    for (const int child : parent.children) {
        const XmlNode& n = d.nodes()[static_cast<std::size_t>(child - 1)];
        if (n.name != "field") continue;
        std::string id;
        for (const XmlAttribute& a : n.attributes)
            if (a.name == "id") id = decode_xml_entities(a.value);
        // Indexing the map creates the field or finds the earlier one, so a repeated id gathers
        // the values and rows of all its occurrences.
        read_field(d, n, out[id], depth);
    }
}

// ---- checking ----

bool is_decimal(const std::string& t) {
    // A point needs digits on both sides, so "1." and ".5" fail, and so do exponents such as
    // "1e5".
    static const std::regex pattern("[-+]?[0-9]+(\\.[0-9]+)?");
    return std::regex_match(t, pattern);
}

// Types without a branch here, such as "text" or "html", accept any text.
bool fits_type(const std::string& type, const std::string& t) {
    if (type == "decimal") return is_decimal(t);
    if (type == "integer" || type == "long") {
        static const std::regex whole("[-+]?[0-9]{1,19}");
        if (!std::regex_match(t, whole)) return false;
        // strtoll sets errno on overflow but does not clear it on success, so an old value would
        // be mistaken for a failure. The pattern lets 9999999999999999999 through, and ERANGE is
        // what stops it.
        errno = 0;
        const long long n = std::strtoll(t.c_str(), nullptr, 10);
        if (errno == ERANGE) return false;
        return type == "long" || (n >= -2147483648LL && n <= 2147483647LL);
    }
    if (type == "date" || type == "time") {
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        char end = 0;
        const bool date = type == "date";
        // The extra %c catches trailing text: it raises the count from 3 to 4 for a date, or from
        // 6 to 7 for a time. The length test below refuses unpadded forms such as "2024-1-5",
        // which sscanf alone would read.
        const int read = date ? std::sscanf(t.c_str(), "%4d-%2d-%2d%c", &y, &mo, &d, &end)
                              : std::sscanf(t.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h,
                                            &mi, &s, &end);
        if (read != (date ? 3 : 6) || t.size() != (date ? 10u : 19u)) return false;
        // February has 29 days in 2000 and 2024 but 28 in 1900.
        const int month_days[] = {31, (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) ? 29 : 28,
                                  31, 30,
                                  31, 30,
                                  31, 31,
                                  30, 31,
                                  30, 31};
        // The month is tested first because it indexes the table; a month of 0 or 13 must stop the
        // expression before month_days is read.
        return mo >= 1 && mo <= 12 && d >= 1 && d <= month_days[mo - 1] && h < 24 && mi < 60 &&
               s < 60;
    }
    static const std::regex url("(https?:)?//[^\\s]+");
    if (type == "url") return std::regex_match(t, url);
    return true;
}

// Turns a text into the number its rule compares: a length, a count of decimals, or the value.
// Text that is no decimal number gives NaN, which inside() treats as a broken rule.
double amount_of(const Bound& b, const std::string& t) {
    if (b.rule == "maxLengthRule" || b.rule == "minLengthRule") {
        if (b.bytes) return static_cast<double>(t.size());
        std::size_t n = 0;
        // Steps by whole GBK characters, so a two-byte character counts once.
        for (std::size_t i = 0; i < t.size(); i += gbk_char_length(t, i))
            ++n;
        return static_cast<double>(n);
    }
    if (b.rule == "maxDecimalDigitsRule") {
        // "12.345" gives 3 digits and breaks a limit of 2; "12" gives 0.
        const std::size_t point = t.find('.');
        return point == std::string::npos ? 0 : static_cast<double>(t.size() - point - 1);
    }
    return is_decimal(t) ? std::strtod(t.c_str(), nullptr) : std::nan("");
}

// The direction comes from the rule's name: "max" at the front means an upper bound, anything else
// a lower one. A new rule needs a name that fits this.
bool inside(const Bound& b, double amount) {
    if (std::isnan(amount)) return false;
    const double limit = static_cast<double>(b.limit);
    const bool upper = b.rule.starts_with("max");
    if (upper) return b.open ? amount < limit : amount <= limit;
    return b.open ? amount > limit : amount >= limit;
}

std::string broken(const FieldSpec& f, const std::string& rule, const std::string& value) {
    return f.id + gbk("（") + gbk(f.name) + gbk("）不符合 ") + rule + gbk("：") + value;
}

// Returns an empty string when the field holds. Tests run in a fixed order: required, bounds, then
// type, patterns and options for each value, then sub-fields. So "abc" as a quantity is reported
// under minValueRule, not valueTypeRule. `top` is the whole submission, passed down unchanged so
// that itemStatus can be found from any depth.
std::string check_field(const FieldSpec& f, const SubmittedField* v, const SubmittedFields& top) {
    static const SubmittedField none;
    if (!v) v = &none;
    // An empty text with a filled inputValue is kept here, so a custom value satisfies the
    // required rule and counts as an input.
    std::vector<std::string> texts;
    for (const SubmittedValue& value : v->values)
        if (!value.text.empty() || (value.input_value && !value.input_value->empty()))
            texts.push_back(value.text);
    bool filled = !texts.empty();
    for (const SubmittedFields& row : v->rows)
        for (const auto& [id, sub] : row)
            filled = filled || !sub.values.empty();
    // For SKUs it is the rows that count, whatever they contain; their own required fields are
    // tested further down.
    if (f.type == "multiComplex") filled = !v->rows.empty();
    // This waives only the required rule. A start time that is sent anyway must still fit its
    // type.
    const bool ignored = f.only_when_scheduled && first_text(top, "itemStatus") != "1";
    if (f.required && !filled && !ignored) return broken(f, "requiredRule", "");
    for (const Bound& b : f.bounds) {
        if (b.rule == "maxInputNumRule" || b.rule == "minInputNumRule") {
            // A count of zero skips the rule, so an optional field may be left out without
            // breaking a minimum; absence is the required rule's business.
            const std::size_t count = f.type == "multiComplex" ? v->rows.size() : texts.size();
            if (count > 0 && !inside(b, static_cast<double>(count)))
                return broken(f, b.rule, std::to_string(count));
            continue;
        }
        for (const std::string& t : texts)
            if (!t.empty() && !inside(b, amount_of(b, t))) return broken(f, b.rule, t);
    }
    for (const SubmittedValue& value : v->values) {
        const std::string& t = value.text;
        // An empty text has nothing to match against types or options. It is refused only if it
        // carries an inputValue for a field that takes no custom values.
        if (t.empty()) {
            if (value.input_value && !f.custom_values)
                return broken(f, "options", *value.input_value);
            continue;
        }
        if (!fits_type(f.value_type, t)) return broken(f, "valueTypeRule", t);
        if (!f.must_match.empty() && !std::regex_match(t, std::regex(f.must_match)))
            return broken(f, "regexRule", t);
        // This pattern is searched for anywhere in the text, whereas must_match has to cover all
        // of it: "a<b" breaks "[<>]".
        if (!f.must_not_match.empty() && std::regex_search(t, std::regex(f.must_not_match)))
            return broken(f, "regexRule", t);
        // A field without an option list accepts any text at this step.
        bool offered = f.options.empty();
        for (const auto& option : f.options)
            offered = offered || option.first == t;
        if (!offered) return broken(f, "options", t);
    }
    if (!f.fields.empty()) {
        std::vector<SubmittedFields> rows = v->rows;
        // A complex field without rows is checked as one empty row, so its required sub-fields are
        // still demanded. A multiComplex field without rows has nothing to check.
        if (rows.empty() && f.type == "complex") rows.emplace_back();
        for (const SubmittedFields& row : rows)
            for (const FieldSpec& sub : f.fields) {
                const auto found = row.find(sub.id);
                const std::string why =
                    check_field(sub, found == row.end() ? nullptr : &found->second, top);
                // The parent's id is put in front at each level, so a bad SKU price begins with
                // "sku/skuPrice".
                if (!why.empty()) return f.id + "/" + why;
            }
    }
    return {};
}

}  // namespace

// The list is built once and not changed afterwards, which is what keeps the pointers from
// find_category valid.
const std::vector<SandboxCategory>& sandbox_categories() {
    static const std::vector<SandboxCategory> all = {
        {"16", "0", gbk("女装"), true, false},
        {"50000671", "16", gbk("T恤"), false, false},
        {"50000697", "16", gbk("毛针织衫"), false, false},
        {"50000699", "16", gbk("旧款停售"), false, true},
    };
    return all;
}

// Returns null for an unknown id. The pointer belongs to the static list and must not be freed.
const SandboxCategory* find_category(const std::string& cid) {
    for (const SandboxCategory& c : sandbox_categories())
        if (c.cid == cid) return &c;
    return nullptr;
}

// Results are added to what `fields` already holds, so pass an empty map for a fresh reading. On
// failure the map is left untouched. A root number of 0 means the document has no root element.
bool read_submitted(const std::string& schema, SubmittedFields& fields) {
    XmlDocument d;
    if (!d.load(schema) || d.root() == 0) return false;
    read_fields(d, d.nodes()[static_cast<std::size_t>(d.root() - 1)], fields, 0);
    return true;
}

// Values are matched to the table by id, and ids the table lacks are not written. The values' text
// must already be GBK.
std::string category_schema(const std::string& cid, const SubmittedFields* values) {
    std::string out = "<itemSchema>";
    (void)cid;  // every leaf has the same fields here
    for (const FieldSpec& f : fields()) {
        const SubmittedField* v = nullptr;
        if (values)
            if (const auto found = values->find(f.id); found != values->end()) v = &found->second;
        write_field(out, f, v);
    }
    return out + "</itemSchema>";
}

// Submitted ids that the table does not name are never looked at, so they cannot cause a failure.
std::string first_broken_rule(const SubmittedFields& submitted) {
    for (const FieldSpec& f : fields()) {
        const auto found = submitted.find(f.id);
        const std::string why =
            check_field(f, found == submitted.end() ? nullptr : &found->second, submitted);
        if (!why.empty()) return why;
    }
    return {};
}

// Looks at the given level only, not into rows. A missing field and an empty first value give the
// same answer.
std::string first_text(const SubmittedFields& fields, const std::string& id) {
    const auto found = fields.find(id);
    if (found == fields.end() || found->second.values.empty()) return {};
    return found->second.values.front().text;
}

// The cache sits in the ctype facet of the current global locale, so a locale installed after this
// call would bring a facet that has not been filled.
void fill_regex_character_cache() {
    const auto& characters = std::use_facet<std::ctype<char>>(std::locale());
    for (int c = 0; c < 256; ++c)
        characters.narrow(static_cast<char>(c), '\0');
}

}  // namespace corvena::sandbox
