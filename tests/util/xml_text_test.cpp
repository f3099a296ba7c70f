/*
 * Checks that XML entities decode to GBK text and that escaping is undone by decoding.
 */
#include "util/xml_text.h"

#include <gtest/gtest.h>

#include "util/gbk_text.h"

namespace corvena {
namespace {

// U+4E2D (hexadecimal) and 25991 (decimal) come out as GBK bytes. Zero and U+110000, one past
// Unicode's last code point, stay as written, and so do "&amp" without its semicolon and
// references with no valid digits.
TEST(XmlText, EntitiesDecodeAndUnknownOnesStay) {
    const struct {
        const char* in;
        std::string out;
    } cases[] = {
        {"&lt;a href=&quot;x&quot;&gt;&amp;&apos;", "<a href=\"x\">&'"},
        {"&#65;&#x42;&#X43;", "ABC"},
        {"&#x4E2D;&#25991;", gbk("中文")},
        {"&nbsp; & &amp &#; &#xZZ; &#0; &#x110000;", "&nbsp; & &amp &#; &#xZZ; &#0; &#x110000;"},
        {"&amp;lt;", "&lt;"},  // decoded once
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode_xml_entities(c.in), c.out) << c.in;
}

TEST(XmlText, EscapesTheFourSpecialCharactersOnlyAndRoundTrips) {
    // Chinese characters pass as they are; the ASCII around them is escaped.
    const std::string text = gbk("标题<b>\"引\"&号>");
    const std::string escaped = escape_xml_text(text);
    EXPECT_EQ(escaped, gbk("标题&lt;b&gt;&quot;引&quot;&amp;号&gt;"));
    EXPECT_EQ(decode_xml_entities(escaped), text);
}

}  // namespace
}  // namespace corvena
