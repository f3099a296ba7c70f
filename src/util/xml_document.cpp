/*
 * Parses markup into a flat table of nodes, answers path queries on it, edits it and writes it
 * back as text. load converts the bytes to GBK if needed, swaps CDATA sections for markers and
 * hands the result to parse, which fills nodes_. Nodes refer to each other by number, the table
 * index plus one, with 0 for none; the methods that take a path first turn it into such a number
 * through resolve. Removed entries stay in the table with number 0 until they are reused through
 * free_list_, so the other nodes keep their numbers during edits.
 */
#include "xml_document.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <random>

#include "file_io.h"
#include "gbk_text.h"
#include "system.h"

namespace corvena {
namespace {

bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool all_white(std::string_view s) {
    return std::all_of(s.begin(), s.end(), is_white);
}

std::string trim_white(std::string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && is_white(s[b]))
        ++b;
    while (e > b && is_white(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

std::string remove_chars(std::string_view s, std::string_view drop) {
    std::string out;
    out.reserve(s.size());
    for (const char c : s)
        if (drop.find(c) == std::string_view::npos) out.push_back(c);
    return out;
}

// Removes every run of white space that touches an "=", which is what
// replacing " =", "= " (and the tab, CR, LF forms) until none is left comes to.
std::string squeeze_around_equals(std::string_view tag) {
    std::string out;
    out.reserve(tag.size());
    std::size_t i = 0;
    while (i < tag.size()) {
        if (!is_white(tag[i])) {
            out.push_back(tag[i++]);
            continue;
        }
        std::size_t run_end = i;
        while (run_end < tag.size() && is_white(tag[run_end]))
            ++run_end;
        // In id = "7" the first space goes because an = follows, the second because out already
        // ends in one. The reader splits tags at spaces, which would otherwise tear the attribute
        // apart.
        const bool after_equals = !out.empty() && out.back() == '=';
        const bool before_equals = run_end < tag.size() && tag[run_end] == '=';
        if (!after_equals && !before_equals) out.append(tag.substr(i, run_end - i));
        i = run_end;
    }
    return out;
}

// Leading decimal digits of a path step's number; -1 when there are none.
long long step_number(std::string_view digits) {
    long long n = 0;
    std::size_t i = 0;
    for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i) {
        n = n * 10 + (digits[i] - '0');
        // Tested after each digit, so n cannot outgrow long long. 2147483647 passes and 2147483648
        // gives -1, which no caller takes for a valid number.
        if (n > std::numeric_limits<int>::max()) return -1;
    }
    return i == 0 ? -1 : n;
}

std::string random_marker() {
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> letter('A', 'Z');
    std::string marker = "@";
    for (int i = 0; i < 5; ++i)
        marker.push_back(static_cast<char>(letter(generator)));
    return marker;
}

bool valid_new_name(std::string_view name) {
    // Only the first character is tested. A leading @ is refused because resolve reads such a step
    // as a number, so the node could not be found by name.
    if (name.empty()) return false;
    const char c = name[0];
    return c != '@' && c != '<' && c != ' ' && c != '\t' && c != '\r' && c != '\n';
}

// The element being read from a tag: its name, attributes and (start tags) text.
struct TagReading {
    bool ok = true;
    XmlNode node;
};

}  // namespace

// With root_ at 0, paths find nothing and to_text is empty. parse relies on the empty table, since
// it numbers nodes from 1.
void XmlDocument::clear() {
    nodes_.clear();
    cdata_store_.clear();
    cdata_marker_.clear();
    root_ = 0;
    free_list_.clear();
}

// The text ends at the first zero byte, if there is one. A failed parse clears the table again, so
// the caller is left with an empty document and not a half-built one.
bool XmlDocument::load(std::string_view bytes, bool convert_other_encodings, bool quote_aware) {
    clear();
    const std::size_t zero = bytes.find('\0');
    std::string_view text = bytes.substr(0, zero);

    std::string converted;
    if (reads_as_utf8(text, convert_other_encodings)) {
        converted = utf8_to_gbk(text);
        text = converted;
    }

    const std::string prepared = replace_cdata_sections(text);
    if (parse(prepared, quote_aware)) return true;
    clear();
    return false;
}

// Takes what stands between the first "encoding" and the next "?>", without = and double quotes,
// trimmed and in lower case: encoding="UTF-8" gives utf-8. Only gb2312 and utf-8 settle the
// answer; a missing or different declaration leaves it to convert_other_encodings.
bool XmlDocument::reads_as_utf8(std::string_view bytes, bool convert_other_encodings) {
    const std::string_view text = bytes.substr(0, bytes.find('\0'));
    const std::size_t word = find_text(text, "encoding", 0, LetterCase::ignore);
    if (word == not_found) return convert_other_encodings;
    const std::size_t start = word + 8;
    const std::size_t end = find_text(text, "?>", start);
    const std::string declared =
        end == not_found
            ? std::string()
            : ascii_lower(trim_white(remove_chars(text.substr(start, end - start), "=\"")));
    if (declared == "gb2312") return false;
    if (declared == "utf-8") return true;
    return convert_other_encodings;
}

// parse cuts the document at '<', which a CDATA section may hold as plain text. So each section
// moves to cdata_store_ and a marker with its number, counted from 1, takes its place: with the
// marker @QWERT the second section becomes "@QWERT,2.".
std::string XmlDocument::replace_cdata_sections(std::string_view document) {
    static constexpr std::string_view open = "<![CDATA[";
    static constexpr std::string_view close = "]]>";
    cdata_marker_.clear();
    // The marker must not occur in the document, or ordinary text would be read as a section. If
    // 100 draws all occur, it stays empty and the sections are left in place.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = random_marker();
        if (document.find(candidate) == std::string_view::npos) {
            cdata_marker_ = std::move(candidate);
            break;
        }
    }
    if (cdata_marker_.empty()) return std::string(document);

    std::string out;
    out.reserve(document.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t start = document.find(open, pos);
        if (start == std::string_view::npos) break;
        const std::size_t end = document.find(close, start + open.size());
        if (end == std::string_view::npos) break;  // an unclosed section stays as it stands
        out.append(document.substr(pos, start - pos));
        // Stored before the number is written, so size() is already this section's own number.
        cdata_store_.emplace_back(document.substr(start + open.size(), end - start - open.size()));
        out += cdata_marker_;
        out += ',';
        out += std::to_string(cdata_store_.size());
        out += '.';
        pos = end + close.size();
    }
    out.append(document.substr(pos));
    return out;
}

bool XmlDocument::parse(std::string_view document, bool quote_aware) {
    std::vector<XmlNode> open;  // open elements; the document sentinel is implicit
    // Numbers are given when an element ends, so children come before their parent: if a holds b
    // and c, b gets 1, c gets 2 and a gets 3. Each number goes with one push to nodes_, which
    // keeps node n at index n - 1.
    int counter = 0;

    // Reads the tag text (up to the last ">") into a node; `text` is the start tag's text.
    auto read_tag = [this](std::string_view tag_text, std::string_view text,
                           bool with_text) -> TagReading {
        TagReading reading;
        const std::string tag = squeeze_around_equals(tag_text);
        std::vector<std::string_view> tokens;
        const std::string_view tag_view = tag;
        bool in_quotes = false;
        std::size_t token_start = 0;
        for (std::size_t i = 0; i < tag_view.size(); ++i) {
            if (tag_view[i] == '"') {
                in_quotes = !in_quotes;
            } else if (tag_view[i] == ' ' && !in_quotes) {
                tokens.push_back(tag_view.substr(token_start, i - token_start));
                token_start = i + 1;
            }
        }
        std::string_view rest = tag_view.substr(token_start);
        // The closing slash is cut from the last token, or it would end up in the last attribute's
        // value. The loop below skips the separate slash and the empty token left by a space
        // before it.
        if (!tag_view.empty() && tag_view.back() == '/') {
            rest.remove_suffix(1);
            tokens.push_back(rest);
            tokens.push_back("/");
        } else {
            tokens.push_back(rest);
        }
        reading.node.name = std::string(tokens.front());
        for (std::size_t t = 1; t < tokens.size(); ++t) {
            const std::string_view token = tokens[t];
            if (all_white(token) || token == "/") continue;
            const std::size_t eq = token.find('=');
            if (eq == std::string_view::npos) {
                reading.ok = false;
                return reading;
            }
            // Splits at the first =, so later ones stay in the value. Entity references are kept
            // as written, here and in to_text.
            reading.node.attributes.push_back(
                {std::string(token.substr(0, eq)), remove_chars(token.substr(eq + 1), "\"")});
        }
        if (with_text) {
            // An empty marker means that no section was replaced. Where the marker is found, the
            // section's content becomes the element's text; a number outside the store gives an
            // empty text.
            const std::size_t marker =
                cdata_marker_.empty() ? not_found : find_text(text, cdata_marker_);
            if (marker == not_found) {
                reading.node.text = std::string(text);
            } else {
                // The section number stands after the marker's "," and before the next ".".
                const std::string number =
                    text_between(text.substr(marker + cdata_marker_.size()), ",", ".");
                const long long n = step_number(number);
                reading.node.text = (n >= 1 && n <= static_cast<long long>(cdata_store_.size()))
                                        ? cdata_store_[static_cast<std::size_t>(n - 1)]
                                        : std::string();
            }
        }
        return reading;
    };

    // A piece runs from just after one '<' to just before the next: one tag and the text behind
    // it. False refuses the whole document. Looking at single bytes works for GBK because the
    // second byte of its characters starts at 0x40, above the quote, slash, =, < and >.
    auto handle_piece = [&](std::string_view piece) -> bool {
        // all_white comes first because it is true for an empty piece, which has no piece[0].
        if (all_white(piece) || piece[0] == '?' || piece[0] == '!') return true;
        // A long text after a tag must not be walked byte by byte.
        const std::size_t d = sys::find_last_byte(piece, '>');
        if (d == std::string_view::npos) return false;
        const bool end_tag = piece[0] == '/';
        const bool self_closing = d > 0 && piece[d - 1] == '/';
        if (end_tag && self_closing) return false;
        if (end_tag) {
            const std::string name = remove_chars(piece, " \t\r\n/>");
            if (open.empty() || open.back().name != name) return false;
            ++counter;
            // The closing element is still on top of the stack, so its parent is the entry below
            // it.
            if (open.size() >= 2) open[open.size() - 2].children.push_back(counter);
            XmlNode node = std::move(open.back());
            open.pop_back();
            node.number = counter;
            // The children were stored before this element had a number, so their link to it can
            // be set only now.
            for (const int child : node.children)
                nodes_[child - 1].parent = counter;
            // Line breaks and indentation before a first child are not kept as text.
            if (all_white(node.text)) node.text.clear();
            nodes_.push_back(std::move(node));
            return true;
        }
        TagReading reading = read_tag(piece.substr(0, d), piece.substr(d + 1), !self_closing);
        if (!reading.ok) return false;
        if (self_closing) {
            ++counter;
            if (!open.empty()) open.back().children.push_back(counter);
            reading.node.number = counter;
            nodes_.push_back(std::move(reading.node));
        } else {
            open.push_back(std::move(reading.node));
        }
        return true;
    };

    std::size_t piece_start = 0;
    // In this mode a '<' between double quotes belongs to the value, as in t="a<b", and starts no
    // new piece. The other branch cuts at every '<'.
    if (quote_aware) {
        bool in_quotes = false;
        for (std::size_t i = 0; i < document.size(); ++i) {
            const char c = document[i];
            if (c == '"') {
                in_quotes = !in_quotes;
            } else if (c == '<' && !in_quotes) {
                if (!handle_piece(document.substr(piece_start, i - piece_start))) return false;
                piece_start = i + 1;
            }
        }
    } else {
        std::size_t lt;
        while ((lt = document.find('<', piece_start)) != std::string_view::npos) {
            if (!handle_piece(document.substr(piece_start, lt - piece_start))) return false;
            piece_start = lt + 1;
        }
    }
    if (!handle_piece(document.substr(piece_start))) return false;
    // The root is the element that ended last, so it has the highest number. A document without
    // elements is accepted and leaves root_ at 0.
    root_ = counter;
    return true;
}

// Walks the path step by step and returns the node's number, or 0 as soon as a step matches
// nothing. A step is a name (the first child so named), @n (the n-th child, from 1) or @#n (node n
// of the table). So list/@2/name is the child "name" of the second child of the root "list". One
// slash at the end is ignored.
int XmlDocument::resolve(std::string_view path) const {
    if (root_ == 0 || path.empty()) return 0;
    if (path.back() == '/') path.remove_suffix(1);
    int current = 0;  // above the root
    std::size_t pos = 0;
    while (true) {
        const std::size_t slash = path.find('/', pos);
        const std::string_view step = path.substr(
            pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
        int next = 0;
        // Tested before the plain @ form, which would match it too. The step ignores current and
        // jumps straight to the entry, wherever it hangs; a deleted entry, with number 0, is
        // refused.
        if (step.starts_with("@#")) {
            const long long n = step_number(step.substr(2));
            if (step == "@#0") {
                next = root_;
            } else if (n >= 1 && n <= static_cast<long long>(nodes_.size()) &&
                       nodes_[static_cast<std::size_t>(n - 1)].number != 0) {
                next = static_cast<int>(n);
            }
        } else if (step.starts_with("@")) {
            const long long n = step_number(step.substr(1));
            if (current == 0) {
                next = n == 1 ? root_ : 0;
            } else {
                const auto& children = nodes_[current - 1].children;
                if (n >= 1 && n <= static_cast<long long>(children.size()))
                    next = children[static_cast<std::size_t>(n - 1)];
            }
        } else if (current == 0) {
            next = nodes_[root_ - 1].name == step ? root_ : 0;
        } else {
            for (const int child : nodes_[current - 1].children) {
                if (nodes_[child - 1].name == step) {
                    next = child;
                    break;
                }
            }
        }
        if (next == 0) return 0;
        current = next;
        if (slash == std::string_view::npos) return current;
        pos = slash + 1;
    }
}

// The pointer goes into nodes_, so do not keep it across a call that adds or removes nodes.
const XmlNode* XmlDocument::node_at(std::string_view path) const {
    const int n = resolve(path);
    return n == 0 ? nullptr : &nodes_[n - 1];
}

XmlNode* XmlDocument::node_at(std::string_view path) {
    const int n = resolve(path);
    return n == 0 ? nullptr : &nodes_[n - 1];
}

std::string XmlDocument::text_at(std::string_view path) const {
    const XmlNode* node = node_at(path);
    return node ? node->text : std::string();
}

int XmlDocument::child_count_at(std::string_view path, bool* found) const {
    const XmlNode* node = node_at(path);
    if (found) *found = node != nullptr;
    return node ? static_cast<int>(node->children.size()) : 0;
}

// Leaves value untouched when the node or attribute is missing. Of several attributes with one
// name, the first counts.
bool XmlDocument::attribute_at(std::string_view path, std::string_view name,
                               std::string& value) const {
    const XmlNode* node = node_at(path);
    if (!node) return false;
    for (const XmlAttribute& a : node->attributes) {
        if (a.name == name) {
            value = a.value;
            return true;
        }
    }
    return false;
}

std::string XmlDocument::root_name() const {
    return root_ == 0 ? std::string() : nodes_[root_ - 1].name;
}

std::string XmlDocument::to_text() const {
    if (root_ == 0) return {};
    std::string out = "<?xml version=\"1.0\" encoding=\"gb2312\"?>";
    // Depth-first without recursion: deep documents must not exhaust the stack.
    struct Frame {
        int node;
        std::size_t next_child;
    };
    std::vector<Frame> stack;
    auto open_element = [&](int number) {
        const XmlNode& node = nodes_[number - 1];
        out += '<';
        out += node.name;
        for (const XmlAttribute& a : node.attributes) {
            out += ' ';
            out += a.name;
            out += "=\"";
            out += a.value;
            out += '"';
        }
        out += '>';
        // A '<' in plain text would start a new piece at the next load, so such text goes out as a
        // CDATA section.
        if (node.text.find('<') != std::string::npos) {
            out += "<![CDATA[";
            out += node.text;
            out += "]]>";
        } else {
            out += node.text;
        }
        stack.push_back({number, 0});
    };
    open_element(root_);
    while (!stack.empty()) {
        Frame& top = stack.back();
        const XmlNode& node = nodes_[top.node - 1];
        if (top.next_child < node.children.size()) {
            // next_child moves on before open_element runs, because the push there may move the
            // stack's memory and leave top dangling. top is not used again in this round.
            open_element(node.children[top.next_child++]);
        } else {
            out += "</";
            out += node.name;
            out += '>';
            stack.pop_back();
        }
    }
    return out;
}

bool XmlDocument::save_to_file(const std::string& file_name) const {
    std::ofstream file(file_system_path(file_name), std::ios::binary | std::ios::trunc);
    if (!file) return false;
    const std::string text = to_text();
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes what is still buffered, so the result below also covers an error at that
    // point, such as a full disk.
    file.close();
    return static_cast<bool>(file);
}

// Hands out the number freed longest ago before it grows the table. A number kept from a removed
// node may therefore name another node later.
int XmlDocument::new_node() {
    if (!free_list_.empty()) {
        const int number = free_list_.front();
        free_list_.erase(free_list_.begin());
        nodes_[number - 1] = XmlNode{};
        nodes_[number - 1].number = number;
        return number;
    }
    nodes_.push_back(XmlNode{});
    nodes_.back().number = static_cast<int>(nodes_.size());
    return nodes_.back().number;
}

// The name is tested before clear(), so a refused one leaves the old document whole. It must not
// be a view into this document's own text, which clear() drops before the name is copied.
bool XmlDocument::create_root(std::string_view name) {
    if (!valid_new_name(name)) return false;
    clear();
    root_ = new_node();
    nodes_[root_ - 1].name = std::string(name);
    return true;
}

// Both checks come before new_node, so a refusal leaves no stray entry in the table.
bool XmlDocument::add_child(std::string_view path, std::string_view name, std::string_view text) {
    const int parent = resolve(path);
    if (parent == 0 || !valid_new_name(name)) return false;
    const int child = new_node();  // may grow the table: index only after this
    nodes_[child - 1].name = std::string(name);
    nodes_[child - 1].text = std::string(text);
    nodes_[child - 1].parent = parent;
    nodes_[parent - 1].children.push_back(child);
    return true;
}

// Does not look for an attribute of the same name; attribute_at and set_attribute go on finding
// the earlier one.
bool XmlDocument::add_attribute(std::string_view path, std::string_view name,
                                std::string_view value) {
    XmlNode* node = node_at(path);
    if (!node || name.empty()) return false;
    node->attributes.push_back({std::string(name), std::string(value)});
    return true;
}

// Refuses the root. The target leaves its parent's child list, then its whole subtree is blanked
// from a work list instead of by recursion, so depth costs no stack.
bool XmlDocument::remove_node(std::string_view path) {
    const int target = resolve(path);
    if (target == 0 || target == root_) return false;
    const int parent = nodes_[target - 1].parent;
    if (parent != 0) std::erase(nodes_[parent - 1].children, target);
    std::vector<int> pending{target};
    while (!pending.empty()) {
        const int number = pending.back();
        pending.pop_back();
        XmlNode& node = nodes_[number - 1];
        // The child numbers are copied out first, as blanking the node discards its list.
        pending.insert(pending.end(), node.children.begin(), node.children.end());
        node = XmlNode{};  // number 0: a deleted entry
        free_list_.push_back(number);
    }
    return true;
}

bool XmlDocument::remove_attribute(std::string_view path, std::string_view name) {
    XmlNode* node = node_at(path);
    if (!node) return false;
    const auto it = std::find_if(node->attributes.begin(), node->attributes.end(),
                                 [&](const XmlAttribute& a) { return a.name == name; });
    if (it == node->attributes.end()) return false;
    node->attributes.erase(it);
    return true;
}

bool XmlDocument::rename_node(std::string_view path, std::string_view name) {
    XmlNode* node = node_at(path);
    if (!node || !valid_new_name(name)) return false;
    node->name = std::string(name);
    return true;
}

// The children stay as they are.
bool XmlDocument::set_text(std::string_view path, std::string_view text) {
    XmlNode* node = node_at(path);
    if (!node) return false;
    node->text = std::string(text);
    return true;
}

bool XmlDocument::rename_attribute(std::string_view path, std::string_view name,
                                   std::string_view new_name) {
    XmlNode* node = node_at(path);
    if (!node || new_name.empty()) return false;
    for (XmlAttribute& a : node->attributes) {
        if (a.name == name) {
            a.name = std::string(new_name);
            return true;
        }
    }
    return false;
}

// Changes only an attribute that exists; for a missing one it returns false and adds nothing.
bool XmlDocument::set_attribute(std::string_view path, std::string_view name,
                                std::string_view value) {
    XmlNode* node = node_at(path);
    if (!node) return false;
    for (XmlAttribute& a : node->attributes) {
        if (a.name == name) {
            a.value = std::string(value);
            return true;
        }
    }
    return false;
}

// The names come in child order, so names[0] belongs to the step @1 and names[1] to @2.
std::vector<std::string> XmlDocument::child_names_at(std::string_view path) const {
    std::vector<std::string> names;
    if (const XmlNode* node = node_at(path))
        for (const int child : node->children)
            names.push_back(nodes_[child - 1].name);
    return names;
}

std::vector<std::string> XmlDocument::attribute_names_at(std::string_view path) const {
    std::vector<std::string> names;
    if (const XmlNode* node = node_at(path))
        for (const XmlAttribute& a : node->attributes)
            names.push_back(a.name);
    return names;
}

// 0 stands for a missing node as well as for one without attributes.
int XmlDocument::attribute_count_at(std::string_view path) const {
    const XmlNode* node = node_at(path);
    return node ? static_cast<int>(node->attributes.size()) : 0;
}

}  // namespace corvena
