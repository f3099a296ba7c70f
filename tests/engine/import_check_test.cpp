/*
 * Feeds check_item a record with the facts gathered about it and compares the findings with the
 * column, text and fixed flag expected. The table tests start from clean_record and clean_facts,
 * which give no finding, so whatever is found comes from the change a case makes. Later tests
 * start one step earlier, from the XML reply: characters GBK lacks are counted, the reply is
 * fitted, then mapped to a record. Records hold GBK bytes, so expected texts pass through gbk()
 * before they are compared.
 */
#include "engine/import_check.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/item_reply.h"
#include "support/gbk_literal.h"
#include "util/xml_document.h"

namespace corvena {
namespace {

using test::gbk;

std::string repeat(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

bool same(const ItemRecord& a, const ItemRecord& b) {
    return a.title == b.title && a.price == b.price && a.num == b.num && a.desc == b.desc &&
           a.skus == b.skus && a.props == b.props && a.picture == b.picture;
}

// An item that the assistant takes as it is: two SKUs whose properties hold
// ";" themselves, the price within their prices, the stock their sum.
ItemRecord clean_record() {
    ItemRecord r;
    r.num_iid = "12345678";
    r.title = gbk("新款T恤 春装");
    r.price = "92.00";
    r.num = "7";
    // An SKU reads price:quantity:code:properties, and the properties bring semicolons of their
    // own, so splitting at each ";" would cut an SKU in two. Here the prices run from 90.00 to
    // 95.00 and the quantities are 3 + 4 = 7, which the price 92.00 and the stock 7 above agree
    // with.
    r.skus = "90.00:3:SKU-A:1627207:28341;20509:28315;95.00:4:SKU-B:1627207:28342;20509:28315;;";
    // Quotes are doubled as in a quoted CSV column; the length check counts such a pair as one
    // character, as the case with 24,999 letters and a pair shows.
    r.desc = gbk("<p class=\"\"a\"\">好货</p>");
    r.props = "20000:3275069;";
    r.picture = "f0e1d2:1:0:|;";
    return r;
}

ItemFacts clean_facts() {
    ItemFacts facts;
    facts.main_pictures = 5;
    return facts;
}

// Each case changes a fresh record and fresh facts, and the check then runs without and with
// auto_fix. Apart from the overlong title, both runs must give the same findings in the same order
// and leave the record as it was.
TEST(ImportCheck, OneFindingOfEachKindAndNoneForACleanItem) {
    struct Expected {
        const char* column;
        const char* what;
        bool fixed;
    };
    struct Case {
        const char* name;
        std::function<void(ItemRecord&, ItemFacts&)> change;
        std::vector<Expected> findings;
    } cases[] = {
        {"clean", [](ItemRecord&, ItemFacts&) {}, {}},
        {"title of 60 bytes",
         [](ItemRecord& r, ItemFacts&) { r.title = repeat(gbk("中"), 30); },
         {}},
        {"title of 61 bytes",
         [](ItemRecord& r, ItemFacts&) { r.title = "a" + repeat(gbk("中"), 30); },
         {{"宝贝名称", "标题 61 字节，超过 60 字节（30 个汉字）", false}}},
        {"price at the lowest SKU price", [](ItemRecord& r, ItemFacts&) { r.price = "90"; }, {}},
        {"price below the SKU prices",
         [](ItemRecord& r, ItemFacts&) { r.price = "89.99"; },
         {{"宝贝价格", "价格 89.99 不在 SKU 价格 90.00 到 95.00 之内", false}}},
        {"price above the SKU prices",
         [](ItemRecord& r, ItemFacts&) { r.price = "95.01"; },
         {{"宝贝价格", "价格 95.01 不在 SKU 价格 90.00 到 95.00 之内", false}}},
        {"empty price",
         [](ItemRecord& r, ItemFacts&) { r.price = ""; },
         {{"宝贝价格", "价格 （空） 不在 SKU 价格 90.00 到 95.00 之内", false}}},
        {"stock other than the SKU sum",
         [](ItemRecord& r, ItemFacts&) { r.num = "8"; },
         {{"宝贝数量", "总数量 8 不等于 SKU 数量之和 7", false}}},
        {"price of an SKU out of stock only",
         [](ItemRecord& r, ItemFacts&) {
             // The new SKU costs 80.00 but has quantity 0, so it widens neither the range, which
             // stays 90.00 to 95.00, nor the sum, which stays 7. The price 80 is therefore
             // reported although an SKU has it.
             r.skus = "80.00:0:SKU-C:1627207:28343;" + r.skus;
             r.price = "80";
         },
         {{"宝贝价格", "价格 80 不在 SKU 价格 90.00 到 95.00 之内", false}}},
        {"every SKU out of stock: no price to weigh",
         [](ItemRecord& r, ItemFacts&) {
             // With both quantities 0 no price counts, so 92.00 passes although it lies outside 10
             // to 20; the stock is set to 0 to match the sum.
             r.skus = "10:0::;20:0::;;";
             r.num = "0";
         },
         {}},
        {"no SKUs: nothing to compare",
         [](ItemRecord& r, ItemFacts&) { r.skus = ";", r.price = "1", r.num = "500"; },
         {}},
        {"SKUs without properties",
         [](ItemRecord& r, ItemFacts&) { r.skus = "10:2::;20:3::;;"; },
         {{"宝贝价格", "价格 92.00 不在 SKU 价格 10 到 20 之内", false},
          {"宝贝数量", "总数量 7 不等于 SKU 数量之和 5", false}}},
        {"six main pictures",
         [](ItemRecord&, ItemFacts& f) { f.main_pictures = 6; },
         {{"新图片", "主图 6 张，超过 5 张（图片位置只有 0 到 4）", false}}},
        {"empty picture files",
         [](ItemRecord&, ItemFacts& f) { f.empty_picture_files = 2; },
         {{"新图片", "有 2 个图片文件是空的（0 字节）", false}}},
        {"pictures the marketplace refuses",
         [](ItemRecord&, ItemFacts& f) {
             // Each entry gives the file name, whether its format is refused, and its size. b.tbi
             // is one byte over 3145728, and c.tbi breaks both rules but gets the format finding
             // alone.
             f.refused_pictures = {
                 {"a.webp", true, 5000}, {"b.tbi", false, 3145729}, {"c.tbi", true, 4000000}};
         },
         {{"新图片", "图片文件 a.webp 的格式平台不收（只收 JPEG、PNG、GIF）", false},
          {"新图片", "图片文件 b.tbi 有 3145729 字节，超过 3145728 字节", false},
          {"新图片", "图片文件 c.tbi 的格式平台不收（只收 JPEG、PNG、GIF）", false}}},
        {"banned words in the title",
         [](ItemRecord& r, ItemFacts&) { r.title = gbk("全网首发 顶级连衣裙"); },
         {{"宝贝名称", "标题含违禁词“全网首发”", false},
          {"宝贝名称", "标题含违禁词“顶级”", false}}},
        {"an owner's banned word",
         [](ItemRecord& r, ItemFacts& f) {
             r.title = gbk("包邮连衣裙");
             f.banned_words =
                 std::make_shared<const BannedWordList>(std::vector<std::string>{gbk("包邮")});
         },
         {{"宝贝名称", "标题含违禁词“包邮”", false}}},
        {"a reference the title rule leaves",
         [](ItemRecord& r, ItemFacts&) { r.title = gbk("包邮&nbsp;T恤"); },
         {{"宝贝名称", "标题含字符引用“&nbsp;”，店铺会照原样显示", false}}},
        {"references of each form",
         [](ItemRecord& r, ItemFacts&) { r.title = gbk("a&lt;b&#38;c&#x2F;d&#X2f;"); },
         {{"宝贝名称", "标题含字符引用“&lt;”等 4 处，店铺会照原样显示", false}}},
        {"ampersands that are no references",
         [](ItemRecord& r, ItemFacts&) { r.title = gbk("A & B&#;&#x;&1;&nbsp &x&#&"); },
         {}},
        {"outer_id of 64 bytes",
         [](ItemRecord& r, ItemFacts&) { r.outer_id = repeat("x", 64); },
         {}},
        {"outer_id of 65 bytes",
         [](ItemRecord& r, ItemFacts&) { r.outer_id = repeat("x", 65); },
         {{"商家编码", "商家编码 65 字节，超过 64 字节", false}}},
        {"description of 25,000 double-byte characters",
         [](ItemRecord& r, ItemFacts&) { r.desc = repeat(gbk("好"), 25000); },
         {}},
        {"description of 25,000 characters with a doubled quote",
         [](ItemRecord& r, ItemFacts&) { r.desc = repeat("a", 24999) + "\"\""; },
         {}},
        {"description of 25,001 characters",
         [](ItemRecord& r, ItemFacts&) { r.desc = repeat(gbk("好"), 25000) + "a"; },
         {{"宝贝描述", "描述 25001 个字符，超过 25000 个字符", false}}},
        {"characters lost on the way to GBK",
         [](ItemRecord&, ItemFacts& f) {
             // No-break spaces are counted apart from other characters, since the two get
             // different wording. The findings follow the order title, description, properties,
             // input_str, property_alias.
             f.text_loss.title.others = 2;
             f.text_loss.desc.no_break_spaces = 3;
             f.text_loss.props.others = 1;
             f.text_loss.input_str.others = 1;
             f.text_loss.property_alias.no_break_spaces = 1;
         },
         {{"宝贝名称", "有 2 个 GBK 没有的字符，没能写入", false},
          {"宝贝描述", "有 3 个不间断空格，GBK 没有，没能写入", false},
          {"宝贝属性", "有 1 个 GBK 没有的字符，没能写入", false},
          {"用户输入名-值对", "有 1 个 GBK 没有的字符，没能写入", false},
          {"销售属性别名", "有 1 个不间断空格，GBK 没有，没能写入", false}}},
        {"the same read from the fitted reply",
         [](ItemRecord&, ItemFacts& f) {
             // With reply_fitted set, the same counts are worded as done and come back as fixed,
             // in the run without auto_fix too, as the fix was made before the check. The
             // description has both kinds and gets two findings, no-break spaces first.
             f.text_loss.title.others = 2;
             f.text_loss.desc.no_break_spaces = 3;
             f.text_loss.desc.others = 1;
             f.reply_fitted = true;
         },
         {{"宝贝名称", "有 2 个 GBK 没有的字符，已删去", true},
          {"宝贝描述", "有 3 个不间断空格，已写成空格", true},
          {"宝贝描述", "有 1 个 GBK 没有的字符，已删去", true}}},
    };
    for (const Case& c : cases) {
        ItemRecord record = clean_record();
        ItemFacts facts = clean_facts();
        c.change(record, facts);
        // Only the title has fixes of its own (cutting it, removing banned
        // words, both off here); none of these is a long title but one.
        for (const bool auto_fix : {false, true}) {
            // The 61-byte title would be cut here and differ from the copy taken below; the
            // cutting has a test of its own further down.
            if (auto_fix && record.title.size() > max_title_bytes) continue;
            const ItemRecord before = record;
            const std::vector<Finding> found = check_item(record, facts, auto_fix);
            EXPECT_TRUE(same(record, before)) << c.name;
            // Stops the test on a wrong count, since the loop would otherwise read past the end of
            // the shorter list.
            ASSERT_EQ(found.size(), c.findings.size()) << c.name;
            for (std::size_t i = 0; i < found.size(); ++i) {
                EXPECT_EQ(found[i].num_iid, "12345678");
                EXPECT_EQ(found[i].column, gbk(c.findings[i].column)) << c.name;
                EXPECT_EQ(found[i].what, gbk(c.findings[i].what)) << c.name;
                EXPECT_EQ(found[i].fixed, c.findings[i].fixed) << c.name;
            }
        }
    }
}

// remove_banned works apart from auto_fix, which is false here. One word found three times gives
// one finding and loses all three occurrences.
TEST(ImportCheck, BannedWordsAreRemovedFromTheTitleWhenAsked) {
    ItemRecord record = clean_record();
    // "最佳" once and twice more around a character whose second byte could
    // start a false match: each is removed, nothing else is.
    record.title = gbk("最佳丂最佳裙子最佳");
    ItemFacts facts = clean_facts();
    facts.remove_banned = true;
    const std::vector<Finding> found = check_item(record, facts, false);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].what, gbk("标题含违禁词“最佳”，已删去"));
    EXPECT_TRUE(found[0].fixed);
    EXPECT_EQ(record.title, gbk("丂裙子"));
}

// Each word is looked for in the title as earlier removals left it. With the list X, AB and the
// title AXB, removing X leaves AB, which the second word then matches, and the title ends empty.
// With the list AB, X the first word is not there yet when it is looked for, so AB stays in the
// title.
TEST(ImportCheck, BannedWordsAreLookedForInTheirOrderInTheTitleAsItStandsThen) {
    // The owner's list is indexed by bytes; the findings stay those of
    // looking for each word in turn.
    struct Case {
        const char* name;
        std::vector<std::string> words;
        // A search byte by byte would find "@" inside "丂", so a match has to start where a
        // character starts.
        std::string title;
        bool remove;
        std::vector<std::string> found;
        std::string title_after;
    } cases[] = {
        {"a removal joins a later word", {"X", "AB"}, "AXB", true, {"X", "AB"}, ""},
        {"a removal joins an earlier word", {"AB", "X"}, "AXB", true, {"X"}, "AB"},
        {"not removed, nothing joins", {"X", "AB"}, "AXB", false, {"X"}, "AXB"},
        {"the second byte of a character", {"@"}, gbk("丂"), true, {}, gbk("丂")},
        {"a word inside a longer one",
         {gbk("连衣裙"), gbk("衣")},
         gbk("连衣裙a衣"),
         true,
         {gbk("连衣裙"), gbk("衣")},
         "a"},
        {"repeats and empty words",
         {gbk("包邮"), "", gbk("包邮")},
         gbk("包邮包邮"),
         false,
         {gbk("包邮")},
         gbk("包邮包邮")},
        {"the list's order, not the title's", {"b", "a"}, "ab", false, {"b", "a"}, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ItemRecord record = clean_record();
        record.title = c.title;
        ItemFacts facts = clean_facts();
        // Built from the raw list, with its empty and repeated words: an empty word must match
        // nothing, and a repeated one is reported once.
        facts.banned_words = std::make_shared<const BannedWordList>(c.words);
        facts.remove_banned = c.remove;
        std::vector<std::string> found;
        // A title emptied by the removals must still return its findings, though a title that is
        // empty from the start returns none.
        for (const Finding& f : check_item(record, facts, false))
            if (f.column == gbk("宝贝名称")) found.push_back(f.what);
        std::vector<std::string> expected;
        // The words are GBK bytes already, so only the text around them is converted.
        for (const std::string& word : c.found)
            expected.push_back(gbk("标题含违禁词“") + word + gbk(c.remove ? "”，已删去" : "”"));
        EXPECT_EQ(found, expected);
        EXPECT_EQ(record.title, c.title_after);
    }
}

// The facts below would give findings of their own, for nine pictures and four lost characters, so
// an empty result shows that the empty title alone decides.
TEST(ImportCheck, AFailedItemHasNoRowAndNoFindings) {
    ItemRecord record;  // an empty title marks it
    ItemFacts facts;
    facts.main_pictures = 9;
    facts.text_loss.desc.others = 4;
    EXPECT_TRUE(check_item(record, facts, true).empty());
}

TEST(ImportCheck, TheTitleIsCutAtACharacterBoundaryTo60Bytes) {
    // "丂" is 81 40 in GBK: its second byte looks like ASCII "@".
    struct Case {
        std::string title;
        // A character that would straddle the limit is dropped whole. One letter and 30 two-byte
        // characters are 61 bytes: 29 of them end at byte 59, the 30th would end at 61, so 59
        // bytes stay. With 58 letters in front, the two-byte character ends exactly at 60 and is
        // kept.
        std::string cut;
    } cases[] = {
        {"a" + repeat(gbk("中"), 30), "a" + repeat(gbk("中"), 29)},
        {"a" + repeat(gbk("丂"), 40), "a" + repeat(gbk("丂"), 29)},
        {repeat(gbk("中"), 30) + "b", repeat(gbk("中"), 30)},
        {repeat("x", 59) + gbk("丂") + "yz", repeat("x", 59)},
        {repeat("x", 58) + gbk("丂") + "yz", repeat("x", 58) + gbk("丂")},
    };
    for (const Case& c : cases) {
        ItemRecord unfixed = clean_record();
        unfixed.title = c.title;
        const std::vector<Finding> reported = check_item(unfixed, clean_facts(), false);
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_FALSE(reported[0].fixed);
        EXPECT_EQ(unfixed.title, c.title);

        ItemRecord record = clean_record();
        record.title = c.title;
        const std::vector<Finding> found = check_item(record, clean_facts(), true);
        EXPECT_EQ(record.title, c.cut) << gbk_to_utf8(c.title);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_TRUE(found[0].fixed);
        EXPECT_EQ(found[0].column, gbk("宝贝名称"));
        // The added part names the length reached, 59 or 60, not the limit.
        EXPECT_EQ(found[0].what, reported[0].what + gbk("，已在字符边界截到 ") +
                                     std::to_string(c.cut.size()) + gbk(" 字节"));
        // The cut title is clean: checking it again finds nothing.
        EXPECT_TRUE(check_item(record, clean_facts(), true).empty());
    }
}

// A reply as the gateway sends it (UTF-8), with the given item fields.
std::string utf8_reply(const std::string& item_xml) {
    // The fields go in as they are, without escaping, so a test can pass raw bytes, CDATA or a
    // wrong closing tag.
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?><item_get_response><item>" + item_xml +
           "</item></item_get_response>";
}

const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600
const std::string nbsp = "\xC2\xA0";
const std::string narrow_nbsp = "\xE2\x80\xAF";
const std::string bom = "\xEF\xBB\xBF";

TEST(ImportCheck, CharactersGbkLacksAreCountedPerTextOfTheReply) {
    // The literal is split after \xFF because the digits that follow would be read as part of the
    // hex escape. The byte order mark in front must not keep the reply from being read.
    const std::string reply = bom + utf8_reply("<title>T恤" + emoji + "新款?" + emoji +
                                               "</title>"  // a real "?" is no loss
                                               "<desc><![CDATA[<p>好" +
                                               nbsp + "货" + narrow_nbsp + "</p>" + emoji +
                                               "]]></desc>"
                                               "<props>20000:\xFF"
                                               "3275069</props>"  // a byte that is no UTF-8
                                               "<input_str>品牌" +
                                               emoji +
                                               "</input_str>"
                                               "<property_alias>1627207:28341:深" +
                                               nbsp +
                                               "蓝</property_alias>"
                                               "<outer_id>" +
                                               emoji + "</outer_id><price>88.50</price>");

    // Without the check, the reader writes each of them as "?".
    XmlDocument plain;
    ASSERT_TRUE(plain.load(reply));
    EXPECT_EQ(plain.text_at("item_get_response/item/title"), gbk("T恤?新款??"));
    EXPECT_EQ(plain.text_at("item_get_response/item/desc"), gbk("<p>好?货?</p>?"));

    const ReplyTextLoss loss = reply_text_loss(reply);
    EXPECT_EQ(loss.title.others, 2);
    EXPECT_EQ(loss.title.no_break_spaces, 0);
    // U+00A0 and U+202F together; the emoji of the same text is counted under others.
    EXPECT_EQ(loss.desc.no_break_spaces, 2);
    EXPECT_EQ(loss.desc.others, 1);
    EXPECT_EQ(loss.props.others, 1);
    EXPECT_EQ(loss.input_str.others, 1);
    EXPECT_EQ(loss.property_alias.no_break_spaces, 1);
    EXPECT_EQ(loss.property_alias.others, 0);

    // Fitted, the reply reads without a "?" of its own making and loses nothing.
    const std::string fitted = fit_reply_to_gbk(reply);
    XmlDocument doc;
    ASSERT_TRUE(doc.load(fitted));
    const ItemRecord record = map_item_reply(doc, CopySettings{});
    EXPECT_EQ(record.title, gbk("T恤新款 "));  // the title's own "?" is cleaned as always
    // Fitting writes no-break spaces as plain spaces and drops what has no GBK form, so words stay
    // apart where a space stood.
    EXPECT_EQ(record.desc, gbk("<p>好 货 </p>"));
    // The stray byte is gone; the closing ";" is added by the mapping, as in property_alias below.
    EXPECT_EQ(record.props, "20000:3275069;");
    EXPECT_EQ(record.input_str, gbk("品牌"));
    EXPECT_EQ(record.property_alias, gbk("1627207:28341:深 蓝;"));
    EXPECT_EQ(record.price, "88.50");
    const ReplyTextLoss none = reply_text_loss(fitted);
    EXPECT_EQ(none.title.others + none.desc.others + none.desc.no_break_spaces, 0);
}

TEST(ImportCheck, RepliesReadAsGbkOrUnreadableLoseNothing) {
    // A reply that declares gb2312 is not read as UTF-8, so even its stray \xFF is no loss and
    // fitting returns it unchanged.
    const std::string gbk_reply =
        "<?xml version=\"1.0\" encoding=\"gb2312\"?><item_get_response><item><title>" +
        gbk("新款") + "\xFF</title></item></item_get_response>";
    EXPECT_EQ(reply_text_loss(gbk_reply).title.others, 0);
    EXPECT_EQ(fit_reply_to_gbk(gbk_reply), gbk_reply);

    // The closing tag does not match, so the reply cannot be parsed and the count stays 0 in spite
    // of the emoji.
    const std::string broken = utf8_reply("<title>" + emoji + "</titel>");
    EXPECT_EQ(reply_text_loss(broken).title.others, 0);

    // Control bytes that the reply holds itself are not taken for losses.
    const ReplyTextLoss loss = reply_text_loss(utf8_reply("<title>a\x01" + emoji + "\x02</title>"));
    EXPECT_EQ(loss.title.others, 1);
    EXPECT_EQ(loss.title.no_break_spaces, 0);
}

TEST(ImportCheck, StockRuleAndPriceRuleSeenThroughTheMappedRecord) {
    const std::string reply = utf8_reply(
        "<title>新款T恤</title><price>92.00</price><num>7</num>"
        "<skus><sku><price>90.00</price><quantity>3</quantity><properties>1:2;3:4</properties>"
        "</sku><sku><price>95.00</price><quantity>4</quantity><properties>1:5;3:4</properties>"
        "</sku></skus>");
    XmlDocument doc;
    ASSERT_TRUE(doc.load(reply));
    CopySettings settings;
    settings.price_adjust = true;  // every price alike: no price finding
    settings.price_percent = "85";
    settings.decimal_places = "2";
    ItemRecord as_received = map_item_reply(doc, settings);
    as_received.num_iid = "1";
    // Prices changed by one rule keep their order, so 92.00 still falls between 90.00 and 95.00
    // once all three are adjusted, and 7 still equals 3 + 4.
    EXPECT_TRUE(check_item(as_received, clean_facts(), false).empty());

    settings.stock_override = true;  // the SKU quantities only; the total stays 7
    settings.stock_value = "100";
    // Each of the two SKUs now has 100, which makes the sum 200 against a total of 7.
    ItemRecord record = map_item_reply(doc, settings);
    record.num_iid = "1";
    // auto_fix is on, yet the finding comes back unfixed: the check does not choose between the
    // two stock figures.
    const std::vector<Finding> found = check_item(record, clean_facts(), true);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].column, gbk("宝贝数量"));
    EXPECT_EQ(found[0].what, gbk("总数量 7 不等于 SKU 数量之和 200"));
    EXPECT_FALSE(found[0].fixed);
}

TEST(ImportCheck, CheckFileLinesAndSummary) {
    const std::vector<Finding> findings = {
        {"11", gbk("宝贝名称"), gbk("标题 64 字节"), true},
        {"22", gbk("宝贝价格"), gbk("价格 1\t2\r\n3"), false},  // reply text kept on its line
    };
    // The fields are joined by tabs and the line ends in \r\n, so a tab or line break inside a
    // text must go: each becomes one space, and "1\t2\r\n3" turns into "1 2  3", with two spaces
    // for \r\n. A fixed finding gets a fourth field, an unfixed one ends after the third.
    EXPECT_EQ(check_file_text(findings), gbk("11\t宝贝名称\t标题 64 字节\t已修正\r\n"
                                             "22\t宝贝价格\t价格 1 2  3\r\n"));
    EXPECT_EQ(check_file_text({}), "");

    // The arguments are the number of findings and how many of them are fixed. With none fixed
    // that part is left out, and with no findings the file name is left out too.
    EXPECT_EQ(check_summary_line(3, 1, "items.check.txt"),
              gbk("导入前检查：发现 3 个问题，已修正 1 个，详见 items.check.txt"));
    EXPECT_EQ(check_summary_line(2, 0, "items.check.txt"),
              gbk("导入前检查：发现 2 个问题，详见 items.check.txt"));
    EXPECT_EQ(check_summary_line(0, 0, "items.check.txt"), gbk("导入前检查：没有发现问题"));
}

}  // namespace
}  // namespace corvena
