// The observer's view scene: one TOML file that names the water body, its spectra, the
// bottom, the particles, the sun, the observer's eye and camera, what to include and,
// optionally, the sampling. Everything the view computes follows from it.
//
// Units: lengths in metres (any one unit, used throughout), attenuation per that unit,
// angles in the file in degrees (turned into radians here), spectra on the engine's 70
// bands 380 ... 725 nm: inline as 70 numbers, one number for a flat spectrum, or a column
// of a CSV file { file = "...", column = "...", scale = ... } as in lakelight-scene.
//
// Reading reports every problem as "scene.toml:12: sun.elevation: what" before anything
// is computed; the engine's own refusals of the values it would be given are added by the
// view (view_run.h) in the same form.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/constants.h"
#include "scene/scene.h"
#include "scene/scene_water.h"
#include "scene/value_range.h"
#include "surface/surface.h"
#include "water/water_optics.h"

enum class WaterShape { Lake, Section };
enum class PhaseChoice { Fitted, Tabulated };

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

// How the water's own light is computed ([radiance]): all orders of scattering by the
// radiative transfer of the water column (the default), or the modes' single scattering
// integrated exactly over the depth; the radiative transfer's streams (2N over both
// hemispheres), Fourier terms of the azimuth, the step in optical depth between the bottom
// depths of its tables (per band) and the directions of their grid.
enum class Scattering { Multiple, Single };
struct RadianceSettings {
    Scattering scattering = Scattering::Multiple;
    int streams = 32;
    int fourierTerms = 32;
    double opticalDepthStep = 0.05;
    int muCount = 41;
};

// The bottom depths of a band's radiative-transfer tables: even in the optical depth c H up
// to evenOpticalDepth, where the bottom's unscattered light is e^-16 of what leaves it or
// less; deeper, where only the diffuse light the bottom sends back changes, and slowly, each
// deeper than the last by the factor deepOpticalGrowth in c H.
inline constexpr double evenOpticalDepth = 8;
inline constexpr double deepOpticalGrowth = 1.1;
// The bands are solved in groups of this many, each group's light added to every pixel
// before the next's (70 bands, 5 groups), while the next group is solved: the tables of two
// groups are held at once.
inline constexpr std::size_t bandsAtOnce = 14;
inline constexpr std::size_t bandTablesHeld = 2 * bandsAtOnce;

// Sampling values the user may set; every one left out is derived from the camera.
struct SamplingOverrides {
    std::optional<double> pixelsPerUnit, sampleStep, splatSigma, depthStep, projectionDensity,
        tolerance;
    std::optional<int> sweepLimit, skyRows, skyColumns;
};

// The water's surface ([surface]): the wind that roughens it (m/s at 12.5 m above the water; 0
// keeps the flat mirror), the azimuth it blows towards when given (radians, the engine's
// convention: towards (cos a, -sin a); then the slopes follow the directional law, else the
// isotropic one), the seed of the wave field and whether the wave field's ripples show (else
// only the slopes' statistical average).
struct SurfaceSettings {
    double wind = 0;
    std::optional<double> windAzimuth;
    std::uint64_t seed = 0;
    bool ripples = true;
};

// The bank ([shore]): a wall of the given height standing at the rim on the far side of the
// water, with its diffuse reflectance spectrum; height 0: none. crownDepth (0 ... 1) rounds its
// top into the crowns of trees, 4 to 10 m across (drawn from [surface] seed), dipping between
// them by that share of the height; 0: a level top.
struct ShoreSettings {
    double bankHeight = 0;
    double crownDepth = 0;
    SpectralArray bankReflectance{};
};

struct ViewScene {
    std::string path;  // the scene file, as named in messages

    // The water body.
    WaterShape shape = WaterShape::Lake;
    double lakeRadius = 0, maxDepth = 0;         // lake: paraboloid basin, depth at the centre
    double sectionWidth = 0, sectionLength = 0;  // section: across and along the view
    bool flatBottom = true;                      // section: flat at maxDepth, or sloping
    double slopeOffset = 0, slopeAngle = 0;      // section: depth at the far edge, slope (rad)
    double waterIndex = 1.334;
    double baseAttenuation = 0;
    double depolarisation = 0.09;
    // The water's optics per unit length: given as spectra (water.absorption,
    // water.scattering, the scene's [particles] and bottom), or computed from the
    // constituents that [water] names. Its bottom is always set (0.2 unless given).
    WaterOptics optics;
    // The constituents' water body, when [water] names constituents (their spectra per
    // metre, for lakelight-scene water and the Python module).
    std::optional<WaterBody> body;
    // Whether the water is given by its constituents ([water.phytoplankton], [water.cdom],
    // [water.particles], temperature, salinity): absorption and scattering (pure water's),
    // the particles' coefficient, spectrum and phase then come from the water library.
    bool byConstituents = false;
    // Whether [water] names particles (phytoplankton, mineral particles); otherwise the
    // scene's [particles] give them.
    bool particlesByConstituents = false;
    // Which phase function the particles contribution renders: the fitted law (modes M, N)
    // or the optics' phase table (mode U, sections only).
    PhaseChoice phase = PhaseChoice::Fitted;

    // The sun.
    double sunElevation = 0, sunAzimuth = 0;  // radians, the engine's convention
    SpectralArray sunSpectrum{};              // direct normal irradiance per band
    double aerosol550 = 1.5e-5;               // sky: aerosol coefficient at 550 nm, per metre

    // The observer.
    Vec3 eye;
    std::optional<std::array<double, 2>> lookAt;  // a point on the water
    std::optional<Vec3> direction;                // or a direction
    double fieldOfView = 0;                       // horizontal, radians
    int width = 0, height = 0;

    // What to include.
    bool includeBottom = true, includeWater = true, includeParticles = true,
         includeSkyReflection = true;

    SpectralArray xBar{}, yBar{}, zBar{};
    double groundReflectance = 0.1;

    // The surface, the sky's kind ([sky] kind, by its name) and the bank.
    SurfaceSettings surface;
    SkyModel sky;
    ShoreSettings shore;
    // [picture] exposure: the luminance of the picture (mode T's units) that maps to white
    // in view.png; none for "auto", the 99.5th percentile of the picture's luminance.
    std::optional<double> exposure;

    SamplingOverrides sampling;
    RadianceSettings radiance;

    // The line of every key given ("sun.elevation" -> 12), for later problems.
    std::map<std::string, long> lines;
    long Line(const std::string& key) const;
};

// Whether the sky's kind hides the sun behind clouds: the overcast sky and the CIE's overcast
// types 1 ... 5. Then no direct beam reaches the water, the bank or the ground.
bool Sky_Hides_Sun(const SkyModel& sky);
// How much of the sky's light the clouds send: 1 for the overcast kinds, 1/2 for the CIE's
// partly cloudy types 6 ... 10, 0 for its clear types 11 ... 15 and mode T's sky.
double Cloud_Share(const SkyModel& sky);

struct ViewSceneRead {
    std::optional<ViewScene> scene;
    std::vector<SceneProblem> problems;  // in the order of their lines
};

ViewSceneRead Read_View_Scene(const std::string& text, const std::string& path);

// The range that the reader checks a number of a view scene against, by its key:
// "water.radius", "water.depth", "water.slopeOffset", "bottom.reflectance", "sun.elevation",
// "sun.azimuth", "eye.position" (its height), "camera.fov", and the constituents'
// (Water_Key_Range); null for a key without one here.
const ValueRange* View_Key_Range(std::string_view key);
ViewSceneRead Read_View_Scene_File(const std::string& path);

// The [water] body of a scene of either kind, for `lakelight-scene water` and the Python
// module: a scene of an image mode (it names its `mode`) as lakelight-scene build reads it,
// a view scene as lakelight-view reads it, each with its own problems; a view scene whose
// water is given as spectra has no constituents to show and is refused at water.absorption.
WaterSceneRead Read_Scene_Water(std::string_view text, const std::string& path);
