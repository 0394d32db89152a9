// A water body given by what is in it: the `[water]` table of a scene file.
//
// In a scene of an image mode (B D E F M N U), `[water]` names the constituents of the
// water with their concentrations; the builder computes their spectra with the water
// library and fills the items of the mode that carry the water's optics (absorption,
// attenuation, scattering, the particle coefficient and phase table, the bottom), so that
// the scene gives only the geometry, the light and the observer. docs/water.md lists the
// keys, models and units.
#pragma once

#include <toml++/toml.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/layout.h"
#include "scene/scene.h"
#include "scene/value_range.h"
#include "water/water.h"
#include "water/water_body.h"
#include "water/water_optics.h"

// Reads the constituents of a `[water]` table (its line `line`; files named relative to
// `base`) and computes their spectra. What is wrong goes to `problems` at its key and line;
// the names of [water] itself are checked only with `checkNames` (a caller whose [water]
// holds more, such as the view's water body, checks them itself).
WaterBody Read_Water_Body(const toml::table& water, long line, const std::filesystem::path& base,
                          std::vector<SceneProblem>& problems, bool checkNames);

// The range of a constituent's number that its check applies, by its key in a scene
// ("water.phytoplankton.chlorophyll", "water.cdom.absorption440",
// "water.particles.concentration", "water.bottom.fraction"); null for a key without one here.
const ValueRange* Water_Key_Range(std::string_view key);

// The phase table of mode U (70 rows of 2 angleCount - 1 values): each band's phase
// function of the mineral population and of phytoplankton (the particle modes'
// polynomial, normalised over the sphere), weighted by their scattering coefficients.
std::vector<double> Mixed_Phase_Table(const WaterBody& body);

// The particles' phase table for all orders of scattering: each band's phase function of the
// mineral population (its Mie series, linear between its angles) and of phytoplankton (the
// Fournier-Forand form of Mobley et al. 2002 with the backscattering ratio of Morel and
// Maritorena 2001 at the body's chlorophyll), weighted by their scattering; on angles fine
// towards 0 degrees.
AnglePhaseTable Transfer_Phase_Table(const WaterBody& body);

// The body's optics per scene length unit: the absorption of every constituent, the water's
// scattering, the particles' (phytoplankton and mineral) with their coefficient at 650 nm,
// the phase table of their mixed phase functions (Mixed_Phase_Table) and the bottom mixture
// when [[water.bottom]] gives one.
WaterOptics Water_Optics_Of(const WaterBody& body);

// Reads `[water]` of `table` (a scene of mode `layout`), computes the constituents and
// replaces the table by the mode's items that it fills. Returns nothing when the scene has
// no [water]; otherwise the body, with `problems` receiving what is wrong (at its key and
// line; the table is then left without [water] and without the items).
std::optional<WaterBody> Apply_Water(toml::table& table, const Layout& layout,
                                     const std::filesystem::path& base,
                                     std::vector<SceneProblem>& problems);

// A bottom mixture enters the image of a grey bottom of reflectance bottomAlbedo through
// the irradiance: the builder sets bottomAlbedo to the mixture's mean over the bands and
// multiplies each band of the irradiance by its reflectance over that mean
// (Bottom_Weighted_Irradiance), which gives the same product of irradiance and reflectance
// in every band.
void Apply_Water_Bottom(const WaterBody& body, ParamValues& values);

// The per-band table of the body as CSV: wavelength, a and b of every constituent, the
// totals a, b and c (all per metre), and the bottom reflectance when there is one.
std::string Water_Csv(const WaterBody& body);

// The [water] body of a scene of an image mode, for `lakelight-scene water` and the Python
// module: the problems of the scene as build reports them, and the body when there are none
// (computed once, by the build). lakelight-view's reader gives that of a view scene
// (Read_Scene_Water, view/view_scene.h).
struct WaterSceneRead {
    std::optional<WaterBody> body;
    std::vector<SceneProblem> problems;
};
WaterSceneRead Read_Mode_Scene_Water(std::string_view text, const std::string& path);
