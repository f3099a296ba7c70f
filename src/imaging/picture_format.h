// What a picture's bytes are, told from their first bytes, and which of the
// formats the marketplace takes as they are.
#pragma once

#include <string_view>

namespace corvena {

enum class PictureFormat { unknown, jpeg, png, gif, webp, avif, bmp, tiff };

PictureFormat sniff_format(std::string_view bytes);

// JPEG, PNG and GIF: the formats the marketplace accepts for item pictures.
bool platform_accepts(PictureFormat format);

// The file name extension of a format the pictures are written in ("jpg",
// "png", "gif"), the same words the picture names use for them.
std::string_view format_extension(PictureFormat format);

}  // namespace corvena
