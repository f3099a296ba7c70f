#include "platform_refusal.h"

#include <string>
#include <string_view>

namespace corvena {

namespace {

// The number of seconds that "... N more seconds" gives, or -1.
int ban_length(std::string_view text) {
    const std::size_t unit = text.find(" more second");
    if (unit == std::string_view::npos) return -1;
    std::size_t start = unit;
    while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9')
        --start;
    if (start == unit || unit - start > 6) return -1;  // no digits, or beyond any real ban
    return std::stoi(std::string(text.substr(start, unit - start)));
}

}  // namespace

Refusal read_refusal(const XmlDocument& reply) {
    if (reply.text_at("@1/msg").empty()) return {};
    const std::string code = reply.text_at("@1/code");
    if (code == "7" || code == "8") {
        int seconds = ban_length(reply.text_at("@1/sub_msg"));
        if (seconds < 0) seconds = ban_length(reply.text_at("@1/msg"));
        if (seconds < 0) seconds = default_ban_seconds;
        // A ban said to end now still rests the pair a moment, so that the
        // pair is not asked again at once.
        return {RefusalKind::rate_limited, seconds < 1 ? 1 : seconds};
    }
    if (reply.text_at("@1/sub_code").rfind("isp.", 0) == 0) return {RefusalKind::transient, 0};
    return {RefusalKind::refused, 0};
}

}  // namespace corvena
