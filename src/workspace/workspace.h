// What the operator sees and the workers share: the item list, the log, the
// package location and the collection mode. One per program window (and one
// per test).
#pragma once

#include <mutex>
#include <string>

#include "item_list.h"
#include "log.h"
#include "package_location.h"

namespace corvena {

// "单品", "列表" or "店铺" (GBK), or empty until the operator first chooses.
class CollectionMode {
  public:
    std::string get() const {
        std::lock_guard lock(mutex_);
        return mode_;
    }
    void set(std::string mode) {
        std::lock_guard lock(mutex_);
        mode_ = std::move(mode);
    }

  private:
    mutable std::mutex mutex_;
    std::string mode_;  // guarded by mutex_
};

struct Workspace {
    ItemList items;
    Log log;
    PackageLocation package;
    CollectionMode collection_mode;
};

}  // namespace corvena
