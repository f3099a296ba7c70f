// Real picture bytes for the stand-in marketplace's picture addresses.
#pragma once

#include <string>

namespace corvena::sandbox {

bool is_picture_path(const std::string& path);
// Small valid JPEG, PNG or GIF bytes by the path's extension, varying with the path.
std::string picture_bytes(const std::string& path);
std::string picture_content_type(const std::string& path);

}  // namespace corvena::sandbox
