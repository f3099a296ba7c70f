// A picture's bytes made into what the marketplace accepts and the owner
// asked for: fitted (JPEG, PNG or GIF of at most max_bytes), squared on
// white, watermarked. Bytes to bytes; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "compose.h"
#include "picture_fault.h"
#include "picture_format.h"

namespace corvena {

inline constexpr std::size_t default_max_picture_bytes = 3145728;  // 3 MB
inline constexpr std::uint64_t default_max_picture_pixels = 50'000'000;

struct PictureTreatment {
    bool fit = true;
    std::size_t max_bytes = default_max_picture_bytes;
    std::uint64_t max_pixels = default_max_picture_pixels;
    bool square = false;
    const Watermark* watermark = nullptr;  // none when null
};

struct PreparedPicture {
    PictureFault fault = PictureFault::none;
    // False: the picture stays byte for byte as given (`bytes` is empty).
    bool changed = false;
    PictureFormat format = PictureFormat::unknown;  // of what is to be written
    std::string bytes;
};

// With `fit`, a picture the marketplace takes as it is (JPEG, PNG or GIF of
// at most max_bytes, whole, within the pixel limit) stays byte for byte;
// any other becomes JPEG (PNG when it has transparency), at falling quality
// down to 75 and then smaller by steps until it fits. A picture that cannot
// be decoded (or passes the pixel limit) gives its fault, unless it needed
// no fitting. Squaring or a watermark re-encode the picture; one that
// needs neither (already square, no mark) stays as it is. Every canvas
// made on the way stays within the pixel limit; what throws on the way (no
// memory left) is this picture's fault, never the caller's exception.
PreparedPicture prepare_picture(std::string_view bytes, const PictureTreatment& treatment) noexcept;

// True when the marketplace would take the bytes as they are (see above);
// false, not an exception, when looking would take more than there is.
bool platform_takes_as_is(std::string_view bytes, std::size_t max_bytes,
                          std::uint64_t max_pixels) noexcept;

// What preparing the bytes may hold at once, as the fitting budget counts
// it: the file and an RGBA canvas of the pixels its header claims (at most
// the pixel limit); squaring or a mark add three canvases of the result's
// size (squared on white, resampled, encoded). A picture whose size its
// header does not say (BMP, TIFF, AVIF, or no picture at all) counts as the
// most there is, so it is prepared alone.
std::uint64_t fitting_bytes(std::string_view bytes, const PictureTreatment& treatment) noexcept;

}  // namespace corvena
