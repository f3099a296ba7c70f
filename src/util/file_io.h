// Whole-file reads and writes. A write goes to a temporary file beside the
// target and is renamed over it, so that a crash or a full disk never leaves
// a half file behind.
#pragma once

#include <string>
#include <string_view>

namespace corvena {

bool read_whole_file(const std::string& path, std::string& bytes);
bool replace_whole_file(const std::string& path, std::string_view bytes);

}  // namespace corvena
