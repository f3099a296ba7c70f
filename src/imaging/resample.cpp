/*
 * Resizes a raster by working out, for each axis, which source samples feed an output position and
 * with what weights, then applying them along the rows and after that down the columns. The result
 * of the first pass stays in floats at the full source height, so values are rounded to bytes only
 * once, at the end.
 */
#include "resample.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace corvena {

namespace {

constexpr double lobes = 3.0;

double lanczos(double x) {
    x = std::abs(x);
    // At the centre the formula below would be 0 / 0; its limit there is 1.
    if (x < 1e-9) return 1.0;
    if (x >= lobes) return 0.0;
    const double px = std::numbers::pi * x;
    return lobes * std::sin(px) * std::sin(px / lobes) / (px * px);
}

// For each output position, the first source position it reads and the
// normalised weights of the sources from there.
struct Taps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights;  // `width` per output position
    int width = 0;
};

// Halving 8 samples to 4 gives scale 2, support 6 and room for 13 weights. Output 0 has its centre
// at 1.0, so it reads sources 0 to 6: the window from -5 to 7 is cut at the edge.
Taps taps_for(int in_size, int out_size) {
    const double scale = static_cast<double>(in_size) / out_size;
    // When enlarging, the stretch stays at 1, so the filter keeps its natural width of three
    // samples to each side.
    const double stretch = std::max(scale, 1.0);
    const double support = lobes * stretch;
    Taps t;
    t.width = static_cast<int>(std::ceil(support)) * 2 + 1;
    t.first.resize(static_cast<std::size_t>(out_size));
    t.count.resize(static_cast<std::size_t>(out_size));
    t.weights.assign(static_cast<std::size_t>(out_size) * t.width, 0.0f);
    for (int i = 0; i < out_size; ++i) {
        // Positions are taken at pixel centres, hence the halves here and in the weight below;
        // without them the picture would shift against its source.
        const double centre = (i + 0.5) * scale;
        const int lo = std::max(0, static_cast<int>(std::floor(centre - support)));
        const int hi = std::min(in_size, static_cast<int>(std::ceil(centre + support)));
        // The cap keeps a position's weights inside its own stretch of `weights`, as the next
        // position's follow directly.
        const int n = std::min(hi - lo, t.width);
        double sum = 0;
        float* w = &t.weights[static_cast<std::size_t>(i) * t.width];
        for (int j = 0; j < n; ++j) {
            const double value = lanczos((lo + j + 0.5 - centre) / stretch);
            w[j] = static_cast<float>(value);
            sum += value;
        }
        // Sampled weights, above all those cut at an edge, do not add up to exactly 1. Dividing by
        // their sum keeps a flat area at its own brightness.
        if (sum != 0)
            for (int j = 0; j < n; ++j)
                w[j] = static_cast<float>(w[j] / sum);
        t.first[static_cast<std::size_t>(i)] = lo;
        t.count[static_cast<std::size_t>(i)] = n;
    }
    return t;
}

// The filter has negative lobes, so sums can leave the byte range near sharp edges: -3 becomes 0
// and 260 becomes 255. Adding a half first makes the cast round to nearest.
std::uint8_t to_byte(float v) {
    return static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

}  // namespace

Raster resampled(const Raster& in, int width, int height) {
    // At least 1 each way, since taps_for divides by the output size.
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (in.empty() || (width == in.width && height == in.height)) return in;
    const int c = in.channels;
    const bool alpha = c == 4;

    // Premultiplied floats of the source, one row at a time through the
    // horizontal pass into `across` (width × in.height).
    const Taps h = taps_for(in.width, width);
    // The largest buffer here: 4000 × 3000 RGB brought to 1000 wide needs 1000 × 3000 × 3, or 9
    // million floats.
    std::vector<float> across(static_cast<std::size_t>(width) * in.height * c);
    std::vector<float> source_row(static_cast<std::size_t>(in.width) * c);
    for (int y = 0; y < in.height; ++y) {
        const std::uint8_t* row = in.row(y);
        for (int x = 0; x < in.width; ++x) {
            const std::uint8_t* p = row + static_cast<std::size_t>(x) * c;
            float* s = &source_row[static_cast<std::size_t>(x) * c];
            const float a = alpha ? p[3] / 255.0f : 1.0f;
            for (int k = 0; k < 3; ++k)
                s[k] = p[k] * a;
            // Alpha itself is kept on the 0 to 255 scale, which the division after the second pass
            // relies on.
            if (alpha) s[3] = p[3];
        }
        float* out = &across[static_cast<std::size_t>(y) * width * c];
        for (int x = 0; x < width; ++x) {
            const float* w = &h.weights[static_cast<std::size_t>(x) * h.width];
            const float* s = &source_row[static_cast<std::size_t>(h.first[x]) * c];
            float sum[4] = {0, 0, 0, 0};
            for (int j = 0; j < h.count[x]; ++j, s += c)
                for (int k = 0; k < c; ++k)
                    sum[k] += w[j] * s[k];
            std::copy(sum, sum + c, out + static_cast<std::size_t>(x) * c);
        }
    }

    const Taps v = taps_for(in.height, height);
    Raster result(width, height, c);
    // The vertical pass adds up whole weighted lines, so memory is read in order instead of in
    // jumps down each column.
    const std::size_t line = static_cast<std::size_t>(width) * c;
    std::vector<float> sum(line);
    for (int y = 0; y < height; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        const float* w = &v.weights[static_cast<std::size_t>(y) * v.width];
        for (int j = 0; j < v.count[y]; ++j) {
            const float* s = &across[static_cast<std::size_t>(v.first[y] + j) * line];
            for (std::size_t i = 0; i < line; ++i)
                sum[i] += w[j] * s[i];
        }
        std::uint8_t* out = result.row(y);
        for (int x = 0; x < width; ++x) {
            const float* p = &sum[static_cast<std::size_t>(x) * c];
            std::uint8_t* o = out + static_cast<std::size_t>(x) * c;
            if (!alpha) {
                for (int k = 0; k < 3; ++k)
                    o[k] = to_byte(p[k]);
                continue;
            }
            const float a = std::clamp(p[3], 0.0f, 255.0f);
            o[3] = to_byte(a);
            // Undoes the premultiplying: 200 at alpha 51 was filtered as 40, and 40 × 255 / 51 is
            // 200 again. Where alpha is zero or below, no colour can be recovered and the pixel
            // becomes black, which also avoids dividing by zero.
            for (int k = 0; k < 3; ++k)
                o[k] = a > 0 ? to_byte(p[k] * 255.0f / a) : 0;
        }
    }
    return result;
}

}  // namespace corvena
