// Hexadecimal digits: the one table that every hex text of the program
// (digests, percent-escapes, picture type names, random secrets) is made of.
#pragma once

#include <string>
#include <string_view>

namespace corvena {

enum class HexLetters { lower, upper };

// The digit of a value from 0 to 15.
char hex_digit(unsigned value, HexLetters letters);
// Appends the byte's two digits.
void append_hex_byte(std::string& out, unsigned char byte, HexLetters letters);
// Every byte as its two digits.
std::string hex_text(std::string_view bytes, HexLetters letters);
// The value of a digit of either case; -1 for any other character.
int hex_digit_value(char c);

}  // namespace corvena
