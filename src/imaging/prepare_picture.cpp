#include "prepare_picture.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <webp/decode.h>

#include "decoders.h"
#include "jpeg_codec.h"
#include "png_codec.h"
#include "resample.h"
#include "webp_to_jpeg.h"

namespace corvena {

namespace {

constexpr int first_quality = 90;
constexpr int middle_quality = 82;
constexpr int lowest_quality = 75;
// A first try this far over the limit goes straight to the lowest quality:
// the rungs between would not bring it under.
constexpr double hopeless_ratio = 1.3;
constexpr int max_shrink_steps = 24;

std::uint32_t big_endian(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// Width and height from the header of the formats the marketplace takes.
bool read_header_size(std::string_view b, PictureFormat format, std::uint64_t& width,
                      std::uint64_t& height) {
    switch (format) {
        case PictureFormat::jpeg: {
            int w = 0, h = 0;
            if (!read_jpeg_size(b, w, h)) return false;
            width = static_cast<std::uint64_t>(w), height = static_cast<std::uint64_t>(h);
            return true;
        }
        case PictureFormat::png:
            if (b.size() < 24 || b.substr(12, 4) != "IHDR") return false;
            width = big_endian(b, 16), height = big_endian(b, 20);
            return true;
        case PictureFormat::gif:
            if (b.size() < 10) return false;
            width = static_cast<unsigned char>(b[6]) | static_cast<unsigned char>(b[7]) << 8;
            height = static_cast<unsigned char>(b[8]) | static_cast<unsigned char>(b[9]) << 8;
            return true;
        default:
            return false;
    }
}

// The end marker of a whole file (JPEG's EOI, PNG's IEND, GIF's trailer)
// near the end; a few trailing bytes some cameras and tools add are allowed.
bool ends_with_marker(std::string_view b, PictureFormat format) {
    const std::string_view tail = b.substr(b.size() - std::min<std::size_t>(b.size(), 4096));
    switch (format) {
        case PictureFormat::jpeg:
            return tail.find("\xFF\xD9") != std::string_view::npos;
        case PictureFormat::png:
            return tail.find("IEND") != std::string_view::npos;
        case PictureFormat::gif:
            return !b.empty() && b.back() == ';';
        default:
            return false;
    }
}

PreparedPicture failed(PictureFault fault) {
    PreparedPicture p;
    p.fault = fault;
    return p;
}

PreparedPicture unchanged(std::string_view bytes) {
    PreparedPicture p;
    p.format = sniff_format(bytes);
    return p;
}

PreparedPicture written(std::string bytes, PictureFormat format) {
    PreparedPicture p;
    p.changed = true;
    p.format = format;
    p.bytes = std::move(bytes);
    return p;
}

// The next, smaller size to try after an encode of `size` bytes: the side
// shrinks with the square root of the bytes, a little more for safety, by
// at least a tenth and at most a half.
double shrink_factor(std::size_t size, std::size_t max_bytes) {
    const double f = std::sqrt(static_cast<double>(max_bytes) / static_cast<double>(size)) * 0.95;
    return std::clamp(f, 0.5, 0.9);
}

// A raster as JPEG within max_bytes: falling quality, then smaller sizes
// (each resampled from the full raster, never from an earlier result).
PreparedPicture jpeg_within(const Raster& picture, std::size_t max_bytes) {
    Raster flattened;
    if (picture.channels == 4) flattened = flattened_on_white(picture);
    const Raster& rgb = picture.channels == 4 ? flattened : picture;
    std::string out;
    for (int quality : {first_quality, middle_quality, lowest_quality}) {
        if (!encode_jpeg(rgb, quality, out)) return failed(PictureFault::unreadable);
        if (out.size() <= max_bytes) return written(std::move(out), PictureFormat::jpeg);
        if (static_cast<double>(out.size()) > hopeless_ratio * static_cast<double>(max_bytes) &&
            quality > middle_quality) {
            if (!encode_jpeg(rgb, lowest_quality, out)) return failed(PictureFault::unreadable);
            if (out.size() <= max_bytes) return written(std::move(out), PictureFormat::jpeg);
            break;
        }
    }
    double scale = 1.0;
    for (int step = 0; step < max_shrink_steps; ++step) {
        scale *= shrink_factor(out.size(), max_bytes);
        const int w = std::max(1, static_cast<int>(rgb.width * scale));
        const int h = std::max(1, static_cast<int>(rgb.height * scale));
        if (!encode_jpeg(resampled(rgb, w, h), lowest_quality, out))
            return failed(PictureFault::unreadable);
        if (out.size() <= max_bytes) return written(std::move(out), PictureFormat::jpeg);
        if (w == 1 && h == 1) break;
    }
    return failed(PictureFault::cannot_fit);
}

// A JPEG over the byte limit, re-encoded row by row: falling quality at full
// size, then smaller by eighths through libjpeg's DCT scaling; below an
// eighth, the eighth-size picture is shrunk further as a raster.
PreparedPicture jpeg_refitted(std::string_view bytes, const PictureTreatment& t) {
    std::string out;
    auto attempt = [&](int eighths, int quality) {
        return transcode_jpeg(bytes, t.max_pixels, eighths, quality, out);
    };
    for (int quality : {first_quality, middle_quality, lowest_quality}) {
        if (const PictureFault fault = attempt(8, quality); fault != PictureFault::none)
            return failed(fault);
        if (out.size() <= t.max_bytes) return written(std::move(out), PictureFormat::jpeg);
        if (static_cast<double>(out.size()) > hopeless_ratio * static_cast<double>(t.max_bytes) &&
            quality > middle_quality) {
            if (const PictureFault fault = attempt(8, lowest_quality); fault != PictureFault::none)
                return failed(fault);
            if (out.size() <= t.max_bytes) return written(std::move(out), PictureFormat::jpeg);
            break;
        }
    }
    double scale = 1.0;
    int eighths = 8;
    while (eighths > 1) {
        scale *= shrink_factor(out.size(), t.max_bytes);
        eighths = std::min(eighths - 1, std::max(1, static_cast<int>(scale * 8)));
        if (const PictureFault fault = attempt(eighths, lowest_quality);
            fault != PictureFault::none)
            return failed(fault);
        if (out.size() <= t.max_bytes) return written(std::move(out), PictureFormat::jpeg);
    }
    Raster smallest;
    if (const PictureFault fault = decode_jpeg(bytes, t.max_pixels, 1, smallest);
        fault != PictureFault::none)
        return failed(fault);
    return jpeg_within(smallest, t.max_bytes);
}

// A raster in its preferred format (PNG for transparency or a PNG source,
// JPEG else), fitted when asked.
PreparedPicture encoded(const Raster& picture, bool prefer_png, const PictureTreatment& t) {
    std::string out;
    if (prefer_png || picture.channels == 4) {
        if (!encode_png(picture, out)) return failed(PictureFault::unreadable);
        if (!t.fit || out.size() <= t.max_bytes) return written(std::move(out), PictureFormat::png);
    } else if (!t.fit) {
        if (!encode_jpeg(picture, first_quality, out)) return failed(PictureFault::unreadable);
        return written(std::move(out), PictureFormat::jpeg);
    }
    return jpeg_within(picture, t.max_bytes);
}

// A decode failure of a truncated file says so.
PictureFault decode_fault(std::string_view bytes, PictureFault fault) {
    if (fault != PictureFault::unreadable) return fault;
    const PictureFormat format = sniff_format(bytes);
    if (format == PictureFormat::webp && bytes.size() >= 12) {
        const std::uint32_t riff =
            static_cast<unsigned char>(bytes[4]) | static_cast<unsigned char>(bytes[5]) << 8 |
            static_cast<unsigned char>(bytes[6]) << 16 |
            static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[7])) << 24;
        if (static_cast<std::uint64_t>(riff) + 8 > bytes.size()) return PictureFault::truncated;
    }
    if (platform_accepts(format) && !ends_with_marker(bytes, format))
        return PictureFault::truncated;
    return fault;
}

bool takes_as_is(std::string_view bytes, std::size_t max_bytes, std::uint64_t max_pixels) {
    const PictureFormat format = sniff_format(bytes);
    if (!platform_accepts(format) || bytes.size() > max_bytes) return false;
    std::uint64_t width = 0, height = 0;
    if (!read_header_size(bytes, format, width, height) ||
        !within_pixel_limit(width, height, max_pixels))
        return false;
    if (ends_with_marker(bytes, format)) return true;
    // No end marker: whole only when it decodes to its end (a JPEG cheaply,
    // at an eighth of its size).
    Raster ignored;
    return (format == PictureFormat::jpeg
                ? decode_jpeg(bytes, max_pixels, 1, ignored)
                : decode_picture(bytes, max_pixels, ignored)) == PictureFault::none;
}

PreparedPicture prepared(std::string_view bytes, const PictureTreatment& t) {
    const bool compose = t.square || t.watermark != nullptr;
    if (!t.fit && !compose) return unchanged(bytes);
    const PictureFormat format = sniff_format(bytes);
    const bool takes = takes_as_is(bytes, t.max_bytes, t.max_pixels);
    if (!compose) {
        if (takes) return unchanged(bytes);
        if (format == PictureFormat::jpeg && bytes.size() > t.max_bytes)
            return jpeg_refitted(bytes, t);
        // The common WebP goes to JPEG without RGB between; one that comes
        // out too large, or is of another kind, is fitted as below.
        std::string direct;
        if (format == PictureFormat::webp &&
            webp_to_jpeg(bytes, t.max_pixels, first_quality, direct) &&
            direct.size() <= t.max_bytes)
            return written(std::move(direct), PictureFormat::jpeg);
    }
    Raster picture;
    const PictureFault fault = decode_picture(bytes, t.max_pixels, picture);
    if (fault != PictureFault::none) {
        // What cannot be squared or marked for its data is kept when it may
        // stay as read; one the machine had no memory for is refused.
        const bool for_its_data =
            fault != PictureFault::out_of_memory && fault != PictureFault::failed;
        if (compose && for_its_data && (takes || !t.fit)) return unchanged(bytes);
        return failed(decode_fault(bytes, fault));
    }
    if (compose && !t.watermark && picture.width == picture.height && (takes || !t.fit))
        return unchanged(bytes);
    if (t.square) picture = squared_on_white(picture, t.max_pixels);
    if (t.watermark) apply_watermark(picture, *t.watermark);
    // A PNG refused for its size alone would come out of a new PNG encode
    // about as large: it goes to JPEG at once.
    if (!compose && platform_accepts(format) && bytes.size() > t.max_bytes)
        return jpeg_within(picture, t.max_bytes);
    return encoded(picture, format == PictureFormat::png, t);
}

}  // namespace

bool platform_takes_as_is(std::string_view bytes, std::size_t max_bytes,
                          std::uint64_t max_pixels) noexcept {
    try {
        return takes_as_is(bytes, max_bytes, max_pixels);
    } catch (...) {
        return false;  // prepare_picture then says why
    }
}

std::uint64_t fitting_bytes(std::string_view bytes, const PictureTreatment& t) noexcept {
    std::uint64_t width = 0, height = 0;
    const PictureFormat format = sniff_format(bytes);
    bool known = false;
    if (format == PictureFormat::webp) {
        int w = 0, h = 0;
        known = WebPGetInfo(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &w,
                            &h) != 0;
        width = static_cast<std::uint64_t>(w), height = static_cast<std::uint64_t>(h);
    } else {
        try {
            known = read_header_size(bytes, format, width, height);
        } catch (...) {
            known = false;
        }
    }
    if (!known) return std::numeric_limits<std::uint64_t>::max();
    // Both sides below 2^32: the products do not overflow.
    const std::uint64_t pixels = std::min(width * height, t.max_pixels);
    const std::uint64_t side = std::max(width, height);
    const std::uint64_t result = t.square ? std::min(side * side, t.max_pixels) : pixels;
    const bool compose = t.square || t.watermark != nullptr;
    return bytes.size() + 4 * pixels + (compose ? 12 * result : 0);
}

PreparedPicture prepare_picture(std::string_view bytes, const PictureTreatment& t) noexcept {
    try {
        return prepared(bytes, t);
    } catch (...) {
        return failed(fault_of_current_exception());
    }
}

}  // namespace corvena
