// Where one libcurl transfer puts its reply: the body (up to a limit), the
// header block, and the switches that end it early from another thread.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <string>

#include "curl_handles.h"
#include "reply.h"

namespace corvena {

// A body past this size counts as a failed read (ReplyError::too_large): a
// hostile server could otherwise fill the memory with an endless reply.
inline constexpr std::size_t default_body_limit = std::size_t{256} << 20;

// What a libcurl result code means for a reply, leaving aside the sink's own
// reasons (body limit, switches). An error status under CURLOPT_FAILONERROR
// is an answer like any other: the status tells it.
ReplyError reply_error_of(CURLcode code);

class TransferSink {
  public:
    // Either switch, when given and thrown, ends the transfer at libcurl's next
    // callback: `cancel` is the caller's (the reply then says aborted),
    // `abandon` the owner's when its caller stopped waiting (timed out). Both
    // must outlive the sink.
    explicit TransferSink(const std::atomic<bool>* cancel = nullptr,
                          const std::atomic<bool>* abandon = nullptr,
                          std::size_t body_limit = default_body_limit)
        : cancel_(cancel), abandon_(abandon), body_limit_(body_limit) {}
    TransferSink(const TransferSink&) = delete;
    TransferSink& operator=(const TransferSink&) = delete;

    // Routes the handle's body, headers and progress checks here.
    void attach(CURL* handle);
    void reset_for_next_hop();

    bool over_limit() const { return over_limit_; }
    bool stopped() const { return thrown(cancel_) || thrown(abandon_); }
    // The reply's error after curl_easy_perform returned `code`.
    ReplyError error_of(CURLcode code);
    const std::string& header_block() const { return headers_.text; }
    // libcurl's message for the last failed transfer, or "": for a CA file
    // of no use, its path and why (libcurl only says the file is bad).
    std::string detail() const;
    std::string take_body() { return std::move(body_); }

  private:
    static bool thrown(const std::atomic<bool>* flag) { return flag && flag->load(); }
    static size_t on_body(char* data, size_t size, size_t count, void* self);
    static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    const std::atomic<bool>* const cancel_;
    const std::atomic<bool>* const abandon_;
    const std::size_t body_limit_;
    std::string body_;
    HeaderBlock headers_;
    bool over_limit_ = false;
    char error_buffer_[CURL_ERROR_SIZE] = {};
    CURLcode code_ = CURLE_OK;  // of the last transfer, as error_of was given it
};

}  // namespace corvena
