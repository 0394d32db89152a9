// The warnings of lakelight-scene on image scenes whose picture is black in part by
// construction, or whose run is long or large; --strict turns them into refusals.
#include <gtest/gtest.h>

#include <filesystem>

#include "scene/scene.h"
#include "scene_fixtures.h"

namespace {

namespace fs = std::filesystem;

std::string Example(const std::string& name) {
    return std::string(LAKELIGHT_SOURCE_DIR) + "/examples/" + name + "/scene.toml";
}

// The example's scene with one key's line replaced, built where the example lies (its
// spectra are found beside it).
SceneBuild Build_Changed(const std::string& example, const std::string& key,
                         const std::string& line) {
    const std::string path = Example(example);
    return Build_Scene(Replace_Key(Read_File(path), key, line), path);
}

TEST(SceneWarnings, NoneOnTheBundledExamples) {
    for (const fs::directory_entry& entry :
         fs::directory_iterator(std::string(LAKELIGHT_SOURCE_DIR) + "/examples")) {
        const fs::path scene = entry.path() / "scene.toml";
        if (!fs::exists(scene)) continue;
        // A view scene names no mode: lakelight-view reads it, and checks it itself.
        if (Read_File(scene.string()).find("\nmode = ") == std::string::npos) continue;
        SCOPED_TRACE(scene.string());
        const SceneBuild build = Build_Scene_File(scene.string());
        ASSERT_TRUE(build.values);
        for (const SceneProblem& warning : build.warnings)
            ADD_FAILURE() << Describe_Problem(scene.string(), warning);
    }
}

TEST(SceneWarnings, EachFiresOnItsSceneNamingTheItemAndItsLine) {
    struct Case {
        const char* example;
        const char* key;
        const char* line;
        const char* warning;  // the start of the one warning expected, after the file name
    };
    const Case cases[] = {
        {"bottom-lake", "samplesX", "samplesX = -1",
         ":35: samplesX: = -1 is negative: the grid has no samples and the picture is black"},
        {"bottom-lake", "stepY", "stepY = -0.1",
         ":19: stepY: = -0.1 is not positive: the samples lie outside the lake"},
        {"bottom-lake", "samplesX", "samplesX = 100",
         ":35: samplesX: = 100 with a step of 0.1 reaches x = 0, but the lake reaches x = 10: "
         "the rest of the lake stays black (samplesX = 200 covers it)"},
        {"water-scattering-lake", "samplesZ", "samplesZ = 5",
         ":40: samplesZ: = 5 layers of 0.2 reach a depth of 1, but the water is 3 deep: the "
         "deeper water sends no light (samplesZ = 15 reaches the bottom)"},
        // Given by its former name, the warning names the key as written.
        {"water-scattering-lake", "samplesZ", "nz = 5",
         ":40: nz: = 5 layers of 0.2 reach a depth of 1, but the water is 3 deep: the deeper "
         "water sends no light (samplesZ = 15 reaches the bottom)"},
        {"bottom-section", "splatSigma", "splatSigma = 0.04",
         ":13: splatSigma: = 0.04 is narrower than half the sample spacing 0.1 on the surface: "
         "the footprints leave a grid pattern (splatSigma = 0.05 or more blends them)"},
        {"particles-section", "samplesZ", "samplesZ = -1", ":40: samplesZ: = -1 is negative"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.example) + ": " + c.line);
        const SceneBuild build = Build_Changed(c.example, c.key, c.line);
        ASSERT_TRUE(build.values) << (build.problems.empty() ? "" : build.problems[0].what);
        ASSERT_EQ(build.warnings.size(), 1u);
        const std::string text = Describe_Problem("", build.warnings[0]);
        EXPECT_EQ(text.rfind(c.warning, 0), 0u) << text;
    }
}

TEST(SceneWarnings, LongRunAndLargeImageWithTheirEstimates) {
    // The pond at 200 pixels a metre: 4201 x 4201 pixels, each of 31 000 samples splatted
    // over millions of them.
    const SceneBuild build = Build_Changed("bottom-lake", "pixelsPerUnit", "pixelsPerUnit = 200.0");
    ASSERT_TRUE(build.values);
    ASSERT_EQ(build.warnings.size(), 2u);
    EXPECT_EQ(Describe_Problem("", build.warnings[0]),
              ":20: pixelsPerUnit: = 200 gives an image of 4201 x 4201 pixels: it needs about "
              "847.1 MB of memory while the engine runs and its result file about 900.1 MB");
    const std::string run = Describe_Problem("", build.warnings[1]);
    EXPECT_EQ(run.rfind(":20: pixelsPerUnit: = 200: the run will take about ", 0), 0u) << run;
    EXPECT_NE(run.find("(4.04e+04 samples, each splatted over up to 4.235e+06 pixels;"),
              std::string::npos)
        << run;
}

TEST(SceneWarnings, StrictRefusesWhatBuildOnlyWarnsAbout) {
    RunFolder folder;
    std::string text = Replace_Key(Read_File(Example("bottom-lake")), "samplesX", "samplesX = 100");
    std::string dataFolder = "\"";
    dataFolder.append(LAKELIGHT_SOURCE_DIR).append("/data/");
    for (std::size_t at; (at = text.find("\"../../data/")) != std::string::npos;)
        text.replace(at, 12, dataFolder);
    folder.Write("scene.toml", text);
    const std::string warning =
        "samplesX = 100 with a step of 0.1 reaches x = 0, but the lake reaches x = 10: the "
        "rest of the lake stays black (samplesX = 200 covers it)\n";

    const EngineRun warned = Run_In(folder, {"build", "scene.toml"}, "", LAKELIGHT_SCENE_BINARY);
    EXPECT_EQ(warned.status, 0);
    EXPECT_EQ(warned.err, "scene.toml:35: warning: " + warning);
    EXPECT_TRUE(folder.Exists("Bot_para.txt"));
    const EngineRun explained = Run_In(folder, {"explain", "B"}, "", LAKELIGHT_SCENE_BINARY);
    EXPECT_EQ(explained.status, 0);
    EXPECT_EQ(explained.err, "Bot_para.txt: warning: " + warning);
    EXPECT_NE(explained.out.find("# warning: samplesX = 100 with a step of 0.1"),
              std::string::npos);

    const EngineRun strictExplain =
        Run_In(folder, {"explain", "B", "--strict"}, "", LAKELIGHT_SCENE_BINARY);
    EXPECT_EQ(strictExplain.status, 1);
    fs::remove(folder.File("Bot_para.txt"));
    const EngineRun refused =
        Run_In(folder, {"build", "--strict", "scene.toml"}, "", LAKELIGHT_SCENE_BINARY);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "scene.toml:35: refused under --strict: " + warning);
    EXPECT_FALSE(folder.Exists("Bot_para.txt"));
}

}  // namespace
