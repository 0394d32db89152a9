// The pieces that the files of the radiance library share, not part of its interface: small
// dense linear algebra (written here so that the results are the same bytes on every machine),
// the quadrature, Legendre functions, the phase functions and the integrals of exponentials
// along a path.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core/quadrature.h"
#include "radiance/radiance.h"

// --- Linear algebra on row-major n x n matrices -------------------------------------------

// The lower Cholesky factor L of a symmetric positive definite matrix, a = L L^T, written
// over the lower triangle of a (the upper triangle is set to 0). False when a pivot is not
// above 0 (the matrix is not positive definite).
bool Cholesky_Factor(std::span<double> a, std::size_t n);

// The eigenvalues (increasing) and orthonormal eigenvectors (columns of `vectors`) of the
// symmetric matrix a, by cyclic Jacobi rotations; a is overwritten.
void Symmetric_Eigen(std::span<double> a, std::size_t n, std::span<double> values,
                     std::span<double> vectors);

// LU factors with partial pivoting, in place; false when a pivot is exactly 0.
bool Lu_Factor(std::span<double> a, std::size_t n, std::span<std::size_t> pivots);
// Solves (LU) x = b in place of b.
void Lu_Solve(std::span<const double> factors, std::size_t n, std::span<const std::size_t> pivots,
              std::span<double> b);

// --- The streams ----------------------------------------------------------------------------

// The N = half stream cosines (increasing) and weights of a hemisphere: N - N / 2 by
// Gauss-Legendre on (0, mu_c), N / 2 on (mu_c, 1).
void Stream_Quadrature(std::size_t half, double criticalCosine, std::vector<double>& mu,
                       std::vector<double>& weight);

// --- Legendre functions -------------------------------------------------------------------

// The normalised associated Legendre functions Lambda_l^m(mu) = sqrt((l - m)! / (l + m)!)
// P_l^m(mu) for l = 0 ... values.size() - 1 (0 for l < m), by the stable upward recurrence.
void Normalised_Legendre(std::size_t m, double mu, std::span<double> values);

// --- Phase functions ----------------------------------------------------------------------

// Checks a particle phase function's shape and values; the problem, or nothing.
std::optional<std::string> Particle_Phase_Problem(const ParticlePhase& phase);

// Why the solver's options cannot be solved with (streams, Fourier terms, the water's index,
// the wind), or nothing.
std::optional<std::string> Options_Problem(const RadianceOptions& options);

// The particle phase function normalised over the sphere, and its Legendre moments
// chi_l = 2 pi int p P_l(cos theta) sin theta d theta for l = 0 ... moments.size() - 1.
// False when it integrates to 0.
bool Normalise_Particle_Phase(const ParticlePhase& phase, NormalisedPhase& normalised,
                              std::span<double> moments);

// The normalised particle phase function at the scattering angle theta (radians).
double Particle_Phase_Value(const NormalisedPhase& phase, double theta);

// The water's phase function at cos(Theta), and its moments (chi_0 = 1, chi_2, the rest 0).
double Water_Phase_Value(double depolarisation, double cosTheta);
void Water_Phase_Moments(double depolarisation, std::span<double> moments);

// --- One Fourier term -------------------------------------------------------------------

// What the beam's particular solution and the outputs of term m reuse of its homogeneous
// solution: the Legendre functions at the streams (N x L), K_a = W^-1 - D_a and K_s = W^-1 -
// D_s, the Cholesky factor L of Y, the eigenvalues k^2 of L^T X L and its eigenvectors U.
struct TermReduction {
    std::vector<double> legendre, ka, ks, cholesky, eigen, rotation;
};

// The eigen-solution of term m (eigenvalue, up, down); false when the reduction fails (Y not
// positive definite or an eigenvalue k^2 not above 0).
bool Solve_Term_Homogeneous(const BandSolution& band, std::size_t m, FourierTerm& term,
                            TermReduction& reduction);
// The beam's particular solution of term m (beamUp, beamDown) at band.sunCosine.
void Solve_Term_Beam(const BandSolution& band, std::size_t m, const TermReduction& reduction,
                     FourierTerm& term);
// The moments, fluxes and the factored top conditions of the infinitely deep layer; false
// when those are singular.
bool Finish_Term(const BandSolution& band, std::size_t m, const TermReduction& reduction,
                 FourierTerm& term);

// What a wind-blown surface reflects down into the streams of light arriving from below: the
// product R_m B of term m's reflection matrix (N x N) and B, N rows of below.size() / N columns.
std::vector<double> Surface_Product(const BandSolution& band, std::size_t m,
                                    std::span<const double> below);

// --- Outputs ------------------------------------------------------------------------------

// The stream radiances of term m at the (scaled) optical depth tau of a column.
void Stream_Radiance(const BandSolution& band, const WaterColumn& column, std::size_t m, double tau,
                     std::span<double> up, std::span<double> down);

// The scattering sources of term m towards the upward direction mu, per component (water,
// particles): of each decaying solution G_j e^{-k_j tau}, of its mirror image and of the
// particular solution Z e^{-tau/mu0}, each per unit of its coefficient and exponential.
struct DirectionSources {
    std::vector<double> decayingWater, decayingParticles, growingWater, growingParticles;
    double diffuseWater = 0, diffuseParticles = 0;
};
void Direction_Sources(const BandSolution& band, std::size_t m, double mu,
                       DirectionSources& sources);

// Term m's radiance travelling up at mu at the scaled depth tau, scattered last by the water
// and by the particles out of the diffuse light (the direct beam's own scattering left out),
// by integrating its sources from tau to the bottom; the water's light that particles scatter
// into their forward peak on the way up counted as the particles'.
struct ScatteredPair {
    double water = 0, particles = 0;
};
ScatteredPair Diffuse_Scattered(const BandSolution& band, const WaterColumn& column, std::size_t m,
                                const DirectionSources& sources, double mu, double tau);

// The parts of the radiance travelling up at mu and deltaPhi at depth z (0 ... H): every
// Fourier term's diffuse scattering, the exact single scattering of the beam and the bottom.
UpwellingParts Upward_Parts_At(const BandSolution& band, const WaterColumn& column, double mu,
                               double deltaPhi, double depth);

// The path factor of the water's single scattering at depth z (0 ... H) towards mu, the beam
// down in the scaled attenuation c' and its light up unscattered, in c: per unit albedo, with
// r = c / c', e^{-c' z / mu0} mu0 / (mu0 + mu / r) (1 - e^{-c' (H - z)(1/mu0 + r/mu)}).
double Water_Beam_Path(const BandSolution& band, double mu, double depth, double bottomDepth);

// The exact single scattering of the beam towards (mu, deltaPhi) per unit albedo and path:
// F0 p_c(Theta) of each component.
ScatteredPair Single_Scattering_Sources(const BandSolution& band, double mu, double deltaPhi);

// The path factor of single scattering at depth z (0 ... H) towards mu in attenuation c:
// e^{-c z / mu0} mu0 / (mu0 + mu) (1 - e^{-c (H - z)(1/mu0 + 1/mu)}).
double Beam_Path(double mu0, double mu, double attenuation, double depth, double bottomDepth);

// --- Along a path -------------------------------------------------------------------------

// (e^-a - e^-b) / (b - a) for a, b >= 0, without cancellation when they are close.
double Exponential_Difference(double a, double b);
