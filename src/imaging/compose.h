// What the owner asks of a main picture beyond fitting: a white square
// around it, and their own mark on it.
#pragma once

#include "raster.h"

namespace corvena {

// The picture centred on a white square whose side is its longer side;
// nothing is cut, and transparent parts show the white.
Raster squared_on_white(const Raster& picture);

enum class WatermarkPlace { top_left, top_right, bottom_left, bottom_right, centre };

struct Watermark {
    Raster mark;  // RGBA or RGB, as decoded
    WatermarkPlace place = WatermarkPlace::bottom_right;
    int opacity = 100;       // 0 to 100
    int scale_percent = 20;  // the mark's width as a share of the picture's width
};

// The mark scaled to its share of the picture's width (its proportions
// kept), laid at its place with a small margin (2% of the shorter side;
// none in the middle) at its opacity.
void apply_watermark(Raster& picture, const Watermark& watermark);

}  // namespace corvena
