// The solver against published results: the canonical problems of Mobley et al. (1993,
// Applied Optics 32, 7484, Table 5), the deep-water reflectance of Gordon et al. (1988,
// J. Geophys. Res. 93, 10909), the shallow-water model of Lee et al. (1999, Applied Optics
// 38, 3831), and single scattering in a thin layer against its closed form.
//
// The comparison with the canonical problems is printed as a table (the one in
// docs/radiative-transfer.md): build/release/bin/radiance_tests
// --gtest_filter=CanonicalProblems.*
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

#include "core/constants.h"
#include "published_data.h"
#include "radiance/radiance.h"

namespace {

constexpr double degree = pi / 180;

BandSolution Solve(const BandOptics& optics, const Illumination& light,
                   const RadianceOptions& options) {
    BandSolution band;
    const auto problem = Radiance_Solve_Band(optics, light, options, band);
    EXPECT_FALSE(problem) << *problem;
    return band;
}

WaterColumn Column(const BandSolution& band, double depth, double reflectance) {
    WaterColumn column;
    const auto problem = Radiance_Column(band, depth, reflectance, column);
    EXPECT_FALSE(problem) << *problem;
    return column;
}

// The water of a canonical problem: c = 1, Rayleigh's law (problem 1) or the particles of
// Table 2 (problems 2 and 6); problem 6 over a bottom of reflectance 0.5 at depth 5.
struct CanonicalWater {
    BandSolution band;
    WaterColumn column;
};
// Problem 5 is problem 2 below a wind-blown surface (U = 7.23 m/s, Cox and Munk's sigma = 0.2)
// with the sun at 80 degrees.
CanonicalWater Canonical_Water(int problem, double albedo) {
    BandOptics optics;
    optics.absorption = 1 - albedo;
    if (problem == 1) {
        optics.waterScattering = albedo;
        optics.depolarisation = 0;
    } else {
        optics.particleScattering = albedo;
        optics.particlePhase = Petzold_Phase();
    }
    RadianceOptions options;
    options.waterIndex = canonicalWaterIndex;
    Illumination light = Canonical_Light();
    if (problem == 5) {
        options.wind = canonicalProblem5Wind;
        light.sunZenith = 80 * degree;
    }
    CanonicalWater water;
    water.band = Solve(optics, light, options);
    water.column = problem == 6 ? Column(water.band, 5, 0.5) : Column(water.band, infiniteDepth, 0);
    return water;
}

// Where this solver lies outside the models' spread, by how much at most (relative): the
// values are converged in the streams (to 1e-4 from 16 to 128), so these are differences
// of the problem as solved. Ed at depth 1 of problem 1 at albedo 0.2 is 0.36 % above 0.141
// and of problem 2 at albedo 0.9 0.12 % above 0.413 (their printed digits allow 0.35 % and
// 0.12 %); the two of the particles at albedo 0.2 move by more than their spread with the
// way the table is continued below its first angle (see the docs).
struct KnownDeviation {
    int problem;
    double albedo, tau;
    const char* quantity;
    double bound;
};
constexpr KnownDeviation knownDeviations[] = {
    {1, 0.2, 1, "Ed", 0.004},
    {2, 0.9, 1, "Ed", 0.0015},
    {2, 0.2, 5, "Ed", 0.004},
    {6, 0.2, 1, "Eou", 0.013},
    // Problem 5: the wind-blown surface reflects 0.239 of the sun at 80 degrees where the
    // ray-traced surfaces of the models reflect about 0.226 (Preisendorfer and Mobley 1986:
    // "greater than 0.22"), so Ed is 1.7 % low at every depth; the sun's light goes on as one beam
    // at the mean cosine of its refracted rays (docs/radiative-transfer.md).
    {5, 0.9, 1, "Ed", 0.02},
    {5, 0.9, 5, "Ed", 0.02},
    {5, 0.9, 10, "Ed", 0.025},
    {5, 0.9, 1, "Lu", 0.035},
};

double Deviation_Bound(const CanonicalRow& row, const char* quantity, double spread,
                       const std::string& text) {
    for (const KnownDeviation& d : knownDeviations)
        if (d.problem == row.problem && d.albedo == row.albedo && d.tau == row.tau &&
            std::string(d.quantity) == quantity)
            return d.bound;
    return std::max(spread, Printed_Rounding(text));
}

TEST(CanonicalProblems, WithinTheModelsSpread) {
    std::map<std::pair<int, double>, CanonicalWater> waters;
    std::printf("%-7s %-6s %-4s %-8s %10s %10s %8s %8s\n", "problem", "albedo", "tau", "quantity",
                "models", "this", "differ", "spread");
    for (const CanonicalRow& row : Canonical_Rows()) {
        const auto key = std::make_pair(row.problem, row.albedo);
        if (!waters.count(key)) waters.emplace(key, Canonical_Water(row.problem, row.albedo));
        const CanonicalWater& water = waters.at(key);
        const DepthLight light = Light_At_Depth(water.band, water.column, row.tau);
        const struct {
            const char* quantity;
            double value, published, spread;
            const std::string& text;
        } quantities[] = {{"Ed", light.ed, row.ed, row.edSpread, row.edText},
                          {"Eou", light.eou, row.eou, row.eouSpread, row.eouText},
                          {"Lu", light.luNadir, row.lu, row.luSpread, row.luText}};
        for (const auto& q : quantities) {
            const double differ = q.value / q.published - 1;
            std::printf("%-7d %-6.1f %-4.0f %-8s %10.4g %10.4g %+7.2f%% %7.1f%%\n", row.problem,
                        row.albedo, row.tau, q.quantity, q.published, q.value, 100 * differ,
                        100 * q.spread);
            // Where the models disagree by more than about 10 % they set no bound.
            if (q.spread > 0.1) continue;
            EXPECT_LE(std::fabs(differ), Deviation_Bound(row, q.quantity, q.spread, q.text))
                << "problem " << row.problem << " albedo " << row.albedo << " tau " << row.tau
                << " " << q.quantity;
        }
    }
}

// The particles of the canonical problems, their backscattering fraction B_p = 2 pi
// int_90^180 p sin(theta) d theta by the midpoint rule.
double Petzold_Backscatter_Fraction() {
    const ParticlePhase table = Petzold_Phase();
    double sum = 0, total = 0;
    const int steps = 180000;
    for (int i = 0; i < steps; ++i) {
        const double theta = (i + 0.5) * pi / steps;
        // The table as the solver reads it: linear between its angles, held below the first.
        double value = table.values.front();
        for (std::size_t k = 1; k < table.anglesDeg.size(); ++k)
            if (theta <= table.anglesDeg[k] * degree) {
                const double low = table.anglesDeg[k - 1] * degree,
                             high = table.anglesDeg[k] * degree;
                value = theta <= low
                            ? table.values[k - 1]
                            : table.values[k - 1] + (table.values[k] - table.values[k - 1]) *
                                                        (theta - low) / (high - low);
                break;
            }
        const double weight = twoPi * value * std::sin(theta) * pi / steps;
        total += weight;
        if (theta > halfPi) sum += weight;
    }
    return sum / total;
}

// r_rs(0-) = L_u(0-, nadir) / Ed(0-) of deep water of absorption a holding the canonical
// problems' particles alone, their b_p chosen so that u = b_b / (a + b_b).
double Deep_Reflectance(double u, double a, double sunZenith, double backscatter) {
    BandOptics optics;
    optics.absorption = a;
    optics.particleScattering = u * a / (1 - u) / backscatter;
    optics.particlePhase = Petzold_Phase();
    Illumination light;
    light.sunZenith = sunZenith;
    RadianceOptions options;
    options.waterIndex = 1.34;
    const BandSolution band = Solve(optics, light, options);
    const WaterColumn column = Column(band, infiniteDepth, 0);
    return Upwelling_Radiance(band, column, 1, 0).Total() / Light_At_Depth(band, column, 0).ed;
}

TEST(GordonReflectance, DeepWaterWithinTenPercent) {
    // Gordon et al. (1988): r_rs(0-) = 0.0949 u + 0.0794 u^2, for the sun at the zenith and
    // ocean particles whose reflectance depends on their phase function only through b_b
    // (docs/radiative-transfer.md gives the conditions); here u up to 0.2.
    const double backscatter = Petzold_Backscatter_Fraction();
    for (double u : {0.01, 0.02, 0.05, 0.1, 0.15, 0.2}) {
        const double gordon = 0.0949 * u + 0.0794 * u * u;
        EXPECT_NEAR(Deep_Reflectance(u, 0.1, 0, backscatter) / gordon, 1, 0.1) << u;
    }
}

TEST(LeeShallowWater, WithinTenPercent) {
    // Lee et al. (1999), Eqs. 3-5, nadir view: r_rs = r_dp (1 - exp(-(1/cos theta_w +
    // D_C) kappa H)) + (rho / pi) exp(-(1/cos theta_w + D_B) kappa H), r_dp = (0.084 +
    // 0.170 u) u, D_C = 1.03 (1 + 2.4 u)^0.5, D_B = 1.04 (1 + 5.4 u)^0.5, kappa = a + b_b.
    const double backscatter = Petzold_Backscatter_Fraction();
    const double waterScattering = 0.002;  // pure water near 550 nm
    for (double sunDeg : {0.0, 30.0, 50.0})
        for (double a : {0.1, 0.5})
            for (double u : {0.05, 0.15, 0.3})
                for (double rho : {0.1, 0.3}) {
                    const double bb = u * a / (1 - u);
                    BandOptics optics;
                    optics.absorption = a;
                    optics.waterScattering = waterScattering;
                    optics.particleScattering = (bb - waterScattering / 2) / backscatter;
                    optics.particlePhase = Petzold_Phase();
                    Illumination light;
                    light.sunZenith = sunDeg * degree;
                    RadianceOptions options;
                    options.waterIndex = 1.34;
                    const BandSolution band = Solve(optics, light, options);
                    const double kappa = a + bb;
                    const double deep = (0.084 + 0.170 * u) * u;
                    const double column = 1.03 * std::sqrt(1 + 2.4 * u);
                    const double bottom = 1.04 * std::sqrt(1 + 5.4 * u);
                    for (double depth : {1.0, 2.0, 5.0, 10.0}) {
                        const WaterColumn c = Column(band, depth, rho);
                        const double rrs = Upwelling_Radiance(band, c, 1, 0).Total() /
                                           Light_At_Depth(band, c, 0).ed;
                        const double lee =
                            deep * (1 - std::exp(-(1 / band.sunCosine + column) * kappa * depth)) +
                            rho / pi * std::exp(-(1 / band.sunCosine + bottom) * kappa * depth);
                        EXPECT_NEAR(rrs / lee, 1, 0.1) << "sun " << sunDeg << " a " << a << " u "
                                                       << u << " rho " << rho << " H " << depth;
                    }
                }
}

TEST(SingleScattering, ThinLayerMatchesItsClosedForm) {
    // A layer of optical depth 0.0005 over a black bottom scatters the beam once, almost
    // only: L = albedo_c F0 p_c(Theta) mu0 / (mu0 + mu) (1 - e^{-tau (1/mu0 + 1/mu)}), with
    // Theta between the refracted sun and the view written out as vectors. The particles
    // are a tabulated Henyey-Greenstein law, g = 0.6, evaluated here in closed form.
    const double g = 0.6;
    BandOptics optics;
    optics.absorption = 0.5;
    optics.waterScattering = 0.2;
    optics.particleScattering = 0.3;
    optics.depolarisation = 0.09;
    optics.particlePhase.kind = ParticlePhase::Kind::EvenTable;
    const auto hg = [&](double cosTheta) {
        return (1 - g * g) / (fourPi * std::pow(1 + g * g - 2 * g * cosTheta, 1.5));
    };
    for (int k = 0; k <= 3600; ++k)
        optics.particlePhase.values.push_back(hg(std::cos(k * degree / 20)));
    Illumination light;
    light.sunZenith = 40 * degree;
    light.directNormal = 1.5;
    const BandSolution band = Solve(optics, light, RadianceOptions{});
    const double depth = 0.0005, n = band.waterIndex;
    const WaterColumn column = Column(band, depth, 0);
    // The sun at azimuth 0: its beam in the water travels (-sin theta_w, 0, -cos theta_w).
    const double sinWater = std::sin(light.sunZenith) / n, mu0 = std::sqrt(1 - sinWater * sinWater);
    const double beam = light.directNormal * std::cos(light.sunZenith) *
                        (1 - Fresnel_Reflectance(std::cos(light.sunZenith), n)) / mu0;
    for (double mu : {0.7, 0.85, 1.0})
        for (double phi : {0.0, 0.7, halfPi, 2.5, pi}) {
            const double s = std::sqrt(1 - mu * mu);
            const double cosTheta = -sinWater * s * std::cos(phi) - mu0 * mu;
            const double delta = 0.09, a = (1 - delta) / (1 + delta);
            const double water =
                (1 + a * cosTheta * cosTheta) * 3 * (1 + delta) / (8 * pi * (2 + delta));
            const double path = mu0 / (mu0 + mu) * (1 - std::exp(-depth * (1 / mu0 + 1 / mu)));
            const double single = (0.2 * water + 0.3 * hg(cosTheta)) * beam * path;
            const UpwellingParts parts = Upwelling_Radiance(band, column, mu, phi);
            EXPECT_NEAR(parts.Total() / single, 1, 5e-3) << mu << " " << phi;
            EXPECT_NEAR(parts.once / single, 1, 1e-6) << mu << " " << phi;
            EXPECT_NEAR(parts.water / (0.2 * water * beam * path), 1, 5e-3);
        }
}

}  // namespace
