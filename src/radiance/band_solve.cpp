// One band solved for every bottom at once: the input checked, the quadrature split at the
// critical angle, the refracted sun and the sky beneath the surface, the phase functions'
// moments with delta-M scaling, then the eigen-solution and the beam's particular solution of
// every Fourier term.
//
// Quadrature (Jin and Stamnes 1994, Applied Optics 33, 431): the reflectance of the surface
// seen from below jumps to 1 at the critical angle mu_c = sqrt(1 - 1 / n^2), and the
// downward radiance beneath the surface jumps with it, so each hemisphere takes
// Gauss-Legendre nodes on (0, mu_c) and on (mu_c, 1) separately; both hemispheres use the
// same |mu|.
//
// Delta-M (Wiscombe 1977): with L = 2N moments kept, the particles' phase function becomes
// f delta(forward) + (1 - f) p', f = chi_L, chi'_l = (chi_l - f) / (1 - f), so b_p' =
// (1 - f) b_p and c' = c - f b_p; the water's moments end at l = 2 and need no scaling.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/constants.h"
#include "radiance/solver_kernels.h"

namespace {

constexpr double degree = pi / 180;
// Conservative scattering has the eigenvalue k = 0 at m = 0; an albedo held just below 1
// keeps the decomposition regular and loses 1e-9 of the light per unit optical path.
constexpr double albedoCeiling = 1 - 1e-9;
// The beam's particular solution is singular where k mu0 = 1; mu0 is moved off by this
// relative gap (it changes the sun's refracted angle by at most about 1e-6).
constexpr double resonanceGap = 1e-6;

bool Bad(double v) {
    return !std::isfinite(v) || v < 0;
}

std::optional<std::string> Input_Problem(const BandOptics& optics, const Illumination& light,
                                         const RadianceOptions& options) {
    if (Bad(optics.absorption)) return "the absorption is negative or not a finite number";
    if (Bad(optics.waterScattering))
        return "the water's scattering is negative or not a finite number";
    if (Bad(optics.particleScattering))
        return "the particles' scattering is negative or not a finite number";
    if (!(optics.absorption + optics.waterScattering + optics.particleScattering > 0))
        return "the attenuation a + b_w + b_p is 0";
    if (!(optics.depolarisation >= 0 && optics.depolarisation <= 1))
        return "the depolarisation ratio is outside 0 ... 1";
    if (auto problem = Particle_Phase_Problem(optics.particlePhase)) return problem;
    if (!(light.sunZenith >= 0 && light.sunZenith < halfPi))
        return "the sun's zenith angle is outside 0 ... pi / 2";
    if (Bad(light.directNormal)) return "the sun's irradiance is negative or not a finite number";
    const SkyRadiance& sky = light.sky;
    if (sky.zenithDeg.size() != sky.radiance.size())
        return "the sky needs one radiance for each zenith angle";
    for (std::size_t k = 0; k < sky.zenithDeg.size(); ++k) {
        const double z = sky.zenithDeg[k];
        if (!(z >= 0 && z <= 90) || (k > 0 && !(z > sky.zenithDeg[k - 1])))
            return "the sky's zenith angles must increase within 0 ... 90 degrees";
        if (Bad(sky.radiance[k])) return "a sky radiance is negative or not a finite number";
    }
    return Options_Problem(options);
}

// The sky's radiance in air at the zenith angle theta: linear in the angle between the
// table's points, held beyond them.
double Sky_Value(const SkyRadiance& sky, double theta) {
    const std::vector<double>& z = sky.zenithDeg;
    const double angleDeg = theta / degree;
    if (angleDeg <= z.front()) return sky.radiance.front();
    if (angleDeg >= z.back()) return sky.radiance.back();
    const std::size_t k =
        static_cast<std::size_t>(std::upper_bound(z.begin(), z.end(), angleDeg) - z.begin()) - 1;
    return sky.radiance[k] +
           (sky.radiance[k + 1] - sky.radiance[k]) * (angleDeg - z[k]) / (z[k + 1] - z[k]);
}

// 2 pi int L(theta) cos theta sin theta d theta over the sky, 8 Gauss points on each piece
// between the table's angles (the integrand is smooth within one).
double Sky_Irradiance(const SkyRadiance& sky) {
    if (sky.zenithDeg.empty()) return 0;
    std::vector<double> cuts{0};
    for (double z : sky.zenithDeg)
        if (z > cuts.back() / degree && z < 90) cuts.push_back(z * degree);
    cuts.push_back(halfPi);
    std::array<double, 8> nodes{}, weights{};
    Gauss_Legendre(-1, 1, nodes, weights);
    double sum = 0;
    for (std::size_t piece = 1; piece < cuts.size(); ++piece) {
        const double centre = 0.5 * (cuts[piece] + cuts[piece - 1]);
        const double halfWidth = 0.5 * (cuts[piece] - cuts[piece - 1]);
        for (std::size_t q = 0; q < nodes.size(); ++q) {
            const double theta = centre + halfWidth * nodes[q];
            sum += twoPi * halfWidth * weights[q] * Sky_Value(sky, theta) * std::cos(theta) *
                   std::sin(theta);
        }
    }
    return sum;
}

// The streams: N - N / 2 on (0, mu_c), N / 2 on (mu_c, 1); the surface's reflectance seen
// from below at each, and the sky transmitted into the downward streams within mu_c.
void Set_Quadrature(const Illumination& light, BandSolution& band) {
    const std::size_t n = band.half, outside = n - n / 2;
    Stream_Quadrature(n, band.criticalCosine, band.mu, band.weight);
    band.surfaceReflectance.assign(n, 1.0);
    band.skyBelow.assign(n, 0.0);
    const double relative = 1 / band.waterIndex;
    for (std::size_t i = outside; i < n; ++i) {
        const double r = Fresnel_Reflectance(band.mu[i], relative);
        band.surfaceReflectance[i] = r;
        double cosAir = 0;
        if (light.sky.zenithDeg.empty() || !Refracted_Cosine(band.mu[i], relative, cosAir))
            continue;
        // Radiance n^2 t L_sky(theta_air) after crossing the surface.
        band.skyBelow[i] =
            band.waterIndex * band.waterIndex * (1 - r) * Sky_Value(light.sky, std::acos(cosAir));
    }
}

// The Legendre moments after delta-M scaling, and the albedos of both components.
void Set_Scattering(const BandOptics& optics, const std::vector<double>& particleFull,
                    BandSolution& band) {
    const std::size_t moments = band.moments;
    const double a = optics.absorption, bw = optics.waterScattering, bp = optics.particleScattering;
    band.attenuation = a + bw + bp;
    band.waterAlbedo = bw / band.attenuation;
    band.particleAlbedo = bp / band.attenuation;
    band.truncation = bp > 0 ? std::clamp(particleFull[moments], 0.0, 1 - 1e-9) : 0.0;
    const double f = band.truncation;
    band.scaledAttenuation = band.attenuation - f * bp;
    band.scaledWaterAlbedo = bw / band.scaledAttenuation;
    band.scaledParticleAlbedo = (1 - f) * bp / band.scaledAttenuation;
    const double albedo = band.scaledWaterAlbedo + band.scaledParticleAlbedo;
    if (albedo > albedoCeiling) {
        band.scaledWaterAlbedo *= albedoCeiling / albedo;
        band.scaledParticleAlbedo *= albedoCeiling / albedo;
    }
    band.waterMoments.assign(moments, 0.0);
    Water_Phase_Moments(optics.depolarisation, band.waterMoments);
    band.particleMoments.assign(moments, 0.0);
    for (std::size_t l = 0; l < moments; ++l)
        band.particleMoments[l] = (particleFull[l] - f) / (1 - f);
}

// The smallest |k^2 mu0^2 - 1| over every term's eigenvalues.
double Resonance_Gap(const std::vector<FourierTerm>& terms, double mu0) {
    double gap = std::numeric_limits<double>::infinity();
    for (const FourierTerm& term : terms)
        for (double k : term.eigenvalue) gap = std::min(gap, std::fabs(k * k * mu0 * mu0 - 1));
    return gap;
}

// A wind-blown surface: its reflection matrices and escapes, the sky through it (the azimuthal
// mean, at the sky's Gauss rule), the share of the sun's beam it transmits and the cosine mu0 of
// the beam's direction in the water.
std::optional<std::string> Set_Rough_Surface(const Illumination& light,
                                             const RadianceOptions& options,
                                             const SurfaceCoupling& coupling, BandSolution& band,
                                             double& mu0) {
    if (coupling.streams != options.streams || coupling.fourierTerms != options.fourierTerms ||
        coupling.waterIndex != options.waterIndex || coupling.wind != options.wind)
        return "the surface coupling was made for other options";
    band.roughReflection = coupling.reflection;
    band.roughEscape = coupling.escape;
    band.viewSurface = coupling.viewSurface;
    const std::size_t n = band.half, skyCount = coupling.skyCosine.size();
    band.skyBelow.assign(n, 0.0);
    if (!light.sky.zenithDeg.empty())
        for (std::size_t a = 0; a < skyCount; ++a) {
            const double sky = Sky_Value(light.sky, std::acos(coupling.skyCosine[a]));
            for (std::size_t i = 0; i < n; ++i)
                band.skyBelow[i] += coupling.skyTransmission[i * skyCount + a] * sky;
        }
    // The sun's rays into the water: their share of its light, and their mean cosine, the
    // direction of the one beam that carries them.
    std::vector<SurfaceRay> rays;
    Surface_Rays(coupling.surface, {std::sin(light.sunZenith), 0, -band.sunCosineAir},
                 band.waterIndex, rays);
    double transmitted = 0, cosine = 0;
    for (const SurfaceRay& ray : rays)
        if (ray.direction.z < 0) {
            transmitted += ray.fraction;
            cosine -= ray.fraction * ray.direction.z;
        }
    band.sunTransmittance = transmitted;
    mu0 = transmitted > 0 ? cosine / transmitted : mu0;
    return std::nullopt;
}

std::optional<std::string> Solve_Band(const BandOptics& optics, const Illumination& light,
                                      const RadianceOptions& options,
                                      const SurfaceCoupling* coupling, BandSolution& band) {
    if (auto problem = Input_Problem(optics, light, options)) return problem;
    band = BandSolution{};
    band.streams = options.streams;
    band.fourierTerms = options.fourierTerms;
    band.half = static_cast<std::size_t>(options.streams / 2);
    band.moments = 2 * band.half;
    band.waterIndex = options.waterIndex;
    band.criticalCosine = Critical_Cosine(options.waterIndex);
    band.depolarisation = optics.depolarisation;

    // The particles' phase function normalised, with its moments up to l = 2N for delta-M.
    std::vector<double> particleFull(band.moments + 1, 0.0);
    if (!Normalise_Particle_Phase(optics.particlePhase, band.particlePhase, particleFull))
        return "the particle phase function integrates to 0";
    band.phaseNormalisation = band.particlePhase.scale;
    Set_Scattering(optics, particleFull, band);
    Set_Quadrature(light, band);

    // The sun refracted: its transmittance and its beam's irradiance normal to itself.
    band.sunCosineAir = std::cos(light.sunZenith);
    double mu0 = 0;
    Refracted_Cosine(band.sunCosineAir, band.waterIndex, mu0);
    band.sunTransmittance = 1 - Fresnel_Reflectance(band.sunCosineAir, band.waterIndex);
    if (coupling)
        if (auto problem = Set_Rough_Surface(light, options, *coupling, band, mu0)) return problem;
    band.beamIrradiance = light.directNormal * band.sunTransmittance * band.sunCosineAir / mu0;
    band.downwellingAbove = light.directNormal * band.sunCosineAir + Sky_Irradiance(light.sky);

    // The homogeneous solutions of every term, then mu0 off any resonance, then the beam.
    const std::size_t terms = static_cast<std::size_t>(options.fourierTerms);
    band.terms.assign(terms, FourierTerm{});
    std::vector<TermReduction> reductions(terms);
    for (std::size_t m = 0; m < terms; ++m)
        if (!Solve_Term_Homogeneous(band, m, band.terms[m], reductions[m]))
            return "the eigen-solution of Fourier term " + std::to_string(m) + " failed";
    band.sunCosine = mu0;
    for (int attempt = 1; Resonance_Gap(band.terms, band.sunCosine) < resonanceGap; ++attempt) {
        const double shift = resonanceGap * (attempt % 2 == 1 ? 1 : -1) * ((attempt + 1) / 2);
        band.sunCosine = std::min(1.0, mu0 * (1 + shift));
    }
    for (std::size_t m = 0; m < terms; ++m) {
        Solve_Term_Beam(band, m, reductions[m], band.terms[m]);
        if (!Finish_Term(band, m, reductions[m], band.terms[m]))
            return "the top conditions of Fourier term " + std::to_string(m) + " are singular";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> Options_Problem(const RadianceOptions& options) {
    if (options.streams < 4 || options.streams > 128 || options.streams % 2 != 0)
        return "the number of streams must be even, 4 ... 128";
    if (options.fourierTerms < 1 || options.fourierTerms > options.streams)
        return "the number of Fourier terms must be 1 ... the number of streams";
    if (!(options.waterIndex > 1 && std::isfinite(options.waterIndex)))
        return "the water's index must be above 1";
    if (auto problem = Wind_Problem(options.wind)) return problem;
    return std::nullopt;
}

std::optional<std::string> Radiance_Solve_Band(const BandOptics& optics, const Illumination& light,
                                               const RadianceOptions& options, BandSolution& band) {
    if (!(options.wind > 0)) return Solve_Band(optics, light, options, nullptr, band);
    SurfaceCoupling coupling;
    if (auto problem = Input_Problem(optics, light, options)) return problem;
    if (auto problem = Radiance_Surface_Coupling(options, coupling)) return problem;
    return Solve_Band(optics, light, options, &coupling, band);
}

std::optional<std::string> Radiance_Solve_Band(const BandOptics& optics, const Illumination& light,
                                               const RadianceOptions& options,
                                               const SurfaceCoupling& coupling,
                                               BandSolution& band) {
    return Solve_Band(optics, light, options, options.wind > 0 ? &coupling : nullptr, band);
}

void Stream_Quadrature(std::size_t half, double criticalCosine, std::vector<double>& mu,
                       std::vector<double>& weight) {
    const std::size_t inside = half / 2, outside = half - inside;
    mu.assign(half, 0.0);
    weight.assign(half, 0.0);
    Gauss_Legendre(0, criticalCosine, std::span<double>(mu).first(outside),
                   std::span<double>(weight).first(outside));
    Gauss_Legendre(criticalCosine, 1, std::span<double>(mu).subspan(outside),
                   std::span<double>(weight).subspan(outside));
}
