/*
 * Builds a form from the text parts and then the file part, sends it in one blocking libcurl
 * transfer, and turns the outcome into a Reply. Each call makes its own handle and form and frees
 * both on return, so no connection is kept for the next call.
 */
#include "post_multipart.h"

#include <algorithm>
#include <memory>

#include "curl_handles.h"
#include "transfer_sink.h"

namespace corvena {
namespace {

struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

}  // namespace

Reply post_multipart(std::string_view address, const std::vector<FormPart>& parts,
                     const FilePart& file, const MultipartOptions& options) {
    Reply reply;
    CurlEasy handle = make_curl_easy();
    if (!handle) {
        reply.error = ReplyError::other;
        return reply;
    }
    CURL* h = handle.get();
    // CURLOPT_MIMEPOST does not take ownership, so the form must live until curl_easy_perform
    // returns.
    const std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(h));
    if (!mime) {
        reply.error = ReplyError::other;
        return reply;
    }
    for (const FormPart& part : parts) {
        curl_mimepart* p = curl_mime_addpart(mime.get());
        curl_mime_name(p, part.name.c_str());
        // The explicit length lets values hold zero bytes; libcurl copies the data.
        curl_mime_data(p, part.value.data(), part.value.size());
    }
    curl_mimepart* p = curl_mime_addpart(mime.get());
    curl_mime_name(p, file.name.c_str());
    curl_mime_filename(p, file.file_name.c_str());
    // Without a type, libcurl picks one from the file name's extension.
    if (!file.content_type.empty()) curl_mime_type(p, file.content_type.c_str());
    curl_mime_data(p, file.bytes.data(), file.bytes.size());

    CurlHeaders headers;
    headers.add("Expect:");  // no wait for "100 Continue" before a picture
    // libcurl needs a terminated string, which a string_view does not promise.
    const std::string url(address);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    use_tls_trust(h);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
    curl_easy_setopt(h, CURLOPT_PROXY, "");  // direct, whatever http_proxy says
    // As the document client's phases: connection, then no byte moving for
    // one phase's length, and the whole exchange four phases' worth.
    const long timeout_ms = (options.timeout_seconds > 0 ? options.timeout_seconds : 90) * 1000L;
    // With timeout_seconds 0: 180 s to connect, 90 s without movement, 360 s overall.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 2 * timeout_ms);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, std::max(1L, timeout_ms / 1000));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 4 * timeout_ms);

    TransferSink sink;
    sink.attach(h);
    const CURLcode code = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
    // CURLOPT_FAILONERROR is not set here, so a 404 or 500 is no transfer failure and its body is
    // kept.
    reply.error = sink.error_of(code);
    if (!reply.ok()) reply.detail = sink.detail();
    reply.headers = sink.header_block();
    reply.body = sink.take_body();
    return reply;
}

}  // namespace corvena
