// A small, lenient XML reader with path queries ("a/b/@2/c", "@1", "@#7").
// It splits the document at every "<", keeps all texts in GBK and decodes no
// character entity: callers rely on exactly this leniency. One document
// belongs to one thread at a time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvena {

struct XmlAttribute {
    std::string name;
    std::string value;
};

struct XmlNode {
    std::string name;
    std::string text;  // "" for white space only and for self-closing elements
    std::vector<XmlAttribute> attributes;
    std::vector<int> children;  // node numbers in document order
    int parent = 0;             // 0 for the root and top-level elements
    int number = 0;             // own node number; 0 marks a deleted entry
};

class XmlDocument {
  public:
    // Reads a document; false (and an empty document) when it cannot be parsed.
    bool load(std::string_view bytes, bool convert_other_encodings = false,
              bool quote_aware = false);
    // Whether load() reads these bytes as UTF-8 and converts them to GBK: a
    // declared "utf-8" or "gb2312" decides, else `convert_other_encodings`.
    static bool reads_as_utf8(std::string_view bytes, bool convert_other_encodings = false);

    std::string text_at(std::string_view path) const;
    int child_count_at(std::string_view path, bool* found = nullptr) const;
    // Value of the first attribute of that name; `value` is untouched when absent.
    bool attribute_at(std::string_view path, std::string_view name, std::string& value) const;

    void clear();
    std::string root_name() const;
    std::string to_text() const;
    bool save_to_file(const std::string& file_name) const;

    bool create_root(std::string_view name);
    bool add_child(std::string_view path, std::string_view name, std::string_view text = {});
    bool add_attribute(std::string_view path, std::string_view name, std::string_view value);
    bool remove_node(std::string_view path);
    bool remove_attribute(std::string_view path, std::string_view name);
    bool rename_node(std::string_view path, std::string_view name);
    bool set_text(std::string_view path, std::string_view text);
    bool rename_attribute(std::string_view path, std::string_view name, std::string_view new_name);
    bool set_attribute(std::string_view path, std::string_view name, std::string_view value);
    std::vector<std::string> child_names_at(std::string_view path) const;
    std::vector<std::string> attribute_names_at(std::string_view path) const;
    int attribute_count_at(std::string_view path) const;

    XmlDocument clone() const { return *this; }
    void assign(const XmlDocument& other) { *this = other; }

    // The node table, for inspection; node number N is entry N - 1.
    const std::vector<XmlNode>& nodes() const { return nodes_; }
    int root() const { return root_; }
    const std::string& cdata_marker() const { return cdata_marker_; }

  private:
    bool parse(std::string_view document, bool quote_aware);
    std::string replace_cdata_sections(std::string_view document);
    int resolve(std::string_view path) const;  // node number, 0 when nothing is selected
    const XmlNode* node_at(std::string_view path) const;
    XmlNode* node_at(std::string_view path);
    int new_node();

    std::vector<XmlNode> nodes_;
    std::vector<std::string> cdata_store_;
    std::string cdata_marker_;
    int root_ = 0;
    std::vector<int> free_list_;
};

}  // namespace corvena
