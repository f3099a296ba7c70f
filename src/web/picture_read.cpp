#include "picture_read.h"

#include "transfer_sink.h"

namespace corvena {
namespace {

Reply refused(ReplyError error) {
    Reply reply;
    reply.error = error;
    return reply;
}

// One read on a handle whose options are all at their defaults.
Reply read_with(CURL* h, std::string_view address, const PictureOptions& options) {
    Reply reply;
    set_followed_address(h, address);
    use_tls_trust(h);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);  // 4xx and 5xx end the read before the body
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    const int seconds =
        options.timeout_seconds > 0 ? options.timeout_seconds : default_picture_timeout_seconds;
    curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(seconds));
    TransferSink sink(options.cancel.get());
    sink.attach(h);
    const CURLcode code = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.error = sink.error_of(code);
    if (!reply.ok()) reply.detail = sink.detail();
    reply.headers = sink.header_block();
    if (code != CURLE_HTTP_RETURNED_ERROR) reply.body = sink.take_body();
    // The handle must not point at the sink once it is gone.
    curl_easy_reset(h);
    return reply;
}

}  // namespace

Reply read_picture_reply(std::string_view address, const PictureOptions& options) {
    const std::atomic<bool>* const cancel = options.cancel.get();
    if (cancel && *cancel) return refused(ReplyError::aborted);  // nothing is sent
    CurlEasy handle = make_curl_easy();
    if (!handle) return refused(ReplyError::other);
    return read_with(handle.get(), address, options);
}

std::string read_picture(std::string_view address, int timeout_seconds) {
    PictureOptions options;
    options.timeout_seconds = timeout_seconds;
    Reply reply = read_picture_reply(address, options);
    return reply.ok() ? std::move(reply.body) : std::string();
}

PictureClient::PictureClient() : handle_(make_curl_easy()) {
    // curl_easy_reset, after each read, keeps the open connections, the TLS
    // sessions and the share.
    if (handle_) use_shared_host_names(handle_.get());
}

Reply PictureClient::read(std::string_view address, const PictureOptions& options) {
    const std::atomic<bool>* const cancel = options.cancel.get();
    if (cancel && *cancel) return refused(ReplyError::aborted);  // nothing is sent
    if (!handle_) return refused(ReplyError::other);
    return read_with(handle_.get(), address, options);
}

}  // namespace corvena
