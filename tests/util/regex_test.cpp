/*
 * Checks the regular expression wrapper on GBK text: what its patterns match, how matches and
 * groups are read back, and how replacement builds its result. A test compiles a pattern, runs
 * execute on a subject and reads the results by match number and group number, both counted from
 * 1. One Regex can be compiled again, but that drops its matches, so execute must run before the
 * next read; replace needs only a compiled pattern. Without options, matching ignores case, finds
 * every match and stops "." at a line feed.
 */
#include "util/regex.h"

#include <gtest/gtest.h>

#include "support/gbk_literal.h"

namespace corvena {
namespace {

using test::gbk;

TEST(Regex, DescriptionImagePatternFindsBothCases) {
    Regex re;
    ASSERT_TRUE(re.compile("<IMG .*?\"http://(.*?)\".*?>"));
    const std::string text =
        "<p><IMG src=\"http://a.cn/1.jpg\" /></p>\n<img  align=\"x\" src=\"http://b.cn/2.gif\">";
    ASSERT_EQ(re.execute(text), 2);
    EXPECT_EQ(re.group_text(1, 1), "a.cn/1.jpg");
    EXPECT_EQ(re.group_text(2, 1), "b.cn/2.gif");
    EXPECT_EQ(re.match_text(1), "<IMG src=\"http://a.cn/1.jpg\" />");
}

TEST(Regex, ChineseCharacterClassMatchesCharactersNotBytes) {
    Regex re;
    ASSERT_TRUE(re.compile("([\\u4e00-\\u9fa5])"));
    ASSERT_EQ(re.execute(gbk("ab中文c") + "\xA3\xB1"), 2);  // full-width digit is no ideograph
    EXPECT_EQ(re.group_text(1, 1), gbk("中"));
    EXPECT_EQ(re.group_text(2, 1), gbk("文"));
}

TEST(Regex, GbkPatternsAndGroupsComeBackInGbk) {
    Regex re;
    // The second price has a line feed before its 9, so without dot_matches_newline the count
    // would be 1.
    ASSERT_TRUE(re.compile(gbk("价格：(.*?)元"), {.dot_matches_newline = true}));
    ASSERT_EQ(re.execute(gbk("价格：12.50元 价格：\n9元")), 2);
    EXPECT_EQ(re.group_text(1, 1), "12.50");
    EXPECT_EQ(re.group_text(2, 1), "\n9");
}

TEST(Regex, DotAndLineBreaks) {
    Regex re;
    ASSERT_TRUE(re.compile("a.*?b"));
    EXPECT_EQ(re.execute("a\nb"), 0);
    EXPECT_EQ(re.execute("a\rb"), 1);  // a carriage return is an ordinary character
    ASSERT_TRUE(re.compile("a.*?b", {.dot_matches_newline = true}));
    EXPECT_EQ(re.execute("a\nb"), 1);
}

TEST(Regex, DollarAndWhiteSpace) {
    Regex re;
    // With multiline on, "$" would also match before the line feed and the first count would be 1.
    ASSERT_TRUE(re.compile("x$", {.ignore_case = false, .multiline = false}));
    EXPECT_EQ(re.execute("x\n"), 0);  // "$" does not match before a final line feed
    EXPECT_EQ(re.execute("x"), 1);
    ASSERT_TRUE(re.compile("a\\sb"));
    // Space, tab, vertical tab and form feed make the four. The literal is split after \x0B
    // because the "b" that follows would be read as another hex digit.
    EXPECT_EQ(re.execute("a b a\tb a\x0B"
                         "b a\fb"),
              4);
    EXPECT_EQ(re.execute(gbk("a　b")), 0);  // the full-width space is not \s
}

TEST(Regex, GroupsThatTookNoPartReadEmpty) {
    Regex re;
    ASSERT_TRUE(re.compile("(a)|(b)(c)?"));
    ASSERT_EQ(re.execute("a"), 1);
    EXPECT_EQ(re.group_count(), 3);
    EXPECT_EQ(re.group_text(1, 1), "a");
    EXPECT_EQ(re.group_text(1, 2), "");  // past the last group PCRE2 reports
    EXPECT_EQ(re.group_text(1, 3), "");
    EXPECT_EQ(re.group_text(1, 4), "");  // out of range
    EXPECT_EQ(re.group_text(2, 1), "");
    EXPECT_EQ(re.match_text(0), "");
}

TEST(Regex, GlobalEmptyMatchesMoveByOneCharacter) {
    Regex re;
    ASSERT_TRUE(re.compile("x*"));
    // Between and around the two double-byte characters: three empty matches.
    EXPECT_EQ(re.execute(gbk("中文")), 3);
    ASSERT_TRUE(re.compile("a*"));
    // An empty match before "b", then "aaa", then an empty match at the end of the subject.
    ASSERT_EQ(re.execute("baaa"), 3);
    EXPECT_EQ(re.match_text(2), "aaa");
    ASSERT_TRUE(re.compile("a", {.global = false}));
    EXPECT_EQ(re.execute("aaa"), 1);  // not global: the first match only
}

TEST(Regex, BadPatternsFindNothing) {
    Regex re;
    EXPECT_EQ(re.pattern_text(), "");
    EXPECT_EQ(re.execute("abc"), 0);  // never compiled
    EXPECT_FALSE(re.compile("(unclosed"));
    EXPECT_EQ(re.pattern_text(), "(unclosed");
    // The failed pattern's text is kept for pattern_text, yet it is not searched for literally.
    EXPECT_EQ(re.execute("(unclosed"), 0);
    EXPECT_EQ(re.match_count(), 0);
    ASSERT_TRUE(re.compile("a"));
    EXPECT_EQ(re.execute("a"), 1);
    EXPECT_FALSE(re.compile("[z-a]"));
    EXPECT_EQ(re.match_count(), 0);  // compile forgets earlier matches
}

TEST(Regex, CaseOfNonAsciiSubjects) {
    Regex re;
    ASSERT_TRUE(re.compile("<a href=\"(.*?)\">(.*?)</A>", {.dot_matches_newline = true}));
    ASSERT_EQ(re.execute(gbk("<A HREF=\"http://x/?id=1\">中文名</a>")), 1);
    EXPECT_EQ(re.group_text(1, 2), gbk("中文名"));
}

TEST(Regex, Replace) {
    Regex re;
    ASSERT_TRUE(re.compile("(\\d+)-(\\d+)"));
    // "$2" and "$1" are groups, "$$" is one dollar sign and "$&" is the whole match; the " and "
    // between the matches is copied unchanged.
    EXPECT_EQ(re.replace("1-2 and 3-4", "$2+$1 $$ [$&]"), "2+1 $ [1-2] and 4+3 $ [3-4]");
    ASSERT_TRUE(re.compile("o", {.global = false}));
    EXPECT_EQ(re.replace(gbk("中oo"), "0"), gbk("中0o"));
}

}  // namespace
}  // namespace corvena
