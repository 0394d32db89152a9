// What surrounds the water in the view, and what the surface makes of it: the sky of the
// scene's kind with the sun's disc, the bank at the far rim, and the wind-blown surface that
// reflects them, per point of the water surface (docs/view.md, "The surface, the sky and the
// shore"; the surface's physics in src/surface, docs/surface.md).
//
// Colours are linear RGB in mode T's units (683 x the radiance's RGB, the sun spectrum's
// units), as the sky table's; directions are unit vectors in the scene's frame (x, y
// horizontal, z up), towards what is seen.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "solar/solar.h"
#include "surface/surface.h"
#include "view/engine_calls.h"
#include "view/view_scene.h"

struct PlanGrid;

using ViewColour = std::array<double, 3>;

// The colour (mode T's units) of a spectrum of radiance in the sun spectrum's units, formed as
// mode T forms its sky's: X, Y, Z by the 5 nm bands times 683, then linear sRGB.
ViewColour Spectrum_Colour(const ViewScene& scene, const SpectralArray& spectrum);

// The luminance of a linear sRGB colour, 0.2126 R + 0.7152 G + 0.0722 B.
double Luminance_Of(const ViewColour& colour);

// The sky of the scene's kind: mode T's clear sky, or an overcast or CIE sky whose light has
// the colour of the sunlight and skylight that the clouds scatter (the global irradiance on the
// horizontal), scaled to the diffuse irradiance of mode T's sky (docs/view.md); the sun's disc
// where the sky shows it.
struct ViewSky {
    const SkyTable* table = nullptr;  // mode T's sky, for "clear"
    SkyModel model;
    bool sunShows = true;  // false under an overcast sky
    Direction toSun;
    double sunZenith = 0;
    ViewColour sunColour{};      // the direct beam's irradiance normal to it (per steradian x 683)
    SpectralArray diffuse{};     // the sky's diffuse irradiance on the horizontal per band
    ViewColour diffuseColour{};  // and its colour
    ViewColour zenithColour{};   // an overcast or CIE sky's radiance at the zenith
    // The sky (the sun's disc aside) on a grid of directions, skyGridZenithSteps + 1 rows of
    // zenith angles from 0 to 90 degrees by skyGridColumns azimuths, for the many rays of a
    // rough surface.
    std::vector<ViewColour> grid;
};
inline constexpr int skyGridZenithSteps = 180, skyGridColumns = 360;
// The grid is made only for a surface that is not flat (withGrid), on up to `threads` threads.
ViewSky Make_View_Sky(const ViewScene& scene, const SkyTable& table, bool withGrid, int threads);

// The sky's colour towards toSky (above the horizon; held at the horizon below it), the sun's
// disc included when `withSunDisc`.
ViewColour Sky_Radiance(const ViewSky& sky, const Direction& toSky, bool withSunDisc);
// The same without the disc, interpolated bilinearly in the sky's grid.
ViewColour Sky_Grid_Radiance(const ViewSky& sky, const Direction& toSky);

// The bank: a wall of height `height` standing at the rim on the far side of the water, a
// Lambertian reflector of the scene's bank reflectance lit by the direct beam on its face and
// by half the sky's diffuse irradiance. A lake's bank is the arc of its rim that the eye sees
// across the water (the rim's points P with P . E < R^2, E the eye's horizontal position: the
// arc between the tangents from the eye; on the near side the observer stands on open ground);
// a section's is a straight wall along its far edge.
struct ViewBank {
    bool present = false;
    WaterShape shape = WaterShape::Lake;
    double radius = 0, height = 0;
    double eyeX = 0, eyeY = 0;
    double sinAlpha = 0, cosAlpha = 1, farEdge = 0;  // a section: the wall at u = -farEdge
    ViewColour sunlit{};  // colour per unit cosine of the sun's incidence on the face
    ViewColour skylit{};
    // The crowns along the bank: their edges from 0 to the period (along the rim from the
    // point opposite the eye's side, or along a section's far edge), and how deep the top
    // dips between them.
    std::vector<double> crownEdges;
    double crownDepth = 0;
};
ViewBank Make_View_Bank(const ViewScene& scene, const ViewSky& sky);
// The most crowns the bank's list holds (some 28 km of rim); a longer rim repeats them.
inline constexpr std::size_t maximumCrowns = 4096;

// Where the distance `along` along the bank (see crownEdges) falls within its crown, -1 ... 1
// from edge to edge (0 without crowns), and the height of the bank's top there.
double Crown_Across(const ViewBank& bank, double along);
double Bank_Top(const ViewBank& bank, double along);

// A bound on the slope (rise over run) of any ray from `origin` that meets the bank: its height
// above the origin over the distance to the rim's (or the far edge's) nearest point; 0
// without a bank.
double Bank_Rise_Bound(const ViewBank& bank, const Direction& origin);

// Where a ray from `origin` (z >= 0) along `toward` meets the bank first, and the colour seen
// there; nothing when it passes over or beside it.
std::optional<ViewColour> Bank_Seen(const ViewBank& bank, const ViewSky& sky,
                                    const Direction& origin, const Direction& toward);

// The wind-blown surface as the view uses it: Cox and Munk's slopes of the scene's wind (the
// directional law when the scene gives the wind's direction); with ripples, the waves of the
// seeded wave field that the plan resolves (four plan pixels a wavelength or longer) tilt the
// normal at every point, and the slopes of the shorter waves are averaged statistically about
// it; without ripples every slope is averaged. A quadrature of the averaged slopes reflects the
// view ray, and the sun glint is their glint about the local normal.
struct ViewSurface {
    bool flat = true;
    SlopeStatistics slopes;      // the whole surface's
    WaveField ripples;           // the resolved waves, none without ripples
    SlopeStatistics unresolved;  // the slopes averaged statistically
    RoughSurface facets;         // their quadrature
    double metresPerUnit = 1;    // the wave field is in metres
};
inline constexpr int viewSlopeRings = 5, viewSlopeSpokes = 10;
ViewSurface Make_View_Surface(const ViewScene& scene, double planSpacing);

// The share of the water's upwelling light that the wind-blown surface lets out towards a view
// ray, by the ray's zenith angle in air (0 ... 90 degrees, half a degree apart): the
// transmittance of the view ray traced back through Cox and Munk's isotropic slopes (the
// radiative transfer's surface), each angle on its own on up to `threads` threads. Empty for a
// calm surface.
std::vector<double> Make_Leaving_Table(const ViewScene& scene, int threads);
// The share for the zenith angle zenithAir, interpolated in a table that is not empty.
double Surface_Leaving(const std::vector<double>& table, double zenithAir);

// The sky, the sun and the bank reflected towards the eye at the surface point (x, y), mode T's
// units: the rays that the surface sends the view ray on to, each seeing the bank where it
// meets it and the sky elsewhere, and the sun glint where the bank does not hide the sun. A
// flat surface reflects the sky in the mirrored direction by Fresnel's reflectance (the
// sun's disc included unless withMirroredSun is false), as the view always has.
// The colour is returned with the reflectance that multiplies it (1 but for the flat surface).
struct Reflected {
    ViewColour colour{};
    double reflectance = 1;
};
Reflected Reflected_At(const ViewScene& scene, const ViewSky& sky, const ViewBank& bank,
                       const ViewSurface& surface, double x, double y,
                       std::vector<SurfaceRay>& scratch, bool withMirroredSun = true);

// The reflected sky on the plan grid, on the common scale (gain cos(theta_w) radiance).
Planes Surface_Reflection(const ViewScene& scene, const PlanGrid& grid, const ViewSky& sky,
                          const ViewBank& bank, const ViewSurface& surface, int threads);

// The share of the water's light that the bank leaves at the surface point (x, y): the
// light entering there, the direct beam (where the bank does not hide the sun) and the sky
// (less what the bank hides of it), over the light entering without the bank, by the
// luminance. 1 without a bank.
double Bank_Light_Share(const ViewScene& scene, const ViewSky& sky, const ViewBank& bank, double x,
                        double y);

// Everything above, made once for a view, after mode T's sky (`table`, which the sky keeps
// pointing at).
struct ViewSurroundings {
    ViewSky sky;
    ViewBank bank;
    ViewSurface surface;
};
ViewSurroundings Make_View_Surroundings(const ViewScene& scene, const PlanGrid& grid,
                                        const SkyTable& table, int threads);

// What view.json records of them: the wind, its slopes, the ripples shown and the slopes
// averaged, the sky's kind, the bank's height: members of view.json's top object, each ending
// with a comma.
std::string Surroundings_Json(const ViewScene& scene, const ViewSurroundings& around);

// The planes of the water's own light (every contribution but the reflected sky) times the
// share of its light that the bank leaves at each plan pixel (Bank_Light_Share).
struct Contribution;
void Shade_Water_Light(const ViewScene& scene, const PlanGrid& grid, const ViewSurroundings& around,
                       int threads, std::vector<Contribution>& contributions);

// The ground's radiance (mode T's units, grey): its reflectance over pi times the direct beam
// on the horizontal where the sun shows (sunLuminance its luminance normal to the beam, sum
// of E y-bar 5 nm) and the sky's diffuse irradiance.
double Ground_Radiance(const ViewScene& scene, const ViewSky& sky, double sunLuminance);

// What a picture ray from the eye sees when it does not meet the water: the bank, the sky with
// the sun's disc above the horizon, the ground (of radiance `ground`) below it.
ViewColour Beyond_Water(const ViewScene& scene, const ViewSurroundings& around, const Vec3& ray,
                        double ground);
