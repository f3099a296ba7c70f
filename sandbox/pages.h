// What the stand-in marketplace answers: the credential document, gateway
// replies, item pages and shop search pages.
#pragma once

#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "catalog.h"

namespace corvena::sandbox {

struct AppPair;

// The document at "/app3.xml": a root with one child per app pair.
std::string credential_document(const std::vector<AppPair>& apps, const std::string& variant);

struct GatewayAnswer {
    std::string xml;  // UTF-8, compact, as the gateway sends it
};

// What the gateway says instead of the item, once a call is well formed.
struct GatewayFault {
    enum Kind {
        none,
        refuse,            // the pair may not call (a plain refusal)
        ban,               // "App Call Limited" for `ban_seconds` more seconds
        platform_failure,  // the platform's own passing failure ("isp." sub code)
    };
    Kind kind = none;
    int ban_seconds = 0;
};

// The item_get_response for one item.
std::string item_response(const SandboxItem& item);

// Checks the parameters and the MD5 signature of a gateway call and answers
// with an item_get_response (made by `item_reply`) or an error_response.
GatewayAnswer answer_gateway(
    const Catalog& catalog, const std::vector<AppPair>& apps,
    const std::multimap<std::string, std::string>& params, std::time_t now, GatewayFault fault,
    const std::function<std::string(const SandboxItem&)>& item_reply = item_response);

// An item page carrying itemId and a <title>.
std::string item_page(const SandboxItem& item);

inline constexpr int items_per_page = 40;

// A shop search page in the shop's template; `param` reads a query value.
// Served over TLS (`tls`), its item links are https and "//" addresses.
std::string search_page(const Catalog& catalog, int shop, const std::string& path,
                        const std::function<std::string(const char*)>& param, bool tls = false);

}  // namespace corvena::sandbox
