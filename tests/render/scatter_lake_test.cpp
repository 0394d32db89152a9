// Modes E and M: the shipped renderers against the literal evaluations byte for byte on
// small lakes with real spectra, and the edge cases that matter: the pixels outside the
// circle, layer 0 and the margin, the lake circle's entry and exit tests, the switch and
// the selector, the particles' coefficient and the unused slots.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "geometry/geometry.h"
#include "image_cases.h"
#include "reference/scatter_scenes.h"
#include "render/render.h"
#include "support/run_folder.h"

namespace {

ParamValues Lake(char mode) {
    return mode == 'E' ? Water_Lake_Scene(Bundled_Spectrum) : Particle_Lake_Scene(Bundled_Spectrum);
}

TEST(ScatterLake, SameBytesAsTheLiteralEvaluation) {
    std::vector<ImageCase> cases = Lake_Cases();
    cases.push_back({"strongly depolarised, selector within a hundredth", [](ParamValues& v) {
                         v.SetReal(v.layout().mode == 'E' ? "depolarisation" : "phaseSelect",
                                   0.995);
                     }});
    for (const char mode : {'E', 'M'}) {
        SCOPED_TRACE(mode);
        Expect_Literal_Bytes(Lake(mode), cases, Shipped_Scatter_Image, Literal_Scatter_Image,
                             Check_Scatter_Lake);
    }
}

TEST(ScatterLake, PixelsOutsideTheCircleStayZero) {
    // A wide footprint reaches far beyond the shore; the pixels outside get nothing.
    for (const char mode : {'E', 'M'}) {
        SCOPED_TRACE(mode);
        ParamValues v = Lake(mode);
        v.SetReal("splatSigma", 3);
        const BottomImage image = Shipped_Scatter_Image(v, 3);
        const int n = 23;
        int outside = 0;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                const double x = r / 2.0 - 5, y = c / 2.0 - 5;
                const std::size_t p = static_cast<std::size_t>(r * n + c);
                if (x * x + y * y <= 25) {
                    EXPECT_GT(image.green[p], 0.0) << r << ", " << c;
                    continue;
                }
                ++outside;
                EXPECT_EQ(image.red[p], 0.0);
                EXPECT_EQ(image.green[p], 0.0);
                EXPECT_EQ(image.blue[p], 0.0);
            }
        EXPECT_GT(outside, 100);
    }
}

TEST(ScatterLake, LayerZeroAloneGivesNothingWithAMarginOfAtLeastZero) {
    // Only layer 0, at the surface: z < -depthMargin fails for depthMargin >= 0.
    for (const char mode : {'E', 'M'})
        for (const double margin : {0.05, 0.0}) {
            SCOPED_TRACE(std::string(1, mode) + " margin " + std::to_string(margin));
            ParamValues v = Lake(mode);
            v.SetInt("samplesZ", 0);
            v.SetReal("depthMargin", margin);
            EXPECT_TRUE(All_Zero(Shipped_Scatter_Image(v, 2)));
        }
}

TEST(ScatterLake, EntryOnTheCircleDropsExitOnTheCirclePasses) {
    // One sample, (stepX - R, 0) in layer 1 at z = -2; the sun at azimuth 0 travels towards
    // +x, the observer stands on the +x axis. R = 5 and W = 2.5 are exact.
    ParamValues v = Lake('E');
    v.SetReal("maxDepth", 4);
    v.SetReal("stepY", 5);
    v.SetReal("depthStep", 2);
    v.SetInt("samplesX", 1);
    v.SetInt("samplesY", 1);
    v.SetInt("samplesZ", 1);
    v.SetReal("sunAzimuth", 0);
    v.SetReal("sunElevation", 0.5);
    v.SetReal("eyeX", 30);
    v.SetReal("eyeY", 0);
    v.SetReal("eyeHeight", 5);
    v.SetInt("shadowSwitch", 0);
    const ImageScene s = Image_Scene(v.scene);
    const Observer eye{s.eyeX, s.eyeY, s.eyeHeight, s.waterIndex};
    const SunPath sun = Sun_Refract(s.sunElevation, s.sunAzimuth, s.waterIndex);
    auto exitX = [&](double stepX) {
        ViewExit e{};
        View_Exit(eye, Lake_Grid(1, 1, stepX, 5, 5).x, 0, -2, e);
        return e.xs;
    };
    auto entryX = [&](double stepX) {
        return Sun_Entry(sun, Lake_Grid(1, 1, stepX, 5, 5).x, 0, -2).x;
    };
    auto render = [&](double stepX) {
        v.SetReal("stepX", stepX);
        const BottomImage image = Shipped_Scatter_Image(v, 2);
        EXPECT_TRUE(Same_Bytes(image, Literal_Scatter_Image(v)));
        return image;
    };
    Expect_Circle_Edges({exitX, entryX, render}, {7.0, 8.4}, {1.2, 2.2});
}

TEST(ScatterLake, ScatteringCosineThatRoundsBelowMinusOneIsTakenAs180Degrees) {
    // The sun 18.7 degrees high behind the observer, who stands on the x axis: the view of
    // the sample (-4, 0, -0.25) runs back along the refracted sunbeam to within rounding,
    // and sx dx + sy dy + sz dz rounds to just below -1 (the view direction is a unit vector
    // only to within the rounding of the root). acos of it unclamped would be not a number
    // and that sample's colour would spread not-a-number over every pixel of the lake; the
    // cosine is clamped for the arc cosine, so the image is finite and equal to the literal
    // evaluation, which clamps the same way.
    ParamValues v = Lake('M');
    v.SetReal("eyeX", 14);
    v.SetReal("eyeY", 0);
    v.SetReal("eyeHeight", 6);
    v.SetReal("sunAzimuth", 3.14159265358979);
    v.SetReal("sunElevation", 0.326007);
    v.SetInt("shadowSwitch", 0);
    const ImageScene s = Image_Scene(v.scene);
    const SunPath sun = Sun_Refract(s.sunElevation, s.sunAzimuth, s.waterIndex);
    ViewExit e{};
    ASSERT_TRUE(View_Exit({s.eyeX, s.eyeY, s.eyeHeight, s.waterIndex}, -4, 0, -0.25, e));
    const double cosTheta = sun.travel[0] * e.dx + sun.travel[1] * e.dy + sun.travel[2] * e.dz;
    ASSERT_LT(cosTheta, -1.0);
    const BottomImage image = Shipped_Scatter_Image(v, 3);
    const LiteralPlanes literal = Literal_Scatter_Image(v);
    for (std::size_t p = 0; p < image.green.size(); ++p)
        ASSERT_TRUE(std::isfinite(image.green[p])) << "pixel " << p;
    EXPECT_TRUE(Same_Bytes(image, literal));
}

TEST(ScatterLake, SwitchSelectorCoefficientAndUnusedSlots) {
    auto image = [](ParamValues v, const char* item, double value) {
        v.SetReal(item, value);
        return Shipped_Scatter_Image(v, 3);
    };
    for (const char mode : {'E', 'M'}) {
        SCOPED_TRACE(mode);
        ParamValues v = Lake(mode);
        v.SetReal("sunElevation", 0.25);  // low enough for the bank to shade part of the lake
        const BottomImage shaded = Shipped_Scatter_Image(v, 3);
        v.SetInt("shadowSwitch", 0);
        const BottomImage open = Shipped_Scatter_Image(v, 3);
        EXPECT_LT(Total(shaded), Total(open));
        v.SetInt("shadowSwitch", 2);
        EXPECT_EQ(Shipped_Scatter_Image(v, 3).red, open.red);
        EXPECT_EQ(image(v, "rimHeight", 50).green, open.green);
        // Slots read and not used: 21, 22, 25 in mode E; 21 to 23, 25 to 29 and 31 in M.
        const std::vector<const char*> unused =
            mode == 'E' ? std::vector<const char*>{"slot21", "slot22", "slot25"}
                        : std::vector<const char*>{"slot21", "slot22", "slot23", "slot25", "slot26",
                                                   "slot27", "slot28", "slot29", "slot31"};
        for (const char* item : unused) EXPECT_EQ(image(v, item, -123.5).blue, open.blue) << item;
    }
    // Mode M: the selector within 0.01 of 1 renders, any other value gives nothing; no
    // particles, no light.
    const ParamValues m = Lake('M');
    const BottomImage on = Shipped_Scatter_Image(m, 3);
    EXPECT_EQ(image(m, "phaseSelect", 1.009).green, on.green);
    for (const double off : {0.0, 2.0, 1.02, 0.99})
        EXPECT_TRUE(All_Zero(image(m, "phaseSelect", off))) << off;
    EXPECT_TRUE(All_Zero(image(m, "particleCoef650", 0)));
    // Mode E: the particles only attenuate.
    const ParamValues e = Lake('E');
    EXPECT_GT(Total(image(e, "particleCoef650", 0)), Total(Shipped_Scatter_Image(e, 3)));
}

}  // namespace
