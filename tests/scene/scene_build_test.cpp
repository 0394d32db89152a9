// Scene files to parameter values: names, kinds, lengths, file references, and the
// refusals that name the key and the line.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>

#include "scene/scene.h"
#include "scene_fixtures.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Messages(const SceneBuild& build) {
    std::vector<std::string> messages;
    for (const SceneProblem& problem : build.problems)
        messages.push_back(Describe_Problem("scene.toml", problem));
    return messages;
}

SceneBuild Build_In(const RunFolder& folder, const std::string& text) {
    folder.Write("scene.toml", text);
    return Build_Scene(text, folder.File("scene.toml"));
}

TEST(SceneBuild, SkyTableByName) {
    RunFolder folder;
    Write_Sky_Spectra(folder);
    const SceneBuild build = Build_In(folder, Sky_Scene());
    ASSERT_TRUE(build.values) << ::testing::PrintToString(Messages(build));
    const ParamValues& v = *build.values;
    EXPECT_EQ(build.layout->mode, 'T');
    EXPECT_EQ(v.Block("xBar")[1], 1.0);
    EXPECT_EQ(v.Block("zBar")[70], 210.0);
    EXPECT_EQ(v.Block("solarIrradiance")[3], 3e-2);
    EXPECT_EQ(v.Real("sunAzimuth"), 1.0);
    EXPECT_EQ(v.Int("columns"), 4);
    // The engine's reader located every item of the file build writes.
    EXPECT_EQ(v.Origin("rows").firstValue, 284);
    const std::string text = Format_Parameter_Text(v);
    EXPECT_EQ(text.substr(text.size() - 20), "0.7\n1e-04\n0.5\n1\n3\n4\n");
}

struct ProblemCase {
    const char* id;
    KeyChanges changes;
    std::vector<std::string> messages;
};

TEST(SceneBuild, ProblemsNameTheKeyAndTheLine) {
    const ProblemCase cases[] = {
        {"unknown name close to an item",
         {{"sunElevaton", "sunElevaton = 0.5"}},
         {"scene.toml:11: sunElevaton: unknown name for mode T; did you mean sunElevation?"}},
        {"name of other modes",
         {{"bottomAlbedo", "bottomAlbedo = 0.2"}},
         {"scene.toml:11: bottomAlbedo: unknown name for mode T (an item of modes B, D)"}},
        {"missing value",
         {{"sunAzimuth", ""}},
         {"scene.toml: sunAzimuth: missing: azimuth of the sun [rad]"}},
        {"missing spectrum",
         {{"zBar", ""}},
         {"scene.toml: zBar: missing: colour-matching function z-bar per band"}},
        {"string for a number",
         {{"aerosol550", "aerosol550 = \"clear\""}},
         {"scene.toml:6: aerosol550: expected a number, found a string"}},
        {"3.0 for an integer",
         {{"rows", "rows = 3.0"}},
         {"scene.toml:9: rows: expected an integer, found the real 3.0 (write 3: 3.0 at an "
          "integer position of the parameter file would shift every later value)"}},
        {"fraction for an integer",
         {{"rows", "rows = 2.5"}},
         {"scene.toml:9: rows: expected an integer, found the real 2.5"}},
        {"integer beyond 32 bits",
         {{"columns", "columns = 4294967296"}},
         {"scene.toml:10: columns: the integer 4294967296 does not fit the 32-bit integer that "
          "the engine reads here"}},
        {"below the reader's minimum",
         {{"columns", "columns = -1"}},
         {"scene.toml:10: columns: expected an integer of at least 0, found -1"}},
        {"spectrum too short",
         {{"xBar", "xBar = [1.0, 2.0]"}},
         {"scene.toml:2: xBar: expected 70 values (one per band), found 2"}},
        {"word in a spectrum",
         {{"yBar", "yBar = [1.0, \"x\"]"}},
         {"scene.toml:3: yBar: band 2: expected a number, found a string"}},
        {"nested spectrum",
         {{"xBar", "xBar = [[1.0]]"}},
         {"scene.toml:2: xBar: expected a flat array of numbers, found nested arrays"}},
        {"spectrum of the wrong kind",
         {{"xBar", "xBar = 1.0"}},
         {"scene.toml:2: xBar: expected 70 numbers or a file reference { file = \"...\" }, "
          "found a real"}},
        {"no such column",
         {{"xBar", "xBar = { file = \"cmf.csv\", column = \"xbar\" }"}},
         {"scene.toml:2: xBar: cmf.csv has no column \"xbar\" (its columns: wavelength_nm, x, y, "
          "z)"}},
        // A file that cannot be read is named by its absolute path ("@/" the run folder's)
        // with the system's reason.
        {"no such file",
         {{"solarIrradiance", "solarIrradiance = { file = \"none.csv\", column = \"e\" }"}},
         {"scene.toml:5: solarIrradiance: cannot read @/none.csv (No such file or directory)"}},
        {"a folder for a file",
         {{"solarIrradiance", "solarIrradiance = { file = \"./sub\", column = \"e\" }"}},
         {"scene.toml:5: solarIrradiance: cannot read @/sub (Is a directory)"}},
        {"a device for a file",
         {{"solarIrradiance", "solarIrradiance = { file = \"/dev/zero\", column = \"e\" }"}},
         {"scene.toml:5: solarIrradiance: cannot read /dev/zero (a character device, not a "
          "regular file)"}},
        {"a device for a table",
         {{"solarIrradiance", "solarIrradiance = { file = \"/dev/zero\" }"}},
         {"scene.toml:5: solarIrradiance: cannot read /dev/zero (a character device, not a "
          "regular file)"}},
        // A file that is no CSV file of numbers is refused without a byte of it shown.
        {"not a CSV file",
         {{"xBar", "xBar = { file = \"passwd\", column = \"x\" }"}},
         {"scene.toml:2: xBar: passwd is not a CSV file with a header row of column names and "
          "rows of numbers (expected one with the column \"x\")"}},
        {"names that a terminal would act on",
         {{"xBar", "xBar = { file = \"escapes.csv\", column = \"x\" }"}},
         {"scene.toml:2: xBar: escapes.csv is not a CSV file with a header row of column names "
          "and rows of numbers (expected one with the column \"x\")"}},
        {"no header row",
         {{"xBar", "xBar = { file = \"notes.csv\", column = \"x\" }"}},
         {"scene.toml:2: xBar: notes.csv holds no header row of column names (expected a CSV "
          "file with the column \"x\" and rows of numbers)"}},
        {"reference without a file",
         {{"xBar", "xBar = { column = \"x\" }"}},
         {"scene.toml:2: xBar: a file reference needs file = \"...\""}},
        {"unknown name in a reference",
         {{"xBar", "xBar = { file = \"cmf.csv\", colum = \"x\" }"}},
         {"scene.toml:2: xBar.colum: unknown name in a file reference (file, column, scale, "
          "from, resample)"}},
        {"empty cell",
         {{"xBar", "xBar = { file = \"gaps.csv\", column = \"v\" }"}},
         {"scene.toml:2: xBar: gaps.csv, line 4: the \"v\" cell is empty"}},
        {"wavelengths off the bands",
         {{"xBar", "xBar = { file = \"coarse.csv\", column = \"v\" }"}},
         {"scene.toml:2: xBar: coarse.csv, the rows are not the 70 bands 380, 385, ..., 725 nm "
          "(line 3 says 390 nm where band 2 is 385 nm): add resample = \"band-mean\" (spectra "
          "with lines, such as solar irradiance) or resample = \"point\" (smooth spectra) to "
          "resample it"}},
        {"several, in the order of their lines",
         {{"rows", "rows = 3.0"}, {"sunAzimuth", ""}, {"sunElevaton", "sunElevaton = 0.5"}},
         {"scene.toml:9: rows: expected an integer, found the real 3.0 (write 3: 3.0 at an "
          "integer position of the parameter file would shift every later value)",
          "scene.toml:11: sunElevaton: unknown name for mode T; did you mean sunElevation?",
          "scene.toml: sunAzimuth: missing: azimuth of the sun [rad]"}},
        {"no mode", {{"mode", ""}}, {"scene.toml: mode: missing (one of B D E F M N U H T S P Q)"}},
        {"unknown mode",
         {{"mode", "mode = \"t\""}},
         {"scene.toml:1: mode: expected one of B D E F M N U H T S P Q, found \"t\""}},
    };
    RunFolder folder;
    Write_Sky_Spectra(folder);
    std::string gaps = "wavelength_nm,v\n", coarse = "wavelength_nm,v\n";
    for (int i = 0; i < 70; ++i) {
        gaps += std::to_string(380 + 5 * i) + "," + (i == 2 ? "" : "1") + "\n";
        coarse += std::to_string(380 + 10 * i) + ",1\n";
    }
    folder.Write("gaps.csv", gaps);
    folder.Write("coarse.csv", coarse);
    fs::create_directory(folder.File("sub"));
    folder.Write("passwd",
                 "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/bin/sh\n");
    folder.Write("escapes.csv", "wavelength_nm,\x1b]0;x\x07\n380,1\n");
    folder.Write("notes.csv", "# only a note\n\n");
    for (const ProblemCase& c : cases) {
        SCOPED_TRACE(c.id);
        const SceneBuild build = Build_In(folder, Sky_Scene(c.changes));
        EXPECT_FALSE(build.values);
        std::vector<std::string> expected = c.messages;
        for (std::string& message : expected)
            if (const std::size_t at = message.find("@/"); at != std::string::npos)
                message.replace(at, 1, folder.path());
        EXPECT_EQ(Messages(build), expected);
    }
}

TEST(SceneBuild, TomlSyntaxErrorNamesTheLine) {
    RunFolder folder;
    const SceneBuild build = Build_In(folder, Sky_Scene({{"rows", "rows = = 3"}}));
    ASSERT_EQ(build.problems.size(), 1u);
    EXPECT_EQ(build.problems[0].line, 9);
    EXPECT_FALSE(build.problems[0].what.empty());
}

// Lists: lengths from the counts before them, integers as integers, the count rules'
// refusals.
TEST(SceneBuild, ListsAgainstTheirCounts) {
    const std::string spline =
        "mode = \"S\"\nrows = 2\ncolumns = 2\nvalues = [1.0, 2.0, 3.0, 4.0, 9.0]\n"
        "flags = [1, 0, 0, 1, 0]\ntolerance = 1e-6\nsweepLimit = 100\n";
    const struct {
        const char* id;
        std::string text;
        std::vector<std::string> messages;
    } cases[] = {
        {"a grid value short",
         Replace_Key(spline, "values", "values = [1.0, 2.0, 3.0, 4.0]"),
         {"scene.toml:4: values: expected 5 values (rows * columns + 1), found 4"}},
        {"a real among the flags",
         Replace_Key(spline, "flags", "flags = [1, 1.0, 0, 1, 0]"),
         {"scene.toml:5: flags: entry 2: expected an integer, found the real 1.0 (write 1: 1.0 at "
          "an integer position of the parameter file would shift every later value)"}},
        {"flags left out",
         Replace_Key(spline, "flags", ""),
         {"scene.toml: flags: missing: non-zero marks a fixed cell; same order, the last one "
          "ignored"}},
        {"no usable count",
         "mode = \"P\"\nh11 = 1.0\nh22 = 1.0\nh33 = 1.0\nrows = 2\ncolumns = 2\n"
         "referenceRows = 2\nreferenceColumns = 2\ndiscRadius = 0.0\ndensity = -5.0\n"
         "channel1 = []\nchannel2 = []\nchannel3 = []\n"
         "h12 = 0.0\nh13 = 0.0\nh21 = 0.0\nh23 = 0.0\nh31 = 0.0\nh32 = 0.0\n",
         {"scene.toml:11: channel1: discRadius and density give a negative matrix size (2e + 1)*f",
          "scene.toml:12: channel2: discRadius and density give a negative matrix size (2e + 1)*f",
          "scene.toml:13: channel3: discRadius and density give a negative matrix size (2e + "
          "1)*f"}},
    };
    RunFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const SceneBuild build = Build_In(folder, c.text);
        EXPECT_FALSE(build.values);
        EXPECT_EQ(Messages(build), c.messages);
    }
    EXPECT_TRUE(Build_In(folder, spline).values);
}

TEST(SceneBuild, SlotsReadAndNotUsedMayBeLeftOut) {
    RunFolder folder;
    const SceneBuild build =
        Build_In(folder,
                 "mode = \"H\"\nangleCount = 2\nmediumIndex = 1.33\nparticleIndexRe = 1.5\n"
                 "particleIndexIm = 0.0\nradius = 0.5\n");
    ASSERT_TRUE(build.values) << ::testing::PrintToString(Messages(build));
    EXPECT_EQ(Format_Parameter_Text(*build.values), "2\n0\n0\n1.33\n1.5\n0\n0.5\n");
}

// Angles in degrees: { deg = x } gives the bits of x * 3.14159265358979 / 180, the product
// taken first, for every angle item; a degree table elsewhere or of another form is refused.
TEST(SceneBuild, AnglesInDegreesGiveTheRadiansBitForBit) {
    RunFolder folder;
    Write_Sky_Spectra(folder);
    for (const double degrees : {30.0, 35.0, 90.0, -12.5, 0.1, 359.99, 1e-300}) {
        SCOPED_TRACE(degrees);
        const std::string text = Toml_Real(degrees);
        const SceneBuild inDegrees =
            Build_In(folder, Sky_Scene({{"sunElevation", "sunElevation = { deg = " + text + " }"},
                                        {"sunAzimuth", "sunAzimuth = { deg = " + text + " }"}}));
        ASSERT_TRUE(inDegrees.values) << ::testing::PrintToString(Messages(inDegrees));
        const double radians = degrees * 3.14159265358979 / 180;
        const SceneBuild inRadians =
            Build_In(folder, Sky_Scene({{"sunElevation", "sunElevation = " + Toml_Real(radians)},
                                        {"sunAzimuth", "sunAzimuth = " + Toml_Real(radians)}}));
        ASSERT_TRUE(inRadians.values);
        EXPECT_TRUE(Same_Values(*inDegrees.values, *inRadians.values));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(inDegrees.values->Real("sunElevation")),
                  std::bit_cast<std::uint64_t>(radians));
    }
    // An integer number of degrees, and the angle items of an image mode.
    const SceneBuild whole =
        Build_In(folder, Sky_Scene({{"sunElevation", "sunElevation = { deg = 45 }"}}));
    ASSERT_TRUE(whole.values);
    EXPECT_EQ(whole.values->Real("sunElevation"), 45 * 3.14159265358979 / 180);
    const SceneBuild refused[] = {
        Build_In(folder, Sky_Scene({{"sunElevation", "sunElevation = { degrees = 45 }"}})),
        Build_In(folder, Sky_Scene({{"sunElevation", "sunElevation = { deg = \"45\" }"}})),
        Build_In(folder, Sky_Scene({{"aerosol550", "aerosol550 = { deg = 45 }"}})),
    };
    EXPECT_EQ(Messages(refused[0]),
              std::vector<std::string>{"scene.toml:7: sunElevation: an angle is a number of "
                                       "radians, or degrees written { deg = 30 }"});
    EXPECT_EQ(Messages(refused[1]),
              std::vector<std::string>{
                  "scene.toml:7: sunElevation: deg: expected a number of degrees, found a string"});
    EXPECT_EQ(
        Messages(refused[2]),
        std::vector<std::string>{"scene.toml:6: aerosol550: expected a number, found a table"});
}

// A CSV column, by a path relative to the scene file, scaled when asked.
TEST(SceneBuild, SpectrumFromCsvColumn) {
    RunFolder folder;
    Write_Sky_Spectra(folder);
    std::filesystem::create_directory(folder.File("scenes"));
    std::filesystem::create_directory(folder.File("data"));
    std::filesystem::copy_file(
        std::string(LAKELIGHT_SOURCE_DIR) + "/data/cie1931_2deg_cmf_380_725_5nm.csv",
        folder.File("data/cmf.csv"));
    const std::string text = Sky_Scene(
        {{"xBar", "xBar = { file = \"../data/cmf.csv\", column = \"xbar\" }"},
         {"yBar", "yBar = { file = \"../data/cmf.csv\", column = \"ybar\", scale = 0.5 }"},
         {"zBar", "zBar = { file = \"../data/cmf.csv\", column = \"zbar\" }"},
         {"solarIrradiance", "solarIrradiance = { file = \"../sun.csv\", column = \"e\" }"}});
    folder.Write("scenes/scene.toml", text);
    const SceneBuild build = Build_Scene(text, folder.File("scenes/scene.toml"));
    ASSERT_TRUE(build.values) << ::testing::PrintToString(Messages(build));
    const SpectralArray xBar = Bundled_Spectrum("cie1931_2deg_cmf_380_725_5nm.csv", "xbar");
    const SpectralArray yBar = Bundled_Spectrum("cie1931_2deg_cmf_380_725_5nm.csv", "ybar");
    EXPECT_EQ(build.values->Block("xBar"), xBar);
    for (std::size_t band = 1; band <= 70; ++band)
        EXPECT_EQ(build.values->Block("yBar")[band], yBar[band] * 0.5) << band;
}

// A solar-like spectrum at 1 nm steps from 370 to 735 nm with narrow dips (lines): its
// value at whole wavelength w.
double Lined_Spectrum(int w) {
    const double lines = (w % 17 == 0 ? 0.6 : 0) + (w % 23 == 0 ? 0.4 : 0);
    return 1.8 + 0.3 * std::sin(w / 7.0) - lines;
}

// The mean of the straight-line interpolant of 1 nm samples v over [c - 2.5, c + 2.5] nm,
// worked out by hand: two half-segments at the ends and four whole ones between,
// (v(c-3) + 7 v(c-2) + 8 v(c-1) + 8 v(c) + 8 v(c+1) + 7 v(c+2) + v(c+3)) / 40.
double Band_Mean_By_Hand(int c) {
    const int weights[] = {1, 7, 8, 8, 8, 7, 1};
    double sum = 0;
    for (int i = 0; i < 7; ++i) sum += weights[i] * Lined_Spectrum(c - 3 + i);
    return sum / 40;
}

TEST(SceneBuild, SpectraAtAnyStepResampledOntoTheBands) {
    RunFolder folder;
    Write_Sky_Spectra(folder);
    std::string rising = "Wavelength (nm),e\n", falling = "lambda,e\n";
    for (int w = 370; w <= 735; ++w)
        rising += std::to_string(w) + "," + Toml_Real(Lined_Spectrum(w)) + "\n";
    for (int w = 735; w >= 370; --w)
        falling += std::to_string(w) + "," + Toml_Real(Lined_Spectrum(w)) + "\n";
    folder.Write("sun_1nm.csv", rising);
    folder.Write("sun_1nm_falling.csv", falling);
    for (const char* file : {"sun_1nm.csv", "sun_1nm_falling.csv"}) {
        SCOPED_TRACE(file);
        const auto scene = [&](const std::string& rule) {
            return Sky_Scene(
                {{"solarIrradiance", std::string("solarIrradiance = { file = \"") + file +
                                         "\", column = \"e\", resample = \"" + rule + "\" }"}});
        };
        const SceneBuild mean = Build_In(folder, scene("band-mean"));
        ASSERT_TRUE(mean.values) << ::testing::PrintToString(Messages(mean));
        EXPECT_TRUE(mean.warnings.empty());
        const SceneBuild point = Build_In(folder, scene("point"));
        ASSERT_TRUE(point.values);
        for (int band = 1; band <= 70; ++band) {
            const int nm = 375 + 5 * band;
            const double expected = Band_Mean_By_Hand(nm);
            EXPECT_NEAR(mean.values->Block("solarIrradiance")[static_cast<std::size_t>(band)],
                        expected, 1e-14 * expected)
                << nm;
            // A point on a sample is the sample itself.
            EXPECT_EQ(point.values->Block("solarIrradiance")[static_cast<std::size_t>(band)],
                      Lined_Spectrum(nm))
                << nm;
        }
        // A line inside a band pulls its mean down: 391 nm lies in the band of 390 nm.
        EXPECT_LT(mean.values->Block("solarIrradiance")[3],
                  point.values->Block("solarIrradiance")[3] - 0.1);
    }
    // Between samples a point is interpolated: 2 nm steps from 379 nm put 380 nm halfway.
    std::string coarse = "wavelength_nm,e\n";
    for (int w = 379; w <= 727; w += 2)
        coarse += std::to_string(w) + "," + std::to_string(w) + "\n";
    folder.Write("ramp_2nm.csv", coarse);
    const SceneBuild ramp =
        Build_In(folder, Sky_Scene({{"solarIrradiance",
                                     "solarIrradiance = { file = \"ramp_2nm.csv\", column = \"e\", "
                                     "resample = \"point\", scale = 2 }"}}));
    ASSERT_TRUE(ramp.values) << ::testing::PrintToString(Messages(ramp));
    EXPECT_EQ(ramp.values->Block("solarIrradiance")[1], 760.0);
    EXPECT_EQ(ramp.values->Block("solarIrradiance")[70], 1450.0);
}

TEST(SceneBuild, SpectraThatCannotBeLaidOnTheBands) {
    RunFolder folder;
    Write_Sky_Spectra(folder);
    std::string shortRange = "wavelength_nm,e\n", unordered = "wavelength_nm,e\n",
                noWavelengths = "e\n";
    for (int w = 400; w <= 725; ++w) shortRange += std::to_string(w) + ",1\n";
    for (int w : {380, 500, 450, 725}) unordered += std::to_string(w) + ",1\n";
    for (int band = 70; band >= 1; --band) noWavelengths += std::to_string(band) + "\n";
    folder.Write("short.csv", shortRange);
    folder.Write("unordered.csv", unordered);
    folder.Write("bare.csv", noWavelengths);
    const auto scene = [&](const std::string& reference) {
        return Build_In(folder, Sky_Scene({{"solarIrradiance", "solarIrradiance = " + reference}}));
    };
    struct RefusedCase {
        const char* id;
        std::string reference;
        std::string message;
    };
    const RefusedCase refused[] = {
        {"range short of 380 nm",
         "{ file = \"short.csv\", column = \"e\", resample = \"band-mean\" }",
         "scene.toml:5: solarIrradiance: short.csv, covers 400 nm to 725 nm, not all of 380 to "
         "725 nm"},
        {"wavelengths out of order",
         "{ file = \"unordered.csv\", column = \"e\", resample = \"point\" }",
         "scene.toml:5: solarIrradiance: unordered.csv, its wavelengths do not run one way: 500 "
         "nm is followed by 450 nm"},
        {"no rule named", "{ file = \"short.csv\", column = \"e\" }",
         "scene.toml:5: solarIrradiance: short.csv, the rows are not the 70 bands 380, 385, ..., "
         "725 nm (line 2 says 400 nm where band 1 is 380 nm): add resample = \"band-mean\" "
         "(spectra with lines, such as solar irradiance) or resample = \"point\" (smooth "
         "spectra) to resample it"},
        {"unknown rule", "{ file = \"short.csv\", column = \"e\", resample = \"mean\" }",
         "scene.toml:5: solarIrradiance.resample: resample = \"band-mean\" or \"point\", for a "
         "spectrum from a CSV column"},
    };
    for (const RefusedCase& c : refused) {
        SCOPED_TRACE(c.id);
        const SceneBuild build = scene(c.reference);
        EXPECT_FALSE(build.values);
        EXPECT_EQ(Messages(build), std::vector<std::string>{c.message});
    }
    // Without a wavelength column the rows are taken in their order, and the scene is
    // flagged: a file in falling order would be read backwards.
    const SceneBuild bare = scene("{ file = \"bare.csv\", column = \"e\" }");
    ASSERT_TRUE(bare.values);
    EXPECT_EQ(bare.values->Block("solarIrradiance")[1], 70.0);
    ASSERT_EQ(bare.warnings.size(), 1u);
    EXPECT_EQ(Describe_Problem("scene.toml", bare.warnings[0]),
              "scene.toml:5: solarIrradiance: bare.csv has no wavelength column: its rows are "
              "taken as the bands 380, 385, ..., 725 nm in the order they stand (add a "
              "wavelength_nm column to have them checked, or resampled from another step)");
}

// The forms of a layer light table: 70 rows, a flat array with its count, or a file; the
// count may be left out.
TEST(SceneBuild, LayerLightTableForms) {
    RunFolder folder;
    ParamValues d(*Layout_Of('D'));
    std::vector<double> table(140);
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = 0.25 * static_cast<double>(i);
    d.SetInt("layerCount", 140);
    d.SetReals("layerLightTable", table);
    // A section the engine can image; the bottom is switched off, so no sample reads the table.
    d.SetReal("waterIndex", 1.33);
    d.SetReal("splatSigma", 0.5);
    d.SetReal("pixelsPerUnit", 1);
    d.SetReal("depthStep", 0.5);
    d.SetInt("samplesX", 2);
    d.SetInt("samplesY", 2);
    const std::string nested = Explain_Scene(d, "test");
    ASSERT_EQ(Line_Of_Key(nested, "layerCount"), 0) << "left out: build counts the table";
    std::string flat = "layerLightTable = [", file = "layer0, layer1\n";
    for (std::size_t i = 0; i < table.size(); ++i) {
        flat += (i ? ", " : "") + Toml_Real(table[i]);
        file +=
            Toml_Real(table[i]) + (i % 2 ? "  # band " + std::to_string(i / 2 + 1) + "\n" : ", ");
    }
    folder.Write("layers.txt", file);
    const std::string forms[] = {
        nested,
        Replace_Array(nested, "layerLightTable", "layerCount = 140\n" + flat + "]"),
        Replace_Array(nested, "layerLightTable", "layerLightTable = { file = \"layers.txt\" }"),
    };
    for (const std::string& text : forms) {
        const SceneBuild build = Build_In(folder, text);
        ASSERT_TRUE(build.values) << ::testing::PrintToString(Messages(build));
        EXPECT_TRUE(Same_Values(*build.values, d));
    }
    EXPECT_EQ(Messages(Build_In(folder, Replace_Array(nested, "layerLightTable",
                                                      "layerCount = 3\nlayerLightTable = [1.0]"))),
              std::vector<std::string>{
                  "scene.toml:" + std::to_string(Line_Of_Key(nested, "layerLightTable") + 1) +
                  ": layerLightTable: expected 3 values (layerCount), found 1"});
    EXPECT_EQ(Messages(Build_In(folder, Replace_Array(nested, "layerLightTable", ""))),
              std::vector<std::string>{
                  "scene.toml: layerCount: missing: number of layer light table values K; or give "
                  "layerLightTable and leave it out"});
}

// Mode U's phase table from a mode H result file, its angle count taken from it.
TEST(SceneBuild, PhaseTableFromModeHResult) {
    RunFolder folder;
    ParamValues u(*Layout_Of('U'));
    u.SetInt("angleCount", 2);
    // A scene that mode U's checks accept: a grid, a footprint, pixels and layers.
    u.SetInt("samplesX", 1);
    u.SetInt("samplesY", 1);
    u.SetReal("splatSigma", 1);
    u.SetReal("pixelsPerUnit", 1);
    u.SetReal("depthStep", 1);
    std::vector<double> phase(210);
    std::string result = "4\n";
    for (std::size_t i = 0; i < phase.size(); ++i) {
        phase[i] = 1.0 + static_cast<double>(i) / 8;
        result += Toml_Real(phase[i]) + "\n";
    }
    result += "70\n";
    for (int i = 0; i < 72; ++i) result += "1.0000000000e+00\n";
    folder.Write("SetMieScat_destmatrix.txt", result);
    u.SetReals("phaseTable", phase);
    const std::string text = Replace_Key(
        Replace_Array(Explain_Scene(u, "test"), "phaseTable",
                      "phaseTable = { file = \"SetMieScat_destmatrix.txt\", from = \"H\" }"),
        "angleCount", "");
    const SceneBuild build = Build_In(folder, text);
    ASSERT_TRUE(build.values) << ::testing::PrintToString(Messages(build));
    EXPECT_TRUE(Same_Values(*build.values, u));

    std::string odd = "phaseTable = [";
    for (int i = 0; i < 69; ++i) odd += "1.0, ";
    const std::string oddText = Replace_Key(
        Replace_Array(Explain_Scene(u, "test"), "phaseTable", odd + "]"), "angleCount", "");
    EXPECT_EQ(Messages(Build_In(folder, oddText)),
              std::vector<std::string>{
                  "scene.toml:" + std::to_string(Line_Of_Key(oddText, "phaseTable")) +
                  ": angleCount: left out, and it does not follow from the "
                  "69 values of phaseTable"});

    folder.Write("SetMieScat_destmatrix.txt", "4\n1\n2\n");
    EXPECT_EQ(
        Messages(Build_In(folder, text)),
        std::vector<std::string>{"scene.toml:" + std::to_string(Line_Of_Key(text, "phaseTable")) +
                                 ": phaseTable: SetMieScat_destmatrix.txt: line 4: expected a "
                                 "phase value, found the end of the file"});
}

std::optional<Rejection> Refuse_Negative_Aerosol(const ParamValues& values) {
    if (values.Real("aerosol550") < 0)
        return Reject_Item(values, "aerosol550", "an aerosol coefficient cannot be negative");
    return std::nullopt;
}

std::optional<Rejection> Refuse_Third_Band(const ParamValues& values) {
    Rejection r = Reject_Item(values, "yBar", "too bright");
    r.entry = 2;
    return r;
}

// What the mode itself refuses is reported at the key and line that gave the value.
// Every key of `text` that names an item with former names written by the first of them.
std::string With_Former_Names(std::string text, const Layout& layout, int& renamed) {
    for (const LayoutItem& item : layout.items) {
        if (item.formerNames.empty()) continue;
        const std::string key = "\n" + item.name + " =";
        const std::size_t at = text.find(key);
        if (at == std::string::npos) continue;
        text.replace(at + 1, item.name.size(), item.formerNames[0]);
        ++renamed;
    }
    return text;
}

TEST(SceneBuild, FormerNamesBuildTheSameFile) {
    int renamed = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(LAKELIGHT_SOURCE_DIR) / "examples")) {
        const fs::path scene = entry.path() / "scene.toml";
        if (!fs::exists(scene)) continue;
        const std::string text = Read_File(scene.string());
        if (text.find("\nmode = ") == std::string::npos) continue;  // a view scene
        SCOPED_TRACE(scene.string());
        const SceneBuild present = Build_Scene(text, scene.string());
        ASSERT_TRUE(present.values);
        const SceneBuild former =
            Build_Scene(With_Former_Names(text, *present.layout, renamed), scene.string());
        ASSERT_TRUE(former.values) << Messages(former)[0];
        EXPECT_EQ(Format_Parameter_Text(*former.values), Format_Parameter_Text(*present.values));
    }
    EXPECT_GT(renamed, 20);

    // A problem names the key as the file writes it; both names of one item are refused.
    const fs::path lake = fs::path(LAKELIGHT_SOURCE_DIR) / "examples/water-scattering-lake";
    const std::string text = Read_File((lake / "scene.toml").string());
    const std::string real = Replace_Key(text, "samplesZ", "nz = 1.5");
    EXPECT_EQ(
        Messages(Build_Scene(real, (lake / "scene.toml").string())),
        std::vector<std::string>{"scene.toml:40: nz: expected an integer, found the real 1.5"});
    const std::string both = Replace_Key(text, "irradiance", "irradiance = 1.0\nesun = 2.0");
    EXPECT_EQ(Messages(Build_Scene(both, (lake / "scene.toml").string())),
              std::vector<std::string>{"scene.toml:54: esun: the item irradiance (line 53) by "
                                       "its former name; leave one of them out"});
}

TEST(SceneBuild, ModeRefusalsNameTheKeyAndTheLine) {
    RunFolder folder;
    Write_Sky_Spectra(folder);
    const std::string negative = Sky_Scene({{"aerosol550", "aerosol550 = -1.0"}});
    folder.Write("scene.toml", negative);
    EXPECT_EQ(Messages(Build_Scene(negative, folder.File("scene.toml"), Refuse_Negative_Aerosol)),
              std::vector<std::string>{
                  "scene.toml:6: aerosol550: an aerosol coefficient cannot be negative"});
    EXPECT_TRUE(Build_Scene(negative, folder.File("scene.toml"), ModeCheck::Skip).values);

    std::string spread = "yBar = [\n";
    for (int i = 1; i <= 70; ++i) spread += "  " + std::to_string(i) + ".0,\n";
    const std::string text = Sky_Scene({{"yBar", spread + "]"}});
    EXPECT_EQ(Messages(Build_Scene(text, folder.File("scene.toml"), Refuse_Third_Band)),
              std::vector<std::string>{"scene.toml:6: yBar: band 3: too bright"});
}

}  // namespace
