#include "request_signing.h"

#include <cctype>
#include <cstdio>

#include "util/md5_hex.h"
#include "util/system.h"
#include "web/address.h"

namespace corvena {

const std::string_view ITEM_FIELDS =
    "prop_img.url,prop_img.properties,item_img.url,desc,title,cid,price,num,post_fee,input_str,"
    "input_pids,seller_cids,props,input_pids,input_str,property_alias,sku,outer_id,approve_status,"
    "has_discount,has_invoice,has_warranty,has_showcase,valid_thru,list_time,modified,delist_time,"
    "postage_id,location,freight_payer,post_fee,express_fee,ems_fee,has_warranty,item_weight,"
    "item_size,features ";

namespace {

bool key_greater(const std::string& a, const std::string& b) {
    // Byte-wise unsigned; a prefix sorts first (std::string compares as unsigned char).
    return a.compare(b) > 0;
}

// The cast to unsigned char matters: std::toupper is undefined for negative values, which a plain
// char can hold.
std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// The moment is shifted by 8 hours and then split as UTC, so the computer's own zone never enters.
// Moment 0 gives "1970-01-01 08:00:00".
std::string china_time_stamp(std::time_t moment) {
    const std::time_t china = moment + 8 * 3600;
    const std::tm t = sys::utc_time(china);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return buffer;
}

std::string signed_request_address(const SignedRequest& request) {
    return signed_request_address(request, std::time(nullptr));
}

std::vector<ApiParam> signed_params(const SignedRequest& request, std::time_t now) {
    if (request.app_key.empty() || request.app_secret.empty()) return {};
    std::vector<ApiParam> params = request.params;
    params.push_back({"app_key", request.app_key});
    params.push_back({"format", request.format.empty() ? "xml" : request.format});
    params.push_back({"sign_method", request.sign_method.empty() ? "md5" : request.sign_method});
    params.push_back({"v", "2.0"});
    params.push_back({"method", request.method});
    params.push_back({"session", request.session_key});
    params.push_back({"timestamp", china_time_stamp(now)});

    // The exchange sort: equal keys are never swapped with each other directly.
    for (std::size_t i = 0; i < params.size(); ++i)
        for (std::size_t j = i + 1; j < params.size(); ++j)
            if (key_greater(params[i].key, params[j].key)) std::swap(params[i], params[j]);
    std::erase_if(params, [](const ApiParam& p) { return p.key.empty() || p.value.empty(); });

    std::string sign_text = request.app_secret;
    for (const ApiParam& p : params) {
        sign_text += p.key;
        sign_text += p.value;
    }
    sign_text += request.app_secret;
    params.push_back({"sign", upper(md5_hex(sign_text))});
    return params;
}

std::string gateway_address(std::string_view gateway_host) {
    // A gateway host written with its scheme keeps it; a bare one is http.
    const std::string host(gateway_host);
    return (has_web_scheme(host) ? host : "http://" + host) + "/router/rest";
}

std::string signed_request_address(const SignedRequest& request, std::time_t now) {
    const std::vector<ApiParam> params = signed_params(request, now);
    if (params.empty()) return {};
    std::string query;
    for (const ApiParam& p : params) {
        if (!query.empty()) query += '&';
        query += p.key;
        query += '=';
        query += p.value;
    }
    return gateway_address(request.gateway_host) + "?" + query;
}

std::string item_get_address(std::string_view gateway_host, std::string_view num_iid,
                             std::string_view app_key, std::string_view app_secret) {
    SignedRequest request;
    request.gateway_host = std::string(gateway_host);
    request.app_key = std::string(app_key);
    request.app_secret = std::string(app_secret);
    request.format = "xml";
    request.sign_method = "md5";
    request.method = "taobao.item.get";
    // session_key is left empty, so an item request goes out without a session.
    request.params = {{"fields", std::string(ITEM_FIELDS)}, {"num_iid", std::string(num_iid)}};
    return signed_request_address(request);
}

}  // namespace corvena
