// Whole runs of modes B and D: the result file against the literal evaluation, the shape
// of the file, the files refused (with the line on standard error, no result written and
// an earlier one left alone), and the bundled examples.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "reference/bottom_scenes.h"
#include "support/run_folder.h"

namespace {

const char* const paramFile = "Bot_para.txt";
const char* const resultFile = "Bot_destmatrix.txt";

EngineRun Run_Scene(const RunFolder& folder, char mode, const ParamValues& values) {
    folder.Write(paramFile, Format_Parameter_Text(values));
    return Run_In(folder, {std::string(1, mode)});
}

TEST(BottomRun, WritesTheLiteralImage) {
    for (const ParamValues& scene :
         {Bottom_Lake_Scene(Bundled_Spectrum), Bottom_Section_Scene(Bundled_Spectrum)}) {
        const char mode = scene.layout().mode;
        SCOPED_TRACE(mode);
        RunFolder folder;
        const EngineRun run = Run_Scene(folder, mode, scene);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out + run.err, "");
        EXPECT_EQ(folder.Read(resultFile), Result_Text(Literal_Bottom_Image(scene)));
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{resultFile, paramFile}));
    }
}

TEST(BottomRun, ShapeOfTheResultFile) {
    {
        // N1 = N2 = 0: the only sample lies outside the lake; N = 23 x 23 zeros per plane.
        SCOPED_TRACE("mode B, empty grid");
        RunFolder folder;
        ParamValues v = Bottom_Lake_Scene(Bundled_Spectrum);
        v.SetInt("samplesX", 0);
        v.SetInt("samplesY", 0);
        ASSERT_EQ(Run_Scene(folder, 'B', v).status, 1);
        std::string expected = "529\n";
        for (int i = 0; i < 3 * 529; ++i) expected += "0.0000000000e+00\n";
        EXPECT_EQ(folder.Read(resultFile), expected);
    }
    {
        // N1 = 2, N2 = 4, 3 pixels per step: 7 rows, 13 columns, N = 91; the unused first
        // integer may hold anything.
        SCOPED_TRACE("mode D, rows and columns");
        RunFolder a, b;
        ParamValues v = Bottom_Section_Scene(Bundled_Spectrum);
        v.SetInt("samplesX", 2);
        v.SetInt("samplesY", 4);
        v.SetReal("pixelsPerUnit", 3);
        ASSERT_EQ(Run_Scene(a, 'D', v).status, 1);
        v.SetInt("switch", -12345);
        ASSERT_EQ(Run_Scene(b, 'D', v).status, 1);
        const std::vector<std::string> lines = Lines(a.Read(resultFile));
        ASSERT_EQ(lines.size(), 3 * 91 + 1u);
        EXPECT_EQ(lines[0], "91");
        EXPECT_EQ(a.Read(resultFile), b.Read(resultFile));
    }
    {
        // N1 = -1 at one pixel per step: 0 rows; N2 = -1: 0 columns. Either is the empty
        // image, written as the count line 0 alone.
        for (const char* item : {"samplesX", "samplesY"}) {
            SCOPED_TRACE(std::string("mode D, 0 pixels from ") + item);
            RunFolder folder;
            ParamValues v = Bottom_Section_Scene(Bundled_Spectrum);
            v.SetReal("pixelsPerUnit", 1);
            v.SetInt(item, -1);
            const EngineRun run = Run_Scene(folder, 'D', v);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(folder.Read(resultFile), "0\n");
        }
    }
}

struct RefusedCase {
    const char* id;
    char mode;
    std::function<void(ParamValues&)> change;
    const char* error;
};

TEST(BottomRun, RefusedFilesLeaveNoResult) {
    const RefusedCase cases[] = {
        {"B, footprint width 0", 'B', [](ParamValues& v) { v.SetReal("splatSigma", 0); },
         "Bot_para.txt: value 3 (splatSigma), line 3: expected a footprint width other than 0 "
         "(every weight would be 0/0, not a number)\n"},
        {"B, no pixels", 'B', [](ParamValues& v) { v.SetReal("pixelsPerUnit", -2); },
         "Bot_para.txt: value 10 (pixelsPerUnit), line 10: expected pixels per unit above 0\n"},
        {"B, flat basin", 'B', [](ParamValues& v) { v.SetReal("maxDepth", 0); },
         "Bot_para.txt: value 7 (maxDepth), line 7: expected a basin depth above 0 (the basin's "
         "width is R / sqrt(maxDepth))\n"},
        {"B, negative radius", 'B', [](ParamValues& v) { v.SetReal("lakeRadius", -1); },
         "Bot_para.txt: value 6 (lakeRadius), line 6: expected a lake radius of at least 0\n"},
        {"B, count line overflows", 'B',
         [](ParamValues& v) {
             v.SetReal("lakeRadius", 23169.5);
             v.SetReal("pixelsPerUnit", 1);
         },
         "Bot_para.txt: value 10 (pixelsPerUnit), line 10: the image would have 46341 x 46341 = "
         "2147488281 pixels, more than the 2147483647 that the result's count line can hold "
         "(lakeRadius 23169.5)\n"},
        {"D, N2 of 0", 'D', [](ParamValues& v) { v.SetInt("samplesY", 0); },
         "Bot_para.txt: value 242 (samplesAlong), line 53: expected a last grid index other than "
         "0 (the section's positions divide by it: 0/0)\n"},
        {"D, layer thickness 0", 'D', [](ParamValues& v) { v.SetReal("depthStep", 0); },
         "Bot_para.txt: value 29 (depthStep), line 29: expected a layer thickness other than 0 "
         "(the layer light table's row length divides by it)\n"},
        {"D, table too short", 'D',
         [](ParamValues& v) {
             v.SetInt("layerCount", 629);
             v.SetReals("layerLightTable", Layer_Light_Table(9));
         },
         "Bot_para.txt: value 524 (layerCount), line 83: the scene needs 630 layer light table "
         "values (70 rows of 9 layers, samples down to layer 8), 629 given\n"},
        {"D, bottom rising towards the observer", 'D',
         [](ParamValues& v) {
             v.SetReal("slopeAngle", -0.1);
             v.SetReal("slopeOffset", 2);
         },
         "Bot_para.txt: value 26 (slopeAngle), line 26: the bottom at k = 0 lies in layer 8, "
         "beyond the 5 layers of a table row (set by the depth at k = N2); band i would read "
         "the row of band i + 1\n"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.id);
        RunFolder folder;
        ParamValues v = c.mode == 'B' ? Bottom_Lake_Scene(Bundled_Spectrum)
                                      : Bottom_Section_Scene(Bundled_Spectrum);
        c.change(v);
        folder.Write(resultFile, "earlier\n");
        const EngineRun run = Run_Scene(folder, c.mode, v);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.error);
        EXPECT_EQ(folder.Read(resultFile), "earlier\n");
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{resultFile, paramFile}));
    }
}

TEST(BottomRun, ModeBFileIsNotAModeDFile) {
    // The layouts differ in length: a mode B file read as mode D ends early.
    RunFolder folder;
    folder.Write(paramFile, Format_Parameter_Text(Bottom_Lake_Scene(Bundled_Spectrum)));
    const EngineRun run = Run_In(folder, {"D"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("expected"), std::string::npos) << run.err;
    EXPECT_FALSE(folder.Exists(resultFile));
}

TEST(BottomRun, BundledExamplesRun) {
    struct Example {
        const char* folder;
        char mode;
        std::size_t pixels;
    };
    for (const Example& e :
         {Example{"bottom-lake", 'B', 85 * 85}, Example{"bottom-section", 'D', 101 * 201}}) {
        SCOPED_TRACE(e.folder);
        RunFolder folder;
        std::filesystem::copy_file(
            std::string(LAKELIGHT_SOURCE_DIR) + "/examples/" + e.folder + "/" + paramFile,
            folder.File(paramFile));
        const EngineRun run = Run_In(folder, {std::string(1, e.mode)});
        ASSERT_EQ(run.status, 1) << run.err;
        const std::vector<std::string> lines = Lines(folder.Read(resultFile));
        ASSERT_EQ(lines.size(), 3 * e.pixels + 1);
        EXPECT_EQ(lines[0], std::to_string(e.pixels));
    }
}

}  // namespace
