// The sun's disc, the cloudy skies against their closed forms, and the ranges of a scene.
#include <gtest/gtest.h>

#include <cmath>

#include "core/constants.h"
#include "surface/surface.h"

namespace {

constexpr double degree = pi / 180;

TEST(SunDisc, CarriesTheDirectBeam) {
    // 0.53 degrees across: 6.72e-5 sr; the disc's radiance integrated over it is the beam's
    // irradiance, uniform or limb-darkened.
    EXPECT_NEAR(Sun_Disc_Solid_Angle(), 6.7213e-5, 1e-8);
    const double radius = 0.5 * sunAngularDiameter;
    for (double darkening : {0.0, eddingtonLimbDarkening}) {
        double irradiance = 0;
        const int steps = 20000;
        for (int i = 0; i < steps; ++i) {
            const double a = (i + 0.5) * radius / steps;
            irradiance += Sun_Disc_Radiance(1000, a, darkening) * twoPi * std::sin(a) * radius /
                          steps * std::cos(a);
        }
        EXPECT_NEAR(irradiance / 1000, 1, 1e-4) << darkening;
    }
    // Eddington's law: the limb is 2/5 of the centre.
    const double centre = Sun_Disc_Radiance(1, 0, eddingtonLimbDarkening);
    EXPECT_NEAR(Sun_Disc_Radiance(1, radius, eddingtonLimbDarkening) / centre, 0.4, 1e-9);
    EXPECT_EQ(Sun_Disc_Radiance(1, radius * 1.001), 0);
}

TEST(CloudySky, OvercastIsMoonAndSpencer) {
    const SkyModel overcast{SkyKind::Overcast, 0};
    for (double zenith : {0.0, 30.0, 60.0, 89.0})
        EXPECT_NEAR(Relative_Sky_Radiance(overcast, zenith * degree, 1.0, 0.5),
                    (1 + 2 * std::cos(zenith * degree)) / 3, 1e-15);
    // int (1 + 2 cos)/3 cos dOmega = 7 pi / 9: L_z = 9 E / (7 pi).
    EXPECT_NEAR(Sky_Zenith_Radiance(overcast, 0.7, 100) / (900 / (7 * pi)), 1, 1e-12);
}

TEST(CloudySky, CieTypesReproduceTheClassicalSkies) {
    // Type 5 is the uniform sky, L = E / pi.
    const SkyModel uniform{SkyKind::CieGeneral, 5};
    EXPECT_NEAR(Relative_Sky_Radiance(uniform, 1.2, 0.3, 0.6), 1, 1e-15);
    EXPECT_NEAR(Sky_Zenith_Radiance(uniform, 0.6, 100) * pi / 100, 1, 1e-12);
    // Type 1 is the traditional overcast sky of the CIE: the zenith three times as bright as the
    // horizon, the 1 : 3 of Moon and Spencer (1 + 4 e^{-0.7} = 2.986 against 3), though its
    // gradation falls faster near the horizon (0.80 of theirs at 80 degrees).
    const SkyModel type1{SkyKind::CieGeneral, 1};
    EXPECT_NEAR(1 / Relative_Sky_Radiance(type1, halfPi, 1.0, 0.5), 3, 0.015);
    EXPECT_NEAR(
        Relative_Sky_Radiance(type1, 80 * degree, 1.0, 0.5) / ((1 + 2 * std::cos(80 * degree)) / 3),
        0.80, 0.005);
    // Type 12 is the CIE clear sky of 1973 (Kittler's formula): L / L_z = (0.91 + 10 e^{-3 chi} +
    // 0.45 cos^2 chi)(1 - e^{-0.32 / cos theta}) / ((0.91 + 10 e^{-3 Z_s} + 0.45 cos^2 Z_s)
    // (1 - e^{-0.32})); the standard's 0.91 is 1 - 10 e^{-3 pi / 2} to 0.0002.
    const SkyModel type12{SkyKind::CieGeneral, 12};
    const auto kittler = [](double zenith, double chi, double sun) {
        const auto f = [](double x) {
            return 0.91 + 10 * std::exp(-3 * x) + 0.45 * std::cos(x) * std::cos(x);
        };
        return f(chi) * (1 - std::exp(-0.32 / std::cos(zenith))) / (f(sun) * (1 - std::exp(-0.32)));
    };
    for (double zenith : {10.0, 45.0, 80.0})
        for (double chi : {5.0, 40.0, 120.0})
            EXPECT_NEAR(Relative_Sky_Radiance(type12, zenith * degree, chi * degree, 0.8) /
                            kittler(zenith * degree, chi * degree, 0.8),
                        1, 1e-3);
    // The grouping of the table: type 7 is gradation group 3 with indicatrix group 3.
    const CieSkyParameters p7 = Cie_Sky_Parameters(7);
    EXPECT_EQ(p7.a, 0);
    EXPECT_EQ(p7.b, -1);
    EXPECT_EQ(p7.c, 5);
    EXPECT_EQ(p7.d, -2.5);
    EXPECT_EQ(p7.e, 0.3);
}

TEST(CloudySky, ZenithRadianceGivesTheDiffuseIrradiance) {
    // Against a fine midpoint rule of the same integral, every type and three suns.
    for (int type = 1; type <= 15; ++type)
        for (double sun : {10.0, 45.0, 80.0}) {
            const SkyModel sky{SkyKind::CieGeneral, type};
            const double zenithRadiance = Sky_Zenith_Radiance(sky, sun * degree, 1);
            double irradiance = 0;
            const int steps = 600;
            for (int i = 0; i < steps; ++i) {
                const double theta = (i + 0.5) * halfPi / steps;
                for (int j = 0; j < 2 * steps; ++j) {
                    const double phi = (j + 0.5) * pi / (2 * steps);
                    const double cosChi = std::cos(theta) * std::cos(sun * degree) +
                                          std::sin(theta) * std::sin(sun * degree) * std::cos(phi);
                    irradiance +=
                        2 * zenithRadiance *
                        Relative_Sky_Radiance(sky, theta, std::acos(cosChi), sun * degree) *
                        std::cos(theta) * std::sin(theta) * (halfPi / steps) * (pi / (2 * steps));
                }
            }
            EXPECT_NEAR(irradiance, 1, 1e-4) << type << " " << sun;
        }
}

TEST(SceneRanges, RefuseWhatIsOutside) {
    const struct {
        double value;
        bool wind, bank, seed;  // accepted as each
    } cases[] = {{0, true, true, true},           {30, true, true, true},
                 {-0.1, false, false, false},     {30.01, false, true, false},
                 {2.5, true, true, false},        {NAN, false, false, false},
                 {INFINITY, false, false, false}, {9007199254740992.0, false, true, true},
                 {1e17, false, true, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(!Wind_Problem(c.value), c.wind) << c.value;
        EXPECT_EQ(!Bank_Height_Problem(c.value), c.bank) << c.value;
        EXPECT_EQ(!Seed_Problem(c.value), c.seed) << c.value;
    }
    EXPECT_EQ(Sky_Model_From_Name("clear")->kind, SkyKind::Clear);
    EXPECT_EQ(Sky_Model_From_Name("overcast")->kind, SkyKind::Overcast);
    EXPECT_EQ(Sky_Model_From_Name("cie15")->cieType, 15);
    for (const char* bad : {"cie0", "cie16", "Overcast", "", "cloudy"}) {
        EXPECT_FALSE(Sky_Model_From_Name(bad)) << bad;
        ASSERT_TRUE(Sky_Kind_Problem(bad));
        EXPECT_NE(Sky_Kind_Problem(bad)->find("unknown sky kind"), std::string::npos);
    }
}

}  // namespace
