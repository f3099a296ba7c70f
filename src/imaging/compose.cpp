/*
 * Does the pixel work for two picture steps: placing a picture on a white square, and blending a
 * mark over it. Both settle the final sizes first, resample at most once, and then copy or blend
 * row by row. Squaring returns a new three-channel raster, while the watermark changes the picture
 * in place.
 */
#include "compose.h"

#include <algorithm>
#include <cmath>

#include "resample.h"

namespace corvena {

namespace {

// The longest side whose square stays within max_pixels (at least 1): the
// root rounded down, and one less where the double's root rounded up.
int largest_square_side(std::uint64_t max_pixels) {
    auto side = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(max_pixels)));
    while (side > 0 && side * side > max_pixels)
        --side;
    // The upper bound keeps the cast to int in range; the lower one turns a limit of 0 into a side
    // of 1.
    return static_cast<int>(std::clamp<std::uint64_t>(side, 1, 0x7FFFFFFF));
}

// A side scaled by k, at least 1 and at most `limit`.
int scaled_side(int side, double k, int limit) {
    return static_cast<int>(std::clamp(std::round(side * k), 1.0, static_cast<double>(limit)));
}

}  // namespace

Raster squared_on_white(const Raster& picture, std::uint64_t max_pixels) {
    const int longer = std::max(picture.width, picture.height);
    const int limit = largest_square_side(max_pixels);
    Raster smaller;
    if (longer > limit) {
        const double k = static_cast<double>(limit) / longer;
        // With max_pixels 1,000,000 the limit is 1000, so a 1 × 60,000 strip gets k = 1/60 and
        // becomes 1 × 1000, its width held at 1 instead of rounding to 0.
        smaller = resampled(picture, scaled_side(picture.width, k, limit),
                            scaled_side(picture.height, k, limit));
    }
    const Raster flat = flattened_on_white(longer > limit ? smaller : picture);
    const int side = std::max(flat.width, flat.height);
    Raster square(side, side, 3);
    std::fill(square.pixels.begin(), square.pixels.end(), std::uint8_t{255});
    // Integer halves put an odd spare pixel on the right or bottom: a width of 7 in a side of 10
    // leaves 1 on the left and 2 on the right.
    const int left = (side - flat.width) / 2, top = (side - flat.height) / 2;
    for (int y = 0; y < flat.height; ++y)
        std::copy_n(flat.row(y), flat.stride(),
                    square.row(top + y) + static_cast<std::size_t>(left) * 3);
    return square;
}

void apply_watermark(Raster& picture, const Watermark& watermark) {
    const Raster& source = watermark.mark;
    if (picture.empty() || source.empty() || watermark.opacity <= 0 || watermark.scale_percent <= 0)
        return;
    // Sizes in double until they are known to fit the picture: a thin
    // mark's height at its share of the width may pass what an int holds.
    int width = std::max(1, static_cast<int>(std::lround(
                                picture.width * std::min(watermark.scale_percent, 100) / 100.0)));
    const double tall =
        std::max(1.0, std::round(static_cast<double>(source.height) * width / source.width));
    // For an 800 × 600 picture at 20%, a 400 × 100 mark becomes 160 × 40. A 1 × 20,000 mark would
    // be 3,200,000 tall, so its height is cut to 600 and its width recomputed as 1.
    int height = static_cast<int>(std::min(tall, static_cast<double>(picture.height)));
    if (tall > picture.height)
        width =
            scaled_side(source.width, static_cast<double>(height) / source.height, picture.width);
    const Raster mark = resampled(source, width, height);
    const int margin = watermark.place == WatermarkPlace::centre
                           ? 0
                           : static_cast<int>(std::min(picture.width, picture.height) * 0.02);
    const bool left = watermark.place == WatermarkPlace::top_left ||
                      watermark.place == WatermarkPlace::bottom_left;
    const bool top =
        watermark.place == WatermarkPlace::top_left || watermark.place == WatermarkPlace::top_right;
    int x0 = left ? margin : picture.width - width - margin;
    int y0 = top ? margin : picture.height - height - margin;
    if (watermark.place == WatermarkPlace::centre) {
        x0 = (picture.width - width) / 2;
        y0 = (picture.height - height) / 2;
    }
    // Capping at 100 keeps the coverage below at 25500 or less, so the unsigned 25500 - a cannot
    // wrap.
    const unsigned opacity = static_cast<unsigned>(std::clamp(watermark.opacity, 0, 100));
    for (int y = 0; y < height; ++y) {
        const int py = y0 + y;
        if (py < 0 || py >= picture.height) continue;
        for (int x = 0; x < width; ++x) {
            const int px = x0 + x;
            // A mark as wide as the picture is pushed past an edge by the margin, and these tests
            // skip the pixels that fall outside.
            if (px < 0 || px >= picture.width) continue;
            const std::uint8_t* m = mark.row(y) + static_cast<std::size_t>(x) * mark.channels;
            std::uint8_t* p = picture.row(py) + static_cast<std::size_t>(px) * picture.channels;
            // The mark's coverage in 0..25500: its alpha times the opacity.
            const unsigned a = (mark.channels == 4 ? m[3] : 255u) * opacity;
            if (a == 0) continue;
            // Adding 12750, half the divisor, rounds to nearest. An opaque mark value of 200 at
            // opacity 50 over 100 has a = 12750 and gives 150; at full coverage the mark's value
            // replaces the picture's.
            for (int k = 0; k < 3; ++k)
                p[k] =
                    static_cast<std::uint8_t>((m[k] * a + p[k] * (25500u - a) + 12750u) / 25500u);
            // Coverage adds to the picture's own alpha: a = 12750 over alpha 0 gives 128, and
            // alpha 255 stays 255.
            if (picture.channels == 4)
                p[3] = static_cast<std::uint8_t>(
                    (25500u * 255u - (25500u - a) * (255u - p[3]) + 12750u) / 25500u);
        }
    }
}

}  // namespace corvena
