/*
 * Escapes a text byte by byte and undoes it in one forward pass, with the digit work left to
 * hex_digits.h. The two are not mirror images: a space is written as "%20", while the way back
 * also takes "+".
 */
#include "percent_encoding.h"

#include "hex_digits.h"

namespace corvena {

std::string percent_encode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Letters and digits of ASCII only: a locale's notion of a letter
        // would let high bytes through.
        const bool unreserved = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') ||
                                (b >= '0' && b <= '9') || c == '-' || c == '_' || c == '.' ||
                                c == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            append_hex_byte(out, b, HexLetters::upper);
        }
    }
    return out;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    // Decoded bytes are not scanned again: "%2541" becomes "%41", not "A".
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hex_digit_value(text[i + 1]) >= 0 &&
                   hex_digit_value(text[i + 2]) >= 0) {
            // "%4a" gives 4 * 16 + 10 = 74, the letter "J"; the loop's own step then passes the
            // last digit.
            out +=
                static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace corvena
