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

// How one axis is resampled: where each output position reads, and how
// many source positions it reads at most.
struct Filter {
    double scale = 1;
    double stretch = 1;
    double support = lobes;
    int width = 0;  // the most taps of one output position
};

Filter filter_for(int in_size, int out_size) {
    Filter f;
    f.scale = static_cast<double>(in_size) / out_size;
    f.stretch = std::max(f.scale, 1.0);
    f.support = lobes * f.stretch;
    f.width = static_cast<int>(std::ceil(f.support)) * 2 + 1;
    return f;
}

// The taps of output position i: the first source position it reads, and
// the normalised weights of the sources from there, `count` of them in w.
struct Taps {
    int first = 0;
    int count = 0;
};

Taps taps_at(const Filter& f, int in_size, int i, float* w) {
    const double centre = (i + 0.5) * f.scale;
    const int lo = std::max(0, static_cast<int>(std::floor(centre - f.support)));
    const int hi = std::min(in_size, static_cast<int>(std::ceil(centre + f.support)));
    const int n = std::min(hi - lo, f.width);
    double sum = 0;
    for (int j = 0; j < n; ++j) {
        const double value = lanczos((lo + j + 0.5 - centre) / f.stretch);
        w[j] = static_cast<float>(value);
        sum += value;
    }
    if (sum != 0)
        for (int j = 0; j < n; ++j)
            w[j] = static_cast<float>(w[j] / sum);
    return {lo, n};
}

// The taps of every output position, `width` weights each: worth keeping
// when many rows read them, and small beside the source. A strip of a few
// rows shrunk by thousands reads each position's taps on the way instead:
// a table would hold six weights for every source column.
class TapTable {
  public:
    TapTable(const Filter& f, int in_size, int out_size, bool kept)
        : filter_(f), in_size_(in_size), kept_(kept) {
        weights_.assign(static_cast<std::size_t>(kept ? out_size : 1) * f.width, 0.0f);
        if (kept)
            for (int i = 0; i < out_size; ++i)
                taps_.push_back(taps_at(f, in_size, i, &weights_[offset(i)]));
    }
    // Output position i's taps, its weights in weights(i) until the next call.
    Taps at(int i) {
        return kept_ ? taps_[static_cast<std::size_t>(i)]
                     : taps_at(filter_, in_size_, i, weights_.data());
    }
    const float* weights(int i) const { return &weights_[kept_ ? offset(i) : 0]; }

  private:
    std::size_t offset(int i) const { return static_cast<std::size_t>(i) * filter_.width; }
    Filter filter_;
    int in_size_;
    bool kept_;
    std::vector<Taps> taps_;
    std::vector<float> weights_;
};

// The filter has negative lobes, so sums can leave the byte range near sharp edges: -3 becomes 0
// and 260 becomes 255. Adding a half first makes the cast round to nearest.
std::uint8_t to_byte(float v) {
    return static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

// The two passes, across first: the pass between holds width × in.height
// samples.
Raster resampled_across_first(const Raster& in, int width, int height) {
    const int c = in.channels;
    const bool alpha = c == 4;

    // Premultiplied floats of the source, one row at a time through the
    // horizontal pass into `across` (width × in.height).
    const std::uint64_t source_samples =
        static_cast<std::uint64_t>(in.width) * static_cast<std::uint64_t>(in.height) * c;
    const Filter hf = filter_for(in.width, width);
    TapTable h(
        hf, in.width, width,
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(hf.width) <= source_samples);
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
            if (alpha) s[3] = p[3];
        }
        float* out = &across[static_cast<std::size_t>(y) * width * c];
        for (int x = 0; x < width; ++x) {
            const Taps taps = h.at(x);
            const float* w = h.weights(x);
            const float* s = &source_row[static_cast<std::size_t>(taps.first) * c];
            float sum[4] = {0, 0, 0, 0};
            for (int j = 0; j < taps.count; ++j, s += c)
                for (int k = 0; k < c; ++k)
                    sum[k] += w[j] * s[k];
            std::copy(sum, sum + c, out + static_cast<std::size_t>(x) * c);
        }
    }

    // Each output row reads its taps once: none are kept.
    TapTable v(filter_for(in.height, height), in.height, height, false);
    Raster result(width, height, c);
    const std::size_t line = static_cast<std::size_t>(width) * c;
    std::vector<float> sum(line);
    for (int y = 0; y < height; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        const Taps taps = v.at(y);
        const float* w = v.weights(y);
        for (int j = 0; j < taps.count; ++j) {
            const float* s = &across[static_cast<std::size_t>(taps.first + j) * line];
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
            for (int k = 0; k < 3; ++k)
                o[k] = a > 0 ? to_byte(p[k] * 255.0f / a) : 0;
        }
    }
    return result;
}

// Rows become columns.
Raster transposed(const Raster& in) {
    Raster out(in.height, in.width, in.channels);
    const auto c = static_cast<std::size_t>(in.channels);
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            std::copy_n(in.row(y) + x * c, c, out.row(x) + y * c);
    return out;
}

}  // namespace

Raster resampled(const Raster& in, int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (in.empty() || (width == in.width && height == in.height)) return in;
    // Across first, unless the pass between would be larger than both the
    // source and the result (a thin strip widened, a tall mark shrunk to a
    // short one): then down first, which keeps it below both.
    const auto pixels = [](std::uint64_t w, std::uint64_t h) { return w * h; };
    const std::uint64_t between = pixels(static_cast<std::uint64_t>(width), in.height);
    if (between > std::max(pixels(in.width, in.height), pixels(width, height)))
        return transposed(resampled_across_first(transposed(in), height, width));
    return resampled_across_first(in, width, height);
}

}  // namespace corvena
