/*
 * Splits an SKU text into price, quantity and the untouched remainder, and joins such entries
 * again. Splitting runs in two passes: the first finds where entries start, the second cuts from
 * one start to the next.
 */
#include "sku_text.h"

#include <algorithm>

namespace corvena {

std::vector<SkuEntry> sku_entries(std::string_view skus) {
    // The last ";" ends the whole text, not the last entry.
    if (skus.ends_with(';')) skus.remove_suffix(1);
    std::vector<std::size_t> starts;
    for (std::size_t start = 0; start <= skus.size();) {
        const std::size_t end = std::min(skus.find(';', start), skus.size());
        const std::string_view part = skus.substr(start, end - start);
        // "9.90:5:A1:1627207:28341;20509:28383;;" gives one start: its first part has four colons,
        // the next only one, and the last is empty.
        if (std::count(part.begin(), part.end(), ':') >= 3) starts.push_back(start);
        start = end + 1;
    }
    std::vector<SkuEntry> entries;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : skus.size();
        const std::string_view entry = skus.substr(starts[i], end - starts[i]);
        const std::size_t first = entry.find(':');
        const std::size_t second = entry.find(':', first + 1);
        // The rest keeps its leading colon and closing ";", so joining adds just the colon between
        // price and quantity.
        entries.push_back({std::string(entry.substr(0, first)),
                           std::string(entry.substr(first + 1, second - first - 1)),
                           std::string(entry.substr(second))});
    }
    return entries;
}

std::string join_sku_text(const std::vector<SkuEntry>& entries) {
    std::string text;
    for (const SkuEntry& entry : entries)
        text += entry.price + ":" + entry.quantity + entry.rest;
    return text + ";";
}

}  // namespace corvena
