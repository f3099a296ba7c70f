// Reading picture addresses: a GET returning the body bytes. read_picture is
// the one-off read on a connection of its own; a PictureClient keeps its
// connections open from one read to the next.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "curl_handles.h"
#include "reply.h"

namespace corvena {

inline constexpr int default_picture_timeout_seconds = 90;

struct PictureOptions {
    int timeout_seconds = default_picture_timeout_seconds;  // the whole read; 0 or less means 90
    // Thrown (set to true) from any thread: the read ends at libcurl's next
    // callback, within about a second even on a stalled connection.
    std::shared_ptr<const std::atomic<bool>> cancel;
};

// The read as a value, on the calling thread. An error status (400 and up)
// ends the read before its body: the reply then has that status, no error and
// an empty body, so that an error page is never saved as a picture.
Reply read_picture_reply(std::string_view address, const PictureOptions& options = {});

// The body, or empty bytes on any failure, an HTTP error status or when the
// whole read takes longer than `timeout_seconds`.
std::string read_picture(std::string_view address,
                         int timeout_seconds = default_picture_timeout_seconds);

// Reads pictures as read_picture_reply does, the same requests byte for byte,
// but keeps each connection open for the next read to the same host (HTTP
// keep-alive), and resumes TLS sessions that any client of the process has
// made before, so that a worker's pictures do not each pay for a connection
// and a full handshake. One per thread: a client is used by one thread at a
// time. Copy deleted, move noexcept.
class PictureClient {
  public:
    PictureClient();
    PictureClient(PictureClient&&) noexcept = default;
    PictureClient& operator=(PictureClient&&) noexcept = default;

    Reply read(std::string_view address, const PictureOptions& options = {});

  private:
    CurlEasy handle_;  // its connection cache lives from one read to the next
};

}  // namespace corvena
