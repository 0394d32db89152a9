// The slope statistics of Cox and Munk and Smith's shadowing function.
#include <gtest/gtest.h>

#include <cmath>

#include "core/constants.h"
#include "surface/surface.h"

namespace {

constexpr double degree = pi / 180;

TEST(CoxMunk, MeanSquareSlopesFollowTheCleanSurfaceLaws) {
    // The isotropic law sigma^2 = 0.003 + 5.12e-3 W and its parts along and across the wind.
    const struct {
        double wind, isotropic, along, across;
    } cases[] = {{1, 0.00812, 0.00316, 0.00492},
                 {5, 0.0286, 0.0158, 0.0126},
                 {14, 0.07468, 0.04424, 0.02988}};
    for (const auto& c : cases) {
        EXPECT_NEAR(Mean_Square_Slope(Cox_Munk_Slopes(c.wind)), c.isotropic, 1e-12) << c.wind;
        const SlopeStatistics directional = Cox_Munk_Directional_Slopes(c.wind, 0.3);
        EXPECT_NEAR(directional.alongWind, c.along, 1e-12);
        EXPECT_NEAR(directional.crossWind, c.across, 1e-12);
    }
    // Their abstract: the mean square slope reaches (tan 16 degrees)^2 = 0.082 at 14 m/s, which
    // the regression line meets to 10 %.
    EXPECT_NEAR(Mean_Square_Slope(Cox_Munk_Slopes(14)) / std::pow(std::tan(16 * degree), 2), 1,
                0.1);
    EXPECT_TRUE(Is_Flat(Cox_Munk_Slopes(0)));
    EXPECT_TRUE(Is_Flat(Cox_Munk_Directional_Slopes(0, 1)));
}

TEST(CoxMunk, QuadratureHoldsTheDistributionsMoments) {
    // The facets' probabilities sum to 1 and give the mean square slopes along and across the
    // wind (the rings' tail beyond the last ring's share is what is missing).
    const SlopeStatistics slopes = Cox_Munk_Directional_Slopes(9, 0.7);
    const RoughSurface surface = Make_Rough_Surface(slopes);
    double total = 0, along = 0, across = 0, density = 0;
    for (const Facet& f : surface.facets) {
        const double zx = -f.normal.x / f.normal.z, zy = -f.normal.y / f.normal.z;
        const double u = zx * std::cos(0.7) + zy * std::sin(0.7);
        const double c = -zx * std::sin(0.7) + zy * std::cos(0.7);
        total += f.probability;
        along += f.probability * u * u;
        across += f.probability * c * c;
    }
    EXPECT_NEAR(total, 1, 1e-12);
    EXPECT_NEAR(along / slopes.alongWind, 1, 0.01);
    EXPECT_NEAR(across / slopes.crossWind, 1, 0.01);
    // The density integrates to 1 (midpoint rule over +-8 sigma).
    const double step = 0.002;
    for (double zx = -1.6; zx < 1.6; zx += step)
        for (double zy = -1.6; zy < 1.6; zy += step)
            density += Slope_Density(slopes, zx + step / 2, zy + step / 2) * step * step;
    EXPECT_NEAR(density, 1, 1e-6);
}

TEST(SmithShadowing, LambdaIsTheProjectedAreaOfTheFacetsFacingARay) {
    // Smith's function satisfies cos(theta) (1 + Lambda) = E[max(0, n . d) / n_z] over the
    // slopes: the facets facing a ray, projected along it, are 1 + Lambda times the plane.
    // Checked against a fine quadrature of the slopes.
    const SlopeStatistics slopes = Cox_Munk_Directional_Slopes(12, 0.4);
    const RoughSurface surface = Make_Rough_Surface(slopes, 400, 400);
    for (double zenith : {0.0, 30.0, 60.0, 75.0, 85.0})
        for (double azimuth : {0.0, 0.4, 1.3}) {
            const Direction d{std::sin(zenith * degree) * std::cos(azimuth),
                              std::sin(zenith * degree) * std::sin(azimuth),
                              std::cos(zenith * degree)};
            double facing = 0;
            for (const Facet& f : surface.facets) {
                const double dot = f.normal.x * d.x + f.normal.y * d.y + f.normal.z * d.z;
                if (dot > 0) facing += f.probability * dot / f.normal.z;
            }
            EXPECT_NEAR(facing / (d.z * (1 + Smith_Lambda(slopes, d))), 1, 2e-3)
                << zenith << " " << azimuth;
        }
    EXPECT_EQ(Smith_Lambda(slopes, {0, 0, 1}), 0);
    EXPECT_EQ(Smith_Lambda(Cox_Munk_Slopes(0), {0.8, 0, 0.6}), 0);
}

}  // namespace
