// A lossy, opaque, still WebP made into a JPEG without going through RGB:
// VP8 stores 4:2:0 planes, which is what the JPEG encoder takes, so the
// chroma upsampling and colour conversion of a decode and the conversion and
// downsampling of an encode are all left out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvena {

// False for any other WebP (transparency, animation, lossless, broken, past
// the pixel limit), which is left to the general decoder; `out` is then
// unspecified.
bool webp_to_jpeg(std::string_view bytes, std::uint64_t max_pixels, int quality, std::string& out);

}  // namespace corvena
