/*
 * Makes short-lived TLS certificates in memory with OpenSSL: a self-signed authority and server
 * certificates signed by it, which can be made faulty on request. new_certificate fills in the
 * common fields, the callers add issuer and extensions, and signing comes last because the
 * signature covers all of it. KeyedCertificate owns a certificate together with its private key.
 */
#include "tls_identity.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <ctime>
#include <stdexcept>
#include <utility>

namespace corvena::sandbox {
namespace {

constexpr long day_seconds = 24 * 3600;

// The caller owns the key and must free it or pass it to a KeyedCertificate.
EVP_PKEY* new_key() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key) throw std::runtime_error("cannot make a key");
    return key;
}

// Serial numbers never repeat within a process; the clock keeps them apart
// from an earlier run's.
long next_serial() {
    // Each start second gets its own block of 1000 numbers: a clock remainder of 123 starts at
    // 123000, and the first serial is 123001. The atomic counter keeps concurrent callers from
    // sharing one.
    static std::atomic<long> serial{static_cast<long>(std::time(nullptr) % 1000000) * 1000};
    return ++serial;
}

// The context lets OpenSSL work out values from the certificates themselves: "hash" reads the
// subject's public key, "keyid" the issuer's key identifier. Both must be in place before the
// call. A self-signed certificate is passed as its own issuer.
void add_extension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (!extension) throw std::runtime_error("cannot make the extension " + value);
    // The certificate stores a copy, so the extension is freed here.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// The times are offsets from now in seconds, negative for the past. The result has neither issuer
// nor signature yet. The certificate takes its own reference to the key, so the caller still owns
// the one it passed.
X509* new_certificate(EVP_PKEY* key, const std::string& common_name, long from_seconds,
                      long until_seconds) {
    X509* certificate = X509_new();
    // The field counts from zero: 2 means X.509 version 3, which extensions require.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), next_serial());
    X509_gmtime_adj(X509_getm_notBefore(certificate), from_seconds);
    X509_gmtime_adj(X509_getm_notAfter(certificate), until_seconds);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Corvena sandbox"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                               0);
    return certificate;
}

bool is_ip_address(const std::string& name) {
    in_addr v4;
    in6_addr v6;
    return ::inet_pton(AF_INET, name.c_str(), &v4) == 1 ||
           ::inet_pton(AF_INET6, name.c_str(), &v6) == 1;
}

}  // namespace

// Takes ownership of both pointers.
KeyedCertificate::KeyedCertificate(X509* certificate, EVP_PKEY* key)
    : certificate_(certificate), key_(key) {}

KeyedCertificate::~KeyedCertificate() {
    X509_free(certificate_);
    EVP_PKEY_free(key_);
}

// The source is left with null pointers, which its destructor can free without effect; otherwise
// both objects would free the same pair.
KeyedCertificate::KeyedCertificate(KeyedCertificate&& other) noexcept
    : certificate_(std::exchange(other.certificate_, nullptr)),
      key_(std::exchange(other.key_, nullptr)) {}

// Swapping hands the old pair to other, which frees it when it is destroyed. Moving an object onto
// itself changes nothing.
KeyedCertificate& KeyedCertificate::operator=(KeyedCertificate&& other) noexcept {
    std::swap(certificate_, other.certificate_);
    std::swap(key_, other.key_);
    return *this;
}

std::string KeyedCertificate::pem() const {
    BIO* memory = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(memory, certificate_);
    char* data = nullptr;
    const long size = BIO_get_mem_data(memory, &data);
    // The data belongs to the BIO, so it is copied before the BIO is freed. Only the certificate
    // is written, not the key.
    std::string text(data, static_cast<std::size_t>(size));
    BIO_free(memory);
    return text;
}

KeyedCertificate make_authority(const std::string& common_name) {
    EVP_PKEY* key = new_key();
    // Validity starts an hour back, so a client whose clock runs slightly behind still accepts it.
    X509* certificate = new_certificate(key, common_name, -3600, 10 * day_seconds);
    X509_set_issuer_name(certificate, X509_get_subject_name(certificate));
    add_extension(certificate, certificate, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(certificate, certificate, NID_key_usage, "critical,keyCertSign,cRLSign");
    // Needed later: the authority key identifier of issued certificates is taken from this one.
    add_extension(certificate, certificate, NID_subject_key_identifier, "hash");
    X509_sign(certificate, key, EVP_sha256());
    return KeyedCertificate(certificate, key);
}

KeyedCertificate issue_server_certificate(const KeyedCertificate& authority,
                                          const std::vector<std::string>& names,
                                          CertificateFault fault) {
    EVP_PKEY* key = new_key();
    const bool expired = fault == CertificateFault::expired;
    const std::vector<std::string> wrong = {"wrong-host.example"};
    // For wrong_host the requested names are dropped entirely, so the certificate is sound but
    // matches none of them.
    const std::vector<std::string>& made_out =
        fault == CertificateFault::wrong_host ? wrong : names;
    X509* certificate = new_certificate(key, made_out.empty() ? "localhost" : made_out.front(),
                                        expired ? -2 * day_seconds : -3600,
                                        expired ? -day_seconds : 10 * day_seconds);
    X509_set_issuer_name(certificate, X509_get_subject_name(authority.certificate()));
    std::string alternative_names;
    for (const std::string& name : made_out) {
        if (!alternative_names.empty()) alternative_names += ",";
        alternative_names += (is_ip_address(name) ? "IP:" : "DNS:") + name;
    }
    add_extension(certificate, authority.certificate(), NID_basic_constraints, "CA:FALSE");
    add_extension(certificate, authority.certificate(), NID_key_usage, "critical,digitalSignature");
    add_extension(certificate, authority.certificate(), NID_ext_key_usage, "serverAuth");
    add_extension(certificate, authority.certificate(), NID_subject_alt_name, alternative_names);
    add_extension(certificate, authority.certificate(), NID_authority_key_identifier,
                  "keyid:always");
    // Signed with the authority's key, yet returned with the server's own key, which is the one a
    // TLS server needs.
    X509_sign(certificate, authority.key(), EVP_sha256());
    return KeyedCertificate(certificate, key);
}

// Made once per process, so certificates issued from it share one root. A new run has a new
// authority, and clients must be given its certificate again.
const KeyedCertificate& process_authority() {
    static const KeyedCertificate authority = make_authority("Corvena sandbox CA");
    return authority;
}

}  // namespace corvena::sandbox
