// lakelight-scene as a program: what each command writes, prints and ends with (0 when
// it did its work, 1 otherwise), and the committed file-format document.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "scene/scene.h"
#include "scene_fixtures.h"

namespace {

const char* const skyFile = "Set_Making_Table_SolarColor.txt";

EngineRun Scene_Tool(const RunFolder& folder, const std::vector<std::string>& args) {
    return Run_In(folder, args, "", LAKELIGHT_SCENE_BINARY);
}

TEST(SceneTool, BuildWritesTheParameterFile) {
    RunFolder folder;
    Write_Sky_Spectra(folder);
    folder.Write("scene.toml", Sky_Scene());
    const EngineRun run = Scene_Tool(folder, {"build", "scene.toml"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "wrote ./Set_Making_Table_SolarColor.txt (mode T, 285 values)\n");
    const std::string text = folder.Read(skyFile);
    EXPECT_EQ(text.substr(0, 21), "1 2 3 4 5 6 7 8 9 10\n");
    EXPECT_EQ(text.substr(text.size() - 20), "0.7\n1e-04\n0.5\n1\n3\n4\n");

    // From another folder into a third: the spectra are found beside the scene.
    RunFolder elsewhere;
    std::filesystem::create_directory(folder.File("out"));
    const EngineRun run2 =
        Scene_Tool(elsewhere, {"build", folder.File("scene.toml"), "-o", folder.File("out")});
    EXPECT_EQ(run2.status, 0) << run2.err;
    EXPECT_EQ(folder.Read("out/" + std::string(skyFile)), text);
    EXPECT_EQ(elsewhere.Names(), std::vector<std::string>{});
}

TEST(SceneTool, BuildProblemsExitOneAndLeaveTheFileAlone) {
    RunFolder folder;
    Write_Sky_Spectra(folder);
    folder.Write("scene.toml", Sky_Scene({{"rows", "rows = 3.0"}}));
    folder.Write(skyFile, "earlier\n");
    const EngineRun run = Scene_Tool(folder, {"build", "scene.toml"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "scene.toml:9: rows: expected an integer, found the real 3.0 (write 3: 3.0 at an "
              "integer position of the parameter file would shift every later value)\n");
    EXPECT_EQ(folder.Read(skyFile), "earlier\n");

    const EngineRun missing = Scene_Tool(folder, {"build", "none.toml"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "none.toml: cannot read " + folder.File("none.toml") +
                               " (No such file or directory)\n");
}

TEST(SceneTool, BuildWarnsOfALongRunAndStillWritesIt) {
    // 10 x 10 cells and a tolerance never met: 2e9 sweeps of about 100 ns, minutes.
    std::string values = "[", flags = "[";
    for (int k = 0; k <= 100; ++k) {
        values += std::string(k ? ", " : "") + (k % 7 == 0 ? "1.0" : "0.0");
        flags += std::string(k ? ", " : "") + (k % 7 == 0 ? "1" : "0");
    }
    const std::string scene = "mode = \"S\"\nrows = 10\ncolumns = 10\nvalues = " + values +
                              "]\nflags = " + flags + "]\ntolerance = -1.0\n";
    RunFolder folder;
    folder.Write("long.toml", scene + "sweepLimit = 2000000000\n");
    const EngineRun run = Scene_Tool(folder, {"build", "long.toml"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err.rfind("lakelight-scene: warning: a run of mode S on this scene may take "
                            "about ",
                            0),
              0u)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    EXPECT_TRUE(folder.Exists("SplineSource.txt"));
    folder.Write("short.toml", scene + "sweepLimit = 20\n");
    EXPECT_EQ(Scene_Tool(folder, {"build", "short.toml"}).err, "");
}

TEST(SceneTool, ExplainPrintsASceneThatBuildsTheSameFile) {
    RunFolder folder;
    Write_Sky_Spectra(folder);
    folder.Write("scene.toml", Sky_Scene());
    ASSERT_EQ(Scene_Tool(folder, {"build", "scene.toml"}).status, 0);
    const std::string built = folder.Read(skyFile);
    const EngineRun explained = Scene_Tool(folder, {"explain", "T"});
    EXPECT_EQ(explained.status, 0);
    EXPECT_EQ(explained.err, "");
    folder.Write("again.toml", explained.out);
    std::filesystem::remove(folder.File(skyFile));
    ASSERT_EQ(Scene_Tool(folder, {"build", "again.toml"}).status, 0);
    EXPECT_EQ(folder.Read(skyFile), built);
}

TEST(SceneTool, ExplainFlagsTheShiftAndRefusals) {
    RunFolder folder;
    folder.Write("SetMieScat_para.txt", "2 3.0 0.5 1.33 1.5 0.01 1.0\n");
    const EngineRun shifted = Scene_Tool(folder, {"explain", "H"});
    EXPECT_EQ(shifted.status, 1);
    const std::string flag =
        "value 2 (unusedInt), line 1: \"3.0\" is read as 3 here and its rest \".0\" as the next "
        "value, so every later value has moved one position on; an integer position needs an "
        "integer token such as 3";
    EXPECT_EQ(shifted.err, "SetMieScat_para.txt: " + flag + "\n");
    EXPECT_NE(shifted.out.find("# warning: value 2 (unusedInt), line 1:"), std::string::npos);
    EXPECT_NE(shifted.out.find("mediumIndex = 0.5"), std::string::npos) << "as the engine reads";

    folder.Write("short.txt", "2 0 0.5 1.33\n");
    const EngineRun refused = Scene_Tool(folder, {"explain", "H", "short.txt"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "short.txt: value 5 (particleIndexRe), line 2: expected a number, found the end of "
              "the file\n");
}

TEST(SceneTool, UsageErrorsExitOne) {
    RunFolder folder;
    for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                                 {"frobnicate"},
                                                 {"build"},
                                                 {"explain", "X"},
                                                 {"explain", "T", "absent.txt"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const EngineRun run = Scene_Tool(folder, args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err, "");
    }
    const EngineRun help = Scene_Tool(folder, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Exit status: 0 when the command did its work, 1 on any problem"),
              std::string::npos);
}

TEST(FileFormatsDocument, CommittedCopyIsCurrent) {
    const std::string committed =
        Read_File(std::string(LAKELIGHT_SOURCE_DIR) + "/docs/file-formats.md");
    EXPECT_TRUE(committed == File_Formats_Document())
        << "docs/file-formats.md is stale: run `make docs` and commit it";
    RunFolder folder;
    const EngineRun docs = Scene_Tool(folder, {"docs"});
    EXPECT_EQ(docs.status, 0);
    EXPECT_TRUE(docs.out == committed);
}

}  // namespace
