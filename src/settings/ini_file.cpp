#include "ini_file.h"

#include <algorithm>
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
    value = trim_blanks(value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    if (value.size() > ini_value_limit) {
        // Cut at a character boundary so that no half character comes back.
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

std::vector<std::string> ini_section_names(std::string_view text) {
    std::vector<std::string> names;
    for (const Line& line : split_lines(text)) {
        std::string_view name;
        if (!section_name(line.content, name)) continue;
        if (std::none_of(names.begin(), names.end(),
                         [&](const std::string& known) { return same_name(known, name); }))
            names.emplace_back(name);
    }
    return names;
}

FileResult write_ini_value(const std::string& file, std::string_view section, std::string_view key,
                           std::string_view value) {
    return write_ini_values(file, {{std::string(section), std::string(key), std::string(value)}});
}

FileResult write_ini_values(const std::string& file, const std::vector<IniEntry>& entries) {
    std::string text;
    read_whole_file(file, text);  // a missing file starts empty
    for (const IniEntry& entry : entries)
        text = text_with_value(text, entry.section, entry.key, entry.value);
    return replace_whole_file(file, text);
}

}  // namespace corvena
