#include "collect/page_text.h"

#include <gtest/gtest.h>

#include "support/gbk_literal.h"

namespace corvena {
namespace {

using test::gbk;

TEST(PageTextBetween, Cases) {
    struct Case {
        std::string text, left, right, expected;
    } cases[] = {
        {"a ID=12&b", "id=", "&", "12"},                   // letter case ignored
        {"x=\"v\" y", gbk("x=#引号"), gbk("#引号"), "v"},  // "#引号" is a double quote
        {"abc", "", "c", "ab"},                            // empty left: from the start
        {"", "", "c", ""},                                 //   but not in an empty text
        {"abc", "x", "c", ""},                             // left missing
        {"abc", "a", "x", ""},                             // right missing
        {"abc", "c", "", ""},                              // empty right after the end
        {gbk("表") + "d=1&", "d=", "&", "1"},              // plain ASCII after GBK
        // "\x95\x5c" is one character whose second byte is "\": no match there.
        {"\x95\x5c"
         "n]x\\n]y|",
         "\\n]", "|", "y"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(page_text_between(c.text, c.left, c.right), c.expected)
            << c.text << " " << c.left;
}

TEST(TextAfterLast, Cases) {
    EXPECT_EQ(text_after_last("1/25", "/"), "25");
    EXPECT_EQ(text_after_last("a/b/c", "/"), "c");
    EXPECT_EQ(text_after_last("12", "/"), "");
    EXPECT_EQ(text_after_last("a/", "/"), "");
    EXPECT_EQ(text_after_last("A/b", "a"), "");  // letter case significant
}

TEST(DecodeCharacterReferences, Cases) {
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"A&amp;B &lt;&gt; &quot;x&quot; it&apos;s", "A&B <> \"x\" it's"},
        {gbk("&lt;新&gt;款"), gbk("<新>款")},
        {"&#65;&#x42;&#X43;", "ABC"},
        {"&#26032;&#x6B3E;", gbk("新款")},                // into GBK
        {"a&#xFF1A;b&#xff1a;", gbk("a：b：")},            // every hexadecimal digit, either case
        {"&amp;lt;", "&lt;"},                             // decoded once
        {"&#x1F600; &#x20AC;", "&#x1F600; " + gbk("€")},  // GBK lacks the first: kept
        {"a&#10;b&#0;&#x7f;", "a&#10;b&#0;&#x7f;"},       // no control characters in a name
        {"&nbsp; &AMP; & x; &#; &#x; &#12a; &#xD800;",
         "&nbsp; &AMP; & x; &#; &#x; &#12a; &#xD800;"},
        {"&#00000000065; &amp", "&#00000000065; &amp"},  // too long; no ";"
        {"\x95&amp;", "\x95&"},  // after a lone lead byte, "&" is still a character
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode_character_references(c.text), c.expected) << c.text;
}

TEST(PageText, ZeroBytesBecomeSpaces) {
    EXPECT_EQ(page_text(std::string("a\0b", 3)), "a b");
}

}  // namespace
}  // namespace corvena
