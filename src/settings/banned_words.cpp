#include "banned_words.h"

#include <algorithm>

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

void add_once(std::vector<std::string>& words, const std::string& word) {
    if (!word.empty() && std::find(words.begin(), words.end(), word) == words.end())
        words.push_back(word);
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
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);  // a byte-order mark of Notepad
    if (looks_like_utf8(text)) text = utf8_to_gbk(text);
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        add_once(words, trim_text(line));
        start = end + 1;
    }
    return words;
}

FileResult save_owner_banned_words(const std::string& program_directory,
                                   const std::vector<std::string>& words) {
    make_folder(options_folder(program_directory));
    std::string text;
    for (const std::string& word : words)
        if (!word.empty()) text += word + "\r\n";
    return replace_whole_file(banned_words_file(program_directory), text);
}

std::vector<std::string> all_banned_words(const std::vector<std::string>& owner_words) {
    std::vector<std::string> words = built_in_banned_words();
    for (const std::string& word : owner_words)
        add_once(words, word);
    return words;
}

}  // namespace corvena
