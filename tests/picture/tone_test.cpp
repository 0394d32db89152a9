// The colour pieces of lakelight-png.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <vector>

#include "picture/picture.h"

namespace {

TEST(SrgbEncode, KnownValuesAndTheJoinOfBothPieces) {
    // IEC 61966-2-1: 12.92 v up to 0.0031308, 1.055 v^(1/2.4) - 0.055 above.
    struct SrgbCase {
        double linear, encoded;
    };
    const SrgbCase cases[] = {{0, 0},
                              {0.001, 0.01292},
                              {0.0031308, 0.040449936},
                              {0.18, 0.4613561295},
                              {0.5, 0.7353569831},
                              {1, 1}};
    for (const SrgbCase& k : cases)
        EXPECT_NEAR(Srgb_Encode(k.linear), k.encoded, 1e-9) << "linear " << k.linear;
    // Both pieces meet at the break point to within the rounding of its published value.
    const double below = Srgb_Encode(0.0031308), above = Srgb_Encode(std::nextafter(0.0031308, 1));
    EXPECT_NEAR(above, below, 1e-7);
    EXPECT_EQ(Srgb_Encode(-1), 0);
    EXPECT_EQ(Srgb_Encode(7), 1);
    EXPECT_EQ(Srgb_Encode(NAN), 0);
}

TEST(AutoExposure, PercentileAndItsFallbacks) {
    struct ExposureCase {
        const char* id;
        std::vector<double> luminances;
        double white;  // the luminance that maps to white, 0 for none
    };
    std::vector<double> ramp(1000);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<double>(1000 - i);
    std::vector<double> mostlyBlack(300, 0.0);
    mostlyBlack[17] = 2;  // rank 299 of 300 is 0: the largest value is used
    std::vector<double> withGaps = {NAN, 4, INFINITY, 2, -INFINITY};
    // Over several of the threads' pieces: the largest in a later piece than the infinity.
    std::vector<double> largeMostlyBlack(600000, -0.0);
    largeMostlyBlack[1000] = INFINITY;
    largeMostlyBlack[300000] = 1.5;
    largeMostlyBlack[500000] = 3;
    const ExposureCase cases[] = {
        {"ramp 1 ... 1000, unsorted", ramp, 995},
        {"a single pixel", {0.25}, 0.25},
        {"ten values: rank 10 of 10", {3, 1, 2, 10, 4, 9, 5, 8, 6, 7}, 10},
        {"one bright pixel among 300 black ones", mostlyBlack, 2},
        {"two bright pixels among 600 000 black ones", largeMostlyBlack, 3},
        {"values that are not finite take no part", withGaps, 4},
        {"all black", std::vector<double>(10, 0.0), 0},
        {"nothing finite", {NAN, INFINITY}, 0},
    };
    for (const ExposureCase& k : cases)
        for (const int threads : {1, 15}) {
            SCOPED_TRACE(testing::Message() << k.id << ", " << threads << " threads");
            const Exposure e = Auto_Exposure(k.luminances, threads);
            EXPECT_EQ(e.percentile, k.white);
            EXPECT_EQ(e.factor, k.white > 0 ? 1 / k.white : 1);
        }
}

TEST(AutoExposure, TheNearestRankOfLargeImagesOnAnyThreads) {
    // 600 000 luminances (several pieces for the threads): many ties, negative values, the
    // two zeros, values that are not finite; the percentile is the value std::nth_element
    // finds among the finite ones.
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<int> kind(0, 9), level(-50, 400);
    std::vector<double> values(600000);
    for (double& v : values) {
        switch (kind(rng)) {
            case 0: v = NAN; break;
            case 1: v = -0.0; break;
            case 2: v = std::ldexp(1.0, level(rng)); break;
            default: v = level(rng) / 7.0;
        }
    }
    std::vector<double> finite;
    for (double v : values)
        if (std::isfinite(v)) finite.push_back(v);
    const std::size_t rank = (995 * finite.size() + 999) / 1000;
    std::nth_element(finite.begin(), finite.begin() + static_cast<std::ptrdiff_t>(rank - 1),
                     finite.end());
    const double white = finite[rank - 1];
    ASSERT_GT(white, 0);
    for (const int threads : {1, 5, 15}) {
        const Exposure e = Auto_Exposure(values, threads);
        EXPECT_EQ(e.percentile, white) << threads << " threads";
        EXPECT_EQ(e.factor, 1 / white);
    }
}

TEST(Viridis, EndsMiddleAndClipping) {
    // The map's published end colours #440154 and #FDE725.
    const auto bytes = [](const Rgb& c) {
        return std::vector<int>{Quantise(c.red, 8), Quantise(c.green, 8), Quantise(c.blue, 8)};
    };
    EXPECT_EQ(bytes(Viridis(0)), (std::vector<int>{68, 1, 84}));
    EXPECT_EQ(bytes(Viridis(1)), (std::vector<int>{253, 231, 37}));
    EXPECT_EQ(bytes(Viridis(-3)), bytes(Viridis(0)));
    EXPECT_EQ(bytes(Viridis(3)), bytes(Viridis(1)));
    EXPECT_EQ(bytes(Viridis(0.5)), (std::vector<int>{33, 144, 140}));  // between entries 127, 128
    EXPECT_EQ(bytes(Viridis(NAN)), bytes(Viridis(0))) << "no position: the low end";
    // Its luma grows along the whole map.
    double last = -1;
    for (int i = 0; i <= 64; ++i) {
        const double y = Luminance(Viridis(i / 64.0));
        EXPECT_GT(y, last) << "at " << i / 64.0;
        last = y;
    }
}

TEST(FalseColour, GridOverTheWholeRangeOfDoubles) {
    // The range's width, 2e308, is beyond the doubles; the middle value is still the middle
    // of the map and the ends are its ends.
    ResultImage image;
    image.shape = {1, 3};
    image.grid = {-1e308, 0, 1e308};
    PictureNotes notes;
    const Picture picture = Make_Picture(*Picture_Mode_Of('S'), image, {}, notes);
    const auto pixel = [&](std::size_t k) {
        return std::vector<int>(picture.samples.begin() + static_cast<std::ptrdiff_t>(3 * k),
                                picture.samples.begin() + static_cast<std::ptrdiff_t>(3 * k + 3));
    };
    EXPECT_EQ(pixel(0), (std::vector<int>{68, 1, 84}));
    EXPECT_EQ(pixel(1), (std::vector<int>{33, 144, 140}));
    EXPECT_EQ(pixel(2), (std::vector<int>{253, 231, 37}));
    EXPECT_EQ(notes.low, -1e308);
    EXPECT_EQ(notes.high, 1e308);
}

TEST(ShrinkFactor, SmallestWholeFactorThatFits) {
    EXPECT_EQ(Shrink_Factor({90, 360}, 0), 1);
    EXPECT_EQ(Shrink_Factor({90, 360}, 360), 1);
    EXPECT_EQ(Shrink_Factor({90, 360}, 359), 2);
    EXPECT_EQ(Shrink_Factor({1001, 1001}, 400), 3);
    EXPECT_EQ(Shrink_Factor({1001, 1001}, LLONG_MAX), 1) << "a side limit beyond any image";
}

}  // namespace
