#include "tls_trust.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "curl_handles.h"

namespace corvena {
namespace {

// The certificates of one file. Never freed: a handle made while it was the
// setting may still connect with it at any later time, on any thread.
struct TrustedCas {
    std::vector<X509*> certificates;  // empty when the file gave none
};

struct TrustSetting {
    std::mutex mutex;
    const TrustedCas* current = nullptr;  // guarded by mutex; null: the system store alone
    std::vector<std::unique_ptr<TrustedCas>> every;  // guarded by mutex; keeps them reachable
};

TrustSetting& setting() {
    static TrustSetting* const instance = new TrustSetting();  // outlives exiting threads
    return *instance;
}

std::unique_ptr<TrustedCas> read_cas(const std::string& pem_file) {
    auto cas = std::make_unique<TrustedCas>();
    std::FILE* file = std::fopen(pem_file.c_str(), "rb");
    if (!file) return cas;
    while (X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr))
        cas->certificates.push_back(certificate);
    std::fclose(file);
    return cas;
}

// Runs as each TLS connection is set up, after libcurl has put the system
// store's CAs into the context: the extra ones join them.
CURLcode add_trusted_cas(CURL*, void* ssl_context, void* data) {
    const auto* cas = static_cast<const TrustedCas*>(data);
    if (cas->certificates.empty()) return CURLE_SSL_CACERT_BADFILE;
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_context));
    for (X509* certificate : cas->certificates)
        X509_STORE_add_cert(store, certificate);  // a certificate already there is no error
    return CURLE_OK;
}

}  // namespace

void set_extra_trusted_cas(const std::string& pem_file) {
    std::unique_ptr<TrustedCas> cas = pem_file.empty() ? nullptr : read_cas(pem_file);
    TrustSetting& s = setting();
    std::lock_guard lock(s.mutex);
    s.current = cas.get();
    if (cas) s.every.push_back(std::move(cas));
}

void use_tls_trust(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    const TrustedCas* cas;
    {
        TrustSetting& s = setting();
        std::lock_guard lock(s.mutex);
        cas = s.current;
    }
    if (!cas) return;
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &add_trusted_cas);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, const_cast<TrustedCas*>(cas));
}

}  // namespace corvena
