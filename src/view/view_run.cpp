// The run of the view: refusals first, then every stage in turn, then the files.
#include "view/view_run.h"
#include "core/whole_file.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "core/alloc.h"
#include "core/console.h"
#include "picture/picture.h"
#include "view/colour_class.h"
#include "view/output_folder.h"
#include "view/view_outputs.h"
#include "view/view_radiance.h"

namespace {

namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;

double Seconds_Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The scene key behind an item of a mode's layout, for the engine's refusals.
std::string Scene_Key_Of(const std::string& item) {
    if (item == "splatSigma") return "sampling.splatSigma";
    if (item == "pixelsPerUnit") return "sampling.pixelsPerUnit";
    if (item == "stepX" || item == "stepY" || item == "samplesX" || item == "samplesY")
        return "sampling.sampleStep";
    if (item == "samplesZ" || item == "depthStep" || item == "layerLightTable")
        return "sampling.depthStep";
    if (item == "lakeRadius") return "water.radius";
    if (item == "maxDepth") return "water.depth";
    if (item == "waterIndex") return "water.index";
    if (item == "density") return "sampling.projectionDensity";
    if (item == "angleCount" || item == "phaseTable") return "particles.phase";
    return "";
}

void Progress_Line(bool progress, int stage, int stages, const std::string& name) {
    if (progress) std::fprintf(stderr, "lakelight-view: [%d/%d] %s\n", stage, stages, name.c_str());
}

}  // namespace

std::string View_Problem_Line(const std::string& scenePath, const SceneProblem& problem) {
    return Printable_Text(Describe_Problem(scenePath, problem));
}

std::vector<SceneProblem> Engine_Problems(const ViewScene& s,
                                          const std::vector<Contribution>& contributions) {
    std::vector<SceneProblem> problems;
    for (const Contribution& c : contributions) {
        if (!c.values) continue;
        const std::optional<Rejection> r = Image_Mode_Check(*c.values);
        if (!r) continue;
        const Layout& layout = c.values->layout();
        const std::string item =
            r->item >= 0 ? layout.items[static_cast<std::size_t>(r->item)].name : "";
        const std::string key = Scene_Key_Of(item);
        problems.push_back({key, key.empty() ? 0 : s.Line(key),
                            r->what + " (mode " + std::string(1, layout.mode) + ", " + c.name +
                                (item.empty() ? "" : ", its " + item) + ")"});
    }
    return problems;
}

bool Plan_View(const ViewScene& s, ViewResult& out, std::vector<SceneProblem>& problems) {
    out.camera = Scene_Camera(s);
    out.sampling = Derive_Sampling(s, out.camera);
    problems = out.sampling.problems;
    if (!problems.empty()) return false;
    out.grid = Plan_Grid(s, out.sampling);
    out.contributions = Contribution_Values(s, out.sampling);
    problems = Engine_Problems(s, out.contributions);
    out.skyValues.emplace(Sky_Values(s, out.sampling));
    if (const std::optional<Rejection> r = Sky_Table_Check(*out.skyValues)) {
        const Layout& layout = out.skyValues->layout();
        const std::string item =
            r->item >= 0 ? layout.items[static_cast<std::size_t>(r->item)].name : "";
        const std::string key = item == "columns" ? "sampling.skyColumns" : "sampling.skyRows";
        problems.push_back({key, s.Line(key), r->what + " (mode T, the sky)"});
    }
    const std::string cameraKey = s.lookAt ? "camera.lookAt" : "camera.direction";
    if (s.shape == WaterShape::Lake) {
        const double reach = std::hypot(out.camera.forward.x, out.camera.forward.y) * s.lakeRadius;
        if (!(Depth_Of(out.camera, 0, 0) - reach > 1e-9))
            problems.push_back({cameraKey, s.Line(cameraKey),
                                "part of the lake lies behind the camera, whose projection would "
                                "fold it into the picture: look at the lake from beyond its "
                                "shore or from above"});
    }
    out.mask = Water_Mask(s, out.camera);
    bool anyWater = false;
    for (char m : out.mask) anyWater = anyWater || m;
    if (!anyWater) problems.push_back({cameraKey, s.Line(cameraKey), "the picture shows no water"});
    if (problems.empty()) problems = Stage_Memory_Problems(s, out.sampling);
    if (problems.empty() && out.waterLight.keepPixels) {
        // Every plan pixel's spectrum for spectra.nc, as floats.
        const double bytes = static_cast<double>(out.grid.rows) *
                             static_cast<double>(out.grid.cols) * bandCount * sizeof(float);
        if (bytes > static_cast<double>(Memory_Limit()))
            problems.push_back({"", 0,
                                "--spectra: the spectra of " + std::to_string(out.grid.rows) +
                                    " x " + std::to_string(out.grid.cols) + " plan pixels need " +
                                    Byte_Text(bytes) + ", more than the " +
                                    Byte_Text(static_cast<double>(Memory_Limit())) +
                                    " this run can have"});
    }
    return problems.empty();
}

std::vector<SceneProblem> Check_View(const ViewScene& s) {
    const std::unique_ptr<ViewResult> planned = std::make_unique<ViewResult>();
    std::vector<SceneProblem> problems;
    Plan_View(s, *planned, problems);
    return problems;
}

namespace {

// The stages of one run as the progress line counts them, each timed into stageSeconds.
class StageClock {
public:
    StageClock(bool progress, int stages, ViewResult& out)
        : progress_(progress), stages_(stages), out_(out) {}
    // Starts stage `label` on the progress line; Done records it under `name`.
    void Start(const std::string& label) {
        start_ = Clock::now();
        if (!label.empty()) Progress_Line(progress_, ++stage_, stages_, label);
    }
    double Done(const std::string& name) {
        const double seconds = Seconds_Since(start_);
        out_.stageSeconds.push_back({name, seconds});
        return seconds;
    }

private:
    bool progress_;
    int stages_, stage_ = 0;
    ViewResult& out_;
    Clock::time_point start_;
};

// The contributions: those the image modes render, each through its own renderer, the
// water's own light (all orders of scattering, or the modes' single scattering integrated
// exactly), and the reflected sky on the same plan grid. False, with the problem, when the
// radiative transfer refuses the water.
bool Render_Contributions(const ViewScene& s, int threads, StageClock& clock, ViewResult& out,
                          std::vector<SceneProblem>& problems) {
    for (Contribution& c : out.contributions) {
        if (!c.renderedByMode) continue;
        clock.Start(c.name + " (mode " + std::string(1, c.mode) + ")");
        Image_Mode_Render(*c.values, c.planes, threads);
        c.seconds = clock.Done(c.name + " (" + std::string(1, c.mode) + ")");
    }
    const bool multiple = s.radiance.scattering == Scattering::Multiple;
    clock.Start(multiple ? "the water's light, all orders of scattering"
                         : "the water's light, single scattering");
    if (const std::optional<std::string> refused =
            Render_Water_Light(s, out.grid, threads, out.contributions, out.waterLight)) {
        problems.push_back({"radiance", 0, *refused});
        return false;
    }
    clock.Done(multiple ? "water light (all orders)" : "water light (single scattering)");
    std::erase_if(out.contributions, [](const Contribution& c) { return !c.shown; });
    if (out.surroundings.bank.present) {
        clock.Start("");
        Shade_Water_Light(s, out.grid, out.surroundings, threads, out.contributions);
        clock.Done("bank shade");
    }
    if (!s.includeSkyReflection) return true;
    clock.Start("");
    Contribution c;
    c.name = "sky-reflection";
    const ViewSurroundings& around = out.surroundings;
    c.planes = Surface_Reflection(s, out.grid, around.sky, around.bank, around.surface, threads);
    c.seconds = clock.Done("sky reflection");
    out.contributions.push_back(std::move(c));
    return true;
}

// The plan: the contributions summed plane by plane, in their order.
void Sum_Plan(ViewResult& out) {
    out.plan.Resize(out.grid.rows, out.grid.cols);
    for (const Contribution& c : out.contributions)
        for (std::size_t k = 0; k < out.plan.red.size(); ++k) {
            out.plan.red[k] += c.planes.red[k];
            out.plan.green[k] += c.planes.green[k];
            out.plan.blue[k] += c.planes.blue[k];
        }
}

// The plan carried into the camera: mode P (a lake) or mode Q (a section, turned).
void Into_Camera(const ViewScene& s, int threads, StageClock& clock, ViewResult& out) {
    if (s.shape == WaterShape::Lake) {
        clock.Start("projection (mode P)");
        out.projectionValues.emplace(
            Projection_Values(s, out.sampling, out.grid, out.plan, out.camera, threads));
        out.projection = Run_Disc_Projection(*out.projectionValues, threads);
        clock.Done("projection (P)");
    } else {
        clock.Start("inverse mapping (mode Q)");
        out.projectionValues.emplace(
            Lookup_Values(s, out.sampling, out.grid, out.plan, out.camera));
        out.lookup = Run_Cell_Lookup(*out.projectionValues, threads);
        out.turnedLookup = Lookup_To_Picture(*out.lookup, out.camera);
        clock.Done("inverse mapping (Q)");
    }
}

// Each channel's gaps in the water completed by mode S, the three channels at once.
void Complete_Channels(ViewResult& out) {
    const SparseImage& sampled = out.Sampled();
    const std::vector<double>* channels[3] = {&sampled.red, &sampled.green, &sampled.blue};
    std::vector<std::thread> workers;
    for (std::size_t ch = 0; ch < 3; ++ch) {
        out.fills[ch] =
            Fill_Setup(out.mask, out.camera.width, out.camera.height, *channels[ch], sampled.hit);
        double largest = 0;
        for (double v : out.fills[ch].values) largest = std::max(largest, std::fabs(v));
        const double tolerance = std::max(out.sampling.tolerance * largest, 1e-300);
        workers.emplace_back([&out, ch, tolerance, sweeps = out.sampling.sweepLimit] {
            FillGrid& f = out.fills[ch];
            f.converged = Fill_Grid(f.rows, f.columns, f.values, f.flags, sweeps, tolerance);
        });
    }
    for (std::thread& t : workers) t.join();
}

// The picture: the water in radiance units (mode T's), the sky above the horizon and the
// ground below it.
void Form_Picture(const ViewScene& s, ViewResult& out) {
    const int w = out.camera.width, h = out.camera.height;
    out.cameraPlanes.Resize(h, w);
    out.picture.Resize(h, w);
    double sunLuminance = 0;
    for (std::size_t b = 1; b <= bandCount; ++b) sunLuminance += s.sunSpectrum[b] * s.yBar[b] * 5;
    const double ground = Ground_Radiance(s, out.surroundings.sky, sunLuminance);
    std::vector<double>* cameraPlanes[3] = {&out.cameraPlanes.red, &out.cameraPlanes.green,
                                            &out.cameraPlanes.blue};
    std::vector<double>* picture[3] = {&out.picture.red, &out.picture.green, &out.picture.blue};
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const std::size_t k = static_cast<std::size_t>(r * w + c);
            const Vec3 ray = Ray_Direction(out.camera, r + 0.5, c + 0.5);
            if (out.mask[k]) {
                const SurfaceHit p = Surface_Point(out.camera, ray);
                const double toRadiance = skyEfficacy / Plane_Scale(s, p.x, p.y);
                for (std::size_t ch = 0; ch < 3; ++ch) {
                    const FillGrid& f = out.fills[ch];
                    const double v =
                        f.values[static_cast<std::size_t>((r - f.top) * f.columns + (c - f.left))];
                    (*cameraPlanes[ch])[k] = v;
                    (*picture[ch])[k] = v * toRadiance;
                }
            } else {
                const ViewColour beyond = Beyond_Water(s, out.surroundings, ray, ground);
                for (std::size_t ch = 0; ch < 3; ++ch) (*picture[ch])[k] = beyond[ch];
            }
        }
}

}  // namespace

bool Compute_View(const ViewScene& s, int threads, bool progress, ViewResult& out,
                  std::vector<SceneProblem>& problems) {
    const Clock::time_point whole = Clock::now();
    return Plan_View(s, out, problems) &&
           Render_Planned_View(s, threads, progress, whole, out, problems);
}

bool Render_Planned_View(const ViewScene& s, int threads, bool progress, Clock::time_point whole,
                         ViewResult& out, std::vector<SceneProblem>& problems) {
    StageClock clock(progress, static_cast<int>(out.contributions.size()) + 5, out);
    clock.Start("sky (mode T)");
    out.skyTable = Sky_Table(*out.skyValues, threads);
    clock.Done("sky (T)");
    clock.Start("");
    out.surroundings.surface = Make_View_Surface(s, out.grid.Spacing());
    out.surroundings.sky = Make_View_Sky(s, out.skyTable, !out.surroundings.surface.flat, threads);
    out.surroundings.bank = Make_View_Bank(s, out.surroundings.sky);
    clock.Done("surroundings");
    if (!Render_Contributions(s, threads, clock, out, problems)) return false;
    clock.Start("the water's clarity");
    if (const std::optional<std::string> refused =
            Water_Clarity(s, out.waterLight, threads, out.clarity)) {
        problems.push_back({"radiance", 0, *refused});
        return false;
    }
    clock.Done("clarity");
    clock.Start("plan view");
    Sum_Plan(out);
    clock.Done("plan sum");
    Into_Camera(s, threads, clock, out);
    clock.Start("completion (mode S, three channels)");
    Complete_Channels(out);
    clock.Done("completion (S)");
    clock.Start("");
    Form_Picture(s, out);
    Set_Exposure(s, out);
    clock.Done("picture");
    out.stageSeconds.push_back({"whole", Seconds_Since(whole)});
    return true;
}

// ---- Files

namespace {

// A linear RGB image as a PNG with the automatic exposure of lakelight-png, or with the
// luminance `white` mapped to white.
void Write_Image_Png(const std::string& path, const Planes& p, Exposure* used = nullptr,
                     std::optional<double> white = std::nullopt) {
    Write_Png(path, Srgb_Picture(p.rows, p.cols, p.red, p.green, p.blue, white, used));
}

std::string Json_Rgb(const std::array<double, 3>& c) {
    std::string text = "[";
    text.append(Json_Number(c[0])).append(", ").append(Json_Number(c[1])).append(", ");
    text.append(Json_Number(c[2])).append("]");
    return text;
}

std::array<double, 3> Mean_Over(const Planes& p, const std::vector<char>* mask,
                                const PlanGrid* grid) {
    std::array<double, 3> sum{};
    long long count = 0;
    for (long long r = 0; r < p.rows; ++r)
        for (long long c = 0; c < p.cols; ++c) {
            const std::size_t k = static_cast<std::size_t>(r * p.cols + c);
            if (mask && !(*mask)[k]) continue;
            if (grid && !grid->Water(r, c)) continue;
            sum[0] += p.red[k];
            sum[1] += p.green[k];
            sum[2] += p.blue[k];
            ++count;
        }
    for (double& v : sum) v = count > 0 ? v / static_cast<double>(count) : 0;
    return sum;
}

}  // namespace

std::string View_Json(const ViewScene& s, const ViewResult& v) {
    const Sampling& m = v.sampling;
    std::ostringstream j;
    j << "{\n  \"sampling\": {\n";
    j << "    \"pixelsPerUnit\": " << Json_Number(m.pixelsPerUnit) << ",\n";
    j << "    \"sampleStep\": " << Json_Number(m.sampleStep) << ",\n";
    j << "    \"splatSigma\": " << Json_Number(m.splatSigma) << ",\n";
    j << "    \"depthStep\": " << Json_Number(m.depthStep) << ",\n";
    j << "    \"lastSampleIndices\": [" << m.lastSampleX << ", " << m.lastSampleY << ", "
      << m.lastLayer << "],\n";
    j << "    \"projectionDensity\": " << Json_Number(m.projectionDensity) << ",\n";
    j << "    \"sweepLimit\": " << m.sweepLimit << ",\n";
    j << "    \"tolerance\": " << Json_Number(m.tolerance) << ",\n";
    j << "    \"skyTable\": [" << m.skyRows << ", " << m.skyColumns << "],\n";
    j << "    \"planSize\": [" << v.grid.rows << ", " << v.grid.cols << "],\n";
    j << "    \"completionConverged\": [" << (v.fills[0].converged ? "true" : "false") << ", "
      << (v.fills[1].converged ? "true" : "false") << ", "
      << (v.fills[2].converged ? "true" : "false") << "]\n  },\n";
    j << "  \"contributions\": {\n";
    for (std::size_t i = 0; i < v.contributions.size(); ++i) {
        const Contribution& c = v.contributions[i];
        j << "    \"" << c.name << "\": {\"mode\": ";
        if (c.mode)
            j << '"' << c.mode << '"';
        else
            j << "null";
        j << ", \"meanPlanRgb\": " << Json_Rgb(Mean_Over(c.planes, nullptr, &v.grid)) << "}"
          << (i + 1 < v.contributions.size() ? "," : "") << "\n";
    }
    j << "  },\n";
    const Chromaticity sun = Spectrum_Chromaticity(s.sunSpectrum, s.xBar, s.yBar, s.zBar);
    // One colour's block: its mean linear RGB, chromaticity, hue angle about the sunlight's
    // chromaticity and Forel-Ule class.
    const auto colour = [&](const char* name, const char* rgbName, const std::array<double, 3>& rgb,
                            bool withSunlight, const char* note) {
        const Chromaticity xy = Chromaticity_Of(Rgb_To_Xyz(rgb[0], rgb[1], rgb[2]));
        const double hue = Hue_Angle(xy, sun);
        j << "  \"" << name << "\": {\n";
        j << "    \"" << rgbName << "\": " << Json_Rgb(rgb) << ",\n";
        j << "    \"chromaticity\": [" << Json_Number(xy.x) << ", " << Json_Number(xy.y) << "],\n";
        if (withSunlight)
            j << "    \"sunlightChromaticity\": [" << Json_Number(sun.x) << ", "
              << Json_Number(sun.y) << "],\n";
        j << "    \"hueAngle\": " << Json_Number(hue) << ",\n";
        j << "    \"forelUle\": " << Forel_Ule_Class(hue) << ",\n";
        j << "    \"note\": \"" << note << "\"\n  },\n";
    };
    colour("water", "meanRgb", Mean_Over(v.picture, &v.mask, nullptr), true,
           "the colour the observer sees (sunlit water, and the reflected sky when included), "
           "not the reflectance-based index of satellite products");
    // The light that leaves the water (bottom, water, particles), without the reflected sky:
    // its mean spectrum over the water, its colour from that spectrum, and the mean of its
    // plan pictures.
    const WaterLight& w = v.waterLight;
    const auto bands = [&](const std::array<double, bandCount>& values) {
        std::string text = "[";
        for (std::size_t b = 0; b < bandCount; ++b)
            text += (b ? ", " : "") + Json_Number(values[b]);
        return text + "]";
    };
    std::array<double, 3> leaving{};
    for (const Contribution& c : v.contributions) {
        if (c.name == "sky-reflection") continue;
        const std::array<double, 3> mean = Mean_Over(c.planes, nullptr, &v.grid);
        for (std::size_t k = 0; k < 3; ++k) leaving[k] += mean[k];
    }
    SpectralArray spectrum{}, rrs{};
    for (std::size_t b = 0; b < bandCount; ++b) {
        spectrum[b + 1] = w.waterLeaving[b];
        rrs[b + 1] = w.rrs[b];
    }
    const Chromaticity leavingXy = Spectrum_Chromaticity(spectrum, s.xBar, s.yBar, s.zBar);
    j << "  \"waterLeaving\": {\n";
    j << "    \"radiance\": " << bands(w.waterLeaving) << ",\n";
    j << "    \"chromaticity\": [" << Json_Number(leavingXy.x) << ", " << Json_Number(leavingXy.y)
      << "],\n";
    j << "    \"meanPlanRgb\": " << Json_Rgb(leaving) << ",\n";
    j << "    \"note\": \"per band, the mean over the water of the radiance leaving the water "
         "towards "
         "the eye (bottom, water, particles, without the reflected sky), in the sun spectrum's "
         "units per steradian; its chromaticity from that spectrum\"\n  },\n";
    // The remote-sensing reflectance and its colour by the Forel-Ule method of van der Woerd
    // and Wernand (2015): CIE 1931 chromaticity of Rrs, hue angle about (1/3, 1/3).
    const Chromaticity rrsXy = Spectrum_Chromaticity(rrs, s.xBar, s.yBar, s.zBar);
    const double rrsHue = Hue_Angle(rrsXy, Chromaticity{1.0 / 3, 1.0 / 3});
    j << "  \"remoteSensingReflectance\": {\n";
    j << "    \"rrs\": " << bands(w.rrs) << ",\n";
    j << "    \"downwellingIrradiance\": " << bands(w.downwelling) << ",\n";
    j << "    \"chromaticity\": [" << Json_Number(rrsXy.x) << ", " << Json_Number(rrsXy.y)
      << "],\n";
    j << "    \"hueAngle\": " << Json_Number(rrsHue) << ",\n";
    j << "    \"forelUle\": " << Forel_Ule_Class(rrsHue) << ",\n";
    j << "    \"note\": \"Rrs = L_w / Ed(0+) per steradian, Ed(0+) the sun's and the sky's "
         "irradiance "
         "just above the surface; chromaticity of Rrs with the CIE 1931 functions, hue angle "
         "about (1/3, 1/3) and Forel-Ule class as van der Woerd and Wernand (2015, Sensors 15, "
         "25663) define them\"\n  },\n";
    j << "  \"radiance\": {\n";
    j << "    \"scattering\": \"" << w.scattering << "\",\n";
    if (w.scattering == "multiple")
        j << "    \"streams\": " << w.streams << ",\n    \"fourierTerms\": " << w.fourierTerms
          << ",\n    \"opticalDepthStep\": " << Json_Number(w.opticalDepthStep)
          << ",\n    \"directions\": " << w.directions
          << ",\n    \"phaseNormalisation\": " << bands(w.phaseNormalisation) << ",\n";
    j << "    \"onceScatteredShare\": " << bands(w.onceShare) << ",\n";
    j << "    \"onceScatteredShareLuminance\": " << Json_Number(w.onceShareLuminance) << "\n  },\n";
    j << Outputs_Json(s, v);
    j << Surroundings_Json(s, v.surroundings);
    j << "  \"stageSeconds\": {\n";
    for (std::size_t i = 0; i < v.stageSeconds.size(); ++i)
        j << "    \"" << v.stageSeconds[i].first << "\": " << Json_Number(v.stageSeconds[i].second)
          << (i + 1 < v.stageSeconds.size() ? "," : "") << "\n";
    j << "  }\n}\n";
    return j.str();
}

namespace {

bool Write_Text(const fs::path& path, const std::string& text) {
    return Write_Whole_File(path.string(), text) == WriteOutcome::Written;
}

// Every stage's parameter file and result in a folder of its own under keep/, so that
// `lakelight X` there gives the same bytes.
bool Keep_Stages(const fs::path& folder, const ViewResult& v) {
    const fs::path here = fs::current_path();
    bool ok = true;
    const auto stage = [&](const std::string& name, const ParamValues& values, auto write) {
        const fs::path dir = folder / "keep" / name;
        fs::create_directories(dir);
        ok = ok && Write_Text(dir / values.layout().paramFile, Parameter_Text(values));
        fs::current_path(dir);
        ok = ok && write();
        fs::current_path(here);
    };
    stage("T", *v.skyValues, [&] { return Write_Sky_Result(v.skyTable); });
    for (const Contribution& c : v.contributions)
        if (c.renderedByMode)
            stage(std::string(1, c.mode), *c.values,
                  [&] { return Write_Image_Result(c.values->layout(), c.planes); });
    if (v.projection)
        stage("P", *v.projectionValues, [&] { return Write_Projection_Result(*v.projection); });
    else
        stage("Q", *v.projectionValues, [&] { return Write_Lookup_Result(*v.lookup); });
    const char* names[3] = {"S-red", "S-green", "S-blue"};
    for (std::size_t ch = 0; ch < 3; ++ch) {
        const FillGrid& f = v.fills[ch];
        ParamValues values(*Layout_Of('S'));
        values.SetInt("rows", f.rows);
        values.SetInt("columns", f.columns);
        // The grid as mode S reads it: the values before the relaxation.
        const SparseImage& sampled = v.Sampled();
        FillGrid before = Fill_Setup(v.mask, v.camera.width, v.camera.height,
                                     ch == 0   ? sampled.red
                                     : ch == 1 ? sampled.green
                                               : sampled.blue,
                                     sampled.hit);
        values.SetReals("values", before.values);
        std::vector<long> flags(f.flags.begin(), f.flags.end());
        values.SetInts("flags", flags);
        double largest = 0;
        for (double x : before.values) largest = std::max(largest, std::fabs(x));
        values.SetReal("tolerance", std::max(v.sampling.tolerance * largest, 1e-300));
        values.SetInt("sweepLimit", v.sampling.sweepLimit);
        stage(names[ch], values, [&] {
            return Write_Fill_Result(f.values, static_cast<long long>(f.rows) * f.columns,
                                     f.converged);
        });
    }
    return ok;
}

}  // namespace

namespace {

// What --exr and --spectra add: view.exr and plan.exr, spectra.nc and spectrum.png.
std::optional<std::string> Write_Extra_Files(const fs::path& folder, const ViewScene& s,
                                             const ViewResult& result, const ViewOptions& options) {
    if (options.exr) {
        if (auto problem = Write_Exr((folder / "view.exr").string(), result.picture, &result.mask))
            return problem;
        std::vector<char> water(result.plan.red.size());
        for (long long r = 0; r < result.plan.rows; ++r)
            for (long long c = 0; c < result.plan.cols; ++c)
                water[static_cast<std::size_t>(r * result.plan.cols + c)] = result.grid.Water(r, c);
        if (auto problem =
                Write_Exr((folder / "plan.exr").string(), Plan_Radiance(s, result), &water))
            return problem;
    }
    if (options.spectra) {
        const double bytes = Spectra_Bytes(result.grid.rows, result.grid.cols);
        if (bytes > 1e9)
            std::fprintf(stderr,
                         "lakelight-view: %s/spectra.nc takes %s (%lld x %lld plan pixels, "
                         "70 bands)\n",
                         options.output.c_str(), Byte_Text(bytes).c_str(), result.grid.rows,
                         result.grid.cols);
        if (auto problem = Write_Spectra((folder / "spectra.nc").string(), s, result))
            return problem;
        if (auto problem = Draw_Spectrum((folder / "spectrum.png").string(), result))
            return problem;
    }
    return std::nullopt;
}

}  // namespace

int Run_View(const std::string& scenePath, const ViewOptions& options) {
    ViewSceneRead read = Read_View_Scene_File(scenePath);
    for (const SceneProblem& p : read.problems)
        std::fprintf(stderr, "%s\n", View_Problem_Line(scenePath, p).c_str());
    if (!read.scene) return 1;
    if (options.exposure) read.scene->exposure = options.exposure;
    const ViewScene& s = *read.scene;
    // On the heap: the result holds several parameter sets of spectral blocks.
    const std::unique_ptr<ViewResult> computed = std::make_unique<ViewResult>();
    ViewResult& result = *computed;
    result.waterLight.keepPixels = options.spectra;
    std::vector<SceneProblem> problems;
    const auto refused = [&] {
        for (const SceneProblem& p : problems)
            std::fprintf(stderr, "%s\n", View_Problem_Line(scenePath, p).c_str());
        return 1;
    };
    const Clock::time_point whole = Clock::now();
    if (!Plan_View(s, result, problems)) return refused();
    // The folder is made and locked only for a scene that will be rendered, and before the
    // long stages: a second run into it is refused at once.
    OutputFolderLock lock;
    if (const std::optional<std::string> problem = lock.Lock(options.output)) {
        std::fprintf(stderr, "lakelight-view: %s\n", Printable_Text(*problem).c_str());
        return 1;
    }
    lock.Remove_Stale_Temporaries();
    if (!Render_Planned_View(s, options.threads, options.progress, whole, result, problems))
        return refused();
    return Write_View_Files(s, result, options);
}

int Write_View_Files(const ViewScene& s, ViewResult& result, const ViewOptions& options) {
    std::erase_if(result.stageSeconds, [](const auto& stage) { return stage.first == "files"; });
    const Clock::time_point start = Clock::now();
    const fs::path folder(options.output);
    try {
        fs::create_directories(folder);
        Write_Image_Png((folder / "plan.png").string(), result.plan);
        for (const Contribution& c : result.contributions)
            Write_Image_Png((folder / (c.name + ".png")).string(), c.planes);
        if (options.keep && !Keep_Stages(fs::absolute(folder), result)) {
            std::fprintf(stderr, "lakelight-view: could not write the stages under %s/keep\n",
                         options.output.c_str());
            return 1;
        }
        if (const std::optional<std::string> problem =
                Write_Extra_Files(folder, s, result, options)) {
            std::fprintf(stderr, "lakelight-view: %s\n", problem->c_str());
            return 1;
        }
        // view.png before view.json: a folder with view.json holds the whole view.
        Write_Image_Png(
            (folder / "view.png").string(), result.picture, nullptr,
            result.exposureGiven ? std::optional<double>(result.exposure) : std::nullopt);
        result.stageSeconds.push_back({"files", Seconds_Since(start)});
        if (!Write_Text(folder / "view.json", View_Json(s, result))) {
            std::fprintf(stderr, "lakelight-view: could not write %s/view.json\n",
                         options.output.c_str());
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lakelight-view: %s\n", error.what());
        return 1;
    }
    // A picture whose completion did not converge is written for a look, and not reported as
    // good.
    std::string unconverged;
    const char* channels[3] = {"red", "green", "blue"};
    for (std::size_t ch = 0; ch < 3; ++ch)
        if (!result.fills[ch].converged)
            unconverged += (unconverged.empty() ? "" : ", ") + std::string(channels[ch]);
    if (!unconverged.empty()) {
        std::fprintf(stderr,
                     "lakelight-view: the completion of the picture (mode S) did not converge in "
                     "%d sweeps to a tolerance of %g (%s); %s/view.png is not complete\n",
                     result.sampling.sweepLimit, result.sampling.tolerance, unconverged.c_str(),
                     options.output.c_str());
        return 1;
    }
    if (options.progress)
        std::fprintf(stderr, "lakelight-view: wrote %s/view.png\n", options.output.c_str());
    return 0;
}
