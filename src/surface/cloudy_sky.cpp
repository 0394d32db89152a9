// The overcast sky of Moon and Spencer and the CIE standard general skies, relative to their
// zenith, and the zenith radiance that gives a sky its diffuse irradiance.
#include <algorithm>
#include <array>
#include <cmath>

#include "core/constants.h"
#include "core/quadrature.h"
#include "surface/surface.h"

namespace {

// ISO 15469:2004 / CIE S 011/E:2003: six gradation groups (a, b) and six indicatrix groups
// (c, d, e); each of the 15 sky types is one of each.
struct Gradation {
    double a, b;
};
struct Indicatrix {
    double c, d, e;
};
constexpr std::array<Gradation, 6> gradations{
    {{4.0, -0.70}, {1.1, -0.8}, {0.0, -1.0}, {-1.0, -0.55}, {-1.0, -0.32}, {-1.0, -0.15}}};
constexpr std::array<Indicatrix, 6> indicatrices{{{0, -1.0, 0.00},
                                                  {2, -1.5, 0.15},
                                                  {5, -2.5, 0.30},
                                                  {10, -3.0, 0.45},
                                                  {16, -3.0, 0.30},
                                                  {24, -2.8, 0.15}}};
struct SkyType {
    int gradation, indicatrix;  // groups 1 ... 6
};
constexpr std::array<SkyType, 15> skyTypes{{{1, 1},
                                            {1, 2},
                                            {2, 1},
                                            {2, 2},
                                            {3, 1},
                                            {3, 2},
                                            {3, 3},
                                            {3, 4},
                                            {4, 2},
                                            {4, 3},
                                            {4, 4},
                                            {5, 4},
                                            {5, 5},
                                            {6, 5},
                                            {6, 6}}};

double Gradation_Value(const CieSkyParameters& p, double cosZenith) {
    // At and below the horizon exp(b / cos) is 0 (b < 0 in every type).
    if (!(cosZenith > 0)) return 1;
    return 1 + p.a * std::exp(p.b / cosZenith);
}

double Indicatrix_Value(const CieSkyParameters& p, double angleFromSun) {
    const double c = std::cos(angleFromSun);
    return 1 + p.c * (std::exp(p.d * angleFromSun) - std::exp(p.d * halfPi)) + p.e * c * c;
}

constexpr int zenithNodes = 48, azimuthIntervals = 96;

}  // namespace

CieSkyParameters Cie_Sky_Parameters(int type) {
    CieSkyParameters p;
    if (type < 1 || type > 15) return p;
    const SkyType& t = skyTypes[static_cast<std::size_t>(type - 1)];
    const Gradation& g = gradations[static_cast<std::size_t>(t.gradation - 1)];
    const Indicatrix& i = indicatrices[static_cast<std::size_t>(t.indicatrix - 1)];
    p.a = g.a;
    p.b = g.b;
    p.c = i.c;
    p.d = i.d;
    p.e = i.e;
    return p;
}

double Relative_Sky_Radiance(const SkyModel& sky, double zenith, double angleFromSun,
                             double sunZenith) {
    const double cosZenith = std::cos(zenith);
    if (sky.kind == SkyKind::Overcast) return (1 + 2 * std::max(0.0, cosZenith)) / 3;
    if (sky.kind != SkyKind::CieGeneral) return 0;
    const CieSkyParameters p = Cie_Sky_Parameters(sky.cieType);
    return Indicatrix_Value(p, angleFromSun) * Gradation_Value(p, cosZenith) /
           (Indicatrix_Value(p, sunZenith) * Gradation_Value(p, 1.0));
}

double Sky_Zenith_Radiance(const SkyModel& sky, double sunZenith, double diffuseHorizontal) {
    std::array<double, zenithNodes> nodes{}, weights{};
    Gauss_Legendre(0, halfPi, nodes, weights);
    const double sinSun = std::sin(sunZenith), cosSun = std::cos(sunZenith);
    double integral = 0;
    for (std::size_t q = 0; q < nodes.size(); ++q) {
        const double theta = nodes[q];
        const double cosTheta = std::cos(theta), sinTheta = std::sin(theta);
        // The sky is even about the sun's vertical plane: twice the trapezoid rule on 0 ... pi,
        // the end points halved.
        double ring = 0;
        for (int k = 0; k <= azimuthIntervals; ++k) {
            const double azimuth = pi * k / azimuthIntervals;
            const double cosFromSun =
                std::clamp(cosTheta * cosSun + sinTheta * sinSun * std::cos(azimuth), -1.0, 1.0);
            const double end = (k == 0 || k == azimuthIntervals) ? 0.5 : 1.0;
            ring += end * Relative_Sky_Radiance(sky, theta, std::acos(cosFromSun), sunZenith);
        }
        ring *= 2 * pi / azimuthIntervals;
        integral += weights[q] * ring * cosTheta * sinTheta;
    }
    return integral > 0 ? diffuseHorizontal / integral : 0;
}
