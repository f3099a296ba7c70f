/*
 * Keeps the owner's word list in a text file, joins it to a built-in list and finds which listed
 * words stand in a text. Reading turns the file into GBK once, so everything after it compares
 * plain bytes. Joining and indexing share one helper that drops empty words and repeats while
 * keeping the order. BannedWordList builds its index in the constructor, and a search then only
 * reads it.
 */
#include "banned_words.h"

#include <algorithm>
#include <unordered_set>

#include "program_directory.h"
#include "util/file_io.h"
#include "util/gbk_text.h"

namespace corvena {

namespace {

// Valid UTF-8 with at least one multi-byte character: GBK text almost never
// is, so such a file was written as UTF-8.
bool looks_like_utf8(std::string_view text) {
    bool multi_byte = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto lead = static_cast<unsigned char>(text[pos]);
        // Bytes 0x80 to 0xC1 cannot begin a valid character and those from 0xF5 up lie beyond
        // Unicode, so both give 0 and end the test. The GBK pair D7 EE shows the usual refusal: D7
        // announces two bytes, but EE is no continuation byte.
        const int length = lead < 0x80   ? 1
                           : lead < 0xC2 ? 0
                           : lead < 0xE0 ? 2
                           : lead < 0xF0 ? 3
                           : lead < 0xF5 ? 4
                                         : 0;
        if (length == 0 || pos + static_cast<std::size_t>(length) > text.size()) return false;
        for (int i = 1; i < length; ++i)
            if ((static_cast<unsigned char>(text[pos + static_cast<std::size_t>(i)]) & 0xC0) !=
                0x80)
                return false;
        multi_byte = multi_byte || length > 1;
        pos += static_cast<std::size_t>(length);
    }
    return multi_byte;
}

// Appends the words not yet in `words`, in their order: a set of the words
// so far keeps a long list linear.
void add_each_once(std::vector<std::string>& words, std::vector<std::string> more) {
    std::unordered_set<std::string_view> seen(words.begin(), words.end());
    seen.reserve(words.size() + more.size());
    // The set views the words where they stand: they move only once it is done.
    std::vector<bool> first(more.size(), false);
    // insert() reports true only for a word not seen before. With words {A} and more {B, "", A,
    // B}, only the first B is marked.
    for (std::size_t i = 0; i < more.size(); ++i)
        first[i] = !more[i].empty() && seen.insert(more[i]).second;
    seen.clear();
    for (std::size_t i = 0; i < more.size(); ++i)
        if (first[i]) words.push_back(std::move(more[i]));
}

}  // namespace

const std::vector<std::string>& built_in_banned_words() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> list;
        for (const char* word :
             {"最佳", "最低价",   "最高级",   "最好", "最优",     "最便宜",  "最先进",
              "第一", "国家级",   "世界级",   "唯一", "全网首发", "顶级",    "顶尖",
              "极品", "独一无二", "史无前例", "绝对", "万能",     "全国首家"})
            list.push_back(gbk(word));
        return list;
    }();
    return words;
}

std::string banned_words_file(const std::string& program_directory) {
    return options_folder(program_directory) + "/banned_words.txt";
}

std::vector<std::string> read_owner_banned_words(const std::string& program_directory) {
    std::string text;
    if (!read_whole_file(banned_words_file(program_directory), text)) return {};
    // This goes before the UTF-8 test because the mark is itself a valid three-byte character, and
    // left in place it would stick to the first word.
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);  // a byte-order mark of Notepad
    if (looks_like_utf8(text)) text = utf8_to_gbk(text);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        // A last line without a newline ends at the text's end; start then passes the size and the
        // loop stops. "a\r\nb" gives "a" and "b".
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(trim_text(line));
        start = end + 1;
    }
    std::vector<std::string> words;
    add_each_once(words, std::move(lines));
    return words;
}

FileResult save_owner_banned_words(const std::string& program_directory,
                                   const std::vector<std::string>& words) {
    make_folder(options_folder(program_directory));
    std::string text;
    // Repeats are written as they come and drop out at the next reading.
    for (const std::string& word : words)
        if (!word.empty()) text += word + "\r\n";
    return replace_whole_file(banned_words_file(program_directory), text);
}

std::vector<std::string> all_banned_words(const std::vector<std::string>& owner_words) {
    std::vector<std::string> words = built_in_banned_words();
    add_each_once(words, owner_words);
    return words;
}

BannedWordList::BannedWordList(std::vector<std::string> words) {
    // The list must be complete before the index is built, since a later push_back could move the
    // strings that the keys of positions_ view.
    add_each_once(words_, std::move(words));
    positions_.reserve(words_.size());
    for (std::size_t i = 0; i < words_.size(); ++i) {
        positions_.emplace(words_[i], i);
        lengths_.push_back(words_[i].size());
    }
    std::sort(lengths_.begin(), lengths_.end());
    lengths_.erase(std::unique(lengths_.begin(), lengths_.end()), lengths_.end());
}

// At each character start, one lookup is made per distinct word length, so the cost does not grow
// with the number of words. Stepping by whole characters keeps a match from starting on a
// character's second byte. Overlapping words are all reported.
std::vector<std::size_t> BannedWordList::found_in(std::string_view text) const {
    std::vector<std::size_t> found;
    for (std::size_t at = 0; at < text.size(); at += gbk_char_length(text, at))
        for (const std::size_t length : lengths_) {
            // Lengths ascend, so once one is too long the rest are too. With lengths 4 and 6 and 4
            // bytes left, 4 is tried and 6 ends the loop.
            if (length > text.size() - at) break;
            const auto hit = positions_.find(text.substr(at, length));
            if (hit != positions_.end()) found.push_back(hit->second);
        }
    // Hits come in text order, one per occurrence: 5, 2, 5 becomes 2, 5.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

const BannedWordList& built_in_banned_word_list() {
    static const BannedWordList list(built_in_banned_words());
    return list;
}

}  // namespace corvena
