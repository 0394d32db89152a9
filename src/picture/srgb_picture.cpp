// Linear RGB planes as an 8-bit sRGB picture: the exposure (automatic, or the luminance
// given as white), clipping to 0 ... 1 and the sRGB transfer function, as lakelight-png
// draws the colour modes. The view's pictures and the Python module's are made here.
#include <algorithm>

#include "core/parallel.h"
#include "picture/picture.h"

namespace {

// The pixels a thread takes at a time.
constexpr std::size_t pixelGrain = std::size_t{1} << 16;

}  // namespace

std::vector<double> Luminances(std::span<const double> red, std::span<const double> green,
                               std::span<const double> blue, int threads) {
    std::vector<double> luminance(red.size());
    Parallel_For(luminance.size(), threads, pixelGrain, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k)
            luminance[k] = Luminance({red[k], green[k], blue[k]});
    });
    return luminance;
}

Picture Srgb_Picture(long long rows, long long cols, std::span<const double> red,
                     std::span<const double> green, std::span<const double> blue,
                     std::optional<double> white, Exposure* used, int threads) {
    const Exposure exposure = white ? Exposure{1 / *white, *white}
                                    : Auto_Exposure(Luminances(red, green, blue, threads), threads);
    if (used) *used = exposure;
    Picture picture;
    picture.rows = rows;
    picture.cols = cols;
    picture.depth = 8;
    picture.samples.resize(red.size() * 3);
    Parallel_For(red.size(), threads, pixelGrain, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            const double v[3] = {red[k], green[k], blue[k]};
            for (std::size_t ch = 0; ch < 3; ++ch) {
                const double linear = std::clamp(v[ch] * exposure.factor, 0.0, 1.0);
                picture.samples[k * 3 + ch] = Quantise(Srgb_Encode(linear), 8);
            }
        }
    });
    return picture;
}
