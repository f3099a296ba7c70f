// The TLS trust of a Windows build, whose libcurl speaks TLS through
// Schannel: the system's trust store is Schannel's own, and a CA file is
// libcurl's CURLOPT_CAINFO (PEM, read with the file name as UTF-8). Schannel
// then trusts the file's CAs instead of the store's, not beside them: on
// Windows a shop owner behind a re-signing proxy names a file that holds
// every CA the program needs (README, "Windows").
#include <mutex>

#include "curl_handles.h"
#include "tls_trust.h"
#include "util/file_io.h"

namespace corvena {
namespace {

struct TrustSetting {
    std::mutex mutex;
    std::string file;       // guarded by mutex; empty: the system store alone
    CaFileReading reading;  // guarded by mutex
};

TrustSetting& setting() {
    static TrustSetting* const instance = new TrustSetting();  // outlives exiting threads
    return *instance;
}

}  // namespace

CaFileReading set_extra_trusted_cas(const std::string& pem_file) {
    // Read here only to say what is wrong with it: libcurl reads it itself.
    CaFileReading reading;
    std::string bytes;
    if (!pem_file.empty() && !read_whole_file(pem_file, bytes))
        reading = {CaFileFault::unreadable, "the file cannot be opened"};
    else if (!pem_file.empty() && bytes.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
        reading = {CaFileFault::no_certificate, ""};
    TrustSetting& s = setting();
    std::lock_guard lock(s.mutex);
    s.file = pem_file;
    s.reading = reading;
    return reading;
}

std::string extra_cas_fault_text() {
    TrustSetting& s = setting();
    std::lock_guard lock(s.mutex);
    return ca_file_fault_text(s.file, s.reading);
}

void use_tls_trust(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // Certificates whose revocation lists cannot be reached (a CA of a
    // proxy or of the sandbox names none) are still checked for everything
    // else; a certificate known to be revoked still fails.
    curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    std::string file;
    {
        TrustSetting& s = setting();
        std::lock_guard lock(s.mutex);
        file = s.file;
    }
    // A file that cannot be read or holds no CA fails every TLS exchange.
    curl_easy_setopt(handle, CURLOPT_CAINFO, file.empty() ? nullptr : file.c_str());
}

}  // namespace corvena
