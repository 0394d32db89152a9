// Mode B: the shipped renderer against the literal evaluation byte for byte on small
// scenes with real spectra, and the edge cases that matter: the empty grid, the shore, the
// shadow switch, the unused slots, the lake circle's entry and exit tests, and the two
// corrections seen in the image (zenith sun, the view under the observer).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "geometry/geometry.h"
#include "image_cases.h"
#include "reference/bottom_scenes.h"
#include "render/render.h"
#include "support/run_folder.h"

namespace {

ParamValues Lake() {
    return Bottom_Lake_Scene(Bundled_Spectrum);
}

TEST(BottomLake, SameBytesAsTheLiteralEvaluation) {
    const std::vector<ImageCase> cases = Lake_Cases();
    Expect_Literal_Bytes(Lake(), cases, Shipped_Bottom_Image, Literal_Bottom_Image, Check_B);
}

TEST(BottomLake, EmptyAndShoreGridsGiveAZeroImage) {
    {
        // The only sample is (-R, -R), outside the lake.
        SCOPED_TRACE("N1 = N2 = 0");
        ParamValues v = Lake();
        v.SetInt("samplesX", 0);
        v.SetInt("samplesY", 0);
        const BottomImage image = Shipped_Bottom_Image(v, 2);
        EXPECT_EQ(image.red.size(), 23u * 23u);
        EXPECT_TRUE(All_Zero(image));
    }
    {
        // Samples (-R, -R) and (-R, 0); the second is on the shore at z = 0 exactly
        // (W = 2.5) and fails z >= -depthMargin with the margin 0.
        SCOPED_TRACE("shore point, depthMargin 0");
        ParamValues v = Lake();
        v.SetReal("maxDepth", 4);
        v.SetReal("depthMargin", 0);
        v.SetReal("stepY", 5);
        v.SetInt("samplesX", 0);
        v.SetInt("samplesY", 1);
        EXPECT_TRUE(All_Zero(Shipped_Bottom_Image(v, 1)));
        EXPECT_TRUE(Same_Bytes(Shipped_Bottom_Image(v, 1), Literal_Bottom_Image(v)));
    }
}

TEST(BottomLake, OnlyShadowSwitchOneShadesAndUnusedSlotsDoNothing) {
    ParamValues v = Lake();
    v.SetReal("sunElevation", 0.25);  // low enough for the bank to shade part of the lake
    v.SetInt("shadowSwitch", 1);
    const BottomImage shaded = Shipped_Bottom_Image(v, 3);
    v.SetInt("shadowSwitch", 0);
    const BottomImage open = Shipped_Bottom_Image(v, 3);
    EXPECT_LT(Total(shaded), Total(open));
    v.SetInt("shadowSwitch", 2);
    EXPECT_EQ(Shipped_Bottom_Image(v, 3).red, open.red);
    // With the test off, the bank's height and slope no longer matter either.
    v.SetReal("rimHeight", 50);
    v.SetReal("rimSlope", 0.01);
    EXPECT_EQ(Shipped_Bottom_Image(v, 3).green, open.green);
    v.SetReal("slot21", 1e300);
    v.SetReal("slot23", -7);
    v.SetReal("slot24", std::nan(""));
    EXPECT_EQ(Shipped_Bottom_Image(v, 3).blue, open.blue);
}

TEST(BottomLake, EntryOnTheCircleDropsExitOnTheCirclePasses) {
    // One sample on the x axis, (stepX - R, 0); the sun at azimuth 0 travels towards +x,
    // the observer stands on the +x axis. R = 5 and W = 2.5 are exact.
    ParamValues v = Lake();
    v.SetReal("maxDepth", 4);
    v.SetReal("stepY", 5);
    v.SetInt("samplesX", 1);
    v.SetInt("samplesY", 1);
    v.SetReal("sunAzimuth", 0);
    v.SetReal("sunElevation", 0.5);
    v.SetReal("eyeX", 20);
    v.SetReal("eyeY", 0);
    v.SetReal("eyeHeight", 10);
    v.SetInt("shadowSwitch", 0);
    const ImageScene s = Image_Scene(v.scene);
    const Observer eye{s.eyeX, s.eyeY, s.eyeHeight, s.waterIndex};
    const SunPath sun = Sun_Refract(s.sunElevation, s.sunAzimuth, s.waterIndex);
    const double w = Basin_Width(5, 4);
    auto sample = [&](double stepX) {
        const double x = Lake_Grid(1, 1, stepX, 5, 5).x;
        return std::array<double, 2>{x, Basin_Depth(x, 0, w, 4)};
    };
    auto exitX = [&](double stepX) {
        const auto p = sample(stepX);
        ViewExit e{};
        View_Exit(eye, p[0], 0, p[1], e);
        return e.xs;
    };
    auto entryX = [&](double stepX) {
        const auto p = sample(stepX);
        return Sun_Entry(sun, p[0], 0, p[1]).x;
    };
    auto render = [&](double stepX) {
        v.SetReal("stepX", stepX);
        const BottomImage image = Shipped_Bottom_Image(v, 2);
        EXPECT_TRUE(Same_Bytes(image, Literal_Bottom_Image(v)));
        return image;
    };
    Expect_Circle_Edges({exitX, entryX, render}, {6.0, 8.5}, {2.0, 3.8});
}

TEST(BottomLake, ZenithSunIsNotDarkened) {
    // At the zenith the Fresnel formula divides noise by noise; with the normal-incidence
    // value the image joins the one of a sun just below the zenith.
    ParamValues v = Lake();
    v.SetInt("shadowSwitch", 0);
    v.SetReal("sunElevation", 1.570796326794895);
    const double zenith = Total(Shipped_Bottom_Image(v, 4));
    v.SetReal("sunElevation", 1.5707);
    EXPECT_NEAR(Total(Shipped_Bottom_Image(v, 4)) / zenith, 1, 1e-4);
    v.SetReal("sunElevation", 1.55);
    EXPECT_NEAR(Total(Shipped_Bottom_Image(v, 4)) / zenith, 1, 0.01);
}

TEST(BottomLake, PixelUnderTheObserverIsNotDarkened) {
    // The observer 40 above the centre looks almost straight down on the samples near it;
    // these are kept, so the pixel under the eye is as bright as its neighbours.
    ParamValues v = Lake();
    v.SetReal("maxDepth", 1);
    v.SetReal("stepX", 0.25);
    v.SetReal("stepY", 0.25);
    v.SetInt("samplesX", 40);
    v.SetInt("samplesY", 40);
    v.SetReal("eyeX", 0);
    v.SetReal("eyeY", 0);
    v.SetReal("eyeHeight", 40);
    v.SetReal("sunElevation", 1.2);
    v.SetInt("shadowSwitch", 0);
    const BottomImage image = Shipped_Bottom_Image(v, 4);
    const std::size_t n = 23, centre = 11 * n + 11;
    double neighbours = 0;
    for (std::size_t p : {centre - 1, centre + 1, centre - n, centre + n})
        neighbours += image.green[p] / 4;
    EXPECT_GT(image.green[centre], 0.0);
    EXPECT_NEAR(image.green[centre] / neighbours, 1, 0.03);
}

}  // namespace
