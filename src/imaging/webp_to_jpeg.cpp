/*
 * Reads the header to see whether the picture qualifies, decodes it to separate Y, U and V planes,
 * and passes pointers to those planes to the JPEG encoder.
 */
#include "webp_to_jpeg.h"

#include <webp/decode.h>

#include "decoders.h"
#include "jpeg_codec.h"

namespace corvena {

namespace {

// libwebp's own buffer for the planes, freed whatever happens.
struct DecoderConfig {
    // Zeroed at the start, so that freeing the output is harmless even when initialising fails.
    WebPDecoderConfig config{};
    ~DecoderConfig() { WebPFreeDecBuffer(&config.output); }
};

constexpr int lossy_format = 1;  // WebPBitstreamFeatures::format

}  // namespace

bool webp_to_jpeg(std::string_view bytes, std::uint64_t max_pixels, int quality, std::string& out) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    DecoderConfig decoder;
    WebPDecoderConfig& config = decoder.config;
    // The order matters: initialising clears the whole config, so the features must be read into
    // it afterwards.
    if (!WebPInitDecoderConfig(&config) ||
        WebPGetFeatures(data, bytes.size(), &config.input) != VP8_STATUS_OK)
        return false;
    const WebPBitstreamFeatures& f = config.input;
    if (f.has_alpha || f.has_animation || f.format != lossy_format ||
        !within_pixel_limit(static_cast<std::uint64_t>(f.width),
                            static_cast<std::uint64_t>(f.height), max_pixels))
        return false;
    config.output.colorspace = MODE_YUV;
    if (WebPDecode(data, bytes.size(), &config) != VP8_STATUS_OK) return false;
    const WebPYUVABuffer& yuv = config.output.u.YUVA;
    // Borrows libwebp's planes without copying; `decoder` must outlive the encoding, as its
    // destructor frees them.
    Yuv420Planes planes;
    planes.width = config.output.width;
    planes.height = config.output.height;
    planes.y = yuv.y, planes.u = yuv.u, planes.v = yuv.v;
    planes.y_stride = yuv.y_stride, planes.u_stride = yuv.u_stride, planes.v_stride = yuv.v_stride;
    return encode_jpeg_yuv420(planes, quality, out);
}

}  // namespace corvena
