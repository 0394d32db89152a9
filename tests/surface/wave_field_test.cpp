// The wave field: its slopes have the statistics it was made for, and its normals are the same
// bytes on every run and thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "surface/surface.h"

namespace {

TEST(WaveField, SlopesHaveTheStatisticsOfCoxAndMunk) {
    // The mean square slopes along and across the wind over a 60 m square (15 of the longest
    // waves across), sampled at 40 000 points of a seeded grid; the cross terms of the sum of
    // waves average out to about 1 %.
    for (const SlopeStatistics& slopes :
         {Cox_Munk_Slopes(4), Cox_Munk_Directional_Slopes(12, 0.9)}) {
        const WaveField field = Make_Wave_Field(slopes, 2024);
        double along = 0, across = 0;
        const int side = 200;
        const double c = std::cos(slopes.windAzimuth), s = std::sin(slopes.windAzimuth);
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j) {
                const Direction n = Wave_Normal(field, 0.3 * i + 0.0137 * j, 0.3 * j - 0.011 * i);
                ASSERT_GT(n.z, 0);
                const double zx = -n.x / n.z, zy = -n.y / n.z;
                const double u = zx * c + zy * s, v = -zx * s + zy * c;
                along += u * u;
                across += v * v;
            }
        along /= side * side;
        across /= side * side;
        EXPECT_NEAR(along / slopes.alongWind, 1, 0.04);
        EXPECT_NEAR(across / slopes.crossWind, 1, 0.04);
        // The spectrum's own variance is exact.
        double spectralAlong = 0;
        for (const Wave& w : field.waves) {
            const double k = w.kx * c + w.ky * s;
            spectralAlong += 0.5 * w.amplitude * w.amplitude * k * k;
        }
        EXPECT_NEAR(spectralAlong / slopes.alongWind, 1, 1e-12);
    }
}

TEST(WaveField, SameBytesForEveryThreadCountAndRun) {
    const SlopeStatistics slopes = Cox_Munk_Directional_Slopes(6, 0.25);
    const WaveField field = Make_Wave_Field(slopes, 77);
    std::vector<Direction> one, many, again;
    Wave_Normal_Grid(field, -3, 5, 0.013, 160, 90, 1, one);
    Wave_Normal_Grid(field, -3, 5, 0.013, 160, 90, 15, many);
    Wave_Normal_Grid(Make_Wave_Field(slopes, 77), -3, 5, 0.013, 160, 90, 15, again);
    ASSERT_EQ(one.size(), 160u * 90u);
    EXPECT_EQ(std::memcmp(one.data(), many.data(), one.size() * sizeof(Direction)), 0);
    EXPECT_EQ(std::memcmp(one.data(), again.data(), one.size() * sizeof(Direction)), 0);
    // The grid is the point-by-point normal, and another seed is another surface.
    const Direction n = Wave_Normal(field, -3 + 7 * 0.013, 5 + 11 * 0.013);
    EXPECT_EQ(std::memcmp(&n, &one[11 * 160 + 7], sizeof(Direction)), 0);
    const WaveField other = Make_Wave_Field(slopes, 78);
    EXPECT_NE(Wave_Normal(other, 0.5, 0.5).x, Wave_Normal(field, 0.5, 0.5).x);
    // The field of seed 77 as made on the machine this test was written on: the random numbers
    // and the sum are this library's own, so a change of them shows here.
    EXPECT_EQ(field.waves.size(), 256u);
    EXPECT_EQ(field.waves[0].phase, 0x1.b8bd64c1914ffp+1);
}

TEST(WaveField, FlatSurfaceHasNoWaves) {
    const WaveField field = Make_Wave_Field(Cox_Munk_Slopes(0), 5);
    EXPECT_TRUE(field.waves.empty());
    const Direction n = Wave_Normal(field, 1, 2);
    EXPECT_EQ(n.z, 1);
    EXPECT_EQ(Wave_Height(field, 1, 2), 0);
}

}  // namespace
