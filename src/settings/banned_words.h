// Words the marketplace's advertising rules forbid in titles: a built-in
// list of the advertising law's absolute terms, and the owner's own in
// "options/banned_words.txt" (one a line, GBK or UTF-8).
#pragma once

#include <string>
#include <vector>

#include "util/file_result.h"

namespace corvena {

// GBK, in the order they are looked for.
const std::vector<std::string>& built_in_banned_words();

// "<program directory>/options/banned_words.txt"
std::string banned_words_file(const std::string& program_directory);

// The owner's words (GBK): trimmed lines, empty ones and repeats left out.
// A file that reads as UTF-8 is taken as UTF-8, any other as GBK; a missing
// file has none.
std::vector<std::string> read_owner_banned_words(const std::string& program_directory);

// Writes the owner's words (GBK), one a line, as GBK; the failure says why.
FileResult save_owner_banned_words(const std::string& program_directory,
                                   const std::vector<std::string>& words);

// The built-in words followed by the owner's, each once.
std::vector<std::string> all_banned_words(const std::vector<std::string>& owner_words);

}  // namespace corvena
