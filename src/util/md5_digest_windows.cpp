#include <windows.h>  // first: the system headers below build on it

#include <bcrypt.h>

#include <cstdio>
#include <cstdlib>

#include "md5_digest.h"

namespace corvena::sys {

Md5Digest md5_digest(std::string_view bytes) {
    Md5Digest digest{};
    // BCryptHash takes the length as a ULONG: long texts go in pieces.
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = BCRYPT_SUCCESS(
                  ::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0)) &&
              BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
    constexpr std::size_t piece = 1u << 30;
    for (std::size_t at = 0; ok && at < bytes.size(); at += piece) {
        const std::size_t n = bytes.size() - at < piece ? bytes.size() - at : piece;
        ok = BCRYPT_SUCCESS(
            ::BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + at)),
                             static_cast<ULONG>(n), 0));
    }
    ok = ok && BCRYPT_SUCCESS(
                   ::BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
    if (hash) ::BCryptDestroyHash(hash);
    if (algorithm) ::BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!ok) {
        // Signatures depend on it: a wrong digest must never pass for a right one.
        std::fputs("corvena: the system's MD5 (CNG) is not available\n", stderr);
        std::abort();
    }
    return digest;
}

}  // namespace corvena::sys
