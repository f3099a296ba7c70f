#include "util/gbk_text.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/gbk_literal.h"

namespace corvena {
namespace {

using test::gbk;

TEST(GbkConversion, RoundTripsChineseAndAscii) {
    const std::string utf8 = "ab中文，１２　x";
    const std::string bytes = utf8_to_gbk(utf8);
    EXPECT_EQ(bytes, "ab\xD6\xD0\xCE\xC4\xA3\xAC\xA3\xB1\xA3\xB2\xA1\xA1x");
    EXPECT_EQ(gbk_to_utf8(bytes), utf8);
    EXPECT_EQ(gbk_to_utf16(bytes), u"ab中文，１２　x");
    EXPECT_EQ(utf16_to_gbk(u"ab中文，１２　x"), bytes);
}

TEST(GbkConversion, CharactersGbkLacksBecomeQuestionMarks) {
    EXPECT_EQ(utf8_to_gbk("a😀b\xE0\xA4\x85"
                          "c"),
              "a?b?c");                      // emoji, Devanagari
    EXPECT_EQ(utf16_to_gbk(u"a😀b"), "a?b");  // surrogate pair: one "?"
    EXPECT_EQ(utf8_to_gbk("a\xFF\xC3(b"),
              "a?"
              "?(b");  // malformed UTF-8
    EXPECT_EQ(gbk_to_utf8("a\xFE\xFE"
                          "b\xD6"),
              "a?b?");  // unmapped pair, lone lead byte
    EXPECT_EQ(gbk_to_utf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(GbkSearch, NeverStartsOnASecondByte) {
    // 中 is D6 D0; "\xD0" alone must not be found inside it.
    const std::string text = "\xD6\xD0x\xD0";
    EXPECT_EQ(find_text(text, "\xD0"), 3u);
    // The trail byte of 丂 (81 40) is "@": a search for "@" skips it.
    EXPECT_EQ(find_text("\x81\x40@", "@"), 2u);
    EXPECT_EQ(find_text("\x81\x40", "@"), not_found);
    EXPECT_EQ(find_last_text("a\x81\x41"
                             "a",
                             "a"),
              3u);
    EXPECT_EQ(find_last_text("\x81\x41", "A"), not_found);
}

TEST(GbkSearch, IgnoringCaseFoldsOnlyAsciiCharacters) {
    EXPECT_EQ(find_text("xx<IMG src", "<img", 0, LetterCase::ignore), 2u);
    EXPECT_EQ(find_text("xx<IMG src", "<img"), not_found);
    // 81 41 and 81 61 are different characters although 41/61 are A/a.
    EXPECT_EQ(find_text("\x81\x41", "\x81\x61", 0, LetterCase::ignore), not_found);
    // A lower-case "a" must not match the trail byte "A" of 81 41.
    EXPECT_EQ(find_text("\x81\x41"
                        "A",
                        "a", 0, LetterCase::ignore),
              2u);
    EXPECT_EQ(find_text("abc", "", 1), 1u);
    EXPECT_EQ(find_text("abc", "c", 4), not_found);
}

// Folding covers exactly A..Z ("@" and "[" stand beside them) and only
// characters of one byte: the second bytes 41 and 5A ("A", "Z") of the
// characters 81 41 and 81 5A stay as they are.
TEST(GbkCase, FoldsExactlyTheAsciiLettersOfOneByte) {
    struct Case {
        std::string text, lower;
    } cases[] = {
        {"@AMZ[`amz{", "@amz[`amz{"},
        {"\x81\x41_\x81\x5AZ", "\x81\x41_\x81\x5Az"},
        {"\xD6\xD0QZ\x81", "\xD6\xD0qz\x81"},  // a lone lead byte at the end
    };
    for (const Case& c : cases)
        EXPECT_EQ(ascii_lower(c.text), c.lower) << c.text;

    struct Search {
        std::string text, what;
        std::size_t found;
    } searches[] = {
        {"xyZ", "z", 2},
        {"xyz", "Z", 2},
        {"a@Zz", "zZ", 2},
        {"\x81\x5Az", "Z", 2},  // not the second byte of 81 5A
        {"\x81\x41", "a", not_found},
    };
    for (const Search& s : searches)
        EXPECT_EQ(find_text(s.text, s.what, 0, LetterCase::ignore), s.found) << s.text;

    EXPECT_EQ(replace_all("zZ\x81\x5Az", "Z", "-", LetterCase::ignore), "--\x81\x5A-");
    EXPECT_EQ(replace_all("QZ\x81\x5Aqz", "qz", "-", LetterCase::ignore), "-\x81\x5A-");
}

TEST(GbkReplace, LeftToRightWithoutRescanAndWholeCharacters) {
    EXPECT_EQ(replace_all("aaa", "aa", "a"), "aa");
    EXPECT_EQ(replace_all("abab", "ab", "abab"), "abababab");
    EXPECT_EQ(replace_all("x&amp;y&AMP;", "&amp;", "&", LetterCase::ignore), "x&y&");
    EXPECT_EQ(replace_all("x&amp;y&AMP;", "&amp;", "&"), "x&y&AMP;");
    EXPECT_EQ(replace_all("\xD6\xD0\xD0", "\xD0", "-"), "\xD6\xD0-");
    EXPECT_EQ(replace_all("abc", "", "x"), "abc");
}

TEST(GbkTrim, OnlyAsciiAndFullWidthSpacesAtTheEnds) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"  a b  ", "a b"},
        {"\xA1\xA1 a\xA1\xA1", "a"},
        {"\ta\t", "\ta\t"},                // tabs are not spaces here
        {"\xB0\xA1\xA1\xA1", "\xB0\xA1"},  // 啊 followed by a full-width space
        {"\xA1\xB0\xA1", "\xA1\xB0\xA1"},  // A1 inside characters is no space
        {"   ", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trim_text(c.in), c.out) << c.in;
}

TEST(GbkTextBetween, ThreeCases) {
    EXPECT_EQ(text_between("k=v; path=/", "=", ";"), "v");
    EXPECT_EQ(text_between("k=v", "=", ";"), "");
    EXPECT_EQ(text_between("k=v", "x", ";"), "");
    EXPECT_EQ(text_between("a;b;c", "", ";"), "a");
    EXPECT_EQ(text_between("abc", "", ";"), "");
    EXPECT_EQ(text_between("a=b=c", "=", ""), "b=c");
    EXPECT_EQ(text_between("abc", "x", ""), "");
}

TEST(GbkNumbers, ReadsTheLongestLeadingDecimalNumber) {
    struct Case {
        std::string text;
        double value;
    } cases[] = {
        {"12.50", 12.5},
        {"  -3.5kg", -3.5},
        {"abc", 0},
        {"", 0},
        {"+.5", 0.5},
        {"7.", 7},
        {".", 0},
        {"-", 0},
        {"1e5", 1},
        {"\t\r\n42", 42},
        {gbk("１２．５"), 12.5},
        {gbk("－８"), -8},
        {gbk("＋1２x"), 12},
        {gbk("一"), 0},
        {std::string(400, '9'), HUGE_VAL},  // past the largest double, as strtod reads it
        {"-" + std::string(400, '9') + ".5", -HUGE_VAL},
        {"0." + std::string(400, '0') + "1", 0},  // below the smallest
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(text_to_number(c.text), c.value) << c.text;
}

TEST(GbkNumbers, WritesThirteenSignificantDigits) {
    EXPECT_EQ(number_to_text(84.15), "84.15");
    EXPECT_EQ(number_to_text(12.5 * 1.1), "13.75");
    EXPECT_EQ(number_to_text(100), "100");
    EXPECT_EQ(number_to_text(1.0 / 3), "0.3333333333333");
    EXPECT_EQ(number_to_text(0.1 + 0.2), "0.3");
    EXPECT_EQ(number_to_text(1e20), "1e+20");
    EXPECT_EQ(number_to_text(-0.00001), "-1e-05");
    EXPECT_EQ(number_to_text(HUGE_VAL), "inf");
    EXPECT_EQ(fixed_number_text(1e20, 2), "100000000000000000000.00");
    EXPECT_EQ(fixed_number_text(-2.5, 0), "-2");  // ties to even, as "%.0f"
    EXPECT_EQ(fixed_number_text(1.7976931348623157e308, 15).size(), 309u + 1 + 15);
}

}  // namespace
}  // namespace corvena
