/*
 * Checks that price and stock rules leave an item's price, its number and its SKU text in
 * agreement. Rule texts are parsed into settings, apply_item_rules changes a record in place, and
 * the fields are compared with worked values or judged again by check_item. The SKU text that the
 * rules work on must also survive being split and joined. The last tests start a copy job from the
 * session, wait for its workers and look at the package, so they also cover how the settings reach
 * the job.
 */
#include "engine/item_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

#include "engine/data_package.h"
#include "engine/import_check.h"
#include "engine/sku_text.h"
#include "engine_fixture.h"
#include "support/gbk_literal.h"
#include "support/python_csv.h"
#include "util/file_io.h"

namespace corvena {
namespace {

using test::gbk;

CopySettings with_rules(const std::string& tiers, const std::string& ending,
                        const std::string& apply, bool stock, const std::string& cap = "",
                        const std::string& fixed = "", bool drop = false) {
    RuleTexts texts;
    // The price section is on when tiers or an ending are given, so the apply text alone does not
    // switch it on.
    texts.price_section = !tiers.empty() || !ending.empty();
    texts.tiers = tiers;
    texts.ending = ending;
    texts.apply_to_skus = apply;
    texts.stock_section = stock;
    texts.cap = cap;
    texts.fixed = fixed;
    texts.drop_empty_skus = drop ? gbk("真") : gbk("假");
    CopySettings settings;
    set_rules(settings, texts);
    EXPECT_FALSE(settings.rules_problem);
    return settings;
}

// Three SKUs whose properties hold ";" themselves, one of them sold out.
ItemRecord sample_record(const std::string& price = "40.00", const std::string& num = "9") {
    ItemRecord r;
    r.num_iid = "1001";
    r.title = gbk("连衣裙");
    r.price = price;
    r.num = num;
    // Stocks 4, 0 and 5 add up to the default number 9, and the default price is that of the
    // cheapest SKU in stock. The split cannot go by separators alone: 20509:2 belongs to the SKU
    // before it, while 10.00:0::1627207:2 starts the next.
    r.skus =
        "40.00:4:A:1627207:1;20509:2;10.00:0::1627207:2;20509:2;120.00:5:C:1627207:3;20509:2;;";
    return r;
}

// With these, 10 gives 10 x 1.6 + 2 = 18, 40 gives 66, and 120 falls in the second tier and gives
// 162.
constexpr const char* tiers = "0-50:x1.6+2;50-200:x1.35;200-:x1.2";

TEST(ItemRules, SkuPricesAndStocksThenTheItemFromThem) {
    struct Case {
        const char* name;
        CopySettings settings;
        ItemRecord record;
        // With a price rule the item takes the lowest price among SKUs in stock: 66, from 40.00,
        // and not the 18 of the sold out one. A fixed stock of 3 puts that SKU in stock too, and
        // the item drops to 18. Without a price rule the price stays as received.
        const char* price;
        // With a stock rule this is the sum over the SKUs after cap and fixed value: a cap of 4
        // gives 4 + 0 + 4 = 8, and a fixed 3 under a cap of 2 gives 2 + 2 + 2 = 6.
        const char* num;
        // A string and not a pointer, since two cases take it from a temporary sample_record(),
        // whose text is gone once the table is built.
        std::string skus;
    } cases[] = {
        {"tiers on every SKU; the item at the lowest in stock", with_rules(tiers, "", "", false),
         sample_record(), "66", "9",
         "66:4:A:1627207:1;20509:2;18:0::1627207:2;20509:2;162:5:C:1627207:3;20509:2;;"},
        {"an ending on every SKU", with_rules(tiers, ".9", "", false), sample_record(), "66.9", "9",
         "66.9:4:A:1627207:1;20509:2;18.9:0::1627207:2;20509:2;162.9:5:C:1627207:3;20509:2;;"},
        {"SKU prices kept: the item still inside them", with_rules(tiers, "", gbk("假"), false),
         sample_record("5"), "40.00", "9", sample_record().skus},
        {"sold out SKUs left out, the stock their sum", with_rules("", "", "", true, "", "", true),
         sample_record("1", "99"), "1", "9",
         "40.00:4:A:1627207:1;20509:2;120.00:5:C:1627207:3;20509:2;;"},
        {"a cap per SKU", with_rules("", "", "", true, "4"), sample_record("40.00", "99"), "40.00",
         "8",
         "40.00:4:A:1627207:1;20509:2;10.00:0::1627207:2;20509:2;120.00:4:C:1627207:3;20509:2;;"},
        {"a fixed stock puts every SKU in stock", with_rules(tiers, "", "", true, "", "3"),
         sample_record("40.00", "99"), "18", "9",
         "66:3:A:1627207:1;20509:2;18:3::1627207:2;20509:2;162:3:C:1627207:3;20509:2;;"},
        {"a fixed stock under a cap", with_rules("", "", "", true, "2", "3"), sample_record(),
         "40.00", "6",
         "40.00:2:A:1627207:1;20509:2;10.00:2::1627207:2;20509:2;120.00:2:C:1627207:3;20509:2;;"},
        {"every SKU sold out: the item at the lowest of them", with_rules(tiers, "", "", false),
         [] {
             ItemRecord r = sample_record("500");
             r.skus = "40.00:0:A:1:1;10.00:0::1:2;;";
             return r;
         }(),
         "18", "9", "66:0:A:1:1;18:0::1:2;;"},
        {"stock alone leaves prices as received", with_rules("", "", "", true),
         sample_record("7", "99"), "7", "9", sample_record().skus},
    };
    for (Case& c : cases) {
        ItemRecord record = c.record;
        apply_item_rules(record, c.settings);
        EXPECT_EQ(record.price, c.price) << c.name;
        EXPECT_EQ(record.num, c.num) << c.name;
        EXPECT_EQ(record.skus, c.skus) << c.name;
    }
}

TEST(ItemRules, ItemsWithoutSkusOrWithoutAnyLeft) {
    ItemRecord bare;
    bare.price = "88";
    bare.num = "500";
    bare.skus = ";";
    ItemRecord item = bare;
    apply_item_rules(item, with_rules(tiers, "", "", true, "100"));
    // There are no SKUs to follow, so the item's own price and number go through the rules: 88 x
    // 1.35 = 118.8, and 500 is cut to the cap of 100.
    EXPECT_EQ(item.price, "118.8");
    EXPECT_EQ(item.num, "100");
    EXPECT_EQ(item.skus, ";");
    item = bare;
    apply_item_rules(item, with_rules("", "", "", true, "", "20"));
    EXPECT_EQ(item.num, "20");
    // Every SKU sold out and left out: nothing left to sell.
    item = sample_record();
    item.skus = "40.00:0:A:1:1;10.00:0::1:2;;";
    apply_item_rules(item, with_rules(tiers, "", "", true, "", "", true));
    EXPECT_EQ(item.skus, ";");
    EXPECT_EQ(item.num, "0");
    // With no SKU left to take a price from, the item's own 40.00 goes through the tiers.
    EXPECT_EQ(item.price, "66");
    // No rule: the record as it came.
    item = sample_record("1", "2");
    apply_item_rules(item, CopySettings{});
    EXPECT_EQ(item.price, "1");
    EXPECT_EQ(item.num, "2");
    EXPECT_EQ(item.skus, sample_record().skus);
}

TEST(ItemRules, NoRuleEverPutsThePriceOutsideItsSkusOrTheStockOffTheirSum) {
    // Items whose price lies outside their SKUs and whose stock is off, as
    // the pre-import check finds them; SKU stocks from none to all sold out.
    const char* sku_texts[] = {
        "40.00:4:A:1:1;20509:2;10.00:0::1:2;120.00:5:C:1:3;;",
        "40.00:0:A:1:1;10.00:0::1:2;;",
        "9.99:1:A:1:1;199.99:7::1:2;50.00:2::1:3;;",
        "0.01:3:A:1:1;;",
    };
    const CopySettings rule_sets[] = {
        with_rules(tiers, "", "", true),
        with_rules(tiers, "9.9", gbk("假"), true, "1"),
        with_rules(tiers, "whole", "", true, "", "0"),
        with_rules("0-10:x3;10-:x0.5+1", ".99", "", true, "", "2", true),
    };
    for (const char* skus : sku_texts)
        for (const CopySettings& rules : rule_sets) {
            // 1000 lies above all the SKU prices and 12345 is the sum of none of the stocks, so
            // each combination starts out wrong.
            ItemRecord record = sample_record("1000", "12345");
            record.skus = skus;
            const std::vector<Finding> before = check_item(record, ItemFacts{}, false);
            // If nothing were found before the rules, finding nothing after them would prove
            // nothing.
            ASSERT_FALSE(before.empty());
            apply_item_rules(record, rules);
            for (const Finding& f : check_item(record, ItemFacts{}, false))
                EXPECT_TRUE(f.column != gbk("宝贝价格") && f.column != gbk("宝贝数量"))
                    << skus << " -> " << record.price << " " << record.num << " " << record.skus
                    << ": " << gbk_to_utf8(f.what);
        }
}

TEST(SkuText, TakenApartAndPutBackByteForByte) {
    for (const char* text : {";", "12:5::P1;24:6::P2;36:7::P3;;",
                             "90.00:3:SKU-A:1627207:28341;20509:28315;95.00:4:SKU-B:1627207:28342;"
                             "20509:28315;;",
                             ":::;;", "1:2:3:4;5:6;;"}) {
        EXPECT_EQ(join_sku_text(sku_entries(text)), text);
    }
    const std::vector<SkuEntry> entries = sku_entries("90.00:3:SKU-A:1627207:28341;20509:28315;;");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].price, "90.00");
    EXPECT_EQ(entries[0].quantity, "3");
    // The rest starts at the colon after the quantity and ends with the SKU's own separator, so
    // price and quantity can change without touching the outer id or the properties.
    EXPECT_EQ(entries[0].rest, ":SKU-A:1627207:28341;20509:28315;");
}

// The rules through the real copy job against the sandbox, into the package.
class PriceRulesInThePackage : public test::SandboxEngine {
  protected:
    PriceRulesInThePackage() : SandboxEngine(30) {
        settings.set_saved_layout(PackageLayout::v4);
        settings.update([](CopySettings& s) {
            s.layout = PackageLayout::v4;
            // Under the rules [PR_INFO]'s percentage and override do nothing.
            s.price_adjust = true;
            s.price_percent = "50";
            s.stock_override = true;
            s.stock_value = "777";
        });
        for (int i = 0; i < 30; ++i) {
            const sandbox::SandboxItem& item =
                market.catalog().items().at(static_cast<std::size_t>(i));
            workspace.items.append({item.title, item.price, market.item_address(i), item.num_iid});
        }
    }
    // The package's rows by item number: price, stock and SKU text.
    struct Row {
        std::string price, num, skus;
    };
    // Runs the whole job and gives the rows keyed by item number, so the order in which workers
    // finish does not matter. A repeated number replaces the earlier row, which the caller's count
    // of 30 would show.
    std::map<std::string, Row> copy() {
        const CopyStart start = session.start_copy_job();
        // EXPECT and not ASSERT, as ASSERT returns without a value and cannot be used in a
        // function that returns a map.
        EXPECT_TRUE(start.started()) << gbk_to_utf8(start.message);
        session.copy_commands().wait_for_workers();
        std::map<std::string, Row> rows;
        const auto table = test::read_with_python_csv(workspace.package.save_path());
        const std::vector<std::string>& header = table.at(0);
        auto column = [&](const char* name) {
            const auto at = std::find(header.begin(), header.end(), gbk(name));
            EXPECT_NE(at, header.end()) << name;
            // A missing column has already failed the check above; falling back to the last index
            // keeps the row lookups below in range.
            return std::min(static_cast<std::size_t>(at - header.begin()), header.size() - 1);
        };
        for (std::size_t i = 1; i < table.size(); ++i) {
            const std::vector<std::string>& row = table[i];
            // Column indexes go up to the header's width, so a shorter row cannot be read. It is
            // left out and shows up as a missing item.
            if (row.size() < header.size()) continue;
            rows[row[column("数字ID")]] = {row[column("宝贝价格")], row[column("宝贝数量")],
                                           row[column("销售属性组合")]};
        }
        return rows;
    }
};

TEST_F(PriceRulesInThePackage, EveryItemGoesThroughTheRulesAndTheCheckFindsNothingThey) {
    settings.update([](CopySettings& s) {
        RuleTexts texts;
        texts.price_section = texts.stock_section = true;
        texts.tiers = tiers;
        texts.ending = ".9";
        texts.cap = "50";
        texts.drop_empty_skus = gbk("真");
        set_rules(s, texts);
    });
    const std::map<std::string, Row> rows = copy();
    ASSERT_EQ(rows.size(), 30u);
    int with_skus = 0;
    for (const sandbox::SandboxItem& item : market.catalog().items()) {
        const Row& row = rows.at(item.num_iid);
        PriceRules rules;
        // The expected prices come from price_through_rules with the tiers already parsed, so what
        // is tested here is the way through the job; the arithmetic is tested in the tables above.
        rules.tiers = settings.get().price_rules->tiers;
        rules.ending = PriceEnding::point_nine;
        std::string expected_skus;
        std::string lowest;
        long long sum = 0;
        for (const sandbox::SandboxSku& sku : item.skus) {
            if (sku.quantity == "0") continue;
            const std::string price = price_through_rules(rules, sku.price);
            const long long quantity = std::min(std::stoll(sku.quantity), 50LL);
            expected_skus += price + ":" + std::to_string(quantity) + ":" + sku.outer_id + ":" +
                             sku.properties + ";";
            // Compared as numbers, since as text 18.9 would come before 9.9.
            if (lowest.empty() || *read_price(price) < *read_price(lowest)) lowest = price;
            sum += quantity;
        }
        if (item.skus.empty()) {
            EXPECT_EQ(row.price, price_through_rules(rules, item.price)) << item.num_iid;
            EXPECT_EQ(row.num, std::to_string(std::min(std::stoll(item.num), 50LL)));
            continue;
        }
        ++with_skus;
        EXPECT_EQ(row.skus, expected_skus + ";") << item.num_iid;
        EXPECT_EQ(row.num, std::to_string(sum)) << item.num_iid;
        // With all SKUs sold out and dropped there is no SKU price to compare with; the ending is
        // still checked below.
        if (!lowest.empty()) {
            EXPECT_EQ(row.price, lowest) << item.num_iid;
        }
        EXPECT_TRUE(row.price.ends_with(".9")) << row.price;
    }
    EXPECT_GT(with_skus, 10);
    // The sandbox's items with a price outside their SKUs and a stock off
    // their sum come out whole: the check finds none of either.
    std::string check;
    read_whole_file(folder.file("items.check.txt"), check);
    EXPECT_EQ(check.find(gbk("宝贝价格")), std::string::npos) << gbk_to_utf8(check);
    EXPECT_EQ(check.find(gbk("宝贝数量")), std::string::npos) << gbk_to_utf8(check);
}

TEST_F(PriceRulesInThePackage, ABadRuleStartsNothingAndAsksNothing) {
    settings.update([](CopySettings& s) {
        RuleTexts texts;
        texts.price_section = true;
        // The second tier starts at 40, inside the first, which runs to 50.
        texts.tiers = "0-50:x2;40-:x1";
        // The overlap does not stop the settings from being stored; it comes out as the message
        // when a job is to start.
        set_rules(s, texts);
    });
    const CopyStart start = session.start_copy_job();
    // Waits all the same, so that requests from a job started by mistake would be seen below.
    session.copy_commands().wait_for_workers();
    EXPECT_FALSE(start.started());
    EXPECT_NE(start.message.find(gbk("与第 1 段重叠")), std::string::npos)
        << gbk_to_utf8(start.message);
    EXPECT_TRUE(gateway_keys().empty());
    EXPECT_FALSE(std::filesystem::exists(workspace.package.save_path()));
}

}  // namespace
}  // namespace corvena
