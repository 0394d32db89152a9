// The surface averaged over its slopes: Fresnel's laws at calm, conservation of light in every
// direction, published reflectances, and the sun glint's energy, place and width.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/constants.h"
#include "surface/surface.h"

namespace {

constexpr double degree = pi / 180;
constexpr double water = 1.34;

Direction Travel(double zenithDeg, double azimuth, bool fromAir) {
    const double s = std::sin(zenithDeg * degree), c = std::cos(zenithDeg * degree);
    return {s * std::cos(azimuth), s * std::sin(azimuth), fromAir ? -c : c};
}

TEST(RoughSurface, CalmIsTheFlatFresnelSurface) {
    // Wind 0 is the plane itself, exactly; slopes of 1e-10 differ from it by their own size.
    SlopeStatistics tiny;
    tiny.alongWind = tiny.crossWind = 1e-10;
    const RoughSurface flat = Make_Rough_Surface(Cox_Munk_Slopes(0));
    const RoughSurface nearlyFlat = Make_Rough_Surface(tiny);
    for (bool fromAir : {true, false})
        for (double zenith : {0.0, 20.0, 40.0, 48.0, 50.0, 70.0, 85.0}) {
            const Direction d = Travel(zenith, 0.3, fromAir);
            const double fresnel =
                Fresnel_Reflectance(std::cos(zenith * degree), fromAir ? water : 1 / water);
            EXPECT_EQ(Rough_Split(flat, d, water).reflectance, fresnel) << zenith;
            EXPECT_NEAR(Rough_Split(nearlyFlat, d, water).reflectance, fresnel, 1e-4)
                << zenith << " " << fromAir;
        }
}

TEST(RoughSurface, ReflectancePlusTransmittanceIsOneInEveryDirection) {
    const SlopeStatistics cases[] = {Cox_Munk_Slopes(1), Cox_Munk_Slopes(7.23), Cox_Munk_Slopes(30),
                                     Cox_Munk_Directional_Slopes(15, 0.8)};
    std::vector<SurfaceRay> rays;
    for (const SlopeStatistics& slopes : cases) {
        const RoughSurface surface = Make_Rough_Surface(slopes);
        for (bool fromAir : {true, false})
            for (double zenith : {0.0, 30.0, 60.0, 80.0, 89.0, 89.9})
                for (double azimuth : {0.0, 1.0, 2.5}) {
                    const Direction d = Travel(zenith, azimuth, fromAir);
                    Surface_Rays(surface, d, water, rays);
                    double sum = 0;
                    for (const SurfaceRay& ray : rays) {
                        EXPECT_GE(ray.fraction, 0);
                        sum += ray.fraction;
                    }
                    EXPECT_NEAR(sum, 1, 1e-12) << zenith << " " << azimuth << " " << fromAir;
                    const SurfaceSplit split = Rough_Split(surface, d, water);
                    EXPECT_NEAR(split.reflectance + split.transmittance, 1, 1e-12);
                }
    }
}

TEST(RoughSurface, PublishedReflectances) {
    // Preisendorfer and Mobley (1986, J. Phys. Oceanogr. 16, 1293), as Mobley et al. (1993,
    // Applied Optics 32, 7484) quote them for canonical problem 5: the surface of Cox and Munk's
    // slopes at 7.23 m/s reflects more than 0.22 of a sun at 80 degrees, less than the flat
    // surface's 0.348 (n = 1.34).
    const RoughSurface windy = Make_Rough_Surface(Cox_Munk_Slopes(7.23));
    const double grazing = Rough_Split(windy, Travel(80, 0, true), water).reflectance;
    EXPECT_GT(grazing, 0.22);
    EXPECT_LT(grazing, Fresnel_Reflectance(std::cos(80 * degree), water) - 0.05);
    // The flat surface under a uniform sky reflects 0.066 of it (n = 1.333; Jerlov 1976, Marine
    // Optics, ch. 5); the mean over the sky seen through the averaged surface, irradiance-weighted.
    for (double wind : {0.0, 5.0, 10.0}) {
        const RoughSurface surface = Make_Rough_Surface(Cox_Munk_Slopes(wind));
        double reflected = 0, total = 0;
        for (int k = 0; k < 400; ++k) {
            const double mu = (k + 0.5) / 400;
            reflected +=
                mu *
                Rough_Split(surface, Travel(std::acos(mu) / degree, 0, true), 1.333).reflectance;
            total += mu;
        }
        if (wind == 0)
            EXPECT_NEAR(reflected / total, 0.066, 0.001);
        else
            // Roughness lowers it: the grazing light, which the plane reflects most, meets
            // facets tilted towards it.
            EXPECT_LT(reflected / total, 0.066) << wind;
    }
}

TEST(SunGlint, CarriesTheSunlightThatTheFacetsReflect) {
    // The glint integrated over the sky of view directions, cos(theta_v) dOmega, is the sun's
    // irradiance on the horizontal times the reflectance of the facet quadrature: two
    // independent evaluations of the same averaged Fresnel reflection. Where the reflected light
    // grazes the waves (10 m/s, sun at 50 degrees) the quadrature's reflectance also holds what
    // the blocked light reflects at its second meeting with the surface, 4 % more.
    const struct {
        double wind, sunZenith, ratio, tolerance;
    } cases[] = {{3, 20, 1, 1e-3}, {3, 50, 1, 1e-3}, {10, 20, 1, 1e-3}, {10, 50, 0.962, 2e-3}};
    for (const auto& c : cases) {
        const SlopeStatistics slopes = Cox_Munk_Slopes(c.wind);
        const Direction toSun{std::sin(c.sunZenith * degree), 0, std::cos(c.sunZenith * degree)};
        double flux = 0;
        const int zenithSteps = 900, azimuthSteps = 720;
        for (int i = 0; i < zenithSteps; ++i) {
            const double theta = (i + 0.5) * halfPi / zenithSteps;
            for (int j = 0; j < azimuthSteps; ++j) {
                const double phi = (j + 0.5) * twoPi / azimuthSteps;
                const Direction v{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                                  std::cos(theta)};
                flux += Glint_Radiance(slopes, toSun, v, 1, water) * v.z * std::sin(theta) *
                        (halfPi / zenithSteps) * (twoPi / azimuthSteps);
            }
        }
        const RoughSurface surface = Make_Rough_Surface(slopes, 200, 200);
        const double reflectance = Rough_Split(surface, {-toSun.x, 0, -toSun.z}, water).reflectance;
        EXPECT_NEAR(flux / (toSun.z * reflectance), c.ratio, c.tolerance)
            << c.wind << " " << c.sunZenith;
    }
}

// The glint along the line on the water below the sun's azimuth, seen from an aircraft 610 m up
// (the height of Cox and Munk's photographs): where it peaks, and the facet slope at which it has
// fallen to half, the mean of both sides.
struct GlintProfile {
    double peak = 0, halfWidth = 0, halfWidthSlope = 0;
};
GlintProfile Glint_Along_The_Sun(double wind, double sunZenith) {
    const SlopeStatistics slopes = Cox_Munk_Slopes(wind);
    const Direction toSun{std::sin(sunZenith), 0, std::cos(sunZenith)};
    const double eye = 610;
    std::vector<double> xs, values, slopeAt;
    for (double x = -1500; x < 1500; x += 0.05) {
        const double length = std::hypot(x, eye);
        const Direction toViewer{-x / length, 0, eye / length};
        xs.push_back(x);
        values.push_back(Glint_Radiance(slopes, toSun, toViewer, 1, water));
        // The tilt of the facet that mirrors the sun to the eye, as a slope along x.
        const double hx = toSun.x + toViewer.x, hz = toSun.z + toViewer.z;
        slopeAt.push_back(-hx / hz);
    }
    std::size_t top = 0;
    for (std::size_t k = 0; k < values.size(); ++k)
        if (values[k] > values[top]) top = k;
    GlintProfile profile;
    profile.peak = xs[top];
    std::size_t near = top, far = top;
    while (near > 0 && values[near] >= 0.5 * values[top]) --near;
    while (far + 1 < values.size() && values[far] >= 0.5 * values[top]) ++far;
    profile.halfWidth = 0.5 * (xs[far] - xs[near]);
    profile.halfWidthSlope = 0.5 * (std::fabs(slopeAt[near]) + std::fabs(slopeAt[far]));
    return profile;
}

TEST(SunGlint, PeaksAtTheSunsMirrorPointAndWidensWithTheSlopes) {
    // A flat surface mirrors the sun (10 degrees from the zenith) to the eye from x = h
    // tan(theta_s); the slope density peaks there, and the glint's other factors (Fresnel,
    // cos^4, the view's cosine, shadowing) move the peak outwards by less than a tenth of the
    // glint's half width. Along that line the density falls to half where the facets' slope is
    // sigma_x sqrt(2 ln 2), sigma_x^2 = sigma^2 / 2 the variance along x; the other factors
    // widen the glint by up to 14 % at 10 m/s.
    const double sunZenith = 10 * degree, mirror = 610 * std::tan(sunZenith);
    double previous = 0;
    for (double wind : {1.0, 2.0, 5.0, 10.0}) {
        const GlintProfile profile = Glint_Along_The_Sun(wind, sunZenith);
        EXPECT_LT(std::fabs(profile.peak - mirror), 0.1 * profile.halfWidth) << wind;
        const double sigmaX = std::sqrt(0.5 * Mean_Square_Slope(Cox_Munk_Slopes(wind)));
        EXPECT_NEAR(profile.halfWidthSlope / (sigmaX * std::sqrt(2 * std::log(2.0))), 1, 0.15)
            << wind;
        EXPECT_GT(profile.halfWidthSlope, previous);
        previous = profile.halfWidthSlope;
    }
}

TEST(SeenThroughSurface, FlatSurfaceSplitsTheViewByFresnel) {
    const RoughSurface flat = Make_Rough_Surface(Cox_Munk_Slopes(0));
    const Direction toViewer{std::sin(40 * degree), 0, std::cos(40 * degree)};
    Direction skySeen, waterSeen;
    const SeenRadiance seen = Seen_Through_Surface(
        flat, toViewer, water,
        [&](const Direction& d) {
            skySeen = d;
            return 1.0;
        },
        [&](const Direction& d) {
            waterSeen = d;
            return 1.0;
        });
    const double r = Fresnel_Reflectance(std::cos(40 * degree), water);
    EXPECT_NEAR(seen.sky, r, 1e-15);
    EXPECT_NEAR(seen.water, (1 - r) / (water * water), 1e-15);
    // The sky seen is the view mirrored; the water's light travels up towards the eye.
    EXPECT_NEAR(skySeen.x, -toViewer.x, 1e-15);
    EXPECT_NEAR(skySeen.z, toViewer.z, 1e-15);
    EXPECT_NEAR(waterSeen.x, toViewer.x / water, 1e-15);
    EXPECT_GT(waterSeen.z, 0);
}

}  // namespace
