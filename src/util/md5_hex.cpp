/*
 * Writes the 16-byte digest as 32 digits, or cuts out their middle half.
 */
#include "md5_hex.h"

#include "hex_digits.h"
#include "md5_digest.h"

namespace corvena {

std::string md5_hex(std::string_view text, bool short_form) {
    const sys::Md5Digest digest = sys::md5_digest(text);
    const std::string out =
        hex_text(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()),
                 HexLetters::lower);
    // Skips 8 digits and keeps 16, which are digest bytes 4 to 11.
    return short_form ? out.substr(8, 16) : out;
}

}  // namespace corvena
