// The run of the view: refusals first, then every stage in turn, then the files.
#include "view/view_run.h"
#include "core/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "core/alloc.h"
#include "core/console.h"
#include "core/folder_at.h"
#include "core/parallel.h"
#include "picture/picture.h"
#include "view/colour_class.h"
#include "view/output_folder.h"
#include "view/view_estimate.h"
#include "view/view_outputs.h"
#include "view/view_picture.h"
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

bool Plan_View(const ViewScene& s, ViewResult& out, std::vector<SceneProblem>& problems,
               int threads) {
    const Clock::time_point start = Clock::now();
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
    out.mask = Water_Mask(s, out.camera, threads);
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
    if (problems.empty()) Check_Cover(s, out, threads);
    out.planSeconds = Seconds_Since(start);
    return problems.empty();
}

std::vector<SceneProblem> Check_View(const ViewScene& s) {
    const std::unique_ptr<ViewResult> planned = std::make_unique<ViewResult>();
    std::vector<SceneProblem> problems;
    if (Plan_View(s, *planned, problems)) problems = Picture_Problems(s, *planned);
    return problems;
}

std::vector<SceneProblem> Picture_Problems(const ViewScene& s, const ViewResult& v) {
    std::vector<SceneProblem> problems;
    const PictureChecks& c = v.checks;
    if (c.uncoveredWater > 0) {
        const SamplingOverrides& o = s.sampling;
        const std::string key = o.pixelsPerUnit               ? "sampling.pixelsPerUnit"
                                : o.sampleStep                ? "sampling.sampleStep"
                                : s.shape == WaterShape::Lake ? "water.radius"
                                                              : "water.width";
        problems.push_back(
            {key, s.Line(key),
             "the plan of " + std::to_string(v.grid.rows) + " x " + std::to_string(v.grid.cols) +
                 " pixels leaves " + std::to_string(c.uncoveredWater) + " of the picture's " +
                 std::to_string(c.waterPixels) +
                 " water pixels without a plan pixel on the water around their point; give a "
                 "finer plan"});
    }
    if (c.nonFinitePlan > 0 || c.nonFinitePicture > 0) {
        const long long w = v.camera.width;
        std::string what = std::to_string(c.nonFinitePlan) + " values of the plan and " +
                           std::to_string(c.nonFinitePicture) +
                           " of the picture are not finite numbers";
        if (c.firstNonFinite >= 0)
            what += " (the first at picture row " + std::to_string(c.firstNonFinite / w) +
                    ", column " + std::to_string(c.firstNonFinite % w) + ")";
        problems.push_back({"", 0, what});
    }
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
void Sum_Plan(ViewResult& out, int threads) {
    out.plan.Resize(out.grid.rows, out.grid.cols);
    constexpr std::size_t grain = std::size_t{1} << 16;
    Parallel_For(out.plan.red.size(), threads, grain, [&](std::size_t begin, std::size_t end) {
        for (const Contribution& c : out.contributions)
            for (std::size_t k = begin; k < end; ++k) {
                out.plan.red[k] += c.planes.red[k];
                out.plan.green[k] += c.planes.green[k];
                out.plan.blue[k] += c.planes.blue[k];
            }
    });
}

}  // namespace

bool Compute_Planned_View(const ViewScene& s, int threads, bool progress, ViewResult& out,
                          std::vector<SceneProblem>& problems, Incomplete incomplete) {
    const Clock::time_point whole = Clock::now();
    if (incomplete == Incomplete::Refuse && out.checks.uncoveredWater > 0) {
        problems = Picture_Problems(s, out);
        return false;
    }
    out.stageSeconds.push_back({"plan", out.planSeconds});
    // The progress line's stages: the sky, each mode's render, the water light, the water's
    // clarity, the plan and the picture.
    const auto rendered = std::count_if(out.contributions.begin(), out.contributions.end(),
                                        [](const Contribution& c) { return c.renderedByMode; });
    StageClock clock(progress, static_cast<int>(rendered) + 5, out);
    clock.Start("sky (mode T)");
    out.skyTable = Sky_Table(*out.skyValues, threads);
    clock.Done("sky (T)");
    clock.Start("");
    out.surroundings = Make_View_Surroundings(s, out.grid, out.skyTable, threads);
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
    Sum_Plan(out, threads);
    clock.Done("plan sum");
    clock.Start("picture");
    Form_Picture(s, out, threads);
    const NonFiniteValues plan = Non_Finite_Values(out.plan, threads);
    const NonFiniteValues picture = Non_Finite_Values(out.picture, threads);
    out.checks.nonFinitePlan = plan.count;
    out.checks.nonFinitePicture = picture.count;
    out.checks.firstNonFinite = picture.first;
    Set_Exposure(s, out, threads);
    clock.Done("picture");
    out.stageSeconds.push_back({"whole", out.planSeconds + Seconds_Since(whole)});
    if (incomplete == Incomplete::Refuse && !out.checks.Complete()) {
        problems = Picture_Problems(s, out);
        return false;
    }
    return true;
}

bool Compute_View(const ViewScene& s, int threads, bool progress, ViewResult& out,
                  std::vector<SceneProblem>& problems, Incomplete incomplete) {
    if (!Plan_View(s, out, problems, threads)) return false;
    return Compute_Planned_View(s, threads, progress, out, problems, incomplete);
}

// ---- Files

namespace {

// A linear RGB image as the 8-bit sRGB picture of its PNG, with the automatic exposure of
// lakelight-png or with the luminance `white` mapped to white, on `threads` threads (the
// same bytes for any number of them).
Picture Image_Picture(const Planes& p, int threads, std::optional<double> white = std::nullopt) {
    return Srgb_Picture(p.rows, p.cols, p.red, p.green, p.blue, white, nullptr, threads);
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
    j << "    \"skyTable\": [" << m.skyRows << ", " << m.skyColumns << "],\n";
    j << "    \"planSize\": [" << v.grid.rows << ", " << v.grid.cols << "]\n  },\n";
    // What was found incomplete: all 0 unless --allow-incomplete wrote the picture anyway.
    const PictureChecks& checks = v.checks;
    j << "  \"pictureChecks\": {\"waterPixels\": " << checks.waterPixels
      << ", \"uncoveredWaterPixels\": " << checks.uncoveredWater
      << ", \"nonFinitePlanValues\": " << checks.nonFinitePlan
      << ", \"nonFinitePictureValues\": " << checks.nonFinitePicture << "},\n";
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

// The line of a file that could not be written, with the system's reason (errno).
std::string Cannot_Write(const std::string& path) {
    return path + ": cannot write the file (" + std::strerror(errno) + ")";
}

// The folder `name` below the open folder `parent` (`shown` its path as the user gave it),
// made when missing and entered without following a symbolic link; -1 with the problem
// when it cannot be.
int Keep_Folder(int parent, const char* name, const std::string& shown, std::string& problem) {
    const int folder = Make_Folder_Below(parent, name);
    if (folder < 0)
        problem =
            shown + ": cannot open the folder (" +
            (Is_Link_At(parent, name) ? std::string("a symbolic link, not followed; remove it")
                                      : std::string(std::strerror(errno))) +
            ")";
    return folder;
}

// Every stage's parameter file and result in a folder of its own under keep/, so that
// `lakelight X` there gives the same bytes. keep and keep/<mode> are entered without
// following a symbolic link (a link planted there is refused), and each file is written
// whole and renamed over its name, which replaces a link planted at it instead of following
// it. The problem when a stage cannot be kept.
std::optional<std::string> Keep_Stages(const std::string& output, const ViewResult& v) {
    const int here = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::string problem =
        here < 0 ? "the working folder: cannot open it (" + std::string(std::strerror(errno)) + ")"
                 : "";
    const int folder = ::open(output.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (problem.empty() && folder < 0)
        problem = output + ": cannot open the output folder (" + std::strerror(errno) + ")";
    const int keep = problem.empty() ? Keep_Folder(folder, "keep", output + "/keep", problem) : -1;
    const auto stage = [&](const std::string& name, const ParamValues& values, auto write) {
        if (!problem.empty()) return;
        const int dir = Keep_Folder(keep, name.c_str(), output + "/keep/" + name, problem);
        if (dir < 0) return;
        // The engine's writers write into the working folder.
        const std::string shown = output + "/keep/" + name + "/";
        const Layout& layout = values.layout();
        if (::fchdir(dir) != 0)
            problem = output + "/keep/" + name + ": cannot enter the folder (" +
                      std::strerror(errno) + ")";
        else if (!Write_Text(layout.paramFile, Parameter_Text(values)))
            problem = Cannot_Write(shown + layout.paramFile);
        else if (!write())
            problem = Cannot_Write(shown + layout.result.files[0].name);
        if (::fchdir(here) != 0 && problem.empty())
            problem = "the working folder: cannot return to it (" +
                      std::string(std::strerror(errno)) + ")";
        ::close(dir);
    };
    stage("T", *v.skyValues, [&] { return Write_Sky_Result(v.skyTable); });
    for (const Contribution& c : v.contributions)
        if (c.renderedByMode)
            stage(std::string(1, c.mode), *c.values,
                  [&] { return Write_Image_Result(c.values->layout(), c.planes); });
    for (const int fd : {keep, folder, here})
        if (fd >= 0) ::close(fd);
    if (problem.empty()) return std::nullopt;
    return problem;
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
        if (auto problem = Draw_Spectrum((folder / "spectrum.png").string(), s, result))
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
    const Incomplete incomplete = options.allowIncomplete ? Incomplete::Allow : Incomplete::Refuse;
    const auto refused = [&] {
        // An incomplete picture: nothing written, unless the user allows it.
        const bool incompletePicture = !result.checks.Complete();
        for (SceneProblem& p : problems) {
            if (incompletePicture)
                p.what += "; nothing is written (--allow-incomplete writes it all the same)";
            std::fprintf(stderr, "%s\n", View_Problem_Line(scenePath, p).c_str());
        }
        return 1;
    };
    if (!Plan_View(s, result, problems, options.threads)) return refused();
    // A plan that leaves the picture's water uncovered is refused before the folder is made.
    if (incomplete == Incomplete::Refuse && result.checks.uncoveredWater > 0) {
        problems = Picture_Problems(s, result);
        return refused();
    }
    const std::string warning =
        Long_View_Warning(result, Estimate_View(s, result, options.threads), options.threads);
    if (!warning.empty()) std::fprintf(stderr, "lakelight-view: warning: %s\n", warning.c_str());
    // The folder is made and locked only for a scene that will be rendered, and before the
    // long stages: a second run into it is refused at once.
    OutputFolderLock lock;
    // A run refused from here on leaves the folder as it was: what the lock made is removed.
    if (const std::optional<std::string> problem = lock.Lock(options.output)) {
        lock.Remove_What_Lock_Made();
        std::fprintf(stderr, "lakelight-view: %s\n", Printable_Text(*problem).c_str());
        return 1;
    }
    lock.Remove_Stale_Temporaries();
    if (!Compute_Planned_View(s, options.threads, options.progress, result, problems, incomplete)) {
        lock.Remove_What_Lock_Made();
        return refused();
    }
    // An incomplete picture the user allows: said, and its figures in view.json.
    for (SceneProblem p : Picture_Problems(s, result)) {
        p.what = (p.key.empty() ? "" : p.key + ": ") + p.what +
                 " (written, as --allow-incomplete asks; see pictureChecks in view.json)";
        p.key = "warning";
        std::fprintf(stderr, "%s\n", View_Problem_Line(scenePath, p).c_str());
    }
    const int status = Write_View_Files(s, result, options);
    if (status != 0) lock.Remove_What_Lock_Made();
    return status;
}

int Write_View_Files(const ViewScene& s, ViewResult& result, const ViewOptions& options) {
    std::erase_if(result.stageSeconds, [](const auto& stage) { return stage.first == "files"; });
    const Clock::time_point start = Clock::now();
    const fs::path folder(options.output);
    try {
        fs::create_directories(folder);
        if (options.keep)
            if (const std::optional<std::string> problem = Keep_Stages(options.output, result)) {
                std::fprintf(stderr, "lakelight-view: %s\n", Printable_Text(*problem).c_str());
                return 1;
            }
        if (const std::optional<std::string> problem =
                Write_Extra_Files(folder, s, result, options)) {
            std::fprintf(stderr, "lakelight-view: %s\n", problem->c_str());
            return 1;
        }
        // The PNGs made together, view.png the last of them, and view.json after it: a
        // folder with view.json holds the whole view.
        std::vector<Picture> pictures;
        pictures.reserve(result.contributions.size() + 2);
        pictures.push_back(Image_Picture(result.plan, options.threads));
        std::vector<std::string> names = {"plan.png"};
        for (const Contribution& c : result.contributions) {
            pictures.push_back(Image_Picture(c.planes, options.threads));
            names.push_back(c.name + ".png");
        }
        pictures.push_back(Image_Picture(
            result.picture, options.threads,
            result.exposureGiven ? std::optional<double>(result.exposure) : std::nullopt));
        names.push_back("view.png");
        std::vector<PngFile> files;
        for (std::size_t k = 0; k < pictures.size(); ++k)
            files.push_back({(folder / names[k]).string(), &pictures[k]});
        Write_Pngs(files, options.threads);
        result.stageSeconds.push_back({"files", Seconds_Since(start)});
        if (!Write_Text(folder / "view.json", View_Json(s, result))) {
            std::fprintf(stderr, "lakelight-view: %s\n",
                         Printable_Text(Cannot_Write((folder / "view.json").string())).c_str());
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lakelight-view: %s\n", error.what());
        return 1;
    }
    if (options.progress)
        std::fprintf(stderr, "lakelight-view: wrote %s/view.png\n", options.output.c_str());
    return 0;
}
