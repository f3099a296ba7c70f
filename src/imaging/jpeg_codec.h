// JPEG through libjpeg-turbo: the size in the header, encoding a Raster, and
// a streaming re-encode that decodes and encodes a few rows at a time, so a
// 24-megapixel photo is fitted without holding its pixels.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "picture_fault.h"
#include "raster.h"

namespace corvena {

// Width and height from the header; false when it cannot be read.
bool read_jpeg_size(std::string_view bytes, int& width, int& height);

// An RGB raster (RGBA must be flattened first) as a baseline JPEG.
bool encode_jpeg(const Raster& rgb, int quality, std::string& out);

// The JPEG decoded at eighths/8 of its size (libjpeg's DCT scaling) and
// encoded again at `quality`, row by row.
PictureFault transcode_jpeg(std::string_view bytes, std::uint64_t max_pixels, int eighths,
                            int quality, std::string& out);

}  // namespace corvena
