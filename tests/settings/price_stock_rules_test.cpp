/*
 * Checks price and stock rules from the text of their keys to the price they give and to the
 * options file. The first half stays in memory: small builders fill a RuleTexts, read_rules turns
 * it into rules or one problem, and price_through_rules applies the price rules. The second half
 * loads a real options file in a temporary home into a SettingsValues, which save_options writes
 * back. Expected messages are written in UTF-8 and passed through gbk before they are compared,
 * since the program's own messages are GBK.
 */
#include "settings/price_stock_rules.h"

#include <gtest/gtest.h>

#include "settings/ini_file.h"
#include "settings/options_file.h"
#include "support/gbk_literal.h"
#include "support/temp_folder.h"
#include "util/file_io.h"

namespace corvena {
namespace {

using test::gbk;

// Three tiers that touch without overlapping: a lower edge belongs to its tier and an upper edge
// does not, so 50 is priced by the second tier (50 x 1.35 = 67.5). The third has no upper edge.
// Several expected prices and the tier count in the saving test depend on this text.
constexpr const char* tiers = "0-50:x1.6+2;50-200:x1.35;200-:x1.2";

// Turns on the price section alone. Arguments left out stay empty texts, which read_rules takes as
// keys that were not given, so a case fails only for the value it sets.
RuleTexts price_texts(const std::string& tier_text, const std::string& ending = "",
                      const std::string& floor = "", const std::string& apply = "") {
    RuleTexts texts;
    texts.price_section = true;
    texts.tiers = tier_text;
    texts.ending = ending;
    texts.floor = floor;
    texts.apply_to_skus = apply;
    return texts;
}

// The stock counterpart of price_texts: only the stock section is on, so a problem found in these
// texts has to come from a stock key.
RuleTexts stock_texts(const std::string& cap, const std::string& fixed = "",
                      const std::string& drop = "") {
    RuleTexts texts;
    texts.stock_section = true;
    texts.cap = cap;
    texts.fixed = fixed;
    texts.drop_empty_skus = drop;
    return texts;
}

// Reads texts that are expected to be good. ASSERT macros cannot be used in a function that
// returns a value, so a problem is recorded as a failure with its message and default rules are
// returned, which lets the caller carry on without touching an empty optional.
PriceRules rules_of(const std::string& tier_text, const std::string& ending = "",
                    const std::string& floor = "") {
    const ReadRules read = read_rules(price_texts(tier_text, ending, floor));
    EXPECT_FALSE(read.problem) << (read.problem ? read.problem->what : "");
    return read.price.value_or(PriceRules{});
}

// The order is tier, ending, floor. With ending .9 and floor 5, a price of 1 becomes 1.9 and then
// 5; the floor is not given an ending of its own. Endings only ever raise a price: 18.91 goes up
// to 19.9, while 18.9 stays. That is why the product must be exact: 12.6 x 1.5 is 18.9, and a
// result a hair above it would jump to 19.9.
TEST(PriceRules, PricesGoThroughTheirTierEndingAndFloorInExactDecimals) {
    struct Case {
        const char* name;
        const char* tiers;
        const char* ending;
        const char* floor;
        const char* price;
        // Written without trailing zeros, so 350 x 1.2 gives 420 and 12.50 comes back as 12.5.
        // Texts that are no price, the empty one included, come back unchanged even when a floor
        // is set.
        const char* expected;
    } cases[] = {
        {"first tier", tiers, "", "", "9.5", "17.2"},
        {"below an upper edge", tiers, "", "", "49.99", "81.98"},
        {"a lower edge is in its tier", tiers, "", "", "50", "67.5"},
        {"open upper edge", tiers, "", "", "350", "420"},
        {"the last edge", tiers, "", "", "200", "240"},
        {"under half a cent rounds down", tiers, "", "", "19.99", "33.98"},      // 33.984
        {"half a cent up in the second tier", tiers, "", "", "88.3", "119.21"},  // 119.205
        {"no float noise", "0-:x3", "", "", "0.1", "0.3"},
        {"no float noise at 1.1", "0-:x1.1", "", "", "33.33", "36.66"},  // 36.663
        {"source decimals past four", "0-:x1", "", "", "12.34565", "12.35"},
        {"a gap between tiers keeps the price", "0-10:x2;20-:x2", "", "", "15", "15"},
        {"no tiers: the price to the cent", "", "", "", "12.50", "12.5"},
        {".9 kept", "", ".9", "", "18.9", "18.9"},
        {".9 raised", "", ".9", "", "18.91", "19.9"},
        {".9 below", "", ".9", "", "18.2", "18.9"},
        {".9 below one yuan", "", ".9", "", "0.5", "0.9"},
        {".99 kept", "", ".99", "", "18.99", "18.99"},
        {".99 raised", "", ".99", "", "19", "19.99"},
        {"9.9 kept", "", "9.9", "", "29.9", "29.9"},
        {"9.9 raised", "", "9.9", "", "30", "39.9"},
        {"9.9 from below", "", "9.9", "", "21.5", "29.9"},
        {"whole kept", "", "whole", "", "18", "18"},
        {"whole raised", "", "whole", "", "18.01", "19"},
        {"ending on the exact product", "0-:x1.5", ".9", "", "12.6", "18.9"},
        {"floor lifts", tiers, "", "20", "9.5", "20"},
        {"floor after the ending", "", ".9", "5", "1", "5"},
        {"floor below the price", tiers, "", "20", "88", "118.8"},
        {"not a price stays", tiers, "", "", "abc", "abc"},
        {"empty stays", tiers, "", "5", "", ""},
    };
    for (const Case& c : cases) {
        // Built anew for each row, so a table row whose rules do not read is reported by rules_of
        // as well as by the price below.
        const PriceRules rules = rules_of(c.tiers, c.ending, c.floor);
        EXPECT_EQ(price_through_rules(rules, c.price), c.expected) << c.name;
    }
}

// One bad value per row. Tiers must run from low to high, each with an upper edge above its lower
// one: 40-80 after 0-50 overlaps because 40 is below 50, an open tier such as 0- overlaps whatever
// follows it, and 0-20 after 50-80 overlaps nothing but is out of order. The row named "not a
// number" has a letter O in place of the zero.
TEST(PriceRules, BadValuesAreRefusedWithTheirKeyAndWhatIsWrong) {
    struct Case {
        const char* name;
        RuleTexts texts;
        const char* key;
        // Only a part of the message, enough to tell one refusal from another; tiers are counted
        // from 1 in it.
        const char* what;  // UTF-8
    } cases[] = {
        {"no range", price_texts("0:x2"), "tiers", "第 1 段“0:x2”应写成"},
        {"no x", price_texts("0-50:1.6"), "tiers", "应写成"},
        {"not a number", price_texts("0-5O:x2"), "tiers", "的上限不是"},
        {"empty range", price_texts("0-50:x2;50-50:x2"), "tiers",
         "第 2 段“50-50:x2”的上限不大于下限"},
        {"overlap", price_texts("0-50:x2;40-80:x2"), "tiers", "第 2 段“40-80:x2”与第 1 段重叠"},
        {"after and more", price_texts("0-:x2;40-80:x2"), "tiers", "与第 1 段重叠"},
        {"unordered", price_texts("50-80:x2;0-20:x2"), "tiers", "区间要从低到高排列"},
        {"negative factor", price_texts("0-:x-1"), "tiers", "的倍数是负数"},
        {"factor past 100", price_texts("0-:x101"), "tiers", "的倍数不是"},
        {"factor with five decimals", price_texts("0-:x1.00001"), "tiers", "的倍数不是"},
        {"amount", price_texts("0-:x1+a"), "tiers", "的加价不是"},
        {"ending", price_texts("", "0.9"), "ending", "“0.9”不是 none"},
        {"floor decimals", price_texts("", "", "1.999"), "floor", "不是最多两位小数的价格"},
        {"floor negative", price_texts("", "", "-1"), "floor", "不是最多两位小数的价格"},
        {"apply_to_skus", price_texts("", "", "", "1"), "apply_to_skus", "“1”不是 真 或 假"},
        {"cap", stock_texts("-1"), "cap", "“-1”不是 0 到 999999999 之间的整数"},
        {"fixed", stock_texts("", "1e3"), "fixed", "不是 0 到"},
        {"drop", stock_texts("", "", "yes"), "drop_empty_skus", "不是 真 或 假"},
    };
    for (const Case& c : cases) {
        const ReadRules read = read_rules(c.texts);
        // ASSERT rather than EXPECT, because the next lines look inside the problem and must not
        // run without one.
        ASSERT_TRUE(read.problem) << c.name;
        EXPECT_EQ(read.problem->key, c.key) << c.name;
        // The message is GBK, so the expected part is converted before the search. On a failure
        // the message is turned back to UTF-8 to be readable in the test log.
        EXPECT_NE(read.problem->what.find(gbk(c.what)), std::string::npos)
            << c.name << ": " << gbk_to_utf8(read.problem->what);
        // Half a rule never holds: neither section does.
        EXPECT_FALSE(read.price || read.stock) << c.name;
    }
}

// First no section, then both sections with every key empty, then every key filled in. A section
// that is off gives no rules at all, while one that is on without values gives rules with their
// defaults.
TEST(PriceRules, ReadValuesAndTheirDefaults) {
    RuleTexts texts;
    EXPECT_FALSE(read_rules(texts).price || read_rules(texts).stock);
    texts.price_section = texts.stock_section = true;
    ReadRules read = read_rules(texts);
    ASSERT_TRUE(read.price && read.stock);
    EXPECT_TRUE(read.price->apply_to_skus);  // 真 unless 假
    EXPECT_FALSE(read.stock->drop_empty_skus || read.stock->cap || read.stock->fixed);
    // Blanks around the parts, a capital X and a closing semicolon are accepted; the semicolon
    // does not start a third, empty tier.
    texts = price_texts(" 0-50 : X1.6 + 2 ; 50-:x1.35 ;", "9.9", "3.5", gbk("假"));
    const RuleTexts stock = stock_texts("20", "0", gbk("真"));
    // The stock values are copied over one by one because each builder turns on just its own
    // section, and this reading needs both at once.
    texts.stock_section = true;
    texts.cap = stock.cap;
    texts.fixed = stock.fixed;
    texts.drop_empty_skus = stock.drop_empty_skus;
    read = read_rules(texts);
    ASSERT_TRUE(read.price && read.stock);
    ASSERT_EQ(read.price->tiers.size(), 2u);
    // Factors and amounts are whole numbers of ten-thousandths: 1.6 is held as 16000 and 2 as
    // 20000. This fits the refusal of a factor with five decimals above.
    EXPECT_EQ(read.price->tiers[0].factor, 16000);
    EXPECT_EQ(read.price->tiers[0].amount, 20000);
    EXPECT_FALSE(read.price->tiers[1].high);
    EXPECT_EQ(read.price->ending, PriceEnding::nine_point_nine);
    // The floor is held in cents instead, so 3.5 is 350.
    EXPECT_EQ(read.price->floor_cents, 350);
    EXPECT_FALSE(read.price->apply_to_skus);
    EXPECT_EQ(read.stock->cap, 20);
    EXPECT_EQ(read.stock->fixed, 0);
    EXPECT_TRUE(read.stock->drop_empty_skus);
}

// GoogleTest builds a new fixture for each test, so every test starts with its own temporary home
// and untouched settings.
class RulesInTheOptionsFile : public ::testing::Test {
  protected:
    // An ASSERT that fails here leaves only this helper, not the test that called it. The text is
    // written as given, so tests choose the line ends themselves.
    void write_file(const std::string& text) {
        make_folder(home.path() + "/options");
        ASSERT_TRUE(replace_whole_file(options_file(home.path()), text));
    }
    std::string file_text() const {
        std::string text;
        read_whole_file(options_file(home.path()), text);
        return text;
    }
    test::TempFolder home;
    SettingsValues values;
};

TEST_F(RulesInTheOptionsFile, ABadValueIsRefusedWithItsLineAndSavingKeepsItOut) {
    write_file("[SAVE]\r\ntype=4\r\n[PRICE_RULES]\r\nending=.9\r\n\r\ntiers=0-50:x2;40-:x1\r\n");
    load_options(home.path(), values);
    const CopySettings s = values.get();
    ASSERT_TRUE(s.rules_problem);
    EXPECT_EQ(rule_problem_text(*s.rules_problem),
              gbk("options.ini 第 6 行 [PRICE_RULES] tiers：第 2 段“40-:x1”与第 1 段重叠"));
    // The ending .9 is good on its own but is not applied without its tiers.
    EXPECT_FALSE(s.price_rules || s.stock_rules);
    // The rest of the file still reads.
    EXPECT_EQ(s.layout, PackageLayout::v4);
    // Saving is refused as a whole while a problem stands, so the owner's text, mistake included,
    // must still be there byte for byte afterwards.
    const std::string before = file_text();
    const SaveOutcome saved = save_options(home.path(), values);
    EXPECT_FALSE(saved.saved);
    EXPECT_NE(saved.message.find(gbk("第 2 段")), std::string::npos);
    EXPECT_EQ(file_text(), before);
}

TEST_F(RulesInTheOptionsFile, SavingWritesTheRulesThatAreOnAndRemovesThoseThatAreOff) {
    write_file("[STOCK_RULES]\r\ncap=5\r\n[SAVE]\r\ntype=5\r\n");
    load_options(home.path(), values);
    ASSERT_TRUE(values.get().stock_rules);
    EXPECT_EQ(values.get().stock_rules->cap, 5);
    values.update([](CopySettings& s) {
        // A fresh RuleTexts has its stock section off, so set_rules drops the cap loaded from the
        // file as well as turning the price rules on.
        RuleTexts texts;
        texts.price_section = true;
        texts.tiers = tiers;
        texts.ending = ".99";
        set_rules(s, texts);
    });
    ASSERT_TRUE(save_options(home.path(), values).saved);
    const std::string text = file_text();
    EXPECT_EQ(text.find("[STOCK_RULES]"), std::string::npos);
    EXPECT_NE(text.find("[SAVE]\r\ntype=5\r\n"), std::string::npos);
    // Loaded into new settings, so the checks below see what the file holds and not what was left
    // in memory.
    SettingsValues again;
    load_options(home.path(), again);
    const CopySettings s = again.get();
    ASSERT_TRUE(s.price_rules);
    EXPECT_FALSE(s.stock_rules);
    // The tier text survives saving and loading exactly as it was set, next to the parsed tiers.
    EXPECT_EQ(s.rule_texts.tiers, tiers);
    EXPECT_EQ(s.price_rules->ending, PriceEnding::point_ninety_nine);
    EXPECT_EQ(s.price_rules->tiers.size(), 3u);
}

TEST_F(RulesInTheOptionsFile, ARuleTurnedOffTakesOnlyItsOwnLines) {
    write_file(
        "; the owner's note\r\n[A]\r\nk=v\r\n[Price_Rules]\r\ntiers=0-:x2\r\n; kept? no\r\n"
        "[B]\r\nk=w");
    // No values to write, only sections to remove. The name matches [Price_Rules] in any letter
    // case, and STOCK_RULES, which the file lacks, is no error. A section reaches to the next
    // header, so the comment inside it goes too, while the note at the top stays. The last line
    // gains the line end it lacked.
    ASSERT_TRUE(write_ini_values(options_file(home.path()), {}, {"PRICE_RULES", "STOCK_RULES"}));
    EXPECT_EQ(file_text(), "; the owner's note\r\n[A]\r\nk=v\r\n[B]\r\nk=w\r\n");
    // Without the sections the file is left byte for byte.
    write_file("; note\r\n[A]\nk=v");
    // Nothing to remove, so the mixed line ends and the unfinished last line stay as they are.
    ASSERT_TRUE(write_ini_values(options_file(home.path()), {}, {"PRICE_RULES"}));
    EXPECT_EQ(file_text(), "; note\r\n[A]\nk=v");
}

TEST_F(RulesInTheOptionsFile, AFileWithoutRulesIsSavedAsBefore) {
    // Section names count without regard to case; an empty section is a rule.
    write_file("[price_rules]\r\n");
    load_options(home.path(), values);
    EXPECT_TRUE(values.get().price_rules);
    test::TempFolder other;
    make_folder(other.path() + "/options");
    ASSERT_TRUE(replace_whole_file(options_file(other.path()), "[SAVE]\r\ntype=4\r\n"));
    SettingsValues plain;
    load_options(other.path(), plain);
    EXPECT_FALSE(plain.get().price_rules || plain.get().stock_rules || plain.get().rules_problem);
    ASSERT_TRUE(save_options(other.path(), plain).saved);
    std::string text;
    read_whole_file(options_file(other.path()), text);
    // Both section names contain RULES, so one search covers them.
    EXPECT_EQ(text.find("RULES"), std::string::npos);
}

}  // namespace
}  // namespace corvena
