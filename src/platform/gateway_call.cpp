#include "gateway_call.h"

#include <ctime>

#include "util/gbk_text.h"
#include "util/percent_encoding.h"
#include "util/xml_text.h"
#include "web/fetch_page.h"

namespace corvena {
namespace {

constexpr int default_timeout_seconds = 90;

SignedRequest request_of(const GatewayTarget& target, const std::string& method,
                         const std::vector<ApiParam>& params) {
    SignedRequest request;
    request.gateway_host = target.gateway_host;
    request.app_key = target.shop.app.app_key;
    request.app_secret = target.shop.app.app_secret;
    request.session_key = target.shop.access_token;
    request.method = method;
    for (const ApiParam& p : params)
        request.params.push_back({p.key, gbk_to_utf8(p.value)});
    return request;
}

GatewayReply read_reply(const Reply& reply) {
    GatewayReply out;
    if (!reply.ok()) {
        out.error.kind = GatewayError::Kind::no_reply;
        out.error.transport = reply.error;
        return out;
    }
    // The gateway declares UTF-8; a reply without a declaration is read as UTF-8 too.
    if (!out.document.load(reply.body, true) || out.document.root() == 0) {
        out.error.kind = GatewayError::Kind::unreadable;
        out.error.msg = "HTTP " + std::to_string(reply.status);
        return out;
    }
    const XmlDocument& d = out.document;
    if (d.root_name() == "error_response" ||
        (!d.text_at("@1/code").empty() && !d.text_at("@1/msg").empty())) {
        out.error.kind = GatewayError::Kind::refused;
        out.error.code = decode_xml_entities(d.text_at("@1/code"));
        out.error.msg = decode_xml_entities(d.text_at("@1/msg"));
        out.error.sub_code = decode_xml_entities(d.text_at("@1/sub_code"));
        out.error.sub_msg = decode_xml_entities(d.text_at("@1/sub_msg"));
    }
    return out;
}

GatewayReply unsigned_call() {
    GatewayReply out;
    out.error.kind = GatewayError::Kind::refused;
    out.error.msg = gbk("缺少 App 的 key 或 secret");
    return out;
}

}  // namespace

std::string GatewayError::describe() const {
    switch (kind) {
        case Kind::none:
            return {};
        case Kind::no_reply:
            return gbk("淘宝接口没有回应（") + std::string(reply_error_text(transport)) + gbk("）");
        case Kind::unreadable:
            return gbk("淘宝接口的回应无法读取（") + msg + gbk("）");
        case Kind::refused:
            break;
    }
    std::string text = sub_msg.empty() ? msg : sub_msg;
    std::string codes = code;
    if (!sub_code.empty()) codes += (codes.empty() ? "" : " ") + sub_code;
    if (!codes.empty()) text += gbk("（") + codes + gbk("）");
    return text;
}

std::string reply_root(const std::string& method) {
    std::string name = method.starts_with("taobao.") ? method.substr(7) : method;
    for (char& c : name)
        if (c == '.') c = '_';
    return name + "_response";
}

GatewayReply call_gateway(const GatewayTarget& target, const std::string& method,
                          const std::vector<ApiParam>& params) {
    const std::vector<ApiParam> signed_ =
        signed_params(request_of(target, method, params), std::time(nullptr));
    if (signed_.empty()) return unsigned_call();
    std::string body;
    for (const ApiParam& p : signed_) {
        if (!body.empty()) body += '&';
        body += percent_encode(p.key) + "=" + percent_encode(p.value);
    }
    PageOptions options;
    options.method = "POST";
    options.post_data = std::move(body);
    options.extra_headers = "Content-Type: application/x-www-form-urlencoded;charset=utf-8\r\n";
    options.timeout_seconds =
        target.timeout_seconds > 0 ? target.timeout_seconds : default_timeout_seconds;
    return read_reply(fetch_reply(gateway_address(target.gateway_host), options));
}

GatewayReply call_gateway_with_file(const GatewayTarget& target, const std::string& method,
                                    const std::vector<ApiParam>& params, const FilePart& file) {
    const std::vector<ApiParam> signed_ =
        signed_params(request_of(target, method, params), std::time(nullptr));
    if (signed_.empty()) return unsigned_call();
    std::vector<FormPart> parts;
    for (const ApiParam& p : signed_)
        parts.push_back({p.key, p.value});
    MultipartOptions options;
    options.timeout_seconds =
        target.timeout_seconds > 0 ? target.timeout_seconds : default_timeout_seconds;
    return read_reply(post_multipart(gateway_address(target.gateway_host), parts, file, options));
}

GatewayReply call_method(const GatewayTarget& target, const std::string& method,
                         const std::vector<ApiParam>& params) {
    GatewayReply reply = call_gateway(target, method, params);
    if (reply.ok() && reply.document.root_name() != reply_root(method)) {
        reply.error.kind = GatewayError::Kind::unreadable;
        reply.error.msg = reply.document.root_name();
    }
    return reply;
}

std::string plain_text_at(const XmlDocument& document, const std::string& path) {
    return decode_xml_entities(document.text_at(path));
}

}  // namespace corvena
