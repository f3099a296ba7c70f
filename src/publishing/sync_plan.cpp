/*
 * Works out the writes that bring a published copy in step with its source, without making any of
 * them. plan_sync first edits the Planner's state into the copy as it is to be, noting each
 * difference on the way. It then sets that result aside, puts the state back to what was sent and
 * replays the writes on it one by one. Each step thus carries a snapshot of the copy after it, so
 * the state must be edited before step() is called.
 */
#include "sync_plan.h"

#include <algorithm>
#include <charconv>

#include "engine/sku_text.h"

namespace corvena {
namespace {

struct SourceSku {
    std::string properties;
    std::string price;
    std::optional<std::int64_t> quantity;  // nothing when unreadable
};

// The whole text must be digits: "5a", "+5", " 5", "-5", an empty text and a number too large for
// 64 bits all give nothing.
std::optional<std::int64_t> whole(const std::string& text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

// "12.3" and "12.30" are one price: compared as cents; a text that is no
// price compares as itself.
std::optional<std::int64_t> cents(const std::string& text) {
    // Without a point, substr(0, npos) below takes the whole text as units.
    const std::size_t point = text.find('.');
    std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    // More than two decimals give nothing instead of being rounded, so same_price falls back to
    // comparing the texts.
    if (fraction.size() > 2) return std::nullopt;
    // Pads on the right: "12.3" becomes 12 and "30", which is 1230 cents, and "12" becomes 1200.
    fraction.resize(2, '0');
    const std::optional<std::int64_t> units = whole(text.substr(0, point)), part = whole(fraction);
    if (!units || !part) return std::nullopt;
    return *units * 100 + *part;
}

bool same_price(const std::string& a, const std::string& b) {
    const std::optional<std::int64_t> x = cents(a), y = cents(b);
    return x && y ? *x == *y : a == b;
}

// The entries' rest is ":outer_id:properties", with the ";" before the next entry.
std::vector<SourceSku> source_skus(const ItemRecord& record) {
    std::vector<SourceSku> skus;
    for (const SkuEntry& entry : sku_entries(record.skus)) {
        // The rest starts with a ":", so the search begins at 1 to find the one after the outer
        // id: ":A1:1627207:28341;" gives "1627207:28341" once the ";" is dropped.
        const std::size_t second = entry.rest.find(':', 1);
        std::string properties = second == std::string::npos ? "" : entry.rest.substr(second + 1);
        if (properties.ends_with(';')) properties.pop_back();
        skus.push_back({properties, entry.price, whole(entry.quantity)});
    }
    return skus;
}

// With SKUs the item's own quantity is ignored and their sum counts; without any, the item's
// quantity is the stock.
std::int64_t stock_of(const SentState& state) {
    if (state.skus.empty()) return state.quantity;
    std::int64_t sum = 0;
    for (const SentSku& sku : state.skus)
        sum += sku.quantity;
    return sum;
}

// The item price the copy's SKUs allow: `wanted` when it lies within the
// prices of the SKUs in stock (of all of them when none is), else the
// lowest of those.
std::string item_price_inside(const SentState& state, const std::string& wanted) {
    // With SKUs at 10.00 (sold out), 12.00 and 15.00, the range is 12.00 to 15.00: a wanted 13.00
    // stays, while 11.00 and 20.00 both become 12.00.
    const bool any_in_stock = stock_of(state) > 0;
    const SentSku* lowest = nullptr;
    std::optional<std::int64_t> low, high;
    for (const SentSku& sku : state.skus) {
        const std::optional<std::int64_t> p = cents(sku.price);
        if ((any_in_stock && sku.quantity <= 0) || !p) continue;
        // Must come before `low` is updated, or no later SKU would ever be less than it. Of equal
        // prices the first SKU is kept.
        if (!low || *p < *low) lowest = &sku;
        low = low ? std::min(*low, *p) : *p;
        high = high ? std::max(*high, *p) : *p;
    }
    const std::optional<std::int64_t> w = cents(wanted);
    // Without a single usable SKU price, as for an item with no SKUs, the wanted price passes
    // through as it is.
    if (!low || (w && *w >= *low && *w <= *high)) return wanted;
    return lowest->price;
}

const char* sale_word(bool on_sale) {
    return on_sale ? "onsale" : "instock";
}

// Collects the plan while holding the copy's state. It refers to the caller's plan, which must
// outlive it, but owns its own copy of the sent state, so the ledger's record is not touched.
class Planner {
  public:
    Planner(const PublishedItem& published, SyncPlan& plan) : plan_(plan), state_(published.sent) {}

    void change(SyncChange::What what, std::string sku, std::string before, std::string after) {
        plan_.changes.push_back({what, std::move(sku), std::move(before), std::move(after)});
    }
    void note(SyncChange::What what, std::string sku, std::string before, std::string after) {
        plan_.notes.push_back({what, std::move(sku), std::move(before), std::move(after)});
    }
    // The step, made after the state has taken what it writes.
    void step(SyncStep s) {
        // A copy, so that later edits of the state leave the earlier steps' snapshots alone.
        s.after = state_;
        plan_.steps.push_back(std::move(s));
    }
    SentState& state() { return state_; }

  private:
    SyncPlan& plan_;
    SentState state_;
};

}  // namespace

SyncPlan plan_sync(const std::optional<ItemRecord>& source, const PublishedItem& published,
                   const SyncAsk& ask) {
    SyncPlan plan;
    Planner p(published, plan);
    const SentState& sent = published.sent;
    SentState& state = p.state();
    if (!source) {
        // Said every time; a change only while the copy is still on sale.
        if (sent.on_sale)
            p.change(SyncChange::What::source_gone, {}, sale_word(true), {});
        else
            p.note(SyncChange::What::source_gone, {}, sale_word(false), {});
        // Only the sale state is written for a gone source; stock and prices stay as last sent.
        if (sent.on_sale) {
            state.on_sale = false;
            state.delisted_by_program = true;
            p.step({SyncStep::Kind::delist, {}, 0, {}, {}});
        }
        return plan;
    }
    const bool source_on_sale = source->approve_status == "200" || source->approve_status == "100";

    // Stock and prices as they are to be, SKU by SKU.
    const std::vector<SourceSku> from = source_skus(*source);
    const bool prices = ask.fields != SyncFields::stock;
    std::vector<SkuQuantity> quantities;
    std::vector<PriceUpdate::SkuPrice> sku_prices;
    // Edits the Planner's state in place: after the loop it holds the stock and prices to be
    // reached, which stock_of and item_price_inside then read.
    for (SentSku& sku : state.skus) {
        const auto match = std::find_if(from.begin(), from.end(), [&](const SourceSku& s) {
            return s.properties == sku.properties;
        });
        // Unreadable stock leaves the copy's as it is.
        const std::int64_t quantity =
            match == from.end() ? 0 : match->quantity.value_or(sku.quantity);
        // A copy SKU that is already at 0 is not reported again on later syncs.
        if (match == from.end() && sku.quantity != 0)
            p.change(SyncChange::What::sku_gone, sku.properties, std::to_string(sku.quantity), "0");
        // A SKU whose source is gone keeps its last price; only its stock changes.
        const bool price_moves =
            prices && match != from.end() && !same_price(match->price, sku.price);
        // Without a number there is nothing to address a write to. The state keeps the SKU's old
        // stock too, so it still counts in the item's total.
        if (sku.target_sku_id.empty()) {
            if (quantity != sku.quantity || price_moves)
                p.note(SyncChange::What::sku_id_unknown, sku.properties, {}, {});
            continue;
        }
        if (quantity != sku.quantity) {
            // For a gone SKU the sku_gone change above already says it, so only the write is
            // queued.
            if (match != from.end())
                p.change(SyncChange::What::stock, sku.properties, std::to_string(sku.quantity),
                         std::to_string(quantity));
            quantities.push_back({sku.target_sku_id, quantity});
            sku.quantity = quantity;
        }
        if (price_moves) {
            // Reported before the state takes the new price, as `before` must be the old one.
            p.change(SyncChange::What::price, sku.properties, sku.price, match->price);
            sku_prices.push_back({sku.target_sku_id, match->price});
            sku.price = match->price;
        }
    }
    for (const SourceSku& s : from)
        if (std::none_of(sent.skus.begin(), sent.skus.end(),
                         [&](const SentSku& sku) { return sku.properties == s.properties; }))
            p.note(SyncChange::What::sku_missing, s.properties, {},
                   s.quantity ? std::to_string(*s.quantity) : std::string());

    std::optional<std::int64_t> item_quantity;
    // An item without SKUs takes its stock from the source's own number; an unreadable one leaves
    // the copy's as it is.
    if (sent.skus.empty()) {
        const std::int64_t quantity = whole(source->num).value_or(sent.quantity);
        if (quantity != sent.quantity) {
            p.change(SyncChange::What::stock, {}, std::to_string(sent.quantity),
                     std::to_string(quantity));
            item_quantity = quantity;
            state.quantity = quantity;
        }
    }
    state.quantity = stock_of(state);
    const std::int64_t stock = state.quantity;

    std::optional<std::string> item_price;
    if (prices) {
        // Uses the SKU prices and stock just worked out, not those last sent: a SKU selling out
        // now no longer holds the range open.
        const std::string wanted = item_price_inside(state, source->price);
        if (!same_price(wanted, sent.price)) {
            p.change(SyncChange::What::price, {}, sent.price, wanted);
            // Stays empty when the price does not move; the writes below test for that.
            item_price = wanted;
        }
    }
    const bool full_edit =
        ask.fields == SyncFields::all && ask.edit_digest != published.sent_digest;
    if (full_edit) p.change(SyncChange::What::content, {}, published.sent_digest, ask.edit_digest);

    // The writes, in their order: off sale before the stock can reach 0;
    // stock, prices and the edit; on sale again last, with its stock set.
    const bool sells = source_on_sale && stock > 0;
    SentState steps_state = sent;
    // After the swap `steps_state` holds the goal and `state`, a reference into the Planner, what
    // was sent. The later snapshots are therefore built up write by write instead of showing the
    // goal too early.
    std::swap(steps_state, state);  // `state` replays the writes from what was sent
    if (sent.on_sale && !sells) {
        p.change(SyncChange::What::sale_state, {}, sale_word(true), sale_word(false));
        state.on_sale = false;
        state.delisted_by_program = true;
        p.step({SyncStep::Kind::delist, {}, 0, {}, {}});
    }
    if (full_edit) {
        // The edit carries stock and prices: no separate writes for them.
        state.skus = steps_state.skus;
        state.quantity = steps_state.quantity;
        // The goal state never took the item price, so it comes from `item_price`.
        if (item_price) state.price = *item_price;
        p.step({SyncStep::Kind::full_edit, {}, 0, {}, {}});
    } else {
        // Each call gets its own step and its own snapshot. If a later call fails, the snapshot of
        // the last one that succeeded shows just the SKUs written so far.
        for (const std::vector<SkuQuantity>& call : quantity_calls(quantities)) {
            for (const SkuQuantity& q : call)
                for (SentSku& sku : state.skus)
                    if (sku.target_sku_id == q.sku_id) sku.quantity = q.quantity;
            // The total follows each call: SKUs going from 5 and 5 to 3 and 4 in two calls record
            // 8, then 7.
            state.quantity = stock_of(state);
            p.step({SyncStep::Kind::sku_stock, call, 0, {}, {}});
        }
        if (item_quantity) {
            state.quantity = *item_quantity;
            p.step({SyncStep::Kind::item_stock, {}, *item_quantity, {}, {}});
        }
        if (item_price || !sku_prices.empty()) {
            // When only SKU prices move, the item price goes along as last sent.
            PriceUpdate update{item_price.value_or(sent.price), sku_prices};
            for (const PriceUpdate::SkuPrice& price : sku_prices)
                for (SentSku& sku : state.skus)
                    if (sku.target_sku_id == price.sku_id) sku.price = price.price;
            // Read from `update` before it is moved into the step below.
            state.price = update.item_price;
            p.step({SyncStep::Kind::price, {}, 0, std::move(update), {}});
        }
    }
    // Cannot follow the delisting above in one plan, since that needs a copy that was on sale. A
    // copy taken off sale by other means has no delisted_by_program and stays off.
    if (!sent.on_sale && sent.delisted_by_program && sells) {
        p.change(SyncChange::What::sale_state, {}, sale_word(false), sale_word(true));
        state.on_sale = true;
        state.delisted_by_program = false;
        p.step({SyncStep::Kind::relist, {}, stock, {}, {}});
    }
    return plan;
}

}  // namespace corvena
