// Real picture bytes for the stand-in marketplace's picture addresses.
#pragma once

#include <string>

namespace corvena::sandbox {

bool is_picture_path(const std::string& path);
// Small valid JPEG, PNG or GIF bytes by the path's extension, varying with the
// path; with `size`, padded after the picture's end to that many bytes.
std::string picture_bytes(const std::string& path, std::size_t size = 0);
std::string picture_content_type(const std::string& path);

}  // namespace corvena::sandbox
