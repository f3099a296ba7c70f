// BMP: uncompressed 1, 4, 8, 24 and 32 bits per pixel (32 with or without
// bit masks), bottom-up or top-down. No library in the stack reads BMP and
// the layout is a plain array, so it is read here; RLE and 16-bit files
// (rare outside old Windows) are refused as unreadable.
#include <bit>
#include <cstdint>

#include "decoders.h"

namespace corvena {

namespace {

// Reads n bytes, lowest first: 36 00 00 00 gives 54. It checks no bounds, so each caller must have
// made sure that at + n lies within the data.
std::uint32_t le(std::string_view b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

// A channel read through its mask, scaled to 8 bits.
std::uint8_t masked(std::uint32_t pixel, std::uint32_t mask) {
    // A missing channel reads as full. The early return also keeps a zero mask from the division
    // below, where max would be 0.
    if (mask == 0) return 255;
    const int shift = std::countr_zero(mask);
    const std::uint32_t max = mask >> shift;
    // Adding half of max rounds to the nearest value. With mask 0x7C00 the shift is 10 and max is
    // 31, so a channel value of 16 gives (4080 + 15) / 31 = 132.
    return static_cast<std::uint8_t>((((pixel & mask) >> shift) * 255u + max / 2) / max);
}

}  // namespace

PictureFault decode_bmp(std::string_view b, std::uint64_t max_pixels, Raster& out) {
    // 26 bytes are the file header (14) and the smallest picture header (12). The longer info
    // header is checked for once its size field has been read.
    if (b.size() < 26) return PictureFault::truncated;
    const std::uint32_t data_at = le(b, 10, 4);
    const std::uint32_t header = le(b, 14, 4);
    const bool core = header == 12;
    if (!core && header < 40) return PictureFault::unreadable;
    if (b.size() < 14 + static_cast<std::size_t>(core ? 12 : 40)) return PictureFault::truncated;
    // Signed in the info header (a negative height is a top-down file).
    const std::int64_t width =
        core ? std::int64_t{le(b, 18, 2)} : std::int64_t{static_cast<std::int32_t>(le(b, 18, 4))};
    std::int64_t height =
        core ? std::int64_t{le(b, 20, 2)} : std::int64_t{static_cast<std::int32_t>(le(b, 22, 4))};
    const int bits = static_cast<int>(le(b, core ? 24 : 28, 2));
    const std::uint32_t compression = core ? 0 : le(b, 30, 4);
    const bool top_down = height < 0;
    // Held in 64 bits, so even the lowest 32-bit height can be negated.
    if (top_down) height = -height;
    if (width <= 0 || height <= 0) return PictureFault::unreadable;
    if (!within_pixel_limit(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
                            max_pixels))
        return PictureFault::too_many_pixels;
    const bool masks = compression == 3 && bits == 32;
    if (!(compression == 0 || masks) ||
        !(bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32))
        return PictureFault::unreadable;

    std::uint32_t red = 0xFF0000, green = 0xFF00, blue = 0xFF, alpha = 0;
    if (masks) {
        if (b.size() < 14 + 40 + 12) return PictureFault::truncated;
        // The three masks lie right after the first 40 header bytes, at 54, 58 and 62. An alpha
        // mask at 66 is read only when the header is long enough to include it; without one the
        // raster gets three channels.
        red = le(b, 54, 4), green = le(b, 58, 4), blue = le(b, 62, 4);
        alpha = header >= 56 && b.size() >= 70 ? le(b, 66, 4) : 0;
    } else if (bits == 32 && header >= 56) {
        alpha = 0;  // BI_RGB: the fourth byte is unused
    }
    // The palette follows the headers: 3 bytes an entry in core files, 4 else.
    const std::size_t palette_at = 14 + header;
    const std::size_t entry = core ? 3 : 4;
    std::size_t colours = 0;
    if (bits <= 8) {
        const std::uint32_t used = core ? 0 : le(b, 46, 4);
        // A count of 0 means a full palette: 16 entries at 4 bits.
        colours = used ? used : (1u << bits);
        if (colours > 256 || palette_at + colours * entry > b.size())
            return PictureFault::unreadable;
    }
    // Rows are padded to a multiple of four bytes. Five pixels of 24 bits need 15 bytes and take
    // (120 + 31) / 32 * 4 = 16.
    const std::size_t row_bytes = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    // The offset is checked first so that the subtraction cannot wrap, and dividing by the row
    // length avoids a product of rows and bytes that might overflow. After this, every row lies
    // within the data.
    if (data_at > b.size() || (b.size() - data_at) / row_bytes < static_cast<std::size_t>(height))
        return PictureFault::truncated;

    Raster raster(static_cast<int>(width), static_cast<int>(height), alpha ? 4 : 3);
    for (int y = 0; y < raster.height; ++y) {
        // A bottom-up file stores its last row first: with three rows, row 0 of the raster comes
        // from stored row 2.
        const std::size_t source_row = top_down ? y : raster.height - 1 - y;
        const std::string_view row = b.substr(data_at + source_row * row_bytes, row_bytes);
        std::uint8_t* to = raster.row(y);
        for (int x = 0; x < raster.width; ++x, to += raster.channels) {
            if (bits <= 8) {
                const std::size_t bit = static_cast<std::size_t>(x) * bits;
                const unsigned byte = static_cast<unsigned char>(row[bit / 8]);
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 shifts by 4 and
                // takes the high half of the byte, x = 1 shifts by 0 and takes the low half.
                const unsigned index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // The palette may be shorter than the bits allow, so an index past its end refuses
                // the whole picture instead of reading what follows the palette.
                if (index >= colours) return PictureFault::unreadable;
                const std::size_t at = palette_at + index * entry;
                // Palette entries are stored blue, green, red, and the raster wants red first.
                to[0] = static_cast<std::uint8_t>(b[at + 2]);
                to[1] = static_cast<std::uint8_t>(b[at + 1]);
                to[2] = static_cast<std::uint8_t>(b[at]);
            } else if (bits == 24) {
                const std::size_t at = static_cast<std::size_t>(x) * 3;
                to[0] = static_cast<std::uint8_t>(row[at + 2]);
                to[1] = static_cast<std::uint8_t>(row[at + 1]);
                to[2] = static_cast<std::uint8_t>(row[at]);
            } else {
                const std::uint32_t pixel = le(row, static_cast<std::size_t>(x) * 4, 4);
                to[0] = masked(pixel, red), to[1] = masked(pixel, green),
                to[2] = masked(pixel, blue);
                if (alpha) to[3] = masked(pixel, alpha);
            }
        }
    }
    // Assigned only on success; on a fault the caller's raster is left as it was.
    out = std::move(raster);
    return PictureFault::none;
}

}  // namespace corvena
