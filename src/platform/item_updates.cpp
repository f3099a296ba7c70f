#include "item_updates.h"

#include <charconv>

#include "platform/item_schema.h"
#include "util/gbk_text.h"
#include "util/xml_text.h"

namespace corvena {
namespace {

// The SKU number's field in a row of the SKU table, as the platform's edit
// schemas name it; the publish fields file has no key for it (a publish
// sends no SKU numbers).
constexpr const char* sku_id_field = "skuId";

std::int64_t number(const std::string& text) {
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// "<root>/item": its number, stock and SKUs. An answer without the item's
// number leaves unknown what was written.
QuantityReply quantity_reply(const GatewayReply& reply, const std::string& method) {
    QuantityReply out{{}, 0, {}, reply.error};
    if (!reply.ok()) return out;
    const XmlDocument& d = reply.document;
    const std::string item = reply_root(method) + "/item/";
    out.num_iid = plain_text_at(d, item + "num_iid");
    out.num = number(plain_text_at(d, item + "num"));
    const int count = d.child_count_at(item + "skus");
    for (int i = 1; i <= count; ++i) {
        const std::string at = item + "skus/@" + std::to_string(i) + "/";
        out.skus.push_back(
            {plain_text_at(d, at + "sku_id"), number(plain_text_at(d, at + "quantity"))});
    }
    if (out.num_iid.empty()) {
        out.error.kind = GatewayError::Kind::unreadable;
        out.error.msg = gbk("没有 num_iid");
    }
    return out;
}

// A write whose answer names no item leaves unknown what was written.
GatewayError item_write(const GatewayTarget& target, const std::string& method,
                        const std::vector<ApiParam>& params, const char* number_element) {
    const GatewayReply reply = call_method(target, method, params);
    GatewayError error = reply.error;
    if (error.ok() &&
        plain_text_at(reply.document, reply_root(method) + "/" + number_element).empty()) {
        error.kind = GatewayError::Kind::unreadable;
        error.msg = gbk("没有 ") + number_element;
    }
    return error;
}

SchemaField input(const std::string& id, const std::string& value) {
    SchemaField f;
    f.id = id;
    f.type = FieldType::input;
    f.type_name = "input";
    f.values.push_back({value, std::nullopt});
    return f;
}

}  // namespace

std::vector<std::vector<SkuQuantity>> quantity_calls(const std::vector<SkuQuantity>& skus) {
    std::vector<std::vector<SkuQuantity>> calls;
    for (std::size_t at = 0; at < skus.size(); at += max_skus_per_quantity_call) {
        const std::size_t end = std::min(skus.size(), at + max_skus_per_quantity_call);
        calls.emplace_back(skus.begin() + static_cast<std::ptrdiff_t>(at),
                           skus.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return calls;
}

SkuQuantitiesReply update_sku_quantities(const GatewayTarget& target, const std::string& num_iid,
                                         const std::vector<SkuQuantity>& skus) {
    const std::string method = "taobao.skus.quantity.update";
    SkuQuantitiesReply out;
    for (const std::vector<SkuQuantity>& piece : quantity_calls(skus)) {
        std::string list;
        for (const SkuQuantity& sku : piece)
            list += (list.empty() ? "" : ";") + sku.sku_id + ":" + std::to_string(sku.quantity);
        out.reply = quantity_reply(
            call_method(target, method,
                        {{"num_iid", num_iid}, {"skuid_quantities", list}, {"type", "1"}}),
            method);
        if (!out.reply.error.ok()) break;
        out.written += piece.size();
    }
    return out;
}

QuantityReply update_item_quantity(const GatewayTarget& target, const std::string& num_iid,
                                   std::int64_t quantity) {
    const std::string method = "taobao.item.quantity.update";
    return quantity_reply(
        call_method(target, method,
                    {{"num_iid", num_iid}, {"quantity", std::to_string(quantity)}, {"type", "1"}}),
        method);
}

std::string price_update_schema(const PriceUpdate& update, const PublishFieldIds& ids) {
    ItemSchema schema;
    schema.fields.push_back(input(ids.price, update.item_price));
    if (!update.skus.empty()) {
        SchemaField table;
        table.id = ids.skus;
        table.type = FieldType::multi_complex;
        table.type_name = "multiComplex";
        for (const PriceUpdate::SkuPrice& sku : update.skus)
            table.rows.push_back(
                {input(sku_id_field, sku.sku_id), input(ids.sku_price, sku.price)});
        schema.fields.push_back(std::move(table));
    }
    return write_item_schema(schema);
}

GatewayError fast_update_prices(const GatewayTarget& target, const std::string& item_id,
                                const PriceUpdate& update, const PublishFieldIds& ids) {
    return item_write(target, "alibaba.item.edit.fastupdate",
                      {{"item_id", item_id}, {"schema", price_update_schema(update, ids)}},
                      "item_id");
}

GatewayError delist_item(const GatewayTarget& target, const std::string& num_iid) {
    return item_write(target, "taobao.item.update.delisting", {{"num_iid", num_iid}},
                      "item/num_iid");
}

GatewayError list_item(const GatewayTarget& target, const std::string& num_iid, std::int64_t num) {
    return item_write(target, "taobao.item.update.listing",
                      {{"num", std::to_string(num)}, {"num_iid", num_iid}}, "item/num_iid");
}

}  // namespace corvena
