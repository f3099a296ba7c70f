/*
 * Keeps changed source items as an overlay on a catalog it does not write to: a moved item lives
 * as a full copy in a map, a deleted one as its number in a set. A round draws items at random and
 * edits their copies; readers then look an item up by number, and counting reads can itself set
 * off a round. One mutex guards the generator, the overlay and the counters, so a lookup sees a
 * round either not begun or finished.
 */
#include "source_moves.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <set>

#include "util/gbk_text.h"

namespace corvena::sandbox {
namespace {

// Pads the cents to two digits, so 1205 gives 12.05 and 1250 gives 12.50. Expects an amount of 0
// or more.
std::string price_text(long long cents) {
    const long long rest = cents % 100;
    return std::to_string(cents / 100) + (rest < 10 ? ".0" : ".") + std::to_string(rest);
}

// Rounds instead of truncating: 19.99 * 100 lies just below 1999 in floating point and would lose
// a cent.
long long cents_of(const std::string& price) {
    return std::llround(text_to_number(price) * 100);
}

}  // namespace

// Compares with source_move_name, so each spelling is kept in one place. A new move must also join
// this list to be found; `move` is untouched on false.
bool source_move_from_name(const std::string& name, SourceMove& move) {
    for (const SourceMove m : {SourceMove::stock, SourceMove::price, SourceMove::sale_state,
                               SourceMove::content, SourceMove::deleted})
        if (name == source_move_name(m)) {
            move = m;
            return true;
        }
    return false;
}

const char* source_move_name(SourceMove move) {
    switch (move) {
        case SourceMove::stock:
            return "stock";
        case SourceMove::price:
            return "price";
        case SourceMove::sale_state:
            return "sale";
        case SourceMove::content:
            return "content";
        case SourceMove::deleted:
            return "delete";
    }
    return "";
}

SourceMoves::SourceMoves(const Catalog& catalog, std::uint64_t seed)
    : catalog_(catalog), generator_(seed ^ 0x4D4F5645ULL) {}

std::vector<MovedSource> SourceMoves::move_round(int count, std::optional<SourceMove> only) {
    const std::vector<SandboxItem>& items = catalog_.items();
    std::vector<MovedSource> done;
    const std::string now =
        china_seconds_text(static_cast<long long>(std::time(nullptr)) + 8 * 3600);
    std::lock_guard lock(mutex_);
    ++rounds_;
    std::set<std::size_t> chosen;
    // Deleted items leave the total, so the loop below can find enough others and end: 10 items
    // with 3 deleted and a count of 20 give 7. A negative count counts as 0.
    const std::size_t wanted =
        std::min(items.size() - deleted_.size(), static_cast<std::size_t>(std::max(0, count)));
    while (chosen.size() < wanted) {
        const std::size_t at = generator_() % items.size();
        if (deleted_.contains(items[at].num_iid) || !chosen.insert(at).second) continue;
        const SandboxItem& original = items[at];
        // Only the first move copies the catalog's item; later rounds go on from the copy, so
        // changes add up.
        SandboxItem& item = moved_.try_emplace(original.num_iid, original).first->second;
        // Relies on the order of the enumerators: 0, 1 and 2 are stock, price and sale state, and
        // the fourth item is stock again.
        const SourceMove move = only ? *only : static_cast<SourceMove>(done.size() % 3);
        if (move == SourceMove::stock) {
            const bool sold_out = generator_() % 4 == 0;
            long long sum = 0;
            for (SandboxSku& sku : item.skus) {
                const long long q = sold_out ? 0 : static_cast<long long>(generator_() % 60);
                sku.quantity = std::to_string(q);
                sum += q;
            }
            item.num = std::to_string(
                item.skus.empty() ? (sold_out ? 0 : static_cast<long long>(generator_() % 300))
                                  : sum);
        } else if (move == SourceMove::price) {
            // -20 % to +30 %, never below one cent.
            const long long percent = 80 + static_cast<long long>(generator_() % 51);
            // One percentage serves the whole item, and the division drops fractions: 1999 cents
            // at 85 % become 1699.
            auto moved_price = [&](const std::string& p) {
                return price_text(std::max(1LL, cents_of(p) * percent / 100));
            };
            long long lowest = -1;
            for (SandboxSku& sku : item.skus) {
                sku.price = moved_price(sku.price);
                lowest = lowest < 0 ? cents_of(sku.price) : std::min(lowest, cents_of(sku.price));
            }
            item.price = lowest < 0 ? moved_price(item.price) : price_text(lowest);
        } else if (move == SourceMove::content) {
            // GBK: a first byte of 0x81 or more starts a two-byte character.
            const std::size_t first =
                item.title.size() > 1 && static_cast<unsigned char>(item.title[0]) >= 0x81 ? 2 : 1;
            if (item.title.size() > first)
                item.title = item.title.substr(first) + item.title.substr(0, first);
            item.desc += "<p>" + std::to_string(rounds_) + "</p>";
        } else if (move == SourceMove::deleted) {
            // The copy stays in moved_, so moved() still finds a deleted item and a caller has to
            // ask deleted() as well.
            deleted_.insert(item.num_iid);
        } else {
            const bool on_sale = item.approve_status == "onsale";
            item.approve_status = on_sale ? "instock" : "onsale";
            item.banner = on_sale ? "for_shelved" : "";
        }
        item.modified = now;
        done.push_back({item.num_iid, move});
    }
    return done;
}

void SourceMoves::count_read() {
    const int per_round = knobs_.reads_per_round.load();
    const int items = knobs_.items_per_round.load();
    if (per_round <= 0 || items <= 0) return;
    {
        // The lock ends with this block because move_round takes the same non-recursive mutex.
        // Resetting the counter under it lets just one of several concurrent readers start the
        // round.
        std::lock_guard lock(mutex_);
        if (++reads_ < per_round) return;
        reads_ = 0;
    }
    move_round(items);
}

std::optional<SandboxItem> SourceMoves::moved(const std::string& num_iid) const {
    std::lock_guard lock(mutex_);
    const auto found = moved_.find(num_iid);
    if (found == moved_.end()) return std::nullopt;
    return found->second;
}

bool SourceMoves::deleted(const std::string& num_iid) const {
    std::lock_guard lock(mutex_);
    return deleted_.contains(num_iid);
}

long SourceMoves::rounds() const {
    std::lock_guard lock(mutex_);
    return rounds_;
}

}  // namespace corvena::sandbox
