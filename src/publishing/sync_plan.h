// What a sync does to one published item: the source as read now (after
// the owner's price and stock rules), set against what the ledger says was
// last sent, gives the writes that bring the copy in step, in the order
// they are to be made, each with what the ledger records once it succeeded.
// Pure: any thread.
//
// The rules it keeps: an unchanged item gets no write; a copy is never left
// on sale with nothing in stock (a source that is gone, off sale or sold out
// takes it off sale first, before its stock goes to 0); it goes on sale
// again only when this program took it off and the source sells again, and
// only after its stock is set; SKUs are matched by their sale properties; a
// source SKU that the copy lacks is only said, and a copy SKU whose source
// SKU is gone is set to 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/item_record.h"
#include "ledger/ledger_records.h"
#include "platform/item_updates.h"

namespace corvena {

// What a sync is asked to keep in step. Stock and the sale state always;
// prices with `price` and `all`; everything else (a full edit) with `all`.
enum class SyncFields { stock, price, all };

struct SyncAsk {
    SyncFields fields = SyncFields::stock;
    // With `all`: the digest of what a full edit would send now, set
    // against the one the ledger holds (PublishedItem::sent_digest).
    std::string edit_digest;
};

// One difference between the source and the copy, for the report line.
struct SyncChange {
    enum class What {
        source_gone,     // before: the copy's "onsale" / "instock"; a note once off sale
        sale_state,      // "onsale" / "instock" of the source, against the copy's
        stock,           // of the item ("" sku) or of one SKU
        price,           // the same
        content,         // a full edit: the digests
        sku_gone,        // a copy SKU whose source SKU is gone: set to 0
        sku_missing,     // (a note) a source SKU the copy lacks: after is its stock
        sku_id_unknown,  // (a note) a copy SKU whose number the ledger lacks: left as it is
    };
    What what = What::stock;
    std::string sku;  // the SKU's properties; "" for the item
    std::string before;
    std::string after;
    bool operator==(const SyncChange&) const = default;
};

struct SyncStep {
    enum class Kind {
        sku_stock,   // taobao.skus.quantity.update of `skus` (at most 20)
        item_stock,  // taobao.item.quantity.update of `quantity`
        price,       // alibaba.item.edit.fastupdate of `prices`
        full_edit,   // alibaba.item.edit.schema.get + alibaba.item.edit.submit
        delist,      // taobao.item.update.delisting
        relist,      // taobao.item.update.listing with `quantity`
    };
    Kind kind = Kind::sku_stock;
    std::vector<SkuQuantity> skus;
    std::int64_t quantity = 0;
    PriceUpdate prices;
    // What the ledger records (record_sent) once this write succeeded:
    // every step before it and this one applied.
    SentState after;
};

struct SyncPlan {
    std::vector<SyncChange> changes;  // what differs and is written
    // Differences no write of the sync mends (sku_missing, sku_id_unknown,
    // a gone source whose copy is off sale already):
    // said every time, and no reason to count the item as changed.
    std::vector<SyncChange> notes;
    std::vector<SyncStep> steps;  // in the order they are to be made
    // Nothing differs that the sync was asked to follow.
    bool unchanged() const { return changes.empty(); }
};

// `source`: the item read now, after apply_item_rules; nothing when the
// source is gone (its read said the item does not exist). An approve_status
// of "200" is on sale; the reply's own word for any other state (as
// "instock") is off sale; none at all ("100": the reply did not say) counts
// as on sale, so that a reply short of the field never takes a copy off sale.
SyncPlan plan_sync(const std::optional<ItemRecord>& source, const PublishedItem& published,
                   const SyncAsk& ask);

}  // namespace corvena
