// The Gaussian splat: its peak, the cut-off where the exponential is exactly 0, and the
// shipped engine against the literal loop over every pixel, byte for byte, for several
// widths, samples near and beyond the image's edges, non-finite colours and positions,
// and any number of threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "geometry/geometry.h"
#include "reference/geometry_literal.h"

namespace {

struct Image {
    std::vector<double> red, green, blue;
};

Image Shipped(const PixelGrid& grid, double sigma, const std::vector<SplatSample>& samples,
              int threads) {
    ColourPlanes planes = Colour_Planes(grid.rows, grid.cols);
    Gauss_Splat(grid, sigma, samples, planes, threads);
    const std::size_t n = static_cast<std::size_t>(grid.rows) * static_cast<std::size_t>(grid.cols);
    Image image{std::vector<double>(n), std::vector<double>(n), std::vector<double>(n)};
    Copy_Colour_Planes(planes, image.red, image.green, image.blue);
    return image;
}

bool Same_Bytes(const Image& a, const LiteralPlanes& b) {
    auto same = [](const std::vector<double>& x, const std::vector<double>& y) {
        return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * 8) == 0;
    };
    return same(a.red, b.red) && same(a.green, b.green) && same(a.blue, b.blue);
}

// Samples over the image and a margin of three widths beyond it, and some exactly on
// pixel positions.
std::vector<SplatSample> Random_Samples(int count, double lo, double hi, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> where(lo, hi), colour(0, 2);
    std::vector<SplatSample> samples;
    for (int i = 0; i < count; ++i)
        samples.push_back({where(rng), where(rng), colour(rng), colour(rng), colour(rng)});
    return samples;
}

TEST(GaussSplat, PeakIsOneOverTwoPiSigmaSquared) {
    const PixelGrid grid = Lake_Image(1, 2);
    const std::vector<SplatSample> one = {{0, 0, 1, 2, 3}};
    const Image image = Shipped(grid, 0.5, one, 1);
    const double peak = 1 / (0.5 * 0.5 * 6.28318530717958);
    const std::size_t centre = 2 * 6 + 2;
    EXPECT_EQ(image.red[centre], peak);
    EXPECT_EQ(image.green[centre], 2 * peak);
    EXPECT_EQ(image.blue[centre], 3 * peak);
    EXPECT_EQ(image.red[0], 0.0);  // outside the lake
    // A negative width works as its magnitude.
    EXPECT_EQ(Shipped(grid, -0.5, one, 1).red[centre], peak);
}

TEST(GaussSplat, ExponentialIsExactlyZeroBeyondTheCut) {
    // The footprint is cut at d^2 / (2 sigma^2) = 750; exp is 0 well before that.
    EXPECT_GT(std::exp(-745.0), 0.0);
    for (double x = 745.2; x <= 760; x += 1e-3) ASSERT_EQ(std::exp(-x), 0.0) << x;
    EXPECT_EQ(std::exp(-std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_GT(splatCutExponent, 745.2 * 1.006);
}

struct LakeCase {
    const char* id;
    double pixelsPerUnit, lakeRadius, sigma;
};

TEST(GaussSplat, LakeImageSameBytesAsTheLiteralLoop) {
    for (const LakeCase& k : {LakeCase{"narrow", 2, 5, 0.05}, LakeCase{"half a pixel", 2, 5, 0.3},
                              LakeCase{"wide", 2, 5, 1}, LakeCase{"several units", 1.5, 6, 2.5},
                              LakeCase{"nothing skipped", 2, 5, 100}}) {
        SCOPED_TRACE(k.id);
        const PixelGrid grid = Lake_Image(k.pixelsPerUnit, k.lakeRadius);
        const double edge = k.lakeRadius + 3 * k.sigma + 1;
        std::vector<SplatSample> samples = Random_Samples(150, -edge, edge, 17);
        samples.push_back({grid.X(3, 4), grid.Y(3, 4), 1, 1, 1});      // on a pixel
        samples.push_back({-k.lakeRadius, 0, 0.5, 0.25, 2});           // on the shore
        samples.push_back({k.lakeRadius + 40 * k.sigma, 0, 1, 1, 1});  // far away
        LiteralPlanes literal(grid.rows, grid.cols);
        for (const SplatSample& s : samples)
            Literal_Lake_Splat(literal, k.pixelsPerUnit, k.lakeRadius, k.sigma, s.x, s.y, s.red,
                               s.green, s.blue);
        for (int threads : {1, 3, 8})
            EXPECT_TRUE(Same_Bytes(Shipped(grid, k.sigma, samples, threads), literal))
                << threads << " threads";
        // The cut skips most pixels for the narrow footprint, and for the wide one only
        // those of the sample far away.
        long long eligible = 0;
        for (int r = 0; r < grid.rows; ++r)
            for (int c = 0; c < grid.cols; ++c) eligible += grid.Eligible(r, c) ? 1 : 0;
        const long long near = eligible * static_cast<long long>(samples.size() - 1);
        const long long visits = Gauss_Splat_Visits(grid, k.sigma, samples);
        if (k.sigma == 100) {
            EXPECT_EQ(visits, near);
        } else if (k.sigma == 0.05) {
            EXPECT_LT(visits, near / 4);
        }
    }
}

TEST(GaussSplat, SectionImageSameBytesAsTheLiteralLoop) {
    struct SectionCase {
        const char* id;
        double pixelsPerUnit;
        int n1, n2;
        double stepX, stepY, eyeX, eyeY, sigma;
    };
    for (const SectionCase& k :
         {SectionCase{"observer on the y axis", 2, 6, 9, 1.1, 0.7, 0, 10, 0.4},
          SectionCase{"turned, negative step", 3, 5, 4, 0.8, -0.6, 3, -4, 0.3},
          SectionCase{"wide footprint", 1, 8, 8, 1, 1, -5, 2, 30}}) {
        SCOPED_TRACE(k.id);
        const Orientation o = Section_Orientation(k.eyeX, k.eyeY);
        const PixelGrid grid = Rotated_Image(k.pixelsPerUnit, k.n1, k.n2, k.stepX, k.stepY, o);
        const std::vector<SplatSample> samples = Random_Samples(150, -9, 9, 23);
        LiteralPlanes literal(grid.rows, grid.cols);
        for (const SplatSample& s : samples)
            Literal_Rotated_Splat(literal, k.pixelsPerUnit, k.n1, k.n2, k.stepX, k.stepY, k.eyeX,
                                  k.eyeY, k.sigma, s.x, s.y, s.red, s.green, s.blue);
        for (int threads : {1, 4})
            EXPECT_TRUE(Same_Bytes(Shipped(grid, k.sigma, samples, threads), literal))
                << threads << " threads";
    }
}

// A term below half an ulp of its pixel's sum is left out: samples in grid order (so that
// the sums have grown when the far terms come), colours from 0 and subnormal to 2^1000,
// sums around 2^-400 and just above the smallest normal (2^-1022), where the rounding of
// subnormal terms bounds what may be left out, widths whose far weights are subnormal; and
// lakes whose rows span several tiles of the floors that bound what is left out.
TEST(GaussSplat, TermsTooSmallToCountLeftOutWithoutChangingAByte) {
    std::mt19937_64 rng(41);
    std::uniform_int_distribution<int> power(-1080, 1000), near400(-420, -380),
        nearNormal(-1024, -995), kind(0, 6);
    std::uniform_real_distribution<double> mantissa(1, 2), jitter(-0.2, 0.2);
    auto colour = [&] {
        switch (kind(rng)) {
            case 0: return 0.0;
            case 1: return std::ldexp(mantissa(rng), near400(rng));
            case 2: return std::ldexp(mantissa(rng), power(rng));
            case 3: return std::ldexp(mantissa(rng), nearNormal(rng));
            default: return mantissa(rng) - 1;
        }
    };
    struct Case {
        double sigma, lakeRadius, spacing;
    };
    for (const Case& k : {Case{0.05, 6, 0.35}, Case{0.3, 6, 0.35}, Case{0.9, 6, 0.35},
                          Case{3.0, 6, 0.35}, Case{0.3, 34, 1.6}, Case{1.5, 34, 1.6}}) {
        SCOPED_TRACE(testing::Message() << "sigma " << k.sigma << ", radius " << k.lakeRadius);
        const PixelGrid grid = Lake_Image(2, k.lakeRadius);
        std::vector<SplatSample> samples;
        for (double x = -k.lakeRadius; x <= k.lakeRadius; x += k.spacing)
            for (double y = -k.lakeRadius; y <= k.lakeRadius; y += k.spacing)
                samples.push_back({x + jitter(rng), y + jitter(rng), colour(), colour(), colour()});
        LiteralPlanes literal(grid.rows, grid.cols);
        for (const SplatSample& s : samples)
            Literal_Lake_Splat(literal, 2, k.lakeRadius, k.sigma, s.x, s.y, s.red, s.green, s.blue);
        for (int threads : {1, 5})
            EXPECT_TRUE(Same_Bytes(Shipped(grid, k.sigma, samples, threads), literal))
                << threads << " threads";
    }
}

TEST(GaussSplat, NonFiniteSamplesSpreadAsTheLiteralLoop) {
    // An infinite colour makes 0 x inf, not a number, even where the weight is 0; a
    // colour or a position that is not a number spoils every pixel.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const SplatSample& odd : {SplatSample{1, 1, inf, 1, 1}, SplatSample{1, 1, 1, nan, 1},
                                   SplatSample{nan, 0, 1, 1, 1}, SplatSample{0, inf, 1, 1, 1}}) {
        const PixelGrid grid = Lake_Image(2, 5);
        std::vector<SplatSample> samples = Random_Samples(20, -6, 6, 3);
        samples.insert(samples.begin() + 7, odd);
        LiteralPlanes literal(grid.rows, grid.cols);
        for (const SplatSample& s : samples)
            Literal_Lake_Splat(literal, 2, 5, 0.2, s.x, s.y, s.red, s.green, s.blue);
        EXPECT_TRUE(Same_Bytes(Shipped(grid, 0.2, samples, 3), literal));
    }
}

TEST(GaussSplat, VisitsEstimateOfTheProgressWeights) {
    // Lake of radius 20 at 2 pixels a unit: a sample at the centre visits the footprint's
    // disc of 38.7 sigma (sigma 0.5: about 1 180 pixels), a wide footprint the whole lake.
    const PixelGrid grid = Lake_Image(2, 20);
    const SplatSample centre{0.0, 0.0, 1.0, 1.0, 1.0};
    for (const double sigma : {0.1, 0.5}) {
        SCOPED_TRACE(sigma);
        const double actual = static_cast<double>(Gauss_Splat_Visits(grid, sigma, {&centre, 1}));
        EXPECT_NEAR(Gauss_Splat_Visits_Estimate(grid, sigma), actual, 0.05 * actual);
    }
    const double lake = static_cast<double>(Gauss_Splat_Visits(grid, 50, {&centre, 1}));
    EXPECT_EQ(Gauss_Splat_Visits_Estimate(grid, 50), lake);
}

TEST(ColourPlanes, ZeroFilledAndCopiedRowByRow) {
    ColourPlanes planes = Colour_Planes(2, 3);
    EXPECT_EQ(planes.red[1][2], 0.0);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) {
            planes.red[r][c] = r * 10 + c;
            planes.green[r][c] = -(r * 10 + c);
            planes.blue[r][c] = 100 + r * 10 + c;
        }
    std::vector<double> red(6), green(6), blue(6);
    Copy_Colour_Planes(planes, red, green, blue);
    EXPECT_EQ(red, (std::vector<double>{0, 1, 2, 10, 11, 12}));
    EXPECT_EQ(green[4], -11.0);
    EXPECT_EQ(blue[5], 112.0);
}

}  // namespace
