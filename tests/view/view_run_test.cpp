// Whole runs of lakelight-view: the files it writes, the stages kept for the engine to
// repeat byte for byte, and the scenes it refuses before computing anything.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "core/layout.h"

#include "support/run_folder.h"
#include "support/view_scene.h"

namespace {

namespace fs = std::filesystem;

EngineRun Run_View_In(const RunFolder& folder, const std::vector<std::string>& args) {
    return Run_In(folder, args, "", LAKELIGHT_VIEW_BINARY);
}

// `message` with "@/" standing for the run folder's path.
std::string In_Folder(std::string message, const RunFolder& folder) {
    if (const std::size_t at = message.find("@/"); at != std::string::npos)
        message.replace(at, 1, folder.path());
    return message;
}

TEST(ViewRun, WritesThePicturesAndKeepsStagesThatTheEngineRepeats) {
    // All orders of scattering (the default) run mode T; single scattering renders the bottom
    // with its mode too.
    const std::pair<std::string, std::string> single{"[radiance]",
                                                     "[radiance]\nscattering = \"single\""};
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> stages;
    } cases[] = {
        {"lake", View_Scene_Text(), {"T"}},
        {"section", Section_Scene_Text(), {"T"}},
        {"lake, single scattering", View_Scene_Text({single}), {"B", "T"}},
        {"section, single scattering", Section_Scene_Text({single}), {"D", "T"}},
    };
    for (const auto& [name, text, expected] : cases) {
        SCOPED_TRACE(name);
        RunFolder folder;
        folder.Write("scene.toml", text);
        const EngineRun run = Run_View_In(folder, {"scene.toml", "-o", "out", "--keep"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        for (const char* png : {"view.png", "plan.png", "bottom.png", "water.png", "particles.png",
                                "sky-reflection.png", "view.json"})
            EXPECT_TRUE(folder.Exists(std::string("out/") + png)) << png;
        const std::string json = folder.Read("out/view.json");
        for (const char* key :
             {"\"sampling\"", "\"meanPlanRgb\"", "\"chromaticity\"", "\"hueAngle\"", "\"forelUle\"",
              "\"stageSeconds\"", "\"remoteSensingReflectance\"", "\"rrs\"",
              "\"onceScatteredShare\""})
            EXPECT_NE(json.find(key), std::string::npos) << key;
        // Every kept stage: `lakelight X` in its folder writes the same bytes again.
        std::vector<std::string> stages;
        for (const fs::directory_entry& e : fs::directory_iterator(folder.File("out/keep")))
            stages.push_back(e.path().filename().string());
        std::sort(stages.begin(), stages.end());
        EXPECT_EQ(stages, expected);
        for (const std::string& stage : stages) {
            SCOPED_TRACE(stage);
            const fs::path dir = folder.File("out/keep/" + stage);
            const std::string paramFile = Layout_Of(stage[0])->paramFile;
            std::vector<std::pair<fs::path, std::string>> kept;
            for (const fs::directory_entry& e : fs::directory_iterator(dir))
                if (e.path().filename() != paramFile)
                    kept.push_back({e.path(), Read_File(e.path().string())});
            EXPECT_FALSE(kept.empty());
            for (const auto& [path, content] : kept) fs::remove(path);
            const std::string command = "cd '" + dir.string() + "' && '" + LAKELIGHT_BINARY + "' " +
                                        stage.substr(0, 1) + " </dev/null";
            EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
            for (const auto& [path, content] : kept)
                EXPECT_EQ(Read_File(path.string()), content) << path;
        }
    }
}

struct RefusedScene {
    const char* id;
    std::vector<std::pair<std::string, std::string>> edits;
    const char* message;  // the whole standard error
};

TEST(ViewRun, RefusesBadScenesWithKeyAndLineAndWritesNothing) {
    const RefusedScene cases[] = {
        {"unknown key",
         {{"index", "indx = 1.334"}},
         "scene.toml:5: water.indx: unknown key in [water] (absorption, baseAttenuation, bottom, "
         "cdom, depolarisation, depth, extraAttenuation, index, length, metresPerUnit, "
         "particles, phytoplankton, radius, salinity, scattering, shape, slope, slopeOffset, "
         "temperature, width)\n"},
        {"missing value",
         {{"elevation", ""}},
         "scene.toml: sun.elevation: missing: elevation of the sun in degrees\n"},
        {"out of range",
         {{"fov", "fov = 200.0"}},
         "scene.toml:20: camera.fov: expected a field of view above 0, below 170, found "
         "200.0\n"},
        {"wrong kind",
         {{"width", "width = 96.0"}},
         "scene.toml:21: camera.width: expected an integer (picture size in pixels)\n"},
        {"two problems in line order",
         {{"radius", "radius = -3.0"}, {"height", "height = 0"}},
         "scene.toml:3: water.radius: expected a radius above 0, found -3.0\n"
         "scene.toml:22: camera.height: expected 1 ... 8192 pixels, found 0\n"},
        {"what mode B refuses",
         {{"pixelsPerUnit", "pixelsPerUnit = 100000.0"},
          {"[radiance]", "[radiance]\nscattering = \"single\""}},
         "scene.toml:28: sampling.pixelsPerUnit: the image would have 700001 x 700001 = "
         "490001400001 pixels, more than the 2147483647 that the result's count line can hold "
         "(lakeRadius 3) (mode B, bottom, its pixelsPerUnit)\n"
         "scene.toml:28: sampling.pixelsPerUnit: the image would have 700001 x 700001 = "
         "490001400001 pixels, more than the 2147483647 that the result's count line can hold "
         "(lakeRadius 3) (mode E, water, its pixelsPerUnit)\n"
         "scene.toml:28: sampling.pixelsPerUnit: the image would have 700001 x 700001 = "
         "490001400001 pixels, more than the 2147483647 that the result's count line can hold "
         "(lakeRadius 3) (mode M, particles, its pixelsPerUnit)\n"},
        {"no water in the picture",
         {{"lookAt", "direction = [-1.0, 0.0, 0.2]"}},
         "scene.toml:19: camera.direction: the picture shows no water\n"},
        // What the picture no longer has: a projection grid and a completion.
        {"a projection density",
         {{"depthStep", "projectionDensity = 4.0"}},
         "scene.toml:29: sampling.projectionDensity: not used: every picture pixel reads the "
         "plan at its own point, with no projection grid and no completion (mode S) of gaps; "
         "leave it out\n"},
        {"a sweep limit",
         {{"depthStep", "depthStep = 0.25\nsweepLimit = 10"}},
         "scene.toml:30: sampling.sweepLimit: not used: every picture pixel reads the plan at "
         "its own point, with no projection grid and no completion (mode S) of gaps; leave it "
         "out\n"},
        {"tabulated phase in a lake",
         {{"coef650", "coef650 = 0.2\nphase = { file = \"H.txt\" }"}},
         "scene.toml:12: particles.phase: cannot read @/H.txt (No such file or directory)\n"},
        // The bytes of a key are shown escaped, on one line.
        {"escape sequence in a key",
         {{"index", "\"\\u001b[31m\\n\" = 1.334"}},
         "scene.toml:5: water.\\x1b[31m\\x0a: unknown key in [water] (absorption, baseAttenuation, "
         "bottom, cdom, depolarisation, depth, extraAttenuation, index, length, metresPerUnit, "
         "particles, phytoplankton, radius, salinity, scattering, shape, slope, slopeOffset, "
         "temperature, width)\n"},
        // Counts the view derives for the engine's int positions, once beyond them.
        {"layers beyond the engine's grid indices",
         {{"depthStep", "depthStep = 1e-300"}},
         "scene.toml:29: sampling.depthStep: the last index of the water's layers would be "
         "1e+300, beyond the engine's grid indices (at most 2147483647)\n"},
        {"samples beyond the engine's grid indices",
         {{"depthStep", "sampleStep = 1e-300"}},
         "scene.toml:29: sampling.sampleStep: the last index of the sample grid would be 6e+300, "
         "beyond the engine's grid indices (at most 2147483647)\n"},
        {"plan grid beyond the engine's grid indices",
         {{"pixelsPerUnit", "pixelsPerUnit = 1e300\nsampleStep = 1.0"}},
         "scene.toml:28: sampling.pixelsPerUnit: the side of the plan grid would be 7e+300, "
         "beyond the engine's grid indices (at most 2147483647)\n"},
        {"section with no layer of water",
         {{"shape", "shape = \"section\""},
          {"radius", "width = 4.0\nlength = 6.0\nslope = -60.0\nslopeOffset = 0.5"},
          {"depth =", ""},
          {"position", "position = [0.0, 8.0, 2.0]"},
          {"pixelsPerUnit", "sampleStep = 0.25"}},
         "scene.toml:5: water.slope: the floor would rise above the surface before the "
         "section's near edge (its depth there -9.8923); give a gentler slope or a deeper "
         "slopeOffset\n"},
    };
    // Water by its constituents: given twice, or a concentration out of range.
    const std::pair<std::string, std::string> noAbsorption{"absorption", ""},
        noScattering{"scattering", ""};
    std::string highFirst = "reflectance = [1.5";
    for (int band = 2; band <= 70; ++band) highFirst += ", 0.1";
    highFirst += "]";
    const RefusedScene waterCases[] = {
        {"constituents and spectra",
         {{"[bottom]", "[water.cdom]\nabsorption440 = 0.2\n[bottom]"}},
         "scene.toml:6: water.absorption: computed from the constituents of [water] (line 1); "
         "leave one of them out\n"
         "scene.toml:7: water.scattering: computed from the constituents of [water] (line 1); "
         "leave one of them out\n"},
        {"a negative concentration",
         {noAbsorption,
          noScattering,
          {"coef650", ""},
          {"[bottom]", "[water.phytoplankton]\nchlorophyll = -1.0\n[bottom]"}},
         "scene.toml:7: water.phytoplankton.chlorophyll: expected a concentration of at least 0, "
         "found -1\n"},
        {"particles named twice",
         {noAbsorption,
          noScattering,
          {"[bottom]", "[water.phytoplankton]\nchlorophyll = 1.0\n[bottom]"}},
         "scene.toml:11: particles.coef650: computed from the particles of [water] "
         "(phytoplankton, particles); leave one of them out\n"},
        {"a bottom reflectance above 1",
         {{"reflectance", highFirst}},
         "scene.toml:9: bottom.reflectance: band 1: expected a reflectance from 0 to 1, found "
         "1.5\n"},
        // The values of [water] itself: the view took the defaults in their place.
        {"a length unit below 0",
         {noAbsorption, noScattering, {"index", "index = 1.334\nmetresPerUnit = -1.0"}},
         "scene.toml:6: water.metresPerUnit: expected a length of above 0, found -1\n"},
        {"a temperature beyond the pure water model",
         {noAbsorption, noScattering, {"index", "index = 1.334\ntemperature = 35.0"}},
         "scene.toml:6: water.temperature: expected a temperature from 0 to 30 degrees Celsius, "
         "the range of the pure water model (Zhang, Hu and He 2009; Quan and Fry 1995), found "
         "35\n"},
        {"a salinity beyond the pure water model",
         {noAbsorption, noScattering, {"index", "index = 1.334\nsalinity = 45.0"}},
         "scene.toml:6: water.salinity: expected a salinity from 0 to 40 practical salinity "
         "units, the range of the pure water model (Zhang, Hu and He 2009; Quan and Fry 1995), "
         "found 45\n"},
        {"a negative absorption",
         {{"absorption", "absorption = -0.01"}},
         "scene.toml:6: water.absorption: band 1: expected a finite value from 0 to 1e+30, found "
         "-0.01\n"},
    };
    // The radiative transfer's settings.
    const RefusedScene radianceCases[] = {
        {"an unknown way of scattering",
         {{"[radiance]", "[radiance]\nscattering = \"double\""}},
         "scene.toml:31: radiance.scattering: expected \"multiple\" (all orders of scattering) "
         "or \"single\" (the modes' single scattering)\n"},
        {"an odd number of streams",
         {{"[radiance]", "[radiance]\nstreams = 31"}},
         "scene.toml:31: radiance.streams: expected an even number of streams (as many up as "
         "down), found 31\n"},
        {"more Fourier terms than streams",
         {{"[radiance]", "[radiance]\nstreams = 8\nfourierTerms = 9"}},
         "scene.toml:32: radiance.fourierTerms: expected at most as many Fourier terms as streams "
         "(8), found 9\n"},
        // What only the radiative transfer of all orders cannot take.
        {"water no denser than air",
         {{"index", "index = 1.0"}},
         "scene.toml:5: water.index: expected an index above 1 for all orders of scattering (the "
         "surface's total internal reflection)\n"},
        {"water that neither absorbs nor scatters",
         {{"absorption", "absorption = 0.0"},
          {"scattering", "scattering = 0.0"},
          {"coef650", "coef650 = 0.0"}},
         "scene.toml:6: water.absorption: band 1: the water neither absorbs nor scatters; all "
         "orders of scattering need an attenuation above 0\n"},
        // Values no water has, which overflowed the formulas or turned the colours to nothing.
        {"a coefficient beyond any water",
         {{"coef650", "coef650 = 1e308"}},
         "scene.toml:11: particles.coef650: expected a coefficient from 0 to 1e30, found "
         "1e+308\n"},
        {"a spectrum that is not a number",
         {{"absorption", "absorption = nan"}},
         "scene.toml:6: water.absorption: band 1: expected a finite value from 0 to 1e+30, found "
         "nan\n"},
        {"a negative sun",
         {{"spectrum", "spectrum = -1.0"}},
         "scene.toml:15: sun.spectrum: band 1: expected a finite value from 0 to 1e+30, found "
         "-1.0\n"},
        {"an extra attenuation in a lake",
         {{"index", "index = 1.334\nextraAttenuation = 0.1"}},
         "scene.toml:6: water.extraAttenuation: belongs to a section (the lake's modes have no "
         "extra attenuation)\n"},
    };
    std::vector<RefusedScene> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), std::begin(waterCases), std::end(waterCases));
    all.insert(all.end(), std::begin(radianceCases), std::end(radianceCases));
    for (const RefusedScene& c : all) {
        SCOPED_TRACE(c.id);
        RunFolder folder;
        folder.Write("scene.toml", View_Scene_Text(c.edits));
        const EngineRun run = Run_View_In(folder, {"scene.toml", "-o", "out"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, In_Folder(c.message, folder));
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"scene.toml"});
    }
}

TEST(ViewRun, FilesThatAreNotWhatTheSceneExpectsAreRefusedAtOnceWithoutTheirBytes) {
    // A device, a FIFO with no writer or a folder, named as a spectrum, the phase table or
    // the scene itself, is refused before it is read: /dev/zero filled the memory and a FIFO
    // blocked the run. A file that is no CSV file of numbers is refused without its first line.
    const std::string data = std::string(LAKELIGHT_SOURCE_DIR) + "/data/";
    const struct {
        const char* id;
        std::vector<std::pair<std::string, std::string>> edits;
        const char* scene;  // the scene file named on the command line
        const char* message;
    } cases[] = {
        {"the scene is a device",
         {},
         "/dev/zero",
         "/dev/zero: cannot read /dev/zero (a character device, not a regular file)\n"},
        {"the scene is a FIFO",
         {},
         "fifo",
         "fifo: cannot read @/fifo (a FIFO, not a regular file)\n"},
        {"the scene is a folder", {}, "sub", "sub: cannot read @/sub (Is a directory)\n"},
        {"a spectrum from a device",
         {{"spectrum", "spectrum = { file = \"/dev/zero\", column = \"e\" }"}},
         "scene.toml",
         "scene.toml:15: sun.spectrum: cannot read /dev/zero (a character device, not a regular "
         "file)\n"},
        {"a spectrum from a FIFO",
         {{"absorption", "absorption = { file = \"fifo\", column = \"a\" }"}},
         "scene.toml",
         "scene.toml:6: water.absorption: cannot read @/fifo (a FIFO, not a regular file)\n"},
        {"a phase table from a FIFO",
         {{"shape", "shape = \"section\""},
          {"radius", "width = 4.0\nlength = 6.0"},
          {"position", "position = [0.0, 8.0, 2.0]"},
          {"pixelsPerUnit", "sampleStep = 0.25"},
          {"coef650", "coef650 = 0.2\nphase = { file = \"fifo\" }"}},
         "scene.toml",
         "scene.toml:13: particles.phase: cannot read @/fifo (a FIFO, not a regular file)\n"},
        {"a spectrum from a file that is no CSV file",
         {{"xBar", "xBar = { file = \"passwd\", column = \"xbar\" }"}},
         "scene.toml",
         "scene.toml:24: colour.xBar: passwd is not a CSV file with a header row of column names "
         "and rows of numbers (expected one with the column \"xbar\")\n"},
        {"a column missing from a CSV file of numbers",
         {{"xBar",
           "xBar = { file = \"" + data + "cie1931_2deg_cmf_380_725_5nm.csv\", column = \"x\" }"}},
         "scene.toml",
         "scene.toml:24: colour.xBar: @@ has no column \"x\" (its columns: wavelength_nm, xbar, "
         "ybar, zbar)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        RunFolder folder;
        folder.Write("scene.toml", View_Scene_Text(c.edits));
        ASSERT_EQ(::mkfifo(folder.File("fifo").c_str(), 0600), 0);
        fs::create_directory(folder.File("sub"));
        folder.Write("passwd", "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1::/:/bin/sh\n");
        const std::vector<std::string> before = folder.Names();
        // Under a time limit, so that a run that blocks on the FIFO fails instead of hanging.
        const EngineRun run = Run_In(folder, {"20", LAKELIGHT_VIEW_BINARY, c.scene, "-o", "out"},
                                     "", "/usr/bin/timeout");
        EXPECT_EQ(run.status, 1);
        std::string message = In_Folder(c.message, folder);
        if (const std::size_t at = message.find("@@"); at != std::string::npos)
            message.replace(at, 2, data + "cie1931_2deg_cmf_380_725_5nm.csv");
        EXPECT_EQ(run.err, message);
        EXPECT_EQ(run.err.find("root"), std::string::npos);
        EXPECT_EQ(folder.Names(), before);
    }
}

TEST(ViewRun, TablesBeyondMemoryAreRefusedBeforeAnythingIsComputed) {
    // Each names the value that sizes the tables and the memory they need (the machine's
    // memory follows); before, the sky table and the projection's grid ended the run with
    // an uncaught allocation failure, the second only after every contribution was rendered.
    const std::pair<std::vector<std::pair<std::string, std::string>>, std::string> cases[] = {
        {{{"depthStep", "skyRows = 1000000\nskyColumns = 1000000"}},
         "scene.toml:29: sampling.skyRows: the three tables of 1000000 x 1000000 cells need 24 "
         "TB, more than the "},
        {{{"depthStep", "depthStep = 5e-10"},
          {"shape", "shape = \"section\""},
          {"radius", "width = 4.0\nlength = 6.0"},
          {"position", "position = [0.0, 8.0, 2.0]"},
          {"pixelsPerUnit", "sampleStep = 0.25"}},
         "scene.toml:30: sampling.depthStep: the layer light tables of the section's modes need "
         "3.36 TB, more than the "},
        {{{"coef650", "coef650 = 5.0"},
          {"depth", "depth = 40.0"},
          {"[radiance]",
           "[radiance]\nopticalDepthStep = 0.005\ndirections = 1024\nstreams = "
           "128\nfourierTerms = 128"}},
         "scene.toml:31: radiance.opticalDepthStep: the radiative transfer's tables of two groups "
         "of bands need 193.4 GB, more than the "},
    };
    for (const auto& [edits, start] : cases) {
        SCOPED_TRACE(start);
        RunFolder folder;
        folder.Write("scene.toml", View_Scene_Text(edits));
        const EngineRun run = Run_View_In(folder, {"scene.toml", "-o", "out"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.substr(0, start.size()), start) << run.err;
        EXPECT_NE(run.err.find(" this run can have"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"scene.toml"});
    }
}

}  // namespace

namespace {

// A plan too coarse for its lake leaves the picture's water without values: that is said in
// one line, the view ends with status 1 and writes nothing; --allow-incomplete writes it with
// a warning and the figures in view.json.
TEST(ViewRun, APictureThePlanLeavesUncoveredEndsWithStatusOneAndWritesNothing) {
    RunFolder folder;
    // A pond of 0.4 m radius on a plan of 1 m pixels: none of them lies on the water.
    folder.Write("scene.toml", View_Scene_Text({{"radius", "radius = 0.4"},
                                                {"pixelsPerUnit", "pixelsPerUnit = 1.0"}}));
    const EngineRun refused = Run_View_In(folder, {"scene.toml", "-o", "out"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    const std::string head =
        "scene.toml:28: sampling.pixelsPerUnit: the plan of 2 x 2 pixels leaves ";
    EXPECT_EQ(refused.err.substr(0, head.size()), head) << refused.err;
    EXPECT_NE(refused.err.find(" water pixels without a plan pixel on the water around their "
                               "point; give a finer plan; nothing is written "
                               "(--allow-incomplete writes it all the same)\n"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"scene.toml"});

    const EngineRun allowed =
        Run_View_In(folder, {"scene.toml", "-o", "out", "--allow-incomplete"});
    EXPECT_EQ(allowed.status, 0) << allowed.err;
    EXPECT_EQ(allowed.err.substr(0, 50), "scene.toml:28: warning: sampling.pixelsPerUnit: th");
    EXPECT_NE(allowed.err.find("(written, as --allow-incomplete asks; see pictureChecks in "
                               "view.json)\n"),
              std::string::npos)
        << allowed.err;
    EXPECT_TRUE(folder.Exists("out/view.png"));
    const std::string json = folder.Read("out/view.json");
    const std::size_t at = json.find("\"pictureChecks\": {\"waterPixels\": ");
    ASSERT_NE(at, std::string::npos) << json;
    const long long water = std::atoll(json.c_str() + at + 33);
    EXPECT_GT(water, 0);
    EXPECT_NE(json.find("\"uncoveredWaterPixels\": " + std::to_string(water) + ","),
              std::string::npos)
        << json;
}

}  // namespace

namespace {

// What the radiative transfer cannot take is refused at its key before anything runs: a
// phase table with a negative value, and a particles' scattering spectrum below 0.
TEST(ViewRun, PhaseTablesAndSpectraBelowZeroAreRefusedAtTheirKeys) {
    const std::string good = Read_File(std::string(LAKELIGHT_SOURCE_DIR) +
                                       "/examples/particles-mie/SetMieScat_destmatrix.txt");
    std::string negative = good;
    const std::size_t second = negative.find('\n') + 1;  // band 1's phase value at 0 degrees
    negative.replace(second, negative.find('\n', second) - second, "-1.0");
    const struct {
        const char* id;
        const std::string& table;
        std::string scattering;
        const char* message;
    } cases[] = {
        {"a negative phase value", negative, "",
         "scene.toml:13: particles.phase: band 1: expected phase values of at least 0, found "
         "-1.0\n"},
        {"a negative scattering", good, "\nscattering = -0.2",
         "scene.toml:14: particles.scattering: band 1: expected a finite value from 0 to 1e+30, "
         "found -0.2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        RunFolder folder;
        folder.Write("H.txt", c.table);
        folder.Write("scene.toml",
                     Section_Scene_Text({{"coef650", "coef650 = 0.2\nphase = { file = \"H.txt\" }" +
                                                         c.scattering}}));
        const EngineRun run = Run_View_In(folder, {"scene.toml", "-o", "out"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.message);
        EXPECT_FALSE(folder.Exists("out"));
    }
}

}  // namespace

namespace {

// Whether some process holds a flock on the file `path` (its line in /proc/locks), seen
// without taking the lock, which would make the run that tries it then fail.
bool Flock_Held(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    std::istringstream locks(Read_File("/proc/locks"));
    const std::string inode = ":" + std::to_string(info.st_ino) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find("FLOCK") != std::string::npos && line.find(inode) != std::string::npos)
            return true;
    return false;
}

// Starts lakelight-view on `args` in `folder`, its output thrown away; the process id.
pid_t Start_View_In(const RunFolder& folder, const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.path().c_str()) != 0) ::_exit(127);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> argv{const_cast<char*>(LAKELIGHT_VIEW_BINARY)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(LAKELIGHT_VIEW_BINARY, argv.data());
        ::_exit(127);
    }
    return pid;
}

const char* const heldBySecondRun =
    "lakelight-view: out: another lakelight-view is writing into this folder (it holds "
    "out/.lakelight-view.lock); wait for it to end, or give another -o\n";

// Two views into one folder: the second, started while the first renders, is refused in one
// line, and the first writes its view whole. The second's scene is small, so that it reaches
// the lock long before the first is done.
TEST(ViewRun, ASecondViewIntoTheSameFolderIsRefusedWhileTheFirstRuns) {
    RunFolder folder;
    folder.Write("scene.toml",
                 View_Scene_Text({{"width", "width = 640"}, {"height", "height = 480"}}));
    folder.Write("small.toml", View_Scene_Text());
    const pid_t first = Start_View_In(folder, {"scene.toml", "-o", "out"});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Flock_Held(folder.File("out/.lakelight-view.lock")) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const EngineRun second = Run_View_In(folder, {"small.toml", "-o", "out"});
    int status = 0;
    ::waitpid(first, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, heldBySecondRun);
    // The first run's view, of its own picture size.
    EXPECT_NE(folder.Read("out/view.json").find("\"stageSeconds\""), std::string::npos);
    EXPECT_EQ(folder.Read("out/view.png").substr(16, 8),
              std::string("\0\0\x02\x80\0\0\x01\xe0", 8));
}

// What stands at the lock's name, or holds the lock, refuses the run before it writes: the
// folder is as it was, and a planted link is not followed.
TEST(ViewRun, AFolderThatCannotBeLockedIsRefusedAndLeftAsItWas) {
    const struct {
        const char* id;
        const char* planted;  // "held": the lock held by this test as another run would
        const char* message;
    } cases[] = {
        {"another run holds the lock", "held", heldBySecondRun},
        {"a link to no file", "link to none",
         "lakelight-view: out/.lakelight-view.lock: cannot open the output folder's lock (a "
         "symbolic link, not followed; remove it)\n"},
        {"a link to a file", "link to victim",
         "lakelight-view: out/.lakelight-view.lock: cannot open the output folder's lock (a "
         "symbolic link, not followed; remove it)\n"},
        {"a folder", "folder",
         "lakelight-view: out/.lakelight-view.lock: cannot open the output folder's lock (Is a "
         "directory)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        RunFolder folder;
        folder.Write("scene.toml", View_Scene_Text());
        folder.Write("victim.txt", "victim\n");
        fs::create_directory(folder.File("out"));
        const std::string lockName = folder.File("out/.lakelight-view.lock");
        int held = -1;
        if (c.planted == std::string("held")) {
            held = ::open(lockName.c_str(), O_RDWR | O_CREAT, 0644);
            ASSERT_EQ(::flock(held, LOCK_EX), 0);
        } else if (c.planted == std::string("link to none")) {
            fs::create_symlink(folder.File("none.txt"), lockName);
        } else if (c.planted == std::string("link to victim")) {
            fs::create_symlink(folder.File("victim.txt"), lockName);
        } else {
            fs::create_directory(lockName);
        }
        const std::vector<std::string> before = folder.Names();
        const EngineRun run = Run_View_In(folder, {"scene.toml", "-o", "out"});
        if (held >= 0) ::close(held);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(folder.Names(), before);
        std::vector<std::string> out;
        for (const fs::directory_entry& e : fs::directory_iterator(folder.File("out")))
            out.push_back(e.path().filename().string());
        EXPECT_EQ(out, std::vector<std::string>{".lakelight-view.lock"});
        EXPECT_EQ(folder.Read("victim.txt"), "victim\n");
    }
}

// The temporary files of the view's own outputs that a run killed by SIGKILL left are
// removed by the next run once it holds the lock; what is not the view's stays.
TEST(ViewRun, TheNextRunRemovesTheTemporariesAKilledRunLeft) {
    RunFolder folder;
    folder.Write("scene.toml", View_Scene_Text());
    fs::create_directories(folder.File("out/keep/T"));
    const std::vector<std::string> stale = {"out/.view.png.Ab12Cd", "out/.view.json.x0Y1z2",
                                            "out/.sky-reflection.png.QQQQQQ",
                                            "out/keep/T/.Dest_Making_Table_SolarColor.txt.a1b2c3",
                                            "out/keep/T/.Set_Making_Table_SolarColor.txt.zzzzzz"};
    const std::vector<std::string> others = {
        "out/.notes.txt.Ab12Cd",        // not a name the view writes
        "out/.view.png.Ab12C",          // not six characters after the dot
        "out/.view.png.Ab12C!",         // not letters and digits
        "out/keep/T/.view.png.Ab12Cd",  // the view writes no view.png into keep/T
    };
    for (const std::string& name : stale) folder.Write(name, "left by a killed run\n");
    for (const std::string& name : others) folder.Write(name, "someone else's\n");
    const EngineRun run = Run_View_In(folder, {"scene.toml", "-o", "out", "--keep"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const std::string& name : stale) EXPECT_FALSE(folder.Exists(name)) << name;
    for (const std::string& name : others) EXPECT_EQ(folder.Read(name), "someone else's\n") << name;
    EXPECT_TRUE(folder.Exists("out/view.png"));
}

}  // namespace
