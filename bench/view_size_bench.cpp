// The view at any size: lakelight-view on the water of examples/lake-view with lakes of
// radius 25, 300 and 1000 m (the eye 2 m above the water and 5 m beyond the shore, looking
// at the water 22 m away) at 800 x 600, 1920 x 1080 and 3840 x 2160 pixels, each run a
// process of its own on every core: each stage's time (view.json's stageSeconds), the wall
// and CPU time and the peak memory (the child's maximum resident set). Then the growth
// exponents of the time with the picture's pixels and with the plan's, the memory a picture
// pixel holds, the 1920 x 1080 view on one thread against every core (the best of three
// each, the same bytes), and the lake of 100 m against the one of 500 m on the same picture;
// on one thread the stages against the picture's pixels and against the plan's. Last,
// modes E and M on the plans of those two lakes (single scattering's values), on one core: their
// time a sample.
//
//   build/release/bin/view_size_bench [--skip-modes]
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "view/view_run.h"

namespace {

namespace fs = std::filesystem;

const std::string sourceDir = LAKELIGHT_SOURCE_DIR;

std::string Read_File(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The bundled view's scene with its data named from anywhere and the lines that start with
// each pair's first text replaced by its second.
std::string Scene_Text(const std::vector<std::pair<std::string, std::string>>& edits) {
    std::string text = Read_File(sourceDir + "/examples/lake-view/scene.toml");
    for (std::size_t at = 0; (at = text.find("\"../../data/", at)) != std::string::npos;)
        text.replace(at, 12, "\"" + sourceDir + "/data/");
    std::istringstream lines(text);
    std::string line, out;
    while (std::getline(lines, line)) {
        for (const auto& [start, replacement] : edits)
            if (line.rfind(start, 0) == 0) line = replacement;
        out += line + "\n";
    }
    return out;
}

std::string Lake_Scene(int radius, int width, int height) {
    const std::string r = std::to_string(radius);
    return Scene_Text(
        {{"radius =", "radius = " + r + ".0"},
         {"position =", "position = [-" + std::to_string(radius + 5) + ".0, 0.0, 2.0]"},
         {"lookAt =", "lookAt = [" + std::to_string(17 - radius) + ".0, 0.0]"},
         {"width =", "width = " + std::to_string(width)},
         {"height =", "height = " + std::to_string(height)}});
}

struct ChildRun {
    bool ok = false;
    double wall = 0, cpu = 0;
    double peakBytes = 0;
};

// Runs `args` as a process of its own in `folder`, on one core when `oneCore`.
ChildRun Run_Child(const std::vector<std::string>& args, const fs::path& folder, bool oneCore) {
    std::fflush(stdout);  // nothing of ours left for the child to write
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (oneCore) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(static_cast<int>(::sched_getcpu()), &one);
            ::sched_setaffinity(0, sizeof one, &one);
        }
        if (::chdir(folder.c_str()) != 0) ::_exit(127);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::freopen("/dev/null", "r", stdin);
        std::freopen("child.out", "w", stdout);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ChildRun run;
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return run;
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    run.peakBytes = 1024.0 * static_cast<double>(usage.ru_maxrss);
    run.ok = WIFEXITED(status);
    return run;
}

// view.json's stageSeconds, in their order.
std::vector<std::pair<std::string, double>> Stage_Seconds(const fs::path& json) {
    const std::string text = Read_File(json);
    std::vector<std::pair<std::string, double>> stages;
    std::size_t at = text.find("\"stageSeconds\": {");
    if (at == std::string::npos) return stages;
    const std::size_t end = text.find('}', at);
    at = text.find('\n', at);
    while (at != std::string::npos && at < end) {
        const std::size_t open = text.find('"', at), close = text.find('"', open + 1);
        if (open == std::string::npos || open > end) break;
        stages.push_back({text.substr(open + 1, close - open - 1),
                          std::strtod(text.c_str() + close + 2, nullptr)});
        at = text.find('\n', close);
    }
    return stages;
}

// view.json's planSize: the plan's pixels.
double Plan_Pixels(const fs::path& json) {
    const std::string text = Read_File(json);
    const std::size_t at = text.find("\"planSize\": [");
    if (at == std::string::npos) return 0;
    char* end = nullptr;
    const double rows = std::strtod(text.c_str() + at + 13, &end);
    return rows * std::strtod(end + 1, nullptr);
}

struct ViewRun {
    int radius = 0, width = 0, height = 0, threads = 0;
    ChildRun child;
    std::vector<std::pair<std::string, double>> stages;
    double planPixels = 0;
    std::string picture;  // view.png's bytes
    double Stage(const std::string& name) const {
        for (const auto& [stage, seconds] : stages)
            if (stage == name) return seconds;
        return 0;
    }
    // The whole run as view.json times it: the stages and the files.
    double Timed() const { return Stage("whole") + Stage("files"); }
    double Pixels() const { return static_cast<double>(width) * height; }
};

const fs::path workFolder =
    fs::temp_directory_path() / ("view_size_bench_" + std::to_string(::getpid()));

ViewRun Run_View_Once(int radius, int width, int height, int threads) {
    ViewRun run{radius, width, height, threads, {}, {}, 0, {}};
    char name[64];
    std::snprintf(name, sizeof name, "R%d_%dx%d_%d", radius, width, height, threads);
    const fs::path folder = workFolder / name;
    fs::create_directories(folder);
    std::ofstream(folder / "scene.toml") << Lake_Scene(radius, width, height);
    run.child = Run_Child(
        {LAKELIGHT_VIEW_BINARY, "scene.toml", "-o", "out", "--threads", std::to_string(threads)},
        folder, false);
    run.stages = Stage_Seconds(folder / "out" / "view.json");
    run.planPixels = Plan_Pixels(folder / "out" / "view.json");
    run.picture = Read_File(folder / "out" / "view.png");
    return run;
}

void Print_Run(const ViewRun& r) {
    std::printf("R = %4d m, %4d x %4d, %2d threads: wall %7.3f s, CPU %7.2f s, peak %7.1f MB |",
                r.radius, r.width, r.height, r.threads, r.child.wall, r.child.cpu,
                r.child.peakBytes / 1e6);
    for (const auto& [stage, seconds] : r.stages) std::printf(" %s %.3f", stage.c_str(), seconds);
    std::printf("\n");
    std::fflush(stdout);
}

double Exponent(double a, double b, double sizeA, double sizeB) {
    return std::log(b / a) / std::log(sizeB / sizeA);
}

// Modes E and M on the plan of a lake of `radius`, with the values the view lays out for
// them (single scattering), on one core: seconds a sample.
void Scattering_Modes(int radius) {
    const std::string text = Lake_Scene(radius, 1920, 1080);
    ViewSceneRead read = Read_View_Scene(text, sourceDir + "/examples/lake-view/scene.toml");
    if (!read.scene) return;
    ViewScene scene = *read.scene;
    scene.radiance.scattering = Scattering::Single;
    const std::unique_ptr<ViewResult> planned = std::make_unique<ViewResult>();
    std::vector<SceneProblem> problems;
    if (!Plan_View(scene, *planned, problems)) return;
    for (const Contribution& c : planned->contributions) {
        if (!c.values || (c.mode != 'E' && c.mode != 'M')) continue;
        const fs::path folder =
            workFolder / ("mode" + std::string(1, c.mode) + std::to_string(radius));
        fs::create_directories(folder);
        std::ofstream(folder / c.values->layout().paramFile) << Parameter_Text(*c.values);
        const ChildRun run = Run_Child({LAKELIGHT_BINARY, std::string(1, c.mode)}, folder, true);
        double samples = 1;
        for (const char* last : {"samplesX", "samplesY", "samplesZ"})
            samples *= static_cast<double>(c.values->Int(last)) + 1;
        std::printf(
            "mode %c, R = %3d m, plan %lld x %lld, %.3g samples, one core: %.2f s, %.2f us "
            "a sample\n",
            c.mode, radius, planned->grid.rows, planned->grid.cols, samples, run.wall,
            1e6 * run.wall / samples);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool skipModes = argc > 1 && std::strcmp(argv[1], "--skip-modes") == 0;
    const int threads = std::max(1, static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)));
    std::printf("lakelight-view on the water of examples/lake-view, one process a run\n");
    const int radii[] = {25, 300, 1000};
    const std::pair<int, int> sizes[] = {{800, 600}, {1920, 1080}, {3840, 2160}};
    std::map<std::pair<int, int>, ViewRun> runs;  // (radius, width)
    for (const int radius : radii)
        for (const auto& [width, height] : sizes) {
            const ViewRun run = Run_View_Once(radius, width, height, threads);
            Print_Run(run);
            runs[{radius, width}] = run;
        }
    std::printf(
        "\ngrowth with the picture's pixels (800 x 600 -> 3840 x 2160), per lake: time "
        "exponent, 3840 x 2160 over 1920 x 1080, memory a picture pixel above 800 x 600\n");
    for (const int radius : radii) {
        const ViewRun &small = runs[{radius, 800}], &mid = runs[{radius, 1920}],
                      &large = runs[{radius, 3840}];
        std::printf(
            "  R = %4d m: exponent %.2f, 4K / 1080p %.2f, %.1f bytes a pixel\n", radius,
            Exponent(small.Timed(), large.Timed(), small.Pixels(), large.Pixels()),
            large.Timed() / mid.Timed(),
            (large.child.peakBytes - small.child.peakBytes) / (large.Pixels() - small.Pixels()));
    }
    const char* pictureStages[] = {"picture", "files", "whole"};
    std::printf("  per stage, R = 25 m, time exponent with the picture's pixels:");
    for (const char* stage : pictureStages)
        std::printf(" %s %.2f", stage,
                    Exponent(runs[{25, 800}].Stage(stage), runs[{25, 3840}].Stage(stage),
                             runs[{25, 800}].Pixels(), runs[{25, 3840}].Pixels()));
    std::printf(
        "\ngrowth with the plan's pixels (R = 25 -> 1000 m), per picture size: time "
        "exponent of the whole and of the water light\n");
    for (const auto& [width, height] : sizes) {
        const ViewRun &small = runs[{25, width}], &large = runs[{1000, width}];
        const std::string light = "water light (all orders)";
        std::printf(
            "  %4d x %4d: plan %.0f -> %.0f pixels, whole %.2f, water light %.2f\n", width, height,
            small.planPixels, large.planPixels,
            Exponent(small.Timed(), large.Timed(), small.planPixels, large.planPixels),
            Exponent(small.Stage(light), large.Stage(light), small.planPixels, large.planPixels));
    }
    // One thread against every core at 1920 x 1080, the best of three runs each (taken in
    // turn, so that both see the same load), and the lakes of 100 and 500 m.
    ViewRun one, all;
    for (int round = 0; round < 3; ++round) {
        const ViewRun single = Run_View_Once(25, 1920, 1080, 1);
        const ViewRun every = Run_View_Once(25, 1920, 1080, threads);
        Print_Run(single);
        Print_Run(every);
        if (round == 0 || single.Timed() < one.Timed()) one = single;
        if (round == 0 || every.Timed() < all.Timed()) all = every;
    }
    std::printf(
        "  1920 x 1080, R = 25 m, best of 3: %d threads %.2f times faster than one "
        "(view.json's stages and files: %.3f s against %.3f s), view.png %s\n",
        threads, one.Timed() / all.Timed(), all.Timed(), one.Timed(),
        one.picture == all.picture ? "the same bytes" : "DIFFERENT BYTES");
    for (const auto& [stage, seconds] : one.stages)
        std::printf("    %-26s %7.3f s on one thread, %7.3f s on %d (%.1f times)\n", stage.c_str(),
                    seconds, all.Stage(stage), threads,
                    all.Stage(stage) > 0 ? seconds / all.Stage(stage) : 0.0);
    const ViewRun r100 = Run_View_Once(100, 1920, 1080, threads);
    const ViewRun r500 = Run_View_Once(500, 1920, 1080, threads);
    Print_Run(r100);
    Print_Run(r500);
    std::printf("  1920 x 1080: R = 500 m in %.2f times the time of R = 100 m\n",
                r500.Timed() / r100.Timed());
    // On one thread, where the load of other work shares no cores: the picture's stages
    // against its pixels (R = 25 m), the plan's against its pixels (800 x 600).
    std::printf("\non one thread: the picture's stages with its pixels, R = 25 m\n");
    std::vector<ViewRun> bySize, byLake;
    for (const auto& [width, height] : sizes) {
        bySize.push_back(Run_View_Once(25, width, height, 1));
        Print_Run(bySize.back());
    }
    for (const char* stage : {"plan", "picture", "files"})
        std::printf(
            "  %-8s exponent %.2f (800 x 600 -> 1920 x 1080), %.2f (-> 3840 x 2160); "
            "%.3g us a pixel at 3840 x 2160\n",
            stage,
            Exponent(bySize[0].Stage(stage), bySize[1].Stage(stage), bySize[0].Pixels(),
                     bySize[1].Pixels()),
            Exponent(bySize[1].Stage(stage), bySize[2].Stage(stage), bySize[1].Pixels(),
                     bySize[2].Pixels()),
            1e6 * bySize[2].Stage(stage) / bySize[2].Pixels());
    std::printf("on one thread: the plan's stages with its pixels, 800 x 600\n");
    for (const int radius : radii) {
        byLake.push_back(Run_View_Once(radius, 800, 600, 1));
        Print_Run(byLake.back());
    }
    for (const char* stage : {"water light (all orders)", "sky reflection", "files", "whole"})
        std::printf(
            "  %-26s exponent %.2f (R = 25 -> 300 m), %.2f (-> 1000 m); %.3g us a plan "
            "pixel at R = 1000 m\n",
            stage,
            Exponent(byLake[0].Stage(stage), byLake[1].Stage(stage), byLake[0].planPixels,
                     byLake[1].planPixels),
            Exponent(byLake[1].Stage(stage), byLake[2].Stage(stage), byLake[1].planPixels,
                     byLake[2].planPixels),
            1e6 * byLake[2].Stage(stage) / byLake[2].planPixels);
    if (!skipModes)
        for (const int radius : {100, 500}) Scattering_Modes(radius);
    fs::remove_all(workFolder);
    return 0;
}
