/*
 * Reads the category file into a map and looks categories up in it. A missing file gives an empty
 * map, with which target_category() returns the cid it was given.
 */
#include "category_map.h"

#include <sstream>

#include "settings/program_directory.h"
#include "util/file_io.h"

namespace corvena {

namespace {

bool all_digits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::string category_map_file(const std::string& program_directory) {
    return options_folder(program_directory) + "/category_map.txt";
}

CategoryMap read_category_map(const std::string& program_directory) {
    CategoryMap map;
    std::string bytes;
    if (!read_whole_file(category_map_file(program_directory), bytes)) return map;
    std::istringstream lines(bytes);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("#")) continue;
        std::istringstream words(line);
        std::string source, target, extra;
        // Just two words pass, so a trailing remark drops the line; reading by words also swallows
        // the "\r" of a Windows line end.
        if (!(words >> source >> target) || (words >> extra)) continue;
        // When a source is named twice, the later line wins.
        if (all_digits(source) && all_digits(target)) map[source] = target;
    }
    return map;
}

std::string target_category(const CategoryMap& map, const std::string& cid) {
    const auto found = map.find(cid);
    return found == map.end() ? cid : found->second;
}

}  // namespace corvena
