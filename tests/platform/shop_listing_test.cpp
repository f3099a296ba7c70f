// A signed-in shop's own item list against the sandbox: items one second
// apart through every halving of the modified window, items modified while
// the shop is listed, and a shop whose count the pages never reach.
#include "platform/shop_listing.h"

#include <gtest/gtest.h>

#include <set>

#include "sandbox/marketplace.h"
#include "support/signed_in_gateway.h"
#include "util/gbk_text.h"

namespace corvena {
namespace {

// A shop of `items` on sale, modified one second after another.
sandbox::SandboxOptions shop_of(int items) {
    sandbox::SandboxOptions options;
    options.catalog.items = items;
    options.catalog.shops = 1;
    options.catalog.main_pictures = 0;
    options.catalog.property_pictures = 0;
    options.catalog.keep_descriptions = false;
    options.catalog.spread_modified = true;
    options.catalog.modified_step_seconds = 1;
    return options;
}

// The first seller's access, signed in through the sandbox's token endpoint.
ShopAccess signed_in(sandbox::Marketplace& market) {
    return test::signed_in_gateway(market, 1).shop;
}

std::set<std::string> shop_numbers(const sandbox::Marketplace& market) {
    std::set<std::string> numbers;
    for (const sandbox::SandboxItem* item : market.catalog().shop_items(0, 0))
        numbers.insert(item->num_iid);
    return numbers;
}

std::set<std::string> listed_numbers(const ShopListing& listing) {
    std::set<std::string> numbers;
    for (const ListedItem& item : listing.items)
        numbers.insert(item.num_iid);
    return numbers;
}

ShopListing list_on_sale(sandbox::Marketplace& market) {
    return list_shop_items(market.host_settings().gateway_host, signed_in(market),
                           ShopStatus::onsale);
}

TEST(ShopListing, ItemsOneSecondApartAreListedOnceThroughEveryHalving) {
    // Every second of the items' span holds one, so each halving's middle
    // second and the one after it hold an item.
    const struct {
        int items;
        int page_limit;
    } cases[] = {{200, 200}, {201, 200}, {1000, 200}, {1000, 400}, {999, 600}, {2000, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.items) + " items, page limit " +
                     std::to_string(c.page_limit));
        sandbox::Marketplace market(shop_of(c.items));
        market.own_shops().knobs().page_limit = c.page_limit;
        const ShopListing listing = list_on_sale(market);
        EXPECT_TRUE(listing.complete) << gbk_to_utf8(listing.message);
        EXPECT_EQ(listing.items.size(), static_cast<std::size_t>(c.items));
        EXPECT_EQ(listed_numbers(listing), shop_numbers(market));
    }
}

TEST(ShopListing, ItemsModifiedWhileTheShopIsListedAreAllListed) {
    // The items of one page move to now, out of their window or to the first
    // page of the last one: after every page a listing reads.
    const int pages = [] {
        sandbox::Marketplace market(shop_of(1000));
        market.own_shops().knobs().page_limit = 400;
        return list_on_sale(market).pages;
    }();
    ASSERT_GT(pages, 5);
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE("modified at page " + std::to_string(page));
        sandbox::Marketplace market(shop_of(1000));
        market.own_shops().knobs().page_limit = 400;
        market.own_shops().knobs().modify_at_listing_page = page;
        const ShopListing listing = list_on_sale(market);
        EXPECT_TRUE(listing.complete) << gbk_to_utf8(listing.message);
        EXPECT_EQ(listed_numbers(listing), shop_numbers(market));
        EXPECT_EQ(listing.items.size(), 1000u);
    }
}

TEST(ShopListing, AListingShortOfTheShopsCountSaysSoAndIsNotComplete) {
    const struct {
        const char* name;
        ShopStatus status;
        int warehouse_percent;
        std::string what;
    } cases[] = {
        {"on sale", ShopStatus::onsale, 0, "个在售的宝贝"},
        {"in the warehouse", ShopStatus::inventory, 100, "个仓库中的宝贝"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sandbox::SandboxOptions options = shop_of(300);
        options.catalog.warehouse_percent = c.warehouse_percent;
        sandbox::Marketplace market(options);
        market.own_shops().knobs().unlisted_items = 1;
        const ShopListing listing =
            list_shop_items(market.host_settings().gateway_host, signed_in(market), c.status);
        EXPECT_FALSE(listing.complete);
        EXPECT_EQ(gbk_to_utf8(listing.message),
                  "店铺的宝贝列表不完整：平台说有 301 " + c.what + "，只列出了 300 个");
        EXPECT_EQ(listing.items.size(), 300u);
    }
}

}  // namespace
}  // namespace corvena
