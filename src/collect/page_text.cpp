#include "page_text.h"

#include <algorithm>
#include <utility>

#include "util/character_reference.h"
#include "util/gbk_text.h"

namespace corvena {

namespace {

// The GBK text of one reference's name (between "&" and ";"); false when it
// is not one this decodes.
bool referenced_text(std::string_view name, std::string& text) {
    static const std::pair<std::string_view, std::string_view> named[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
    for (const auto& [entity, character] : named) {
        if (name == entity) {
            text = character;
            return true;
        }
    }
    const std::optional<std::string> numeric = numeric_reference_text(name);
    if (!numeric || numeric->empty()) return false;
    text = *numeric;
    return true;
}

}  // namespace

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
    // The search for the right marker starts past the left one, so equal markers work: with a
    // double quote for both, a"x"b gives x.
    const std::string_view rest = text.substr(at + left_marker.size());
    const std::size_t end = find_text(rest, right_marker, 0, LetterCase::ignore);
    if (end == not_found) return {};
    return std::string(rest.substr(0, end));
}

std::string decode_character_references(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        // "&" and ";" are below 0x40, so neither is ever the second byte of
        // a double-byte character: plain byte searches find only characters.
        const std::size_t amp = text.find('&', at);
        if (amp == std::string_view::npos) break;
        out.append(text.substr(at, amp - at));
        const std::size_t semicolon = text.find(';', amp + 1);
        std::string decoded;
        // A distance of 9 leaves 8 bytes for the name, just enough for "#x10FFFF" or "#1114111".
        if (semicolon != std::string_view::npos && semicolon - amp <= 9 &&
            referenced_text(text.substr(amp + 1, semicolon - amp - 1), decoded)) {
            out += decoded;
            // Decoded text is not scanned again: "&amp;lt;" becomes "&lt;", not "<".
            at = semicolon + 1;
        } else {
            out += '&';
            // Only the "&" is passed over, so a reference right behind it is still found: "&&lt;"
            // gives "&<".
            at = amp + 1;
        }
    }
    if (at < text.size()) out.append(text.substr(at));
    return out;
}

std::string text_after_last(std::string_view text, std::string_view separator) {
    const std::size_t at = find_last_text(text, separator);
    if (at == not_found || separator.empty()) return {};
    return std::string(text.substr(at + separator.size()));
}

}  // namespace corvena
