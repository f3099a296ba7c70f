// The decoders of each format, bytes to a Raster. Each reads the picture's
// size from its header first and decodes nothing when width × height passes
// `max_pixels`, so a small file that claims a huge picture never takes the
// memory. Broken or truncated data gives a fault, never a crash or a wait.
#pragma once

#include <cstdint>
#include <string_view>

#include "picture_fault.h"
#include "picture_format.h"
#include "raster.h"

namespace corvena {

// True when a picture of that size may be decoded.
bool within_pixel_limit(std::uint64_t width, std::uint64_t height, std::uint64_t max_pixels);

// `eighths` (1 to 8) decodes the JPEG scaled by eighths/8 in libjpeg's DCT,
// far cheaper than decoding it whole and shrinking afterwards.
PictureFault decode_jpeg(std::string_view bytes, std::uint64_t max_pixels, int eighths,
                         Raster& out);
PictureFault decode_png(std::string_view bytes, std::uint64_t max_pixels, Raster& out);
PictureFault decode_webp(std::string_view bytes, std::uint64_t max_pixels, Raster& out);
PictureFault decode_gif(std::string_view bytes, std::uint64_t max_pixels, Raster& out);
PictureFault decode_bmp(std::string_view bytes, std::uint64_t max_pixels, Raster& out);
PictureFault decode_tiff(std::string_view bytes, std::uint64_t max_pixels, Raster& out);
// Fails with `no_decoder` where the build has no AVIF decoder.
PictureFault decode_avif(std::string_view bytes, std::uint64_t max_pixels, Raster& out);
bool avif_decoding_available();

// Any format above, told by its first bytes. An RGBA result with no
// transparent pixel comes back as RGB. Memory that cannot be had is a
// fault (`out_of_memory`), never an exception.
PictureFault decode_picture(std::string_view bytes, std::uint64_t max_pixels, Raster& out) noexcept;

}  // namespace corvena
