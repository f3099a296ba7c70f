// What the operator sees and the workers share: the item list, the log, the
// package location and the collection mode. One per program window (and one
// per test).
#pragma once

#include <atomic>

#include "item_list.h"
#include "log.h"
#include "package_location.h"

namespace corvena {

// How an address is read: one item page ("单品"), one category of a shop
// ("列表") or a whole shop ("店铺"); `none` until the operator first chooses.
enum class CollectionMode { none, single_item, category, shop };

struct Workspace {
    ItemList items;
    Log log;
    PackageLocation package;
    std::atomic<CollectionMode> collection_mode{CollectionMode::none};
};

}  // namespace corvena
