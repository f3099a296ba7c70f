// The MD5 digest (RFC 1321) as text: what picture files are named after and
// what signs a platform request. The digest itself comes from the system's
// module (md5_digest.h).
#pragma once

#include <string>
#include <string_view>

namespace corvena {

// MD5 of the bytes in lower-case hexadecimal; with `short_form` only
// characters 9 to 24 of the 32.
std::string md5_hex(std::string_view text, bool short_form = false);

}  // namespace corvena
