// A synchronous HTTP exchange on the calling thread with its own fixed header
// set, a time-out per phase and an overall limit of all four phases together.
// Used for the credential document.
#pragma once

#include <string>
#include <string_view>

#include "reply.h"

namespace corvena {

struct DocumentOptions {
    std::string method;                    // "GET" when empty
    std::string post_data;                 // the body handed to the send step
    std::string cookies;                   // a Cookie header when not empty
    std::string* reply_cookies = nullptr;  // reply cookies are appended to it
    std::string proxy;                     // host:port; no proxy when empty
    int timeout_seconds = 0;               // per phase; 0 means 15; the whole exchange 4 times that
    std::string proxy_user;
    std::string proxy_password;
    std::string referer;  // the address itself when empty
};

// The exchange as a value; reply_cookies is appended to only when it is ok().
Reply fetch_document_reply(std::string_view address, const DocumentOptions& options = {});

// The reply body (error pages included), or empty bytes on failure.
std::string fetch_document(std::string_view address, const DocumentOptions& options = {});

}  // namespace corvena
