// PNG through libpng's simplified API (its own setjmp inside: broken data
// comes back as a failure).
#pragma once

#include <string>

#include "raster.h"

namespace corvena {

// RGB or RGBA as PNG.
bool encode_png(const Raster& raster, std::string& out);

}  // namespace corvena
