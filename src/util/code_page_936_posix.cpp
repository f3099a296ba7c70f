/*
 * Converts one GBK character at a time through an iconv descriptor that lives as long as the
 * object.
 */
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "code_page_936.h"

namespace corvena::sys {

CodePage936::CodePage936() {
    iconv_t cd = iconv_open("UTF-16LE", "CP936");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::fputs("corvena: iconv lacks the CP936 code page\n", stderr);
        std::abort();
    }
    converter_ = cd;
}

CodePage936::~CodePage936() {
    iconv_close(static_cast<iconv_t>(converter_));
}

char16_t CodePage936::decode(const char* bytes, std::size_t n) {
    const auto cd = static_cast<iconv_t>(converter_);
    // Puts the descriptor back in its initial state, so an earlier failed call cannot affect this
    // one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[2];
    std::memcpy(in, bytes, n);
    char out[8];
    char* pin = in;
    char* pout = out;
    std::size_t in_left = n;
    std::size_t out_left = sizeof out;
    // Exactly two output bytes make one unit; a surrogate pair would give four and counts as
    // unmapped.
    if (iconv(cd, &pin, &in_left, &pout, &out_left) == static_cast<std::size_t>(-1) ||
        pout - out != 2)
        return 0xFFFF;
    // The low byte comes first: 4A 55 becomes 0x554A.
    return static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                 (static_cast<unsigned char>(out[1]) << 8));
}

}  // namespace corvena::sys
