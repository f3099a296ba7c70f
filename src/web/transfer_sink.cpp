#include "transfer_sink.h"

#include "tls_trust.h"

namespace corvena {

ReplyError reply_error_of(CURLcode code) {
    switch (code) {
        case CURLE_OK:
        case CURLE_HTTP_RETURNED_ERROR:
            return ReplyError::none;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
        case CURLE_SSL_CONNECT_ERROR:
            return ReplyError::connection;
        case CURLE_OPERATION_TIMEDOUT:
            return ReplyError::timed_out;
        case CURLE_FILESIZE_EXCEEDED:
            return ReplyError::too_large;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return ReplyError::certificate;
        default:
            return ReplyError::other;
    }
}

void TransferSink::attach(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &TransferSink::on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &HeaderBlock::on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &headers_);
    // The progress callback also runs while nothing arrives (about once a
    // second), so a switch thrown on a stalled connection still ends it.
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &TransferSink::on_progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    // libcurl's default of 1 would leave on_progress uncalled.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    error_buffer_[0] = '\0';
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer_);
}

void TransferSink::reset_for_next_hop() {
    body_.clear();
    code_ = CURLE_OK;
    error_buffer_[0] = '\0';
    headers_.text.clear();
}

std::string TransferSink::detail() const {
    if (code_ == CURLE_SSL_CACERT_BADFILE)
        if (std::string fault = extra_cas_fault_text(); !fault.empty()) return fault;
    return error_buffer_;
}

ReplyError TransferSink::error_of(CURLcode code) {
    code_ = code;
    if (over_limit_) return ReplyError::too_large;
    // A switch ends the transfer through a callback; the codes say so.
    if (code == CURLE_WRITE_ERROR || code == CURLE_ABORTED_BY_CALLBACK) {
        if (thrown(cancel_)) return ReplyError::aborted;
        if (thrown(abandon_)) return ReplyError::timed_out;
    }
    return reply_error_of(code);
}

size_t TransferSink::on_body(char* data, size_t size, size_t count, void* self) {
    auto* sink = static_cast<TransferSink*>(self);
    const size_t bytes = size * count;
    if (sink->stopped()) return 0;  // ends the transfer at once
    // Checked before the append, so body_ never outgrows the limit. With a limit of 10 and 8 bytes
    // held, 2 more are stored, while 3 more end the transfer.
    if (sink->body_.size() + bytes > sink->body_limit_) {
        sink->over_limit_ = true;
        sink->body_ = {};  // the part is of no use and may be large
        return 0;
    }
    sink->body_.append(data, bytes);
    return bytes;
}

int TransferSink::on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero result makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which error_of traces
    // back to the switch.
    return static_cast<TransferSink*>(self)->stopped() ? 1 : 0;
}

}  // namespace corvena
