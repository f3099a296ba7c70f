#include "fetch_document.h"

#include <atomic>

#include "curl_handles.h"
#include "reply_cookies.h"
#include "transfer_sink.h"

namespace corvena {

std::string fetch_document(std::string_view address, const DocumentOptions& options) {
    CurlEasy handle = make_curl_easy();
    if (!handle) return {};
    CURL* h = handle.get();
    const std::string method = options.method.empty() ? "GET" : options.method;
    const std::string referer = options.referer.empty() ? std::string(address) : options.referer;
    const long timeout_ms = options.timeout_seconds != 0 ? options.timeout_seconds * 1000L : 15000L;

    CurlHeaders headers;
    // This client spells the header "Referrer" and sends no "Referer".
    headers.add("Referrer: " + referer);
    headers.add(
        "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
        "application/x-shockwave-flash, application/vnd.ms-excel, "
        "application/vnd.ms-powerpoint, application/msword, */*");
    headers.add("Accept-Language: zh-cn");
    headers.add("Content-Type: application/x-www-form-urlencoded");  // on every method
    if (!options.cookies.empty()) headers.add("Cookie: " + options.cookies);
    headers.add("Expect:");

    set_followed_address(h, address);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (!options.post_data.empty()) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, options.post_data.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(options.post_data.size()));
    }
    // Four phases of the same length: name resolution and connection share
    // libcurl's connect time-out (both phases' worth); sending and receiving
    // fail when no byte moves for one phase's length.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 2 * timeout_ms);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, std::max(1L, timeout_ms / 1000));
    curl_easy_setopt(h, CURLOPT_PROXY, options.proxy.c_str());  // "" also ignores http_proxy
    if (!options.proxy.empty() && !options.proxy_user.empty()) {
        curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, options.proxy_user.c_str());
        curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, options.proxy_password.c_str());
    }

    const std::atomic<bool> never_abort{false};
    TransferSink sink(never_abort);
    sink.attach(h);
    if (curl_easy_perform(h) != CURLE_OK) return {};  // no connection, time-out, refused proxy
    if (options.reply_cookies) append_reply_cookies(sink.header_block(), *options.reply_cookies);
    return sink.take_body();
}

}  // namespace corvena
