// The water's own light in the view: the radiance that leaves the water towards the eye at
// every plan pixel, from the bottom, the water and the particles.
//
//   multiple  all orders of scattering: the radiative transfer of the water column below
//             each plan pixel (src/radiance), solved per band for a table of bottom depths
//             and looked up by the depth at which the pixel's view ray meets the bottom and
//             by its direction; each contribution holds the light whose last event was a
//             scattering by the water, by the particles, or a reflection by the bottom;
//   single    the light scattered once out of the sun's beam, as modes E, F, M, N and U
//             compute it, integrated exactly over the depth along the view ray instead of
//             summed over layers (the bottom stays mode B's or D's).
//
// Every contribution's plane is on the view's common scale, gain cos(theta_w) L_w, L_w the
// radiance leaving the water towards the eye (docs/view.md); it is the colour of the
// spectrum through the colour-matching functions and the image modes' XYZ to linear RGB,
// not clipped.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "radiance/radiance.h"
#include "view/view_run.h"

// The contributions of the water's light on the plan grid (bottom, water and particles, as
// the scene includes them) and its summary; for "single" only the water and the particles.
// Returns why the radiative transfer refused the scene's water, or nothing.
std::optional<std::string> Render_Water_Light(const ViewScene& scene, const PlanGrid& grid,
                                              int threads, std::vector<Contribution>& out,
                                              WaterLight& summary);

// Each band's water, light and bottom as the radiative transfer takes them (band index
// 0 ... 69): everything that only attenuates (the section's extra attenuation, the base
// attenuation) is absorption; the sky is the scene's kind's (Sky_Diffuse_Irradiance),
// azimuthally averaged (on up to `threads` threads, the same for any number), and the sun's
// beam none under a sky that hides it.
std::vector<BandInput> Band_Inputs(const ViewScene& scene, int threads = 1);

// The bottom depths of band b's table (1 ... 70): from 0, even in the optical depth c H,
// radiance.opticalDepthStep apart, up to evenOpticalDepth, after the first step halved six
// times over; beyond it each deeper by deepOpticalGrowth in c H, and the basin's deepest point.
std::vector<double> Table_Depths(const ViewScene& scene, std::size_t band);

// The diffuse irradiance of the scene's sky on the horizontal per band (index 0 ... 69), the
// sun spectrum's units: mode T's clear sky's; an overcast or CIE sky's has mode T's sky's
// luminance, the clouds' share of it (Cloud_Share) in the colour of the global irradiance (the
// direct beam on the horizontal and mode T's sky), the rest in mode T's sky's. On up to `threads`
// threads, the same bytes on any.
std::array<double, bandCount> Sky_Diffuse_Irradiance(const ViewScene& scene, int threads = 1);

// The depth below the surface point (x, y) at which a ray travelling down through it along
// (dx, dy, dz), dz < 0, meets the bottom of the scene's basin (the lake's paraboloid, or the
// section's flat or sloping floor).
double Ray_Bottom_Depth(const ViewScene& scene, double x, double y, double dx, double dy,
                        double dz);
