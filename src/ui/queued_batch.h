// Items handed over from any thread to the window thread in batches: the
// first item since the last take schedules one flush, which takes them all.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <mutex>
#include <utility>
#include <vector>

namespace corvena::ui {

template <typename Item>
class QueuedBatch {
  public:
    // Adds an item; queues `flush` on `receiver`'s thread unless one is queued.
    template <typename Flush>
    void add(Item item, QObject* receiver, Flush flush) {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(item));
        if (queued_) return;
        queued_ = true;
        QMetaObject::invokeMethod(receiver, std::move(flush), Qt::QueuedConnection);
    }
    std::vector<Item> take() {
        std::lock_guard lock(mutex_);
        queued_ = false;
        return std::exchange(pending_, {});
    }

  private:
    std::mutex mutex_;
    std::vector<Item> pending_;  // guarded by mutex_
    bool queued_ = false;        // guarded by mutex_
};

}  // namespace corvena::ui
