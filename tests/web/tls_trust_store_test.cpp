// The store TLS connections verify with holds every CA from the moment it is
// made: connections on many threads read it at once, so nothing may be added
// to it afterwards (as a folder lookup would, during verification).
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sandbox/tls_identity.h"
#include "support/temp_folder.h"
#include "util/file_io.h"
#include "web/tls_trust_store.h"

namespace corvena {
namespace {

struct StoreDeleter {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
using Store = std::unique_ptr<X509_STORE, StoreDeleter>;

bool holds(X509_STORE* store, X509* certificate) {
    STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store);
    for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
        X509* held = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i));
        if (held && X509_cmp(held, certificate) == 0) return true;
    }
    return false;
}

std::string hashed_name(X509* certificate) {
    char name[16];
    std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(certificate));
    return name;
}

TEST(TrustStore, HoldsTheBundleOrElseTheHashedFolderFromTheStart) {
    test::TempFolder folder;
    const sandbox::KeyedCertificate in_folder = sandbox::make_authority("Folder CA");
    const sandbox::KeyedCertificate unhashed = sandbox::make_authority("Unhashed CA");
    const sandbox::KeyedCertificate in_bundle = sandbox::make_authority("Bundle CA");
    const sandbox::KeyedCertificate extra = sandbox::make_authority("Extra CA");
    const std::string certs = folder.file("certs");
    ASSERT_TRUE(std::filesystem::create_directory(certs));
    ASSERT_TRUE(
        replace_whole_file(certs + "/" + hashed_name(in_folder.certificate()), in_folder.pem()));
    // Not a name the folder lookup would read, so not read here either.
    ASSERT_TRUE(replace_whole_file(certs + "/unhashed.pem", unhashed.pem()));
    const std::string bundle = folder.file("bundle.pem");
    ASSERT_TRUE(replace_whole_file(bundle, in_bundle.pem()));

    const struct {
        const char* name;
        std::string bundle;
        std::string directory;
        bool folder_read;  // else the bundle
    } cases[] = {
        {"a bundle and a folder: the bundle", bundle, certs, false},
        {"a folder alone", "", certs, true},
        {"a bundle that cannot be read, and a folder", folder.file("none.pem"), certs, true},
        {"a list of folders, the first missing", "", folder.file("none") + ":" + certs, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Store store(make_trust_store(c.bundle, c.directory, {extra.certificate()}));
        ASSERT_TRUE(store);
        EXPECT_EQ(holds(store.get(), in_folder.certificate()), c.folder_read);
        EXPECT_EQ(holds(store.get(), in_bundle.certificate()), !c.folder_read);
        EXPECT_FALSE(holds(store.get(), unhashed.certificate()));
        EXPECT_TRUE(holds(store.get(), extra.certificate()));
        // Nothing is left to look up later: every CA is an object of the store.
        EXPECT_EQ(sk_X509_OBJECT_num(X509_STORE_get0_objects(store.get())), 2);
    }
}

// Many connections verify against one store at once. Under ThreadSanitizer
// this fails when the store's CAs still have anything to work out on their
// first use (OpenSSL 3.0 writes a certificate's extensions unlocked).
TEST(TrustStore, IsOnlyReadWhileManyThreadsVerifyAgainstIt) {
    test::TempFolder folder;
    const sandbox::KeyedCertificate authority = sandbox::make_authority("Shared CA");
    const sandbox::KeyedCertificate server =
        sandbox::issue_server_certificate(authority, {"127.0.0.1"});
    const std::string bundle = folder.file("bundle.pem");
    ASSERT_TRUE(replace_whole_file(bundle, authority.pem()));
    const std::string server_pem = server.pem();
    constexpr int threads = 8;
    for (int round = 0; round < 10; ++round) {
        // Fresh from the file: nothing in it has been worked out yet.
        const Store store(make_trust_store(bundle, "", {}));
        ASSERT_TRUE(store);
        std::latch start(threads);
        std::atomic<int> verified{0};
        std::vector<std::thread> verifiers;
        for (int t = 0; t < threads; ++t)
            verifiers.emplace_back([&] {
                // Each connection has its own copy of the server's certificate.
                BIO* pem = BIO_new_mem_buf(server_pem.data(), static_cast<int>(server_pem.size()));
                X509* peer = PEM_read_bio_X509(pem, nullptr, nullptr, nullptr);
                BIO_free(pem);
                X509_STORE_CTX* context = X509_STORE_CTX_new();
                X509_STORE_CTX_init(context, store.get(), peer, nullptr);
                start.arrive_and_wait();  // all verify at the same moment
                if (X509_verify_cert(context) == 1) ++verified;
                X509_STORE_CTX_free(context);
                X509_free(peer);
            });
        for (std::thread& verifier : verifiers)
            verifier.join();
        EXPECT_EQ(verified.load(), threads);
    }
}

}  // namespace
}  // namespace corvena
