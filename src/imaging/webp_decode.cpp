// WebP through libwebp; an animated WebP gives its first frame as shown
// (libwebpdemux composes it on the canvas).
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>

#include "decoders.h"

namespace corvena {

namespace {

// Frees the decoder on each way out of first_frame; libwebp accepts a null pointer here, as when
// creation failed.
struct AnimationDecoder {
    WebPAnimDecoder* decoder = nullptr;
    ~AnimationDecoder() { WebPAnimDecoderDelete(decoder); }
};

// Has no size check of its own: decode_webp must have held the canvas against the pixel limit
// before calling, as the decoder allocates whole canvases.
PictureFault first_frame(std::string_view bytes, Raster& out) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return PictureFault::unreadable;
    // Straight alpha, as a Raster holds it, not the premultiplied variant.
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    // Only points at the caller's bytes, which must stay in place until the decoder is gone.
    const WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    AnimationDecoder animation;
    animation.decoder = WebPAnimDecoderNew(&data, &options);
    if (!animation.decoder) return PictureFault::unreadable;
    WebPAnimInfo info;
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetInfo(animation.decoder, &info) ||
        !WebPAnimDecoderGetNext(animation.decoder, &canvas, &timestamp))
        return PictureFault::unreadable;
    Raster raster(static_cast<int>(info.canvas_width), static_cast<int>(info.canvas_height), 4);
    // The canvas belongs to the decoder and goes with it, so it is copied. It is RGBA without row
    // padding, the same layout as the raster, and one copy covers it all.
    std::memcpy(raster.pixels.data(), canvas, raster.pixels.size());
    out = std::move(raster);
    return PictureFault::none;
}

}  // namespace

PictureFault decode_webp(std::string_view bytes, std::uint64_t max_pixels, Raster& out) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    WebPBitstreamFeatures features;
    // The canvas size, also of an animation, before anything is allocated.
    const VP8StatusCode header = WebPGetFeatures(data, bytes.size(), &features);
    // Only a file cut within its header is reported as truncated; one cut later passes here, and a
    // decode that then fails gives `unreadable`.
    if (header == VP8_STATUS_NOT_ENOUGH_DATA) return PictureFault::truncated;
    if (header != VP8_STATUS_OK) return PictureFault::unreadable;
    if (!within_pixel_limit(static_cast<std::uint64_t>(features.width),
                            static_cast<std::uint64_t>(features.height), max_pixels))
        return PictureFault::too_many_pixels;
    // Must come before the calls below, which decode still pictures only.
    if (features.has_animation) return first_frame(bytes, out);
    // An opaque picture is decoded straight to RGB, which saves a quarter of the memory and a
    // later removal of alpha.
    const int channels = features.has_alpha ? 4 : 3;
    Raster raster(features.width, features.height, channels);
    const std::uint8_t* done =
        channels == 4 ? WebPDecodeRGBAInto(data, bytes.size(), raster.pixels.data(),
                                           raster.pixels.size(), static_cast<int>(raster.stride()))
                      : WebPDecodeRGBInto(data, bytes.size(), raster.pixels.data(),
                                          raster.pixels.size(), static_cast<int>(raster.stride()));
    if (!done) return PictureFault::unreadable;
    // `out` is assigned only after a full decode, so on a fault the caller's raster is as it was.
    out = std::move(raster);
    return PictureFault::none;
}

}  // namespace corvena
