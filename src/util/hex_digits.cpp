/*
 * Turns bytes into hexadecimal text and single digits back into values; the writers for one byte
 * and for a whole text both end in hex_digit.
 */
#include "hex_digits.h"

namespace corvena {

char hex_digit(unsigned value, HexLetters letters) {
    static constexpr char digits[] = "0123456789abcdef0123456789ABCDEF";
    // Upper-case digits start at index 16. The mask keeps the low four bits, so append_hex_byte
    // can pass a whole byte: 0xAB gives "a", then "b".
    return digits[(value & 0x0F) + (letters == HexLetters::upper ? 16 : 0)];
}

void append_hex_byte(std::string& out, unsigned char byte, HexLetters letters) {
    out.push_back(hex_digit(byte >> 4, letters));
    out.push_back(hex_digit(byte, letters));
}

std::string hex_text(std::string_view bytes, HexLetters letters) {
    std::string out;
    out.reserve(2 * bytes.size());
    for (const char c : bytes)
        append_hex_byte(out, static_cast<unsigned char>(c), letters);
    return out;
}

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace corvena
