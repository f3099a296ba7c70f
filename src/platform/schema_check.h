// The item schema's rules checked on this side, before anything is sent:
// required fields (unless a disableRule's depend-group holds), lengths,
// value types, numeric limits, decimal digits, the number of values,
// patterns and the options offered. Rules of other names are kept in the
// schema and not checked here.
#pragma once

#include <string>
#include <vector>

#include "platform/item_schema.h"

namespace corvena {

// One broken rule. Texts are GBK.
struct RuleBreak {
    std::string field_id;
    std::string field_name;
    std::string rule;   // the rule's name, or "options" for a value no option offers
    std::string limit;  // the rule's value ("60", a pattern, "true")
    std::string value;  // the value that breaks it; "" for a missing one
};

// "宝贝标题（title）不符合 maxLengthRule（60）：值“...”" (GBK).
std::string describe_rule_break(const RuleBreak& broken);

// A value as a finding quotes it, in quotation marks: whole up to
// quoted_value_bytes, else its first characters within them and then
// "…”（共 N 个字符，M 字节）" (GBK: never cut inside a character). Line
// breaks and tabs become spaces.
inline constexpr std::size_t quoted_value_bytes = 100;
std::string quoted_value(const std::string& value);

// Every broken rule of the schema's values, fields in the schema's order.
std::vector<RuleBreak> check_item_schema(const ItemSchema& schema);

// Whether a depend-group holds for the schema's values (top-level fields).
bool depend_group_holds(const DependGroup& group, const ItemSchema& schema);

}  // namespace corvena
