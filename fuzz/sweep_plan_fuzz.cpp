// Fuzz target: a sweep file, read and checked as lakelight-sweep plan reads it, and planned
// when it is small.
//
// The input is a sweep file, read as "sweep.toml" in a private folder beside "base.toml",
// the sky table of mode T on 2 by 3 cells over the bundled spectra. What must hold: no
// crash and no sanitizer report; every problem names its file (the sweep file or the base
// scene) and, shown as the tool shows it, is one line; a sweep that reads clean and has at
// most 16 points is planned into a fresh folder, whose manifest reads back without a
// problem and writes the same text. So that no input reads an arbitrary file, an input
// whose TOML holds a string or a key with a '/' is skipped; so that every input takes
// milliseconds, one with a count above 10 000 is skipped (the plan refuses the counts that
// do not fit in memory; tests/sweep checks those).
#include <toml++/toml.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/console.h"
#include "fuzz_support.h"
#include "sweep/sweep.h"
#include "sweep/sweep_files.h"

namespace {

namespace fs = std::filesystem;

constexpr long long countBudget = 10000;
constexpr long long planPointBudget = 16;

void Expect(bool condition) {
    if (!condition) std::abort();
}

void Make_Base_Scene() {
    static bool made = false;
    if (made) return;
    made = true;
    const std::string data = std::string(LAKELIGHT_SOURCE_DIR) + "/data/";
    const std::string cmf = data + "cie1931_2deg_cmf_380_725_5nm.csv";
    std::ofstream base("base.toml");
    base << "mode = \"T\"\n"
         << "xBar = { file = \"" << cmf << "\", column = \"xbar\" }\n"
         << "yBar = { file = \"" << cmf << "\", column = \"ybar\" }\n"
         << "zBar = { file = \"" << cmf << "\", column = \"zbar\" }\n"
         << "solarIrradiance = { file = \"" << data
         << "solar_toa_astm_e490_380_725_5nm.csv\", column = \"irradiance_W_m2_nm\" }\n"
         << "aerosol550 = 1.5e-5\nsunElevation = 0.6\nsunAzimuth = 0.0\nrows = 2\ncolumns = 3\n";
    if (!base) std::abort();
}

// Whether the input names a path out of the folder, or asks for a long range.
bool Skipped(const toml::node& node) {
    if (const auto* text = node.as_string()) return text->get().find('/') != std::string::npos;
    bool skipped = false;
    if (const toml::table* table = node.as_table()) {
        table->for_each([&](const toml::key& key, const toml::node& inner) {
            skipped = skipped || key.str().find('/') != std::string_view::npos || Skipped(inner);
            if (key.str() == "count")
                if (const auto count = inner.value<int64_t>(); count && *count > countBudget)
                    skipped = true;
        });
    } else if (const toml::array* array = node.as_array()) {
        for (const toml::node& inner : *array) skipped = skipped || Skipped(inner);
    }
    return skipped;
}

void Expect_Problem_Lines(const std::vector<std::string>& problems) {
    const std::string sweep = fs::absolute("sweep.toml").string();
    for (const std::string& problem : problems) {
        Expect(problem.starts_with(sweep + ":") || problem.starts_with(sweep + " ") ||
               problem.starts_with("sweep.toml:") || problem.starts_with("sweep.toml ") ||
               problem.starts_with(fs::absolute("base.toml").string() + ":") ||
               problem.starts_with("out"));
        Expect(!Has_Control_Character(Printable_Text(problem)));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Enter_Fuzz_Folder();
    Make_Base_Scene();
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        if (Skipped(toml::parse(text))) return 0;
    } catch (const toml::parse_error&) {
        // The reader reports it; no file is read.
    }
    {
        std::ofstream sweep("sweep.toml", std::ios::binary);
        sweep << text;
        if (!sweep) std::abort();
    }
    const PlanResult read = Read_Sweep_Plan("sweep.toml");
    Expect(read.manifest.has_value() == read.problems.empty());
    Expect_Problem_Lines(read.problems);
    if (!read.manifest || read.manifest->pointCount > planPointBudget) return 0;
    std::error_code ignored;
    fs::remove_all("out", ignored);
    const PlanResult plan = Plan_Sweep("sweep.toml", "out");
    Expect(plan.manifest.has_value() == plan.problems.empty());
    Expect_Problem_Lines(plan.problems);
    if (plan.manifest) {
        Expect(plan.manifest->pointCount == read.manifest->pointCount);
        try {
            const Manifest again = Read_Manifest("out");
            Expect(Manifest_Text(again) == Manifest_Text(*plan.manifest));
            for (long long i = 0; i < again.pointCount; ++i)
                Expect(Point_Status(again, "out", i).state == PointState::Pending);
        } catch (const SweepError&) {
            std::abort();  // plan's own manifest must read back
        }
    }
    fs::remove_all("out", ignored);
    return 0;
}
