#include "util/percent_encoding.h"

#include <gtest/gtest.h>

namespace corvena {
namespace {

TEST(PercentEncoding, KeepsTheUnreservedAndEscapesEveryOtherByte) {
    const struct {
        const char* name;
        std::string text;
        std::string encoded;
    } cases[] = {
        {"unreserved", "Az09-_.~", "Az09-_.~"},
        {"query and form marks", "a b&c=d+e/f?g#h%", "a%20b%26c%3Dd%2Be%2Ff%3Fg%23h%25"},
        {"redirect address", "http://127.0.0.1:80/cb", "http%3A%2F%2F127.0.0.1%3A80%2Fcb"},
        {"UTF-8 nick", "\xE5\xBA\x97", "%E5%BA%97"},
        {"GBK and a zero byte", std::string("\xB5\xEA\0", 3), "%B5%EA%00"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percent_encode(c.text), c.encoded) << c.name;
        EXPECT_EQ(percent_decode(c.encoded), c.text) << c.name;
    }
}

// As a query or form value is read: "+" is a space, escapes of either case
// are their bytes, and a "%" without two digits after it stays.
TEST(PercentEncoding, DecodesFormValuesAndKeepsBrokenEscapes) {
    const struct {
        const char* name;
        std::string encoded;
        std::string text;
    } cases[] = {
        {"plus", "a+b", "a b"},
        {"lower-case digits", "%e5%ba%97", "\xE5\xBA\x97"},
        {"one digit at the end", "ab%4", "ab%4"},
        {"escape at the very end", "ab%41", "abA"},
        {"not a digit", "%G1%1G", "%G1%1G"},
        {"a lone percent", "%", "%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(percent_decode(c.encoded), c.text) << c.name;
}

}  // namespace
}  // namespace corvena
