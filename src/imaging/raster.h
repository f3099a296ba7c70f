// A decoded picture in memory: 8-bit samples, rows top to bottom, RGB or
// RGBA (straight, not premultiplied alpha), no padding between rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvena {

struct Raster {
    int width = 0;
    int height = 0;
    int channels = 3;  // 3: RGB, 4: RGBA
    std::vector<std::uint8_t> pixels;

    Raster() = default;
    Raster(int w, int h, int c)
        : width(w),
          height(h),
          channels(c),
          pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) *
                 static_cast<std::size_t>(c)) {}

    bool empty() const { return width <= 0 || height <= 0; }
    std::size_t stride() const { return static_cast<std::size_t>(width) * channels; }
    std::uint8_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * stride(); }
    const std::uint8_t* row(int y) const {
        return pixels.data() + static_cast<std::size_t>(y) * stride();
    }
};

// True when some pixel is not fully opaque.
bool has_transparency(const Raster& raster);

// An RGBA raster whose pixels are all opaque becomes RGB; others are left.
void drop_opaque_alpha(Raster& raster);

// RGBA laid over white, giving RGB (a JPEG has no transparency).
Raster flattened_on_white(const Raster& raster);

}  // namespace corvena
