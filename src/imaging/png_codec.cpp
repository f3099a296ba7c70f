#include "png_codec.h"

#include <memory>
#include <new>

#include <png.h>

#include "decoders.h"

namespace corvena {

namespace {

// png_image owns libpng's state until png_image_free.
struct PngImage {
    png_image image{};
    PngImage() { image.version = PNG_IMAGE_VERSION; }
    ~PngImage() { png_image_free(&image); }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
};

}  // namespace

PictureFault decode_png(std::string_view bytes, std::uint64_t max_pixels, Raster& out) {
    PngImage png;
    if (!png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size()))
        return PictureFault::unreadable;
    if (!within_pixel_limit(png.image.width, png.image.height, max_pixels))
        return PictureFault::too_many_pixels;
    const bool alpha = (png.image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png.image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    Raster raster(static_cast<int>(png.image.width), static_cast<int>(png.image.height),
                  alpha ? 4 : 3);
    // Without a background, a picture with alpha keeps it; one without has
    // none to compose, and 16-bit samples become 8-bit.
    if (!png_image_finish_read(&png.image, nullptr, raster.pixels.data(), 0, nullptr))
        return PictureFault::unreadable;
    out = std::move(raster);
    return PictureFault::none;
}

bool encode_png(const Raster& raster, std::string& out) {
    if (raster.empty()) return false;
    PngImage png;
    png.image.width = static_cast<png_uint_32>(raster.width);
    png.image.height = static_cast<png_uint_32>(raster.height);
    png.image.format = raster.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // Written once into a buffer of the largest size libpng may need (asking
    // for the size first would compress the picture twice); new[] leaves
    // the pages it does not reach untouched.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png.image);
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
    if (!buffer || !png_image_write_to_memory(&png.image, buffer.get(), &size, 0,
                                              raster.pixels.data(), 0, nullptr))
        return false;
    out.assign(buffer.get(), size);
    return true;
}

}  // namespace corvena
