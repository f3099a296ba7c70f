#include "tls_trust.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <vector>

#include "curl_handles.h"
#include "tls_trust_store.h"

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

// A PEM file's certificates into the store; false when it gives none.
bool load_bundle(X509_STORE* store, const std::string& file) {
    // A file lookup reads the whole file at once and never again.
    return !file.empty() && X509_STORE_load_file(store, file.c_str()) == 1;
}

// The name of a certificate in a hashed folder: the subject's hash in eight
// hexadecimal digits, a point and a number ("1a2b3c4d.0").
bool is_hashed_certificate_name(std::string_view name) {
    if (name.size() < 10 || name[8] != '.') return false;
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    return std::all_of(name.begin(), name.begin() + 8, hex) &&
           std::all_of(name.begin() + 9, name.end(), digit);
}

// The certificates of hashed folders (a list separated as OpenSSL's folder
// setting is) into the store, every one now; false when they give none.
bool load_directories(X509_STORE* store, std::string_view folders) {
    bool loaded = false;
    while (!folders.empty()) {
        const std::size_t end = std::min(folders.find(':'), folders.size());
        const std::filesystem::path folder(folders.substr(0, end));
        folders.remove_prefix(std::min(end + 1, folders.size()));
        std::error_code error;
        for (std::filesystem::directory_iterator entry(folder, error), last;
             !error && entry != last; entry.increment(error)) {
            if (!is_hashed_certificate_name(entry->path().filename().string())) continue;
            if (X509_STORE_load_file(store, entry->path().c_str()) == 1) loaded = true;
        }
    }
    return loaded;
}

// One trust setting: the extra CAs of a file, and the store every TLS
// connection verifies with. Never freed: a handle made while it was the
// setting may still connect with it at any later time, on any thread.
struct Trust {
    std::string file;                 // empty: the system store alone
    std::vector<X509*> certificates;  // of the file
    CaFileReading reading;            // what reading the file gave
    std::once_flag built;
    X509_STORE* store = nullptr;  // set once, by the first TLS connection

    bool unreadable() const { return !file.empty() && certificates.empty(); }

    // The system's CAs and the file's, read once for every connection of
    // the process: reading the system bundle costs far more than a handshake.
    X509_STORE* shared_store() {
        std::call_once(built, [this] {
            const SystemStore& system = system_store();
            store = make_trust_store(system.bundle, system.directory, certificates);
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
    std::FILE* file = std::fopen(pem_file.c_str(), "rb");
    if (!file) {
        trust->reading = {CaFileFault::unreadable, std::strerror(errno)};
        return trust;
    }
    while (X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr))
        trust->certificates.push_back(certificate);
    // A folder opens, but reads nothing.
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed)
        trust->reading = {CaFileFault::unreadable, std::strerror(error)};
    else if (trust->certificates.empty())
        trust->reading = {CaFileFault::no_certificate, ""};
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

X509_STORE* make_trust_store(const std::string& bundle, const std::string& directory,
                             const std::vector<X509*>& extra) {
    X509_STORE* store = X509_STORE_new();
    if (!store) return nullptr;
    if (!load_bundle(store, bundle) && !load_directories(store, directory)) {
        // libcurl named no place that holds a CA: OpenSSL's own, read now.
        const char* file = std::getenv(X509_get_default_cert_file_env());
        const char* folders = std::getenv(X509_get_default_cert_dir_env());
        if (!load_bundle(store, file ? file : X509_get_default_cert_file()))
            load_directories(store, folders ? folders : X509_get_default_cert_dir());
    }
    for (X509* certificate : extra)
        X509_STORE_add_cert(store, certificate);  // one already there is no error
    // As libcurl sets on the store it makes itself: a trusted intermediate
    // CA is an anchor of its own.
    X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
    // OpenSSL 3.0 works a certificate's extensions out on its first use and
    // writes them into the certificate without holding its lock, so two
    // connections verifying against the same CA at once write and read them
    // together. Work them out now, while the store is this thread's alone; the
    // objects are sorted now too, so lookups only read them.
    STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store);
    for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i)
        if (X509* ca = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i)))
            X509_check_purpose(ca, -1, 0);
    sk_X509_OBJECT_sort(objects);
    return store;
}

CaFileReading set_extra_trusted_cas(const std::string& pem_file) {
    TrustSetting& s = setting();
    if (pem_file.empty()) {
        std::lock_guard lock(s.mutex);
        s.current = s.every.front().get();  // the system store alone, read once
        return {};
    }
    std::unique_ptr<Trust> trust = read_trust(pem_file);
    const CaFileReading reading = trust->reading;
    std::lock_guard lock(s.mutex);
    s.current = trust.get();
    s.every.push_back(std::move(trust));
    return reading;
}

std::string extra_cas_fault_text() {
    TrustSetting& s = setting();
    std::lock_guard lock(s.mutex);
    return ca_file_fault_text(s.current->file, s.current->reading);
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
