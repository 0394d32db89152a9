// Radiance travelling up at any direction, by integrating the source function along the path
// (Stamnes et al. 1988, section IV) rather than interpolating between the streams, split by
// the last event before the light arrives: scattering by the water, by the particles, or
// reflection by the bottom.
//
// Term m's source towards mu is J(tau, mu) = sum_c sum_j w_j D_c(mu, mu_j) I(tau, mu_j) +
// X_c(mu) e^{-tau/mu0}, component by component c (water, particles) with each one's albedo
// and delta-M-scaled phase function. Its scattering of the diffuse light is integrated in
// closed form from tau to the bottom,
//   int_tau^tau_b J(t) e^{-(t - tau)/mu} dt / mu,
// while the direct beam's own scattering X_c e^{-tau/mu0} is replaced by the exact single
// scattering with the full, normalised phase function (Nakajima and Tanaka 1988, JQSRT 40,
// 51, their TMS method), in the scaled optical depth as they have it:
//   (b_c / c') F0 p_c(Theta) e^{-c' z / mu0} mu0 / (mu0 + mu) (1 - e^{-c' (H - z)(1/mu0 + 1/mu)}).
// The scaled beam e^{-c' z / mu0} still holds the light scattered into the forward peak that
// delta-M took out, so this is the once-scattered light plus the light scattered through small
// angles first. The light scattered exactly once (part `once`) is the same with b_c / c and
// the unscaled attenuation c.
// The scaled attenuation c' keeps on the way up the light the particles scatter into their
// forward peak. The water's part is what the water scattered last, so its light travels up in
// c itself (a path stretched by c / c' in scaled optical depth); the rest of what the water
// scattered, scattered after it into the particles' peak, is the particles' part. So the
// split, like the total, does not depend on how much of the peak delta-M took out.
// The bottom's light is (R / pi) Ed(H) e^{-(tau_b - tau)/mu}: its part the light that arrives
// unscattered, (R / pi) Ed(H) e^{-c (H - z)/mu}, the particles' the rest, scattered into their
// forward peak on the way up.
#include <algorithm>
#include <cmath>

#include "core/constants.h"
#include "radiance/solver_kernels.h"

namespace {

// 1 - e^{-x} for x >= 0, and 1 for an infinite x.
double One_Minus_Exp(double x) {
    return std::isinf(x) ? 1.0 : -std::expm1(-x);
}

}  // namespace

void Direction_Sources(const BandSolution& band, std::size_t m, double mu,
                       DirectionSources& sources) {
    const FourierTerm& term = band.terms[m];
    const std::size_t n = band.half, moments = band.moments;
    std::vector<double> legendre(moments);
    Normalised_Legendre(m, mu, legendre);
    sources.decayingWater.assign(n, 0.0);
    sources.decayingParticles.assign(n, 0.0);
    sources.growingWater.assign(n, 0.0);
    sources.growingParticles.assign(n, 0.0);
    sources.diffuseWater = 0;
    sources.diffuseParticles = 0;
    for (std::size_t l = m; l < moments; ++l) {
        const double value = legendre[l];
        // The mirror image's source at mu is the decaying one's at -mu: (-1)^(l+m).
        const double mirrored = (l + m) % 2 == 0 ? value : -value;
        for (std::size_t j = 0; j < n; ++j) {
            const double water = term.waterMoment[l * n + j];
            const double particles = term.particleMoment[l * n + j];
            sources.decayingWater[j] += value * water;
            sources.decayingParticles[j] += value * particles;
            sources.growingWater[j] += mirrored * water;
            sources.growingParticles[j] += mirrored * particles;
        }
        sources.diffuseWater += value * term.beamWaterMoment[l];
        sources.diffuseParticles += value * term.beamParticleMoment[l];
    }
}

ScatteredPair Diffuse_Scattered(const BandSolution& band, const WaterColumn& column, std::size_t m,
                                const DirectionSources& sources, double mu, double tau) {
    const FourierTerm& term = band.terms[m];
    const bool deep = std::isinf(column.tauBottom);
    const double path = deep ? infiniteDepth : column.tauBottom - tau;  // T, to the bottom
    // Light the water scatters travels up in the scaled attenuation, which keeps what the
    // particles scatter into their forward peak on the way; what arrives unscattered, the
    // water's part, travels in c itself: a path stretched by c / c' in scaled optical depth.
    const double stretch = band.attenuation / band.scaledAttenuation;
    double water = 0, waterArriving = 0, particles = 0;
    for (std::size_t j = 0; j < band.half; ++j) {
        const double k = term.eigenvalue[j];
        // int_0^T e^{-k (tau + s)} e^{-r s/mu} ds / mu, r 1 or the stretch.
        const double decay = tau == 0 ? 1.0 : std::exp(-k * tau);  // the tables: at the surface
        const double decaying = decay * One_Minus_Exp(path * (k + 1 / mu)) / (1 + k * mu);
        const double decayingArriving =
            decay * One_Minus_Exp(path * (k + stretch / mu)) / (stretch + k * mu);
        const double c = column.decaying[m][j];
        water += c * decaying * sources.decayingWater[j];
        waterArriving += c * decayingArriving * sources.decayingWater[j];
        particles += c * decaying * sources.decayingParticles[j];
        if (deep) continue;
        // int_0^T e^{-k (T - s)} e^{-r s/mu} ds / mu
        //   = (T / mu) (e^{-kT} - e^{-r T/mu}) / (r T/mu - kT).
        const double growing = path / mu * Exponential_Difference(k * path, path / mu);
        const double growingArriving =
            path / mu * Exponential_Difference(k * path, stretch * path / mu);
        const double g = column.growing[m][j];
        water += g * growing * sources.growingWater[j];
        waterArriving += g * growingArriving * sources.growingWater[j];
        particles += g * growing * sources.growingParticles[j];
    }
    const double mu0 = band.sunCosine;
    const double beamDown = std::exp(-tau / mu0);
    const double beam = beamDown * mu0 / (mu0 + mu) * One_Minus_Exp(path * (1 / mu0 + 1 / mu));
    const double beamArriving =
        beamDown * mu0 / (stretch * mu0 + mu) * One_Minus_Exp(path * (1 / mu0 + stretch / mu));
    water += beam * sources.diffuseWater;
    waterArriving += beamArriving * sources.diffuseWater;
    particles += beam * sources.diffuseParticles;
    // What the particles scattered into their peak after the water, the particles' part.
    ScatteredPair sum;
    sum.water = waterArriving;
    sum.particles = particles + (water - waterArriving);
    return sum;
}

double Beam_Path(double mu0, double mu, double attenuation, double depth, double bottomDepth) {
    const double below =
        std::isinf(bottomDepth) ? infiniteDepth : attenuation * (bottomDepth - depth);
    return std::exp(-attenuation * depth / mu0) * mu0 / (mu0 + mu) *
           One_Minus_Exp(below * (1 / mu0 + 1 / mu));
}

double Water_Beam_Path(const BandSolution& band, double mu, double depth, double bottomDepth) {
    const double mu0 = band.sunCosine, stretch = band.attenuation / band.scaledAttenuation;
    const double below =
        std::isinf(bottomDepth) ? infiniteDepth : band.scaledAttenuation * (bottomDepth - depth);
    return std::exp(-band.scaledAttenuation * depth / mu0) * mu0 / (mu0 + mu / stretch) *
           One_Minus_Exp(below * (1 / mu0 + stretch / mu));
}

ScatteredPair Single_Scattering_Sources(const BandSolution& band, double mu, double deltaPhi) {
    // The beam travels down at mu0, away from the sun; the light up at (mu, deltaPhi).
    const double mu0 = band.sunCosine;
    const double cosTheta =
        std::clamp(-mu * mu0 - std::sqrt(std::max(0.0, 1 - mu * mu)) *
                                   std::sqrt(std::max(0.0, 1 - mu0 * mu0)) * std::cos(deltaPhi),
                   -1.0, 1.0);
    ScatteredPair sources;
    sources.water = band.beamIrradiance * Water_Phase_Value(band.depolarisation, cosTheta);
    sources.particles =
        band.beamIrradiance * Particle_Phase_Value(band.particlePhase, std::acos(cosTheta));
    return sources;
}

UpwellingParts Upward_Parts_At(const BandSolution& band, const WaterColumn& column,
                               double cosZenith, double deltaPhi, double depth) {
    // A direction at the horizon itself has no path to integrate along: 1e-6 instead.
    const double mu = std::clamp(cosZenith, 1e-6, 1.0);
    const bool deep = std::isinf(column.tauBottom);
    const double z = std::clamp(depth, 0.0, column.bottomDepth);
    const double tau = band.scaledAttenuation * z;
    UpwellingParts parts;
    DirectionSources sources;
    for (std::size_t m = 0; m < band.terms.size(); ++m) {
        Direction_Sources(band, m, mu, sources);
        const ScatteredPair pair = Diffuse_Scattered(band, column, m, sources, mu, tau);
        // cos m(phi - phi_beam) with the beam's azimuth opposite the sun's.
        const double weight =
            (m % 2 == 0 ? 1.0 : -1.0) * std::cos(static_cast<double>(m) * deltaPhi);
        parts.water += weight * pair.water;
        parts.particles += weight * pair.particles;
    }
    if (!deep) {
        // The bottom's light travels up with the scaled attenuation, which keeps the light
        // that particles scatter into their forward peak on its way; what arrives unscattered
        // is the bottom's part, attenuated by c itself, and the rest was scattered last by the
        // particles. So the split does not depend on how much of the peak delta-M took out.
        const double leaving = column.bottomReflectance / pi * column.bottomIrradiance;
        const double withPeak = std::exp(-(column.tauBottom - tau) / mu);
        const double unscattered = std::exp(-band.attenuation * (column.bottomDepth - z) / mu);
        parts.bottom = leaving * unscattered;
        parts.particles += leaving * (withPeak - unscattered);
    }
    // The beam's single scattering, exact: scaled attenuation in the correction, so that
    // light scattered into the delta-M forward peak first stays in the beam; the unscaled one
    // for the light scattered exactly once.
    const double mu0 = band.sunCosine;
    const ScatteredPair single = Single_Scattering_Sources(band, mu, deltaPhi);
    const double corrected = Beam_Path(mu0, mu, band.scaledAttenuation, z, column.bottomDepth);
    const double once = Beam_Path(mu0, mu, band.attenuation, z, column.bottomDepth);
    // Of the water's, what the particles scattered into their peak on the way up is theirs.
    const double stretch = band.attenuation / band.scaledAttenuation;
    const double water = band.waterAlbedo * stretch * single.water * corrected;
    const double waterArriving =
        band.waterAlbedo * single.water * Water_Beam_Path(band, mu, z, column.bottomDepth);
    parts.water += waterArriving;
    parts.particles +=
        band.particleAlbedo * stretch * single.particles * corrected + (water - waterArriving);
    parts.once = (band.waterAlbedo * single.water + band.particleAlbedo * single.particles) * once;
    return parts;
}

UpwellingParts Upwelling_Radiance(const BandSolution& band, const WaterColumn& column, double mu,
                                  double deltaPhi) {
    return Upward_Parts_At(band, column, mu, deltaPhi, 0.0);
}

UpwellingParts Water_Leaving_Radiance(const BandSolution& band, const WaterColumn& column,
                                      double zenithAir, double deltaPhi) {
    if (!band.roughReflection.empty()) {
        // The view ray traced back through the facets; each ray into the water brings its share
        // of the radiance travelling up along it, divided by n^2.
        const double sinAir = std::sin(zenithAir);
        std::vector<SurfaceRay> rays;
        Surface_Rays(
            band.viewSurface,
            {-sinAir * std::cos(deltaPhi), -sinAir * std::sin(deltaPhi), -std::cos(zenithAir)},
            band.waterIndex, rays);
        UpwellingParts parts;
        const double gain = 1 / (band.waterIndex * band.waterIndex);
        for (const SurfaceRay& ray : rays) {
            if (ray.direction.z >= 0) continue;
            const UpwellingParts up = Upwelling_Radiance(
                band, column, -ray.direction.z, std::atan2(-ray.direction.y, -ray.direction.x));
            const double share = ray.fraction * gain;
            parts.water += share * up.water;
            parts.particles += share * up.particles;
            parts.bottom += share * up.bottom;
            parts.once += share * up.once;
        }
        return parts;
    }
    const double cosAir = std::cos(zenithAir);
    double cosWater = 1;
    Refracted_Cosine(cosAir, band.waterIndex, cosWater);
    // t / n^2, t the same from either side of the surface.
    const double factor =
        (1 - Fresnel_Reflectance(cosAir, band.waterIndex)) / (band.waterIndex * band.waterIndex);
    UpwellingParts parts = Upwelling_Radiance(band, column, cosWater, deltaPhi);
    parts.water *= factor;
    parts.particles *= factor;
    parts.bottom *= factor;
    parts.once *= factor;
    return parts;
}
