/*
 * Picks a decoder from the bytes' detected format, passes it the pixel limit and tidies the alpha
 * of a successful result. The public entry wraps this so that exceptions come back as faults.
 */
#include "decoders.h"

namespace corvena {

bool within_pixel_limit(std::uint64_t width, std::uint64_t height, std::uint64_t max_pixels) {
    // Both sides are capped before multiplying, so the product stays below 2^62 and cannot wrap
    // past the limit check; 2^32 × 2^32 would otherwise come out as 0.
    return width > 0 && height > 0 && width <= 0x7FFFFFFF && height <= 0x7FFFFFFF &&
           width * height <= max_pixels;
}

namespace {

PictureFault decoded_picture(std::string_view bytes, std::uint64_t max_pixels, Raster& out) {
    // This value stands when the format is unknown, since that case calls no decoder.
    PictureFault fault = PictureFault::unreadable;
    switch (sniff_format(bytes)) {
        case PictureFormat::jpeg:
            fault = decode_jpeg(bytes, max_pixels, 8, out);
            break;
        case PictureFormat::png:
            fault = decode_png(bytes, max_pixels, out);
            break;
        case PictureFormat::gif:
            fault = decode_gif(bytes, max_pixels, out);
            break;
        case PictureFormat::webp:
            fault = decode_webp(bytes, max_pixels, out);
            break;
        case PictureFormat::avif:
            fault = decode_avif(bytes, max_pixels, out);
            break;
        case PictureFormat::bmp:
            fault = decode_bmp(bytes, max_pixels, out);
            break;
        case PictureFormat::tiff:
            fault = decode_tiff(bytes, max_pixels, out);
            break;
        case PictureFormat::unknown:
            break;
    }
    if (fault == PictureFault::none) drop_opaque_alpha(out);
    return fault;
}

}  // namespace

PictureFault decode_picture(std::string_view bytes, std::uint64_t max_pixels,
                            Raster& out) noexcept {
    try {
        return decoded_picture(bytes, max_pixels, out);
    } catch (...) {
        // Must be called inside the handler, where the exception is still current.
        return fault_of_current_exception();
    }
}

}  // namespace corvena
