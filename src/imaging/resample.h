// Resizing with a Lanczos-3 filter (widened when shrinking, so every source
// pixel counts), in two separable passes; RGBA is filtered premultiplied so
// that transparent pixels lend no colour to their neighbours. The result's
// size is the caller's to keep within the pixel limit; what the passes hold
// between them stays below the larger of the source and the result.
#pragma once

#include "raster.h"

namespace corvena {

Raster resampled(const Raster& in, int width, int height);

}  // namespace corvena
