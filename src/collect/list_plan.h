// The plan the list readers work through: which shop or category, how many
// result pages, and how far the readers have come. One plan is current at a
// time and the next collection replaces it whole.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "workspace/workspace.h"

namespace corvena {

// How a plan's result pages are addressed: a whole shop, or a category
// given by its "scid=", by its "catId=" (or "category-"), or by the typed
// address itself.
enum class AddressKind { whole_shop, shop_category, catalogue_category, typed_address };

struct ListPlan {
    CollectionMode mode = CollectionMode::category;  // category or shop
    AddressKind address_kind = AddressKind::whole_shop;
    // The category's value (shop_category, catalogue_category), the typed
    // address (typed_address) or "".
    std::string category;
    std::string shop_host;
    std::string scheme = "http://";  // of the typed address; the shop's pages are read with it
    int page_count = 0;
    int pages_claimed = 0;  // guarded by the plan lock
    int pages_done = 0;     // guarded by the plan lock
};

// One claimed page: the plan it belongs to (even once replaced), a copy of
// what the reader needs, and the page number.
struct ClaimedPage {
    std::shared_ptr<ListPlan> plan;
    ListPlan copy;
    int number = 0;
};

// The current plan and its lock.
class PlanBoard {
  public:
    void replace(std::shared_ptr<ListPlan> plan);
    // The next page of the current plan; false when none is left.
    bool claim(ClaimedPage& page);
    // Counts the page as done; true for the page that completes its plan.
    bool finish(const ClaimedPage& page);
    // Claims fail from now on (the collector is going away).
    void close();
    // The current plan's counts, read under the lock.
    ListPlan snapshot() const;
    // Waits until the current plan's pages are all done (or there is no
    // plan, or the board is closed), at most `at_most`: true when they are.
    // Woken by the page that completes the plan, so that a caller learns of
    // the end at once instead of at its next look.
    bool wait_for_end(std::chrono::milliseconds at_most) const;

  private:
    bool ended() const;  // with mutex_ held
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::shared_ptr<ListPlan> current_;  // guarded by mutex_, with its counts
    bool closed_ = false;                // guarded by mutex_
};

}  // namespace corvena
