// What the view tells of the water's clarity and of its colour on the satellites' bands
// (view_outputs.h computes it): per band the downwelling irradiance just below the surface
// and the diffuse attenuation Kd, the Secchi depth, and the remote-sensing reflectance
// averaged over the bands of Sentinel-2 MSI, Landsat 8/9 OLI and Sentinel-3 OLCI.
#pragma once

#include <array>
#include <vector>

#include "core/constants.h"

struct ViewClarity {
    // Per band (0 ... 69): Ed(0-), in the sun spectrum's units, under optically deep water of
    // the scene's kind (the radiative transfer's downward plane irradiance, the sun's beam
    // and the sky's light that crossed the surface and the water's light reflected back
    // down by it).
    std::array<double, bandCount> downwellingBelow{};
    // Kd of the layer down to 10 % of Ed(0-), per unit of the scene's length: by Lee, Du and
    // Arnone (2005) from the absorption and the backscattering, and from the radiative
    // transfer itself (ln 10 over the depth where Ed falls to a tenth).
    std::array<double, bandCount> kd{}, kdRadiativeTransfer{};
    std::array<double, bandCount> backscattering{};  // b_b, per unit length
    double secchiDepth = 0;                          // in the scene's length unit
    int secchiBand = -1;                             // the transparent window's band index
    std::vector<double> satelliteRrs;                // by Satellite_Bands()
};
