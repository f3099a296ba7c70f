#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "code_page_936.h"

namespace corvena::sys {

CodePage936::CodePage936() : converter_(nullptr) {
    if (!::IsValidCodePage(936)) {
        std::fputs("corvena: Windows lacks code page 936\n", stderr);
        std::abort();
    }
}

CodePage936::~CodePage936() = default;

char16_t CodePage936::decode(const char* bytes, std::size_t n) {
    // MB_ERR_INVALID_CHARS: a pair the code page does not define fails
    // instead of reading as the default character.
    wchar_t out[2];
    const int units =
        ::MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(n), out, 2);
    return units == 1 ? static_cast<char16_t>(out[0]) : char16_t{0xFFFF};
}

}  // namespace corvena::sys
