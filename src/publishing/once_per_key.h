// What one key's first asker made, handed to every later asker of the key:
// a job asks the platform for a category's check, a schema or a picture's
// upload once, and no lock is held while it does.
#pragma once

#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>

namespace corvena {

template <typename T>
class OncePerKey {
  public:
    T get(const std::string& key, const std::function<T()>& make) {
        std::promise<T> promise;
        std::shared_future<T> future;
        bool mine = false;
        {
            std::lock_guard lock(mutex_);
            auto found = futures_.find(key);
            if (found == futures_.end()) {
                future = promise.get_future().share();
                futures_.emplace(key, future);
                mine = true;
            } else {
                future = found->second;
            }
        }
        if (mine) promise.set_value(make());
        return future.get();
    }

  private:
    std::mutex mutex_;
    std::map<std::string, std::shared_future<T>> futures_;  // guarded by mutex_
};

}  // namespace corvena
