// UTF-8 and the UTF-16 of Windows' wide-character calls: the native paths of
// the program are UTF-8 on every system, and only the Windows modules of
// this folder turn them into wide characters at the system's edge.
#pragma once

#include <string>
#include <string_view>

namespace corvena::sys {

std::wstring utf8_to_wide(std::string_view utf8);
std::string wide_to_utf8(std::wstring_view wide);

}  // namespace corvena::sys
