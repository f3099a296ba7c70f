// A signed-in shop's own item list, read with items.onsale.get and
// items.inventory.get: pages of 200, and a shop larger than the platform's
// page limit (page_no × page_size) read in windows of `modified` time,
// halved until each fits; every item once. A window that gives fewer items
// than its total_results (items modified while it is read) is read again,
// and a listing that ends with fewer items than the shop counts is not
// complete.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/own_shop_item_source.h"

namespace corvena {

enum class ShopStatus {
    onsale,     // on sale
    inventory,  // in the warehouse: the for_shelved and sold_out banners
    all,        // both
};

struct ListedItem {
    std::string num_iid;
    std::string title;  // GBK
    std::string price;
};

struct ShopListing {
    bool complete = false;
    bool signed_out = false;  // code 26 or 27: the shop must sign in again
    std::string message;      // GBK: why the list is not complete
    std::vector<ListedItem> items;
    int pages = 0;  // listing pages read
};

inline constexpr int listing_page_size = 200;

// `progress` is told the pages read and items found after each page.
ShopListing list_shop_items(const std::string& gateway_host, const ShopAccess& shop,
                            ShopStatus status,
                            const std::function<void(int pages, int items)>& progress = {});

}  // namespace corvena
