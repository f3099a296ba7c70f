// What the sandbox's platform does when an app publishes into a seller's
// shop: categories, schemas, the picture space, freight templates, submit
// and edit (every rule checked, duplicates and foreign pictures refused),
// off the shelf, and the lookups by outer id. Published items become the
// shop's own, listed and read like the catalog's. Knobs refuse publishing
// or drop a submit's reply after the item was made.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "catalog.h"
#include "item_schemas.h"

namespace corvena::sandbox {

using Params = std::multimap<std::string, std::string>;

// The file part of a multipart call.
struct UploadedPart {
    std::string name;
    std::string file_name;
    std::string bytes;
};

struct PublishingKnobs {
    // Every publishing method answers code 11 (isv.permission-api-package-limit).
    std::atomic<bool> refuse_publishing{false};
    // The reply of this submit (counted from 1) is dropped once its item is
    // made, as when the connection breaks after the request went out; 0: never.
    std::atomic<int> drop_submit_reply{0};
    // The same for the stock, price and listing calls (counted from 1 over all of them).
    std::atomic<int> drop_update_reply{0};
    // The same for the edits (alibaba.item.edit.submit), once the edit is made.
    std::atomic<int> drop_edit_reply{0};
};

// The largest picture the picture space takes.
inline constexpr std::size_t max_upload_bytes = 3 * 1024 * 1024;

class Publishing {
  public:
    // `picture_base`: "http://127.0.0.1:PORT", where uploaded pictures are served.
    explicit Publishing(std::string picture_base);

    PublishingKnobs& knobs() { return knobs_; }

    // Whether a method is one of these.
    static bool handles(const std::string& method);

    struct Answer {
        std::string xml;
        bool drop_reply = false;
    };
    // The answer for the seller of `shop` (whose user id names picture
    // folders), once the call is signed and its session valid. Texts of
    // `params` are UTF-8, as they came.
    Answer answer(int shop, const std::string& user_id, const Params& params,
                  const UploadedPart* file);

    // The published items of a shop, and one by number (copies).
    std::vector<SandboxItem> items_of(int shop) const;
    std::optional<SandboxItem> find(const std::string& num_iid) const;
    // The bytes of an uploaded picture at this path, if it is one.
    std::optional<std::string> picture(const std::string& path) const;

    // For tests: pictures stored and items made so far.
    long uploads() const;
    // Pictures taken, the same bytes again counted each time.
    long upload_calls() const;
    long items_made() const;
    // Stock, price and listing calls received (taken or refused).
    long item_updates() const;
    // The same by "method num_iid".
    std::map<std::string, long> item_updates_by_call() const;

  private:
    long upload_calls_ = 0;  // guarded by mutex_
    struct Entry {
        SandboxItem item;
        SubmittedFields values;
    };
    std::string submit(int shop, const Params& params, bool& drop);
    std::string edit(int shop, const Params& params, bool& drop);
    // "" when the values may become an item of the shop (`self`: the item
    // being edited), else the error reply. Called with mutex_ held.
    std::string refusal(int shop, const SubmittedFields& values, const std::string& self) const;
    static SandboxItem item_of(int shop, const std::string& cid, const SubmittedFields& values);

    const std::string picture_base_;
    PublishingKnobs knobs_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry> items_;           // guarded by mutex_; by num_iid
    std::map<std::string, std::string> pictures_;  // guarded by mutex_; path → bytes
    std::map<std::string, int> picture_owner_;     // guarded by mutex_; address → shop
    std::map<int, int> folders_;                   // guarded by mutex_; shop → folders made
    long next_item_ = 0;                           // guarded by mutex_
    long submits_ = 0;                             // guarded by mutex_
    long edits_ = 0;                               // guarded by mutex_
    std::map<std::string, long> item_updates_;     // guarded by mutex_; by "method num_iid"
};

// A shop's freight templates: (id, name GBK).
std::vector<std::pair<std::string, std::string>> delivery_templates(int shop);

}  // namespace corvena::sandbox
