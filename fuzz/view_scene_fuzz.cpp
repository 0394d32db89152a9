// Fuzz target: the observer's view scene, read, then planned as lakelight-view plans it.
//
// The input is a view scene file. What must hold: no crash and no sanitizer report; every
// problem of the reading and of the planning is reported in one printable line; a scene
// that reads clean goes through everything the view does before it renders (the camera,
// the sampling, the plan grid, the contributions' values and the engine's checks of them,
// the picture's water mask) and is either refused in such lines or planned. Nothing is
// rendered.
//
// The scene is read as "scene.toml" in a private folder that holds the spectra of the
// bundled view (water.csv, sun.csv, cie.csv, bank.csv, named as in the seeds) and a small mode H
// result (phase.txt). So that no input reads an arbitrary file, an input whose TOML holds
// a string with a '/' (a path out of the folder) is skipped. So that every input takes
// milliseconds, a scene is read but not planned when its picture has more than 65 536
// pixels (the water mask traces one ray a pixel; the view takes up to 8192 x 8192) or its
// sampling more than 10 000 layers (a section lays out a table of 70 rows of its layers
// for each of its three modes; the view takes as many as fit in memory). An input whose
// water holds mineral particles ([water.particles]) is skipped: their Mie series takes
// seconds here.
#include <toml++/toml.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "view/view_run.h"

namespace {

namespace fs = std::filesystem;

constexpr long long planPixelBudget = 65536;
constexpr int planLayerBudget = 10000;

void Expect_One_Line(const std::string& line) {
    for (const char c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) std::abort();
}

void Copy_Data(const char* from, const char* to) {
    std::error_code error;
    fs::copy_file(fs::path(LAKELIGHT_SOURCE_DIR) / "data" / from, to,
                  fs::copy_options::overwrite_existing, error);
    if (error) std::abort();
}

// The files the seeds name, in the current (private) folder.
void Make_Scene_Files() {
    static bool made = false;
    if (made) return;
    made = true;
    Copy_Data("pure_water_absorption_pope_fry_1997_380_725_5nm.csv", "absorption.csv");
    Copy_Data("pure_water_scattering_zhang_2009_fresh_20C_380_725_5nm.csv", "scattering.csv");
    Copy_Data("solar_ground_astm_g173_direct_circumsolar_380_725_5nm.csv", "sun.csv");
    Copy_Data("cie1931_2deg_cmf_380_725_5nm.csv", "cie.csv");
    Copy_Data("bottom_reflectance_usgs_splib07_380_725_5nm.csv", "bank.csv");
    // A mode H result of 2N = 4: 70 rows of 3 phase values, then 73 values more.
    std::ofstream phase("phase.txt");
    phase << "4\n";
    for (int band = 0; band < 70; ++band) phase << "2.0e+00\n1.0e+00\n5.0e-01\n";
    for (int k = 0; k < 73; ++k) phase << "1.0e+00\n";
    if (!phase) std::abort();
}

bool Names_A_Path(const toml::node& node) {
    if (const auto* text = node.as_string()) return text->get().find('/') != std::string::npos;
    bool found = false;
    if (const toml::table* table = node.as_table())
        table->for_each([&](const toml::key& key, const toml::node& inner) {
            found = found || key.str().find('/') != std::string_view::npos || Names_A_Path(inner);
        });
    else if (const toml::array* array = node.as_array())
        for (const toml::node& inner : *array) found = found || Names_A_Path(inner);
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Enter_Fuzz_Folder();
    Make_Scene_Files();
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const toml::table root = toml::parse(text);
        if (Names_A_Path(root)) return 0;
        // A particle population's Mie series over its sizes takes seconds an input in this
        // instrumented build; tests/view and tests/water cover it.
        if (root["water"]["particles"]) return 0;
    } catch (const toml::parse_error&) {
        // The reader reports it; no file is read.
    }
    const ViewSceneRead read = Read_View_Scene(text, "scene.toml");
    for (const SceneProblem& problem : read.problems)
        Expect_One_Line(View_Problem_Line("scene.toml", problem));
    if (!read.scene) {
        if (read.problems.empty()) std::abort();
        return 0;
    }
    const ViewScene& scene = *read.scene;
    if (static_cast<long long>(scene.width) * scene.height > planPixelBudget) return 0;
    if (std::abs(Derive_Sampling(scene, Scene_Camera(scene)).lastLayer) > planLayerBudget) return 0;
    ViewResult planned;
    std::vector<SceneProblem> problems;
    const bool accepted = Plan_View(scene, planned, problems);
    if (accepted != problems.empty()) std::abort();
    for (const SceneProblem& problem : problems)
        Expect_One_Line(View_Problem_Line("scene.toml", problem));
    return 0;
}
