// Test fixtures are written in UTF-8 source; the program works on GBK.
#pragma once

#include <string>
#include <string_view>

#include "util/gbk_text.h"

namespace corvena::test {

using corvena::gbk;

}  // namespace corvena::test
