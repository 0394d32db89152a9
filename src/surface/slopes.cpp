// The slope statistics of a wind-blown surface (Cox and Munk 1954, J. Opt. Soc. Am. 44, 838,
// their clean-surface regressions) and Smith's (1967) shadowing function for Gaussian slopes.
#include <cmath>
#include <limits>

#include "core/constants.h"
#include "surface/surface.h"

namespace {

// Cox and Munk's clean-surface regressions on the wind W (m/s at 12.5 m): the mean square slope
// regardless of direction, and its parts along and across the wind.
constexpr double isotropicIntercept = 0.003, isotropicPerWind = 5.12e-3;
constexpr double alongWindPerWind = 3.16e-3;
constexpr double crossWindIntercept = 0.003, crossWindPerWind = 1.92e-3;

// The mean square slope in the vertical plane of azimuth (cos, sin) counted from +x.
double Slope_Variance_Towards(const SlopeStatistics& slopes, double cosAzimuth, double sinAzimuth) {
    const double cosWind = std::cos(slopes.windAzimuth), sinWind = std::sin(slopes.windAzimuth);
    const double along = cosAzimuth * cosWind + sinAzimuth * sinWind;
    const double across = -cosAzimuth * sinWind + sinAzimuth * cosWind;
    return slopes.alongWind * along * along + slopes.crossWind * across * across;
}

}  // namespace

SlopeStatistics Cox_Munk_Slopes(double wind) {
    SlopeStatistics slopes;
    if (!(wind > 0)) return slopes;
    const double total = isotropicIntercept + isotropicPerWind * wind;
    slopes.alongWind = 0.5 * total;
    slopes.crossWind = 0.5 * total;
    return slopes;
}

SlopeStatistics Cox_Munk_Directional_Slopes(double wind, double windAzimuth) {
    SlopeStatistics slopes;
    if (!(wind > 0)) return slopes;
    slopes.alongWind = alongWindPerWind * wind;
    slopes.crossWind = crossWindIntercept + crossWindPerWind * wind;
    slopes.windAzimuth = windAzimuth;
    return slopes;
}

double Mean_Square_Slope(const SlopeStatistics& slopes) {
    return slopes.alongWind + slopes.crossWind;
}

bool Is_Flat(const SlopeStatistics& slopes) {
    return !(slopes.alongWind > 0) || !(slopes.crossWind > 0);
}

double Slope_Density(const SlopeStatistics& slopes, double slopeX, double slopeY) {
    if (Is_Flat(slopes)) return 0;
    const double cosWind = std::cos(slopes.windAzimuth), sinWind = std::sin(slopes.windAzimuth);
    const double along = slopeX * cosWind + slopeY * sinWind;
    const double across = -slopeX * sinWind + slopeY * cosWind;
    const double exponent =
        0.5 * (along * along / slopes.alongWind + across * across / slopes.crossWind);
    return std::exp(-exponent) / (twoPi * std::sqrt(slopes.alongWind * slopes.crossWind));
}

double Smith_Lambda(const SlopeStatistics& slopes, const Direction& direction) {
    const double horizontal = std::hypot(direction.x, direction.y);
    if (Is_Flat(slopes) || horizontal == 0) return 0;
    const double variance =
        Slope_Variance_Towards(slopes, direction.x / horizontal, direction.y / horizontal);
    const double nu = std::fabs(direction.z) / (horizontal * std::sqrt(2 * variance));
    if (nu == 0) return std::numeric_limits<double>::infinity();
    // Beyond nu = 26 both terms are below the smallest double's relative precision.
    if (nu > 26) return 0;
    return 0.5 * (std::exp(-nu * nu) / (nu * std::sqrt(pi)) - std::erfc(nu));
}
