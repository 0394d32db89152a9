// The stages of the view before the picture: sampling, the contributions' values, the
// common scale, the reflected sky and the picture's water mask.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "core/alloc.h"

#include "core/parallel.h"
#include "modes/modes.h"
#include "modes/water_items.h"
#include "view/view_radiance.h"
#include "view/view_run.h"

namespace {

// The plan grid's longest side (pixels) that the default sampling allows, unless the
// lake's whole units ask for more (its modes' plan has at least one pixel a unit): the
// splat of the scattering modes costs about 1700 pixel visits per plan pixel and layer.
constexpr double planSideBudget = 300;
// The bytes a picture pixel holds at most: its radiance (three doubles), its water mask,
// and while its PNG is made its luminance twice (the exposure's percentile), its samples,
// their filtered bytes and their deflated stream.
constexpr double pictureBytesPerPixel = 48;

double Length(const Vec3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

std::span<const double> Bands(const SpectralArray& a) {
    return std::span<const double>(a).subspan(1, bandCount);
}

// The cosine of the view ray's zenith angle under the water, for the ray from the eye to
// the surface point (x, y).
double Underwater_Cosine(const ViewScene& s, double x, double y) {
    const double horizontal = std::hypot(x - s.eye.x, y - s.eye.y);
    const double sinAir = horizontal / std::hypot(horizontal, s.eye.z);
    const double sinWater = sinAir / s.waterIndex;
    return std::sqrt(1 - sinWater * sinWater);
}

}  // namespace

// ---- Sampling

namespace {

// A count for one of the engine's int positions (a last grid index), derived from the
// scene: one beyond their range is reported at `key` and taken as 0.
int Grid_Index(double count, const ViewScene& s, const std::string& key, const std::string& what,
               std::vector<SceneProblem>& problems) {
    if (count >= INT_MIN && count <= INT_MAX) return static_cast<int>(count);
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", count);
    problems.push_back({key, s.Line(key),
                        "the " + what + " would be " + text +
                            ", beyond the engine's grid indices (at most 2147483647)"});
    return 0;
}

// Tables of `bytes` in all, sized by the value at `key`, must fit this run's memory.
void Check_View_Memory(double bytes, const ViewScene& s, const std::string& key,
                       const std::string& what, std::vector<SceneProblem>& problems) {
    const double limit = static_cast<double>(Memory_Limit());
    if (!(bytes > limit)) return;
    problems.push_back({key, s.Line(key),
                        what + " need " + Byte_Text(bytes) + ", more than the " + Byte_Text(limit) +
                            " this run can have"});
}

// The key a derived value comes from: the first override given, else the scene's own key.
std::string Key_Of(std::initializer_list<std::pair<bool, const char*>> overrides,
                   const char* otherwise) {
    for (const auto& [given, key] : overrides)
        if (given) return key;
    return otherwise;
}

// The side of the plan grid: pixelsPerUnit (truncated) pixels a unit of the lake's
// diameter, or a sample spacing of the section.
double Plan_Side(const ViewScene& s, const Sampling& m) {
    return std::trunc(m.pixelsPerUnit) * (s.shape == WaterShape::Lake
                                              ? std::trunc(2 * s.lakeRadius + 1)
                                              : std::max(m.lastSampleX, m.lastSampleY)) +
           1;
}

std::string Plan_Key(const ViewScene& s, const Sampling& m) {
    const SamplingOverrides& o = s.sampling;
    if (o.pixelsPerUnit) return "sampling.pixelsPerUnit";
    if (s.shape == WaterShape::Lake) return "water.radius";
    if (o.sampleStep) return "sampling.sampleStep";
    return m.lastSampleX > m.lastSampleY ? "water.width" : "water.length";
}

}  // namespace

std::vector<SceneProblem> Stage_Memory_Problems(const ViewScene& s, const Sampling& m) {
    std::vector<SceneProblem> problems;
    // The picture's planes and what its PNG holds.
    Check_View_Memory(static_cast<double>(s.width) * s.height * pictureBytesPerPixel, s,
                      "camera.width", "the picture's planes and its PNG", problems);
    // The radiative transfer's tables: per band of the two groups held, per bottom depth,
    // four parts of fourierTerms coefficients on `directions` directions.
    if (s.radiance.scattering == Scattering::Multiple) {
        const RadianceSettings& r = s.radiance;
        std::size_t depths = 0;
        for (std::size_t b = 1; b <= bandCount; ++b)
            depths = std::max(depths, Table_Depths(s, b).size());
        const double bytes = static_cast<double>(bandTablesHeld) * static_cast<double>(depths) * 4 *
                             r.fourierTerms * static_cast<double>(r.muCount) * sizeof(double);
        std::string key = "radiance";
        for (const char* given : {"radiance.opticalDepthStep", "radiance.directions",
                                  "radiance.fourierTerms", "radiance.streams"})
            if (s.lines.count(given)) {
                key = given;
                break;
            }
        Check_View_Memory(bytes, s, key, "the radiative transfer's tables of two groups of bands",
                          problems);
    }
    // The planes of the plan, of its three contributions and of the reflected sky: five sets
    // of three planes of doubles.
    const double side = Plan_Side(s, m);
    Check_View_Memory(side * side * 15 * sizeof(double), s, Plan_Key(s, m),
                      "the planes of the plan view and its contributions", problems);
    return problems;
}

Sampling Derive_Sampling(const ViewScene& s, const Camera& camera) {
    Sampling out;
    const SamplingOverrides& o = s.sampling;
    const std::string depthKey = Key_Of(
        {{o.depthStep.has_value(), "sampling.depthStep"}},
        s.shape == WaterShape::Section && !s.flatBottom ? "water.slopeOffset" : "water.depth");
    const double pixelAngle = s.fieldOfView / s.width;  // radians per picture pixel
    const Vec3 toCentre{-s.eye.x, -s.eye.y, -s.eye.z};
    (void)camera;
    if (s.shape == WaterShape::Lake) {
        // One plan pixel per picture pixel at the lake's centre, within the budget.
        const double side = std::trunc(2 * s.lakeRadius + 1);
        const double wanted = std::floor(1 / (pixelAngle * Length(toCentre)));
        const double most = std::max(1.0, std::floor(planSideBudget / side));
        out.pixelsPerUnit = o.pixelsPerUnit.value_or(std::clamp(wanted, 1.0, most));
        out.sampleStep = o.sampleStep.value_or(1 / out.pixelsPerUnit);
        // A footprint of 0.6 spacings leaves no ripple of the sample grid (2 exp(-2 pi^2
        // 0.36) = 0.2 %) and covers every plan pixel.
        out.splatSigma =
            o.splatSigma.value_or(std::max(0.6 * out.sampleStep, 0.5 / out.pixelsPerUnit));
        const std::string stepKey =
            Key_Of({{o.sampleStep.has_value(), "sampling.sampleStep"},
                    {o.pixelsPerUnit.has_value(), "sampling.pixelsPerUnit"}},
                   "water.radius");
        out.lastSampleX = out.lastSampleY =
            Grid_Index(std::trunc(2 * s.lakeRadius / out.sampleStep), s, stepKey,
                       "last index of the sample grid", out.problems);
        out.depthStep = o.depthStep.value_or(s.maxDepth / 10);
        out.lastLayer = Grid_Index(std::trunc(s.maxDepth / out.depthStep), s, depthKey,
                                   "last index of the water's layers", out.problems);
    } else {
        // One sample (and one plan pixel) per picture pixel at the section's centre.
        const double wanted = pixelAngle * Length(toCentre);
        const double least =
            std::sqrt(s.sectionWidth * s.sectionLength / (planSideBudget * planSideBudget));
        const double step = o.sampleStep.value_or(std::max(wanted, least));
        out.pixelsPerUnit = o.pixelsPerUnit.value_or(1);
        out.lastSampleX = std::max(
            2,
            Grid_Index(std::round(s.sectionWidth / step), s,
                       Key_Of({{o.sampleStep.has_value(), "sampling.sampleStep"}}, "water.width"),
                       "last index of the sample grid across", out.problems));
        out.lastSampleY = std::max(
            2,
            Grid_Index(std::round(s.sectionLength / step), s,
                       Key_Of({{o.sampleStep.has_value(), "sampling.sampleStep"}}, "water.length"),
                       "last index of the sample grid along", out.problems));
        out.sampleStep = s.sectionLength / out.lastSampleY;
        out.splatSigma =
            o.splatSigma.value_or(0.6 * std::max(s.sectionWidth / out.lastSampleX, out.sampleStep));
        const double deepest =
            s.flatBottom ? s.maxDepth : std::tan(s.slopeAngle) * s.sectionLength + s.slopeOffset;
        out.depthStep = o.depthStep.value_or(deepest / 10);
        out.lastLayer = Grid_Index(std::trunc(deepest / out.depthStep), s, depthKey,
                                   "last index of the water's layers", out.problems);
        // The layer light table of each of the three section modes: 70 rows of its layers.
        const double layers = std::trunc(deepest / out.depthStep + 0.001) + 1;
        if (!(layers >= 1)) {
            char text[64];
            std::snprintf(text, sizeof text, "%.6g, in layers of %.6g", deepest, out.depthStep);
            out.problems.push_back({depthKey, s.Line(depthKey),
                                    std::string("the water would have no layer: its deepest "
                                                "point lies at depth ") +
                                        text});
        } else if (out.problems.empty()) {
            Check_View_Memory(3.0 * 70 * layers * sizeof(double), s, depthKey,
                              "the layer light tables of the section's modes", out.problems);
        }
    }
    // The plan grid's side, in long long positions.
    if (out.problems.empty())
        Grid_Index(Plan_Side(s, out), s, Plan_Key(s, out), "side of the plan grid", out.problems);
    // What the picture no longer has: a projection grid and a completion of its gaps.
    for (const auto& [given, key] :
         {std::pair{o.projectionDensity.has_value(), "sampling.projectionDensity"},
          std::pair{o.sweepLimit.has_value(), "sampling.sweepLimit"},
          std::pair{o.tolerance.has_value(), "sampling.tolerance"}})
        if (given)
            out.problems.push_back({key, s.Line(key),
                                    "not used: every picture pixel reads the plan at its own "
                                    "point, with no projection grid and no completion (mode S) "
                                    "of gaps; leave it out"});
    out.skyRows = o.skyRows.value_or(90);
    out.skyColumns = o.skyColumns.value_or(360);
    return out;
}

// ---- The common scale

double Irradiance_Scale(char mode, const ViewScene& s) {
    // The scene's spectrum is the direct normal irradiance E_n. The image modes take the
    // irradiance on the horizontal surface, E_n sin(elevation): the bottom modes (B, D)
    // then give gain dz L per unit of surface, L the radiance that leaves the water towards
    // the eye and dz = cos(theta_w) the projection factor of their formula.
    const double horizontal = std::sin(s.sunElevation);
    if (mode == 'B' || mode == 'D') return horizontal;
    // The scattering modes multiply the scattering of a layer by that irradiance as if it
    // were the beam's irradiance across its own direction; under the water the refracted
    // beam's is larger by 1 / cos(theta_sun,w), theta_sun,w its zenith angle. Dividing it
    // in brings them onto the same scale gain cos(theta_w) L (their layer of thickness
    // depthStep is crossed by the view ray over depthStep / cos(theta_w)).
    const double c = std::cos(s.sunElevation) / s.waterIndex;
    return horizontal / std::sqrt(1 - c * c);
}

double Plane_Scale(const ViewScene& s, double x, double y) {
    const double gain = 1;
    return gain * Underwater_Cosine(s, x, y);
}

// ---- The contributions' values

namespace {

void Set_Block(ParamValues& v, const char* name, const SpectralArray& a) {
    v.SetReals(name, Bands(a));
}

// The items every image mode shares: the camera's geometry, the sun, the sampling's grid
// spacing and footprint, the colour-matching functions.
void Set_Scene(ParamValues& v, const ViewScene& s, const Sampling& m, const ImageMode& mode) {
    const bool lake = mode.layout == ImageLayout::Lake;
    v.SetReal("gain", 1);
    v.SetReal("splatSigma", m.splatSigma);
    v.SetReal("bandWidth", 5);
    if (lake) {
        v.SetReal("lakeRadius", s.lakeRadius);
        v.SetReal("maxDepth", s.maxDepth);
        v.SetReal("stepX", m.sampleStep);
        v.SetReal("stepY", m.sampleStep);
        v.SetReal("depthMargin", 1e-6);
        v.SetInt("shadowSwitch", 0);
    } else {
        v.SetReal("maxDepth", s.maxDepth);
        v.SetReal("stepX", s.sectionWidth / m.lastSampleX);
        v.SetReal("stepY", s.sectionLength / m.lastSampleY);
    }
    v.SetReal("pixelsPerUnit", m.pixelsPerUnit);
    v.SetReal("sunAzimuth", s.sunAzimuth);
    v.SetReal("sunElevation", s.sunElevation);
    v.SetReal("waterIndex", s.waterIndex);
    v.SetReal("eyeX", s.eye.x);
    v.SetReal("eyeY", s.eye.y);
    v.SetReal("eyeHeight", s.eye.z);
    v.SetReal("baseAttenuation", s.baseAttenuation);
    v.SetReal("irradianceScale", Irradiance_Scale(mode.letter, s));
    v.SetReal("spectrumScaleNum", 1);
    v.SetReal("spectrumScaleDen", 1);
    Set_Block(v, "xBar", s.xBar);
    Set_Block(v, "yBar", s.yBar);
    Set_Block(v, "zBar", s.zBar);
}

// The section's layer light table: no light besides the direct beam, 70 rows of W layers.
void Set_Layer_Table(ParamValues& v, const ViewScene& s, double depthStep) {
    const double deepest =
        s.flatBottom ? s.maxDepth : std::tan(s.slopeAngle) * s.sectionLength + s.slopeOffset;
    const long long w = static_cast<long long>(std::trunc(deepest / depthStep + 0.001)) + 1;
    v.SetInt("layerCount", static_cast<long>(70 * w));
    v.SetReals("layerLightTable", std::vector<double>(static_cast<std::size_t>(70 * w), 0.0));
}

// The sample grid of the mode: its last indices, the scattering modes' layers, and in a
// section its bottom and layer light table.
void Set_Sample_Grid(ParamValues& v, const ViewScene& s, const Sampling& m, const ImageMode& mode) {
    v.SetInt("samplesX", m.lastSampleX);
    v.SetInt("samplesY", m.lastSampleY);
    const bool bottom = mode.light == ImageLight::Bottom;
    if (!bottom) v.SetInt("samplesZ", m.lastLayer);
    if (!bottom || mode.layout == ImageLayout::Section) v.SetReal("depthStep", m.depthStep);
    if (mode.layout == ImageLayout::Lake) return;
    v.SetReal("slopeSelect", s.flatBottom ? 1 : 0);
    v.SetReal("slopeOffset", s.slopeOffset);
    v.SetReal("slopeAngle", s.slopeAngle);
    Set_Layer_Table(v, s, m.depthStep);
}

// The light of the mode besides the water's optics: the sun's irradiance (the bottom's
// carrying its reflectance spectrum) and the mode's own switches.
void Set_Light(ParamValues& v, const ViewScene& s, const ImageMode& mode) {
    switch (mode.light) {
        case ImageLight::Bottom:
            Set_Block(v, "irradiance", Bottom_Weighted_Irradiance(s.sunSpectrum, *s.optics.bottom));
            if (mode.layout == ImageLayout::Section) v.SetReal("bottomSwitch", 1);
            break;
        case ImageLight::Water:
            Set_Block(v, "irradiance", s.sunSpectrum);
            v.SetReal("depolarisation", s.depolarisation);
            break;
        case ImageLight::FittedParticles:
            Set_Block(v, "irradiance", s.sunSpectrum);
            v.SetReal("phaseSelect", 1);
            break;
        case ImageLight::TabulatedParticles:
            Set_Block(v, "irradiance", s.sunSpectrum);
            v.SetInt("angleCountCopy", s.optics.phaseTable->angleCount);
            break;
    }
}

// The contribution `name` of the light `light`, rendered by the image mode that renders it
// on the scene's body.
Contribution Contribution_Of(const char* name, ImageLight light, const ViewScene& s,
                             const Sampling& m) {
    const ImageMode& mode = *Image_Mode_For(
        s.shape == WaterShape::Lake ? ImageLayout::Lake : ImageLayout::Section, light);
    Contribution c;
    c.name = name;
    c.mode = mode.letter;
    ParamValues& v = c.values.emplace(*Layout_Of(mode.letter));
    Set_Scene(v, s, m, mode);
    Set_Sample_Grid(v, s, m, mode);
    Set_Light(v, s, mode);
    Set_Water_Items(Water_Items(s.optics, mode), v);
    return c;
}

}  // namespace

std::vector<Contribution> Contribution_Values(const ViewScene& s, const Sampling& m) {
    std::vector<Contribution> out;
    if (s.radiance.scattering == Scattering::Multiple) return out;
    if (s.includeBottom) {
        out.push_back(Contribution_Of("bottom", ImageLight::Bottom, s, m));
        out.back().renderedByMode = true;
    }
    // The water and the particles whatever [include] shows: the summary of the water's
    // light takes them all.
    out.push_back(Contribution_Of("water", ImageLight::Water, s, m));
    out.back().shown = s.includeWater;
    if (s.optics.particleCoef650 > 0) {
        out.push_back(Contribution_Of("particles",
                                      s.phase == PhaseChoice::Tabulated
                                          ? ImageLight::TabulatedParticles
                                          : ImageLight::FittedParticles,
                                      s, m));
        out.back().shown = s.includeParticles;
    }
    return out;
}

// ---- The plan grid

PlanGrid Plan_Grid(const ViewScene& s, const Sampling& m) {
    PlanGrid g;
    g.shape = s.shape;
    g.pixelsPerUnit = m.pixelsPerUnit;
    if (s.shape == WaterShape::Lake) {
        g.lakeRadius = s.lakeRadius;
        g.rows = g.cols = static_cast<long long>(std::trunc(m.pixelsPerUnit)) *
                              static_cast<long long>(std::trunc(2 * s.lakeRadius + 1)) +
                          1;
    } else {
        g.n1 = m.lastSampleX;
        g.n2 = m.lastSampleY;
        g.stepX = s.sectionWidth / m.lastSampleX;
        g.stepY = s.sectionLength / m.lastSampleY;
        const long long p = static_cast<long long>(std::trunc(m.pixelsPerUnit));
        g.rows = p * g.n1 + 1;
        g.cols = p * g.n2 + 1;
        const double alpha = std::atan2(s.eye.x, s.eye.y);
        g.sinAlpha = std::sin(alpha);
        g.cosAlpha = std::cos(alpha);
    }
    return g;
}

void PlanGrid::Point(long long row, long long column, double& x, double& y) const {
    if (shape == WaterShape::Lake) {
        x = static_cast<double>(row) / pixelsPerUnit - lakeRadius;
        y = static_cast<double>(column) / pixelsPerUnit - lakeRadius;
        return;
    }
    const double p = pixelsPerUnit;
    const double v = (static_cast<double>(row) - n1 * p * 0.5) / (n1 * p) * (n1 * stepX);
    const double u = (static_cast<double>(column) - n2 * p * 0.5) / (n2 * p) * (n2 * stepY);
    x = sinAlpha * u + cosAlpha * v;
    y = cosAlpha * u - sinAlpha * v;
}

double PlanGrid::Spacing() const {
    if (shape == WaterShape::Lake) return 1 / pixelsPerUnit;
    return std::max(stepX, stepY) / pixelsPerUnit;
}

bool PlanGrid::Water(long long row, long long column) const {
    if (shape == WaterShape::Section) return true;
    double x = 0, y = 0;
    Point(row, column, x, y);
    return x * x + y * y <= lakeRadius * lakeRadius;
}

// ---- The sky

ParamValues Sky_Values(const ViewScene& s, const Sampling& m) {
    ParamValues v(*Layout_Of('T'));
    v.SetReals("xBar", Bands(s.xBar));
    v.SetReals("yBar", Bands(s.yBar));
    v.SetReals("zBar", Bands(s.zBar));
    v.SetReals("solarIrradiance", Bands(s.sunSpectrum));
    v.SetReal("aerosol550", s.aerosol550);
    v.SetReal("sunElevation", s.sunElevation);
    v.SetReal("sunAzimuth", s.sunAzimuth);
    v.SetInt("rows", m.skyRows);
    v.SetInt("columns", m.skyColumns);
    return v;
}

std::array<double, 3> Sky_Colour(const SkyTable& table, double zenith, double azimuth) {
    const int rows = table.rows, columns = table.columns;
    // The rows' zenith angles rise with the row (the first rows are not evenly spaced).
    int row = 0;
    while (row + 1 < rows && Sky_Table_Zenith(row + 1, rows) <= zenith) ++row;
    double rowFraction = 0;
    int next = row;
    if (row + 1 < rows) {
        next = row + 1;
        const double z0 = Sky_Table_Zenith(row, rows), z1 = Sky_Table_Zenith(next, rows);
        rowFraction = std::clamp((zenith - z0) / (z1 - z0), 0.0, 1.0);
    }
    double a = azimuth / (2 * pi) * columns;
    a -= std::floor(a / columns) * columns;
    const int c0 = std::min(static_cast<int>(a), columns - 1);
    const int c1 = (c0 + 1) % columns;
    const double columnFraction = a - c0;
    std::array<double, 3> out{};
    const std::vector<double>* planes[3] = {&table.red, &table.green, &table.blue};
    for (std::size_t ch = 0; ch < 3; ++ch) {
        const std::vector<double>& p = *planes[ch];
        const auto at = [&](int r, int c) {
            return p[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) +
                     static_cast<std::size_t>(c)];
        };
        const double top = at(row, c0) * (1 - columnFraction) + at(row, c1) * columnFraction;
        const double bottom = at(next, c0) * (1 - columnFraction) + at(next, c1) * columnFraction;
        out[ch] = top * (1 - rowFraction) + bottom * rowFraction;
    }
    return out;
}

Planes Sky_Reflection(const ViewScene& s, const PlanGrid& g, const SkyTable& sky, int threads) {
    Planes out;
    out.Resize(g.rows, g.cols);
    Parallel_For(
        static_cast<std::size_t>(g.rows), threads, 4, [&](std::size_t begin, std::size_t end) {
            for (long long r = static_cast<long long>(begin); r < static_cast<long long>(end); ++r)
                for (long long c = 0; c < g.cols; ++c) {
                    if (!g.Water(r, c)) continue;
                    double x = 0, y = 0;
                    g.Point(r, c, x, y);
                    const Vec3 d{x - s.eye.x, y - s.eye.y, -s.eye.z};
                    const double length = Length(d);
                    // The mirrored ray rises at the zenith angle of incidence.
                    const double zenith = std::acos(std::min(1.0, s.eye.z / length));
                    const double azimuth = std::atan2(d.y, d.x);
                    const std::array<double, 3> colour = Sky_Colour(sky, zenith, azimuth);
                    const double factor = Plane_Scale(s, x, y) *
                                          Surface_Reflectance(zenith, s.waterIndex) / skyEfficacy;
                    const std::size_t k = static_cast<std::size_t>(r * g.cols + c);
                    out.red[k] = factor * colour[0];
                    out.green[k] = factor * colour[1];
                    out.blue[k] = factor * colour[2];
                }
        });
    return out;
}

// ---- The picture's water

std::vector<char> Water_Mask(const ViewScene& s, const Camera& camera, int threads) {
    std::vector<char> mask(
        static_cast<std::size_t>(camera.width) * static_cast<std::size_t>(camera.height), 0);
    const double alpha = std::atan2(s.eye.x, s.eye.y);
    Parallel_For(
        static_cast<std::size_t>(camera.height), threads, 4,
        [&](std::size_t begin, std::size_t end) {
            for (int r = static_cast<int>(begin); r < static_cast<int>(end); ++r)
                for (int c = 0; c < camera.width; ++c) {
                    const Vec3 ray = Ray_Direction(camera, r + 0.5, c + 0.5);
                    if (!(ray.z < 0)) continue;
                    const SurfaceHit p = Surface_Point(camera, ray);
                    bool water = false;
                    if (s.shape == WaterShape::Lake) {
                        water = p.x * p.x + p.y * p.y < s.lakeRadius * s.lakeRadius;
                    } else {
                        const double v = std::cos(alpha) * p.x - std::sin(alpha) * p.y;
                        const double u = std::sin(alpha) * p.x + std::cos(alpha) * p.y;
                        water =
                            std::fabs(v) < s.sectionWidth / 2 && std::fabs(u) < s.sectionLength / 2;
                    }
                    mask[static_cast<std::size_t>(r) * static_cast<std::size_t>(camera.width) +
                         static_cast<std::size_t>(c)] = water ? 1 : 0;
                }
        });
    return mask;
}
