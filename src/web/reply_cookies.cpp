#include "reply_cookies.h"

#include "util/gbk_text.h"

namespace corvena {

void append_reply_cookies(std::string_view header_block, std::string& collected) {
    if (!contains_text(header_block, "Set-Cookie")) return;
    std::size_t pos = 0;
    while (pos < header_block.size()) {
        std::size_t end = header_block.find("\r\n", pos);
        if (end == std::string_view::npos) end = header_block.size();
        const std::string_view line = header_block.substr(pos, end - pos);
        pos = end + 2;
        if (!contains_text(line, "Set-Cookie")) continue;
        if (text_between(line, "=", ";").empty()) continue;
        if (!collected.empty()) collected += "; ";
        collected += trim_text(text_between(line, "Set-Cookie:", ";"));
    }
}

}  // namespace corvena
