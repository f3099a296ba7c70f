// Cookies of a reply, as "name=value" pairs joined by "; ".
#pragma once

#include <string>
#include <string_view>

namespace corvena {

// Appends the cookies of every "Set-Cookie" line of a raw header block to
// `collected`: a cookie counts when it has a value followed by ";".
void append_reply_cookies(std::string_view header_block, std::string& collected);

}  // namespace corvena
