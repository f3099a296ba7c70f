/*
 * Scans a raw header block line by line and extends `collected`, so repeated calls accumulate
 * cookies.
 */
#include "reply_cookies.h"

#include "curl_handles.h"
#include "util/gbk_text.h"

namespace corvena {

void append_reply_cookies(std::string_view header_block, std::string& collected) {
    if (!contains_text(header_block, "Set-Cookie")) return;
    for_each_header_line(header_block, [&collected](std::string_view line) {
        if (!contains_text(line, "Set-Cookie") || text_between(line, "=", ";").empty()) return;
        if (!collected.empty()) collected += "; ";
        // "Set-Cookie: a=1; Path=/" adds "a=1"; attributes after the first ";" are dropped.
        collected += trim_text(text_between(line, "Set-Cookie:", ";"));
    });
}

}  // namespace corvena
