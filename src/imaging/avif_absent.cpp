// The build without libavif (the Windows programs): AVIF pictures are
// reported as a format it cannot decode.
#include "decoders.h"

namespace corvena {

bool avif_decoding_available() {
    return false;
}

PictureFault decode_avif(std::string_view, std::uint64_t, Raster&) {
    return PictureFault::no_decoder;
}

}  // namespace corvena
