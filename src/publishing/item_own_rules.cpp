/*
 * Compares an item's price and quantity with figures summed up from its SKUs, and finds SKUs with
 * equal sale properties. figures_of() feeds both the fixing and the checking function, so a price
 * or quantity the first has corrected passes the second. Fixing must come first; equal SKUs are
 * reported but not fixed.
 */
#include "item_own_rules.h"

#include <cmath>
#include <cstdlib>
#include <set>

#include "util/gbk_text.h"

namespace corvena {

namespace {

std::string properties_key(const PublishSku& sku) {
    // The "~" keeps a typed value apart from a vid of the same text: pid 20 with vid 5 gives
    // "20:5;", with custom text 5 it gives "20:~5;".
    std::string key;
    for (const ItemPropertyValue& p : sku.sale_properties)
        key += p.pid + ":" + (p.vid.empty() ? "~" + p.custom_text : p.vid) + ";";
    return key;
}

// Prices compared in cents, as the platform writes them ("12.30").
long long cents(const std::string& price) {
    // Rounded, not cut off: 19.99 * 100 is slightly below 1999 in floating point and would lose a
    // cent.
    return std::llround(std::strtod(price.c_str(), nullptr) * 100);
}

std::string cents_text(long long value) {
    // Adding 100 and dropping the first digit keeps a leading zero: 1205 gives 105, then "05", so
    // "12.05".
    const std::string cents = std::to_string(100 + value % 100).substr(1);
    return std::to_string(value / 100) + "." + cents;
}

struct SkuFigures {
    long long sum = 0;
    bool in_stock = false;
    long long low = 0, high = 0;  // cents, of the SKUs in stock
};

SkuFigures figures_of(const std::vector<PublishSku>& skus) {
    SkuFigures f;
    for (const PublishSku& sku : skus) {
        const long long quantity = std::atoll(sku.quantity.c_str());
        f.sum += quantity;
        // A SKU without stock has no say in the price range.
        if (quantity <= 0) continue;
        const long long price = cents(sku.price);
        // The first SKU in stock sets both ends, because in_stock is still false; otherwise low
        // would stay at its initial 0.
        if (!f.in_stock || price < f.low) f.low = price;
        if (!f.in_stock || price > f.high) f.high = price;
        f.in_stock = true;
    }
    return f;
}

}  // namespace

std::vector<std::string> fix_item_own_rules(PublishItemParts& parts) {
    std::vector<std::string> fixes;
    // Without SKUs there is nothing to compare with, and the item keeps its own figures.
    if (parts.skus.empty()) return fixes;
    const SkuFigures f = figures_of(parts.skus);
    // An empty quantity is left empty. SKUs of 3 and 4 turn a quantity of 10 into 7.
    if (!parts.quantity.empty() && std::atoll(parts.quantity.c_str()) != f.sum) {
        fixes.push_back(gbk("数量改为销售规格之和：") + parts.quantity + gbk(" → ") +
                        std::to_string(f.sum));
        parts.quantity = std::to_string(f.sum);
    }
    if (f.in_stock && !parts.price.empty()) {
        const long long price = cents(parts.price);
        // With SKUs in stock from 10.00 to 15.00, a price of 9.00 or 16.00 becomes 10.00, and
        // 12.00 stays.
        if (price < f.low || price > f.high) {
            fixes.push_back(gbk("价格改为有货规格的最低价：") + parts.price + gbk(" → ") +
                            cents_text(f.low));
            parts.price = cents_text(f.low);
        }
    }
    return fixes;
}

std::vector<RuleBreak> check_item_own_rules(const PublishItemParts& parts,
                                            const PublishFieldIds& ids) {
    std::vector<RuleBreak> broken;
    if (parts.skus.empty()) return broken;
    std::set<std::string> seen;
    for (const PublishSku& sku : parts.skus) {
        const std::string key = properties_key(sku);
        // The first SKU of a key passes and each repeat is reported, so three equal SKUs give two
        // breaks.
        if (!seen.insert(key).second)
            broken.push_back({ids.skus, gbk("销售规格"), "uniqueSkuRule", "", key});
    }
    const SkuFigures f = figures_of(parts.skus);
    if (f.in_stock && !parts.price.empty()) {
        const long long price = cents(parts.price);
        if (price < f.low || price > f.high)
            broken.push_back({ids.price, gbk("价格"), "skuPriceRangeRule",
                              cents_text(f.low) + "-" + cents_text(f.high), parts.price});
    }
    if (!parts.quantity.empty() && std::atoll(parts.quantity.c_str()) != f.sum)
        broken.push_back({ids.quantity, gbk("数量"), "skuQuantitySumRule", std::to_string(f.sum),
                          parts.quantity});
    return broken;
}

}  // namespace corvena
