// The solver below a wind-blown surface: a calm surface keeps the flat solver's bytes, the
// coupling conserves the light of every stream, the layer returns all the light it is given,
// every thread count gives the same bytes, and bad options are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/constants.h"
#include "core/parallel.h"
#include "radiance/radiance.h"
#include "radiance/solver_kernels.h"

namespace {

constexpr double degree = pi / 180;

Illumination Sun_And_Sky(double zenithDeg) {
    Illumination light;
    light.sunZenith = zenithDeg * degree;
    light.directNormal = 1.2;
    light.sky.zenithDeg = {0, 45, 90};
    light.sky.radiance = {0.04, 0.06, 0.12};
    return light;
}

TEST(RoughSurfaceSolver, CalmKeepsTheFlatSurfacesBytes) {
    // Values of the solver as it was before the wind-blown surface was added (printed with %a):
    // a lake band with sun and sky over a bottom at 2.5 and infinitely deep.
    BandOptics optics;
    optics.absorption = 0.3;
    optics.waterScattering = 0.05;
    optics.particleScattering = 1.2;
    Illumination light;
    light.sunZenith = 0.6;
    light.directNormal = 1.7;
    light.sky.zenithDeg = {0, 30, 60, 90};
    light.sky.radiance = {0.05, 0.06, 0.09, 0.12};
    RadianceOptions options;
    options.wind = 0;
    BandSolution band;
    ASSERT_FALSE(Radiance_Solve_Band(optics, light, options, band));
    WaterColumn column, deep;
    ASSERT_FALSE(Radiance_Column(band, 2.5, 0.3, column));
    ASSERT_FALSE(Radiance_Column(band, infiniteDepth, 0, deep));
    const auto expect = [](const UpwellingParts& u, const double(&v)[4]) {
        EXPECT_EQ(u.water, v[0]);
        EXPECT_EQ(u.particles, v[1]);
        EXPECT_EQ(u.bottom, v[2]);
        EXPECT_EQ(u.once, v[3]);
    };
    expect(Upwelling_Radiance(band, column, 0.7, 0.4),
           {0x1.97e617356a68ep-8, 0x1.820caa091c334p-5, 0x1.89bc6f84dd9p-13, 0x1.25d2e5762f0e5p-7});
    expect(
        Upwelling_Radiance(band, column, 1.0, 0.4),
        {0x1.7c3f45d8690f1p-8, 0x1.6a075b81e2c58p-5, 0x1.03085288d10ecp-10, 0x1.e8e3a6d88ad9ep-8});
    expect(
        Water_Leaving_Radiance(band, column, 0.5, 2.0),
        {0x1.8c3100175091cp-9, 0x1.7c43c38b39016p-6, 0x1.afc3038da8cefp-12, 0x1.d6eed4d84a83dp-9});
    const DepthLight shallow = Light_At_Depth(band, column, 1.0);
    EXPECT_EQ(shallow.ed, 0x1.0b966b0fe690fp+0);
    EXPECT_EQ(shallow.eou, 0x1.10d15cb38c6d5p-2);
    EXPECT_EQ(shallow.luNadir, 0x1.63f0fbcdf7ed5p-5);
    const DepthLight deepLight = Light_At_Depth(band, deep, 1.0);
    EXPECT_EQ(deepLight.ed, 0x1.0a07516c33e53p+0);
    EXPECT_EQ(deepLight.eou, 0x1.9e89cc8a09dafp-3);
    EXPECT_EQ(deepLight.luNadir, 0x1.8cdeea42379edp-6);
    UpwellingTable table;
    const double depths[] = {0.5, 3.0};
    ASSERT_FALSE(Radiance_Upwelling_Table(band, depths, 0.2, 9, table));
    double sum = 0, weighted = 0;
    for (std::size_t k = 0; k < table.coefficients.size(); ++k) {
        sum += table.coefficients[k];
        weighted += table.coefficients[k] * static_cast<double>(k % 97);
    }
    EXPECT_EQ(sum, 0x1.5dad45a76761p+0);
    EXPECT_EQ(weighted, 0x1.d6a0d495b3df5p+5);
}

TEST(RoughSurfaceSolver, CouplingConservesEveryStreamsLight) {
    // Of the light travelling up in stream j, what the surface reflects into the downward
    // streams (flux w_i mu_i R_ij over w_j mu_j) and what escapes make 1; the sky's flux through
    // the surface plus what it reflects make the sky's irradiance.
    for (double wind : {1.0, 7.23, 30.0}) {
        RadianceOptions options;
        options.wind = wind;
        SurfaceCoupling coupling;
        ASSERT_FALSE(Radiance_Surface_Coupling(options, coupling));
        std::vector<double> mu, weight;
        const std::size_t n = static_cast<std::size_t>(options.streams / 2);
        Stream_Quadrature(n, Critical_Cosine(options.waterIndex), mu, weight);
        for (std::size_t j = 0; j < n; ++j) {
            double total = coupling.escape[j];
            for (std::size_t i = 0; i < n; ++i)
                total +=
                    coupling.reflection[0][i * n + j] * weight[i] * mu[i] / (weight[j] * mu[j]);
            EXPECT_NEAR(total, 1, 1e-12) << wind << " stream " << j;
        }
        // The higher terms are cosine moments of the same shares: never above the m = 0 term.
        for (std::size_t m = 1; m < coupling.reflection.size(); ++m)
            for (std::size_t k = 0; k < n * n; ++k)
                EXPECT_LE(std::fabs(coupling.reflection[m][k]), coupling.reflection[0][k] + 1e-15);
    }
}

TEST(RoughSurfaceSolver, WhiteBottomWithoutAbsorptionReturnsAllLight) {
    for (double wind : {2.0, 7.23, 20.0})
        for (double zenith : {30.0, 80.0}) {
            BandOptics optics;
            optics.waterScattering = 0.3;
            optics.particleScattering = 0.7;
            RadianceOptions options;
            options.wind = wind;
            BandSolution band;
            ASSERT_FALSE(Radiance_Solve_Band(optics, Sun_And_Sky(zenith), options, band));
            WaterColumn column;
            ASSERT_FALSE(Radiance_Column(band, 5, 1.0, column));
            std::vector<double> up(band.half), down(band.half);
            Stream_Radiance(band, column, 0, 0, up, down);
            double in = band.sunCosine * band.beamIrradiance, out = 0;
            for (std::size_t i = 0; i < band.half; ++i) {
                in += twoPi * band.weight[i] * band.mu[i] * band.skyBelow[i];
                out += twoPi * band.weight[i] * band.mu[i] * band.roughEscape[i] * up[i];
            }
            EXPECT_NEAR(out / in, 1, 1e-5) << wind << " " << zenith;
            // The sun's share through the surface is the rough one, and the beam carries it.
            EXPECT_NEAR(band.sunCosine * band.beamIrradiance,
                        1.2 * std::cos(zenith * degree) * band.sunTransmittance, 1e-12);
        }
}

TEST(RoughSurfaceSolver, SameBytesForOneAndEveryThread) {
    std::vector<BandInput> bands(20);
    for (std::size_t b = 0; b < bands.size(); ++b) {
        const double x = static_cast<double>(b) / 19;
        bands[b].optics.absorption = 0.05 + 0.5 * x;
        bands[b].optics.particleScattering = 0.8 - 0.3 * x;
        bands[b].light = Sun_And_Sky(50);
        bands[b].bottomReflectance = 0.2;
    }
    RadianceOptions options;
    options.wind = 6;
    const std::vector<double> depths = {0, 1, 4};
    std::vector<UpwellingTable> one, all;
    ASSERT_FALSE(Radiance_Upwelling_Tables(bands, options, depths, 9, 1, one));
    ASSERT_FALSE(
        Radiance_Upwelling_Tables(bands, options, depths, 9, std::max(15, Thread_Count()), all));
    for (std::size_t b = 0; b < bands.size(); ++b)
        EXPECT_EQ(std::memcmp(one[b].coefficients.data(), all[b].coefficients.data(),
                              one[b].coefficients.size() * sizeof(double)),
                  0)
            << "band " << b;
}

TEST(RoughSurfaceSolver, RefusesWindsOutOfRangeAndForeignCouplings) {
    BandOptics optics;
    optics.absorption = 0.2;
    optics.particleScattering = 0.5;
    BandSolution band;
    for (double wind : {-0.5, 30.5, std::nan("")}) {
        RadianceOptions options;
        options.wind = wind;
        EXPECT_TRUE(Radiance_Solve_Band(optics, Sun_And_Sky(30), options, band)) << wind;
        SurfaceCoupling coupling;
        EXPECT_TRUE(Radiance_Surface_Coupling(options, coupling)) << wind;
    }
    RadianceOptions made, asked;
    made.wind = 5;
    asked.wind = 6;
    SurfaceCoupling coupling;
    ASSERT_FALSE(Radiance_Surface_Coupling(made, coupling));
    const auto problem = Radiance_Solve_Band(optics, Sun_And_Sky(30), asked, coupling, band);
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("other options"), std::string::npos);
}

}  // namespace
