// The SKU text of an item record, "price:quantity:outer_id:properties;" per
// SKU and one more ";" at the end, taken apart and put back together. The
// properties hold ";" themselves ("1627207:28341;20509:28383"): a part
// between ";" with fewer than three ":" continues the entry before it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvena {

struct SkuEntry {
    std::string price;
    std::string quantity;
    std::string rest;  // ":outer_id:properties;" as it stands, up to the next entry
};

// The entries in their order; text before the first entry is no entry.
std::vector<SkuEntry> sku_entries(std::string_view skus);

// The SKU text of the entries: join_sku_text(sku_entries(s)) is s for every
// text the item reply gives (";" for an item without SKUs).
std::string join_sku_text(const std::vector<SkuEntry>& entries);

}  // namespace corvena
