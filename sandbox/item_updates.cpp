/*
 * Answers the calls that change an item's stock, prices or shelf status without a full edit. The
 * dispatcher picks a handler by method name; the handler checks the parameters and returns either
 * an error response or the XML of a success. Each change goes to two places, the item and the
 * submitted values behind its edit schema, and these have to stay in step. Parameters are
 * converted from UTF-8 to GBK on the way in, and error messages back to UTF-8 on the way out. SKU
 * numbering stands apart: it gives ids to an item's SKUs by comparing them with an earlier list.
 */
#include "item_updates.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <optional>

#include "pages.h"
#include "util/gbk_text.h"
#include "util/xml_text.h"

namespace corvena::sandbox {
namespace {

// The dispatcher tests three of these names and treats any other as listing or delisting. A name
// added here needs its own branch there too.
constexpr const char* methods[] = {
    "taobao.skus.quantity.update",  "taobao.item.quantity.update", "alibaba.item.edit.fastupdate",
    "taobao.item.update.delisting", "taobao.item.update.listing",
};

// The most SKUs one taobao.skus.quantity.update takes.
constexpr std::size_t max_skus_per_call = 20;

// A missing parameter and an empty one look the same to the callers. The conversion lets the text
// be compared and stored beside the item's GBK text.
std::string gbk_param(const Params& params, const char* key) {
    const auto found = params.find(key);
    return found == params.end() ? std::string() : utf8_to_gbk(found->second);
}

// Only the "taobao." prefix is dropped: taobao.item.quantity.update becomes
// item_quantity_update_response, while alibaba.item.edit.fastupdate becomes
// alibaba_item_edit_fastupdate_response.
std::string wrapped(const std::string& method, const std::string& inner) {
    std::string root = method.starts_with("taobao.") ? method.substr(7) : method;
    std::replace(root.begin(), root.end(), '.', '_');
    root += "_response";
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?><" + root + ">" + inner + "</" + root +
           "><!--top011023105124.center.na61-->";
}

// Takes a GBK message, which may quote the caller's own text, and so escapes it before converting
// it to UTF-8.
std::string invalid(const std::string& sub_msg) {
    return error_response(50, "Remote service error", "isv.invalid-parameter",
                          gbk_to_utf8(escape_xml_text(sub_msg)));
}

// The eight hours to China time are added by hand, so the result does not depend on the host's
// time zone.
std::string now_text() {
    return china_seconds_text(static_cast<long long>(std::time(nullptr)) + 8 * 3600);
}

// A whole number as the whole text, or nothing.
std::optional<std::int64_t> whole(const std::string& text) {
    std::int64_t value = 0;
    // from_chars takes a leading minus but no plus sign or spaces, and reports overflow as an
    // error. Comparing `end` with the end of the text refuses leftovers, as in "5x".
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// "12.30" as cents; nothing for what is no price above zero.
std::optional<std::int64_t> cents(const std::string& text) {
    const std::size_t point = text.find('.');
    const std::string units = text.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    // Testing for digits also shuts out signs, which whole() would accept. ".5" fails for want of
    // units, while "12." passes and counts as 12.00.
    if (fraction.size() > 2 || units.empty() ||
        units.find_first_not_of("0123456789") != std::string::npos ||
        fraction.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    // Padding on the right makes "3" mean thirty cents, so "12.3" becomes 12 * 100 + 30 = 1230.
    fraction.resize(2, '0');
    const std::optional<std::int64_t> u = whole(units), f = whole(fraction);
    if (!u || !f || *u * 100 + *f <= 0) return std::nullopt;
    return *u * 100 + *f;
}

// A stock text that is empty or no number counts as 0.
std::int64_t quantity_of(const SandboxSku& sku) {
    return whole(sku.quantity).value_or(0);
}

std::int64_t sku_sum(const SandboxItem& item) {
    std::int64_t sum = 0;
    for (const SandboxSku& sku : item.skus)
        sum += quantity_of(sku);
    return sum;
}

// The item price the SKUs allow: within the prices of the SKUs in stock
// (of all SKUs when none is).
bool price_inside_skus(const SandboxItem& item, std::int64_t price) {
    std::optional<std::int64_t> low, high;
    // With one SKU at 10.00 out of stock and another at 20.00 with 5 left, only the second counts
    // and the item's price must be exactly 20.00.
    const bool any_in_stock = sku_sum(item) > 0;
    for (const SandboxSku& sku : item.skus) {
        if (any_in_stock && quantity_of(sku) <= 0) continue;
        const std::int64_t p = cents(sku.price).value_or(0);
        low = low ? std::min(*low, p) : p;
        high = high ? std::max(*high, p) : p;
    }
    // `low` stays unset when the item has no SKUs, and then any price is allowed.
    return !low || (price >= *low && price <= *high);
}

// The edit schema shows what the item holds now: a value set in its place.
void set_value(SubmittedFields& fields, const std::string& id, const std::string& text) {
    // Creates the field if the values lack it. The old values are replaced as a whole, including
    // any inputValue, while the field's rows are kept.
    SubmittedField& field = fields[id];
    field.values = {{text, std::nullopt}};
}

// `row` is the SKU's position in item.skus, so the rows of the "sku" field must be in the same
// order. Where there is no such row, nothing is written.
void set_sku_value(SubmittedFields& values, std::size_t row, const char* id,
                   const std::string& text) {
    const auto table = values.find("sku");
    if (table != values.end() && row < table->second.rows.size())
        set_value(table->second.rows[row], id, text);
}

// The SKUs show the item's own modified time. Callers therefore stamp the item with touch() before
// building this.
std::string item_element(const SandboxItem& item, bool with_skus) {
    std::string x = "<item>" + element("modified", item.modified);
    if (with_skus) {
        x += element("num", item.num) + element("num_iid", item.num_iid) + "<skus>";
        for (const SandboxSku& sku : item.skus)
            x += "<sku>" + element("modified", item.modified) + element("quantity", sku.quantity) +
                 element("sku_id", sku.sku_id) + "</sku>";
        x += "</skus>";
    } else {
        x += element("num_iid", item.num_iid);
    }
    return x + "</item>";
}

void touch(SandboxItem& item) {
    item.modified = now_text();
}

// Type "2" adds to the stock; "1" or no type replaces it. The work is done in two passes, so a bad
// entry late in the list leaves the earlier SKUs unchanged.
std::string sku_quantities(const Params& params, SandboxItem& item, SubmittedFields& values) {
    const std::string type = gbk_param(params, "type");
    if (!type.empty() && type != "1" && type != "2") return invalid("type: 1 or 2");
    const bool increment = type == "2";
    const std::string list = gbk_param(params, "skuid_quantities");
    if (list.empty()) return invalid("skuid_quantities: missing");
    // Every entry is read and checked before any SKU changes.
    std::vector<std::pair<std::size_t, std::int64_t>> changes;
    // At the last entry find() returns npos, which min() cuts to the list's size; `from` then
    // becomes size + 1 and ends the loop. A trailing semicolon yields one empty entry, which is
    // skipped.
    for (std::size_t from = 0; from <= list.size();) {
        const std::size_t end = std::min(list.find(';', from), list.size());
        const std::string entry = list.substr(from, end - from);
        from = end + 1;
        if (entry.empty()) continue;
        const std::size_t colon = entry.find(':');
        // An entry without a colon gives no number and is refused below, whatever its id.
        const std::optional<std::int64_t> read =
            colon == std::string::npos ? std::nullopt : whole(entry.substr(colon + 1));
        const std::string id = entry.substr(0, colon);
        const auto sku = std::find_if(item.skus.begin(), item.skus.end(),
                                      [&](const SandboxSku& s) { return s.sku_id == id; });
        if (!read || sku == item.skus.end())
            return invalid("skuid_quantities: " + entry + gbk(" 不是本商品的SKU库存"));
        const std::int64_t q = *read;
        if (!increment && q < 0)
            return invalid("skuid_quantities: " + entry + gbk(" 全量更新的库存不能为负数"));
        // A position is kept because it serves twice, as the index of the SKU and as the row in
        // the edit schema.
        changes.emplace_back(static_cast<std::size_t>(sku - item.skus.begin()), q);
    }
    if (changes.size() > max_skus_per_call)
        return invalid(gbk("skuid_quantities：最多支持20个SKU"));
    // Entries apply in the order given. If a SKU is named twice, increments add up, while with
    // full values the last one stands.
    for (const auto& [at, q] : changes) {
        SandboxSku& sku = item.skus[at];
        // An increment that would go below zero stops at zero: a stock of 3 changed by -5 becomes
        // 0. item_quantity refuses the same change.
        const std::int64_t now = increment ? std::max<std::int64_t>(0, quantity_of(sku) + q) : q;
        sku.quantity = std::to_string(now);
        set_sku_value(values, at, "skuStock", sku.quantity);
    }
    // With SKUs, the item's own number is their sum and must be worked out again after any of them
    // changes.
    item.num = std::to_string(sku_sum(item));
    set_value(values, "quantity", item.num);
    touch(item);
    return wrapped("taobao.skus.quantity.update", item_element(item, true));
}

std::string item_quantity(const Params& params, SandboxItem& item, SubmittedFields& values) {
    const std::string type = gbk_param(params, "type");
    if (!type.empty() && type != "1" && type != "2") return invalid("type: 1 or 2");
    const bool increment = type == "2";
    const std::optional<std::int64_t> q = whole(gbk_param(params, "quantity"));
    if (!q) return invalid("quantity: a whole number");
    const std::string sku_id = gbk_param(params, "sku_id");
    // The platform's text leaves open what the call does to an item with
    // SKUs when no SKU is named; this stand-in refuses it.
    if (sku_id.empty() && !item.skus.empty()) return invalid(gbk("sku_id：有SKU的商品须指定SKU"));
    // Null from here on means that the item itself holds the stock, which is possible only when it
    // has no SKUs.
    SandboxSku* sku = nullptr;
    for (SandboxSku& s : item.skus)
        if (!sku_id.empty() && s.sku_id == sku_id) sku = &s;
    if (!sku_id.empty() && !sku) return invalid("sku_id: " + sku_id + gbk(" 不是本商品的SKU"));
    const std::int64_t before = sku ? quantity_of(*sku) : whole(item.num).value_or(0);
    const std::int64_t now = increment ? before + *q : *q;
    // A stock of 3 changed by -5 gives -2 and is refused before anything has been written.
    if (now < 0)
        return invalid(increment ? gbk("quantity：负数与实际库存之和不能小于0")
                                 : gbk("quantity：全量更新时必须大于等于0"));
    if (sku) {
        sku->quantity = std::to_string(now);
        // The pointer's distance from the start of the vector is the row number that set_sku_value
        // expects.
        set_sku_value(values, static_cast<std::size_t>(sku - item.skus.data()), "skuStock",
                      sku->quantity);
        item.num = std::to_string(sku_sum(item));
    } else {
        item.num = std::to_string(now);
    }
    set_value(values, "quantity", item.num);
    touch(item);
    return wrapped("taobao.item.quantity.update", item_element(item, true));
}

std::string fast_update(const Params& params, SandboxItem& item, SubmittedFields& values) {
    SubmittedFields update;
    if (!read_submitted(gbk_param(params, "schema"), update))
        return invalid("schema: the schema cannot be read");
    // Worked on a copy: a refused update changes nothing.
    SandboxItem next = item;
    // The edit schema's values are not part of the copy, so the SKU prices are noted here and
    // written to them only after the last check has passed.
    std::vector<std::pair<std::size_t, std::string>> sku_prices;
    for (const auto& [id, field] : update) {
        if (id == "price") {
            // The price is stored as sent, so "12.3" stays "12.3"; cents() is used only to judge
            // it.
            next.price = first_text(update, "price");
            if (!cents(next.price)) return invalid("price: " + next.price + gbk(" 不是价格"));
        } else if (id == "sku") {
            for (const SubmittedFields& row : field.rows) {
                const std::string sku_id = first_text(row, "skuId");
                const std::string price = first_text(row, "skuPrice");
                const auto sku =
                    std::find_if(next.skus.begin(), next.skus.end(),
                                 [&](const SandboxSku& s) { return s.sku_id == sku_id; });
                if (sku == next.skus.end())
                    return invalid("sku: " + sku_id + gbk(" 不是本商品的SKU"));
                if (!cents(price)) return invalid("skuPrice: " + price + gbk(" 不是价格"));
                sku->price = price;
                sku_prices.emplace_back(static_cast<std::size_t>(sku - next.skus.begin()), price);
            }
        } else {
            // Only prices are taken here: the stand-in is no full editor.
            return invalid(id + gbk(" 不能快速更新"));
        }
    }
    // Tested after all prices are in place, so one call can move the item's price and its SKU
    // prices to a new range together. Testing field by field would refuse such a call halfway.
    if (!price_inside_skus(next, cents(next.price).value_or(0)))
        return error_response(15, "Remote service error",
                              "isv.item-update-service-error:IC_CHECKSTEP_ITME_SKU_PRICE_UNMATCH",
                              gbk_to_utf8(gbk("商品价格须在SKU价格区间内")));
    touch(next);
    // `next` has been moved from after this line, so the answer is built from `item`.
    item = std::move(next);
    set_value(values, "price", item.price);
    for (const auto& [at, price] : sku_prices)
        set_sku_value(values, at, "skuPrice", price);
    return wrapped("alibaba.item.edit.fastupdate", element("item_id", item.num_iid) +
                                                       element("market", "taobao") +
                                                       element("update_time", item.modified));
}

std::string listing(const std::string& method, const Params& params, SandboxItem& item,
                    SubmittedFields& values) {
    if (method == "taobao.item.update.delisting") {
        item.approve_status = "instock";
        item.banner = "for_shelved";
        // "2" is the in-warehouse option of itemStatus in the item schema; "0", set further down,
        // is the on-sale one.
        set_value(values, "itemStatus", "2");
    } else {
        // An item with SKUs goes on sale with their sum, whatever num says.
        if (item.skus.empty()) {
            const std::optional<std::int64_t> num = whole(gbk_param(params, "num"));
            if (!num || *num < 0) return invalid("num: a whole number");
            item.num = std::to_string(*num);
            set_value(values, "quantity", item.num);
        }
        // Nothing goes on sale with nothing to sell (an inference: the
        // platform's text says no more than that the stock is taken).
        if (whole(item.num).value_or(0) <= 0)
            return error_response(15, "Remote service error",
                                  "isv.item-update-service-error:ITEM_QUANTITY_ZERO",
                                  gbk_to_utf8(gbk("库存为0的商品不能上架")));
        item.approve_status = "onsale";
        item.banner = "";
        set_value(values, "itemStatus", "0");
    }
    touch(item);
    return wrapped(method, item_element(item, false));
}

}  // namespace

// The name must match exactly, including case.
bool is_item_update(const std::string& method) {
    return std::find(std::begin(methods), std::end(methods), method) != std::end(methods);
}

// Call this only for a method that is_item_update accepts, because the last line takes any other
// name as a listing. `values` must belong to the same item, since the handlers write to both.
std::string answer_item_update(const std::string& method, const Params& params, SandboxItem& item,
                               SubmittedFields& values) {
    if (method == "taobao.skus.quantity.update") {
        if (item.skus.empty()) return invalid(gbk("num_iid：商品没有SKU"));
        return sku_quantities(params, item, values);
    }
    if (method == "taobao.item.quantity.update") return item_quantity(params, item, values);
    if (method == "alibaba.item.edit.fastupdate") return fast_update(params, item, values);
    return listing(method, params, item, values);
}

// A SKU whose properties match one in `before` keeps that SKU's id; the others get new numbers.
// `before` is the list as it stood with its ids, and may be empty for a new item, whose SKUs are
// then numbered from 001.
void give_sku_ids(SandboxItem& item, const std::vector<SandboxSku>& before) {
    // Numbers follow the item's: "<num_iid><3 digits>", the next after the largest held.
    int next = 0;
    // Starting from the largest number avoids reusing a gap: with 001 and 003 held, the next new
    // SKU gets 004. An id no longer than the item's has no serial part and is passed over.
    for (const SandboxSku& old : before)
        if (old.sku_id.size() > item.num_iid.size())
            next = std::max(
                next, static_cast<int>(whole(old.sku_id.substr(item.num_iid.size())).value_or(0)));
    for (SandboxSku& sku : item.skus) {
        const auto kept = std::find_if(before.begin(), before.end(), [&](const SandboxSku& old) {
            return old.properties == sku.properties;
        });
        if (kept != before.end()) {
            sku.sku_id = kept->sku_id;
            continue;
        }
        // Zeros fill the serial up to three digits, so 4 becomes "004". From 1000 on nothing is
        // added and the id simply grows longer; the inner min() keeps the subtraction from
        // wrapping below zero.
        const std::string serial = std::to_string(++next);
        sku.sku_id =
            item.num_iid + std::string(3 - std::min<std::size_t>(3, serial.size()), '0') + serial;
    }
}

}  // namespace corvena::sandbox
