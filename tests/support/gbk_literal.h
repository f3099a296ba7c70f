// Test fixtures are written in UTF-8 source; the program works on GBK.
#pragma once

#include <string>
#include <string_view>

#include "util/gbk_text.h"

namespace corvena::test {

inline std::string gbk(std::string_view utf8) {
    return utf8_to_gbk(utf8);
}

}  // namespace corvena::test
