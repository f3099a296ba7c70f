#include "item_rules.h"

#include <algorithm>

#include "sku_text.h"
#include "util/gbk_text.h"

namespace corvena {

namespace {

// A quantity as the pre-import check reads it.
long long quantity_of(const std::string& text) {
    return static_cast<long long>(text_to_number(text));
}

long long stock_through_rules(long long quantity, const StockRules& rules) {
    if (rules.fixed) quantity = *rules.fixed;
    if (rules.cap) quantity = std::min(quantity, *rules.cap);
    return quantity;
}

// The lowest price among the SKUs in stock, else among all of them; "" when
// no SKU price reads as a price.
std::string lowest_price(const std::vector<SkuEntry>& entries) {
    for (const bool in_stock_only : {true, false}) {
        const SkuEntry* lowest = nullptr;
        std::optional<Decimal> lowest_value;
        for (const SkuEntry& entry : entries) {
            if (in_stock_only && quantity_of(entry.quantity) <= 0) continue;
            const std::optional<Decimal> value = read_price(entry.price);
            if (value && (!lowest_value || *value < *lowest_value)) {
                lowest = &entry;
                lowest_value = value;
            }
        }
        if (lowest) return lowest->price;
    }
    return {};
}

}  // namespace

void apply_item_rules(ItemRecord& record, const CopySettings& settings) {
    const std::optional<PriceRules>& price = settings.price_rules;
    const std::optional<StockRules>& stock = settings.stock_rules;
    if (!price && !stock) return;
    std::vector<SkuEntry> skus = sku_entries(record.skus);
    // A SKU text that does not read back whole is no text to rewrite.
    if (join_sku_text(skus) != record.skus) skus.clear();
    const bool had_skus = !skus.empty();

    if (stock) {
        if (stock->drop_empty_skus)
            std::erase_if(skus, [](const SkuEntry& e) { return quantity_of(e.quantity) <= 0; });
        if (stock->fixed || stock->cap)
            for (SkuEntry& entry : skus)
                entry.quantity =
                    std::to_string(stock_through_rules(quantity_of(entry.quantity), *stock));
    }
    if (price && price->apply_to_skus)
        for (SkuEntry& entry : skus)
            entry.price = price_through_rules(*price, entry.price);

    if (!skus.empty()) {
        if (price) {
            const std::string lowest = lowest_price(skus);
            record.price = lowest.empty() ? price_through_rules(*price, record.price) : lowest;
        }
        if (stock) {
            long long sum = 0;
            for (const SkuEntry& entry : skus)
                sum += quantity_of(entry.quantity);
            record.num = std::to_string(sum);
        }
    } else {
        if (price) record.price = price_through_rules(*price, record.price);
        // Every SKU left out: the item has no stock; without SKUs the item's
        // own stock is the one the rule sets.
        if (stock)
            record.num = had_skus ? "0"
                         : stock->fixed || stock->cap
                             ? std::to_string(stock_through_rules(quantity_of(record.num), *stock))
                             : record.num;
    }
    if (had_skus) record.skus = join_sku_text(skus);
}

}  // namespace corvena
