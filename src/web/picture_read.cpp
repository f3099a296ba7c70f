#include "picture_read.h"

#include "curl_handles.h"
#include "transfer_sink.h"

namespace corvena {

Reply read_picture_reply(std::string_view address, const PictureOptions& options) {
    Reply reply;
    const std::atomic<bool>* const cancel = options.cancel.get();
    if (cancel && *cancel) {
        reply.error = ReplyError::aborted;  // nothing is sent
        return reply;
    }
    CurlEasy handle = make_curl_easy();
    if (!handle) {
        reply.error = ReplyError::other;
        return reply;
    }
    CURL* h = handle.get();
    set_followed_address(h, address);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);  // 4xx and 5xx end the read before the body
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    const int seconds =
        options.timeout_seconds > 0 ? options.timeout_seconds : default_picture_timeout_seconds;
    curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(seconds));
    TransferSink sink(cancel);
    sink.attach(h);
    const CURLcode code = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.error = sink.error_of(code);
    reply.headers = sink.header_block();
    if (code != CURLE_HTTP_RETURNED_ERROR) reply.body = sink.take_body();
    return reply;
}

std::string read_picture(std::string_view address, int timeout_seconds) {
    PictureOptions options;
    options.timeout_seconds = timeout_seconds;
    Reply reply = read_picture_reply(address, options);
    return reply.ok() ? std::move(reply.body) : std::string();
}

}  // namespace corvena
