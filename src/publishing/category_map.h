// "options/category_map.txt": which target category an item of a source
// category is published into, one "source_cid target_cid" per line (blank
// lines and lines starting with "#" are none). A category the file does not
// name is published into the same one.
#pragma once

#include <map>
#include <string>

namespace corvena {

std::string category_map_file(const std::string& program_directory);

using CategoryMap = std::map<std::string, std::string>;

// The map of the file; empty when it is missing. Malformed lines are left out.
CategoryMap read_category_map(const std::string& program_directory);

// The category an item of `cid` goes to.
std::string target_category(const CategoryMap& map, const std::string& cid);

}  // namespace corvena
