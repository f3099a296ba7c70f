// The sandbox's item schemas: a small category tree and, per leaf, the
// fields an item has there with their rules, written as the platform writes
// an <itemSchema>; and the check of a submitted schema against them. The
// check is this stand-in's own, apart from the program's checker, so that
// a fault of one is not hidden by the same fault in the other.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvena::sandbox {

struct SandboxCategory {
    std::string cid;
    std::string parent_cid;  // "0" at the top
    std::string name;        // GBK
    bool is_parent = false;
    bool frozen = false;  // a "freeze" feature: nothing may be published in it
};

// One parent, two leaves and a frozen leaf. The leaf 50000671 is the
// category of every catalog item.
const std::vector<SandboxCategory>& sandbox_categories();
const SandboxCategory* find_category(const std::string& cid);

// A submitted value: its text and, for a custom value, the owner's words.
struct SubmittedValue {
    std::string text;
    std::optional<std::string> input_value;
};

struct SubmittedField;
using SubmittedFields = std::map<std::string, SubmittedField>;

struct SubmittedField {
    std::vector<SubmittedValue> values;
    std::vector<SubmittedFields> rows;  // complex: one; multiComplex: one per SKU
};

// The values of a submitted schema (GBK text) by field id; false when it
// cannot be read. Definitions sent along (rules, options) are ignored.
bool read_submitted(const std::string& schema, SubmittedFields& fields);

// The category's schema (GBK), with `values` filled in (the edit schema) or none.
std::string category_schema(const std::string& cid, const SubmittedFields* values = nullptr);

// The first broken rule as the platform's sub_msg names it (GBK, the field's
// id first), or "" when every rule holds.
std::string first_broken_rule(const SubmittedFields& fields);

// The texts of a field's values, "" for none.
std::string first_text(const SubmittedFields& fields, const std::string& id);

// std::regex has the locale's ctype<char> narrow each character it reads,
// and libstdc++ caches those answers on first use without a lock, so two
// threads compiling patterns at once race on the cache. Filled whole before
// the server's threads start (and before any test thread compiles one),
// every later use only reads it.
void fill_regex_character_cache();

}  // namespace corvena::sandbox
