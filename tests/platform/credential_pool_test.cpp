#include "platform/credential_pool.h"

#include <gtest/gtest.h>

#include "sandbox/marketplace.h"
#include "support/raw_http_server.h"
#include "util/gbk_text.h"

namespace corvena {
namespace {

TEST(CredentialPool, LoadsEveryChildInOrder) {
    sandbox::SandboxOptions options;
    options.catalog.items = 4;
    options.credential_variant = "missing-secret";
    sandbox::Marketplace market(options);
    const CredentialPool pool = load_credential_pool(market.host_settings().service_base);
    ASSERT_EQ(pool.size(), 3);
    EXPECT_EQ(pool.entry(1).app_key, "10001");
    EXPECT_EQ(pool.entry(1).app_secret, "sandbox-secret-1");
    // A pair without a secret keeps its place with an empty one. Were it dropped, the third child
    // would move to number 2 and the check below would fail.
    EXPECT_EQ(pool.entry(2).app_secret, "");
    EXPECT_EQ(pool.entry(3).app_key, "10003");
}

// An empty pool says why, in the words the front ends put after the failure
// text; a pool with pairs says nothing.
TEST(CredentialPool, EmptyWhenTheDocumentYieldsNoPairAndSaysWhy) {
    using Failure = CredentialLoad::Failure;
    const struct {
        const char* variant;
        Failure failure;
        const char* reason;  // its start (UTF-8); libcurl's words may follow
    } cases[] = {
        {"empty-root", Failure::not_a_document, "不是预定信息文件"},
        {"error-page", Failure::http_status, "HTTP 状态 500"},
        {"pairs", Failure::none, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        sandbox::SandboxOptions options;
        options.catalog.items = 4;
        options.credential_variant = c.variant;
        sandbox::Marketplace market(options);
        CredentialLoad outcome;
        outcome.failure = Failure::other;  // every call says its own outcome
        const CredentialPool pool =
            load_credential_pool(market.host_settings().service_base, &outcome);
        EXPECT_EQ(pool.empty(), c.failure != Failure::none);
        EXPECT_EQ(outcome.failure, c.failure);
        EXPECT_EQ(gbk_to_utf8(outcome.reason_text()), c.reason);
    }
    // Both sides of the error statuses: a 399 reply is read as a document,
    // a 400 one never, though its page were well formed with a child.
    for (const long status : {399L, 400L}) {
        test::RawHttpServer server([status](const test::RawRequest&) {
            return test::RawHttpServer::reply(static_cast<int>(status),
                                              status == 400 ? "<html><body>Bad</body></html>" : "");
        });
        CredentialLoad outcome;
        EXPECT_TRUE(load_credential_pool(server.base() + "/service", &outcome).empty());
        EXPECT_EQ(outcome.failure, status == 400 ? Failure::http_status : Failure::not_a_document)
            << status;
        EXPECT_EQ(outcome.status, status);
    }
    CredentialLoad nowhere;
    EXPECT_TRUE(load_credential_pool("http://127.0.0.1:1/service", &nowhere).empty());
    EXPECT_EQ(nowhere.failure, Failure::connection);
    EXPECT_TRUE(gbk_to_utf8(nowhere.reason_text()).starts_with("无法连接：")) << nowhere.detail;
}

}  // namespace
}  // namespace corvena
