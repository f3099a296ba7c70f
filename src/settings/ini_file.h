// INI files with the rules of the Windows profile functions: section and key
// names without regard to case, values trimmed and unquoted, at most 10239
// bytes of a value, GBK bytes in and out. The file is not held open.
#pragma once

#include <string>
#include <string_view>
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

}  // namespace corvena
