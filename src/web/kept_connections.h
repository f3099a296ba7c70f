// Connections kept open from one page exchange to the next, for a caller
// that makes many exchanges with one server (a copy worker's gateway calls).
// Each exchange still runs on a thread of its own, but on a libcurl handle
// taken from here; one that ends cleanly, its reply read whole, gives the
// handle back with its open connections and TLS sessions. An exchange that
// fails, is cut short or is abandoned by its caller keeps nothing here, so
// the next one never meets a connection left in the middle of a reply.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "curl_handles.h"

namespace corvena {

class KeptConnections {
  public:
    // At most `idle_limit` handles wait here between exchanges; more are
    // closed as they come back.
    explicit KeptConnections(std::size_t idle_limit = 1) : idle_limit_(idle_limit) {}
    KeptConnections(const KeptConnections&) = delete;
    KeptConnections& operator=(const KeptConnections&) = delete;

    // The handle given back last, its options at their defaults, or a new
    // one; null when libcurl has none to give.
    CurlEasy take();
    // A handle whose last transfer ended cleanly, for the next exchange.
    void give_back(CurlEasy handle);

  private:
    const std::size_t idle_limit_;
    std::mutex mutex_;
    std::vector<CurlEasy> idle_;  // guarded by mutex_
};

}  // namespace corvena
