// Where one libcurl transfer puts its reply: the body (up to a limit), the
// header block, and an abort switch that the owner of the transfer can throw
// from another thread.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "curl_handles.h"

namespace corvena {

// A body past this size counts as a failed read: a hostile server could
// otherwise fill the memory with an endless reply.
inline constexpr std::size_t default_body_limit = std::size_t{256} << 20;

// How many replies this process has dropped for passing their body limit,
// so that a caller can say so once.
std::uint64_t oversized_body_count();

class TransferSink {
  public:
    explicit TransferSink(const std::atomic<bool>& abort,
                          std::size_t body_limit = default_body_limit)
        : abort_(abort), body_limit_(body_limit) {}
    TransferSink(const TransferSink&) = delete;
    TransferSink& operator=(const TransferSink&) = delete;

    // Routes the handle's body, headers and progress checks here.
    void attach(CURL* handle);
    void reset_for_next_hop();

    bool over_limit() const { return over_limit_; }
    const std::string& header_block() const { return headers_.text; }
    std::string take_body() { return std::move(body_); }

  private:
    static size_t on_body(char* data, size_t size, size_t count, void* self);
    static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    const std::atomic<bool>& abort_;
    const std::size_t body_limit_;
    std::string body_;
    HeaderBlock headers_;
    bool over_limit_ = false;
};

}  // namespace corvena
