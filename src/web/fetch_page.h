// One HTTP exchange with a web server, run on a thread of its own while the
// caller waits at most a time-out. fetch_reply says what came back or why
// nothing did; fetch_page is the page client's own form of it, which gives the body or
// empty bytes and leaves deciding what that means to the caller.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "kept_connections.h"
#include "reply.h"

namespace corvena {

struct PageOptions {
    std::string method;     // "GET" or "POST" in any letter case; empty means GET
    std::string post_data;  // body of a POST
    std::string cookies;    // a Cookie header value; when given, the shared store is off
    std::string* reply_cookies = nullptr;  // receives "name=value; ..." on success
    std::string proxy;                     // host:port of an HTTP proxy; empty means direct
    int timeout_seconds = 0;               // 0 means 90
    std::string extra_headers;             // lines each ending "\r\n"
    std::string user_name;
    std::string password;
    std::string* reply_headers = nullptr;  // receives the raw reply header block on success
    bool use_system_cookie_store = false;
    // Thrown (set to true) by the caller from any thread: the exchange ends at
    // libcurl's next callback, within about a second even on a stalled
    // connection, and the caller's wait ends too. Shared, because the exchange
    // thread may outlive the caller.
    std::shared_ptr<const std::atomic<bool>> cancel;
    // Where the exchange takes its connection from and leaves it open for the
    // next (kept_connections.h); null: a new connection, closed at the end.
    // What is sent is the same either way.
    std::shared_ptr<KeptConnections> connections;
};

// The exchange as a value. Redirects are followed as browsers do: 303, and
// 301/302 after a POST, go on as a GET without the body (and without its
// Content-Type and Content-Length lines); 307/308 keep method and body. User
// name, password and the caller's cookies (`cookies`, and Cookie or
// Authorization lines of `extra_headers`) go only to the first address's
// scheme, host and port. reply_cookies and reply_headers are not written:
// `headers` holds the final reply's header block.
Reply fetch_reply(std::string_view address, const PageOptions& options = {});

// Whether fetch_page gives this reply's body and writes its outputs. The page
// client counts an exchange as successful whatever its send and reads did (a cut
// connection gives a shortened body); only a refused method, a body past its
// limit, a time-out (the caller's wait, or libcurl's own) and a cancel make it
// fail.
bool page_delivered(const Reply& reply);

// The reply body (error pages included), or empty bytes.
std::string fetch_page(std::string_view address, const PageOptions& options = {});

inline constexpr std::string_view page_user_agent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

}  // namespace corvena
