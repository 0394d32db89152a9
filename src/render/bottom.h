// The light of the sunlit bottom (modes B and D): what both layouts' traces share. The
// lake's trace and its formula are in bottom_lake.cpp, the section's in bottom_section.cpp.
#pragma once

#include <span>

#include "core/layout.h"
#include "render/render.h"
#include "render/scene_rules.h"

// Everything a bottom sample's trace needs that does not depend on the sample and on the
// layout: the scene, the bottom's reflectance, the grid, the refracted sun and its
// transmittance, the observer, the attenuation per band, the colour-matching functions,
// the area one sample stands for and the square of the refractive index.
struct BottomCommon {
    ImageScene s;
    double bottomAlbedo;
    GridOrder order;
    SunPath sun;
    double sunTransmit;
    Observer eye;
    SpectralArray attenuation;
    const SpectralArray *xBar, *yBar, *zBar;
    double sampleArea, indexSq;
};

// The common part of a bottom render of `values` over the samples j = 0 ... samplesX,
// k = 0 ... samplesY, with the layout's own attenuation.
BottomCommon Bottom_Common_Of(const ParamValues& values, double bottomAlbedo,
                              const SpectralArray& attenuation);
