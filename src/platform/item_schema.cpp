#include "item_schema.h"

#include "util/xml_document.h"
#include "util/xml_text.h"

namespace corvena {
namespace {

// Deeper nesting than any schema has is refused, so that a hostile reply
// cannot exhaust the stack.
constexpr int max_depth = 16;

constexpr std::pair<FieldType, std::string_view> type_names[] = {
    {FieldType::input, "input"},
    {FieldType::multi_input, "multiInput"},
    {FieldType::single_check, "singleCheck"},
    {FieldType::multi_check, "multiCheck"},
    {FieldType::complex, "complex"},
    {FieldType::multi_complex, "multiComplex"},
    {FieldType::label, "label"},
};

FieldType type_of(std::string_view name) {
    for (const auto& [type, text] : type_names)
        if (text == name) return type;
    return FieldType::other;
}

// The lenient document splits at every "<" and ends a tag at the last ">"
// before the next "<"; it strips quotes and white space around "=" inside
// values. So "<", ">" and "=" inside quoted values, and ">" and quotes in
// texts, become entities first (decoded again when the fields are read);
// CDATA sections and comments pass unchanged, declarations are dropped.
std::string normalized(std::string_view in) {
    std::string out;
    out.reserve(in.size() + in.size() / 16);
    std::size_t i = 0;
    auto copy_through = [&](std::string_view end) {
        const std::size_t stop = in.find(end, i);
        const std::size_t to = stop == std::string_view::npos ? in.size() : stop + end.size();
        out.append(in.substr(i, to - i));
        i = to;
    };
    while (i < in.size()) {
        const std::string_view rest = in.substr(i);
        if (rest.starts_with("<![CDATA[")) {
            copy_through("]]>");
        } else if (rest.starts_with("<!--")) {
            copy_through("-->");
        } else if (rest.starts_with("<?")) {
            const std::size_t stop = in.find("?>", i);
            i = stop == std::string_view::npos ? in.size() : stop + 2;
        } else if (in[i] == '<') {
            out += in[i++];
            bool quoted = false;
            while (i < in.size()) {
                const char c = in[i];
                if (c == '"') {
                    quoted = !quoted;
                    out += c;
                } else if (quoted && c == '<') {
                    out += "&lt;";
                } else if (quoted && c == '>') {
                    out += "&gt;";
                } else if (quoted && c == '=') {
                    out += "&#61;";
                } else if (c == '>') {
                    out += c;
                    ++i;
                    break;
                } else if (c == '<') {
                    break;  // an unclosed tag: the document refuses it
                } else {
                    out += c;
                }
                ++i;
            }
        } else {
            const char c = in[i++];
            if (c == '>')
                out += "&gt;";
            else if (c == '"')
                out += "&quot;";
            else
                out += c;
        }
    }
    return out;
}

class Reader {
  public:
    explicit Reader(const XmlDocument& document) : nodes_(document.nodes()) {}

    std::string error;

    const XmlNode& node(int number) const { return nodes_[static_cast<std::size_t>(number - 1)]; }

    std::string attribute(const XmlNode& n, std::string_view name) const {
        for (const XmlAttribute& a : n.attributes)
            if (a.name == name) return decode_xml_entities(a.value);
        return {};
    }
    bool has_attribute(const XmlNode& n, std::string_view name) const {
        for (const XmlAttribute& a : n.attributes)
            if (a.name == name) return true;
        return false;
    }

    std::vector<SchemaField> fields_of(const XmlNode& parent, int depth) {
        std::vector<SchemaField> fields;
        for (const int child : parent.children) {
            const XmlNode& n = node(child);
            if (n.name != "field") continue;
            SchemaField field;
            if (!read_field(n, depth, field)) return {};
            fields.push_back(std::move(field));
        }
        return fields;
    }

    bool read_field(const XmlNode& n, int depth, SchemaField& field) {
        if (depth > max_depth) return fail("nested too deeply");
        field.id = attribute(n, "id");
        field.name = attribute(n, "name");
        field.type_name = attribute(n, "type");
        if (field.id.empty()) return fail("a field without an id");
        if (field.type_name.empty()) return fail("field " + field.id + " without a type");
        field.type = type_of(field.type_name);
        for (const int child : n.children) {
            const XmlNode& c = node(child);
            if (c.name == "rules") {
                for (const int r : c.children)
                    if (node(r).name == "rule" && !read_rule(node(r), field)) return false;
            } else if (c.name == "options") {
                for (const int o : c.children)
                    if (node(o).name == "option")
                        field.options.push_back(
                            {attribute(node(o), "displayName"), attribute(node(o), "value")});
            } else if (c.name == "value") {
                field.values.push_back(value_of(c));
            } else if (c.name == "values") {
                for (const int v : c.children)
                    if (node(v).name == "value") field.values.push_back(value_of(node(v)));
            } else if (c.name == "fields") {
                field.fields = fields_of(c, depth + 1);
                if (!error.empty()) return false;
            } else if (c.name == "complex-value" || c.name == "complex-values") {
                // Both spellings stand for a complex field's one row.
                std::vector<SchemaField> row = fields_of(c, depth + 1);
                if (!error.empty()) return false;
                if (field.type == FieldType::complex) field.rows.clear();
                field.rows.push_back(std::move(row));
            }
        }
        return true;
    }

    FieldValue value_of(const XmlNode& n) const {
        FieldValue value{decode_xml_entities(n.text), std::nullopt};
        if (has_attribute(n, "inputValue")) value.input_value = attribute(n, "inputValue");
        return value;
    }

    bool read_rule(const XmlNode& n, SchemaField& field) {
        SchemaRule rule;
        rule.name = attribute(n, "name");
        rule.value = attribute(n, "value");
        rule.ex_property = attribute(n, "exProperty");
        rule.unit = attribute(n, "unit");
        for (const int child : n.children) {
            if (node(child).name != "depend-group") continue;
            DependGroup group;
            if (!read_group(node(child), 0, group)) return false;
            rule.depend_group = std::move(group);
        }
        field.rules.push_back(std::move(rule));
        return true;
    }

    bool read_group(const XmlNode& n, int depth, DependGroup& group) {
        if (depth > max_depth) return fail("depend-group nested too deeply");
        group.any = attribute(n, "operator") == "or";
        for (const int child : n.children) {
            const XmlNode& c = node(child);
            if (c.name == "depend-express") {
                DependExpress e{attribute(c, "fieldId"), attribute(c, "symbol"),
                                attribute(c, "value")};
                if (e.symbol.empty()) e.symbol = "==";
                group.expressions.push_back(std::move(e));
            } else if (c.name == "depend-group") {
                DependGroup inner;
                if (!read_group(c, depth + 1, inner)) return false;
                group.groups.push_back(std::move(inner));
            }
        }
        return true;
    }

  private:
    bool fail(const std::string& why) {
        if (error.empty()) error = why;
        return false;
    }

    const std::vector<XmlNode>& nodes_;
};

void write_value(std::string& out, const FieldValue& value) {
    out += "<value";
    if (value.input_value)
        out.append(" inputValue=\"").append(escape_xml_text(*value.input_value)).append("\"");
    out.append(">").append(escape_xml_text(value.text)).append("</value>");
}

void write_field(std::string& out, const SchemaField& field) {
    out.append("<field id=\"")
        .append(escape_xml_text(field.id))
        .append("\" name=\"")
        .append(escape_xml_text(field.name))
        .append("\" type=\"")
        .append(escape_xml_text(field.type_name))
        .append("\">");
    switch (field.type) {
        case FieldType::input:
        case FieldType::single_check:
            if (!field.values.empty()) write_value(out, field.values.front());
            break;
        case FieldType::multi_input:
        case FieldType::multi_check:
            if (!field.values.empty()) {
                out += "<values>";
                for (const FieldValue& value : field.values)
                    write_value(out, value);
                out += "</values>";
            }
            break;
        case FieldType::complex:
        case FieldType::multi_complex: {
            const char* row_name =
                field.type == FieldType::complex ? "complex-value" : "complex-values";
            for (const std::vector<SchemaField>& row : field.rows) {
                out.append("<").append(row_name).append(">");
                for (const SchemaField& sub : row)
                    write_field(out, sub);
                out.append("</").append(row_name).append(">");
            }
            break;
        }
        case FieldType::label:
        case FieldType::other:
            break;
    }
    out += "</field>";
}

}  // namespace

std::string_view field_type_name(FieldType type) {
    for (const auto& [t, text] : type_names)
        if (t == type) return text;
    return {};
}

const SchemaField* find_schema_field(const std::vector<SchemaField>& fields, std::string_view id) {
    for (const SchemaField& field : fields)
        if (field.id == id) return &field;
    return nullptr;
}

SchemaField* find_schema_field(std::vector<SchemaField>& fields, std::string_view id) {
    for (SchemaField& field : fields)
        if (field.id == id) return &field;
    return nullptr;
}

const SchemaRule* SchemaField::rule(std::string_view rule_name) const {
    for (const SchemaRule& r : rules)
        if (r.name == rule_name) return &r;
    return nullptr;
}

const SchemaField* SchemaField::field(std::string_view field_id) const {
    return find_schema_field(fields, field_id);
}
SchemaField* SchemaField::field(std::string_view field_id) {
    return find_schema_field(fields, field_id);
}
const SchemaField* ItemSchema::field(std::string_view id) const {
    return find_schema_field(fields, id);
}
SchemaField* ItemSchema::field(std::string_view id) {
    return find_schema_field(fields, id);
}

SchemaReading read_item_schema(std::string_view gbk_text) {
    XmlDocument document;
    if (!document.load(normalized(gbk_text)) || document.root() == 0)
        return {std::nullopt, "not an XML document"};
    Reader reader(document);
    const XmlNode& root = reader.node(document.root());
    ItemSchema schema;
    schema.root = root.name;
    schema.fields = reader.fields_of(root, 0);
    if (!reader.error.empty()) return {std::nullopt, reader.error};
    return {std::move(schema), {}};
}

std::string write_item_schema(const ItemSchema& schema) {
    std::string out = "<" + schema.root + ">";
    for (const SchemaField& field : schema.fields)
        write_field(out, field);
    return out + "</" + schema.root + ">";
}

}  // namespace corvena
