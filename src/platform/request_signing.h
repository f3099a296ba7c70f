// Signed request addresses for the open platform's REST gateway.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace corvena {

struct ApiParam {
    std::string key;
    std::string value;
};

// The "fields" value of the item request, sent byte for byte (trailing blank
// and repeated names included).
extern const std::string_view ITEM_FIELDS;

struct SignedRequest {
    std::string gateway_host;  // host[:port] of the REST gateway, or with its scheme
    std::string app_key;
    std::string app_secret;
    std::string session_key;  // dropped when empty
    std::string format;       // "xml" when empty
    std::string sign_method;  // "md5" when empty
    std::string method;
    std::vector<ApiParam> params;
};

// "http://" + gateway host + "/router/rest?" + the sorted query + "&sign=" +
// MD5 (a gateway host that carries "http://" or "https://" stands without
// the added "http://"); empty when the key or the secret is empty. The time stamp is China
// time (UTC+8), which the gateway checks, whatever the computer's zone.
std::string signed_request_address(const SignedRequest& request);
std::string signed_request_address(const SignedRequest& request, std::time_t now);

// The request's parameters and the common ones, sorted by key, empty ones
// left out, and "sign" last: the signature over exactly these bytes (texts
// as they stand: callers that send UTF-8 convert first). Empty when the key
// or the secret is empty.
std::vector<ApiParam> signed_params(const SignedRequest& request, std::time_t now);

// "http://" + gateway host + "/router/rest" (a host with its scheme keeps it).
std::string gateway_address(std::string_view gateway_host);

// The taobao.item.get address for one item number.
std::string item_get_address(std::string_view gateway_host, std::string_view num_iid,
                             std::string_view app_key, std::string_view app_secret);

// "2011-03-07 09:05:03" in China time for a moment.
std::string china_time_stamp(std::time_t moment);

}  // namespace corvena
