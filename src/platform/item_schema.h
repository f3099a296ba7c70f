// The platform's item schema (<itemSchema>): the fields a category's item
// has, their rules and options, and the values an item gives them. Read from
// the text that alibaba.item.publish.schema.get returns, written back for
// alibaba.item.publish.submit. Texts are GBK with entities decoded; the
// writer escapes them again.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvena {

enum class FieldType {
    input,
    multi_input,
    single_check,
    multi_check,
    complex,
    multi_complex,
    label,
    other,  // a type this reader does not know: kept, never filled
};

// "input", "multiInput", ... as the schema writes them; "" for `other`.
std::string_view field_type_name(FieldType type);

// <depend-express fieldId= symbol= value=/>: a test of another field's values.
struct DependExpress {
    std::string field_id;
    std::string symbol = "==";  // a missing symbol means "=="
    std::string value;
};

// <depend-group operator="and|or">: expressions and nested groups.
struct DependGroup {
    bool any = false;  // operator "or"; "and" (also when missing) otherwise
    std::vector<DependExpress> expressions;
    std::vector<DependGroup> groups;
};

struct SchemaRule {
    std::string name;   // "requiredRule", "maxLengthRule", ... or a name this program does not know
    std::string value;  // the limit, pattern or "true"
    std::string ex_property;  // "include" (a closed bound), "not include", or ""
    std::string unit;         // "byte" counts a Chinese character as 2
    std::optional<DependGroup> depend_group;
};

struct SchemaOption {
    std::string display_name;
    std::string value;
};

// One value of a field: the text, and for a custom value of a checked field
// the owner's own words (<value inputValue="...">).
struct FieldValue {
    std::string text;
    std::optional<std::string> input_value;
};

struct SchemaField {
    std::string id;
    std::string name;
    FieldType type = FieldType::other;
    std::string type_name;  // as written, so that an unknown type is written back the same
    std::vector<SchemaRule> rules;
    std::vector<SchemaOption> options;
    std::vector<SchemaField> fields;  // sub-field definitions of complex and multiComplex
    // input and singleCheck: at most one; multiInput and multiCheck: each.
    std::vector<FieldValue> values;
    // complex: at most one row (<complex-value>); multiComplex: one per
    // <complex-values>. A row holds its sub-fields with their values.
    std::vector<std::vector<SchemaField>> rows;

    // The first rule of that name, or null.
    const SchemaRule* rule(std::string_view rule_name) const;
    // A sub-field definition (or a row's sub-field) by id, or null.
    const SchemaField* field(std::string_view field_id) const;
    SchemaField* field(std::string_view field_id);
};

struct ItemSchema {
    std::string root = "itemSchema";  // the root element's name, written back the same
    std::vector<SchemaField> fields;

    const SchemaField* field(std::string_view id) const;
    SchemaField* field(std::string_view id);
};

// The first field of that id in a list, or null.
const SchemaField* find_schema_field(const std::vector<SchemaField>& fields, std::string_view id);
SchemaField* find_schema_field(std::vector<SchemaField>& fields, std::string_view id);

struct SchemaReading {
    std::optional<ItemSchema> schema;
    std::string error;  // GBK: why the text is no schema
};

// Reads a schema text (GBK; an XML declaration is skipped, not obeyed: the
// reply it came in was converted already). Every direct <field> child of the
// root is a field, whatever the root's name.
SchemaReading read_item_schema(std::string_view gbk_text);

// The schema with its values, as the submit takes it: each field with its
// id, name and type and its values (input and singleCheck <value>,
// multiInput and multiCheck <values>, complex <complex-value>, multiComplex
// one <complex-values> per row), texts escaped. GBK, no declaration.
std::string write_item_schema(const ItemSchema& schema);

}  // namespace corvena
