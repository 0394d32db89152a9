// From a 70-band spectrum to linear sRGB: the colour-matching sums and the primaries of
// sRGB with the D65 white, without a gamma curve.
#include "geometry/geometry.h"

Xyz Xyz_Sum(std::span<const double, spectralSlots> spectrum, const SpectralArray& xBar,
            const SpectralArray& yBar, const SpectralArray& zBar, double bandWidth) {
    double x = 0, y = 0, z = 0;
    for (std::size_t i = 1; i <= bandCount; ++i) {
        x += spectrum[i] * xBar[i] * bandWidth;
        y += spectrum[i] * yBar[i] * bandWidth;
        z += spectrum[i] * zBar[i] * bandWidth;
    }
    return {x, y, z};
}

Rgb Xyz_To_Rgb(const Xyz& xyz, double gain) {
    double red = 3.241 * xyz.x - 1.5374 * xyz.y - 0.4986 * xyz.z;
    double green = 1.876 * xyz.y - 0.9692 * xyz.x + 0.0416 * xyz.z;
    double blue = 0.0556 * xyz.x - 0.204 * xyz.y + 1.057 * xyz.z;
    red = red < 0 ? 0 : red * gain;
    green = green < 0 ? 0 : green * gain;
    blue = blue < 0 ? 0 : blue * gain;
    return {red, green, blue};
}

Rgb Splat_Clamp(const Rgb& rgb) {
    return {rgb.red < 0 ? 0 : rgb.red, rgb.green < 0 ? 0 : rgb.green, rgb.blue < 0 ? 0 : rgb.blue};
}
