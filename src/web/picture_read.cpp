#include "picture_read.h"

#include <atomic>

#include "curl_handles.h"
#include "transfer_sink.h"

namespace corvena {

std::string read_picture(std::string_view address, int timeout_seconds) {
    CurlEasy handle = make_curl_easy();
    if (!handle) return {};
    CURL* h = handle.get();
    set_followed_address(h, address);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);  // 4xx and 5xx read as failures
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(
        h, CURLOPT_TIMEOUT,
        static_cast<long>(timeout_seconds > 0 ? timeout_seconds : default_picture_timeout_seconds));
    const std::atomic<bool> never_abort{false};
    TransferSink sink(never_abort);
    sink.attach(h);
    if (curl_easy_perform(h) != CURLE_OK) return {};
    return sink.take_body();
}

}  // namespace corvena
