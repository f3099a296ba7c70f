#include "imaging/prepare_picture.h"

#include <gtest/gtest.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include "imaging/decoders.h"
#include "imaging/jpeg_codec.h"
#include "imaging/png_codec.h"
#include "sandbox/picture_samples.h"
#include "support/allocation_cap.h"

namespace corvena {
namespace {

using sandbox::sample_picture;
using sandbox::SampleKind;

// What a written picture decodes to; fails the test when it does not.
Raster decoded(const std::string& bytes) {
    Raster raster;
    // EXPECT and not ASSERT, because ASSERT returns without a value and so does not compile in a
    // function that returns one. After a failure the caller goes on with whatever the raster
    // holds.
    EXPECT_EQ(decode_picture(bytes, default_max_picture_pixels, raster), PictureFault::none);
    return raster;
}

TEST(PreparePicture, AcceptedPicturesStayByteForByte) {
    for (const SampleKind kind :
         {SampleKind::small_jpeg, SampleKind::progressive_jpeg, SampleKind::cmyk_jpeg,
          SampleKind::transparent_png, SampleKind::gif}) {
        const PreparedPicture p = prepare_picture(sample_picture(kind), {});
        EXPECT_EQ(p.fault, PictureFault::none) << static_cast<int>(kind);
        // With changed false the original bytes remain the picture to use.
        EXPECT_FALSE(p.changed) << static_cast<int>(kind);
    }
}

TEST(PreparePicture, RefusedFormatsBecomeJpegOrPngWhenTransparent) {
    const PreparedPicture webp = prepare_picture(sample_picture(SampleKind::webp), {});
    ASSERT_TRUE(webp.changed);
    EXPECT_EQ(webp.format, PictureFormat::jpeg);
    EXPECT_EQ(sniff_format(webp.bytes), PictureFormat::jpeg);
    const Raster from_webp = decoded(webp.bytes);
    EXPECT_EQ(from_webp.width, 1200);
    EXPECT_EQ(from_webp.height, 900);

    // A transparent picture in a refused format: PNG, transparency kept.
    Raster disc = decoded(sample_picture(SampleKind::transparent_png));
    // The code below steps by four bytes and writes an alpha channel, so a three-channel sample
    // has to stop the test here.
    ASSERT_EQ(disc.channels, 4);
    Raster bmp_source = disc;
    std::string tiff_like;  // a BMP with alpha is rare: the PNG's pixels, as a BMP here
    // File header of 14 bytes, info header of 56, then four bytes a pixel: 600 × 600 × 4 + 70 =
    // 1,440,070.
    const std::uint32_t w = 600, h = 600, size = 14 + 56 + w * h * 4;
    // Appends the low n bytes of v, lowest first, as BMP stores its numbers: le(70, 4) writes 46
    // 00 00 00 in hex.
    auto le = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            tiff_like += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    tiff_like += "BM";
    le(size, 4), le(0, 4), le(14 + 56, 4);
    // The negative height marks the rows as stored from the top down, so the raster can be copied
    // in its own order. Compression 3 says that channel masks follow.
    le(56, 4), le(w, 4), le(static_cast<std::uint32_t>(-static_cast<int>(h)), 4), le(1, 2),
        le(32, 2), le(3, 4), le(w * h * 4, 4), le(0, 4), le(0, 4), le(0, 4), le(0, 4);
    // Masks for red, green, blue and alpha, in that order; the pixel packing below must agree with
    // them.
    le(0x00FF0000, 4), le(0x0000FF00, 4), le(0x000000FF, 4), le(0xFF000000, 4);
    // Turns RGBA into the masks' layout. Red 1, green 2, blue 3, alpha 4 become 0x04010203,
    // written as the bytes 03 02 01 04.
    for (std::size_t i = 0; i < bmp_source.pixels.size(); i += 4)
        le(static_cast<std::uint32_t>(bmp_source.pixels[i + 2] | bmp_source.pixels[i + 1] << 8 |
                                      bmp_source.pixels[i] << 16 | bmp_source.pixels[i + 3] << 24),
           4);
    const PreparedPicture bmp = prepare_picture(tiff_like, {});
    ASSERT_TRUE(bmp.changed) << static_cast<int>(bmp.fault);
    EXPECT_EQ(bmp.format, PictureFormat::png);
    // Exact equality is possible since both the BMP and the PNG are lossless; it covers the alpha
    // channel as well.
    EXPECT_EQ(decoded(bmp.bytes).pixels, disc.pixels);
}

// Strong colours in bands and a gradient, as a lossy WebP: a shift in the
// colour ranges or a chroma plane out of place shows in every band.
std::string colour_bands_webp(int w, int h) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    const std::uint8_t bands[][3] = {{230, 20, 20},   {20, 200, 40}, {30, 40, 220},
                                     {250, 250, 250}, {10, 10, 10},  {240, 200, 0}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Six upright bands, moved on by one in the lower half. At 1200 × 900 the pixel
            // 200,450 gives 1 + 1 = 2, the blue band.
            const std::uint8_t* band = bands[(x * 6 / w + y * 2 / h) % 6];
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
            // The gradient adds 0 to 63 from top to bottom. Three quarters of the brightest value,
            // 250, is 187, and 187 + 63 = 250 still fits a byte.
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<std::uint8_t>(band[c] * 3 / 4 + 64 * y / h);
        }
    std::uint8_t* out = nullptr;
    // The library allocates the output; it is copied into the string before WebPFree releases it.
    const std::size_t size = WebPEncodeRGB(rgb.data(), w, h, w * 3, 90, &out);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    WebPFree(out);
    return bytes;
}

// Mean difference per sample between two pictures of the same size.
double mean_difference(const Raster& a, const Raster& b) {
    EXPECT_EQ(a.pixels.size(), b.pixels.size());
    double sum = 0;
    // The smaller size bounds the loop, so rasters of different sizes fail the check above without
    // a read past the end.
    for (std::size_t i = 0; i < std::min(a.pixels.size(), b.pixels.size()); ++i)
        sum += std::abs(a.pixels[i] - b.pixels[i]);
    return sum / static_cast<double>(a.pixels.size());
}

TEST(PreparePicture, AWebPBecomesAJpegAsTrueAsOneMadeFromItsPixels) {
    // Even and odd sizes: chroma planes round up, whole blocks are padded.
    for (const auto& [w, h] : {std::pair{1200, 900}, {333, 201}, {17, 9}, {1, 1}}) {
        const std::string webp = colour_bands_webp(w, h);
        const PreparedPicture p = prepare_picture(webp, {});
        ASSERT_TRUE(p.changed) << w << "x" << h;
        ASSERT_EQ(p.format, PictureFormat::jpeg) << w << "x" << h;
        const Raster shown = decoded(webp), jpeg = decoded(p.bytes);
        // The sizes must agree before the samples are compared, or the mean would set unrelated
        // pixels against each other.
        ASSERT_EQ(jpeg.width, w);
        ASSERT_EQ(jpeg.height, h);
        // The reference: the WebP's pixels encoded at the same quality.
        std::string reference;
        ASSERT_TRUE(encode_jpeg(shown, 90, reference));
        // JPEG loses something in any case, so the yardstick is the loss of a plain encoding of
        // the same pixels. If that is 2.0 levels a sample, the converted picture must stay below
        // 3.0.
        EXPECT_LT(mean_difference(jpeg, shown), mean_difference(decoded(reference), shown) + 1.0)
            << w << "x" << h;
    }
}

TEST(PreparePicture, OversizedPicturesFitAtFallingQualityThenSmaller) {
    const std::string& large = sample_picture(SampleKind::large_jpeg);
    // If the sample were within the default limit, the first case would have nothing to shrink.
    ASSERT_GT(large.size(), default_max_picture_bytes);
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t max_bytes;
        bool smaller;  // the limit is only met at a smaller size
    };
    const Case cases[] = {
        {"large JPEG, 3 MB", large, default_max_picture_bytes, false},
        {"large JPEG, 200 KB", large, 200 * 1024, true},
        {"WebP, 40 KB", sample_picture(SampleKind::webp), 40 * 1024, true},
        {"transparent PNG, 8 KB", sample_picture(SampleKind::transparent_png), 8 * 1024, true},
    };
    for (const Case& c : cases) {
        PictureTreatment t;
        t.max_bytes = c.max_bytes;
        const PreparedPicture p = prepare_picture(c.bytes, t);
        ASSERT_EQ(p.fault, PictureFault::none) << c.name;
        ASSERT_TRUE(p.changed) << c.name;
        // The transparent PNG ends as a JPEG too: under a byte limit its transparency is given up,
        // unlike in the plain conversion of a refused format.
        EXPECT_EQ(p.format, PictureFormat::jpeg) << c.name;
        EXPECT_LE(p.bytes.size(), c.max_bytes) << c.name;
        const Raster in = decoded(c.bytes), out = decoded(p.bytes);
        // Works both ways: the 3 MB case must keep its full width and get by on quality alone,
        // while the others must come out narrower.
        EXPECT_EQ(out.width < in.width, c.smaller) << c.name;
        // Shrinking keeps the proportions; the tolerance allows for sides rounded to whole pixels.
        EXPECT_NEAR(static_cast<double>(out.width) / out.height,
                    static_cast<double>(in.width) / in.height, 0.01)
            << c.name;
    }
}

TEST(PreparePicture, BrokenAndHugePicturesFailWithTheirReason) {
    const std::string bomb = sample_picture(SampleKind::bomb_png);
    const std::string truncated = sample_picture(SampleKind::truncated_jpeg);
    const std::string webp = sample_picture(SampleKind::webp);
    const std::string large = sample_picture(SampleKind::large_jpeg);
    struct Case {
        const char* name;
        std::string bytes;
        PictureFault fault;
    };
    // Input that ends too early is truncated, while input that makes no sense is unreadable.
    // Explicit lengths keep the zero bytes inside the literals. The AVIF literal is split because
    // the f of ftyp would otherwise be read as another hex digit of \x1C. Its expected fault
    // depends on whether an AVIF decoder is available.
    const Case cases[] = {
        {"bomb", bomb, PictureFault::too_many_pixels},
        {"truncated JPEG", truncated, PictureFault::truncated},
        {"truncated WebP", webp.substr(0, webp.size() / 2), PictureFault::truncated},
        {"truncated large JPEG", large.substr(0, large.size() - 1000), PictureFault::truncated},
        {"WebP with broken data", webp.substr(0, 40) + std::string(webp.size() - 40, '\x5A'),
         PictureFault::unreadable},
        {"no picture", "just text, no picture", PictureFault::unreadable},
        {"bare GIF header", "GIF89a", PictureFault::truncated},
        {"BMP header alone", std::string("BM") + std::string(40, '\0'), PictureFault::unreadable},
        {"TIFF header alone", std::string("II*\0\x08\0\0\0", 8), PictureFault::unreadable},
        {"AVIF box alone",
         std::string("\0\0\0\x1C"
                     "ftypavifGARBAGE",
                     20),
         avif_decoding_available() ? PictureFault::truncated : PictureFault::no_decoder},
    };
    for (const Case& c : cases) {
        const PreparedPicture p = prepare_picture(c.bytes, {});
        EXPECT_EQ(p.fault, c.fault) << c.name;
        EXPECT_FALSE(p.changed) << c.name;
    }
    // With fit off, nothing is looked at: today's pictures as read.
    PictureTreatment off;
    // The same bomb and WebP as above now pass without a fault and without conversion.
    off.fit = false;
    EXPECT_EQ(prepare_picture(bomb, off).fault, PictureFault::none);
    EXPECT_FALSE(prepare_picture(webp, off).changed);
}

TEST(PreparePicture, DecodersRefuseAHugeClaimBeforeDecoding) {
    Raster ignored;
    // A JPEG whose header claims 60,000 × 60,000: its frame header patched.
    std::string jpeg = sample_picture(SampleKind::small_jpeg);
    // FF C0 opens the baseline frame header. Marker, length and precision take five bytes, so the
    // height lies at offsets 5 and 6 and the width at 7 and 8.
    const std::size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    // 0xEA60 is 60,000, so the header claims 3.6 billion pixels while the data stays that of a
    // small picture.
    jpeg[sof + 5] = '\xEA', jpeg[sof + 6] = '\x60', jpeg[sof + 7] = '\xEA', jpeg[sof + 8] = '\x60';
    EXPECT_EQ(decode_jpeg(jpeg, default_max_picture_pixels, 8, ignored),
              PictureFault::too_many_pixels);
    EXPECT_EQ(decode_png(sample_picture(SampleKind::bomb_png), default_max_picture_pixels, ignored),
              PictureFault::too_many_pixels);
    // An ordinary picture of 1200 × 900 is refused as well once the caller's limit is 1000 pixels:
    // the limit comes from the argument.
    EXPECT_EQ(decode_picture(sample_picture(SampleKind::webp), 1000, ignored),
              PictureFault::too_many_pixels);
}

TEST(PreparePicture, APictureOfExactlyTheByteLimitStaysAndOneByteOverIsFitted) {
    for (const SampleKind kind :
         {SampleKind::small_jpeg, SampleKind::transparent_png, SampleKind::gif}) {
        const std::string& bytes = sample_picture(kind);
        PictureTreatment at_limit;
        at_limit.max_bytes = bytes.size();
        EXPECT_TRUE(platform_takes_as_is(bytes, bytes.size(), default_max_picture_pixels));
        EXPECT_FALSE(prepare_picture(bytes, at_limit).changed) << static_cast<int>(kind);

        PictureTreatment over;
        over.max_bytes = bytes.size() - 1;
        EXPECT_FALSE(platform_takes_as_is(bytes, bytes.size() - 1, default_max_picture_pixels));
        const PreparedPicture p = prepare_picture(bytes, over);
        ASSERT_EQ(p.fault, PictureFault::none) << static_cast<int>(kind);
        EXPECT_TRUE(p.changed) << static_cast<int>(kind);
        EXPECT_LE(p.bytes.size(), bytes.size() - 1) << static_cast<int>(kind);
    }
}

TEST(PreparePicture, ATransparentLossyWebPKeepsItsAlphaAsPng) {
    // The disc on transparency as a lossy WebP with an alpha plane.
    const Raster disc = decoded(sample_picture(SampleKind::transparent_png));
    ASSERT_EQ(disc.channels, 4);
    std::uint8_t* encoded = nullptr;
    const std::size_t size =
        WebPEncodeRGBA(disc.pixels.data(), disc.width, disc.height, disc.width * 4, 80, &encoded);
    const std::string webp(reinterpret_cast<const char*>(encoded), size);
    WebPFree(encoded);
    ASSERT_EQ(webp.substr(12, 4), "VP8X");  // lossy, with alpha

    const PreparedPicture p = prepare_picture(webp, {});
    ASSERT_TRUE(p.changed);
    EXPECT_EQ(p.format, PictureFormat::png);
    const Raster png = decoded(p.bytes);
    ASSERT_EQ(png.channels, 4);
    EXPECT_EQ(png.row(0)[3], 0);  // a corner: transparent
    EXPECT_EQ(png.row(png.height / 2)[static_cast<std::size_t>(png.width / 2) * 4 + 3], 255);

    // One that must become a JPEG to fit is laid on white, not black.
    PictureTreatment small;
    small.max_bytes = 8 * 1024;
    const PreparedPicture jpeg = prepare_picture(webp, small);
    ASSERT_EQ(jpeg.format, PictureFormat::jpeg);
    EXPECT_GT(decoded(jpeg.bytes).row(0)[0], 240);
}

TEST(PreparePicture, ThinPicturesAreSquaredWithinThePixelLimit) {
    // A few hundred bytes each, whose squares would take 10.8 GB, 3 TB and
    // 1.8 GB: each is scaled to the largest square within the limit.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"PNG 1 x 60,000", sandbox::black_png(1, 60'000)},
        {"PNG 1 x 1,000,000", sandbox::black_png(1, 1'000'000)},
        {"GIF 24,589 x 9", sandbox::gif_picture(24'589, 9)},
    };
    PictureTreatment t;
    t.square = true;
    for (const auto& c : cases) {
        const PreparedPicture p = prepare_picture(c.bytes, t);
        ASSERT_EQ(p.fault, PictureFault::none) << c.name;
        ASSERT_TRUE(p.changed) << c.name;
        EXPECT_LE(p.bytes.size(), default_max_picture_bytes) << c.name;
        const Raster square = decoded(p.bytes);
        EXPECT_EQ(square.width, 7071) << c.name;  // 7071² ≤ 50,000,000 < 7072²
        EXPECT_EQ(square.height, 7071) << c.name;
    }
}

TEST(PreparePicture, APictureTheMachineHasNoMemoryForIsAFault) {
    const std::string png = sandbox::black_png(3000, 2000);  // 18 MB decoded, 27 MB squared
    PictureTreatment t;
    t.square = true;
    {
        const test::AllocationCap no_decoding(8 << 20);
        EXPECT_EQ(prepare_picture(png, t).fault, PictureFault::out_of_memory);
        Raster ignored;
        EXPECT_EQ(decode_picture(png, default_max_picture_pixels, ignored),
                  PictureFault::out_of_memory);
    }
    {
        const test::AllocationCap no_square(20 << 20);
        EXPECT_EQ(prepare_picture(png, t).fault, PictureFault::out_of_memory);
    }
    EXPECT_EQ(prepare_picture(png, t).fault, PictureFault::none);

    // With fitting off, a picture that cannot be squared for its data stays
    // as read; one the machine had no memory for is refused all the same.
    t.fit = false;
    const PreparedPicture broken = prepare_picture(sample_picture(SampleKind::truncated_jpeg), t);
    EXPECT_EQ(broken.fault, PictureFault::none);
    EXPECT_FALSE(broken.changed);
    const test::AllocationCap short_of_memory(8 << 20);
    EXPECT_EQ(prepare_picture(png, t).fault, PictureFault::out_of_memory);
}

TEST(PreparePicture, APictureThatCannotBeLookedAtForWantOfMemoryIsNotTakenAsItIs) {
    // A JPEG whose end marker is not near its end (5,000 bytes a tool
    // added after it) is taken only when it decodes whole, at an eighth
    // (63 × 50 pixels, 9 KB).
    const std::string unmarked = sample_picture(SampleKind::small_jpeg) + std::string(5000, '\0');
    ASSERT_TRUE(
        platform_takes_as_is(unmarked, default_max_picture_bytes, default_max_picture_pixels));
    const test::AllocationCap short_of_memory(4096);
    EXPECT_FALSE(
        platform_takes_as_is(unmarked, default_max_picture_bytes, default_max_picture_pixels));
}

TEST(PreparePicture, CmykJpegDecodesToItsColours) {
    // The sample stores the RGB drawing's values as inverted CMY inks with
    // no black, so decoding gives the drawing's colours back.
    Raster cmyk = decoded(sample_picture(SampleKind::cmyk_jpeg));
    // CMYK comes out as plain RGB, and the pixel offset below relies on these three channels.
    ASSERT_EQ(cmyk.channels, 3);
    const std::uint8_t* centre = cmyk.row(240) + 320 * 3;
    // Swapped or uninverted inks could still look right at half way, so the position matters less
    // than the closeness; 12 levels leave room for JPEG loss.
    EXPECT_NEAR(centre[0], 127, 12);  // red follows x: half way
    EXPECT_NEAR(centre[2], 127, 12);  // blue follows y
}

TEST(PreparePicture, AFitCountsItsFileAndFourBytesAPixelOfItsHeaderAndComposingMore) {
    PictureTreatment fit;
    fit.max_pixels = std::numeric_limits<std::uint32_t>::max();
    const struct {
        SampleKind kind;
        std::uint64_t width, height;  // as the header says
    } cases[] = {
        {SampleKind::small_jpeg, 500, 400},      {SampleKind::webp, 1200, 900},
        {SampleKind::transparent_png, 600, 600}, {SampleKind::gif, 200, 150},
        {SampleKind::bomb_png, 40'000, 40'000},
    };
    for (const auto& c : cases) {
        const std::string& bytes = sample_picture(c.kind);
        const std::uint64_t pixels = c.width * c.height;
        const std::uint64_t square = std::max(c.width, c.height) * std::max(c.width, c.height);
        PictureTreatment squared = fit, marked = fit;
        squared.square = true;
        const Watermark mark;
        marked.watermark = &mark;
        EXPECT_EQ(fitting_bytes(bytes, fit), bytes.size() + 4 * pixels) << int(c.kind);
        EXPECT_EQ(fitting_bytes(bytes, squared), bytes.size() + 4 * pixels + 12 * square)
            << int(c.kind);
        EXPECT_EQ(fitting_bytes(bytes, marked), bytes.size() + 16 * pixels) << int(c.kind);
    }
    // A claim above the pixel limit counts as the limit, which the decoders keep.
    const std::string& bomb = sample_picture(SampleKind::bomb_png);
    EXPECT_EQ(fitting_bytes(bomb, PictureTreatment{}),
              bomb.size() + 4 * default_max_picture_pixels);
    // What says no size counts as the most there is: it is prepared alone.
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(fitting_bytes("not a picture", fit), most);
    EXPECT_EQ(fitting_bytes(sample_picture(SampleKind::webp).substr(0, 12), fit), most);
}

}  // namespace
}  // namespace corvena
