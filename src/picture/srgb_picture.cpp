// Linear RGB planes as an 8-bit sRGB picture: the exposure (automatic, or the luminance
// given as white), clipping to 0 ... 1 and the sRGB transfer function, as lakelight-png
// draws the colour modes. The view's pictures and the Python module's are made here.
#include <algorithm>

#include "picture/picture.h"

Picture Srgb_Picture(long long rows, long long cols, std::span<const double> red,
                     std::span<const double> green, std::span<const double> blue,
                     std::optional<double> white, Exposure* used) {
    std::vector<double> luminance(red.size());
    for (std::size_t k = 0; k < luminance.size(); ++k)
        luminance[k] = Luminance({red[k], green[k], blue[k]});
    const Exposure exposure = white ? Exposure{1 / *white, *white} : Auto_Exposure(luminance);
    if (used) *used = exposure;
    Picture picture;
    picture.rows = rows;
    picture.cols = cols;
    picture.depth = 8;
    picture.samples.resize(red.size() * 3);
    for (std::size_t k = 0; k < red.size(); ++k) {
        const double v[3] = {red[k], green[k], blue[k]};
        for (std::size_t ch = 0; ch < 3; ++ch) {
            const double linear = std::clamp(v[ch] * exposure.factor, 0.0, 1.0);
            picture.samples[k * 3 + ch] = Quantise(Srgb_Encode(linear), 8);
        }
    }
    return picture;
}
