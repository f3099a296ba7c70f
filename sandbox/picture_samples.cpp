/*
 * Makes the sandbox's pictures in memory as JPEG, WebP, PNG and GIF, including a cut-off file and
 * a PNG that claims far more than it holds. Mostly, drawing yields raw pixels, grainy may roughen
 * them, and an encoder turns them into a byte string. The fixed pictures are built on first use,
 * kept in function statics and handed out by reference; gif_picture and black_png encode anew on
 * each call. Choices by path depend on the path alone, so an address keeps its picture.
 */
#include "picture_samples.h"

#include <gif_lib.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <jpeglib.h>

#include "util/md5_hex.h"

namespace corvena::sandbox {
namespace {

// A smooth picture with some edges: rings of colour over a gradient.
std::vector<unsigned char> drawing(int w, int h, int channels) {
    // Rows run from the top with the channels interleaved. Three channels are written in any case,
    // so channels must be 3 or 4.
    std::vector<unsigned char> p(static_cast<std::size_t>(w) * h * channels);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* q = &p[(static_cast<std::size_t>(y) * w + x) * channels];
            const double d = std::hypot(x - w / 2.0, y - h / 2.0);
            q[0] = static_cast<unsigned char>(255 * x / w);
            // Rings 32 pixels wide: at distance 40 the remainder is 40 and green is 40; at
            // distance 70 it is 6 and green is 200.
            q[1] = static_cast<unsigned char>(static_cast<int>(d) % 64 < 32 ? 200 : 40);
            q[2] = static_cast<unsigned char>(255 * y / h);
            // An opaque disc on a fully transparent ground, without partial alpha: at 600 × 600
            // its radius is 240.
            if (channels == 4) q[3] = d < std::min(w, h) / 2.5 ? 255 : 0;
        }
    return p;
}

enum class JpegStyle { baseline, progressive, cmyk };

// The input is three bytes a pixel for each style; for cmyk the fourth component is added row by
// row.
std::string jpeg(const std::vector<unsigned char>& rgb, int w, int h, int quality,
                 JpegStyle style) {
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);  // the samples are well formed: errors end the program
    jpeg_create_compress(&c);
    // Null and 0 make libjpeg allocate the buffer and grow it as needed. Both variables are final
    // only after jpeg_finish_compress, and the memory is the caller's to free.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    const bool cmyk = style == JpegStyle::cmyk;
    c.input_components = cmyk ? 4 : 3;
    c.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    // Derives its settings from in_color_space, so that must be set before. Quality and
    // progression come after, or the defaults would overwrite them.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (cmyk) c.write_Adobe_marker = TRUE;  // inks stored inverted, as Photoshop does
    if (style == JpegStyle::progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(w) * c.input_components);
    // jpeg_write_scanlines advances next_scanline, which is why the loop has no counter of its
    // own.
    while (c.next_scanline < c.image_height) {
        const unsigned char* in = &rgb[static_cast<std::size_t>(c.next_scanline) * w * 3];
        for (int x = 0; x < w; ++x) {
            if (!cmyk) {
                std::copy_n(in + x * 3, 3, &row[static_cast<std::size_t>(x) * 3]);
                continue;
            }
            // Plain CMY from RGB with no black, stored inverted.
            for (int k = 0; k < 3; ++k)
                row[static_cast<std::size_t>(x) * 4 + k] = in[x * 3 + k];
            // Inverted, 255 means no ink. Pure red (255, 0, 0) is stored as (255, 0, 0, 255): no
            // cyan, full magenta and yellow, no black.
            row[static_cast<std::size_t>(x) * 4 + 3] = 255;
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

// The encoder allocates the output, so the bytes are copied before WebPFree releases it.
std::string webp(int w, int h) {
    const std::vector<unsigned char> rgb = drawing(w, h, 3);
    std::uint8_t* out = nullptr;
    const std::size_t size = WebPEncodeRGB(rgb.data(), w, h, w * 3, 80, &out);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    WebPFree(out);
    return bytes;
}

// The length counts only the data, while the checksum covers type and data together. An empty IEND
// thus has length 0 but still a checksum over its four letters.
void chunk(std::string& png, const char* type, const std::string& data) {
    // PNG numbers are big-endian: 13 is written as 00 00 00 0D.
    const auto be = [&](std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            png += static_cast<char>((v >> s) & 0xFF);
    };
    be(static_cast<std::uint32_t>(data.size()));
    const std::string body = type + data;
    png += body;
    be(static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// The header claims h rows whatever raw_rows says. Empty pixels stand for zero bytes; otherwise
// pixels must hold at least raw_rows full rows.
std::string png(int w, int h, int channels, const std::vector<unsigned char>& pixels,
                std::size_t raw_rows) {
    std::string out("\x89PNG\r\n\x1A\n", 8);
    std::string header;
    for (const std::uint32_t v : {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)})
        for (int s = 24; s >= 0; s -= 8)
            header += static_cast<char>((v >> s) & 0xFF);
    // Bit depth 8, then colour type 6 (with alpha) or 2 (RGB), then compression, filter and
    // interlace methods, all 0. The zeros need the explicit length 3, since a plain literal would
    // end at the first.
    header += std::string("\x08", 1) + static_cast<char>(channels == 4 ? 6 : 2) +
              std::string("\0\0\0", 3);
    chunk(out, "IHDR", header);
    // Filter byte 0 before each row; `raw_rows` rows of the given pixels
    // (a bomb gives fewer rows than it claims).
    std::string raw;
    const std::size_t stride = static_cast<std::size_t>(w) * channels;
    for (std::size_t y = 0; y < raw_rows; ++y) {
        raw += '\0';
        if (pixels.empty())
            raw.append(stride, '\0');
        else
            raw.append(reinterpret_cast<const char*>(&pixels[y * stride]), stride);
    }
    // The worst case is reserved first; compress2 then puts the real length into size, and the
    // resize drops the rest.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
              reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 9);
    packed.resize(size);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", "");
    return out;
}

std::string gif(int w, int h) {
    std::string out;
    int error = 0;
    // &out comes back to the callback as UserData. The callback must return the number of bytes
    // taken, as giflib treats a lower count as a write error.
    GifFileType* g = EGifOpen(
        &out,
        [](GifFileType* file, const GifByteType* bytes, int n) {
            static_cast<std::string*>(file->UserData)
                ->append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
            return n;
        },
        &error);
    GifColorType colours[4] = {{255, 255, 255}, {200, 30, 30}, {30, 160, 30}, {30, 30, 200}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    EGifPutScreenDesc(g, w, h, 2, 0, map);
    EGifPutImageDesc(g, 0, 0, w, h, false, nullptr);
    std::vector<GifPixelType> line(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
        // Squares of 25 pixels: x = 30, y = 60 gives 1 + 2 = 3, the blue entry. The remainder by 4
        // keeps the index inside the map.
        for (int x = 0; x < w; ++x)
            line[static_cast<std::size_t>(x)] = static_cast<GifPixelType>((x / 25 + y / 25) % 4);
        EGifPutLine(g, line.data(), w);
    }
    // Closing writes the trailer and frees g, so out is complete only now. giflib copied the
    // colour map, so ours is freed separately.
    EGifCloseFile(g, &error);
    GifFreeMapObject(map);
    return out;
}

// Grain of up to `amount` either way on every sample, as a camera's.
std::vector<unsigned char> grainy(std::vector<unsigned char> pixels, int amount) {
    // The fixed seed gives the same grain on each run. For amount 48 the shift runs from -48 to
    // 47, and the clamp stops dark and bright samples from wrapping round. The amount must be
    // above 0, as it is part of the divisor.
    std::mt19937 noise(7);
    for (unsigned char& v : pixels)
        v = static_cast<unsigned char>(std::clamp(
            static_cast<int>(v) + static_cast<int>(noise() % (2 * amount)) - amount, 0, 255));
    return pixels;
}

std::string large_jpeg() {
    // Noise does not compress: 2600 × 2000 at quality 95 is well over 3 MB.
    const int w = 2600, h = 2000;
    return jpeg(grainy(drawing(w, h, 3), 48), w, h, 95, JpegStyle::baseline);
}

// A kind not assigned here keeps an empty string, so a new SampleKind needs its own line.
std::array<std::string, sample_kind_count> make_all() {
    std::array<std::string, sample_kind_count> s;
    auto at = [&](SampleKind kind) -> std::string& { return s[static_cast<std::size_t>(kind)]; };
    at(SampleKind::small_jpeg) = jpeg(drawing(500, 400, 3), 500, 400, 85, JpegStyle::baseline);
    at(SampleKind::webp) = webp(1200, 900);
    at(SampleKind::large_jpeg) = large_jpeg();
    at(SampleKind::transparent_png) = png(600, 600, 4, drawing(600, 600, 4), 600);
    at(SampleKind::progressive_jpeg) =
        jpeg(drawing(800, 600, 3), 800, 600, 85, JpegStyle::progressive);
    at(SampleKind::cmyk_jpeg) = jpeg(drawing(640, 480, 3), 640, 480, 85, JpegStyle::cmyk);
    at(SampleKind::gif) = gif(200, 150);
    const std::string whole = jpeg(drawing(700, 500, 3), 700, 500, 90, JpegStyle::baseline);
    // Of 50,000 bytes the first 30,000 stay: the headers survive, the rest of the scan and the end
    // marker do not.
    at(SampleKind::truncated_jpeg) = whole.substr(0, whole.size() * 6 / 10);
    // 40,000 rows of zeros claimed; the 400 given pack into about 50 KB.
    at(SampleKind::bomb_png) = png(40000, 40000, 3, {}, 400);
    return s;
}

// The static is initialised once even when several threads ask first: the others wait, and later
// reads need no lock.
const std::array<std::string, sample_kind_count>& samples() {
    static const std::array<std::string, sample_kind_count> all = make_all();
    return all;
}

}  // namespace

std::string gif_picture(int width, int height) {
    return gif(width, height);
}

// All claimed rows are present, so unlike the bomb this is a complete picture whose file stays
// small.
std::string black_png(int width, int height) {
    return png(width, height, 3, {}, static_cast<std::size_t>(height));
}

const std::string& sample_picture(SampleKind kind) {
    return samples()[static_cast<std::size_t>(kind)];
}

const std::string& tiny_jpeg() {
    static const std::string one = jpeg({200, 200, 200}, 1, 1, 85, JpegStyle::baseline);
    return one;
}

// The first eight hex digits make a 32-bit number, reduced to a kind. Changing the number of kinds
// changes which sample a path gets.
SampleKind sample_kind_of(const std::string& path) {
    const std::string digest = md5_hex(path);
    return static_cast<SampleKind>(std::strtoul(digest.substr(0, 8).c_str(), nullptr, 16) %
                                   sample_kind_count);
}

// The default also covers the truncated JPEG, which is still announced as an ordinary one.
std::string_view sample_content_type(SampleKind kind) {
    switch (kind) {
        case SampleKind::webp:
            return "image/webp";
        case SampleKind::transparent_png:
        case SampleKind::bomb_png:
            return "image/png";
        case SampleKind::gif:
            return "image/gif";
        default:
            return "image/jpeg";
    }
}

// Both formats encode the same pixels, each on its first request. The parameter hides the function
// webp, which would draw its own pixels without grain anyway, so the encoder is called directly.
const std::string& photo_sample(bool webp) {
    static const std::vector<unsigned char> rgb = grainy(drawing(800, 800, 3), 6);
    if (webp) {
        static const std::string bytes = [] {
            std::uint8_t* out = nullptr;
            const std::size_t size = WebPEncodeRGB(rgb.data(), 800, 800, 800 * 3, 80, &out);
            std::string b(reinterpret_cast<const char*>(out), size);
            WebPFree(out);
            return b;
        }();
        return bytes;
    }
    static const std::string bytes = jpeg(rgb, 800, 800, 85, JpegStyle::baseline);
    return bytes;
}

const std::string& demo_picture(const std::string& path) {
    static const std::array<std::string, 5> pictures = [] {
        std::array<std::string, 5> p;
        p[0] = png(300, 400, 3, drawing(300, 400, 3), 300);
        p[1] = gif(200, 150);
        p[2] = jpeg(drawing(400, 300, 3), 400, 300, 85, JpegStyle::baseline);
        p[3] = jpeg(drawing(360, 360, 3), 360, 360, 85, JpegStyle::baseline);
        p[4] = jpeg(drawing(300, 450, 3), 300, 450, 85, JpegStyle::baseline);
        return p;
    }();
    if (path.ends_with(".png")) return pictures[0];
    if (path.ends_with(".gif")) return pictures[1];
    const std::string digest = md5_hex(path);
    // Paths with other endings share the three JPEGs: a digest starting 00000007 gives 2 + 7 % 3 =
    // 3.
    return pictures[2 + std::strtoul(digest.substr(0, 8).c_str(), nullptr, 16) % 3];
}

// Calling this early moves the encoding cost out of the first request. It covers only the set made
// by make_all; the photo, demo and tiny pictures still wait for their first use.
void make_samples() {
    samples();
}

}  // namespace corvena::sandbox
