// The certificate store that TLS connections verify with (OpenSSL builds).
// It is filled whole when it is made and never changes afterwards: many
// connections on many threads read it at once, so nothing may be added to it
// while they verify (as OpenSSL's lookup of a hashed CA folder would, one
// certificate at a time, during verification).
#pragma once

#include <openssl/x509_vfy.h>

#include <string>
#include <vector>

namespace corvena {

// A new store holding the CAs of the PEM file `bundle`; when that gives none,
// the CAs of the hashed folder `directory` (files named like "1a2b3c4d.0", as
// OpenSSL's folder lookup would find them), read now; when that gives none
// either, OpenSSL's default file or folders (SSL_CERT_FILE, SSL_CERT_DIR),
// read now. `extra` are added beside them (the store takes its own
// references). A trusted intermediate CA is an anchor of its own. Whatever
// OpenSSL would work out and keep in the store's certificates on their first
// use is worked out here, so that verifying only reads them.
X509_STORE* make_trust_store(const std::string& bundle, const std::string& directory,
                             const std::vector<X509*>& extra);

}  // namespace corvena
