// Small pure routines for picture handling: digests, file types, escapes.
#pragma once

#include <string>
#include <string_view>

namespace corvena {

// MD5 (RFC 1321) of the bytes in lower-case hexadecimal; with `short_form`
// only characters 9 to 24 of the 32.
std::string md5_hex(std::string_view text, bool short_form = false);

// Each byte as upper-case hexadecimal without a leading zero; a zero byte as "00".
std::string bytes_hex_rendering(std::string_view bytes);

// The file type of a downloaded picture from its first 10 bytes, used as the
// picture's extension ("jpg", "png", ... or ten rendered characters + ".JPG").
std::string picture_type(std::string_view bytes);

// Every byte as "%" and two upper-case hexadecimal digits.
std::string percent_encode_all(std::string_view text);

}  // namespace corvena
