/*
 * Both tests start an in-process sandbox server, load the pool from the service address it
 * reports, and compare the result with the document variant the server was told to hand out.
 * Nothing is mocked, so fetching and parsing are tested together.
 */
#include "platform/credential_pool.h"

#include <gtest/gtest.h>

#include "sandbox/marketplace.h"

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

TEST(CredentialPool, EmptyWhenTheDocumentYieldsNoPair) {
    for (const char* variant : {"empty-root", "error-page"}) {
        sandbox::SandboxOptions options;
        options.catalog.items = 4;
        options.credential_variant = variant;
        sandbox::Marketplace market(options);
        EXPECT_TRUE(load_credential_pool(market.host_settings().service_base).empty()) << variant;
    }
    // Expects no listener on port 1, so here the fetch itself fails.
    EXPECT_TRUE(load_credential_pool("http://127.0.0.1:1/service").empty());
}

}  // namespace
}  // namespace corvena
