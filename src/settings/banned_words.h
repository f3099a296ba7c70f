// Words the marketplace's advertising rules forbid in titles: a built-in
// list of the advertising law's absolute terms, and the owner's own in
// "options/banned_words.txt" (one a line, GBK or UTF-8).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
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

// Words a title is checked for, in their order, each once, with an index by
// their bytes: a title is checked in time of its own length, however long the
// owner's list (400,000 words is a real list). Made once per settings change
// and shared by every worker, read-only.
class BannedWordList {
  public:
    // Empty words and repeats left out.
    explicit BannedWordList(std::vector<std::string> words);
    // The index points into the words: never copied or moved.
    BannedWordList(const BannedWordList&) = delete;
    BannedWordList& operator=(const BannedWordList&) = delete;

    const std::vector<std::string>& words() const { return words_; }
    // Positions in words(), ascending, of the words whose bytes stand in
    // `text` at a character boundary: every word find_text finds is one.
    std::vector<std::size_t> found_in(std::string_view text) const;

  private:
    std::vector<std::string> words_;
    std::unordered_map<std::string_view, std::size_t> positions_;  // views of words_
    std::vector<std::size_t> lengths_;  // of the words, each once, ascending
};

// The built-in words alone.
const BannedWordList& built_in_banned_word_list();

}  // namespace corvena
