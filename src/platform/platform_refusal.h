// What the platform's error reply says about the credential pair that
// signed the request: nothing (an item reply), a plain refusal, a rate-limit
// ban with its length, or one of the platform's own passing failures.
#pragma once

#include "util/xml_document.h"

namespace corvena {

enum class RefusalKind {
    none,          // no message: the request is answered
    refused,       // any other message: the next pair is tried
    rate_limited,  // code 7 ("App Call Limited") or 8 (call frequency exceeded)
    transient,     // an "isp." sub code: the platform failed on its side
};

struct Refusal {
    RefusalKind kind = RefusalKind::none;
    int rest_seconds = 0;  // for `rate_limited`: how long the pair is banned
};

// A ban whose text gives no length rests the pair this long.
inline constexpr int default_ban_seconds = 60;

// Reads the reply's root: "msg" decides whether it is a refusal at all, as
// the copy job has always tested; "code", "sub_code" and "sub_msg" ("This
// ban will last for 71 more seconds") say which kind.
Refusal read_refusal(const XmlDocument& reply);

}  // namespace corvena
