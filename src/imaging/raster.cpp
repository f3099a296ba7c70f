/*
 * Works on the alpha of a raster: finding it, dropping it when it hides nothing, or laying it over
 * white. Dropping reuses the flattening, which leaves a pixel of alpha 255 at its exact colour.
 */
#include "raster.h"

namespace corvena {

bool has_transparency(const Raster& raster) {
    if (raster.channels != 4) return false;
    for (std::size_t i = 3; i < raster.pixels.size(); i += 4)
        if (raster.pixels[i] != 255) return true;
    return false;
}

void drop_opaque_alpha(Raster& raster) {
    if (raster.channels != 4 || has_transparency(raster)) return;
    raster = flattened_on_white(raster);
}

Raster flattened_on_white(const Raster& raster) {
    if (raster.channels == 3) return raster;
    Raster out(raster.width, raster.height, 3);
    const std::uint8_t* in = raster.pixels.data();
    std::uint8_t* to = out.pixels.data();
    const std::size_t count = static_cast<std::size_t>(raster.width) * raster.height;
    for (std::size_t i = 0; i < count; ++i, in += 4, to += 3) {
        // For a sample of 100 at alpha 128: (12800 + 32385 + 127) / 255 gives 177.
        const unsigned a = in[3];
        for (int c = 0; c < 3; ++c)  // over white: c·a + 255·(255 − a), rounded
            to[c] = static_cast<std::uint8_t>((in[c] * a + 255u * (255u - a) + 127u) / 255u);
    }
    return out;
}

}  // namespace corvena
