// The plain read of a picture address: a GET returning the body bytes.
#pragma once

#include <string>
#include <string_view>

namespace corvena {

inline constexpr int default_picture_timeout_seconds = 90;

// The body, or empty bytes on any failure, an HTTP error status (so that an
// error page is never saved as a picture) or when the whole read takes longer
// than `timeout_seconds`.
std::string read_picture(std::string_view address,
                         int timeout_seconds = default_picture_timeout_seconds);

}  // namespace corvena
