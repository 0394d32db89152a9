// Whole runs of lakelight-png on small hand-made run folders of every result layout.
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/layout.h"
#include "core/result_file.h"
#include "png_decode.h"
#include "support/run_folder.h"

namespace {

using Settings = std::vector<std::pair<const char*, double>>;
using Pixel = std::vector<std::uint16_t>;

EngineRun Run_Png(const RunFolder& folder, const std::vector<std::string>& args) {
    return Run_In(folder, args, "", LAKELIGHT_PNG_BINARY);
}

// A parameter file of `mode`: zeros except the values set, every list as long as the values
// before it ask for.
std::string Parameter_Text(char mode, const Settings& settings) {
    const Layout& layout = *Layout_Of(mode);
    ParamValues values(layout);
    for (const auto& [name, value] : settings) {
        if (layout.items[static_cast<std::size_t>(layout.Find(name))].kind == ValueKind::Real)
            values.SetReal(name, value);
        else
            values.SetInt(name, static_cast<long>(value));
    }
    for (std::size_t i = 0; i < layout.items.size(); ++i)
        if (layout.items[i].IsList()) {
            const int index = static_cast<int>(i);
            values.Resize(index, Item_Count(values, index).count);
        }
    return Format_Parameter_Text(values);
}

struct Planes {
    std::vector<double> red, green, blue;
};

Planes Filled(long long pixels, double value) {
    const std::vector<double> plane(static_cast<std::size_t>(pixels), value);
    return {plane, plane, plane};
}

std::string Line(long long value) {
    return std::to_string(value) + "\n";
}

std::string Reals(const std::vector<double>& values) {
    std::string text;
    for (double v : values) text += Format_Real(v) + "\n";
    return text;
}

// The result file of `mode` for an image of rows x columns, written out by hand for each
// layout. The values beyond the pixels (the entry one past the last pixel, mode P's rim
// data) are huge, so that a picture that used them would be dark.
std::string Result_Text(char mode, long long rows, long long cols, const Planes& p) {
    const long long n = rows * cols;
    const std::string huge = Format_Real(1e9) + "\n";
    std::string hit, second;
    for (long long k = 0; k < n; ++k) {
        const std::size_t i = static_cast<std::size_t>(k);
        hit += p.red[i] > 0 ? "1\n" : "0\n";
        second += "1\n";
    }
    switch (mode) {
        case 'T': return Line(rows) + Line(cols) + Reals(p.red) + Reals(p.green) + Reals(p.blue);
        case 'S': return Line(n) + Reals(p.red) + huge;
        case 'P': {
            std::string rim;
            for (long long r = 0; r < rows + 4; ++r) rim += huge;
            return Line(n) + Reals(p.red) + huge + Reals(p.green) + huge + Reals(p.blue) + huge +
                   hit + "0\n" + second + "1\n" + rim;
        }
        case 'Q':
            return Line(n) + Reals(p.red) + huge + Reals(p.green) + huge + Reals(p.blue) + huge +
                   hit + "0\n" + second + "0\n" + huge;
        default: return Line(n) + Reals(p.red) + Reals(p.green) + Reals(p.blue);
    }
}

std::string Png_Name(char mode) {
    const std::string result = Layout_Of(mode)->resultFile;
    return result.substr(0, result.size() - 4) + ".png";
}

// One parameter file setting per layout, the image size it gives and where it comes from.
struct LayoutCase {
    char mode;
    Settings settings;
    long long rows, cols;
};

// Lake: n = trunc(2.5) * trunc(2 * 1.2 + 1) + 1 = 7. Section: trunc(2.7) * N1 + 1 rows by
// trunc(2.7) * N2 + 1 columns. T: its own counts; S, P, Q: rows and columns.
const Settings lake = {{"pixelsPerUnit", 2.5}, {"lakeRadius", 1.2}};
const Settings grid = {{"rows", 3}, {"columns", 5}};
const LayoutCase layoutCases[] = {
    {'B', lake, 7, 7},
    {'D', {{"pixelsPerUnit", 2.7}, {"samplesX", 1}, {"samplesY", 2}}, 3, 5},
    {'E', lake, 7, 7},
    {'F', {{"pixelsPerUnit", 2.7}, {"samplesX", 1}, {"samplesY", 2}}, 3, 5},
    {'M', lake, 7, 7},
    {'N', {{"pixelsPerUnit", 2.7}, {"samplesX", 1}, {"samplesY", 2}}, 3, 5},
    {'U', {{"pixelsPerUnit", 2.7}, {"samplesX", 1}, {"samplesY", 2}}, 3, 5},
    {'T', {}, 3, 5},
    {'S', grid, 3, 5},
    {'P', grid, 3, 5},
    {'Q', grid, 3, 5},
};

// Writes the case's parameter file (none for T) and a result that is black but for one
// bright pixel at row 1, column 3.
void Write_Case(const RunFolder& folder, const LayoutCase& k, const Planes& planes) {
    const Layout& layout = *Layout_Of(k.mode);
    if (k.mode != 'T') folder.Write(layout.paramFile, Parameter_Text(k.mode, k.settings));
    folder.Write(layout.resultFile, Result_Text(k.mode, k.rows, k.cols, planes));
}

Planes One_Bright(long long rows, long long cols, long long row, long long col) {
    Planes p = Filled(rows * cols, 0);
    const std::size_t at = static_cast<std::size_t>(row * cols + col);
    p.red[at] = 1;
    p.green[at] = 0.5;
    p.blue[at] = 0.25;
    return p;
}

TEST(PictureLayouts, SizeAndOrientationOfEveryLayout) {
    for (const LayoutCase& k : layoutCases) {
        SCOPED_TRACE(std::string("mode ") + k.mode);
        RunFolder folder;
        Write_Case(folder, k, One_Bright(k.rows, k.cols, 1, 3));
        const EngineRun run = Run_Png(folder, {std::string(1, k.mode)});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const DecodedPng png = Decode_Png(folder.File(Png_Name(k.mode)));
        ASSERT_TRUE(png.ok) << png.error;
        EXPECT_EQ(png.width, k.cols);
        EXPECT_EQ(png.height, k.rows);
        EXPECT_EQ(png.depth, 8);
        EXPECT_EQ(png.colourType, 2);  // RGB
        EXPECT_TRUE(png.srgbChunk);
        // The bright sample at (row 1, column 3), exposed so that its luminance is white;
        // in false colour the highest value is yellow and the others dark violet.
        const bool falseColour = k.mode == 'S';
        const Pixel bright = falseColour ? Pixel{253, 231, 37} : Pixel{255, 237, 174};
        const Pixel dark = falseColour ? Pixel{68, 1, 84} : Pixel{0, 0, 0};
        for (unsigned y = 0; y < png.height; ++y)
            for (unsigned x = 0; x < png.width; ++x)
                ASSERT_EQ(png.At(x, y), (x == 3 && y == 1 ? bright : dark))
                    << "column " << x << ", row " << y;
    }
}

TEST(PictureLayouts, ShrinkingAveragesBlocksInLinearLight) {
    // A 4 x 5 table shrunk to at most 2 pixels a side: factor 3, 2 x 2 pixels, the right and
    // bottom blocks partial. Only the first block holds light: 9 values of which one is 4.5.
    RunFolder folder;
    Planes p = Filled(20, 0);
    for (std::vector<double>* plane : {&p.red, &p.green, &p.blue}) (*plane)[6] = 4.5;
    folder.Write("Dest_Making_Table_SolarColor.txt", Result_Text('T', 4, 5, p));
    const EngineRun run = Run_Png(folder, {"T", "--max-side", "2", "--exposure", "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("shrunk by 3 from 5 x 4"), std::string::npos) << run.out;
    const DecodedPng png = Decode_Png(folder.File("Dest_Making_Table_SolarColor.png"));
    ASSERT_EQ(png.width, 2u);
    ASSERT_EQ(png.height, 2u);
    EXPECT_EQ(png.At(0, 0), (Pixel{188, 188, 188}));  // 4.5 / 9 = 0.5
    EXPECT_EQ(png.At(1, 0), (Pixel{0, 0, 0}));
    EXPECT_EQ(png.At(0, 1), (Pixel{0, 0, 0}));
}

// A 1-row sky table of grey values, drawn with a fixed exposure of 1.
DecodedPng Grey_Row(const RunFolder& folder, const std::vector<double>& greys,
                    std::vector<std::string> options) {
    const Planes p{greys, greys, greys};
    folder.Write("Dest_Making_Table_SolarColor.txt",
                 Result_Text('T', 1, static_cast<long long>(greys.size()), p));
    std::vector<std::string> args = {"T", "--exposure", "1"};
    args.insert(args.end(), options.begin(), options.end());
    const EngineRun run = Run_Png(folder, args);
    EXPECT_EQ(run.status, 0) << run.err;
    return Decode_Png(folder.File("Dest_Making_Table_SolarColor.png"));
}

TEST(PictureColour, SrgbCurveInEightAndSixteenBits) {
    // sRGB of linear 0.0031308 (the end of the straight part) is 0.0404499, of 0.18 (mid
    // grey) 0.461356, of 0.5 0.735357; values above 1 clip to white, below 0 to black.
    const std::vector<double> greys = {0, 0.0031308, 0.18, 0.5, 1, 3, -2};
    struct DepthCase {
        const char* depth;
        std::vector<unsigned> expected;
    };
    const DepthCase cases[] = {{"8", {0, 10, 118, 188, 255, 255, 0}},
                               {"16", {0, 2651, 30235, 48192, 65535, 65535, 0}}};
    for (const DepthCase& k : cases) {
        SCOPED_TRACE(k.depth);
        RunFolder folder;
        const DecodedPng png = Grey_Row(folder, greys, {"--depth", k.depth});
        ASSERT_TRUE(png.ok) << png.error;
        EXPECT_EQ(png.depth, std::atoi(k.depth));
        for (unsigned x = 0; x < greys.size(); ++x)
            EXPECT_EQ(png.At(x, 0), Pixel(3, static_cast<std::uint16_t>(k.expected[x])))
                << "grey " << greys[x];
    }
}

TEST(PictureColour, AutomaticExposureMapsThe995thPercentileToWhite) {
    // Greys 1 ... 1000 on 10 x 100 pixels: the nearest-rank 99.5th percentile is 995, so
    // the exposure is 1/995; 994 falls just below white and 498 near the sRGB middle.
    RunFolder folder;
    Planes p = Filled(1000, 0);
    for (std::size_t i = 0; i < 1000; ++i)
        p.red[i] = p.green[i] = p.blue[i] = static_cast<double>(i + 1);
    folder.Write("Dest_Making_Table_SolarColor.txt", Result_Text('T', 10, 100, p));
    const EngineRun run = Run_Png(folder, {"T", "--depth", "16"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("exposure 0.00100503 (automatic: luminance 995 is white)"),
              std::string::npos)
        << run.out;
    const DecodedPng png = Decode_Png(folder.File("Dest_Making_Table_SolarColor.png"));
    ASSERT_TRUE(png.ok) << png.error;
    const auto grey = [&](unsigned value) {
        return png.At((value - 1) % 100, (value - 1) / 100)[0];
    };
    EXPECT_EQ(grey(1000), 65535);
    EXPECT_EQ(grey(995), 65535);
    EXPECT_EQ(grey(994), 65506);
    EXPECT_EQ(grey(498), 48213);
    EXPECT_EQ(grey(1), 851);
}

TEST(PictureColour, ValuesThatAreNotNumbersAreMarkedAndCounted) {
    RunFolder folder;
    folder.Write("Bot_para.txt", Parameter_Text('B', lake));
    std::string text = Result_Text('B', 7, 7, Filled(49, 0.25));
    // Red of pixel 9 (row 1, column 2), green of pixel 40 (row 5, column 5) as the C library
    // writes them.
    const std::string quarter = Format_Real(0.25) + "\n";
    auto replace = [&](long long line, const std::string& with) {
        std::size_t at = 0;
        for (long long l = 1; l < line; ++l) at = text.find('\n', at) + 1;
        text.replace(at, quarter.size(), with + "\n");
    };
    replace(1 + 1 + 9, "-nan");
    replace(1 + 49 + 1 + 40, "inf");
    folder.Write("Bot_destmatrix.txt", text);
    const EngineRun run = Run_Png(folder, {"B"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err,
              "lakelight-png: warning: 2 of 49 pixels hold a value that is not a finite number "
              "(nan or inf); they are drawn in magenta\n");
    const DecodedPng png = Decode_Png(folder.File("Bot_destmatrix.png"));
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.At(2, 1), (Pixel{255, 0, 255}));
    EXPECT_EQ(png.At(5, 5), (Pixel{255, 0, 255}));
    EXPECT_EQ(png.At(0, 0), (Pixel{255, 255, 255}));  // the finite greys set the exposure
}

TEST(PictureColour, FalseColourLegendOnStandardOutput) {
    // Grid values 0 ... 14 on 3 x 5 cells; the handed-through value 1e9 takes no part.
    Planes p = Filled(15, 0);
    for (std::size_t i = 0; i < 15; ++i) p.red[i] = static_cast<double>(i);
    struct RangeCase {
        std::vector<std::string> options;
        const char* legend;
        Pixel top;
    };
    const RangeCase cases[] = {
        {{}, "viridis legend from 0 (dark violet) to 14 (yellow)", {253, 231, 37}},
        {{"--range", "-14", "14"},
         "viridis legend from -14 (dark violet) to 14 (yellow)",
         {253, 231, 37}},
        {{"--range", "0", "28"},
         "viridis legend from 0 (dark violet) to 28 (yellow)",
         {33, 144, 140}},  // 14 is the middle of the range: viridis at 0.5
    };
    for (const RangeCase& k : cases) {
        RunFolder folder;
        folder.Write("SplineSource.txt", Parameter_Text('S', grid));
        folder.Write("SplineDest.txt", Result_Text('S', 3, 5, p));
        std::vector<std::string> args = {"S"};
        args.insert(args.end(), k.options.begin(), k.options.end());
        const EngineRun run = Run_Png(folder, args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(k.legend), std::string::npos) << run.out;
        const DecodedPng png = Decode_Png(folder.File("SplineDest.png"));
        ASSERT_TRUE(png.ok) << png.error;
        EXPECT_EQ(png.At(4, 2), k.top) << k.legend;
    }
}

TEST(PictureColour, FlagsOfModesPAndQ) {
    // A 2 x 2 image: pixel 0 neither flag, 1 the second only, 2 the hit only, 3 both.
    struct FlagCase {
        char mode;
        const char* second;
        std::string tail;  // what follows the two flag blocks
    };
    const FlagCase cases[] = {{'P', "region", "0\n0\n0\n0\n0\n0\n"}, {'Q', "band", "0\n"}};
    for (const FlagCase& k : cases) {
        SCOPED_TRACE(std::string(1, k.mode));
        RunFolder folder;
        folder.Write("SplinePre.txt", Parameter_Text(k.mode, {{"rows", 2}, {"columns", 2}}));
        std::string text = "4\n";
        for (int plane = 0; plane < 3; ++plane) text += Reals({0.1, 0.2, 0.3, 0.4, 0});
        text += "0\n0\n1\n1\n0\n0\n1\n0\n1\n0\n" + k.tail;
        folder.Write("SplinePreDest.txt", text);
        const EngineRun run = Run_Png(folder, {std::string(1, k.mode), "--flags"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(std::string("slate blue: ") + k.second + " only"), std::string::npos)
            << run.out;
        const DecodedPng png = Decode_Png(folder.File("SplinePreDest_flags.png"));
        ASSERT_TRUE(png.ok) << png.error;
        EXPECT_EQ(png.At(0, 0), (Pixel{0, 0, 0}));
        EXPECT_EQ(png.At(1, 0), (Pixel{64, 79, 161}));
        EXPECT_EQ(png.At(0, 1), (Pixel{255, 128, 0}));
        EXPECT_EQ(png.At(1, 1), (Pixel{255, 255, 255}));
    }
}

TEST(PictureRun, WritesTheNamedFileAndNothingElse) {
    RunFolder folder;
    const LayoutCase& k = layoutCases[1];  // D
    Write_Case(folder, k, One_Bright(k.rows, k.cols, 0, 0));
    const EngineRun run = Run_Png(folder, {"D", "-o", "section.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "wrote section.png: 5 x 3 pixels (columns x rows), 8-bit sRGB, exposure 1.69996 "
              "(automatic: luminance 0.58825 is white)\n");
    EXPECT_EQ(folder.Names(),
              (std::vector<std::string>{"Bot_destmatrix.txt", "Bot_para.txt", "section.png"}));
}

// --exr: the result's linear values as they are, read back with OpenEXR, beside nothing
// else; mode S's grid as one channel.
TEST(PictureRun, ExrHoldsTheLinearValuesOfTheResult) {
    for (const LayoutCase& k : {layoutCases[1], layoutCases[8]}) {
        SCOPED_TRACE(k.mode);
        RunFolder folder;
        Planes planes = One_Bright(k.rows, k.cols, 1, 3);
        planes.green[0] = 123.5;  // beyond what a PNG can hold
        Write_Case(folder, k, planes);
        const EngineRun run = Run_Png(folder, {std::string(1, k.mode), "--exr"});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string result = Layout_Of(k.mode)->resultFile;
        const std::string exr = result.substr(0, result.size() - 4) + ".exr";
        const bool oneChannel = k.mode == 'S';
        EXPECT_EQ(run.out, "wrote " + exr +
                               ": 5 x 3 pixels (columns x rows), 32-bit float linear " +
                               (oneChannel ? "value" : "R, G, B") + "\n");
        Imf::InputFile file(folder.File(exr).c_str());
        const Imath::Box2i window = file.header().dataWindow();
        EXPECT_EQ(window.max.x - window.min.x + 1, 5);
        EXPECT_EQ(window.max.y - window.min.y + 1, 3);
        std::vector<float> red(15), green(15);
        Imf::FrameBuffer frame;
        frame.insert(oneChannel ? "value" : "R",
                     Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(red.data()), sizeof(float),
                                5 * sizeof(float)));
        if (!oneChannel)
            frame.insert("G", Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(green.data()),
                                         sizeof(float), 5 * sizeof(float)));
        file.setFrameBuffer(frame);
        file.readPixels(window.min.y, window.max.y);
        EXPECT_EQ(red[1 * 5 + 3], 1.0f);
        EXPECT_EQ(red[0], 0.0f);
        if (!oneChannel) {
            EXPECT_EQ(green[0], 123.5f);
        }
        std::vector<std::string> names = {Layout_Of(k.mode)->paramFile, result, exr};
        std::sort(names.begin(), names.end());
        EXPECT_EQ(folder.Names(), names);
    }
}

TEST(PictureRun, HelpNamesOrientationColourAndExitStatus) {
    RunFolder folder;
    const EngineRun run = Run_Png(folder, {"--help"});
    EXPECT_EQ(run.status, 0);
    for (const char* text :
         {"Usage: lakelight-png [OPTIONS] MODE", "--exposure", "--depth", "--flags", "--range",
          "--max-side", "B E M    the lake map: rows follow x and columns follow y",
          "D F N U  the section map", "99.5th percentile", "sRGB transfer function", "magenta",
          "Exit status: 0 when the PNG was written, 1 when it was not"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
    EXPECT_TRUE(folder.Names().empty());
}

struct ErrorCase {
    const char* id;
    std::vector<std::string> args;
    std::vector<std::pair<const char*, std::string>> files;
    const char* error;  // a part of the error output
};

std::string Lake_Result(long long pixels, long long values) {
    std::string text = Line(pixels);
    for (long long i = 0; i < values; ++i) text += Format_Real(0.5) + "\n";
    return text;
}

// Built on first use: the layouts are tables of another file, ready only once main runs.
const std::vector<ErrorCase>& Error_Cases() {
    const std::string lakeParams = Parameter_Text('B', lake);
    static const std::vector<ErrorCase> cases = {
        {"--exr with a PNG's option",
         {"B", "--exr", "--legend"},
         {{"Bot_para.txt", lakeParams}, {"Bot_destmatrix.txt", Lake_Result(49, 3 * 49)}},
         "lakelight-png: --exr: the EXR holds the result's linear values as they are, at full "
         "size; --flags, --legend, --exposure, --range, --scale, --max-side and --depth draw a "
         "PNG\n"},
        {"result of another image size",
         {"B"},
         {{"Bot_para.txt", lakeParams}, {"Bot_destmatrix.txt", Lake_Result(36, 3 * 36)}},
         "lakelight-png: Bot_destmatrix.txt: its first line gives 36 pixels a plane, but "
         "Bot_para.txt gives a 7 x 7 image (49 pixels): the two files do not belong together\n"},
        {"result that ends early",
         {"B"},
         {{"Bot_para.txt", lakeParams}, {"Bot_destmatrix.txt", Lake_Result(49, 100)}},
         "lakelight-png: Bot_destmatrix.txt: ends after 101 values, but mode B's result for a 7 x "
         "7 "
         "image holds 148\n"},
        {"result with values left over",
         {"B"},
         {{"Bot_para.txt", lakeParams}, {"Bot_destmatrix.txt", Lake_Result(49, 150)}},
         "lakelight-png: Bot_destmatrix.txt: holds 151 values, but mode B's result for a 7 x 7 "
         "image holds 148\n"},
        {"sparse image of another size",
         {"Q"},
         {{"SplinePre.txt", Parameter_Text('Q', grid)},
          {"SplinePreDest.txt", "14" + Result_Text('Q', 3, 5, Filled(15, 0)).substr(2)}},
         "its first line gives 14 pixels a plane, but SplinePre.txt gives a 3 x 5 image"},
        {"word among the values",
         {"B"},
         {{"Bot_para.txt", lakeParams}, {"Bot_destmatrix.txt", "49\n0.5\nbright\n"}},
         "lakelight-png: Bot_destmatrix.txt: value 3, line 3: expected a number, found "
         "\"bright\"\n"},
        {"real pixel count",
         {"B"},
         {{"Bot_para.txt", lakeParams}, {"Bot_destmatrix.txt", "49.0\n"}},
         "Bot_destmatrix.txt: value 1, line 1: expected an integer, found \"49.0\"\n"},
        {"empty sky table",
         {"T"},
         {{"Dest_Making_Table_SolarColor.txt", "0\n360\n"}},
         "Dest_Making_Table_SolarColor.txt: the image is empty (0 rows, 360 columns)"},
        {"no parameter file",
         {"B"},
         {{"Bot_destmatrix.txt", Lake_Result(49, 147)}},
         "lakelight-png: Bot_para.txt: cannot be opened (No such file or directory); the image's "
         "size comes from mode B's parameter file in the current folder\n"},
        {"parameter file that ends early",
         {"B"},
         {{"Bot_para.txt", "1 2 3\n"}, {"Bot_destmatrix.txt", Lake_Result(49, 147)}},
         "lakelight-png: Bot_para.txt: value 4 (rimSlope), line 2: expected a number, found the "
         "end of the file; the image's size comes from this file\n"},
        {"escape sequence and NUL among the values",
         {"B"},
         {{"Bot_para.txt", lakeParams},
          {"Bot_destmatrix.txt", std::string("49\n0.5\n\x1b[31mRED") + '\0' + "x\n"}},
         "lakelight-png: Bot_destmatrix.txt: value 3, line 3: expected a number, found "
         "\"\\x1b[31mRED\\x00x\"\n"},
        {"lake without pixels",
         {"E"},
         {{"ES_para.txt", Parameter_Text('E', {{"pixelsPerUnit", -1}, {"lakeRadius", 1}})}},
         "lakelight-png: ES_para.txt: the image is empty (-2 rows, -2 columns): there is nothing "
         "to "
         "draw\n"},
        {"lake too large to convert",
         {"M"},
         {{"Mie_para.txt", Parameter_Text('M', {{"pixelsPerUnit", 1e300}, {"lakeRadius", 1}})}},
         "lakelight-png: Mie_para.txt: pixelsPerUnit and lakeRadius give no image size\n"},
        {"no result file",
         {"B"},
         {{"Bot_para.txt", lakeParams}},
         "lakelight-png: Bot_destmatrix.txt: cannot be opened (No such file or directory); run the "
         "engine in this folder first\n"},
        {"no completed grid",
         {"S"},
         {{"SplineSource.txt", Parameter_Text('S', grid)}},
         "SplineDest.txt: cannot be opened (No such file or directory); mode S writes it only when "
         "the relaxation converged"},
        {"no mode H result",
         {"H"},
         {},
         "lakelight-png: SetMieScat_destmatrix.txt: cannot be opened (No such file or "
         "directory); run the engine in this folder first\n"},
        {"mode H result with an odd 2N",
         {"H"},
         {{"SetMieScat_destmatrix.txt", "5\n"}},
         "lakelight-png: SetMieScat_destmatrix.txt: line 1: expected 2N, an even number"},
        {"mode H result that ends early",
         {"H"},
         {{"SetMieScat_destmatrix.txt", "4\n1\n2\n"}},
         "lakelight-png: SetMieScat_destmatrix.txt: line 4: expected a phase value, found the end"},
        {"exposure of the mode H plot",
         {"H", "--exposure", "2"},
         {},
         "lakelight-png: mode H is drawn as a plot: of the options only --output, --depth, "
         "--scale and --legend apply\n"},
        {"no such mode",
         {"X"},
         {},
         "lakelight-png: no mode X: the modes drawn are B D E F M N U T S P Q, and H as a plot"},
        {"scale of 0", {"T", "--scale", "0"}, {}, "--scale: expected a whole factor from 1 to 64"},
        {"scale of 65",
         {"T", "--scale", "65"},
         {},
         "--scale: expected a whole factor from 1 to 64"},
        {"scale and max-side",
         {"T", "--scale", "2", "--max-side", "3"},
         {},
         "--scale and --max-side: give one of them, not both"},
        {"legend of the flags", {"P", "--flags", "--legend"}, {}, "--legend: the flags are drawn"},
        {"more than a letter", {"BD"}, {}, "lakelight-png: MODE is one letter, not \"BD\"\n"},
        {"no mode", {}, {}, "MODE is required"},
        {"flags of an image mode", {"B", "--flags"}, {}, "--flags: mode B has no flags"},
        {"range of a colour mode",
         {"T", "--range", "0", "1"},
         {},
         "--range: mode T is drawn in colour"},
        {"exposure of false colour",
         {"S", "--exposure", "2"},
         {},
         "--exposure: mode S is drawn in false colour"},
        {"empty range", {"S", "--range", "2", "2"}, {}, "--range: LOW must be below HIGH"},
        {"depth of 12 bits", {"T", "--depth", "12"}, {}, "--depth"},
        {"negative exposure", {"T", "--exposure", "-1"}, {}, "--exposure"},
    };
    return cases;
}

TEST(PictureSize, ScaleRepeatsEveryValueAndTheLegendAddsItsStrip) {
    // The lake case's 7 x 7 image with one bright pixel at row 1, column 3.
    const LayoutCase& k = layoutCases[0];
    struct SizeCase {
        std::vector<std::string> options;
        unsigned width, height;
        int scale;
    };
    const SizeCase cases[] = {
        {{"--scale", "3"}, 21, 21, 3},
        {{"--legend"}, 200, 7 + 32, 1},  // widened to the legend's 200 columns
        {{"--scale", "40", "--legend"}, 280, 280 + 32, 40},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.options[0] + " " + c.options.back());
        RunFolder folder;
        Write_Case(folder, k, One_Bright(k.rows, k.cols, 1, 3));
        std::vector<std::string> args = {"B"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const EngineRun run = Run_Png(folder, args);
        ASSERT_EQ(run.status, 0) << run.err;
        const DecodedPng png = Decode_Png(folder.File("Bot_destmatrix.png"));
        ASSERT_TRUE(png.ok) << png.error;
        EXPECT_EQ(png.width, c.width);
        EXPECT_EQ(png.height, c.height);
        // Nearest pixels: the bright value fills its whole block and no pixel beside it.
        const unsigned s = static_cast<unsigned>(c.scale);
        for (unsigned y = 0; y < 7 * s; ++y)
            for (unsigned x = 0; x < 7 * s; ++x)
                ASSERT_EQ(png.At(x, y),
                          (x / s == 3 && y / s == 1 ? Pixel{255, 237, 174} : Pixel{0, 0, 0}))
                    << "column " << x << ", row " << y;
        if (c.height > 7 * s) {
            // The ramp, 4 rows below the image, runs from black to white between margins
            // of 12 columns; the ticks under it are white.
            const unsigned ramp = 7 * s + 4;
            EXPECT_EQ(png.At(12, ramp), (Pixel{0, 0, 0}));
            EXPECT_EQ(png.At(c.width - 13, ramp), (Pixel{255, 255, 255}));
            EXPECT_EQ(png.At(c.width - 13, ramp + 12), (Pixel{255, 255, 255}));
            EXPECT_NE(run.out.find("the legend strip in the bottom 32 rows"), std::string::npos);
        }
    }
}

TEST(PictureSize, FalseColourLegendRunsAlongViridis) {
    RunFolder folder;
    Write_Case(folder, layoutCases[8], One_Bright(3, 5, 1, 3));
    const EngineRun run = Run_Png(folder, {"S", "--legend"});
    ASSERT_EQ(run.status, 0) << run.err;
    const DecodedPng png = Decode_Png(folder.File("SplineDest.png"));
    ASSERT_EQ(png.width, 200u);
    ASSERT_EQ(png.height, 3u + 32u);
    EXPECT_EQ(png.At(12, 7), (Pixel{68, 1, 84}));
    EXPECT_EQ(png.At(187, 7), (Pixel{253, 231, 37}));
}

// A mode H result of N = 2: every band's phase values 100, 10 and 1 at 0, 90 and 180
// degrees, then the efficiency spectrum and its fit.
std::string Phase_Result(const std::vector<double>& bandValues) {
    std::string text = "4\n";
    for (int band = 0; band < 70; ++band) text += Reals(bandValues);
    text += "70\n";
    for (int band = 0; band < 72; ++band) text += Format_Real(1) + "\n";
    return text;
}

TEST(PhasePlot, AxesTicksAndOneLinePerBandOnALogScale) {
    RunFolder folder;
    folder.Write("SetMieScat_destmatrix.txt", Phase_Result({100, 10, 1}));
    const EngineRun run = Run_Png(folder, {"H"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("0 to 180 degrees across (3 angles), 1e0 to 1e2 up on a log scale"),
              std::string::npos)
        << run.out;
    const DecodedPng png = Decode_Png(folder.File("SetMieScat_destmatrix.png"));
    ASSERT_TRUE(png.ok) << png.error;
    ASSERT_EQ(png.width, 640u);
    ASSERT_EQ(png.height, 360u);
    // The plot area: columns 56 (0 degrees) to 624 (180), rows 334 (1) to 14 (100).
    const Pixel black{0, 0, 0}, white{255, 255, 255}, gridLine{217, 217, 217};
    const Pixel yellow{253, 231, 37};                             // the last band drawn, 725 nm
    EXPECT_EQ(png.At(56, 200), black);                            // the vertical axis
    EXPECT_EQ(png.At(400, 334), black);                           // the horizontal axis
    for (unsigned x : {56u, 151u, 245u, 340u, 435u, 529u, 624u})  // ticks every 30 degrees
        EXPECT_EQ(png.At(x, 337), black) << x;
    for (unsigned y : {334u, 174u, 14u})  // ticks at every decade
        EXPECT_EQ(png.At(53, y), black) << y;
    EXPECT_EQ(png.At(500, 174), gridLine);  // the grid line of 10
    EXPECT_EQ(png.At(500, 100), white);
    // The band's line from (0 degrees, 100) to (90 degrees, 10) passes 45 degrees at the
    // geometric mean, halfway up the decade.
    EXPECT_EQ(png.At(198, 94), yellow);
    EXPECT_EQ(png.At(56 + 568 * 3 / 4, 254), yellow);
    // Numbers below the ticks and left of them: some dark pixels in each label's box.
    auto inked = [&](unsigned left, unsigned top, unsigned width, unsigned height) {
        for (unsigned y = top; y < top + height; ++y)
            for (unsigned x = left; x < left + width; ++x)
                if (png.At(x, y) == black) return true;
        return false;
    };
    EXPECT_TRUE(inked(615, 341, 20, 7));  // "180"
    EXPECT_TRUE(inked(30, 171, 20, 7));   // "1e1"
}

TEST(PhasePlot, ValuesALogScaleCannotShowAreLeftOutWithAWarning) {
    RunFolder folder;
    folder.Write("SetMieScat_destmatrix.txt", Phase_Result({2, 0, 0.5}));
    const EngineRun run = Run_Png(folder, {"H", "--legend", "--scale", "2"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err,
              "lakelight-png: warning: 70 phase values are not positive finite numbers; a log "
              "scale leaves them out\n");
    const DecodedPng png = Decode_Png(folder.File("SetMieScat_destmatrix.png"));
    EXPECT_EQ(png.width, 1280u);
    EXPECT_EQ(png.height, 720u + 32u);
}

TEST(PictureRun, RefusesWithOneLineAndStatusOne) {
    for (const ErrorCase& k : Error_Cases()) {
        SCOPED_TRACE(k.id);
        RunFolder folder;
        for (const auto& [name, text] : k.files) folder.Write(name, text);
        const std::vector<std::string> before = folder.Names();
        const EngineRun run = Run_Png(folder, k.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(k.error), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(folder.Names(), before);  // no picture, no temporary file
    }
}

std::string Block_Text(const SpectralArray& a) {
    std::string text;
    for (int i = 1; i <= 70; ++i) text += Format_Real(a[static_cast<std::size_t>(i)]) + " ";
    return text + "\n";
}

TEST(PictureRun, SkyTableOfTheEngine) {
    // The engine's own table: 6 zenith rows by 8 azimuth columns. Every cell of row 0 looks
    // at the zenith, so the top row of the picture is one colour.
    RunFolder folder;
    const std::string cmf = "cie1931_2deg_cmf_380_725_5nm.csv";
    folder.Write("Set_Making_Table_SolarColor.txt",
                 Block_Text(Bundled_Spectrum(cmf, "xbar")) +
                     Block_Text(Bundled_Spectrum(cmf, "ybar")) +
                     Block_Text(Bundled_Spectrum(cmf, "zbar")) +
                     Block_Text(Bundled_Spectrum("solar_toa_astm_e490_380_725_5nm.csv",
                                                 "irradiance_W_m2_nm")) +
                     "1.5e-5 0.6 0 6 8\n");
    ASSERT_EQ(Run_In(folder, {"T"}).status, 1);
    const EngineRun run = Run_Png(folder, {"T"});
    ASSERT_EQ(run.status, 0) << run.err;
    const DecodedPng png = Decode_Png(folder.File("Dest_Making_Table_SolarColor.png"));
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.width, 8u);
    EXPECT_EQ(png.height, 6u);
    for (unsigned x = 1; x < 8; ++x) EXPECT_EQ(png.At(x, 0), png.At(0, 0));
    EXPECT_NE(png.At(0, 0), (Pixel{0, 0, 0}));
}

}  // namespace
