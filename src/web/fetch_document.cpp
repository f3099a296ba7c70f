#include "fetch_document.h"

#include <algorithm>

#include "curl_handles.h"
#include "reply_cookies.h"
#include "transfer_sink.h"

namespace corvena {

Reply fetch_document_reply(std::string_view address, const DocumentOptions& options) {
    Reply reply;
    CurlEasy handle = make_curl_easy();
    if (!handle) {
        reply.error = ReplyError::other;
        return reply;
    }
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
    use_tls_trust(h);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (!options.post_data.empty()) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, options.post_data.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(options.post_data.size()));
    }
    // Four phases of the same length: name resolution and connection share
    // libcurl's connect time-out (both phases' worth); sending and receiving
    // fail when no byte moves for one phase's length. A server that drips a
    // byte now and then moves bytes in every phase, so the whole exchange also
    // ends when all four phases' worth has passed.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 2 * timeout_ms);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, std::max(1L, timeout_ms / 1000));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 4 * timeout_ms);
    curl_easy_setopt(h, CURLOPT_PROXY, options.proxy.c_str());  // "" also ignores http_proxy
    if (!options.proxy.empty() && !options.proxy_user.empty()) {
        curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, options.proxy_user.c_str());
        curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, options.proxy_password.c_str());
    }

    TransferSink sink;
    sink.attach(h);
    const CURLcode code = curl_easy_perform(h);  // no connection, time-out, refused proxy
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.error = sink.error_of(code);
    if (!reply.ok()) reply.detail = sink.detail();
    reply.headers = sink.header_block();
    reply.body = sink.take_body();
    if (reply.ok() && options.reply_cookies)
        append_reply_cookies(reply.headers, *options.reply_cookies);
    return reply;
}

std::string fetch_document(std::string_view address, const DocumentOptions& options) {
    Reply reply = fetch_document_reply(address, options);
    return reply.ok() ? std::move(reply.body) : std::string();
}

}  // namespace corvena
