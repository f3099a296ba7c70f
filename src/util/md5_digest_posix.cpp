/*
 * One-shot OpenSSL call that hashes the bytes straight into the returned 16-byte array.
 */
#include <openssl/evp.h>

#include "md5_digest.h"

namespace corvena::sys {

Md5Digest md5_digest(std::string_view bytes) {
    Md5Digest digest{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr);
    return digest;
}

}  // namespace corvena::sys
