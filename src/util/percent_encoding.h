// Percent-encoding of a query value, a form field or a JSON string's bytes:
// the unreserved characters (letters, digits, "-", "_", ".", "~") stay, every
// other byte becomes "%XX" in capitals.
#pragma once

#include <string>
#include <string_view>

namespace corvena {

std::string percent_encode(std::string_view text);

}  // namespace corvena
