// INI files with the rules of the Windows profile functions: section and key
// names without regard to case, values trimmed and unquoted, at most 10239
// bytes of a value, GBK bytes in and out. The file is not held open.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/file_result.h"

namespace corvena {

inline constexpr std::size_t ini_value_limit = 10239;

// The value, or "" when the file, the section or the key is missing.
std::string read_ini_value(const std::string& file, std::string_view section, std::string_view key);

// The same, from the INI text itself.
std::string ini_value_in_text(std::string_view text, std::string_view section,
                              std::string_view key);

// The names of the sections of an INI text, in their order, each once.
std::vector<std::string> ini_section_names(std::string_view text);

// A section as the lookups above see it: its first occurrence in the text
// (a later one of the same name counts for nothing), its key lines in order.
struct IniSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;  // key, value as read
    // The first value of the key (letter case ignored), or "".
    std::string value(std::string_view key) const;
};

// Every section of an INI text in one pass, in their order, each once: what
// ini_value_in_text gives for each section and key, for a whole file at once.
std::vector<IniSection> ini_sections(std::string_view text);

// The line (from 1) that the value of section and key is read from; 0 when
// the key is missing.
int ini_value_line(std::string_view text, std::string_view section, std::string_view key);

// Creates the file, the section or the key as needed and replaces an existing
// value, keeping every other line as it was. The file is replaced whole
// (temporary file and rename). The failure says why it cannot be written.
FileResult write_ini_value(const std::string& file, std::string_view section, std::string_view key,
                           std::string_view value);

struct IniEntry {
    std::string section;
    std::string key;
    std::string value;
};

// Several values in one replacement of the file, the same text as writing
// them one by one in this order.
FileResult write_ini_values(const std::string& file, const std::vector<IniEntry>& entries);

// The same, then the sections named in `removed` taken out, each with every
// line up to the next section (a file without them stays as it is).
FileResult write_ini_values(const std::string& file, const std::vector<IniEntry>& entries,
                            const std::vector<std::string>& removed);

}  // namespace corvena
