// GBK text: the byte strings (code page 936) that every part of the program
// works on. Positions count bytes; a search never starts a match on the second
// byte of a double-byte character. Everything here may be called from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvena {

// Letter case in searches and replacements. Ignoring case folds ASCII letters
// only, and only where they stand as characters of their own (never the
// second byte of a double-byte character).
enum class LetterCase { sensitive, ignore };

inline constexpr std::size_t not_found = std::string_view::npos;

// Bytes that the character starting at `pos` takes: 2 for a lead byte
// (0x81..0xFE) followed by a valid second byte (0x40..0xFE but 0x7F), else 1.
std::size_t gbk_char_length(std::string_view text, std::size_t pos);

// Conversions. Characters that GBK lacks become "?"; so do bytes that are not
// valid in the source encoding.
std::string gbk_to_utf8(std::string_view gbk);
std::string utf8_to_gbk(std::string_view utf8);
std::u16string gbk_to_utf16(std::string_view gbk);
std::string utf16_to_gbk(std::u16string_view utf16);

// Bytes of the UTF-8 unit at `pos` as the conversion to GBK reads it: a whole
// well-formed sequence, or one byte of a malformed one.
std::size_t utf8_unit_length(std::string_view utf8, std::size_t pos);

// A text written in this program's UTF-8 source, as GBK ("真", "线程：").
inline std::string gbk(std::string_view utf8_source_text) {
    return utf8_to_gbk(utf8_source_text);
}

// First occurrence of `what` at or after `from` (a character boundary), or
// not_found. An empty `what` is found at `from`.
std::size_t find_text(std::string_view text, std::string_view what, std::size_t from = 0,
                      LetterCase letter_case = LetterCase::sensitive);
// Last occurrence of `what`, or not_found.
std::size_t find_last_text(std::string_view text, std::string_view what,
                           LetterCase letter_case = LetterCase::sensitive);
inline bool contains_text(std::string_view text, std::string_view what,
                          LetterCase letter_case = LetterCase::sensitive) {
    return find_text(text, what, 0, letter_case) != not_found;
}

// Every occurrence, left to right; replaced text is not scanned again. An
// empty `what` leaves the text unchanged.
std::string replace_all(std::string_view text, std::string_view what, std::string_view with,
                        LetterCase letter_case = LetterCase::sensitive);

// Removes ASCII spaces and full-width spaces (A1 A1) at both ends.
std::string trim_text(std::string_view text);

// ASCII letters to lower case; double-byte characters stay as they are.
std::string ascii_lower(std::string_view text);

// Cuts a text between two markers (first occurrences, letter case significant):
// right empty: everything after left; left empty: everything before right;
// both given: what lies after left up to the first right that follows it.
// Empty when a marker is missing.
std::string text_between(std::string_view text, std::string_view left, std::string_view right);

// A text read as a number: full-width digits, signs and points count as ASCII,
// leading blanks are skipped, the longest leading decimal number is taken, and
// a text without one reads as 0. The point is always ".", whatever the
// process's locale.
double text_to_number(std::string_view text);

// A computed number in the shortest form with at most 13 significant digits
// ("%.13g" of the C locale, whatever the process's locale).
std::string number_to_text(double value);

// A number with exactly `decimals` decimals ("%.*f" of the C locale).
std::string fixed_number_text(double value, int decimals);

}  // namespace corvena
