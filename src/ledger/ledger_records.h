// What the ledger holds, per target shop (its user id): the items published
// into it and where they came from, what was last sent for each, submits
// that went out without a reply, the pictures uploaded into it; and, for
// every shop, the nick and user id it had, and each app's calls per day.
// Texts are byte strings kept exactly as given (GBK, UTF-8 or binary).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvena {

// Where a published item was read: the pool's item.get, or the owner's
// own shop through item.seller.get.
enum class SourceKind { pooled_item_get = 1, own_shop = 2 };

struct SourceItem {
    SourceKind kind = SourceKind::pooled_item_get;
    std::string shop;    // own shop: the source shop's user id; item.get: ""
    std::string number;  // its num_iid
    bool operator==(const SourceItem&) const = default;
};

// One SKU as last sent, matched to its source by its sale properties.
struct SentSku {
    std::string properties;     // "pid:vid;pid:vid"
    std::string source_sku_id;  // "" when not known
    std::string target_sku_id;  // "" until read back from the target
    std::string price;          // as sent, "12.30"
    std::int64_t quantity = 0;
    bool operator==(const SentSku&) const = default;
};

// What the target item was last given: what a later sync compares with.
struct SentState {
    std::string price;  // the item price as sent
    std::int64_t quantity = 0;
    bool on_sale = false;              // false: in the warehouse (仓库中)
    bool delisted_by_program = false;  // taken off sale by this program, not the owner
    std::vector<SentSku> skus;
    // The copy's SKUs were read from the shop (their numbers, or that it has
    // none) since it was last published or edited whole.
    bool skus_read = false;
    bool operator==(const SentState&) const = default;
};

struct PublishedItem {
    SourceItem source;
    std::string source_modified;  // the source item's `modified` when it was read
    std::string sent_digest;      // digest of what was sent, to tell an edit from none
    std::string target_number;    // the target item's num_iid / item_id
    std::string target_outer_id;
    SentState sent;
    // Seconds since 1970 (UTC) by the ledger's clock; set by the ledger.
    std::int64_t published_at = 0;
    std::int64_t updated_at = 0;  // the last submit or edit
    std::int64_t in_step_at = 0;  // the last time what was sent was recorded
};

enum class SubmitKind { publish = 1, edit = 2 };

// A submit that went out and whose reply has not been recorded: until it
// is resolved, the item must be looked up in the target shop (by its outer
// id, else its title) before anything is sent for it again.
struct PendingSubmit {
    SourceItem source;
    SubmitKind kind = SubmitKind::publish;
    std::string target_number;  // an edit's item; "" for a publish
    std::string outer_id;
    std::string title;
    std::string digest;        // of what this submit sends
    std::int64_t sent_at = 0;  // set by the ledger
};

// What begin_submit found.
enum class SubmitClaim {
    claimed,            // recorded as pending: send it now
    already_pending,    // an earlier submit is unresolved: look it up first
    already_published,  // a publish of an item the shop already holds
};

// What the ledger knew of a nick when a job checked it.
enum class ShopIdentity {
    first_seen,  // the nick was new: it is now tied to this user id
    same,        // the nick has this user id, as before
    other_user,  // the nick belongs to another user id in the ledger
};

// The answer to "may I make one more call today?".
struct CallPermit {
    bool allowed = false;
    std::int64_t calls_today = 0;  // counted today, this call included when allowed
    std::string day;               // the Beijing day, "2025-03-01"
    bool day_spent = false;        // the platform said the day's calls are spent
};

}  // namespace corvena
