#include "pictures.h"

#include "sandbox/picture_samples.h"
#include "util/md5_hex.h"

namespace corvena::sandbox {
namespace {

// A 1x1 picture of each kind, each one that decoders read; a comment or
// trailer carries the path's digest so that different addresses give
// different bytes.
const std::string png_1x1(
    "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00"
    "\x00\x01\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1F\x15\xC4\x89\x00\x00\x00"
    "\x0B\x49\x44\x41\x54\x78\x9C\x63\xF8\x0F\x04\x00\x09\xFB\x03\xFD\xFB\x5E"
    "\x6B\x2B\x00\x00\x00\x00\x49\x45\x4E\x44\xAE\x42\x60\x82",
    68);
const std::string gif_1x1(
    "\x47\x49\x46\x38\x39\x61\x01\x00\x01\x00\x80\x00\x00\xFF\xFF\xFF\x00\x00"
    "\x00\x21\xF9\x04\x01\x00\x00\x00\x00\x2C\x00\x00\x00\x00\x01\x00\x01\x00"
    "\x00\x02\x02\x44\x01\x00\x3B",
    43);

bool ends_with(const std::string& path, const char* ext) {
    const std::string e = ext;
    return path.size() >= e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0;
}

}  // namespace

bool is_picture_path(const std::string& path) {
    return path.starts_with("/imgextra/") || path.starts_with("/other/") ||
           path.starts_with("/bao/");
}

std::string picture_bytes(const std::string& path, std::size_t size) {
    const std::string tag = md5_hex(path);
    std::string bytes;
    if (ends_with(path, ".png")) {
        bytes = png_1x1 + tag;  // bytes after IEND are ignored by readers
    } else if (ends_with(path, ".gif")) {
        bytes = gif_1x1 + tag;
    } else {
        const std::string comment = "\xFF\xFE" + std::string("\x00\x22", 2) + tag;  // COM segment
        bytes = tiny_jpeg();
        bytes.insert(2, comment);  // right after the start marker
    }
    // Readers stop at the picture's end marker: what follows is padding.
    if (bytes.size() < size) bytes.resize(size, 'x');
    return bytes;
}

std::string picture_content_type(const std::string& path) {
    if (ends_with(path, ".png")) return "image/png";
    if (ends_with(path, ".gif")) return "image/gif";
    return "image/jpeg";
}

}  // namespace corvena::sandbox
