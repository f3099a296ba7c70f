/*
 * Walks an item schema and collects a RuleBreak wherever a field's values, or their absence, fail
 * a rule. check_item_schema passes the top-level fields to one Checker, which settles disableRule
 * first, then runs the field's rules, then its options, then recurses into the rows of complex
 * fields. Depend-groups reach other fields through a Lookup, which tries the current row before
 * the fields further out. Rule values and field values are strings, so small readers decide what
 * counts as a number, date or address. The schema is read, not changed, and has to outlive the
 * lookups, which hand out pointers to its options.
 */
#include "schema_check.h"

#include <charconv>
#include <cstdlib>
#include <functional>
#include <limits>

#include "util/gbk_text.h"
#include "util/regex.h"

namespace corvena {
namespace {

// The values of a field a depend-express names, and its options.
struct Referenced {
    // Holds non-empty texts, as texts_of gives them; a field that was not found and one with blank
    // texts both show up as an empty list.
    std::vector<std::string> values;
    // Points into the schema rather than owning a copy. Null when no definition was found, and
    // then no value counts as offered.
    const std::vector<SchemaOption>* options = nullptr;
};
using Lookup = std::function<Referenced(const std::string& field_id)>;

// Drops values that carry just an input_value. Length, type and pattern rules therefore skip such
// values, while has_value still counts them as filled in.
std::vector<std::string> texts_of(const SchemaField& field) {
    std::vector<std::string> texts;
    for (const FieldValue& v : field.values)
        if (!v.text.empty()) texts.push_back(v.text);
    return texts;
}

// A plain decimal: sign, digits, at most one point with digits after it.
bool read_decimal(const std::string& text, double& number) {
    // Steps over one leading sign. An empty text or a lone sign reaches the digit count below with
    // 0 and is refused there.
    std::size_t i = text.empty() || (text[0] != '-' && text[0] != '+') ? 0 : 1;
    std::size_t digits = 0;
    bool point = false;
    for (std::size_t j = i; j < text.size(); ++j) {
        if (text[j] >= '0' && text[j] <= '9') {
            ++digits;
        } else if (text[j] == '.' && !point && digits > 0 && j + 1 < text.size()) {
            // The point needs a digit before it and something after it: "0.5" passes, while ".5",
            // "5." and "1.2.3" do not.
            point = true;
        } else {
            return false;
        }
    }
    if (digits == 0) return false;
    // strtod by itself would also take exponents, hex and "inf"; the scan above has refused those
    // already.
    number =
        std::strtod(text.c_str(), nullptr);  // digits and a point only: the locale cannot differ
    return true;
}

// from_chars knows no plus sign, so one is skipped by hand. It also stops quietly at the first
// foreign character, hence the test that it reached the end: "12a" is refused. A number too large
// for long long comes back as an error, and an empty text or "+" leaves nothing to read.
bool read_whole(const std::string& text, long long lowest, long long highest) {
    long long number = 0;
    const char* begin = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(begin, end, number);
    return begin != end && error == std::errc() && at == end && number >= lowest &&
           number <= highest;
}

// Reads two digits at `at`. Two digits give 0 to 99, so -1 is free to mean "not two digits" or
// "past the end".
int two(const std::string& t, std::size_t at) {
    if (at + 2 > t.size() || t[at] < '0' || t[at] > '9' || t[at + 1] < '0' || t[at + 1] > '9')
        return -1;
    return (t[at] - '0') * 10 + (t[at + 1] - '0');
}

// "2024-02-29": a day of the calendar.
bool is_date(const std::string& t) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
    const int century = two(t, 0), year2 = two(t, 2), month = two(t, 5), day = two(t, 8);
    if (century < 0 || year2 < 0 || month < 1 || month > 12 || day < 1) return false;
    const int year = century * 100 + year2;
    // The month has been checked to be 1 to 12 by now, which keeps the index below inside the
    // table. February gets its 29th day in 2024 and 2000 (divisible by 400), not in 1900.
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

// The >= 0 tests catch the -1 that two gives for non-digits. "23:59:59" is the last time taken;
// "24:00:00" and "23:59:60" fail.
bool is_clock(const std::string& t) {
    return t.size() == 8 && t[2] == ':' && t[5] == ':' && two(t, 0) >= 0 && two(t, 0) < 24 &&
           two(t, 3) >= 0 && two(t, 3) < 60 && two(t, 6) >= 0 && two(t, 6) < 60;
}

// "2024-02-29 13:05:00", or the time of day alone.
bool is_time(const std::string& t) {
    // The length tells the two forms apart: 8 is a clock alone, 19 is a date of 10, a space and a
    // clock of 8.
    if (t.size() == 8) return is_clock(t);
    return t.size() == 19 && t[10] == ' ' && is_date(t.substr(0, 10)) && is_clock(t.substr(11));
}

bool is_url(const std::string& t) {
    std::size_t start = 0;
    // The first scheme that fits sets start to its length (7, 8 or 2); a non-zero start then shuts
    // out the later ones. A scheme with nothing behind it is refused below.
    for (const char* scheme : {"http://", "https://", "//"})
        if (start == 0 && t.starts_with(scheme)) start = std::string_view(scheme).size();
    if (start == 0 || start == t.size()) return false;
    for (const char c : t)
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return false;
    return true;
}

// The whole-number types differ in range: where int has 32 bits, "3000000000" passes as long and
// fails as integer.
bool has_value_type(const std::string& type, const std::string& text) {
    double number = 0;
    if (type == "integer")
        return read_whole(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    if (type == "long")
        return read_whole(text, std::numeric_limits<long long>::min(),
                          std::numeric_limits<long long>::max());
    if (type == "decimal") return read_decimal(text, number);
    if (type == "date") return is_date(text);
    if (type == "time") return is_time(text);
    if (type == "url") return is_url(text);
    return true;  // text, textarea, html and types not known here: any text
}

// Three Chinese characters count 6 with unit "byte" and 3 with another unit. The loop starts at 0
// and steps by whole characters, so it stays on their first bytes.
std::size_t length_of(const std::string& text, const SchemaRule& rule) {
    if (rule.unit == "byte") return text.size();  // GBK: a Chinese character is 2 bytes
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); i += gbk_char_length(text, i))
        ++characters;
    return characters;
}

// "12.50" gives 5 - 2 - 1 = 2, so trailing zeros count. Whether the text is a number at all is not
// tested here.
std::size_t decimal_digits(const std::string& text) {
    const std::size_t point = text.find('.');
    return point == std::string::npos ? 0 : text.size() - point - 1;
}

// Whether `amount` lies inside the bound: a closed one unless "not include".
bool within(double amount, double limit, const SchemaRule& rule, bool upper) {
    // With an upper limit of 60, an amount of 60 passes; under "not include" it fails and 59
    // passes.
    const bool open = rule.ex_property == "not include";
    if (upper) return open ? amount < limit : amount <= limit;
    return open ? amount > limit : amount >= limit;
}

bool express_holds(const DependExpress& e, const Lookup& lookup) {
    const Referenced ref = lookup(e.field_id);
    const std::vector<std::string>& values = ref.values;
    // Has to come before the next line, which makes the other symbols fail on a field without
    // values, "!=" and "not contains" included.
    if (e.symbol == "is null") return values.empty();
    if (values.empty()) return false;
    auto all = [&](auto&& test) {
        for (const std::string& v : values)
            if (!test(v)) return false;
        return true;
    };
    // Some value passes exactly when not all of them fail, so any is built from all.
    auto any = [&](auto&& test) { return !all([&](const std::string& v) { return !test(v); }); };
    auto equal = [&](const std::string& v) { return v == e.value; };
    // Holds when every value compares as asked. A value or an e.value that is no plain decimal
    // makes the condition fail instead of being compared as text.
    auto compare = [&](auto&& holds) {
        return all([&](const std::string& v) {
            double a = 0, b = 0;
            return read_decimal(v, a) && read_decimal(e.value, b) && holds(a, b);
        });
    };
    auto offered = [&](const std::string& v) {
        if (!ref.options) return false;
        for (const SchemaOption& o : *ref.options)
            if (o.value == v) return true;
        return false;
    };
    if (e.symbol == "==") return all(equal);
    // Not the reverse of "==" for several values: with "1" and "2" against "1", both symbols fail,
    // since one value differs and one is equal.
    if (e.symbol == "!=") return !any(equal);
    if (e.symbol == ">") return compare([](double a, double b) { return a > b; });
    if (e.symbol == "<") return compare([](double a, double b) { return a < b; });
    if (e.symbol == ">=") return compare([](double a, double b) { return a >= b; });
    if (e.symbol == "<=") return compare([](double a, double b) { return a <= b; });
    if (e.symbol == "contains") return any(equal);
    if (e.symbol == "not contains") return !any(equal);
    if (e.symbol == "this field's value in fieldOptions") return all(offered);
    // Holds as soon as one value is not offered, even if the others are.
    if (e.symbol == "this field's value not in fieldOptions") return !all(offered);
    return false;  // a symbol not known here: the condition is not taken as met
}

bool group_holds(const DependGroup& group, const Lookup& lookup) {
    // An empty group holds whatever its `any` says; without this line an empty "any" group would
    // fall through to false.
    if (group.expressions.empty() && group.groups.empty()) return true;
    // The first result equal to group.any settles the group: a true one for "any", a false one
    // otherwise. If none does, the answer is the opposite.
    for (const DependExpress& e : group.expressions)
        if (express_holds(e, lookup) == group.any) return group.any;
    for (const DependGroup& g : group.groups)
        if (group_holds(g, lookup) == group.any) return group.any;
    return !group.any;
}

// Looks through rows at every depth, so one filled sub-field is enough for a complex field to
// count as filled. Rows without values do not count.
bool has_value(const SchemaField& field) {
    for (const FieldValue& v : field.values)
        if (!v.text.empty() || (v.input_value && !v.input_value->empty())) return true;
    for (const std::vector<SchemaField>& row : field.rows)
        for (const SchemaField& sub : row)
            if (has_value(sub)) return true;
    return false;
}

Referenced top_level(const ItemSchema& schema, const std::string& id) {
    const SchemaField* field = schema.field(id);
    if (!field) return {};
    return {texts_of(*field), &field->options};
}

// Carries the list of breaks through the recursion; everything else travels as arguments, because
// definition, values and lookup change with each row.
class Checker {
  public:
    std::vector<RuleBreak> breaks;

    // `def` is the field's definition; `valued` holds its values (the same
    // field at the top level, a row's sub-field below; null when the row
    // lacks it); `lookup` finds the fields a depend-express names.
    void check(const SchemaField& def, const SchemaField* valued, const Lookup& lookup) {
        // Stands in for a sub-field the row lacks, so that its requiredRule is still reported.
        static const SchemaField empty;
        const SchemaField& v = valued ? *valued : empty;
        bool disabled = false;
        // One disableRule that applies is enough, and one without a depend-group applies outright.
        // This runs ahead of the rule loop so that the order of the rules does not matter.
        for (const SchemaRule& rule : def.rules)
            if (rule.name == "disableRule" && rule.value == "true")
                disabled =
                    disabled || !rule.depend_group || group_holds(*rule.depend_group, lookup);
        const std::vector<std::string> texts = texts_of(v);
        for (const SchemaRule& rule : def.rules)
            check_rule(def, v, texts, rule, disabled);
        if (def.type == FieldType::single_check || def.type == FieldType::multi_check)
            check_options(def, v);
        if (def.type == FieldType::complex || def.type == FieldType::multi_complex) {
            static const std::vector<SchemaField> no_row;
            // A complex field's sub-fields are checked even without a row; a
            // table without rows has nothing to check.
            std::vector<const std::vector<SchemaField>*> rows;
            for (const std::vector<SchemaField>& row : v.rows)
                rows.push_back(&row);
            if (rows.empty() && def.type == FieldType::complex) rows.push_back(&no_row);
            for (const std::vector<SchemaField>* row : rows) {
                // A sub-field in this row hides an outer field of the same id. Its values come
                // from the row but its options from the definition, since row sub-fields may carry
                // none, as those made in schema_filling.cpp do. The captures are references, so
                // inner is used within this pass of the loop.
                const Lookup inner = [&](const std::string& id) {
                    if (const SchemaField* sub = find_schema_field(*row, id)) {
                        const SchemaField* sub_def = def.field(id);
                        return Referenced{texts_of(*sub), sub_def ? &sub_def->options : nullptr};
                    }
                    return lookup(id);
                };
                for (const SchemaField& sub_def : def.fields)
                    check(sub_def, find_schema_field(*row, sub_def.id), inner);
            }
        }
    }

  private:
    void report(const SchemaField& def, const SchemaRule& rule, const std::string& value) {
        breaks.push_back({def.id, def.name, rule.name, rule.value, value});
    }

    // `disabled` lifts requiredRule alone; the other rules still apply to whatever values are
    // there. A rule name without a branch here, disableRule among them, leaves ok true and reports
    // nothing.
    void check_rule(const SchemaField& def, const SchemaField& v,
                    const std::vector<std::string>& texts, const SchemaRule& rule, bool disabled) {
        const std::string& name = rule.name;
        double limit = 0;
        const bool numeric_limit = read_decimal(rule.value, limit);
        if (name == "requiredRule") {
            if (rule.value == "true" && !disabled && !has_value(v)) report(def, rule, "");
            return;
        }
        if (name == "maxInputNumRule" || name == "minInputNumRule") {
            // A table is counted by its rows, other fields by their non-empty texts. A count of 0
            // is left to requiredRule: with a minimum of 2, one value is reported as "1" and none
            // is not reported.
            const std::size_t count =
                def.type == FieldType::multi_complex ? v.rows.size() : texts.size();
            if (count > 0 && numeric_limit &&
                !within(static_cast<double>(count), limit, rule, name == "maxInputNumRule"))
                report(def, rule, std::to_string(count));
            return;
        }
        for (const std::string& text : texts) {
            bool ok = true;
            if (name == "maxLengthRule" || name == "minLengthRule") {
                ok = !numeric_limit || within(static_cast<double>(length_of(text, rule)), limit,
                                              rule, name == "maxLengthRule");
            } else if (name == "valueTypeRule") {
                ok = has_value_type(rule.value, text);
            } else if (name == "maxValueRule" || name == "minValueRule") {
                double amount = 0;
                // A limit that is no number switches the rule off, but a value that is no number
                // breaks it.
                ok = !numeric_limit || (read_decimal(text, amount) &&
                                        within(amount, limit, rule, name == "maxValueRule"));
            } else if (name == "maxDecimalDigitsRule") {
                ok = !numeric_limit ||
                     within(static_cast<double>(decimal_digits(text)), limit, rule, true);
            } else if (name == "regexRule") {
                ok = matches(rule, text);
            }
            if (!ok) report(def, rule, text);
        }
    }

    // "include" (or none): the whole value matches; "not include": no part of it does.
    bool matches(const SchemaRule& rule, const std::string& text) {
        const bool forbid = rule.ex_property == "not include";
        Regex regex;
        // The group keeps alternatives together: "a|b" becomes "^(?:a|b)$", whereas "^a|b$" would
        // tie each alternative to one end only.
        const std::string pattern = forbid ? rule.value : "^(?:" + rule.value + ")$";
        if (!regex.compile(pattern, {.ignore_case = false, .multiline = false, .global = false}))
            return true;  // unreadable: not checked
        const bool found = regex.execute(text) > 0;
        return forbid ? !found : found;
    }

    void check_options(const SchemaField& def, const SchemaField& v) {
        if (def.options.empty()) return;
        for (const FieldValue& value : v.values) {
            if (value.text.empty()) continue;  // a custom value (inputValue) or none
            bool offered = false;
            for (const SchemaOption& o : def.options)
                offered = offered || o.value == value.text;
            // Pushed directly because no SchemaRule stands behind it: "options" takes the place of
            // the rule's name and the limit stays empty.
            if (!offered) breaks.push_back({def.id, def.name, "options", "", value.text});
        }
    }
};

}  // namespace

std::string quoted_value(const std::string& value) {
    // One line of the check file per finding: line breaks and tabs of a
    // description or text area are quoted as spaces.
    auto flat = [](std::string text) {
        // Going byte by byte cannot damage a GBK character, whose second byte is 0x40 or higher.
        for (char& c : text)
            if (c == '\r' || c == '\n' || c == '\t') c = ' ';
        return text;
    };
    if (value.size() <= quoted_value_bytes) return gbk("“") + flat(value) + gbk("”");
    std::size_t end = 0, characters = 0;
    // Runs to the end even after the cut is found, because the note gives the full character
    // count. 51 Chinese characters are 102 bytes: end stops at 100, and the note says 51 and 102.
    // A two-byte character starting at byte 99 would end at 101 and is left out whole.
    for (std::size_t at = 0; at < value.size(); at += gbk_char_length(value, at)) {
        if (at + gbk_char_length(value, at) <= quoted_value_bytes)
            end = at + gbk_char_length(value, at);
        ++characters;
    }
    return gbk("“") + flat(value.substr(0, end)) + gbk("…”（共 ") + std::to_string(characters) +
           gbk(" 个字符，") + std::to_string(value.size()) + gbk(" 字节）");
}

std::string describe_rule_break(const RuleBreak& b) {
    std::string text =
        (b.field_name.empty() ? b.field_id : b.field_name) + gbk("（") + b.field_id + gbk("）");
    // A missing value has nothing to quote, and an options break has no limit to show, so both get
    // wording of their own.
    if (b.rule == "requiredRule") return text + gbk("必须填写（requiredRule）");
    if (b.rule == "options") return text + gbk("的值不在可选项中：") + quoted_value(b.value);
    return text + gbk("不符合 ") + b.rule + gbk("（") + b.limit + gbk("）：值") +
           quoted_value(b.value);
}

bool depend_group_holds(const DependGroup& group, const ItemSchema& schema) {
    return group_holds(group, [&](const std::string& id) { return top_level(schema, id); });
}

// Top-level fields serve as both definition and values. Within a field, breaks come in the order
// of its rules, then its options, then its rows.
std::vector<RuleBreak> check_item_schema(const ItemSchema& schema) {
    Checker checker;
    const Lookup lookup = [&](const std::string& id) { return top_level(schema, id); };
    for (const SchemaField& field : schema.fields)
        checker.check(field, &field, lookup);
    // A member of a local object is not moved implicitly on return; without std::move the list
    // would be copied.
    return std::move(checker.breaks);
}

}  // namespace corvena
