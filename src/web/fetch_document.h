// A synchronous HTTP exchange on the calling thread with its own fixed header
// set and a time-out per phase. Used for the credential document.
#pragma once

#include <string>
#include <string_view>

namespace corvena {

struct DocumentOptions {
    std::string method;                    // "GET" when empty
    std::string post_data;                 // the body handed to the send step
    std::string cookies;                   // a Cookie header when not empty
    std::string* reply_cookies = nullptr;  // reply cookies are appended to it
    std::string proxy;                     // host:port; no proxy when empty
    int timeout_seconds = 0;               // per phase; 0 means 15
    std::string proxy_user;
    std::string proxy_password;
    std::string referer;  // the address itself when empty
};

// The reply body (error pages included), or empty bytes on failure.
std::string fetch_document(std::string_view address, const DocumentOptions& options = {});

}  // namespace corvena
