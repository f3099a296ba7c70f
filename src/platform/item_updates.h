// The gateway calls that keep a published item in step with its source,
// each a small function that returns what the platform answered or why not:
// stock (per SKU or the item's), prices by the edit schema's incremental
// update, and taking the item off sale and putting it on sale again.
// Texts are GBK.
//
// Not established by any platform text at hand, so kept where one place can
// change it: the field id of a SKU's number inside the fast update's SKU
// table ("skuId", as the platform's edit schemas show it), whether a fast
// update must list every SKU of the item or only the changed ones (only the
// changed ones are sent), and what the listing call answers beyond the
// item's num_iid.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gateway_call.h"
#include "settings/publish_fields.h"

namespace corvena {

// The most SKUs one taobao.skus.quantity.update takes.
inline constexpr std::size_t max_skus_per_quantity_call = 20;

struct SkuQuantity {
    std::string sku_id;  // the target item's SKU number
    std::int64_t quantity = 0;
    bool operator==(const SkuQuantity&) const = default;
};

// The list in pieces of at most max_skus_per_quantity_call, in its order.
std::vector<std::vector<SkuQuantity>> quantity_calls(const std::vector<SkuQuantity>& skus);

// The item's stock as the platform answered a stock call.
struct QuantityReply {
    std::string num_iid;
    std::int64_t num = 0;           // the item's stock now
    std::vector<SkuQuantity> skus;  // the SKUs the reply lists
    GatewayError error;
};

// taobao.skus.quantity.update, full quantities (type=1): one call per piece
// of quantity_calls, stopping at the first that fails. `written` counts the
// SKUs of the calls that succeeded; `reply` is the last call's answer.
struct SkuQuantitiesReply {
    QuantityReply reply;
    std::size_t written = 0;
};
SkuQuantitiesReply update_sku_quantities(const GatewayTarget& target, const std::string& num_iid,
                                         const std::vector<SkuQuantity>& skus);

// taobao.item.quantity.update of an item without SKUs, a full quantity (type=1).
QuantityReply update_item_quantity(const GatewayTarget& target, const std::string& num_iid,
                                   std::int64_t quantity);

// A fast update of prices: the item price and the SKU prices that changed,
// sent together so that the item price never leaves the SKUs' range.
struct PriceUpdate {
    std::string item_price;  // "12.30"
    struct SkuPrice {
        std::string sku_id;
        std::string price;
        bool operator==(const SkuPrice&) const = default;
    };
    std::vector<SkuPrice> skus;
    bool operator==(const PriceUpdate&) const = default;
};

// The incremental schema of a price update: only the item price field and
// the SKU table's rows of the changed SKUs, each its number and price.
std::string price_update_schema(const PriceUpdate& update, const PublishFieldIds& ids);

// alibaba.item.edit.fastupdate with that schema.
GatewayError fast_update_prices(const GatewayTarget& target, const std::string& item_id,
                                const PriceUpdate& update, const PublishFieldIds& ids);

// taobao.item.update.delisting: off sale, into the warehouse.
GatewayError delist_item(const GatewayTarget& target, const std::string& num_iid);

// taobao.item.update.listing: on sale again with `num` in stock (an item
// with SKUs is listed with the SKUs' sum, whatever `num` says).
GatewayError list_item(const GatewayTarget& target, const std::string& num_iid, std::int64_t num);

}  // namespace corvena
