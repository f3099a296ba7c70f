// How a downloaded picture is named and typed: the rendering of its first
// bytes, its file type from them, and the escape of picture addresses.
#pragma once

#include <string>
#include <string_view>

namespace corvena {

// Each byte as upper-case hexadecimal without a leading zero; a zero byte as "00".
std::string bytes_hex_rendering(std::string_view bytes);

// The file type of a downloaded picture from its first 10 bytes, used as the
// picture's extension ("jpg", "png", ... or ten rendered characters + ".JPG").
std::string picture_type(std::string_view bytes);

// Every byte as "%" and two upper-case hexadecimal digits.
std::string percent_encode_all(std::string_view text);

}  // namespace corvena
