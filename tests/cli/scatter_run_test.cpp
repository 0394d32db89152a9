// Whole runs of modes E, F, M, N and U: the result file against the literal evaluation,
// scenes without samples, the files refused (with the line on standard error, no result
// written and an earlier one left alone), the chain from a mode H result to a mode U image,
// and the bundled examples.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "reference/scatter_scenes.h"
#include "support/run_folder.h"

namespace {

namespace fs = std::filesystem;

EngineRun Run_Scene(const RunFolder& folder, const ParamValues& values) {
    folder.Write(values.layout().paramFile, Format_Parameter_Text(values));
    return Run_In(folder, {std::string(1, values.layout().mode)});
}

ParamValues Scene_Of(char mode) {
    switch (mode) {
        case 'E': return Water_Lake_Scene(Bundled_Spectrum);
        case 'M': return Particle_Lake_Scene(Bundled_Spectrum);
        case 'F': return Water_Section_Scene(Bundled_Spectrum);
        case 'N': return Particle_Section_Scene(Bundled_Spectrum);
        default: return Tabulated_Section_Scene(Bundled_Spectrum);
    }
}

// The values of a parameter file of mode `mode` in the folder, read as the engine reads it.
ParamValues Read_Back(const RunFolder& folder, char mode) {
    const Layout& layout = *Layout_Of(mode);
    ParamValues values(layout);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(
        std::fopen(folder.File(layout.paramFile).c_str(), "r"), std::fclose);
    EXPECT_TRUE(in != nullptr);
    const std::optional<Rejection> rejection = Read_Layout(in.get(), layout, values);
    EXPECT_FALSE(rejection.has_value()) << Describe(layout, *rejection);
    return values;
}

TEST(ScatterRun, WritesTheLiteralImage) {
    for (const char mode : {'E', 'F', 'M', 'N', 'U'}) {
        SCOPED_TRACE(mode);
        const ParamValues scene = Scene_Of(mode);
        RunFolder folder;
        const EngineRun run = Run_Scene(folder, scene);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out + run.err, "");
        const std::string result = scene.layout().resultFile;
        EXPECT_EQ(folder.Read(result), Result_Text(Literal_Scatter_Image(scene)));
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{result, scene.layout().paramFile}));
    }
}

TEST(ScatterRun, NoSamplesWriteACompleteFileOfZeros) {
    struct Case {
        char mode;
        const char* item;
        long value;
        std::size_t pixels;
    };
    for (const Case& c : {Case{'E', "samplesX", -1, 23 * 23}, Case{'M', "samplesZ", -4, 23 * 23},
                          Case{'F', "samplesZ", -1, 25 * 33}, Case{'N', "samplesZ", -1, 25 * 33},
                          Case{'U', "samplesZ", -2, 25 * 33}}) {
        SCOPED_TRACE(std::string(1, c.mode) + " " + c.item);
        ParamValues v = Scene_Of(c.mode);
        v.SetInt(c.item, c.value);
        RunFolder folder;
        ASSERT_EQ(Run_Scene(folder, v).status, 1);
        std::string expected = std::to_string(c.pixels) + "\n";
        for (std::size_t i = 0; i < 3 * c.pixels; ++i) expected += "0.0000000000e+00\n";
        EXPECT_EQ(folder.Read(v.layout().resultFile), expected);
    }
}

struct RefusedCase {
    const char* id;
    char mode;
    std::function<void(ParamValues&)> change;
    const char* error;
};

TEST(ScatterRun, RefusedFilesLeaveNoResult) {
    const RefusedCase cases[] = {
        {"E, footprint width 0", 'E', [](ParamValues& v) { v.SetReal("splatSigma", 0); },
         "ES_para.txt: value 3 (splatSigma), line 3: expected a footprint width other than 0 "
         "(every weight would be 0/0, not a number)\n"},
        {"E, no pixels", 'E', [](ParamValues& v) { v.SetReal("pixelsPerUnit", 0); },
         "ES_para.txt: value 10 (pixelsPerUnit), line 10: expected pixels per unit above 0\n"},
        {"E, flat basin", 'E', [](ParamValues& v) { v.SetReal("maxDepth", -1); },
         "ES_para.txt: value 7 (maxDepth), line 7: expected a basin depth above 0 (the basin's "
         "width is R / sqrt(maxDepth))\n"},
        {"E, samples beyond counting", 'E',
         [](ParamValues& v) {
             for (const char* item : {"samplesX", "samplesY", "samplesZ"})
                 v.SetInt(item, 999999999);
         },
         "ES_para.txt: value 240 (nz), line 51: the grid would have (nx + 1)(ny + 1)(nz + 1) = "
         "1e+27 samples, more than the 1e+18 that can be counted\n"},
        {"M, negative radius", 'M', [](ParamValues& v) { v.SetReal("lakeRadius", -0.5); },
         "Mie_para.txt: value 6 (lakeRadius), line 6: expected a lake radius of at least 0\n"},
        {"M, count line overflows", 'M',
         [](ParamValues& v) {
             v.SetReal("lakeRadius", 23169.5);
             v.SetReal("pixelsPerUnit", 1);
         },
         "Mie_para.txt: value 10 (pixelsPerUnit), line 10: the image would have 46341 x 46341 = "
         "2147488281 pixels, more than the 2147483647 that the result's count line can hold "
         "(lakeRadius 23169.5)\n"},
        {"F, nx of 0", 'F', [](ParamValues& v) { v.SetInt("samplesX", 0); },
         "ES_para.txt: value 241 (nx), line 52: expected a last grid index other than 0 (the "
         "section's positions divide by it: 0/0)\n"},
        {"F, layer thickness 0", 'F', [](ParamValues& v) { v.SetReal("depthStep", 0); },
         "ES_para.txt: value 25 (depthStep), line 25: expected a layer thickness other than 0 "
         "(the layer light table's row length divides by it)\n"},
        {"F, table too short", 'F',
         [](ParamValues& v) { Set_Layer_Table(v, Layer_Light_Table(8)); },
         "ES_para.txt: value 525 (layerCount), line 84: the scene needs 630 layer light table "
         "values (70 rows of 9 layers, samples down to layer 8), 560 given\n"},
        {"N, ny of 0", 'N', [](ParamValues& v) { v.SetInt("samplesY", 0); },
         "Mie_para.txt: value 243 (ny), line 54: expected a last grid index other than 0 (the "
         "section's positions divide by it: 0/0)\n"},
        {"N, image without rows", 'N', [](ParamValues& v) { v.SetInt("samplesX", -1); },
         "Mie_para.txt: value 242 (nx), line 53: the image would have -1 rows and 33 columns\n"},
        {"N, footprint width 0", 'N', [](ParamValues& v) { v.SetReal("splatSigma", 0); },
         "Mie_para.txt: value 3 (splatSigma), line 3: expected a footprint width other than 0 "
         "(every weight would be 0/0, not a number)\n"},
        {"N, bottom rising towards the observer", 'N',
         [](ParamValues& v) {
             v.SetReal("slopeAngle", -0.1);
             v.SetReal("slopeOffset", 2);
         },
         "Mie_para.txt: value 28 (slopeAngle), line 28: samples at k = 0 pass the inside test "
         "down to layer 7, beyond the 5 layers of a table row (set by the depth at k = ny); "
         "band i would read the row of band i + 1\n"},
        {"U, one angle", 'U',
         [](ParamValues& v) {
             v.SetInt("angleCount", 1);
             v.SetReals("phaseTable", std::vector<double>(70, 1.0));
         },
         "MieScat_para.txt: value 1156 (angleCount), line 148: expected an angle count of at "
         "least 2 (the phase table's angular step is 90 / (N - 1) degrees)\n"},
        {"U, no pixels", 'U', [](ParamValues& v) { v.SetReal("pixelsPerUnit", -2); },
         "MieScat_para.txt: value 10 (pixelsPerUnit), line 10: expected pixels per unit above "
         "0\n"},
        {"U, negative margin below the flat bottom", 'U',
         [](ParamValues& v) {
             v.SetReal("slopeSelect", 1.0);
             v.SetReal("maxDepth", 2);
             v.SetReal("depthMargin", -0.3);
         },
         "MieScat_para.txt: value 11 (depthMargin), line 11: samples at k = 0 pass the inside "
         "test down to layer 9, beyond the 9 layers of a table row (set by the depth at k = ny); "
         "band i would read the row of band i + 1\n"},
        {"U, table too short", 'U',
         [](ParamValues& v) {
             std::vector<double> table = Layer_Light_Table(9);
             table.pop_back();
             Set_Layer_Table(v, table);
         },
         "MieScat_para.txt: value 525 (layerCount), line 84: the scene needs 630 layer light "
         "table values (70 rows of 9 layers, samples down to layer 8), 629 given\n"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.id);
        RunFolder folder;
        ParamValues v = Scene_Of(c.mode);
        c.change(v);
        const std::string result = v.layout().resultFile;
        folder.Write(result, "earlier\n");
        const EngineRun run = Run_Scene(folder, v);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.error);
        EXPECT_EQ(folder.Read(result), "earlier\n");
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{result, v.layout().paramFile}));
    }
}

TEST(ScatterRun, LayoutsOfOneFileNameDoNotMix) {
    // E and F share ES_para.txt, M and N Mie_para.txt: a lake file read as a section file
    // ends early.
    for (const char mode : {'E', 'M'}) {
        SCOPED_TRACE(mode);
        RunFolder folder;
        const ParamValues lake = Scene_Of(mode);
        folder.Write(lake.layout().paramFile, Format_Parameter_Text(lake));
        const EngineRun run = Run_In(folder, {mode == 'E' ? "F" : "N"});
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.err.find("expected"), std::string::npos) << run.err;
        EXPECT_FALSE(folder.Exists(lake.layout().resultFile));
    }
}

EngineRun Scene_Tool(const RunFolder& folder, const std::vector<std::string>& args) {
    return Run_In(folder, args, "", LAKELIGHT_SCENE_BINARY);
}

// The text that lakelight-scene explain writes with the array `key = [ ... ]` replaced by
// `line`, and the lines of the scalars `drop` left out.
std::string Edit_Scene(const std::string& text, const std::string& key, const std::string& line,
                       const std::vector<std::string>& drop) {
    std::string out;
    bool inArray = false;
    for (const std::string& l : Lines(text)) {
        if (inArray) {
            inArray = l != "]";
            continue;
        }
        if (l.rfind(key + " = [", 0) == 0) {
            inArray = true;
            out += line + "\n";
            continue;
        }
        bool dropped = false;
        for (const std::string& d : drop) dropped = dropped || l.rfind(d + " =", 0) == 0;
        if (!dropped) out += l + "\n";
    }
    return out;
}

TEST(ScatterRun, ModeHResultRendersInModeU) {
    // Mode H characterises a grain; lakelight-scene pastes its result into a mode U scene;
    // mode U renders it as the literal evaluation does from that file.
    RunFolder folder;
    folder.Write("SetMieScat_para.txt", "13 0 0 1.33 1.2 0.0005 0.8\n");
    ASSERT_EQ(Run_In(folder, {"H"}).status, 1);
    ParamValues scene = Scene_Of('U');
    scene.SetInt("samplesX", 6);
    scene.SetInt("samplesY", 8);
    scene.SetReal("stepX", 1);
    scene.SetReal("stepY", 1);
    scene.SetReal("slopeAngle", 0.1);
    folder.Write("MieScat_para.txt", Format_Parameter_Text(scene));
    const EngineRun explained = Scene_Tool(folder, {"explain", "U", "MieScat_para.txt"});
    ASSERT_EQ(explained.status, 0) << explained.err;
    const std::string text =
        Edit_Scene(explained.out, "phaseTable",
                   "phaseTable = { file = \"SetMieScat_destmatrix.txt\", from = \"H\" }",
                   {"angleCount", "angleCountCopy"});
    folder.Write("scene.toml", text);
    const EngineRun built = Scene_Tool(folder, {"build", "scene.toml"});
    ASSERT_EQ(built.status, 0) << built.err;
    const ParamValues values = Read_Back(folder, 'U');
    EXPECT_EQ(values.Int("angleCount"), 13);
    EXPECT_EQ(values.Reals("phaseTable").size(), 70u * 25u);
    const EngineRun run = Run_In(folder, {"U"});
    ASSERT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(folder.Read("MieScat_destmatrix.txt"), Result_Text(Literal_Scatter_Image(values)));
}

TEST(ScatterRun, BundledExamplesRun) {
    const fs::path examples = fs::path(LAKELIGHT_SOURCE_DIR) / "examples";
    struct Example {
        const char* folder;
        char mode;
        std::size_t pixels;
    };
    for (const Example& e : {Example{"water-scattering-lake", 'E', 169 * 169},
                             Example{"particles-section", 'N', 101 * 201}}) {
        SCOPED_TRACE(e.folder);
        RunFolder folder;
        const std::string paramFile = Layout_Of(e.mode)->paramFile;
        fs::copy_file(examples / e.folder / paramFile, folder.File(paramFile));
        const EngineRun run = Run_In(folder, {std::string(1, e.mode)});
        ASSERT_EQ(run.status, 1) << run.err;
        const std::vector<std::string> lines = Lines(folder.Read(Layout_Of(e.mode)->resultFile));
        ASSERT_EQ(lines.size(), 3 * e.pixels + 1);
        EXPECT_EQ(lines[0], std::to_string(e.pixels));
    }
    {
        // H then U: the bundled H result is what mode H writes, and the bundled mode U file
        // is what the scene makes of it.
        SCOPED_TRACE("particles-mie");
        RunFolder folder;
        const fs::path mie = examples / "particles-mie";
        for (const char* file : {"SetMieScat_para.txt", "MieScat_para.txt"})
            fs::copy_file(mie / file, folder.File(file));
        ASSERT_EQ(Run_In(folder, {"H"}).status, 1);
        EXPECT_TRUE(folder.Read("SetMieScat_destmatrix.txt") ==
                    Read_File((mie / "SetMieScat_destmatrix.txt").string()));
        const EngineRun run = Run_In(folder, {"U"});
        ASSERT_EQ(run.status, 1) << run.err;
        const std::vector<std::string> lines = Lines(folder.Read("MieScat_destmatrix.txt"));
        ASSERT_EQ(lines.size(), 3u * 101 * 201 + 1);
        EXPECT_EQ(lines[0], "20301");
    }
}

}  // namespace
