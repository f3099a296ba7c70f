// What one exchange of the web layer gave: the reply, or why there is none.
// Failures are values here; the callers' empty results are made from them at
// the edges (fetch_page, read_picture, fetch_document).
#pragma once

#include <string>
#include <string_view>

namespace corvena {

enum class ReplyError {
    none,            // the server answered (any status, error pages included)
    connection,      // no connection, name not resolved, or sending or receiving broke
    timed_out,       // a time-out of the transfer, or the caller's wait, ran out
    too_large,       // the body passed its limit
    certificate,     // the server's certificate was not accepted
    aborted,         // the caller's cancel switch was thrown
    refused_method,  // a method this client does not send; nothing was sent
    other,
};

struct Reply {
    long status = 0;  // of the final reply; 0 when none came
    // The final reply's body. After a failure it may hold the part that came
    // before it, so callers look at `error` first; never the part of a body
    // past its limit.
    std::string body;
    std::string headers;  // the final reply's status line and header lines, each ending "\r\n"
    ReplyError error = ReplyError::none;
    // libcurl's own words for a failure ("SSL certificate problem: certificate
    // has expired"), for logs; empty when it said nothing.
    std::string detail;
    bool ok() const { return error == ReplyError::none; }
};

// A short English word or phrase for logs and the terminal ("timed out").
std::string_view reply_error_text(ReplyError error);

}  // namespace corvena
