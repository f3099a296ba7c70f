#include "tls_trust.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "curl_handles.h"

namespace corvena {
namespace {

// Where the system keeps its trusted CAs: the places libcurl was built to
// read; empty when it names none.
struct SystemStore {
    std::string bundle;
    std::string directory;
};

const SystemStore& system_store() {
    static const SystemStore store = [] {
        SystemStore found;
        const CurlEasy handle = make_curl_easy();
        char* text = nullptr;
        if (handle && curl_easy_getinfo(handle.get(), CURLINFO_CAINFO, &text) == CURLE_OK && text)
            found.bundle = text;
        text = nullptr;
        if (handle && curl_easy_getinfo(handle.get(), CURLINFO_CAPATH, &text) == CURLE_OK && text)
            found.directory = text;
        return found;
    }();
    return store;
}

// One trust setting: the extra CAs of a file, and the store every TLS
// connection verifies with. Never freed: a handle made while it was the
// setting may still connect with it at any later time, on any thread.
struct Trust {
    std::string file;                 // empty: the system store alone
    std::vector<X509*> certificates;  // of the file
    std::once_flag built;
    X509_STORE* store = nullptr;  // set once, by the first TLS connection

    bool unreadable() const { return !file.empty() && certificates.empty(); }

    // The system's CAs and the file's, read once for every connection of
    // the process: reading the system bundle costs far more than a handshake.
    X509_STORE* shared_store() {
        std::call_once(built, [this] {
            X509_STORE* made = X509_STORE_new();
            const SystemStore& system = system_store();
            if (!system.bundle.empty()) X509_STORE_load_file(made, system.bundle.c_str());
            if (!system.directory.empty()) X509_STORE_load_path(made, system.directory.c_str());
            if (system.bundle.empty() && system.directory.empty())
                X509_STORE_set_default_paths(made);
            for (X509* certificate : certificates)
                X509_STORE_add_cert(made, certificate);  // one already there is no error
            // As libcurl sets on the store it makes itself: a trusted
            // intermediate CA is an anchor of its own.
            X509_STORE_set_flags(made, X509_V_FLAG_PARTIAL_CHAIN);
            store = made;
        });
        return store;
    }
};

struct TrustSetting {
    std::mutex mutex;
    Trust* current = nullptr;                   // guarded by mutex
    std::vector<std::unique_ptr<Trust>> every;  // guarded by mutex; keeps them reachable
};

TrustSetting& setting() {
    static TrustSetting* const instance = [] {
        auto* made = new TrustSetting();  // outlives exiting threads
        made->every.push_back(std::make_unique<Trust>());
        made->current = made->every.back().get();
        return made;
    }();
    return *instance;
}

std::unique_ptr<Trust> read_trust(const std::string& pem_file) {
    auto trust = std::make_unique<Trust>();
    trust->file = pem_file;
    if (std::FILE* file = std::fopen(pem_file.c_str(), "rb")) {
        while (X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr))
            trust->certificates.push_back(certificate);
        std::fclose(file);
    }
    return trust;
}

// Runs as each TLS connection is set up: the context verifies with the
// setting's shared store.
CURLcode use_shared_store(CURL*, void* ssl_context, void* data) {
    auto* trust = static_cast<Trust*>(data);
    if (trust->unreadable()) return CURLE_SSL_CACERT_BADFILE;
    X509_STORE* store = trust->shared_store();
    if (!store) return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_context), store);
    return CURLE_OK;
}

}  // namespace

void set_extra_trusted_cas(const std::string& pem_file) {
    TrustSetting& s = setting();
    if (pem_file.empty()) {
        std::lock_guard lock(s.mutex);
        s.current = s.every.front().get();  // the system store alone, read once
        return;
    }
    std::unique_ptr<Trust> trust = read_trust(pem_file);
    std::lock_guard lock(s.mutex);
    s.current = trust.get();
    s.every.push_back(std::move(trust));
}

void use_tls_trust(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    Trust* trust;
    {
        TrustSetting& s = setting();
        std::lock_guard lock(s.mutex);
        trust = s.current;
    }
    if (curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &use_shared_store) != CURLE_OK) {
        // A TLS library without the hook: libcurl's own store, or the file instead.
        if (!trust->file.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, trust->file.c_str());
        return;
    }
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, trust);
    // The store comes whole from the hook: libcurl reads no CA file of its own.
    curl_easy_setopt(handle, CURLOPT_CAINFO, static_cast<char*>(nullptr));
    curl_easy_setopt(handle, CURLOPT_CAPATH, static_cast<char*>(nullptr));
}

}  // namespace corvena
