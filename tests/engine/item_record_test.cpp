/*
 * Feeds item replies in XML to read_item_record and checks the record that comes out: GBK text,
 * codes that depend on the package layout, SKU text and cleaned descriptions. The fixture wraps a
 * fragment in a whole reply and reads it under the settings as they stand, so a test updates the
 * settings first and then reads. Settings last for the whole test. Price adjustment is also
 * checked by itself, with one table run under two locales.
 */
#include <gtest/gtest.h>

#include "engine/item_request.h"
#include "support/decimal_comma_locale.h"
#include "support/gbk_literal.h"

namespace corvena {
namespace {

using test::gbk;

// Reads a reply (UTF-8 XML, as the gateway sends it) with the given settings.
class ItemRecordReading : public ::testing::Test {
  protected:
    Workspace workspace;
    SettingsValues settings;
    CredentialPool pool;
    // Members are built in the order they are declared, so workspace, settings and pool have to
    // stay above the services made from them.
    CopyServices services{workspace, settings, pool, "", "", {}};
    WorkerContext worker{2};

    ItemRecord read(const std::string& item_xml) {
        XmlDocument reply;
        reply.load("<?xml version=\"1.0\" encoding=\"utf-8\" ?><item_get_response><item>" +
                   item_xml + "</item></item_get_response>");
        return read_item_record(services, worker, reply, 3, 7);
    }
};

TEST_F(ItemRecordReading, MapsEveryFieldAndLogsFourLines) {
    settings.update([](CopySettings& s) { s.layout = PackageLayout::v4; });
    const ItemRecord r = read(
        "<title>A&amp;B.Cup|2*</title><cid>50010</cid><seller_cids>,1,2,</seller_cids>"
        "<location><state>浙江</state><city>杭州</city></location><price>12.50</price>"
        "<num>7</num><freight_payer>seller</freight_payer><approve_status>instock</approve_status>"
        "<has_warranty>true</has_warranty><props>a:b;c:d;</props><property_alias>x:y</"
        "property_alias>"
        "<features>f</features><item_size>s</item_size><item_weight>0.5</item_weight>");
    EXPECT_EQ(r.title, "A B Cup 2 ");
    EXPECT_EQ(r.cid, "50010");
    EXPECT_EQ(r.state, gbk("浙江"));
    EXPECT_EQ(r.city, gbk("杭州"));
    EXPECT_EQ(r.price, "12.50");
    EXPECT_EQ(r.freight_payer, "2");
    EXPECT_EQ(r.approve_status, "instock");
    EXPECT_EQ(r.has_warranty, "1");
    EXPECT_EQ(r.props, "a:b;c:d;;");
    EXPECT_EQ(r.property_alias, "x:y;");
    // A reply without SKUs still gives the closing separator and not an empty text.
    EXPECT_EQ(r.skus, ";");
    EXPECT_EQ(r.item_weight, "0.5");

    const std::vector<std::string> lines = workspace.log.lines();
    ASSERT_EQ(lines.size(), 4u);
    const std::string stamp_end = gbk("秒");
    // Drops what the line holds before the thread mark, so the comparison does not depend on it. A
    // line without the mark makes substr throw, which fails the test.
    auto tail = [&](const std::string& line) { return line.substr(line.find(gbk("线程："))); };
    // Blanks count: the first two lines have one after 3/7, the last two have two.
    EXPECT_EQ(tail(lines[0]), gbk("线程：2  开始获取 第：3/7 个宝贝   基本信息！\r\n"));
    EXPECT_EQ(tail(lines[1]), gbk("线程：2  获取成功 第：3/7 个宝贝   基本信息！\r\n"));
    EXPECT_EQ(tail(lines[2]), gbk("线程：2  开始获取 第：3/7  个宝贝   描述信息！\r\n"));
    EXPECT_EQ(tail(lines[3]), gbk("线程：2  成功获取 第：3/7  个宝贝   描述信息！\r\n"));
}

// The title rule's replacements in their order: each reference form, and
// that a replacement's result is never read again by an earlier one.
TEST_F(ItemRecordReading, TitleReferencesBecomeWhatTheShopShows) {
    const struct {
        // A well-formed reference that names no character becomes a blank, such as &#x110000; past
        // the last code point. One with no digits, too many or a wrong one stays as written: &#4e;
        // has a hex digit but no x.
        const char* reply;  // the title as the reply's XML writes it
        const char* title;
    } cases[] = {
        {"A&amp;B.Cup|2*", "A B Cup 2 "},
        {"&amp;amp;1", " 1"},  // escaped twice: no "amp;" left
        {"x&apos;s", "x's"},
        {"&quot;经典&quot;", "\"经典\""},
        {"&lt;新&gt;", " 新 "},                             // blanks, as "<" and ">" become
        {"&#20013;&#x6587;&#X6587;", "中文文"},             // decimal, hex either case
        {"a&#128512;b&#x2603;c", "a b c"},                  // characters GBK lacks
        {"a&#10;b&#0;c&#xD800;d&#x110000;e", "a b c d e"},  // no characters to show
        {"&#46;&#63;&#60;&#x7C;&#42;", "     "},            // decoded before the blanks
        {"&#38;lt;", "&lt;"},                               // a decoded "&" starts nothing new
        {"&amp;quot;", " quot;"},                           // "&amp;" comes first
        {"&#;&#x;&#12345678;&#x1234567;&#4e;", "&#;&#x;&#12345678;&#x1234567;&#4e;"},
        {"&#20013", "&#20013"},  // no ";": not a reference
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(std::string("<title>") + c.reply + "</title>").title, gbk(c.title))
            << c.reply;
}

// The layouts swap the payer codes: v4 writes seller as 2 and buyer as 1, v5 the other way round.
// An unknown payer passes through as sent, and a missing one becomes 0.
TEST_F(ItemRecordReading, CodesForPayerStatusWarrantyAndProps) {
    struct Case {
        const char* xml;
        PackageLayout layout;
        const char* payer;
        // In v5 onsale becomes 200. A missing status gives 100 in either layout, while the v4 test
        // above keeps instock as a word.
        const char* status;
        const char* warranty;
        // Props get a closing separator, so a:b becomes a:b; and an empty text a lone one. The
        // text ;x, which starts with a separator, gets none added.
        const char* props;
    } cases[] = {
        {"<freight_payer>seller</freight_payer><approve_status>onsale</approve_status>",
         PackageLayout::v5, "1", "200", "0", ";"},
        {"<freight_payer>buyer</freight_payer><has_warranty>false</has_warranty>",
         PackageLayout::v4, "1", "100", "0", ";"},
        {"<freight_payer>buyer</freight_payer><props>;x</props>", PackageLayout::v5, "2", "100",
         "0", ";x"},
        {"<freight_payer>other</freight_payer><props>a:b</props>", PackageLayout::v5, "other",
         "100", "0", "a:b;"},
        {"", PackageLayout::v5, "0", "100", "0", ";"},
    };
    for (const Case& c : cases) {
        settings.update([&](CopySettings& s) { s.layout = c.layout; });
        const ItemRecord r = read(c.xml);
        EXPECT_EQ(r.freight_payer, c.payer) << c.xml;
        EXPECT_EQ(r.approve_status, c.status) << c.xml;
        EXPECT_EQ(r.has_warranty, c.warranty) << c.xml;
        EXPECT_EQ(r.props, c.props) << c.xml;
        EXPECT_EQ(r.title, "");
    }
}

struct PriceCase {
    const char* price;
    const char* percent;
    // The number of places, as text. Empty or not a number means up to 13 significant digits
    // without trailing zeros, so 12.50 at 100 percent gives 12.5, where 2 gives 12.50. Halves
    // round up: 84.15 to one place is 84.2.
    const char* decimals;
    const char* expected;
};
constexpr PriceCase price_cases[] = {
    {"99.00", "85", "", "84.15"},
    {"19.9", "90", "", "17.91"},
    {"33.33", "110", "", "36.663"},
    {"12.50", "100", "", "12.5"},
    {"12.50", "abc", "", "0"},
    {"99.00", "85", "2", "84.15"},
    {"33.33", "110", "2", "36.66"},
    {"12.50", "100", "2", "12.50"},
    {"99.00", "85", "1", "84.2"},
    {"99.00", "85", "0", "84"},
    {"9.995", "100", "2", "10.00"},
    {"99.00", "85", "x", "84.15"},
    {"123456789012345.5", "100", "", "1.234567890123e+14"},
    {"123456789012345.5", "100", "1", "123456789012345.5"},  // exponent form: written fixed
};

void expect_price_rules() {
    for (const PriceCase& c : price_cases)
        EXPECT_EQ(adjust_price(c.price, c.percent, c.decimals), c.expected)
            << c.price << " " << c.percent << " " << c.decimals;
    EXPECT_EQ(adjust_price("99", "85", gbk("２")), "84.15");  // full-width digits count
}

TEST(AdjustPrice, PercentageAndDecimalPlaces) {
    expect_price_rules();
}

// Qt sets the C library's locale from the user's: the window must adjust
// prices as the command line does.
TEST(AdjustPrice, SameUnderALocaleWithADecimalComma) {
    const test::DecimalCommaLocale comma;
    // Without the locale the checks below would pass and prove nothing. With it, C functions such
    // as strtod stop at the point: 19.9 would be read as 19, and 90 percent of that is 17.1 in
    // place of 17.91.
    ASSERT_TRUE(comma.active()) << "no German locale (scripts/install-deps generates de_DE.UTF-8)";
    expect_price_rules();
}

TEST_F(ItemRecordReading, SkuTextWithPriceAdjustmentAndStockOverride) {
    const std::string skus =
        "<skus><sku><price>10</price><quantity>5</quantity><outer_id></outer_id>"
        "<properties>P1</properties></sku><sku><price>20</price><quantity>6</quantity>"
        "<properties>P2</properties></sku><sku><price>30</price><quantity>7</quantity>"
        "<outer_id>O3</outer_id><properties>P3</properties></sku></skus><price>100</price>"
        "<num>18</num>";
    settings.update([](CopySettings& s) {
        s.price_adjust = true;
        s.price_percent = "120";
        s.decimal_places = "";
    });
    ItemRecord r = read(skus);
    // An SKU is written as price:quantity:outer id:properties; and one more separator closes the
    // list. 10 at 120 percent is 12, and an outer id that is empty or missing leaves its place
    // empty between two colons.
    EXPECT_EQ(r.skus, "12:5::P1;24:6::P2;36:7:O3:P3;;");
    EXPECT_EQ(r.price, "120");  // adjusted once

    settings.update([](CopySettings& s) {
        s.stock_override = true;
        s.stock_value = " 9 ";
        // A string, not the literal: GCC 12 at -O3 warns falsely there (-Wrestrict).
        s.decimal_places = std::string("2");
    });
    r = read(skus);
    EXPECT_EQ(r.skus, "12.00: 9 ::P1;24.00: 9 ::P2;36.00: 9 :O3:P3;;");
    EXPECT_EQ(r.num, "18");  // the item's own number is never overridden
    EXPECT_EQ(r.price, "120.00");
}

TEST_F(ItemRecordReading, DescriptionCleaningKeepsQuotesPaired) {
    // As the gateway sends it: entities escaped once more inside the XML.
    const ItemRecord r = read(
        "<desc>&lt;img "
        "src=&quot;http://a/b.jpg&quot;&gt;1,2&amp;nbsp;&amp;ldquo;x&amp;rdquo;"
        "&amp;hellip;\r\n</desc>");
    EXPECT_EQ(r.desc, gbk("<img src=\"\"http://a/b.jpg\"\">1，2 “x”…"));
    // A raw quote (as in a CDATA description) is doubled too.
    const ItemRecord cdata = read("<desc><![CDATA[<p class=\"x\">a\"b</p>]]></desc>");
    EXPECT_EQ(cdata.desc, "<p class=\"\"x\"\">a\"\"b</p>");
}

TEST_F(ItemRecordReading, ReplacementPairsApplyToTitleAndDescription) {
    settings.update([](CopySettings& s) {
        // Pairs go by position. An empty search text is skipped, so its partner never shows up,
        // and case counts: qq stays.
        s.find_texts = {"QQ", "", "tel"};
        s.replace_texts = {"WX", "never", "\"x\""};
    });
    const ItemRecord r = read("<title>QQ 123 qq tel</title><desc>QQ: tel, QQ</desc>");
    EXPECT_EQ(r.title, "WX 123 qq \"x\"");
    // Quotes that a replacement brings in are doubled in the description as well, while the title
    // above keeps them single.
    EXPECT_EQ(r.desc, gbk("WX: \"\"x\"\"， WX"));
}

}  // namespace
}  // namespace corvena
