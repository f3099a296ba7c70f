#include "xml_text.h"

#include "gbk_text.h"

namespace corvena {
namespace {

// The UTF-8 bytes of a code point; empty for one that is not a character.
std::string utf8_of(unsigned long code) {
    std::string out;
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

// The text of a numeric reference's digits ("65", "x41"), or "" when malformed.
std::string numeric_reference(std::string_view digits) {
    const bool hex = !digits.empty() && (digits[0] == 'x' || digits[0] == 'X');
    if (hex) digits.remove_prefix(1);
    if (digits.empty() || digits.size() > 8) return {};
    unsigned long code = 0;
    for (const char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) return {};
        code = code * (hex ? 16 : 10) + static_cast<unsigned long>(d);
    }
    const std::string utf8 = utf8_of(code);
    return utf8.empty() ? std::string() : utf8_to_gbk(utf8);
}

}  // namespace

std::string decode_xml_entities(std::string_view text) {
    static constexpr std::pair<std::string_view, char> named[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t step = gbk_char_length(text, i);
        if (text[i] != '&') {
            out.append(text.substr(i, step));
            i += step;
            continue;
        }
        const std::size_t end = text.find(';', i + 1);
        std::string replacement;
        if (end != std::string_view::npos && end - i <= 11) {
            const std::string_view name = text.substr(i + 1, end - i - 1);
            if (!name.empty() && name[0] == '#') replacement = numeric_reference(name.substr(1));
            for (const auto& [entity, c] : named)
                if (name == entity) replacement = std::string(1, c);
        }
        if (replacement.empty()) {
            out += '&';
            ++i;
        } else {
            out += replacement;
            i = end + 1;
        }
    }
    return out;
}

std::string escape_xml_text(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t i = 0;
    while (i < text.size()) {
        // The second byte of a GBK character may be any byte from 0x40: never
        // read it as ASCII.
        const std::size_t step = gbk_char_length(text, i);
        if (step == 1) {
            switch (text[i]) {
                case '&':
                    out += "&amp;";
                    break;
                case '<':
                    out += "&lt;";
                    break;
                case '>':
                    out += "&gt;";
                    break;
                case '"':
                    out += "&quot;";
                    break;
                default:
                    out += text[i];
            }
        } else {
            out.append(text.substr(i, step));
        }
        i += step;
    }
    return out;
}

}  // namespace corvena
