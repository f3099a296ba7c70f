/*
 * Makes gateway calls against small local HTTP servers and a sandbox marketplace, and checks both
 * what goes out and how the answer is judged. A raw server captures one request so that its form
 * and signature can be worked out again independently, then canned answers show which failures
 * leave a write's outcome unknown. The last test sends a picture over TLS, where the trusted
 * authority has to be set before the calls are made.
 */
#include "platform/gateway_call.h"

#include <gtest/gtest.h>

#include <mutex>

#include "platform/publishing_calls.h"
#include "sandbox/marketplace.h"
#include "support/raw_http_server.h"
#include "util/gbk_text.h"
#include "util/md5_hex.h"
#include "web/tls_trust.h"

namespace corvena {
namespace {

using test::RawHttpServer;
using test::RawReply;
using test::RawRequest;

// The port is part of the host text, so calls reach the test's own server. The key, secret and
// token are fixed because the expected signature is computed from them.
GatewayTarget target_at(int port) {
    GatewayTarget t;
    t.gateway_host = "127.0.0.1:" + std::to_string(port);
    t.shop = {"nick", {"10001", "secret"}, "token-1"};
    t.timeout_seconds = 5;
    return t;
}

TEST(GatewayCall, SendsAUtf8FormSignedAsSent) {
    // The handler runs on the server's side while this thread waits inside call_gateway, so the
    // captured request is shared and locked in both places.
    std::mutex mutex;
    RawRequest seen;
    RawHttpServer server([&](const RawRequest& r) {
        std::lock_guard lock(mutex);
        seen = r;
        return RawHttpServer::reply(200,
                                    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><x_response/>");
    });
    const GatewayReply reply = call_gateway(target_at(server.port()), "taobao.x",
                                            {{"title", gbk("标题 & =")}, {"empty", ""}});
    EXPECT_TRUE(reply.ok()) << reply.error.describe();
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen.request_line(), "POST /router/rest HTTP/1.1");
    EXPECT_EQ(seen.header("Content-Type"), "application/x-www-form-urlencoded;charset=utf-8");
    // UTF-8 bytes, percent-encoded; the empty value left out; signed over the decoded values.
    const std::string title = "%E6%A0%87%E9%A2%98%20%26%20%3D";
    // The ampersands on both sides pin the whole value, so a title with extra bytes at either end
    // would not match.
    EXPECT_NE(seen.body.find("&title=" + title + "&"), std::string::npos) << seen.body;
    EXPECT_EQ(seen.body.find("empty="), std::string::npos);
    EXPECT_NE(seen.body.find("&session=token-1&"), std::string::npos);
    // 10 is the length of "timestamp=", so this points at the first character of the value. The
    // time is taken from the request because it differs from run to run.
    const std::size_t stamp = seen.body.find("timestamp=") + 10;
    // "2024-01-01%2000%3A00%3A00" as signed: "2024-01-01 00:00:00".
    const std::string plain = replace_all(
        replace_all(seen.body.substr(stamp, seen.body.find('&', stamp) - stamp), "%20", " "), "%3A",
        ":");
    // The secret stands at both ends, with the parameters between them in alphabetical order, each
    // name followed directly by its value. The empty parameter is absent here just as in the body.
    const std::string sign_text =
        "secretapp_key10001formatxmlmethodtaobao.xsessiontoken-1sign_methodmd5" +
        std::string("timestamp") + plain + "title" + gbk_to_utf8(gbk("标题 & =")) + "v2.0secret";
    std::string sign = md5_hex(sign_text);
    // The expected signature is in upper case. The cast to unsigned char is needed because toupper
    // is undefined for negative values.
    for (char& c : sign)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(seen.body.ends_with("&sign=" + sign)) << seen.body;
}

// A refusal is a clear no, so the write was not made; an unreadable answer leaves that open. A
// code together with a msg counts as a refusal under either root, while a code alone is an
// ordinary value.
TEST(GatewayCall, WhatAnAnswerMeansForAWrite) {
    struct Case {
        const char* label;
        std::string answer;
        GatewayError::Kind kind;
        bool unknown;
    } cases[] = {
        {"an answer",
         "<?xml version=\"1.0\" encoding=\"utf-8\" ?><x_response><ok>1</ok></x_response>",
         GatewayError::Kind::none, false},
        {"a refusal",
         "<error_response><code>50</code><msg>Remote service "
         "error</msg><sub_code>isv.invalid-parameter"
         "</sub_code><sub_msg>title</sub_msg></error_response>",
         GatewayError::Kind::refused, false},
        {"a refusal under the method's root",
         "<x_response><code>7</code><msg>App Call Limited</msg></x_response>",
         GatewayError::Kind::refused, false},
        {"an answer whose first value is named code", "<x_response><code>A-1</code></x_response>",
         GatewayError::Kind::none, false},
        {"an empty answer", "", GatewayError::Kind::unreadable, true},
        {"an error page", "<html><body>502 Bad Gateway", GatewayError::Kind::unreadable, true},
    };
    for (const Case& c : cases) {
        // Each answer goes out with status 200, so the verdict can come only from the body.
        RawHttpServer server(
            [&](const RawRequest&) { return RawHttpServer::reply(200, c.answer); });
        const GatewayReply reply = call_gateway(target_at(server.port()), "taobao.x", {});
        EXPECT_EQ(reply.error.kind, c.kind) << c.label;
        EXPECT_EQ(reply.error.outcome_unknown(), c.unknown) << c.label;
    }
    // Nothing listening: no reply, and a write may or may not have been made.
    int closed_port = 0;
    {
        // Started only to obtain a real port number; once the block ends the server is gone and
        // the port no longer answers.
        RawHttpServer gone([](const RawRequest&) { return RawHttpServer::reply(200, ""); });
        closed_port = gone.port();
    }
    const GatewayReply none = call_gateway(target_at(closed_port), "taobao.x", {});
    EXPECT_EQ(none.error.kind, GatewayError::Kind::no_reply);
    EXPECT_TRUE(none.error.outcome_unknown());
    EXPECT_EQ(none.error.transport, ReplyError::connection);
}

TEST(GatewayCall, PicturesGoUpOverTlsWithTheTrustedAuthority) {
    if (!sandbox::tls_supported()) GTEST_SKIP() << "this sandbox serves http only";
    sandbox::SandboxOptions options = sandbox::over_tls();
    options.catalog.items = 4;
    sandbox::Marketplace market(options);
    // The authority is not part of GatewayTarget but set separately, and both requests below
    // depend on it.
    set_extra_trusted_cas(market.host_settings().ca_file);
    GatewayTarget t;
    t.gateway_host = market.host_settings().gateway_host;
    t.shop = {"nick", {"10001", "sandbox-secret-1"}, ""};
    t.timeout_seconds = 10;
    // The gateway answered over https (a session is missing: code 26), with its status.
    const PictureReply reply = upload_picture(t, "GIF89a....", "a.gif");
    // A plain post to the same address, made to look at the HTTP status on its own: the refusal
    // above is carried in the answer's body, under status 200.
    const Reply raw =
        post_multipart(gateway_address(t.gateway_host), {}, {"img", "a.gif", "", "x"});
    set_extra_trusted_cas("");
    EXPECT_EQ(reply.error.kind, GatewayError::Kind::refused) << reply.error.describe();
    EXPECT_EQ(reply.error.code, "26");
    EXPECT_EQ(raw.status, 200);
}

}  // namespace
}  // namespace corvena
