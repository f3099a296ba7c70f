/*
 * Tells a picture's type by comparing the hexadecimal rendering of its first bytes with known
 * beginnings, and escapes addresses byte by byte. The table in picture_type is written in the
 * shortened form that bytes_hex_rendering produces, so the two must change together.
 */
#include "picture_naming.h"

#include <array>

#include "hex_digits.h"

namespace corvena {

std::string bytes_hex_rendering(std::string_view bytes) {
    std::string out;
    out.reserve(2 * bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0) {
            out += "00";
        } else {
            // The width varies: byte 0x0A gives "A", and the bytes 00 00 01 00 give "0000100".
            // That is why the "ico" row holds single ones.
            if (b >= 0x10) out.push_back(hex_digit(b >> 4, HexLetters::upper));
            out.push_back(hex_digit(b, HexLetters::upper));
        }
    }
    return out;
}

std::string picture_type(std::string_view bytes) {
    struct Row {
        std::array<std::string_view, 2> starts;
        std::string_view type;
    };
    static constexpr std::array<Row, 9> rows{{
        {{"FFD8", ""}, "jpg"},
        {{"0000100000", ""}, "tga"},
        {{"474946383961", "474946383761"}, "gif"},
        {{"89504E47", ""}, "png"},
        {{"424D", ""}, "bmp"},
        {{"4D4D", "4949"}, "tiff"},
        {{"00001001002020", ""}, "ico"},
        {{"464F524D", ""}, "iff"},
        {{"52494646", ""}, "ani"},
    }};
    const std::string rendering = bytes_hex_rendering(bytes.substr(0, 10));
    // Unused second starts are skipped, because every text starts with an empty one and the first
    // row would always win.
    for (const Row& row : rows)
        for (const std::string_view start : row.starts)
            if (!start.empty() && rendering.starts_with(start)) return std::string(row.type);
    // Ten bytes render to at least ten characters; a shorter input may give fewer, and an empty
    // one gives ".JPG" alone.
    return rendering.substr(0, 10) + ".JPG";
}

std::string percent_encode_all(std::string_view text) {
    std::string out;
    out.reserve(3 * text.size());
    for (const char c : text) {
        out.push_back('%');
        append_hex_byte(out, static_cast<unsigned char>(c), HexLetters::upper);
    }
    return out;
}

}  // namespace corvena
