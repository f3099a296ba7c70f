// The sign-in's loopback listener: a small HTTP server on 127.0.0.1 at a
// free port that catches the platform's redirect and answers the browser
// with a page saying the window can be closed.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/oauth_sign_in.h"

namespace corvena {

class LoopbackListener {
  public:
    // Listens for GET requests of `path`; port() is 0 when it could not.
    explicit LoopbackListener(std::string path);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const { return port_; }
    // The first redirect that came with a code or an error, waiting at most
    // `limit` or until `cancel`; a request with neither is answered 400.
    std::optional<SignInReturn> wait(std::chrono::milliseconds limit,
                                     const std::atomic<bool>* cancel);

  private:
    struct Server;
    std::unique_ptr<Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::optional<SignInReturn> back_;  // guarded by mutex_
};

}  // namespace corvena
