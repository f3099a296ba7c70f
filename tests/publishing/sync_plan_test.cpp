#include "publishing/sync_plan.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvena {
namespace {

using Kind = SyncStep::Kind;
using What = SyncChange::What;

const std::string red = "1627207:28301;20509:28314";
const std::string blue = "1627207:28302;20509:28314";
const std::string green = "1627207:28303;20509:28314";

// The copy as published: two SKUs on sale, 3 + 4 in stock.
PublishedItem published() {
    PublishedItem p;
    p.target_number = "700000000001";
    p.sent_digest = "d1";
    p.sent.price = "12.50";
    p.sent.quantity = 7;
    p.sent.on_sale = true;
    p.sent.skus = {{red, "", "T1", "12.50", 3}, {blue, "", "T2", "13.00", 4}};
    return p;
}

struct Sku {
    std::string properties, price, quantity;
};

// The source as the item step gives it: its SKU text, the item price the
// rules chose and the sum.
ItemRecord source(const std::vector<Sku>& skus, const std::string& price = "12.50",
                  const std::string& status = "200") {
    ItemRecord r;
    r.num_iid = "1001";
    r.price = price;
    r.approve_status = status;
    long long sum = 0;
    for (const Sku& s : skus) {
        r.skus += s.price + ":" + s.quantity + ":SKU:" + s.properties + ";";
        sum += std::stoll(s.quantity);
    }
    r.skus += ";";
    r.num = std::to_string(sum);
    return r;
}

ItemRecord same_source() {
    return source({{red, "12.50", "3"}, {blue, "13.00", "4"}});
}

std::vector<Kind> kinds(const SyncPlan& plan) {
    std::vector<Kind> out;
    for (const SyncStep& s : plan.steps)
        out.push_back(s.kind);
    return out;
}

std::vector<What> whats(const std::vector<SyncChange>& changes) {
    std::vector<What> out;
    for (const SyncChange& c : changes)
        out.push_back(c.what);
    return out;
}

TEST(SyncPlan, EachBranchGivesItsWritesInTheirOrder) {
    struct Case {
        const char* name;
        std::optional<ItemRecord> source;
        std::function<void(PublishedItem&)> copy;
        SyncAsk ask;
        std::vector<Kind> steps;
        std::vector<What> changes;
        std::vector<What> notes;
    } cases[] = {
        {"unchanged", same_source(), {}, {}, {}, {}, {}},
        {"unchanged with all and the same digest",
         same_source(),
         {},
         {SyncFields::all, "d1"},
         {},
         {},
         {}},
        {"a price written as 12.5 is the same price",
         source({{red, "12.5", "3"}, {blue, "13", "4"}}, "12.5"),
         {},
         {SyncFields::price, ""},
         {},
         {},
         {}},
        {"one SKU's stock",
         source({{red, "12.50", "9"}, {blue, "13.00", "4"}}),
         {},
         {},
         {Kind::sku_stock},
         {What::stock},
         {}},
        {"a price change asked for stock only",
         source({{red, "11.00", "3"}, {blue, "13.00", "4"}}, "11.00"),
         {},
         {},
         {},
         {},
         {}},
        {"a price change asked for prices",
         source({{red, "11.00", "3"}, {blue, "13.00", "4"}}, "11.00"),
         {},
         {SyncFields::price, ""},
         {Kind::price},
         {What::price, What::price},
         {}},
        {"stock and price together",
         source({{red, "11.00", "5"}, {blue, "13.00", "4"}}, "11.00"),
         {},
         {SyncFields::price, ""},
         {Kind::sku_stock, Kind::price},
         {What::stock, What::price, What::price},
         {}},
        {"every SKU sold out: off sale before the stock goes to 0",
         source({{red, "12.50", "0"}, {blue, "13.00", "0"}}),
         {},
         {},
         {Kind::delist, Kind::sku_stock},
         {What::stock, What::stock, What::sale_state},
         {}},
        {"the source off sale",
         source({{red, "12.50", "3"}, {blue, "13.00", "4"}}, "12.50", "instock"),
         {},
         {},
         {Kind::delist},
         {What::sale_state},
         {}},
        {"a reply that does not say the state counts as on sale",
         source({{red, "12.50", "3"}, {blue, "13.00", "4"}}, "12.50", "100"),
         {},
         {},
         {},
         {},
         {}},
        {"the source gone",
         std::nullopt,
         {},
         {SyncFields::all, "d2"},
         {Kind::delist},
         {What::source_gone},
         {}},
        {"the source gone, the copy off sale already",
         std::nullopt,
         [](PublishedItem& p) { p.sent.on_sale = false; },
         {},
         {},
         {},
         {What::source_gone}},
        {"restocked after this program took it off: stock, then on sale",
         same_source(),
         [](PublishedItem& p) {
             p.sent.on_sale = false;
             p.sent.delisted_by_program = true;
             p.sent.skus[0].quantity = p.sent.skus[1].quantity = 0;
             p.sent.quantity = 0;
         },
         {},
         {Kind::sku_stock, Kind::relist},
         {What::stock, What::stock, What::sale_state},
         {}},
        {"taken off by the owner: never put on sale",
         same_source(),
         [](PublishedItem& p) { p.sent.on_sale = false; },
         {},
         {},
         {},
         {}},
        {"taken off by this program, the source still off sale",
         source({{red, "12.50", "3"}, {blue, "13.00", "4"}}, "12.50", "instock"),
         [](PublishedItem& p) {
             p.sent.on_sale = false;
             p.sent.delisted_by_program = true;
         },
         {},
         {},
         {},
         {}},
        {"taken off by this program, the source on sale with nothing in stock",
         source({{red, "12.50", "0"}, {blue, "13.00", "0"}}),
         [](PublishedItem& p) {
             p.sent.on_sale = false;
             p.sent.delisted_by_program = true;
         },
         {},
         {Kind::sku_stock},
         {What::stock, What::stock},
         {}},
        {"a copy SKU whose source SKU is gone goes to 0",
         source({{red, "12.50", "3"}}),
         {},
         {},
         {Kind::sku_stock},
         {What::sku_gone},
         {}},
        {"a source SKU the copy lacks is only said",
         source({{red, "12.50", "3"}, {blue, "13.00", "4"}, {green, "14.00", "2"}}),
         {},
         {},
         {},
         {},
         {What::sku_missing}},
        {"a copy SKU without its number is left as it is",
         source({{red, "12.50", "9"}, {blue, "13.00", "4"}}),
         [](PublishedItem& p) { p.sent.skus[0].target_sku_id.clear(); },
         {},
         {},
         {},
         {What::sku_id_unknown}},
        {"all with another digest: one full edit carries stock and prices",
         source({{red, "11.00", "5"}, {blue, "13.00", "4"}}, "11.00"),
         {},
         {SyncFields::all, "d2"},
         {Kind::full_edit},
         {What::stock, What::price, What::price, What::content},
         {}},
        {"all, sold out: off sale, then the edit",
         source({{red, "12.50", "0"}, {blue, "13.00", "0"}}),
         {},
         {SyncFields::all, "d2"},
         {Kind::delist, Kind::full_edit},
         {What::stock, What::stock, What::content, What::sale_state},
         {}},
    };
    for (const Case& c : cases) {
        PublishedItem p = published();
        if (c.copy) c.copy(p);
        const SyncPlan plan = plan_sync(c.source, p, c.ask);
        EXPECT_EQ(kinds(plan), c.steps) << c.name;
        EXPECT_EQ(whats(plan.changes), c.changes) << c.name;
        EXPECT_EQ(whats(plan.notes), c.notes) << c.name;
        EXPECT_EQ(plan.unchanged(), c.changes.empty()) << c.name;
        // No step leaves the copy on sale with nothing in stock.
        for (const SyncStep& s : plan.steps) {
            std::int64_t stock = s.after.skus.empty() ? s.after.quantity : 0;
            for (const SentSku& sku : s.after.skus)
                stock += sku.quantity;
            EXPECT_FALSE(s.after.on_sale && stock == 0) << c.name;
            // Off sale by this program, or on sale again and no longer so marked.
            if (s.kind == Kind::delist || s.kind == Kind::relist) {
                EXPECT_EQ(s.after.on_sale, s.kind == Kind::relist) << c.name;
                EXPECT_EQ(s.after.delisted_by_program, s.kind == Kind::delist) << c.name;
            }
            EXPECT_EQ(s.after.quantity, stock) << c.name;
        }
    }
}

TEST(SyncPlan, EachStepSaysWhatItWritesAndWhatTheLedgerThenHolds) {
    // Sold out and repriced: off sale (nothing else changed yet), then the
    // stock, then the prices.
    const SyncPlan plan = plan_sync(source({{red, "11.00", "0"}, {blue, "14.00", "0"}}, "11.00"),
                                    published(), {SyncFields::price, ""});
    ASSERT_EQ(kinds(plan), (std::vector<Kind>{Kind::delist, Kind::sku_stock, Kind::price}));
    const SyncStep& delist = plan.steps[0];
    EXPECT_FALSE(delist.after.on_sale);
    EXPECT_TRUE(delist.after.delisted_by_program);
    EXPECT_EQ(delist.after.quantity, 7);
    EXPECT_EQ(delist.after.skus, published().sent.skus);

    const SyncStep& stock = plan.steps[1];
    EXPECT_EQ(stock.skus, (std::vector<SkuQuantity>{{"T1", 0}, {"T2", 0}}));
    EXPECT_EQ(stock.after.quantity, 0);
    EXPECT_EQ(stock.after.skus[0].price, "12.50");

    const SyncStep& price = plan.steps[2];
    EXPECT_EQ(price.prices.item_price, "11.00");
    EXPECT_EQ(price.prices.skus,
              (std::vector<PriceUpdate::SkuPrice>{{"T1", "11.00"}, {"T2", "14.00"}}));
    EXPECT_EQ(price.after.price, "11.00");
    EXPECT_EQ(price.after.skus[1].price, "14.00");
    EXPECT_FALSE(price.after.on_sale);

    const SyncChange first{What::stock, red, "3", "0"};
    EXPECT_EQ(plan.changes.front(), first);
}

TEST(SyncPlan, TheItemPriceStaysInsideTheInStockSkuPrices) {
    // The source's item price names a SKU the copy lacks (9.00); among the
    // copy's SKUs in stock the lowest is 13.00.
    const SyncPlan plan =
        plan_sync(source({{red, "12.50", "0"}, {blue, "13.00", "4"}, {green, "9.00", "2"}}, "9.00"),
                  published(), {SyncFields::price, ""});
    ASSERT_EQ(kinds(plan), (std::vector<Kind>{Kind::sku_stock, Kind::price}));
    EXPECT_EQ(plan.steps[1].prices.item_price, "13.00");
    EXPECT_TRUE(plan.steps[1].prices.skus.empty());

    // A price between the copy's SKU prices is kept as it is.
    const SyncPlan between = plan_sync(source({{red, "12.50", "3"}, {blue, "13.00", "4"}}, "12.80"),
                                       published(), {SyncFields::price, ""});
    ASSERT_EQ(kinds(between), (std::vector<Kind>{Kind::price}));
    EXPECT_EQ(between.steps[0].prices.item_price, "12.80");
}

TEST(SyncPlan, AGoneSourceSaysWhatStateItsCopyWasIn) {
    PublishedItem p = published();
    SyncPlan plan = plan_sync(std::nullopt, p, {});
    ASSERT_EQ(plan.changes.size(), 1u);
    EXPECT_EQ(plan.changes[0], (SyncChange{What::source_gone, "", "onsale", ""}));
    p.sent.on_sale = false;
    plan = plan_sync(std::nullopt, p, {});
    ASSERT_EQ(plan.notes.size(), 1u);
    EXPECT_EQ(plan.notes[0], (SyncChange{What::source_gone, "", "instock", ""}));
}

TEST(SyncPlan, RelistingTakesTheStockItWasGivenAndClearsTheMark) {
    PublishedItem p = published();
    p.sent.on_sale = false;
    p.sent.delisted_by_program = true;
    const SyncPlan plan = plan_sync(source({{red, "12.50", "5"}, {blue, "13.00", "4"}}), p, {});
    ASSERT_EQ(kinds(plan), (std::vector<Kind>{Kind::sku_stock, Kind::relist}));
    EXPECT_FALSE(plan.steps[0].after.on_sale);
    EXPECT_EQ(plan.steps[1].quantity, 9);
    EXPECT_TRUE(plan.steps[1].after.on_sale);
    EXPECT_FALSE(plan.steps[1].after.delisted_by_program);
}

TEST(SyncPlan, StockOfManySkusGoesOutTwentyACall) {
    for (const std::size_t count : {20u, 21u, 41u}) {
        PublishedItem p = published();
        p.sent.skus.clear();
        std::vector<Sku> skus;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string props = "1627207:" + std::to_string(30000 + i);
            p.sent.skus.push_back({props, "", "T" + std::to_string(i), "12.50", 1});
            skus.push_back({props, "12.50", "2"});
        }
        p.sent.quantity = static_cast<std::int64_t>(count);
        const SyncPlan plan = plan_sync(source(skus), p, {});
        ASSERT_EQ(plan.steps.size(), (count + 19) / 20) << count;
        std::size_t sent = 0;
        for (const SyncStep& s : plan.steps) {
            EXPECT_LE(s.skus.size(), 20u);
            sent += s.skus.size();
        }
        EXPECT_EQ(sent, count);
        EXPECT_EQ(plan.steps.back().after.quantity, static_cast<std::int64_t>(2 * count));
        // Each call's state holds only what the calls so far wrote.
        if (count > 20) {
            EXPECT_EQ(plan.steps[0].after.quantity, static_cast<std::int64_t>(count + 20));
        }
    }
}

TEST(SyncPlan, AnItemWithoutSkusHasItsOwnStock) {
    PublishedItem p = published();
    p.sent.skus.clear();
    ItemRecord r = source({}, "12.50");
    r.num = "9";
    SyncPlan plan = plan_sync(r, p, {});
    ASSERT_EQ(kinds(plan), (std::vector<Kind>{Kind::item_stock}));
    EXPECT_EQ(plan.steps[0].quantity, 9);
    EXPECT_EQ(plan.steps[0].after.quantity, 9);

    r.num = "0";
    plan = plan_sync(r, p, {});
    ASSERT_EQ(kinds(plan), (std::vector<Kind>{Kind::delist, Kind::item_stock}));
    EXPECT_EQ(plan.steps[1].quantity, 0);

    p.sent.on_sale = false;
    p.sent.delisted_by_program = true;
    p.sent.quantity = 0;
    r.num = "4";
    plan = plan_sync(r, p, {});
    ASSERT_EQ(kinds(plan), (std::vector<Kind>{Kind::item_stock, Kind::relist}));
    EXPECT_EQ(plan.steps[1].quantity, 4);
}

}  // namespace
}  // namespace corvena
