// What the owner asks of a main picture beyond fitting: a white square
// around it, and their own mark on it.
#pragma once

#include <cstdint>

#include "raster.h"

namespace corvena {

// The picture centred on a white square whose side is its longer side;
// nothing is cut, and transparent parts show the white. A picture whose
// square would pass `max_pixels` is scaled down first (its proportions
// kept), so that the square stays within it: a 1 × 60,000 strip asks for
// no 60,000² canvas.
Raster squared_on_white(const Raster& picture, std::uint64_t max_pixels);

enum class WatermarkPlace { top_left, top_right, bottom_left, bottom_right, centre };

struct Watermark {
    Raster mark;  // RGBA or RGB, as decoded
    WatermarkPlace place = WatermarkPlace::bottom_right;
    int opacity = 100;       // 0 to 100
    int scale_percent = 20;  // the mark's width as a share of the picture's width
};

// The mark scaled to its share of the picture's width (its proportions
// kept) and, when that makes it taller than the picture, down to the
// picture's height, so that it fits inside on both sides (a 1 × 20,000 mark
// never becomes a canvas larger than the picture); laid at its place with a
// small margin (2% of the shorter side; none in the middle) at its opacity.
void apply_watermark(Raster& picture, const Watermark& watermark);

}  // namespace corvena
