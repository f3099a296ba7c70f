// The picture room on arbitrary bytes: prepare_picture with fitting,
// squaring, a watermark and small limits chosen by the input's first four
// bytes, the picture after them. Nothing may crash, leak or take more
// memory than the limits allow (libFuzzer's malloc limit); what it writes
// must decode within the pixel limit and, fitted, be a JPEG or PNG within
// the byte limit.
//
//   byte 0: bit 0 fit, bit 1 square, bit 2 a watermark, bit 3 the mark
//           lies (wide, not tall); bits 4-7 the pixel limit, 2^(10+n % 8)
//   byte 1: the byte limit, 64 + 64·n (64 … 16,384)
//   byte 2: the mark's shape: 1 + (n & 7) by 2^((n >> 3) % 16) (up to 8 × 32,768)
//   byte 3: the mark's place (n % 5), share of the width (1 + n % 100 %)
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "imaging/decoders.h"
#include "imaging/prepare_picture.h"

namespace {

corvena::Watermark mark_for(std::uint8_t flags, std::uint8_t shape, std::uint8_t placing) {
    corvena::Watermark mark;
    int w = 1 + (shape & 7), h = 1 << ((shape >> 3) % 16);
    if (flags & 8) std::swap(w, h);
    mark.mark = corvena::Raster(w, h, 4);
    for (std::size_t i = 0; i < mark.mark.pixels.size(); ++i)
        mark.mark.pixels[i] = static_cast<std::uint8_t>(i * 37 + placing);
    mark.place = static_cast<corvena::WatermarkPlace>(placing % 5);
    mark.opacity = 100;
    mark.scale_percent = 1 + placing % 100;
    return mark;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::uint8_t flags = data[0];
    corvena::PictureTreatment t;
    t.fit = (flags & 1) != 0;
    t.square = (flags & 2) != 0;
    t.max_pixels = std::uint64_t{1} << (10 + (flags >> 4) % 8);
    t.max_bytes = 64 + 64 * static_cast<std::size_t>(data[1]);
    corvena::Watermark mark;
    if (flags & 4) {
        mark = mark_for(flags, data[2], data[3]);
        t.watermark = &mark;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 4, size - 4);
    const corvena::PreparedPicture p = corvena::prepare_picture(bytes, t);
    if (!p.changed) return 0;
    corvena::Raster written;
    if (corvena::decode_picture(p.bytes, t.max_pixels, written) != corvena::PictureFault::none)
        __builtin_trap();  // a canvas passed the pixel limit, or the encoder wrote nonsense
    if (t.fit &&
        (p.bytes.size() > t.max_bytes ||
         (p.format != corvena::PictureFormat::jpeg && p.format != corvena::PictureFormat::png) ||
         corvena::sniff_format(p.bytes) != p.format))
        __builtin_trap();
    return 0;
}
