// The quartic root finder: known roots in their order, the normalisation in place, the
// start radius that ignores the cubic coefficient, the sweep limit and the rules for
// residuals that are not numbers; and the shipped iteration against its literal
// transcription bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <random>

#include "geometry/geometry.h"
#include "reference/geometry_literal.h"

namespace {

struct Roots {
    std::array<double, 5> c;
    std::array<double, 4> re{}, im{};
    int status = -1;
};

Roots Solve(std::array<double, 5> c, double tol) {
    Roots r{c};
    r.status = Quartic_Roots(r.c, r.re, r.im, tol);
    return r;
}

struct QuarticCase {
    const char* id;
    std::array<double, 5> c;
    std::array<double, 4> re, im;
    std::array<double, 5> normalised;
};

const QuarticCase quarticCases[] = {
    {"z^4 - 1", {1, 0, 0, 0, -1}, {1, 0, -1, 0}, {0, 1, 0, -1}, {1, 0, 0, 0, -1}},
    {"2z^4 - 2, not monic", {2, 0, 0, 0, -2}, {1, 0, -1, 0}, {0, 1, 0, -1}, {2, 0, 0, 0, -1}},
    // The radius comes from c[4] alone (R = 4); the root near -10 still ends in root 2.
    {"z^4 + 10z^3 + 1",
     {1, 10, 0, 0, 1},
     {0.23534744773819197, -0.47169519562647499, -9.9989996998499091, 0.23534744773819194},
     {0.39577026005590005, 0, 0, -0.39577026005590005},
     {1, 10, 0, 0, 1}},
};

TEST(QuarticRoots, KnownRootsInOrder) {
    for (const QuarticCase& k : quarticCases) {
        SCOPED_TRACE(k.id);
        const Roots r = Solve(k.c, 1e-9);
        ASSERT_EQ(r.status, quarticConverged);
        for (int i = 0; i < 4; ++i) {
            const std::size_t s = static_cast<std::size_t>(i);
            EXPECT_NEAR(std::hypot(r.re[s] - k.re[s], r.im[s] - k.im[s]), 0.0, 1e-9)
                << "root " << i;
        }
        EXPECT_EQ(r.c, k.normalised);
    }
}

TEST(QuarticRoots, RootsOfTheCubicCaseSatisfyThePolynomial) {
    const Roots r = Solve({1, 10, 0, 0, 1}, 1e-9);
    for (std::size_t i = 0; i < 4; ++i) {
        const std::complex<double> z(r.re[i], r.im[i]);
        EXPECT_LT(std::abs(((z + 10.0) * z * z) * z + 1.0), 1e-8) << "root " << i;
    }
}

// One single-step sweep from the start points, written with std::complex.
std::array<std::complex<double>, 4> One_Sweep(std::array<double, 5> c) {
    for (std::size_t i = 1; i < 5; ++i) c[i] /= c[0];
    double radius = 0;
    for (std::size_t i = 2; i <= 4; ++i)
        radius = std::max(radius, 4 * std::pow(std::fabs(c[i]), 1.0 / static_cast<double>(i)));
    std::array<std::complex<double>, 4> z;
    for (std::size_t k = 0; k < 4; ++k)
        z[k] = std::polar(radius,
                          static_cast<double>(k) * 6.28318530717958 * 0.25 + 0.39269908169872375);
    for (std::size_t m = 0; m < 4; ++m) {
        const std::complex<double> f = (((z[m] + c[1]) * z[m] + c[2]) * z[m] + c[3]) * z[m] + c[4];
        std::complex<double> d = 1;
        for (std::size_t j = 0; j < 4; ++j)
            if (j != m) d *= z[m] - z[j];
        z[m] -= f / d;
    }
    return z;
}

TEST(QuarticRoots, ToleranceMetAtTheStartEndsAfterOneSweep) {
    const std::array<double, 5> c = {1, -2, 3, 5, -7};
    const Roots r = Solve(c, 1e9);
    EXPECT_EQ(r.status, quarticConverged);
    const auto z = One_Sweep(c);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(std::abs(std::complex<double>(r.re[i], r.im[i]) - z[i]), 0.0,
                    1e-12 * std::abs(z[i]))
            << "root " << i;
}

TEST(QuarticRoots, ZeroToleranceRunsAllSweepsAndFails) {
    // (z - 1)^4 converges slowly, so its roots still move in the last sweeps: the result
    // pins the number of sweeps run.
    for (const std::array<double, 5>& c :
         {std::array<double, 5>{1, 0, 0, 0, -1}, std::array<double, 5>{1, -4, 6, -4, 1}}) {
        const Roots r = Solve(c, 0);
        EXPECT_EQ(r.status, quarticFailed);
        std::array<double, 5> lc = c;
        double re[4], im[4];
        EXPECT_EQ(Literal_Quartic_Roots(lc.data(), re, im, 0), 1);
        EXPECT_EQ(std::memcmp(re, r.re.data(), sizeof re), 0);
        EXPECT_EQ(std::memcmp(im, r.im.data(), sizeof im), 0);
    }
}

TEST(QuarticRoots, ResidualsThatAreNotNumbersReportConvergence) {
    // Every residual is not a number, so the sweep's maximum stays 0 and the iteration
    // reports success with roots that are not numbers; the caller's screening rejects them.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Roots r = Solve({1, 0, nan, 0, -1}, 1e-9);
    EXPECT_EQ(r.status, quarticConverged);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(std::isnan(r.re[i])) << "root " << i;
}

TEST(QuarticRoots, SameBitsAsTheLiteralTranscription) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-3, 3);
    for (int n = 0; n < 300; ++n) {
        std::array<double, 5> c;
        for (double& v : c) v = u(rng);
        const Roots r = Solve(c, 1e-9);
        double re[4], im[4];
        EXPECT_EQ(Literal_Quartic_Roots(c.data(), re, im, 1e-9), r.status);
        EXPECT_EQ(std::memcmp(re, r.re.data(), sizeof re), 0) << "case " << n;
        EXPECT_EQ(std::memcmp(im, r.im.data(), sizeof im), 0) << "case " << n;
    }
}

}  // namespace
