// The pictures of the sandbox's mixed formats, as today's marketplace serves
// them: what the seller tool takes (JPEG, PNG, GIF of at most 3 MB) and what
// it refuses or what cannot be read. All are drawn at first use, so the
// repository holds no picture files.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace corvena::sandbox {

enum class SampleKind {
    small_jpeg,        // 500 × 400, baseline
    webp,              // 1200 × 900, opaque
    large_jpeg,        // 2600 × 2000, over 3 MB
    transparent_png,   // 600 × 600, a disc on transparency
    progressive_jpeg,  // 800 × 600
    cmyk_jpeg,         // 640 × 480, Adobe CMYK
    gif,               // 200 × 150
    truncated_jpeg,    // a JPEG cut at 60 % of its bytes
    bomb_png,          // 60 KB that claim 40,000 × 40,000 pixels
};
inline constexpr int sample_kind_count = 9;

const std::string& sample_picture(SampleKind kind);

// The kind a picture address serves in mixed mode: drawn from its digest,
// each kind as often as the others.
SampleKind sample_kind_of(const std::string& path);

// "image/jpeg", "image/webp", ...
std::string_view sample_content_type(SampleKind kind);

// A real 1 × 1 baseline JPEG (the plain pictures carry a comment after its
// start marker).
const std::string& tiny_jpeg();

// An 800 × 800 photo (a main picture's usual size) as WebP, which the
// seller tool refuses, or the same drawing as JPEG, which it takes.
const std::string& photo_sample(bool webp);

// Pictures of any size, few bytes each (for pictures of odd shapes): a GIF
// in four colours, and a black PNG.
std::string gif_picture(int width, int height);
std::string black_png(int width, int height);

// The demo's picture for an address: a drawing of a few hundred pixels in
// the format its extension names (PNG 300 × 400, GIF 200 × 150, JPEG
// 400 × 300, 360 × 360 or 300 × 450, chosen by the address), so that
// squaring and the watermark show in the demo's package.
const std::string& demo_picture(const std::string& path);

// Makes every sample now (the sandbox calls it at start).
void make_samples();

}  // namespace corvena::sandbox
