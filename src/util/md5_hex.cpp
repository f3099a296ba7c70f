/*
 * Writes the system digest's 16 bytes as 32 hexadecimal digits, high half first.
 */
#include "md5_hex.h"

#include "md5_digest.h"

namespace corvena {

std::string md5_hex(std::string_view text, bool short_form) {
    const sys::Md5Digest digest = sys::md5_digest(text);
    const std::size_t length = digest.size();
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * length);
    for (std::size_t i = 0; i < length; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 0x0F]);
    }
    // Skips 8 characters and keeps 16, the digits of digest[4] to digest[11].
    return short_form ? out.substr(8, 16) : out;
}

}  // namespace corvena
