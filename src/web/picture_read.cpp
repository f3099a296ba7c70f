#include "picture_read.h"

#include <atomic>

#include "address.h"
#include "curl_handles.h"
#include "transfer_sink.h"

namespace corvena {

std::string read_picture(std::string_view address, int timeout_seconds) {
    CurlEasy handle = make_curl_easy();
    if (!handle) return {};
    CURL* h = handle.get();
    const std::string url = parser_safe_url(escape_spaces(address));
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);  // 4xx and 5xx read as failures
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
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
