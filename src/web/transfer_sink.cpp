#include "transfer_sink.h"

namespace corvena {

namespace {
std::atomic<std::uint64_t> oversized_bodies{0};
}  // namespace

std::uint64_t oversized_body_count() {
    return oversized_bodies.load();
}

void TransferSink::attach(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &TransferSink::on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &HeaderBlock::on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &headers_);
    // The progress callback also runs while nothing arrives (about once a
    // second), so an abandoned exchange on a stalled connection still ends.
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &TransferSink::on_progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
}

void TransferSink::reset_for_next_hop() {
    body_.clear();
    headers_.text.clear();
}

size_t TransferSink::on_body(char* data, size_t size, size_t count, void* self) {
    auto* sink = static_cast<TransferSink*>(self);
    const size_t bytes = size * count;
    if (sink->abort_) return 0;  // ends the transfer at once
    if (sink->body_.size() + bytes > sink->body_limit_) {
        if (!sink->over_limit_) ++oversized_bodies;
        sink->over_limit_ = true;
        return 0;
    }
    sink->body_.append(data, bytes);
    return bytes;
}

int TransferSink::on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<TransferSink*>(self)->abort_ ? 1 : 0;
}

}  // namespace corvena
