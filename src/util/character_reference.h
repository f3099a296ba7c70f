// Numeric character references (&#NNN; &#xHH;) as web pages and platform
// texts write them: the code point a reference names and its GBK text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvena {

// The GBK text of a numeric reference's name (what stands between "&" and
// ";": "#38", "#x26"); nullopt when the name is no numeric reference. The
// empty text when the reference names a character GBK lacks, a control
// character, a surrogate or no character at all.
std::optional<std::string> numeric_reference_text(std::string_view name);

}  // namespace corvena
