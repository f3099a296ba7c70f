#include "kept_connections.h"

namespace corvena {

CurlEasy KeptConnections::take() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            CurlEasy handle = std::move(idle_.back());
            idle_.pop_back();
            return handle;
        }
    }
    return make_curl_easy();
}

void KeptConnections::give_back(CurlEasy handle) {
    if (!handle) return;
    // The options point at the finished exchange's sink and header list;
    // the reset keeps the connections, the TLS sessions and the share.
    // A kept handle is given the shared store's "" cookie file on every call;
    // libcurl keeps each such name in a list that the reset drops without
    // freeing, so the list is freed here first (the shared jar stays).
    curl_easy_setopt(handle.get(), CURLOPT_COOKIEFILE, nullptr);
    curl_easy_reset(handle.get());
    std::unique_lock lock(mutex_);
    if (idle_.size() < idle_limit_) {
        idle_.push_back(std::move(handle));
        return;
    }
    lock.unlock();
    handle.reset();  // closes its connections outside the lock
}

}  // namespace corvena
