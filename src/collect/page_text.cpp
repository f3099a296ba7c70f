#include "page_text.h"

#include <algorithm>

#include "util/gbk_text.h"

namespace corvena {

std::string page_text(std::string_view body) {
    std::string text(body);
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

std::string page_text_between(std::string_view text, std::string_view left,
                              std::string_view right) {
    static const std::string quote_word = gbk("#引号");
    const std::string left_marker = replace_all(left, quote_word, "\"");
    const std::string right_marker = replace_all(right, quote_word, "\"");
    if (text.empty()) return {};
    const std::size_t at = find_text(text, left_marker, 0, LetterCase::ignore);
    if (at == not_found) return {};
    const std::string_view rest = text.substr(at + left_marker.size());
    const std::size_t end = find_text(rest, right_marker, 0, LetterCase::ignore);
    if (end == not_found) return {};
    return std::string(rest.substr(0, end));
}

std::string text_after_last(std::string_view text, std::string_view separator) {
    const std::size_t at = find_last_text(text, separator);
    if (at == not_found || separator.empty()) return {};
    return std::string(text.substr(at + separator.size()));
}

}  // namespace corvena
