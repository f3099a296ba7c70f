// The rules every item keeps: SKUs unique by their sale properties, the
// price inside the in-stock SKU prices, the quantity their sum; and the
// safe fixes of the last two.
#include <gtest/gtest.h>

#include "publishing/item_own_rules.h"
#include "util/gbk_text.h"

namespace corvena {
namespace {

PublishSku sku(const char* vid, const char* price, const char* quantity) {
    return {{{"1627207", vid, ""}}, price, quantity, ""};
}

PublishItemParts item(const char* price, const char* quantity, std::vector<PublishSku> skus) {
    PublishItemParts parts;
    parts.price = price;
    parts.quantity = quantity;
    parts.skus = std::move(skus);
    return parts;
}

std::vector<std::string> rules_broken(const PublishItemParts& parts) {
    std::vector<std::string> names;
    for (const RuleBreak& b : check_item_own_rules(parts, PublishFieldIds{}))
        names.push_back(b.field_id + ":" + b.rule);
    return names;
}

TEST(ItemOwnRules, EachRuleOnBothSidesOfItsLimit) {
    using Names = std::vector<std::string>;
    // The price may stand at either end of the in-stock prices; a sold-out
    // SKU's price does not count.
    EXPECT_EQ(rules_broken(item("10.00", "5", {sku("1", "10.00", "2"), sku("2", "20.00", "3")})),
              Names{});
    EXPECT_EQ(rules_broken(item("20.00", "5", {sku("1", "10.00", "2"), sku("2", "20.00", "3")})),
              Names{});
    EXPECT_EQ(rules_broken(item("9.99", "5", {sku("1", "10.00", "2"), sku("2", "20.00", "3")})),
              Names{"price:skuPriceRangeRule"});
    EXPECT_EQ(rules_broken(item("20.01", "5", {sku("1", "10.00", "2"), sku("2", "20.00", "3")})),
              Names{"price:skuPriceRangeRule"});
    EXPECT_EQ(rules_broken(item("5.00", "2", {sku("1", "5.00", "2"), sku("2", "1.00", "0")})),
              Names{});
    EXPECT_EQ(rules_broken(item("10.00", "4", {sku("1", "10.00", "2"), sku("2", "20.00", "3")})),
              Names{"quantity:skuQuantitySumRule"});
    EXPECT_EQ(rules_broken(item("10.00", "4", {sku("1", "10.00", "2"), sku("1", "10.00", "2")})),
              Names{"sku:uniqueSkuRule"});
    EXPECT_EQ(rules_broken(item("1.00", "9", {})), Names{});
}

TEST(ItemOwnRules, TheSafeFixesMakeTheItemKeepTheRules) {
    PublishItemParts parts = item("30.00", "9", {sku("1", "10.00", "2"), sku("2", "20.00", "3")});
    // Said in GBK, as the check file is written: the arrow too.
    EXPECT_EQ(fix_item_own_rules(parts),
              (std::vector<std::string>{gbk("数量改为销售规格之和：9 → 5"),
                                        gbk("价格改为有货规格的最低价：30.00 → 10.00")}));
    EXPECT_EQ(parts.price, "10.00");
    EXPECT_EQ(parts.quantity, "5");
    EXPECT_TRUE(rules_broken(parts).empty());
    EXPECT_TRUE(fix_item_own_rules(parts).empty());

    // With every SKU sold out, or no price given, there is no price to fix:
    // the price stays (a sold-out item is not made to cost 0).
    for (PublishItemParts kept :
         {item("30.00", "0", {sku("1", "10.00", "0")}), item("", "2", {sku("1", "10.00", "2")})}) {
        const std::string price = kept.price;
        EXPECT_TRUE(fix_item_own_rules(kept).empty()) << price;
        EXPECT_EQ(kept.price, price);
    }
}

}  // namespace
}  // namespace corvena
