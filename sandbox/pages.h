// What the stand-in marketplace answers: the credential document, gateway
// replies, item pages and shop search pages.
#pragma once

#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "catalog.h"

namespace corvena::sandbox {

struct AppPair;
class OwnShops;
struct UploadedPart;

// The document at "/app3.xml": a root with one child per app pair.
std::string credential_document(const std::vector<AppPair>& apps, const std::string& variant);

struct GatewayAnswer {
    std::string xml;          // UTF-8, compact, as the gateway sends it
    bool drop_reply = false;  // the connection breaks before the answer goes out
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
// The item_seller_get_response: the same item elements, only those that
// `fields` asks for ("sku" gives skus, "item_img.url" item_imgs).
std::string item_seller_response(const SandboxItem& item, const std::string& fields);

// <name>text</name> with the GBK text escaped and written in UTF-8.
std::string element(std::string_view name, std::string_view gbk_text);
// The gateway's error reply.
std::string error_response(int code, std::string_view msg, std::string_view sub_code,
                           std::string_view sub_msg);

// Checks the parameters and the MD5 signature of a gateway call and answers
// with an item_get_response (made by `item_reply`), a seller's method's
// reply (by `own_shops`, when given) or an error_response. A multipart
// call's file part (`file`) is no parameter: it is not signed.
GatewayAnswer answer_gateway(
    const Catalog& catalog, const std::vector<AppPair>& apps,
    const std::multimap<std::string, std::string>& params, std::time_t now, GatewayFault fault,
    const std::function<std::string(const SandboxItem&)>& item_reply = item_response,
    OwnShops* own_shops = nullptr, const UploadedPart* file = nullptr);

// An item page carrying itemId and a <title>.
std::string item_page(const SandboxItem& item);

inline constexpr int items_per_page = 40;

// A shop search page in the shop's template; `param` reads a query value.
// Served over TLS (`tls`), its item links are https and "//" addresses.
std::string search_page(const Catalog& catalog, int shop, const std::string& path,
                        const std::function<std::string(const char*)>& param, bool tls = false);

}  // namespace corvena::sandbox
