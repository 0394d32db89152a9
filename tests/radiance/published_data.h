// The published reference data that the radiance tests compare with, read from data/: the
// canonical problems of Mobley et al. (1993, Applied Optics 32, 7484), their Table 5 (the
// seven models' mean Ed, Eou and nadir Lu with the spread between the models) and Table 2
// (the particle phase function, from Petzold's San Diego harbour measurements).
#pragma once

#include <string>
#include <vector>

#include "radiance/radiance.h"

// One row of Table 5: a problem, its single-scattering albedo and optical depth, and for
// each quantity the models' mean as printed, its spread s/mean and the printed text.
struct CanonicalRow {
    int problem = 0;
    double albedo = 0, tau = 0;
    double ed = 0, edSpread = 0, eou = 0, eouSpread = 0, lu = 0, luSpread = 0;
    std::string edText, eouText, luText;
};
std::vector<CanonicalRow> Canonical_Rows();

// Table 2 as an angle table (degrees, per steradian).
ParticlePhase Petzold_Phase();

// Half a unit of the last digit of a printed number ("0.366" -> 0.0005, "1.37e-05" ->
// 5e-8), relative to its value: the rounding the printed digits allow.
double Printed_Rounding(const std::string& text);

// The common set-up of the canonical problems: sun at 60 degrees in air, 1 W m^-2 nm^-1
// normal to its rays, black sky, water index 1.340.
Illumination Canonical_Light();
inline constexpr double canonicalWaterIndex = 1.340;
// The wind of problem 5: Cox and Munk's sigma^2 = 0.003 + 0.00512 U = 0.2^2.
inline constexpr double canonicalProblem5Wind = 7.23;
