// Every call of the view into the engine's modes, in one place: the image modes'
// refusals, image sizes and renderers, the sky model of mode T, the Fresnel transmission
// and the writers of their parameter and result files, each through the mode's own entry
// and its own composition of its result runs. The view lays out each mode's values with the layout
// table and hands them over here; of the modes' formulas it evaluates itself only the
// Fresnel reflectance of the surface (from the engine's transmittance) and, in the stages,
// the interpolation of mode T's table.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/layout.h"
#include "geometry/scene_grid.h"
#include "solar/solar.h"

// Three planes of one image, row-major.
struct Planes {
    long long rows = 0, cols = 0;
    std::vector<double> red, green, blue;
    void Resize(long long r, long long c) {
        rows = r;
        cols = c;
        const std::size_t n = static_cast<std::size_t>(r * c);
        red.assign(n, 0);
        green.assign(n, 0);
        blue.assign(n, 0);
    }
};

// ---- The image modes B, D, E, F, M, N, U

// The mode's own refusals of `values` (what `lakelight X` would refuse after reading),
// then those of its image's size and memory.
std::optional<Rejection> Image_Mode_Check(const ParamValues& values);

// Mode T's refusals of `values` (its table's memory among them).
std::optional<Rejection> Sky_Table_Check(const ParamValues& values);
// The mode's image size.
ImageShape Image_Mode_Shape(const ParamValues& values);
// The mode's renderer on `values`, into `planes` (sized here).
void Image_Mode_Render(const ParamValues& values, Planes& planes, int threads);

// ---- The sky model of mode T

// The sky table of mode T for `values` of mode T's layout.
SkyTable Sky_Table(const ParamValues& values, int threads);
// The zenith angle of table row `row` of `rows`.
double Sky_Table_Zenith(int row, int rows);

// ---- The surface

// The Fresnel reflectance of the flat surface for unpolarised light arriving at the
// zenith angle `thetaAir` from the air: 1 minus the engine's transmittance.
double Surface_Reflectance(double thetaAir, double waterIndex);

// ---- Files of a stage, for --keep: written into the current folder

std::string Parameter_Text(const ParamValues& values);
// The result file of an image mode.
bool Write_Image_Result(const Layout& layout, const Planes& planes);
bool Write_Sky_Result(const SkyTable& table);
