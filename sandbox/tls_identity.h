// Key material the sandbox makes when it starts: a certificate authority and
// the server certificates it signs. Nothing comes from or stays on disk but
// the authority's certificate, which the program is told to trust.
#pragma once

#include <openssl/types.h>

#include <memory>
#include <string>
#include <vector>

#include "certificate_fault.h"

namespace corvena::sandbox {

// A certificate and its private key; owns both. Move-only.
class KeyedCertificate {
  public:
    KeyedCertificate(X509* certificate, EVP_PKEY* key);
    ~KeyedCertificate();
    KeyedCertificate(KeyedCertificate&&) noexcept;
    KeyedCertificate& operator=(KeyedCertificate&&) noexcept;
    KeyedCertificate(const KeyedCertificate&) = delete;
    KeyedCertificate& operator=(const KeyedCertificate&) = delete;

    X509* certificate() const { return certificate_; }
    EVP_PKEY* key() const { return key_; }
    // The certificate alone, in PEM.
    std::string pem() const;

  private:
    X509* certificate_;
    EVP_PKEY* key_;
};

// A fresh P-256 key and a self-signed CA certificate, valid from an hour ago
// for ten days.
KeyedCertificate make_authority(const std::string& common_name);

// A server certificate for `names` (host names, or IP addresses written as
// such) signed by `authority`.
KeyedCertificate issue_server_certificate(const KeyedCertificate& authority,
                                          const std::vector<std::string>& names,
                                          CertificateFault fault = CertificateFault::none);

// The authority of this process, made on first use: every sandbox of the
// process signs with it, so that one trusted CA file serves them all.
const KeyedCertificate& process_authority();

}  // namespace corvena::sandbox
