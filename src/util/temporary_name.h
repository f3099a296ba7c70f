// The names of the temporary files that whole-file writes make beside their
// target: "NAME.tmp-" and six letters or digits, as mkstemp's "XXXXXX".
#pragma once

#include <string>

namespace corvena {

inline constexpr int temporary_suffix_length = 6;

// Six letters or digits, different at each call (callers still create the
// file exclusively and try again when the name is taken).
std::string temporary_suffix();

}  // namespace corvena
