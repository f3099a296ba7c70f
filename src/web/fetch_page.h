// One HTTP exchange with a web server, run on a thread of its own while the
// caller waits at most a time-out. Any failure gives empty bytes and nothing
// else; deciding what that means is the caller's business.
#pragma once

#include <string>
#include <string_view>

namespace corvena {

struct PageOptions {
    std::string method;     // "GET" or "POST" in any letter case; empty means GET
    std::string post_data;  // body of a POST
    std::string cookies;    // a Cookie header value; when given, the shared store is off
    std::string* reply_cookies = nullptr;  // receives "name=value; ..." on success
    std::string proxy;                     // host:port of an HTTP proxy; empty means direct
    int timeout_seconds = 0;               // 0 means 90
    bool keep_responsive = false;          // no window loop in this process: a plain wait
    std::string extra_headers;             // lines each ending "\r\n"
    std::string user_name;
    std::string password;
    std::string* reply_headers = nullptr;  // receives the raw reply header block on success
    bool use_system_cookie_store = false;
};

// The reply body (error pages included), or empty bytes.
std::string fetch_page(std::string_view address, const PageOptions& options = {});

inline constexpr std::string_view page_user_agent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

}  // namespace corvena
