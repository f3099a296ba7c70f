#include "ini_file.h"

#include <unordered_set>
#include <vector>

#include "util/file_io.h"
#include "util/gbk_text.h"

namespace corvena {
namespace {

struct Line {
    std::string_view content;  // without its line end
    std::string_view end;      // "\r\n", "\n" or "" on the last line
};

// A UTF-8 byte-order mark, which the system's profile reader skips.
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Lines end at LF, CR LF or a lone CR, as the system's profile reader reads
// them. A byte-order mark at the start is no part of the first line.
std::vector<Line> split_lines(std::string_view text) {
    if (text.starts_with(byte_order_mark)) text.remove_prefix(byte_order_mark.size());
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            lines.push_back({text.substr(pos), {}});
            break;
        }
        const std::size_t end_length =
            text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
        lines.push_back({text.substr(pos, end - pos), text.substr(end, end_length)});
        pos = end + end_length;
    }
    return lines;
}

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

// The section a line opens, or nullopt-like false when it is no section line.
bool section_name(std::string_view line, std::string_view& name) {
    line = trim_blanks(line);
    if (line.empty() || line.front() != '[') return false;
    const std::size_t close = line.find(']');
    name = trim_blanks(
        line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return true;
}

bool key_line(std::string_view line, std::string_view& key, std::string_view& value) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    key = trim_blanks(line.substr(0, eq));
    value = line.substr(eq + 1);
    return true;
}

// Where a key lives: the section's line, the key's line, the section's last
// non-blank line. Indices are -1 when missing.
struct Location {
    long section = -1;
    long key = -1;
    long last_in_section = -1;
};

Location locate(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
    Location at;
    bool inside = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view name;
        if (section_name(lines[i].content, name)) {
            if (inside) break;  // the first matching section is the one that counts
            inside = same_name(name, section);
            if (inside) at.section = at.last_in_section = static_cast<long>(i);
            continue;
        }
        if (!inside) continue;
        if (!trim_blanks(lines[i].content).empty()) at.last_in_section = static_cast<long>(i);
        std::string_view k;
        std::string_view v;
        if (at.key < 0 && key_line(lines[i].content, k, v) && same_name(k, key))
            at.key = static_cast<long>(i);
    }
    return at;
}

// The INI text with one value set: an existing key's line replaced in place,
// a new key after its section's last non-blank line, a new section at the end.
std::string text_with_value(std::string_view old_text, std::string_view section,
                            std::string_view key, std::string_view value) {
    const std::vector<Line> lines = split_lines(old_text);
    const Location at = locate(lines, section, key);
    const std::string pair = std::string(key) + "=" + std::string(value);

    std::string text;
    text.reserve(old_text.size() + pair.size() + section.size() + 8);
    if (old_text.starts_with(byte_order_mark)) text.append(byte_order_mark);  // kept as it was
    auto append_line = [&](std::string_view content, std::string_view end) {
        text.append(content);
        text.append(end.empty() ? std::string_view("\r\n") : end);
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const long index = static_cast<long>(i);
        if (index == at.key) {
            append_line(pair, lines[i].end);
            continue;
        }
        append_line(lines[i].content, lines[i].end);
        if (at.key < 0 && index == at.last_in_section) append_line(pair, "\r\n");
    }
    if (at.section < 0) {
        // Appended, not "[" + std::string: GCC 12 at -O3 warns falsely there (-Wrestrict).
        append_line(std::string("[").append(section).append("]"), "\r\n");
        append_line(pair, "\r\n");
    }
    return text;
}

// A value as the profile functions give it: blanks around it and one pair of
// quotes go, and it is cut to the value limit at a character boundary (so
// that no half character comes back).
std::string value_as_read(std::string_view value) {
    value = trim_blanks(value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    if (value.size() > ini_value_limit) {
        std::size_t cut = 0;
        while (cut < value.size()) {
            const std::size_t len = gbk_char_length(value, cut);
            if (cut + len > ini_value_limit) break;
            cut += len;
        }
        value = value.substr(0, cut);
    }
    return std::string(value);
}

// The text without the sections of that name, each from its line to the next
// section's line.
std::string text_without_section(std::string_view old_text, std::string_view section) {
    const std::vector<Line> lines = split_lines(old_text);
    std::string text;
    if (old_text.starts_with(byte_order_mark)) text.append(byte_order_mark);
    bool inside = false;
    bool removed = false;
    for (const Line& line : lines) {
        std::string_view name;
        if (section_name(line.content, name)) inside = same_name(name, section);
        if (inside) {
            removed = true;
            continue;
        }
        text.append(line.content);
        text.append(line.end.empty() ? std::string_view("\r\n") : line.end);
    }
    return removed ? text : std::string(old_text);
}

}  // namespace

std::string read_ini_value(const std::string& file, std::string_view section,
                           std::string_view key) {
    std::string text;
    if (!read_whole_file(file, text)) return {};
    return ini_value_in_text(text, section, key);
}

std::string ini_value_in_text(std::string_view text, std::string_view section,
                              std::string_view key) {
    const std::vector<Line> lines = split_lines(text);
    const Location at = locate(lines, section, key);
    if (at.key < 0) return {};
    std::string_view k;
    std::string_view value;
    key_line(lines[static_cast<std::size_t>(at.key)].content, k, value);
    return value_as_read(value);
}

std::vector<std::string> ini_section_names(std::string_view text) {
    std::vector<std::string> names;
    for (IniSection& section : ini_sections(text))
        names.push_back(std::move(section.name));
    return names;
}

std::string IniSection::value(std::string_view key) const {
    for (const auto& [k, v] : values)
        if (same_name(k, key)) return v;
    return {};
}

std::vector<IniSection> ini_sections(std::string_view text) {
    std::vector<IniSection> sections;
    std::unordered_set<std::string> seen;  // lower-case names: each looked up once
    IniSection* current = nullptr;         // null outside a section or in a repeated one
    for (const Line& line : split_lines(text)) {
        std::string_view name;
        if (section_name(line.content, name)) {
            current = nullptr;
            if (seen.insert(ascii_lower(name)).second) {
                sections.push_back({std::string(name), {}});
                current = &sections.back();
            }
            continue;
        }
        std::string_view key;
        std::string_view value;
        if (current && key_line(line.content, key, value))
            current->values.emplace_back(std::string(key), value_as_read(value));
    }
    return sections;
}

int ini_value_line(std::string_view text, std::string_view section, std::string_view key) {
    const Location at = locate(split_lines(text), section, key);
    return at.key < 0 ? 0 : static_cast<int>(at.key) + 1;
}

FileResult write_ini_value(const std::string& file, std::string_view section, std::string_view key,
                           std::string_view value) {
    return write_ini_values(file, {{std::string(section), std::string(key), std::string(value)}});
}

FileResult write_ini_values(const std::string& file, const std::vector<IniEntry>& entries) {
    return write_ini_values(file, entries, {});
}

FileResult write_ini_values(const std::string& file, const std::vector<IniEntry>& entries,
                            const std::vector<std::string>& removed) {
    std::string text;
    read_whole_file(file, text);  // a missing file starts empty
    for (const IniEntry& entry : entries)
        text = text_with_value(text, entry.section, entry.key, entry.value);
    for (const std::string& section : removed)
        text = text_without_section(text, section);
    return replace_whole_file(file, text);
}

}  // namespace corvena
