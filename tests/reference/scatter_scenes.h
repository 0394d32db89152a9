// Small scenes of the scattering modes with real spectra, shared by the render tests, the
// whole runs and the benchmark, and the two ways of rendering them: the shipped renderer
// and the literal evaluation.
#pragma once

#include <vector>

#include "core/layout.h"
#include "reference/bottom_scenes.h"
#include "reference/scatter_literal.h"

// Mode E: a lake of radius 5 with a basin 2 deep, 21 x 21 columns 0.5 apart of 9 layers
// 0.25 thick, a 23 x 23 image, the sun 40 degrees high, the observer 6 above the water
// 14.6 from the centre, the bank's shadow on. CIE 1931 colour matching, pure water
// scattering (Zhang) as waterScattering and absorption (Pope and Fry) as waterAbsorption, direct
// sunlight at the ground (ASTM G173), depolarisation 0.039, particles of 0.05 at 650 nm.
ParamValues Water_Lake_Scene(SpectrumLoader load);
// Mode M: the same lake with particles of 0.3 at 650 nm and the phase function on.
ParamValues Particle_Lake_Scene(SpectrumLoader load);

// Mode F: a section of 13 x 17 columns 0.5 apart of 10 layers 0.25 thick over a bottom
// inclined by 0.2 from 0.5 deep (rows of W = 9 layers; samples down to layer 8), a
// 25 x 33 image, the sun 52 degrees high, the observer 5 above the water 19 from the
// centre; CDOM absorption (0.05 per metre at 440 nm) as extraAttenuation and Layer_Light_Table(9).
ParamValues Water_Section_Scene(SpectrumLoader load);
// Mode N: the same section with particles of 0.3 at 650 nm and the phase function on.
ParamValues Particle_Section_Scene(SpectrumLoader load);
// Mode U: the same section with the phase table (N = 19, 10-degree steps) of a 1 um
// silicate grain (1.55 + 0.001i) in water from Mie_Sweep, particleScattering = 0.2 times its fitted
// efficiency spectrum over its mean, and b650 = 0.02.
ParamValues Tabulated_Section_Scene(SpectrumLoader load);

// The shipped renderers (modes E, F, M, N, U) on the values of a file of that mode.
BottomImage Shipped_Scatter_Image(const ParamValues& values, int threads,
                                  RenderStats* stats = nullptr);
// The literal evaluations on the same values.
LiteralPlanes Literal_Scatter_Image(const ParamValues& values);

// The phase table of mode U's file (70 rows of 2N - 1 values) and the fitted efficiency
// spectrum (bands in slots 1 ... 70) of Mie_Sweep for a sphere of `radius` um.
struct MiePhase {
    std::vector<double> table;
    SpectralArray efficiency{};
};
MiePhase Mie_Phase(int angleCount, double radius);
