// lakelight-scene: named scene files to and from the engine's positional parameter files.
//
//   lakelight-scene build scene.toml [-o folder]   writes the mode's parameter file
//   lakelight-scene explain MODE [file]            prints a parameter file as a scene file
//   lakelight-scene spline-source [folder]         mode P's result as mode S's grid
//   lakelight-scene docs                           prints docs/file-formats.md
//   lakelight-scene water scene.toml [-p plot.png]  prints the [water] table's spectra as CSV
//                                                  and draws them
//
// Unlike the engine, this tool ends with the usual statuses: 0 when it did its work, 1 on
// any problem.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "core/console.h"
#include "core/input_file.h"
#include "core/parallel.h"
#include "core/whole_file.h"
#include "lakelight_version.h"
#include "modes/modes.h"
#include "scene/scene.h"
#include "scene/scene_internal.h"
#include "scene/scene_water.h"
#include "scene/water_plot.h"
#include "view/view_scene.h"

namespace {

namespace fs = std::filesystem;

constexpr int statusDone = 0;
constexpr int statusProblem = 1;

// "scene.toml:12: warning: samplesX = 100 ..." for each warning; true when there was one.
bool Print_Warnings(const std::string& file, const std::vector<SceneProblem>& warnings,
                    bool strict) {
    for (SceneProblem warning : warnings) {
        warning.what = (warning.key.empty() ? "" : warning.key + " ") + warning.what;
        warning.key = strict ? "refused under --strict" : "warning";
        std::cerr << Printable_Text(Describe_Problem(file, warning)) << "\n";
    }
    return !warnings.empty();
}

int Build_Command(const std::string& scenePath, const std::string& folder, bool strict) {
    const SceneBuild build = Build_Scene_File(scenePath);
    for (const SceneProblem& problem : build.problems)
        std::cerr << Printable_Text(Describe_Problem(scenePath, problem)) << "\n";
    if (!build.values) return statusProblem;
    if (Print_Warnings(scenePath, build.warnings, strict) && strict) return statusProblem;
    const std::string text = Format_Parameter_Text(*build.values);
    const Layout& layout = *build.layout;
    if (!fs::is_directory(folder)) {
        std::cerr << "lakelight-scene: there is no folder " << folder << "\n";
        return statusProblem;
    }
    if (Write_Whole_File((fs::path(folder) / layout.paramFile).string(), text) !=
        WriteOutcome::Written) {
        std::cerr << "lakelight-scene: cannot write "
                  << (fs::path(folder) / layout.paramFile).string() << "\n";
        return statusProblem;
    }
    long long count = 0;
    for (std::size_t i = 0; i < layout.items.size(); ++i)
        count += build.values->Count(static_cast<int>(i));
    std::cout << "wrote " << (fs::path(folder) / layout.paramFile).string() << " (mode "
              << layout.mode << ", " << count << " values)\n";
    const std::string warning = Long_Run_Warning(*build.values, Thread_Count());
    if (!warning.empty()) std::cerr << "lakelight-scene: warning: " << warning << "\n";
    return statusDone;
}

int Explain_Command(const std::string& mode, std::string file, bool strict) {
    const Layout* layout = mode.size() == 1 ? Layout_Of(mode[0]) : nullptr;
    if (layout == nullptr) {
        std::cerr << "lakelight-scene: no mode \"" << Printable_Text(mode) << "\" (the modes are "
                  << Mode_List() << ")\n";
        return statusProblem;
    }
    if (file.empty()) file = layout->paramFile;
    std::string text;
    if (const std::optional<std::string> problem = Read_Input_File(file, text)) {
        std::cerr << "lakelight-scene: " << Printable_Text(*problem) << "\n";
        return statusProblem;
    }
    ParamValues values(*layout);
    std::optional<Rejection> rejection;
    {
        std::string buffer = text + " ";  // fmemopen wants a buffer of at least one byte
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(
            ::fmemopen(buffer.data(), buffer.size(), "r"), std::fclose);
        rejection = Read_Layout(in.get(), *layout, values);
    }
    const std::optional<PartialToken> partial = Find_Partial_Token(text, values, rejection);
    if (rejection) {
        std::cerr << Printable_Text(file + ": " + Describe(*layout, *rejection)) << "\n";
        if (partial)
            std::cerr << Printable_Text(file + ": " + Describe_Partial_Token(*layout, *partial))
                      << "\n";
        return statusProblem;
    }
    std::vector<std::string> notes;
    if (partial) notes.push_back(Describe_Partial_Token(*layout, *partial));
    const ModeEntry* entry = Find_Mode(layout->mode);
    if (entry && entry->check)
        if (const std::optional<Rejection> refused = entry->check(values))
            notes.push_back("the engine refuses this file: " + Describe(*layout, *refused));
    const std::vector<SceneProblem> warnings = Scene_Warnings(values);
    for (const SceneProblem& warning : warnings) notes.push_back(warning.key + " " + warning.what);
    std::cout << Explain_Scene(values, file, notes);
    for (std::size_t i = 0; i < notes.size() - warnings.size(); ++i)
        std::cerr << Printable_Text(file + ": " + notes[i]) << "\n";
    const bool warned = Print_Warnings(file, warnings, strict);
    return notes.size() > warnings.size() || (warned && strict) ? statusProblem : statusDone;
}

// Writes SplineSource.txt in `folder` from mode P's files there.
int Spline_Source_Command(const std::string& folder, const SplineSourceOptions& options) {
    const fs::path pre = fs::path(folder) / Layout_Of('P')->paramFile;
    const fs::path dest = fs::path(folder) / Layout_Of('P')->resultFile;
    std::string preText, destText;
    std::optional<std::string> unread = Read_Input_File(pre, preText);
    if (!unread) {
        unread = Read_Input_File(dest, destText);
        if (unread) *unread += "; run lakelight P in that folder first";
    }
    if (unread) {
        std::cerr << "lakelight-scene: " << Printable_Text(*unread) << "\n";
        return statusProblem;
    }
    std::string source;
    if (const std::optional<std::string> problem =
            Spline_Source_Text(preText, destText, options, source)) {
        std::cerr << "lakelight-scene: " << *problem << "\n";
        return statusProblem;
    }
    const std::string name = Layout_Of('S')->paramFile;
    if (Write_Whole_File((fs::path(folder) / name).string(), source) != WriteOutcome::Written) {
        std::cerr << "lakelight-scene: cannot write " << (fs::path(folder) / name).string() << "\n";
        return statusProblem;
    }
    std::cout << "wrote " << (fs::path(folder) / name).string() << " (mode S, channel "
              << options.channel << " of " << dest.filename().string() << ")\n";
    return statusDone;
}

int Water_Command(const std::string& scenePath, const std::string& plotPath) {
    std::string text;
    WaterSceneRead read;
    if (const std::optional<std::string> problem = Read_Input_File(scenePath, text))
        read.problems.push_back({"", 0, *problem});
    else
        read = Read_Scene_Water(text, scenePath);
    for (const SceneProblem& problem : read.problems)
        std::cerr << Printable_Text(Describe_Problem(scenePath, problem)) << "\n";
    if (!read.body || !read.problems.empty()) return statusProblem;
    const std::string csv = Water_Csv(*read.body);
    std::cout << csv;
    if (plotPath.empty()) return statusDone;
    if (const std::optional<std::string> problem = Draw_Water_Plot(csv, plotPath, scenePath)) {
        std::cerr << "lakelight-scene: " << *problem << "\n";
        return statusProblem;
    }
    std::cerr << "drew " << plotPath << "\n";
    return statusDone;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "lakelight-scene: named scene files (TOML) to and from the positional parameter files "
        "of the lakelight engine."};
    app.footer(
        "Exit status: 0 when the command did its work, 1 on any problem (the usual "
        "convention;\nthe engine lakelight itself ends with 1 when it wrote its result). "
        "Scene files are\ndescribed in docs/scenes.md, the parameter files in "
        "docs/file-formats.md.");
    app.set_version_flag("--version", std::string("lakelight-scene ") + lakelightVersion);
    app.require_subcommand(1);

    std::string scenePath, folder = ".";
    CLI::App* build = app.add_subcommand(
        "build", "Write the parameter file of the scene's mode from a scene file.");
    build->add_option("scene", scenePath, "the scene file, e.g. scene.toml")->required();
    build->add_option("-o,--output", folder, "folder to write the parameter file into")
        ->capture_default_str();
    bool strict = false;
    build->add_flag("--strict", strict,
                    "refuse the scene (status 1, no file written) for any warning: a picture "
                    "black in part by construction, a long run, a large image");

    std::string mode, file;
    CLI::App* explain = app.add_subcommand(
        "explain",
        "Print a parameter file of mode MODE as a scene file; exits 1 when the engine would "
        "refuse the file or a value in it was read only in part (3.0 at an integer position).");
    explain->add_option("mode", mode, "the mode letter, e.g. T")->required();
    explain->add_option("file", file,
                        "the parameter file (default: the mode's file in the current folder)");
    explain->add_flag("--strict", strict, "exit with status 1 for any warning too");

    std::string splineFolder = ".";
    SplineSourceOptions splineOptions;
    CLI::App* splineSource = app.add_subcommand(
        "spline-source",
        "Write mode S's SplineSource.txt from mode P's SplinePre.txt and SplinePreDest.txt in "
        "the folder: one channel of the sparse image as the grid, its hit flags as the fixed "
        "cells; then `lakelight S` completes it.");
    splineSource->add_option("folder", splineFolder, "the run folder of mode P")
        ->capture_default_str();
    splineSource->add_option("--channel", splineOptions.channel, "1, 2 or 3 (red, green, blue)")
        ->check(CLI::IsMember({1, 2, 3}))
        ->capture_default_str();
    splineSource->add_option("--tolerance", splineOptions.tolerance, "mode S's tolerance")
        ->capture_default_str();
    splineSource->add_option("--sweeps", splineOptions.sweepLimit, "mode S's sweep limit")
        ->capture_default_str();

    CLI::App* docs =
        app.add_subcommand("docs", "Print docs/file-formats.md, made from the layout table.");

    std::string waterScene, plotPath;
    CLI::App* water = app.add_subcommand(
        "water",
        "Print the spectra of the [water] table of a scene as CSV (per band, per metre: a and b "
        "of every constituent and the totals) and draw them with matplotlib.");
    water->add_option("scene", waterScene, "the scene file, e.g. scene.toml")->required();
    water->add_option("-p,--plot", plotPath, "the PNG picture of the spectra (none when empty)")
        ->capture_default_str();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? statusDone : statusProblem;
    }
    if (build->parsed()) return Build_Command(scenePath, folder, strict);
    if (explain->parsed()) return Explain_Command(mode, file, strict);
    if (splineSource->parsed()) return Spline_Source_Command(splineFolder, splineOptions);
    if (water->parsed()) return Water_Command(waterScene, plotPath);
    if (docs->parsed()) {
        std::cout << File_Formats_Document();
        return statusDone;
    }
    return statusProblem;
}
