// Radiative transfer in the water column of a lake, all orders of scattering, one wavelength
// band at a time: a homogeneous layer of water below a flat or wind-blown air-water surface,
// lit by the sun's direct beam and a diffuse sky, over a Lambertian bottom or infinitely deep.
//
// The method is that of DISORT (Stamnes, Tsay, Wiscombe and Jayaweera 1988, Applied Optics
// 27, 2502): the radiance is expanded in a Fourier series of the azimuth, each Fourier term
// solved by discrete ordinates (an eigen-solution of the homogeneous equations, a particular
// solution for the beam, the boundary conditions as one linear system); the phase function
// is delta-M scaled (Wiscombe 1977, J. Atmos. Sci. 34, 1408) and the single scattering of
// the beam towards any output direction is replaced by its exact value (Nakajima and Tanaka
// 1988, JQSRT 40, 51). docs/radiative-transfer.md gives the equations, the choices and the
// validation against published results.
//
// Symbols used throughout: mu is the cosine of a direction's zenith angle in the water
// (0 < mu <= 1, the hemisphere said by the name: "up" travels towards the surface), tau the
// optical depth below the surface, albedo the single-scattering albedo b / c. Coefficients
// are per unit length and depths in the reciprocal of that unit (any one unit). Angles are in
// radians except where a name ends in Deg. The azimuth deltaPhi of a direction is that of its
// direction of travel counted from the azimuth of the sun: deltaPhi = 0 is light travelling
// towards the sun's side (seen by an observer with the sun at their back).
//
// The work is split so that the caller solves a band once and then evaluates it for many
// bottom depths: Radiance_Solve_Band does everything that does not depend on the depth (the
// quadrature, the phase function's moments, the eigen-solutions and the beam's particular
// solution of every Fourier term); Radiance_Column solves the boundary conditions of one
// bottom depth; the evaluations read both.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "surface/surface.h"

// --- What one band is made of -----------------------------------------------------------

// The phase function of the particles (per steradian). Whatever its scale, the solver
// normalises it to 1 over the sphere and reports the factor it applied.
struct ParticlePhase {
    enum class Kind {
        // The engine's fit p = 10^q, q = 0.1571 L^6 - 0.4145 L^5 - 0.0804 L^4 + 0.6345 L^3
        // - 0.2644 L^2 - 1.7688 L + 1.8269, L = log10(angle in degrees), held at its value
        // of 0.1 degree below 0.1 degree (it integrates to about 0.992 before normalising).
        EngineFit,
        // `values` on 2N - 1 equally spaced angles from 0 to 180 degrees (a row of a phase
        // table of the particle modes), interpolated linearly in the angle.
        EvenTable,
        // `values` at `anglesDeg` (increasing, the last 180 degrees), interpolated linearly
        // in the angle and held at the first value below the first angle, as the other two.
        AngleTable,
    };
    Kind kind = Kind::EngineFit;
    std::vector<double> anglesDeg;
    std::vector<double> values;
};

// The inherent optical properties of one band.
struct BandOptics {
    double absorption = 0;          // a
    double waterScattering = 0;     // b_w, by the water's molecules
    double particleScattering = 0;  // b_p
    // delta of the water's phase function p_w = (1 + ((1 - delta) / (1 + delta)) cos^2)
    // 3 (1 + delta) / (8 pi (2 + delta)); 0 is Rayleigh's 3 / (16 pi) (1 + cos^2).
    double depolarisation = 0.09;
    ParticlePhase particlePhase;
};

// A diffuse sky above the surface, azimuthally averaged: radiance[k] at the zenith angle
// zenithDeg[k] in air (increasing, 0 ... 90 degrees), interpolated linearly and held at the
// end values beyond them. Empty: a black sky. Only its azimuthal mean enters the solution (the
// m = 0 Fourier term): that is exact for every irradiance, and for radiances it leaves out the
// azimuthal structure of the sky's own light.
struct SkyRadiance {
    std::vector<double> zenithDeg;
    std::vector<double> radiance;
};

struct Illumination {
    double sunZenith = 0;     // in air, radians, below pi / 2
    double directNormal = 1;  // E0, the beam's irradiance on a plane normal to it above the water
    SkyRadiance sky;
};

// The solver's resolution and the water's index. streams (2N, even, 4 ... 128) counts the
// discrete directions over both hemispheres: N / 2 of each hemisphere by Gauss-Legendre on
// (mu_c, 1) inside the critical angle and the other N - N / 2 on (0, mu_c). fourierTerms
// (1 ... streams) is the number of azimuthal terms m = 0 ... M - 1 summed for radiances.
// With the defaults L_u(0-) lies within 0.6 % of a 128-stream, 64-term solution for lake
// water (b / c up to 0.95, forward-peaked particles); docs/radiative-transfer.md gives the
// accuracy against published results and the cost of each choice.
// wind (m/s at 12.5 m, 0 ... 30) roughens the surface: 0 keeps it flat; above 0 its
// reflection and transmission are averaged over Cox and Munk's isotropic slopes
// (SurfaceCoupling below).
struct RadianceOptions {
    int streams = 32;
    int fourierTerms = 16;
    double waterIndex = 1.334;
    double wind = 0;
};

// --- A wind-blown surface ---------------------------------------------------------------

// How a wind-blown surface couples the streams, the same for every band of one set of
// options: the surface's slopes (Cox and Munk's isotropic law of options.wind) as a quadrature
// of facets, each stream's light traced through them (Surface_Rays) and every ray binned into
// the stream whose share of the quadrature, its cell of width w_i about mu_i, holds its
// direction. So every matrix conserves the light to rounding, and tends to the flat
// surface's diagonal as the slopes vanish.
//   reflection[m][i * N + j]: term m of the radiance travelling down in stream i just beneath
//     the surface per unit of term m's radiance travelling up in stream j: (w_j mu_j) /
//     (w_i mu_i) sum over the reflected rays in cell i of share cos(m dphi), dphi the ray's
//     azimuth from the incident light's (the kernel is even in dphi).
//   escape[j]: the share of stream j's upward light that crosses into the air.
//   skyTransmission[i * skyCosine.size() + a]: the radiance in stream i (azimuthal mean) per
//     unit sky radiance arriving at the cosine skyCosine[a], the sky's Gauss rule on (0, 1).
// The sun's beam keeps one direction, the mean cosine of its rays refracted by the facets, and
// carries the share of its light that they transmit (the rays' spread about it is left out).
struct SurfaceCoupling {
    int streams = 0, fourierTerms = 0;
    double waterIndex = 0, wind = 0;
    RoughSurface surface;      // the slopes' quadrature for the streams, the sky and the sun
    RoughSurface viewSurface;  // a coarser one for the radiance leaving towards one direction
    std::vector<std::vector<double>> reflection;
    std::vector<double> escape;
    std::vector<double> skyCosine, skyWeight;
    std::vector<double> skyTransmission;
};

// The coupling of a surface under options.wind (> 0); the reason it is refused, or nothing.
// Its streams on up to `threads` threads, the same bytes on any number.
std::optional<std::string> Radiance_Surface_Coupling(const RadianceOptions& options,
                                                     SurfaceCoupling& coupling, int threads = 1);

// --- A band, solved for every bottom depth at once -------------------------------------

// The particle phase function as the exact single scattering reads it, normalised.
struct NormalisedPhase {
    ParticlePhase::Kind kind = ParticlePhase::Kind::EngineFit;
    std::vector<double> angles;  // radians (tables)
    std::vector<double> values;  // normalised values (tables)
    double scale = 1;            // the normalisation factor (applied to the fit as evaluated)
};

// One Fourier term m: its N eigenvalues k_j and eigenvectors (the solution G e^{-k_j tau}
// and its mirror image e^{-k_j (tau_b - tau)}), the beam's particular solution Z e^{-tau /
// mu0}, and what the boundary conditions and the output directions read of them. Matrices
// are N x N row by row: row i is stream i, column j solution j.
struct FourierTerm {
    std::vector<double> eigenvalue;                           // k_j > 0
    std::vector<double> up, down;                             // G+_ij (stream i up), G-_ij (down)
    std::vector<double> beamUp, beamDown;                     // Z+_i, Z-_i
    std::vector<double> upFlux, downFlux;                     // sum_i w_i mu_i G+_ij, and of G-
    double beamUpFlux = 0, beamDownFlux = 0;                  // the same of Z
    std::vector<double> waterMoment, particleMoment;          // L x N: each solution's Legendre
                                                              // moments of its scattering source
    std::vector<double> beamWaterMoment, beamParticleMoment;  // L: the same of Z
    std::vector<double> topFactors;                           // the semi-infinite layer's top
    std::vector<std::size_t> topPivots;                       // system, LU-factored
};

struct BandSolution {
    int streams = 0, fourierTerms = 0;
    std::size_t half = 0;            // N, directions per hemisphere
    std::size_t moments = 0;         // L = 2N Legendre moments 0 ... 2N - 1 after delta-M
    std::vector<double> mu, weight;  // the N stream cosines (increasing) and weights on (0, 1)
    std::vector<double> surfaceReflectance;  // r(mu_i) seen from below, 1 below mu_c
    std::vector<double> skyBelow;  // the sky's radiance just beneath the surface, stream i
    // A wind-blown surface (options.wind > 0): the coupling's reflection matrices, one per
    // term, in place of the diagonal surfaceReflectance; the share of each stream's upward
    // light that leaves; the facets through which the water-leaving radiance is averaged.
    // Empty for a flat surface.
    std::vector<std::vector<double>> roughReflection;
    std::vector<double> roughEscape;
    RoughSurface viewSurface;
    double waterIndex = 0, criticalCosine = 0;
    double sunCosineAir = 0;       // cos of the sun's zenith angle in air
    double sunCosine = 0;          // mu0, refracted (moved by at most 1e-6 off a resonance)
    double sunTransmittance = 0;   // 1 - r of the beam
    double beamIrradiance = 0;     // F0: the refracted beam's irradiance normal to itself
    double downwellingAbove = 0;   // Ed(0+): sun and sky on the horizontal above the water
    double attenuation = 0;        // c
    double scaledAttenuation = 0;  // c' = c - f b_p after delta-M
    double truncation = 0;         // f, the particles' forward peak taken out by delta-M
    double waterAlbedo = 0, particleAlbedo = 0;              // b_w / c, b_p / c
    double scaledWaterAlbedo = 0, scaledParticleAlbedo = 0;  // b_w / c', (1 - f) b_p / c'
    std::vector<double> waterMoments, particleMoments;       // chi_l, l < L (particles scaled)
    double depolarisation = 0;
    NormalisedPhase particlePhase;
    // The factor that the particles' phase function was multiplied by to integrate to 1
    // over the sphere (the water's is normalised exactly: 1).
    double phaseNormalisation = 1;
    std::vector<FourierTerm> terms;  // m = 0 ... M - 1
};

// Solves everything of a band that does not depend on the bottom. Returns why the input is
// refused (a coefficient negative or not finite, an attenuation of 0, a phase function
// negative, not finite or integrating to 0, a table of the wrong shape, a sun at or below the
// horizon, an index not above 1, options out of range) or nothing when `solution` is filled.
// With options.wind > 0 it makes the surface's coupling first; the second form takes one made
// for the same options (Radiance_Surface_Coupling), to share it between bands.
std::optional<std::string> Radiance_Solve_Band(const BandOptics& optics, const Illumination& light,
                                               const RadianceOptions& options,
                                               BandSolution& solution);
std::optional<std::string> Radiance_Solve_Band(const BandOptics& optics, const Illumination& light,
                                               const RadianceOptions& options,
                                               const SurfaceCoupling& coupling,
                                               BandSolution& solution);

// The depth of the bottom of an infinitely deep layer.
inline constexpr double infiniteDepth = std::numeric_limits<double>::infinity();

// The boundary conditions solved for one bottom: the coefficients of every Fourier term.
struct WaterColumn {
    double bottomDepth = 0;        // H, or infiniteDepth
    double bottomReflectance = 0;  // R
    double tauBottom = 0;          // c' H
    double bottomIrradiance = 0;   // Ed on the bottom (0 when infinitely deep)
    std::vector<std::vector<double>> decaying, growing;  // per term: C+_j, C-_j
};

// Solves the boundary conditions of a bottom at depth bottomDepth (>= 0, or infiniteDepth)
// of Lambertian reflectance bottomReflectance (0 ... 1). Returns why they are refused, or
// nothing when `column` is filled.
std::optional<std::string> Radiance_Column(const BandSolution& band, double bottomDepth,
                                           double bottomReflectance, WaterColumn& column);

// The upwelling radiance just beneath the surface, split by the last event before the light
// reached the surface: scattered by the water, scattered by particles, reflected by the bottom
// (and attenuated straight up). once is the part of water + particles scattered exactly once
// out of the sun's beam (no bottom, no surface on the way).
struct UpwellingParts {
    double water = 0, particles = 0, bottom = 0, once = 0;
    double Total() const { return water + particles + bottom; }
};

// L_u(0-; mu, deltaPhi) for light travelling up at cosine mu (0 < mu <= 1).
UpwellingParts Upwelling_Radiance(const BandSolution& band, const WaterColumn& column, double mu,
                                  double deltaPhi);

// The light at depth z (0 ... H): the downward plane irradiance Ed (the beam included), the
// upward scalar irradiance Eou and the radiance travelling straight up Lu (nadir-viewing).
struct DepthLight {
    double ed = 0, eou = 0, luNadir = 0;
};
DepthLight Light_At_Depth(const BandSolution& band, const WaterColumn& column, double depth);

// The water-leaving radiance in air at the zenith angle zenithAir (below pi / 2) and azimuth
// deltaPhi: L_u(0-; theta_w) t(theta_w) / n^2, theta_w the refracted angle, t = 1 - r; under a
// wind-blown surface the mean of share L_u(0-; ray) / n^2 over the water's rays of the view ray
// traced back through band.viewSurface (Seen_Through_Surface).
UpwellingParts Water_Leaving_Radiance(const BandSolution& band, const WaterColumn& column,
                                      double zenithAir, double deltaPhi);

// --- Tables for the observer's view -----------------------------------------------------

// The parts of L_u(0-) for a list of bottom depths, as Fourier coefficients on a grid of
// directions that leave the water, even in the zenith angle from the critical angle (k = 0)
// to 0 (k = muCount - 1): the value of part s at depth d is
//   sum over m < M of coefficient(d, s, m, theta) cos(m deltaPhi),
// linear in theta between the grid points (Table_Position). The exact single scattering enters
// through its own Fourier coefficients (the angles it needs lie beyond 83 degrees, where the phase
// functions are smooth), so the table agrees with Upwelling_Radiance to the truncation of that
// series.
struct UpwellingSlot {
    static constexpr std::size_t water = 0, particles = 1, bottom = 2, once = 3, count = 4;
};
struct UpwellingTable {
    std::size_t fourierTerms = 0, muCount = 0;
    double criticalAngle = 0;  // theta_c; point k at theta_c (1 - k / (muCount - 1))
    std::vector<double> depths;
    double phaseNormalisation = 1;     // as in BandSolution
    double downwellingAbove = 0;       // Ed(0+)
    std::vector<double> coefficients;  // [depth][slot][m][k]
};

// Fills `table` for the bottoms at `depths` (each >= 0 or infiniteDepth), all of reflectance
// bottomReflectance, on muCount (>= 2) grid points. Returns why it is refused, or nothing.
std::optional<std::string> Radiance_Upwelling_Table(const BandSolution& band,
                                                    std::span<const double> depths,
                                                    double bottomReflectance, int muCount,
                                                    UpwellingTable& table);

// Where the direction of cosine mu lies on the table's grid, 0 (the critical angle) ... 1
// (straight up), clamped to it: position (muCount - 1) falls between points k and k + 1.
double Table_Position(const UpwellingTable& table, double mu);

// The table's parts at depth index d for light travelling up at mu (clamped to the grid) and
// azimuth deltaPhi.
UpwellingParts Upwelling_Table_Value(const UpwellingTable& table, std::size_t depthIndex, double mu,
                                     double deltaPhi);

// --- Every band ---------------------------------------------------------------------------

// One band of a spectrum: its water, its light and the reflectance of its bottom.
struct BandInput {
    BandOptics optics;
    Illumination light;
    double bottomReflectance = 0;
};

// The tables of every band, each band solved wholly by one thread (up to `threads` of them),
// so the bytes are the same for any thread count. Returns the first refusal, prefixed with
// "band <index>: ", or nothing when every table is filled.
std::optional<std::string> Radiance_Upwelling_Tables(std::span<const BandInput> bands,
                                                     const RadianceOptions& options,
                                                     std::span<const double> depths, int muCount,
                                                     int threads,
                                                     std::vector<UpwellingTable>& tables);
