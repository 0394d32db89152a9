// The observer's view, stage by stage: from a view scene to the camera picture.
//
//   1. sampling: the plan grid, sample spacing, footprint and layers, derived from the
//      camera unless the scene sets them;
//   2. contributions: the image modes on one geometry (B, E, M for a lake; D, F, N or U
//      for a section), each through its own renderer with the values laid out by the
//      layout table, and the reflected skylight on the same plan grid;
//   3. plan: their sum, plane by plane;
//   4. picture: the plan carried into the picture, each water pixel the plan at its point
//      of the surface (view_picture.h), in radiance units beside the sky of mode T and the
//      ground.
//
// Scale: every contribution's planes are gain x cos(theta_w) x radiance, theta_w the
// zenith angle of the view ray under the water (see Plane_Scale and docs/view.md).
#pragma once

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "core/parallel.h"
#include "view/camera.h"
#include "view/engine_calls.h"
#include "view/view_clarity.h"
#include "view/view_scene.h"
#include "view/view_surface.h"

struct Sampling {
    double pixelsPerUnit = 0;  // plan pixels per unit (lake), per sample spacing (section)
    double sampleStep = 0;     // spacing of the sample grid
    double splatSigma = 0;     // footprint width
    double depthStep = 0;      // thickness of the scattering modes' layers
    int lastSampleX = 0, lastSampleY = 0, lastLayer = 0;  // last grid indices
    int skyRows = 0, skyColumns = 0;
    // Counts and sizes the engine cannot take (a grid index beyond its int positions,
    // tables beyond this run's memory), at the scene key they come from: the sampling is
    // then not used.
    std::vector<SceneProblem> problems;
};

// The sampling of `scene` seen by `camera`, with the scene's overrides.
Sampling Derive_Sampling(const ViewScene& scene, const Camera& camera);

// The tables of the later stages that the sampling and the picture size, the planes of the
// plan view, its contributions and the reflected sky, and the picture's, when they do not
// fit this run's memory.
std::vector<SceneProblem> Stage_Memory_Problems(const ViewScene& scene, const Sampling& sampling);

// The contributions' names, each also the name of its picture (<name>.png).
inline constexpr std::array<const char*, 4> contributionNames = {"bottom", "water", "particles",
                                                                 "sky-reflection"};

// One contribution: its name, the mode's values (none for the reflected sky) and planes.
struct Contribution {
    std::string name;  // "bottom", "water", "particles", "sky-reflection"
    char mode = 0;     // the engine mode whose light it holds, 0 for the reflected sky and
                       // for the light of all orders of scattering
    std::optional<ParamValues> values;
    // Whether the planes are the mode's own render of `values` (then --keep writes its
    // parameter and result files), rather than its single scattering integrated exactly.
    bool renderedByMode = false;
    // Whether [include] shows it: a contribution computed only for the summary of the water's
    // light (single scattering) is dropped before the plan.
    bool shown = true;
    Planes planes;
    double seconds = 0;
};

// The values of the image modes the scene includes, laid out with each mode's layout: with
// single scattering the bottom (rendered by its mode) and the water and particles (whose
// light the view integrates exactly over the depth with their modes' terms); none with all
// orders of scattering.
std::vector<Contribution> Contribution_Values(const ViewScene& scene, const Sampling& sampling);

// The factor on the irradiance (the layout's irradianceScale) that puts mode `mode`'s
// planes on the common scale gain x cos(theta_w) x radiance, with the scene's spectrum
// taken as the direct normal irradiance of the sun.
double Irradiance_Scale(char mode, const ViewScene& scene);

// The common scale at a point of the surface: gain x cos(theta_w) for the view ray from the
// eye to (x, y, 0). A plane value divided by it is radiance in the sun spectrum's units
// (per steradian, summed over the bands with the colour-matching functions).
double Plane_Scale(const ViewScene& scene, double x, double y);

// The luminous efficacy factor of mode T's colours: a radiance times this is a sky colour.
inline constexpr double skyEfficacy = 683;

// The plan grid's surface point of pixel (row, column) and whether it lies on the water.
struct PlanGrid {
    WaterShape shape = WaterShape::Lake;
    long long rows = 0, cols = 0;
    double pixelsPerUnit = 0, lakeRadius = 0;
    double stepX = 0, stepY = 0;  // section
    int n1 = 0, n2 = 0;           // section
    double sinAlpha = 0, cosAlpha = 1;
    void Point(long long row, long long column, double& x, double& y) const;
    bool Water(long long row, long long column) const;
    // The distance between neighbouring plan pixels on the surface (the larger of a
    // section's two).
    double Spacing() const;
};
PlanGrid Plan_Grid(const ViewScene& scene, const Sampling& sampling);

// Calls each(row, column, x, y) for every plan pixel on the water with its point (x, y) of the
// surface, the rows handed out `grain` at a time on up to `threads` threads; each pixel is
// worked out on its own, so the bytes do not depend on the threads.
template <typename Each>
void For_Each_Water_Point(const PlanGrid& grid, int threads, std::size_t grain, Each&& each) {
    Parallel_For(static_cast<std::size_t>(grid.rows), threads, grain,
                 [&](std::size_t begin, std::size_t end) {
                     for (std::size_t r = begin; r < end; ++r)
                         for (long long column = 0; column < grid.cols; ++column) {
                             const long long row = static_cast<long long>(r);
                             if (!grid.Water(row, column)) continue;
                             double x = 0, y = 0;
                             grid.Point(row, column, x, y);
                             each(row, column, x, y);
                         }
                 });
}

// The sky of mode T for the scene's sun.
ParamValues Sky_Values(const ViewScene& scene, const Sampling& sampling);
// The sky colour (mode T's units) in the direction of zenith angle `zenith` and azimuth
// `azimuth` (radians; the direction (sin z cos a, sin z sin a, cos z)), interpolated.
std::array<double, 3> Sky_Colour(const SkyTable& table, double zenith, double azimuth);

// The reflected skylight on the plan grid, on the common scale.
Planes Sky_Reflection(const ViewScene& scene, const PlanGrid& grid, const SkyTable& skyTable,
                      int threads = 1);

// Per picture pixel: whether its centre sees the water.
std::vector<char> Water_Mask(const ViewScene& scene, const Camera& camera, int threads = 1);

// What makes a picture incomplete: water pixels of the picture whose point reads no plan
// pixel on the water (a plan too coarse for the water), and values of the plan or the
// picture that are not finite numbers. lakelight-view writes such a picture only when told
// to (--allow-incomplete), and view.json then holds these figures.
struct PictureChecks {
    long long waterPixels = 0, uncoveredWater = 0;
    long long nonFinitePlan = 0, nonFinitePicture = 0;
    long long firstNonFinite = -1;  // the picture's pixel (row-major index), -1 for none
    bool Complete() const {
        return uncoveredWater == 0 && nonFinitePlan == 0 && nonFinitePicture == 0;
    }
};

// The whole run. Returns 0 when view.png was written.
struct ViewOptions {
    std::string output = ".";
    bool keep = false;
    bool allowIncomplete = false;  // write an incomplete picture, with a warning
    int threads = 1;
    bool progress = false;
    // --exposure: the luminance that maps to white in view.png, instead of the scene's
    // [picture] exposure.
    std::optional<double> exposure;
    bool exr = false;      // --exr: view.exr and plan.exr, linear radiance
    bool spectra = false;  // --spectra: spectra.nc (Rrs of every plan pixel), spectrum.png
};
int Run_View(const std::string& scenePath, const ViewOptions& options);

// The line that reports a problem of the scene: "scene.toml:12: sun.elevation: what", its
// bytes shown printable (an escape sequence or a line end in a key or a file's text
// neither acts on the terminal nor breaks the line).
std::string View_Problem_Line(const std::string& scenePath, const SceneProblem& problem);

// The problems of a scene that the engine's modes would refuse, with the scene's keys.
std::vector<SceneProblem> Engine_Problems(const ViewScene& scene,
                                          const std::vector<Contribution>& contributions);

// What the water's light adds to view.json: per band, the mean over the water's plan pixels
// of the water-leaving radiance (the scene's sun spectrum's units per steradian) and of the
// remote-sensing reflectance Rrs = L_w / Ed(0+), the downwelling irradiance just above the
// surface, the share of the water-leaving light scattered once, and the factor each band's
// particle phase function was normalised by.
struct WaterLight {
    std::string scattering;  // "multiple" or "single"
    int streams = 0, fourierTerms = 0, directions = 0;
    double opticalDepthStep = 0;
    std::array<double, bandCount> waterLeaving{}, rrs{}, downwelling{}, onceShare{};
    std::array<double, bandCount> phaseNormalisation{};
    double onceShareLuminance = 0;  // the share scattered once, weighted by y-bar
    long long waterPixels = 0;
    // Asked for before the run (--spectra): the water-leaving radiance of every plan pixel,
    // band by band (pixel * bandCount + band), not a number off the water.
    bool keepPixels = false;
    std::vector<float> pixelLeaving;
};

// Everything the view computes, for the tests and the benchmark.
struct ViewResult {
    Sampling sampling;
    Camera camera;
    PlanGrid grid;
    std::vector<Contribution> contributions;
    Planes plan;
    SkyTable skyTable;
    std::optional<ParamValues> skyValues;
    ViewSurroundings surroundings;  // the sky of the scene's kind, the bank, the surface
    std::vector<char> mask;
    Planes picture;  // radiance in mode T's units
    PictureChecks checks;
    double planSeconds = 0;  // Plan_View's time: the camera, the sampling, the mask, the cover
    std::vector<std::pair<std::string, double>> stageSeconds;
    WaterLight waterLight;
    // The picture's exposure: the luminance (mode T's units) that maps to white in view.png,
    // the scene's [picture] exposure or, when it gives none, the automatic one.
    double exposure = 1;
    bool exposureGiven = false;
    ViewClarity clarity;
};
// The files of a computed view in options.output: the pictures, and view.json last; with
// --exr, --spectra and --keep their files too. Returns 0 when view.png and view.json were
// written, 1 otherwise (with a line on standard error).
int Write_View_Files(const ViewScene& scene, ViewResult& result, const ViewOptions& options);

// The summary that the view writes as view.json.
std::string View_Json(const ViewScene& scene, const ViewResult& result);

// What runs before anything heavy is computed: the camera, the sampling, the plan grid,
// the contributions' values with the engine's refusals of them, the picture's water mask
// and how much of it the plan covers (result.checks). False when `problems` received a
// refusal.
bool Plan_View(const ViewScene& scene, ViewResult& result, std::vector<SceneProblem>& problems,
               int threads = 1);
// The problems Plan_View finds, and the picture's water that the plan would leave
// uncovered, for a scene that is only to be checked (the sweep's plan).
std::vector<SceneProblem> Check_View(const ViewScene& scene);

// Whether an incomplete picture (PictureChecks) ends the view with its problems or is
// made all the same.
enum class Incomplete { Refuse, Allow };

// The problems of an incomplete picture, one line each: the water it leaves uncovered (at
// the key of the plan's sampling) and the values that are not finite numbers.
std::vector<SceneProblem> Picture_Problems(const ViewScene& scene, const ViewResult& result);

// Runs every stage of a planned view (Plan_View accepted it); with Incomplete::Refuse a
// picture that is not complete ends it, false with Picture_Problems (an uncovered picture
// before anything heavy is computed). False, too, when the radiative transfer refuses the
// water.
bool Compute_Planned_View(const ViewScene& scene, int threads, bool progress, ViewResult& result,
                          std::vector<SceneProblem>& problems,
                          Incomplete incomplete = Incomplete::Refuse);
// Plan_View, then Compute_Planned_View.
bool Compute_View(const ViewScene& scene, int threads, bool progress, ViewResult& result,
                  std::vector<SceneProblem>& problems, Incomplete incomplete = Incomplete::Refuse);
