// Source items that change while the sandbox serves, so that a sync has
// something to follow: each round moves the stock, the price or the sale
// state of N catalog items (or, when asked by name, their title and
// description, or deletes them), drawn from a generator seeded from the
// catalog's seed (the same seed and rounds give the same moves). A moved
// item answers item.get, item.seller.get and the seller's listings with
// its new values and a new `modified`; a deleted item answers both reads
// with the platform's "item does not exist" and leaves the listings; every
// other route stays as it was.
//
// Rounds come when asked (move_round; the control endpoint of the server,
// "POST /sandbox/move-sources", answers only peers on 127.0.0.1 and is for
// tests and the demo) or, with the knobs, after every `reads_per_round`
// source reads. Safe from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "catalog.h"

namespace corvena::sandbox {

// The automatic rounds take the first three in turn; `content` and
// `deleted` come only when a round names them.
enum class SourceMove { stock, price, sale_state, content, deleted };

// "stock", "price", "sale", "content", "delete"; false for another name.
bool source_move_from_name(const std::string& name, SourceMove& move);
const char* source_move_name(SourceMove move);

struct MovedSource {
    std::string num_iid;
    SourceMove move = SourceMove::stock;
};

struct SourceMoveKnobs {
    // Items each automatic round moves; 0: no automatic rounds.
    std::atomic<int> items_per_round{0};
    // Source reads (item.get, item.seller.get) from one automatic round to the next.
    std::atomic<int> reads_per_round{0};
};

class SourceMoves {
  public:
    // `seed`: the catalog's.
    SourceMoves(const Catalog& catalog, std::uint64_t seed);

    SourceMoveKnobs& knobs() { return knobs_; }

    // One round: `count` distinct catalog items (at most all of them), each
    // moved in one way; all three ways in turn unless `only` names one.
    // Stock: every SKU's quantity drawn anew, all of them 0 one time in
    // four (sold out); price: every SKU's price moved by -20 % to +30 %,
    // the item price the lowest; sale state: on sale ↔ in the warehouse;
    // content: the title's first character moved to its end (its length
    // kept) and a paragraph added to the description; deleted: gone for
    // good (a deleted item is not drawn again).
    std::vector<MovedSource> move_round(int count, std::optional<SourceMove> only = std::nullopt);
    // Counts a source read; a round follows when the knobs say so.
    void count_read();
    // The item as it stands now, when it was moved.
    std::optional<SandboxItem> moved(const std::string& num_iid) const;
    bool deleted(const std::string& num_iid) const;
    long rounds() const;

  private:
    const Catalog& catalog_;
    SourceMoveKnobs knobs_;
    mutable std::mutex mutex_;
    std::mt19937_64 generator_;                 // guarded by mutex_
    std::map<std::string, SandboxItem> moved_;  // guarded by mutex_; by num_iid
    std::set<std::string> deleted_;             // guarded by mutex_
    long rounds_ = 0;                           // guarded by mutex_
    long reads_ = 0;                            // guarded by mutex_; since the last round
};

}  // namespace corvena::sandbox
