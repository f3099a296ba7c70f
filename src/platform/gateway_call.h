// One signed call of the gateway made for a shop: a POST of the form
// (application/x-www-form-urlencoded;charset=utf-8, texts as UTF-8, signed
// as every request is, the shop's token as "session"), or a multipart POST
// whose file part stays out of the signature. The reply is read as XML;
// a refusal is a value with the platform's code, msg, sub_code and sub_msg.
#pragma once

#include <string>
#include <vector>

#include "platform/own_shop_item_source.h"
#include "platform/request_signing.h"
#include "util/xml_document.h"
#include "web/post_multipart.h"
#include "web/reply.h"

namespace corvena {

// Whom a call is made for.
struct GatewayTarget {
    std::string gateway_host;  // host[:port], or with its scheme
    ShopAccess shop;           // the app that signs, and the shop's token
    int timeout_seconds = 0;   // per phase; 0: 90
};

struct GatewayError {
    enum class Kind {
        none,
        no_reply,    // the exchange failed: a write may or may not have been made
        unreadable,  // an answer that is no gateway reply (an error page): the same doubt
        refused,     // the platform's error reply
    };
    Kind kind = Kind::none;
    std::string code;  // GBK, as the platform wrote them
    std::string msg;
    std::string sub_code;
    std::string sub_msg;
    ReplyError transport = ReplyError::none;  // for no_reply

    bool ok() const { return kind == Kind::none; }
    // Whether a write call may have been carried out all the same.
    bool outcome_unknown() const { return kind == Kind::no_reply || kind == Kind::unreadable; }
    // GBK, for the report: the sub_msg (else msg) with the codes, or why no reply came.
    std::string describe() const;
};

struct GatewayReply {
    XmlDocument document;  // the reply, GBK; its root is "<method>_response"
    GatewayError error;
    bool ok() const { return error.ok(); }
};

// `params` are GBK texts; they go out as UTF-8 and are signed as sent.
GatewayReply call_gateway(const GatewayTarget& target, const std::string& method,
                          const std::vector<ApiParam>& params);

// The same as a multipart POST with `file` beside the signed text parts.
GatewayReply call_gateway_with_file(const GatewayTarget& target, const std::string& method,
                                    const std::vector<ApiParam>& params, const FilePart& file);

// The reply root a method answers with: "taobao." dropped, dots as
// underscores, "_response" added ("alibaba.item.publish.submit" →
// "alibaba_item_publish_submit_response").
std::string reply_root(const std::string& method);

// call_gateway, where a reply without an error whose root is not the
// method's counts as unreadable.
GatewayReply call_method(const GatewayTarget& target, const std::string& method,
                         const std::vector<ApiParam>& params);

// A reply's text as plain text: the document keeps entities as they stand.
std::string plain_text_at(const XmlDocument& document, const std::string& path);

}  // namespace corvena
