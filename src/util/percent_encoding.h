// Percent-encoding of a query value, a form field or a JSON string's bytes:
// the unreserved characters (letters, digits, "-", "_", ".", "~") stay, every
// other byte becomes "%XX" in capitals. And back, as a query or form value
// is read: "+" is a space, "%XX" (either case) its byte, anything else, a
// "%" without two digits included, stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace corvena {

std::string percent_encode(std::string_view text);
std::string percent_decode(std::string_view text);

}  // namespace corvena
