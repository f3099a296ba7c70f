// The build without libavif: AVIF pictures are reported unreadable.
#include "decoders.h"

namespace corvena {

bool avif_decoding_available() {
    return false;
}

PictureFault decode_avif(std::string_view, std::uint64_t, Raster&) {
    return PictureFault::unreadable;
}

}  // namespace corvena
