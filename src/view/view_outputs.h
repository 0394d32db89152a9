// The view's outputs beyond its pictures: the clarity of the water and its colour on the
// satellites' bands (view.json), the picture's exposure, the pictures in linear radiance as
// OpenEXR files, the remote-sensing reflectance of every plan pixel as a NetCDF file and the
// plot of its spectrum.
#pragma once

#include <optional>
#include <string>

#include "radiance/radiance.h"
#include "view/view_run.h"

// A number as view.json writes it: 9 significant digits, null when not finite.
std::string Json_Number(double v);

// One band's light under optically deep water by the radiative transfer (its azimuthal mean
// alone: irradiances need no more): Ed(0-), the downward plane irradiance just below the
// surface, and Kd of the layer down to 10 % of it, ln 10 over that depth. Returns why the
// band's water is refused, or nothing.
struct DeepWaterLight {
    double downwellingBelow = 0, kd = 0;
};
std::optional<std::string> Deep_Water_Light(const BandInput& band, int streams, double waterIndex,
                                            DeepWaterLight& out);

// Ed(0-), Kd and the Secchi depth of the scene's water and the remote-sensing reflectance
// `light.rrs` on the satellites' bands. The radiative transfer solves each band's water
// (its azimuthal mean alone: irradiances need no more), each band wholly on one thread.
// Returns why it refused a band's water, or nothing.
std::optional<std::string> Water_Clarity(const ViewScene& scene, const WaterLight& light,
                                         int threads, ViewClarity& clarity);

// The exposure of the picture: the scene's, or the automatic one of lakelight-png (the
// 99.5th percentile of the luminance to white, found on up to `threads` threads); sets
// result.exposure and exposureGiven.
void Set_Exposure(const ViewScene& scene, ViewResult& result, int threads = 1);

// What view.json adds for these outputs, each a block ending in ",\n": "picture" (the
// exposure), "clarity" (Ed(0-), Kd, the Secchi depth) and "satelliteBands".
std::string Outputs_Json(const ViewScene& scene, const ViewResult& result);

// A linear RGB image and, where given, a mask as an OpenEXR file (32-bit float channels R,
// G, B and "water", 1 on the water and 0 elsewhere, ZIP compression); written under a
// temporary name and renamed. Returns the problem, or nothing.
std::optional<std::string> Write_Exr(const std::string& path, const Planes& planes,
                                     const std::vector<char>* mask);

// The plan's pixels as the EXR takes them: each plane divided by the common scale, so that
// its values are the radiance leaving the surface towards the eye (the sun spectrum's units
// summed with the colour-matching functions, times 683: mode T's units, as the picture).
Planes Plan_Radiance(const ViewScene& scene, const ViewResult& result);

// The remote-sensing reflectance of every plan pixel as a NetCDF-4 file (CF conventions):
// Rrs(x, y, wavelength), float32, not a number off the water, with the water mask and the
// wavelengths. Returns the problem, or nothing.
std::optional<std::string> Write_Spectra(const std::string& path, const ViewScene& scene,
                                         const ViewResult& result);
// The bytes spectra.nc takes for a plan of rows x columns.
double Spectra_Bytes(long long rows, long long columns);

// spectrum.png: the mean Rrs over the water by band, with each satellite band's value drawn
// at its centre and the bands' responses below (matplotlib), under Spectrum_Title. Returns
// the problem, or nothing.
std::optional<std::string> Draw_Spectrum(const std::string& path, const ViewScene& scene,
                                         const ViewResult& result);
// spectrum.png's title, with the Secchi depth in metres ("...; Secchi depth 2.65 m").
std::string Spectrum_Title(const ViewScene& scene, const ViewClarity& clarity);
