// What the surface, the sky and the shore cost the view: examples/lake-view (800 x 600) as it
// was before them (a calm mirror under mode T's clear sky, no bank), as bundled (a breeze of
// 3 m/s with its ripples and a bank of trees), with the slopes averaged only (no ripples), and
// examples/windy-lake and examples/overcast-lake; the views run in turn seven times on every
// core, the fastest run of each stage and of the whole (the files aside) printed, and the
// whole's growth over the view before.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "view/view_run.h"

namespace {

using StageTimes = std::vector<std::pair<std::string, double>>;

constexpr int runs = 7;

// Every view of `scenes` run `runs` times in turn (one run of each, then the next round), so
// that a change of the machine's load falls on all of them alike; each stage's fastest run.
bool Fastest_Runs(const std::vector<const ViewScene*>& scenes, int threads,
                  std::vector<StageTimes>& best) {
    std::vector<std::vector<std::string>> order(scenes.size());
    std::vector<std::map<std::string, double>> fastest(scenes.size());
    for (int run = 0; run < runs; ++run)
        for (std::size_t v = 0; v < scenes.size(); ++v) {
            const std::unique_ptr<ViewResult> result = std::make_unique<ViewResult>();
            std::vector<SceneProblem> problems;
            if (!Compute_View(*scenes[v], threads, false, *result, problems)) return false;
            for (const auto& [stage, seconds] : result->stageSeconds) {
                if (!fastest[v].count(stage)) {
                    order[v].push_back(stage);
                    fastest[v][stage] = seconds;
                }
                fastest[v][stage] = std::min(fastest[v][stage], seconds);
            }
        }
    best.assign(scenes.size(), {});
    for (std::size_t v = 0; v < scenes.size(); ++v)
        for (const std::string& stage : order[v]) best[v].push_back({stage, fastest[v][stage]});
    return true;
}

double Whole(const StageTimes& times) {
    for (const auto& [stage, seconds] : times)
        if (stage == "whole") return seconds;
    return 0;
}

std::optional<ViewScene> Example(const std::string& name) {
    const std::string path =
        std::string(LAKELIGHT_SOURCE_DIR) + "/examples/" + name + "/scene.toml";
    ViewSceneRead read = Read_View_Scene_File(path);
    for (const SceneProblem& p : read.problems)
        std::fprintf(stderr, "%s\n", Describe_Problem(path, p).c_str());
    return std::move(read.scene);
}

}  // namespace

int main() {
    const std::optional<ViewScene> bundled = Example("lake-view");
    const std::optional<ViewScene> windy = Example("windy-lake");
    const std::optional<ViewScene> overcast = Example("overcast-lake");
    if (!bundled || !windy || !overcast) return 1;
    ViewScene before = *bundled;
    before.surface = SurfaceSettings{};
    before.shore = ShoreSettings{};
    ViewScene averaged = *bundled;
    averaged.surface.ripples = false;
    const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const std::pair<const char*, const ViewScene*> views[] = {
        {"lake-view before: calm, clear sky, no bank", &before},
        {"lake-view as bundled: wind 3 m/s, ripples, bank 8 m", &*bundled},
        {"lake-view, the slopes averaged (ripples = false)", &averaged},
        {"windy-lake: wind 8 m/s, the sun ahead, ripples", &*windy},
        {"overcast-lake: calm, overcast, bank 8 m", &*overcast}};
    std::vector<const ViewScene*> scenes;
    for (const auto& [label, scene] : views) scenes.push_back(scene);
    std::vector<StageTimes> times;
    if (!Fastest_Runs(scenes, threads, times)) return 1;
    const double first = Whole(times.front());
    for (std::size_t v = 0; v < scenes.size(); ++v) {
        std::printf("%s (800 x 600, %d threads, fastest of %d, the views in turn)\n",
                    views[v].first, threads, runs);
        for (const auto& [stage, seconds] : times[v])
            std::printf("  %-32s %8.3f s\n", stage.c_str(), seconds);
        std::printf("  %-32s %+7.1f %%\n", "whole against before",
                    100 * (Whole(times[v]) / first - 1));
    }
    return 0;
}
