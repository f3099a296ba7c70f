/*
 * Checks squaring, watermarking and resampling on small synthetic pictures whose right result can
 * be worked out by hand. Most tests build a one-colour raster with filled(), pass it through one
 * operation and read single samples back with at(), or count the samples that changed. Squaring
 * and resampling return a new raster, while apply_watermark() writes into the one it is given. One
 * test goes the longer way, through encoding, prepare_picture() and decoding. The resampling tests
 * use a gradient instead, since a flat colour would hide a wrong position.
 */
#include "imaging/compose.h"

#include <gtest/gtest.h>

#include "imaging/decoders.h"
#include "imaging/jpeg_codec.h"
#include "imaging/png_codec.h"
#include "imaging/prepare_picture.h"
#include "imaging/resample.h"
#include "support/allocation_cap.h"

namespace corvena {
namespace {

// The step through pixels is the channel count, so channels must be 3 or 4. The alpha argument
// counts only with 4 channels; with 3 it is ignored.
Raster filled(int w, int h, int channels, std::uint8_t r, std::uint8_t g, std::uint8_t b,
              std::uint8_t a = 255) {
    Raster raster(w, h, channels);
    for (std::size_t i = 0; i < raster.pixels.size(); i += channels) {
        raster.pixels[i] = r, raster.pixels[i + 1] = g, raster.pixels[i + 2] = b;
        if (channels == 4) raster.pixels[i + 3] = a;
    }
    return raster;
}

// Points at the first sample of a pixel, so [0] to [2] are red, green and blue. Nothing is bounds
// checked, and the pointer is good only as long as the raster lives.
const std::uint8_t* at(const Raster& r, int x, int y) {
    return r.row(y) + static_cast<std::size_t>(x) * r.channels;
}

TEST(Square, PadsOnWhiteCentredAndNeverCrops) {
    const Raster wide = squared_on_white(filled(40, 20, 3, 200, 0, 0), default_max_picture_pixels);
    ASSERT_EQ(wide.width, 40);
    ASSERT_EQ(wide.height, 40);
    // A 40 × 20 picture in a 40 × 40 square starts at row (40 - 20) / 2 = 10 and ends at row 29.
    // Rows 9 and 30 are therefore the last white ones on each side. Green tells the two apart: 0
    // in the picture, 255 in the white.
    for (int y : {0, 9, 30, 39})
        EXPECT_EQ(at(wide, 20, y)[1], 255) << "white band at row " << y;
    // The outermost columns still hold the picture's red, which a crop or a shrink would have
    // lost.
    for (int y : {10, 20, 29})
        for (int x : {0, 39})
            EXPECT_EQ(at(wide, x, y)[0], 200) << x << "," << y;

    // The fully transparent picture covers columns 10 to 19, so the pixel read at 15, 15 lies
    // within it. Its stored red is 0, which would show if alpha were ignored.
    const Raster tall =
        squared_on_white(filled(10, 30, 4, 0, 0, 200, 0), default_max_picture_pixels);
    ASSERT_EQ(tall.width, 30);
    // Transparent pixels show the white too.
    EXPECT_EQ(at(tall, 15, 15)[0], 255);
    EXPECT_EQ(tall.channels, 3);
}

TEST(Square, APictureWhoseSquareWouldPassTheLimitIsScaledDownFirst) {
    struct Case {
        int w, h;
        std::uint64_t max_pixels;
        int side;  // of the square
    };
    // 100² = 10,000 and 101² = 10,201: both sides of each limit.
    const Case cases[] = {
        {1, 100, 10'000, 100},    {1, 101, 10'000, 100}, {101, 1, 10'000, 100},
        {1, 101, 10'200, 100},    {1, 101, 10'201, 101}, {250, 4, 10'000, 100},
        {1, 60'000, 10'000, 100},
    };
    // For 1 × 101 in 10,200 pixels the full square needs 10,201, so the side drops to 100; one
    // more pixel allowed keeps 101. A side that would scale to less than a pixel, as in 1 ×
    // 60,000, must still leave a visible line. The middle is (side - 1) / 2, rounded down, because
    // a picture one pixel wide in a side of 100 sits at column 49, not 50.
    for (const Case& c : cases) {
        const Raster square = squared_on_white(filled(c.w, c.h, 3, 200, 0, 0), c.max_pixels);
        EXPECT_EQ(square.width, c.side) << c.w << "x" << c.h << " in " << c.max_pixels;
        EXPECT_EQ(square.height, c.side) << c.w << "x" << c.h << " in " << c.max_pixels;
        // The picture is in its middle, scaled, not cut.
        const std::uint8_t* middle = at(square, (c.side - 1) / 2, (c.side - 1) / 2);
        EXPECT_NEAR(middle[0], 200, 2) << c.w << "x" << c.h;
        EXPECT_NEAR(middle[1], 0, 2) << c.w << "x" << c.h;
    }
}

TEST(Square, ThroughPreparationASquarePictureStaysAsItIs) {
    std::string jpeg;
    ASSERT_TRUE(encode_jpeg(filled(64, 64, 3, 10, 20, 30), 90, jpeg));
    PictureTreatment t;
    t.square = true;
    // A picture that is already square and within the limits must not be encoded again, which
    // would cost a JPEG quality.
    EXPECT_FALSE(prepare_picture(jpeg, t).changed);

    std::string png;
    ASSERT_TRUE(encode_png(filled(60, 30, 3, 10, 200, 30), png));
    const PreparedPicture squared = prepare_picture(png, t);
    ASSERT_TRUE(squared.changed);
    EXPECT_EQ(squared.format, PictureFormat::png);
    Raster out;
    ASSERT_EQ(decode_picture(squared.bytes, default_max_picture_pixels, out), PictureFault::none);
    EXPECT_EQ(out.width, 60);
    EXPECT_EQ(out.height, 60);
    // 60 × 30 gets 15 white rows above and below, so row 2 is white and row 30 is picture. PNG is
    // lossless, which allows exact values here.
    EXPECT_EQ(at(out, 30, 2)[0], 255);
    EXPECT_EQ(at(out, 30, 30)[1], 200);
}

TEST(Watermark, MarksItsCornerAndNothingElse) {
    struct Case {
        WatermarkPlace place;
        int x, y;  // a pixel inside the mark
    };
    // 100 × 100 grey picture, mark 20 % wide (20 × 10), margin 2 px.
    const Case cases[] = {{WatermarkPlace::top_left, 5, 5},
                          {WatermarkPlace::top_right, 94, 5},
                          {WatermarkPlace::bottom_left, 5, 94},
                          {WatermarkPlace::bottom_right, 94, 94},
                          {WatermarkPlace::centre, 50, 50}};
    const Raster grey = filled(100, 100, 3, 128, 128, 128);
    for (const Case& c : cases) {
        // A fresh copy for each place, since the mark is drawn in place: marks left from earlier
        // cases would add to the count below.
        Raster picture = grey;
        Watermark mark;
        mark.mark = filled(40, 20, 4, 255, 0, 0);
        mark.place = c.place;
        mark.opacity = 100;
        mark.scale_percent = 20;
        apply_watermark(picture, mark);
        EXPECT_EQ(at(picture, c.x, c.y)[0], 255) << static_cast<int>(c.place);
        EXPECT_EQ(at(picture, c.x, c.y)[1], 0) << static_cast<int>(c.place);
        // Counting red samples that differ from the grey catches a mark of the wrong size and any
        // stray pixel outside it, such as a blurred edge.
        int changed = 0;
        for (std::size_t i = 0; i < picture.pixels.size(); i += 3)
            changed += picture.pixels[i] != 128;
        EXPECT_EQ(changed, 20 * 10) << static_cast<int>(c.place);
    }
}

TEST(Watermark, ATallMarkIsScaledToFitInsideThePictureOnBothSides) {
    struct Case {
        int picture;  // its side
        int mark_w, mark_h;
        int w, h;  // of the mark as laid
    };
    // Centred, 20 % of the width: a mark whose height at that width passes
    // the picture's is scaled to the picture's height instead.
    const Case cases[] = {
        {100, 40, 20, 20, 10},    {100, 10, 50, 20, 100},    {100, 10, 51, 20, 100},
        {100, 1, 20'000, 1, 100}, {10, 1, 1'000'000, 1, 10},
    };
    // At 20 % of 100 the mark is 20 wide. A 10 × 50 mark is then exactly 100 high and fits; 10 ×
    // 51 would be 102, so it is scaled to 100 high and 19.6, rounded to 20, wide. The extreme
    // strips would round to no width at all and must keep one pixel.
    for (const Case& c : cases) {
        Raster picture = filled(c.picture, c.picture, 3, 128, 128, 128);
        Watermark mark;
        mark.mark = filled(c.mark_w, c.mark_h, 4, 255, 0, 0);
        mark.place = WatermarkPlace::centre;
        mark.scale_percent = 20;
        apply_watermark(picture, mark);
        // These starting values make the height below negative when nothing was drawn, so an
        // absent mark cannot pass.
        int changed = 0, top = c.picture, bottom = -1;
        for (int y = 0; y < c.picture; ++y)
            for (int x = 0; x < c.picture; ++x)
                if (at(picture, x, y)[0] != 128) {
                    ++changed;
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        EXPECT_EQ(changed, c.w * c.h) << c.mark_w << "x" << c.mark_h;
        EXPECT_EQ(bottom - top + 1, c.h) << c.mark_w << "x" << c.mark_h;
    }
}

TEST(Watermark, OpacityBlendsAndATransparentMarkLeavesThePicture) {
    Raster picture = filled(50, 50, 3, 0, 0, 0);
    Watermark mark;
    mark.mark = filled(10, 10, 4, 255, 255, 255);
    mark.place = WatermarkPlace::top_left;
    mark.opacity = 50;
    mark.scale_percent = 100;
    apply_watermark(picture, mark);
    // White at half opacity over black is 127.5, so either rounding is accepted.
    EXPECT_NEAR(at(picture, 25, 25)[0], 128, 1);

    Raster untouched = filled(50, 50, 3, 0, 0, 0);
    // Alpha 0 with white colour: any trace of the mark would lighten the black picture.
    mark.mark = filled(10, 10, 4, 255, 255, 255, 0);
    apply_watermark(untouched, mark);
    EXPECT_EQ(untouched.pixels, filled(50, 50, 3, 0, 0, 0).pixels);
}

// A strip from black to white along its length.
Raster gradient(int w, int h) {
    Raster raster(w, h, 3);
    // One side is expected to be 1, so the larger of x and y is the position along the strip. The
    // length must be at least 2, or the division below is by zero.
    const int length = std::max(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::fill_n(raster.row(y) + static_cast<std::size_t>(x) * 3, 3,
                        static_cast<std::uint8_t>(std::max(x, y) * 255 / (length - 1)));
    return raster;
}

TEST(Resample, StripsComeOutTheSameWhicheverPassGoesFirst) {
    // Across, shrunk 200 times (taps read on the way), and the same strip
    // standing (its taps in a table): the same values.
    const Raster across = resampled(gradient(2000, 1), 10, 1);
    const Raster down = resampled(gradient(1, 2000), 1, 10);
    ASSERT_EQ(across.width, 10);
    ASSERT_EQ(down.height, 10);
    EXPECT_EQ(across.pixels, down.pixels);
    // Each result pixel averages about 200 source pixels, so it should match the gradient at the
    // middle of its span: source pixel 100 gives 12 for i = 0, and 1,900 gives 242 for i = 9.
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(across.pixels[static_cast<std::size_t>(i) * 3], (i * 200 + 100) * 255 / 1999, 2)
            << i;

    // Widened 40 times while shrunk 20 times: down first, which keeps the
    // pass between small; every row is the shrunk strip's value.
    const Raster column = resampled(gradient(1, 2000), 1, 100);
    // Across first would hold 40 × 2000 pixels between the passes, down first only 1 × 100.
    const Raster wide = resampled(gradient(1, 2000), 40, 100);
    ASSERT_EQ(wide.width, 40);
    ASSERT_EQ(wide.height, 100);
    for (int y = 0; y < 100; ++y)
        for (int x : {0, 19, 39})
            EXPECT_EQ(at(wide, x, y)[0], at(column, 0, y)[0]) << x << "," << y;
}

TEST(Resample, NeitherTheFilterNorThePassBetweenGrowsWithAThinSource) {
    // Each allocation is capped at 16 MB. Across first, the 1 × 20,000 mark
    // widened to 400 would pass 96 MB between the passes; a table of the
    // taps of a strip shrunk from 1,000,000 to 10 would hold 24 MB.
    const Raster mark = gradient(1, 20'000);
    const Raster long_strip = gradient(1'000'000, 1), tall_strip = gradient(1, 1'000'000);
    // The cap holds until this object goes out of scope, so it covers all three calls below. The
    // sizes matter less than that each call finishes under it.
    const test::AllocationCap cap(16 << 20);
    EXPECT_EQ(resampled(mark, 400, 100).width, 400);
    EXPECT_EQ(resampled(long_strip, 10, 1).width, 10);
    EXPECT_EQ(resampled(tall_strip, 1, 10).height, 10);
}

}  // namespace
}  // namespace corvena
