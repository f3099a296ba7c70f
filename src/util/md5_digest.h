// The MD5 digest of some bytes, from the system's own cryptography: OpenSSL
// on POSIX systems (md5_digest_posix.cpp), CNG on Windows
// (md5_digest_windows.cpp). md5_hex (md5_hex.h) writes it as text.
#pragma once

#include <array>
#include <string_view>

namespace corvena::sys {

using Md5Digest = std::array<unsigned char, 16>;

Md5Digest md5_digest(std::string_view bytes);

}  // namespace corvena::sys
