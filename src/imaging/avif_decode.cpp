// AVIF through libavif (with whichever AV1 decoder the system's libavif has).
#include <avif/avif.h>

#include <algorithm>

#include "decoders.h"

namespace corvena {

namespace {

// Frees the decoder on every return path of decode_avif; the handle is null when libavif could not
// create it.
struct AvifDecoder {
    avifDecoder* decoder = avifDecoderCreate();
    ~AvifDecoder() {
        if (decoder) avifDecoderDestroy(decoder);
    }
};

}  // namespace

bool avif_decoding_available() {
    // Asked of the linked libavif at run time, since it may have been built without an AV1
    // decoder.
    return avifCodecName(AVIF_CODEC_CHOICE_AUTO, AVIF_CODEC_FLAG_CAN_DECODE) != nullptr;
}

PictureFault decode_avif(std::string_view bytes, std::uint64_t max_pixels, Raster& out) {
    AvifDecoder avif;
    avifDecoder* d = avif.decoder;
    if (!d) return PictureFault::unreadable;
    d->maxThreads = 1;  // the copy workers are the parallelism
    // Capped before the narrowing: a limit of 4,294,967,296 would otherwise become 0.
    d->imageSizeLimit = static_cast<std::uint32_t>(std::min<std::uint64_t>(max_pixels, 0xFFFFFFFF));
    d->ignoreExif = AVIF_TRUE;
    d->ignoreXMP = AVIF_TRUE;
    // libavif reads from the caller's memory without copying it, so the bytes must outlive the
    // decoder, which ends with this function.
    if (avifDecoderSetIOMemory(d, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                               bytes.size()) != AVIF_RESULT_OK)
        return PictureFault::unreadable;
    const avifResult parsed = avifDecoderParse(d);
    if (parsed == AVIF_RESULT_TRUNCATED_DATA) return PictureFault::truncated;
    if (parsed != AVIF_RESULT_OK) return PictureFault::unreadable;
    if (!within_pixel_limit(d->image->width, d->image->height, max_pixels))
        return PictureFault::too_many_pixels;
    // Parsing gave only the container's facts; the pixels are decoded here, after the size check.
    // Only the first image of a sequence is taken.
    const avifResult next = avifDecoderNextImage(d);
    if (next == AVIF_RESULT_TRUNCATED_DATA) return PictureFault::truncated;
    if (next != AVIF_RESULT_OK) return PictureFault::unreadable;
    const bool alpha = d->image->alphaPlane != nullptr;
    Raster raster(static_cast<int>(d->image->width), static_cast<int>(d->image->height),
                  alpha ? 4 : 3);
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, d->image);
    rgb.format = alpha ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
    rgb.depth = 8;
    // The conversion writes straight into the raster, so format, depth and row length must match
    // its channels and stride.
    rgb.pixels = raster.pixels.data();
    rgb.rowBytes = static_cast<std::uint32_t>(raster.stride());
    if (avifImageYUVToRGB(d->image, &rgb) != AVIF_RESULT_OK) return PictureFault::unreadable;
    out = std::move(raster);
    return PictureFault::none;
}

}  // namespace corvena
