// The calls that keep a published item in step, through the real libcurl
// client against the sandbox's platform, which keeps the platform's rules.
#include "platform/item_updates.h"

#include <gtest/gtest.h>

#include "platform/publishing_calls.h"
#include "platform/schema_filling.h"
#include "sandbox/marketplace.h"
#include "support/signed_in_gateway.h"
#include "util/gbk_text.h"

namespace corvena {
namespace {

using sandbox::Marketplace;

// Both seller numbers used below come from this setup: 5 owns the items under test, and 1 plays
// the stranger whose calls must be refused.
sandbox::SandboxOptions options() {
    sandbox::SandboxOptions o;
    o.catalog.items = 4;
    o.target_sellers = 1;  // seller 5: an empty shop
    return o;
}

// Each test gets a marketplace of its own, so stock and prices never carry over. market_ must stay
// declared before target_: members are initialised in declaration order, and signing in already
// uses the marketplace.
class ItemUpdates : public ::testing::Test {
  protected:
    ItemUpdates() : market_(options()), target_(signed_in(5)) {}

    GatewayTarget signed_in(int seller) { return test::signed_in_gateway(market_, seller); }

    // A published item: with two SKUs (12.50 × 3, 13.00 × 4), or none (7 in stock).
    std::string publish(const std::string& outer_id, bool with_skus, const char* status = "0") {
        // The length is passed explicitly because the picture contains zero bytes, at which a
        // plain C string would end.
        const std::string png(
            "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x01\x00"
            "\x00\x00\x01\x08\x06\x00\x00\x00\x1F\x15\xC4\x89\x00\x00\x00\x0B\x49\x44\x41\x54\x78"
            "\x9C\x63\xF8\x0F\x04\x00\x09\xFB\x03\xFD\xFB\x5E\x6B\x2B\x00\x00\x00\x00\x49\x45\x4E"
            "\x44\xAE\x42\x60\x82",
            68);
        // The picture goes up first because the item refers to it by the path that the upload
        // returns.
        const PictureReply main = upload_picture(target_, png, outer_id + ".png");
        EXPECT_TRUE(main.error.ok()) << main.error.describe();
        PublishItemParts p;
        p.title = gbk("同步T恤 ") + outer_id;
        p.outer_id = outer_id;
        p.price = "12.50";
        p.quantity = "7";
        p.description = "<p>" + gbk("描述") + "</p>";
        p.main_images = {main.picture_path};
        p.stuff_status = "5";
        // These properties carry typed-in text in the third place and leave the value id in the
        // second place empty.
        p.category_properties = {{"20000", "", gbk("自家牌")}, {"13021751", "", "A-1"}};
        // The SKU quantities add up to 3 + 4 = 7, the same as the item quantity above, so both
        // kinds of item start with 7 in stock.
        if (with_skus)
            p.skus = {{{{"1627207", "28301", ""}, {"20509", "28314", ""}}, "12.50", "3", "S1"},
                      {{{"1627207", "28302", ""}, {"20509", "28314", ""}}, "13.00", "4", "S2"}};
        p.delivery_template = "50401";
        // "0" puts the item on sale at once, while "2" leaves it in the warehouse.
        p.item_status = status;
        const SchemaTextReply text = get_publish_schema(target_, "50000671");
        SchemaReading reading = read_item_schema(text.schema);
        EXPECT_TRUE(reading.schema) << reading.error;
        // After a failed reading an empty schema is filled, so the helper runs on without
        // dereferencing a missing one; the failure is already recorded.
        const FilledSchema schema =
            fill_item_schema(reading.schema ? *reading.schema : ItemSchema{}, p, {});
        const SubmitReply made = submit_item(target_, "50000671", write_item_schema(schema.schema));
        EXPECT_TRUE(made.error.ok()) << made.error.describe();
        return made.item_id;
    }

    // Looks straight into the sandbox's state, not through the gateway, so a check does not rest
    // on the client's own reply. An unknown number gives an empty item, on which skus.at() throws.
    sandbox::SandboxItem item(const std::string& number) {
        return market_.publishing().find(number).value_or(sandbox::SandboxItem{});
    }

    Marketplace market_;
    GatewayTarget target_;
};

TEST_F(ItemUpdates, SkuStockIsSetTwentyACallAndNeverBelowZero) {
    const std::string number = publish("HH-1", true);
    const std::string t1 = item(number).skus.at(0).sku_id, t2 = item(number).skus.at(1).sku_id;
    ASSERT_FALSE(t1.empty());
    // The stock checks below tell the two SKUs apart by id, so equal ids would make them
    // meaningless.
    ASSERT_NE(t1, t2);

    const SkuQuantitiesReply set = update_sku_quantities(target_, number, {{t1, 9}, {t2, 0}});
    ASSERT_TRUE(set.reply.error.ok()) << set.reply.error.describe();
    EXPECT_EQ(set.written, 2u);
    // The item's total follows its SKUs: 9 + 0 = 9.
    EXPECT_EQ(set.reply.num, 9);
    EXPECT_EQ(set.reply.skus, (std::vector<SkuQuantity>{{t1, 9}, {t2, 0}}));
    EXPECT_EQ(item(number).num, "9");

    // 20 in one call, 21 in two: the sandbox refuses a call of 21.
    for (const std::size_t count : {20u, 21u}) {
        // The entries alternate between the same two SKUs, so the split into calls goes by the
        // number of entries, not of distinct SKUs.
        std::vector<SkuQuantity> many;
        for (std::size_t i = 0; i < count; ++i)
            many.push_back({i % 2 ? t2 : t1, static_cast<std::int64_t>(i)});
        // The counter covers earlier calls too, so the difference gives the requests of this
        // update alone.
        const long before = market_.requests_of(sandbox::Route::gateway);
        const SkuQuantitiesReply reply = update_sku_quantities(target_, number, many);
        ASSERT_TRUE(reply.reply.error.ok()) << count << ": " << reply.reply.error.describe();
        EXPECT_EQ(reply.written, count);
        EXPECT_EQ(market_.requests_of(sandbox::Route::gateway) - before, count == 20 ? 1 : 2);
    }
    // Builds 21 entries by hand and sends them in one raw call, past the client's splitting, to
    // show that the limit is really enforced on the other side.
    std::string list;
    for (int i = 0; i < 21; ++i)
        list += (i ? ";" : "") + t1 + ":1";
    const GatewayReply over =
        call_gateway(target_, "taobao.skus.quantity.update",
                     {{"num_iid", number}, {"skuid_quantities", list}, {"type", "1"}});
    EXPECT_EQ(over.error.sub_code, "isv.invalid-parameter");

    // A negative full quantity is refused and changes nothing; an increment
    // below zero leaves 0.
    update_sku_quantities(target_, number, {{t1, 5}, {t2, 6}});
    // The valid entry for t2 comes first, yet t2 keeps its 6: one negative quantity refuses the
    // whole list.
    const SkuQuantitiesReply negative = update_sku_quantities(target_, number, {{t2, 1}, {t1, -1}});
    EXPECT_EQ(negative.reply.error.kind, GatewayError::Kind::refused);
    EXPECT_EQ(negative.written, 0u);
    EXPECT_EQ(item(number).skus.at(1).quantity, "6");
    // Type 2 adds to the stock where type 1 replaces it. 5 - 100 would be -95 and is held at 0,
    // which leaves 0 + 6 = 6 for the item.
    const GatewayReply increment =
        call_gateway(target_, "taobao.skus.quantity.update",
                     {{"num_iid", number}, {"skuid_quantities", t1 + ":-100"}, {"type", "2"}});
    ASSERT_TRUE(increment.ok()) << increment.error.describe();
    EXPECT_EQ(item(number).skus.at(0).quantity, "0");
    EXPECT_EQ(item(number).num, "6");

    // Unknown SKUs, and another seller's item, are refused.
    EXPECT_FALSE(update_sku_quantities(target_, number, {{"1", 1}}).reply.error.ok());
    EXPECT_EQ(update_sku_quantities(signed_in(1), number, {{t1, 1}}).reply.error.sub_code,
              "isv.item-not-exist:invalid-numIid");
}

TEST_F(ItemUpdates, AnItemWithoutSkusHasItsStockSetWhole) {
    const std::string number = publish("HH-2", false);
    // Starts from the 7 that publish() sets; 11 replaces it and is not added to it.
    const QuantityReply set = update_item_quantity(target_, number, 11);
    ASSERT_TRUE(set.error.ok()) << set.error.describe();
    EXPECT_EQ(set.num, 11);
    EXPECT_EQ(item(number).num, "11");
    // Zero is a valid stock and the lower limit: -1 is refused and leaves the 0 in place.
    EXPECT_TRUE(update_item_quantity(target_, number, 0).error.ok());
    EXPECT_EQ(update_item_quantity(target_, number, -1).error.kind, GatewayError::Kind::refused);
    EXPECT_EQ(item(number).num, "0");
    // An item with SKUs takes its stock per SKU.
    EXPECT_EQ(update_item_quantity(target_, publish("HH-3", true), 5).error.kind,
              GatewayError::Kind::refused);
}

TEST_F(ItemUpdates, PricesChangeTogetherOnlyWithTheItemPriceAmongTheSkus) {
    const std::string number = publish("HH-4", true);
    const std::string t1 = item(number).skus.at(0).sku_id, t2 = item(number).skus.at(1).sku_id;
    const PublishFieldIds ids;
    // The schema holds only what changes.
    EXPECT_EQ(price_update_schema({"11.00", {{t1, "11.00"}}}, ids).find("title"),
              std::string::npos);

    // 14.00 lies above both SKUs' prices: refused, nothing changed.
    const GatewayError above = fast_update_prices(target_, number, {"14.00", {}}, ids);
    EXPECT_EQ(above.sub_code, "isv.item-update-service-error:IC_CHECKSTEP_ITME_SKU_PRICE_UNMATCH");
    EXPECT_EQ(item(number).price, "12.50");

    // The item price must match a SKU's price. 11.00 matched neither 12.50 nor 13.00, so it is
    // accepted because t1 moves to 11.00 in the same call.
    const GatewayError moved =
        fast_update_prices(target_, number, {"11.00", {{t1, "11.00"}, {t2, "15.00"}}}, ids);
    ASSERT_TRUE(moved.ok()) << moved.describe();
    EXPECT_EQ(item(number).price, "11.00");
    EXPECT_EQ(item(number).skus.at(0).price, "11.00");
    EXPECT_EQ(item(number).skus.at(1).price, "15.00");
    // The edit schema shows the new prices.
    const SchemaReading edit = read_item_schema(get_edit_schema(target_, number).schema);
    ASSERT_TRUE(edit.schema) << edit.error;
    EXPECT_EQ(edit.schema->field("price")->values.at(0).text, "11.00");

    // With the 11.00 SKU sold out, only 15.00 is in stock.
    update_sku_quantities(target_, number, {{t1, 0}});
    // 11.00 is still the price of t1, but a SKU without stock no longer counts for the match.
    EXPECT_FALSE(fast_update_prices(target_, number, {"11.00", {}}, ids).ok());
    EXPECT_TRUE(fast_update_prices(target_, number, {"15.00", {}}, ids).ok());
}

TEST_F(ItemUpdates, OffSaleAndOnSaleAgainWithTheSkusSum) {
    const std::string number = publish("HH-5", true);
    ASSERT_EQ(item(number).approve_status, "onsale");
    ASSERT_TRUE(delist_item(target_, number).ok());
    EXPECT_EQ(item(number).approve_status, "instock");
    // Listed with the SKUs' sum, whatever num says.
    ASSERT_TRUE(list_item(target_, number, 1).ok());
    EXPECT_EQ(item(number).approve_status, "onsale");
    EXPECT_EQ(item(number).num, "7");

    // Nothing in stock: never on sale.
    const std::string plain = publish("HH-6", false, "2");
    EXPECT_FALSE(list_item(target_, plain, 0).ok());
    EXPECT_EQ(item(plain).approve_status, "instock");
    // Without SKUs the number passed is taken as the stock, so 3 replaces the 7 the item was
    // published with.
    ASSERT_TRUE(list_item(target_, plain, 3).ok());
    EXPECT_EQ(item(plain).num, "3");
    // The item is on sale at this point, so the refusal comes from the seller and not from the
    // item's status.
    EXPECT_FALSE(delist_item(signed_in(1), plain).ok());
}

}  // namespace
}  // namespace corvena
