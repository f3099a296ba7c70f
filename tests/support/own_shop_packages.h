// What the own-shop tests of the command line and the window share: a shop
// whose copies compare byte for byte, and a package's rows in a fixed order.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "sandbox/marketplace.h"

namespace corvena::test {

// Items without pictures, so that two copies of the same items give the
// same bytes (picture names carry the moment they are made); a quarter in
// the warehouse, modified over a spread of times.
inline sandbox::SandboxOptions own_shop_catalog(int items, int shops) {
    sandbox::SandboxOptions options;
    options.catalog.items = items;
    options.catalog.shops = shops;
    options.catalog.main_pictures = 0;
    options.catalog.property_pictures = 0;
    options.catalog.spread_modified = true;
    options.catalog.warehouse_percent = 25;
    return options;
}

// A package's rows sorted: they stand in the order the workers finished them.
inline std::vector<std::string> sorted_package_rows(const std::string& bytes) {
    std::vector<std::string> lines;
    for (std::size_t from = 0; from < bytes.size();) {
        const std::size_t end = std::min(bytes.find("\r\n", from), bytes.size());
        lines.push_back(bytes.substr(from, end - from));
        from = end + 2;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace corvena::test
