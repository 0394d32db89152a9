// Scenes whose water is given by its constituents: the items each mode reads filled from
// the [water] table, the bottom mixture, and the refusals at their key and line.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "scene/scene.h"
#include "scene_fixtures.h"
#include "water/water.h"

namespace {

// A bundled example's scene with the lines of `removed` keys taken out and `water`
// appended; it is built as if it stood in its folder, so its files are found.
struct ExampleScene {
    std::string text;
    std::string path;
};
ExampleScene Example_With_Water(const std::string& example, const std::vector<std::string>& removed,
                                const std::string& water) {
    const std::string path =
        std::string(LAKELIGHT_SOURCE_DIR) + "/examples/" + example + "/scene.toml";
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string scene = text.str();
    for (const std::string& key : removed) scene = Replace_Key(scene, key, "");
    return {scene + "\n" + water, path};
}

// A small population: 10 sizes around 0.5 um, 19 angles.
const char* const greenWater = R"([water]
temperature = 20.0
[water.phytoplankton]
chlorophyll = 10.0
[water.cdom]
absorption440 = 0.3
[water.particles]
absorption443 = 0.05
concentration = 2.0
medianRadius = 0.5
geometricStd = 1.5
sizeCount = 10
angleCount = 19
)";

// The spectra of greenWater from the library directly.
struct Constituents {
    std::vector<double> absorption, waterScattering, particleScattering;
    PopulationScattering population;
};
Constituents Green_Constituents() {
    Constituents c;
    std::vector<double> part(70), total(70, 0.0);
    Pure_Water_Absorption(part);
    for (int b = 0; b < 70; ++b) total[b] += part[b];
    Phytoplankton_Absorption(10, part);
    for (int b = 0; b < 70; ++b) total[b] += part[b];
    Exponential_Absorption(0.3, 440, 0.0165, part);
    for (int b = 0; b < 70; ++b) total[b] += part[b];
    Exponential_Absorption(0.05, 443, 0.0123, part);
    for (int b = 0; b < 70; ++b) total[b] += part[b];
    c.absorption = total;
    c.waterScattering.resize(70);
    Pure_Water_Scattering(20, 0, c.waterScattering);
    const double median = 0.5, sigma = 1.5;
    c.population = Particle_Population_Scattering(
        Lognormal_Sizes(median, sigma, Lognormal_Min_Radius(median, sigma),
                        Lognormal_Max_Radius(median, sigma), 10),
        ParticleMaterial{}, 2.0, 19);
    Phytoplankton_Scattering(10, ChlScatteringLaw{}, part);
    c.particleScattering.resize(70);
    for (int b = 0; b < 70; ++b) c.particleScattering[b] = part[b] + c.population.scattering[b];
    return c;
}

void Expect_Spectrum(std::span<const double> block, const std::vector<double>& expected,
                     const char* name) {
    for (std::size_t b = 0; b < expected.size(); ++b)
        EXPECT_NEAR(block[b], expected[b], 1e-12 * std::fabs(expected[b]) + 1e-15)
            << name << " band " << b + 1;
}

// Every mode attenuates with the whole water, a + b_water + b_particles: its absorption and
// water scattering items with the particles as the mode sums them (650 particleCoef650 /
// lambda, or mode U's particleScattering).
void Expect_Whole_Attenuation(const ParamValues& v, const Constituents& c) {
    const bool tabulated = v.layout().mode == 'U';
    for (std::size_t b = 0; b < 70; ++b) {
        const double particles =
            tabulated ? v.Reals("particleScattering")[b]
                      : v.Real("particleCoef650") * 650 / (380.0 + 5.0 * static_cast<double>(b));
        const double mode =
            v.Reals("waterAbsorption")[b] + v.Reals("waterScattering")[b] + particles;
        const double whole = c.absorption[b] + c.waterScattering[b] + c.particleScattering[b];
        EXPECT_NEAR(mode, whole, 1e-12 * whole) << v.layout().mode << " band " << b + 1;
    }
}

TEST(SceneWater, ParticleSectionTakesItsOpticsFromTheConstituents) {
    const ExampleScene scene = Example_With_Water(
        "particles-section",
        {"waterScattering", "waterAbsorption", "extraAttenuation", "particleCoef650"}, greenWater);
    const SceneBuild build = Build_Scene(scene.text, scene.path);
    ASSERT_TRUE(build.values) << Describe_Problem("scene", build.problems.at(0));
    const Constituents c = Green_Constituents();
    const ParamValues& v = *build.values;
    const double h = v.Real("particleCoef650");
    EXPECT_NEAR(h, c.particleScattering[54], 1e-12 * h);
    Expect_Spectrum(v.Reals("waterScattering"), c.waterScattering, "waterScattering");
    Expect_Whole_Attenuation(v, c);
    Expect_Spectrum(v.Reals("extraAttenuation"), std::vector<double>(70, 0.0), "extraAttenuation");
}

TEST(SceneWater, TabulatedModeTakesThePopulationsPhaseTable) {
    const ExampleScene scene =
        Example_With_Water("particles-mie",
                           {"waterScattering", "waterAbsorption", "particleScattering",
                            "particleCoef650", "phaseTable"},
                           greenWater);
    const SceneBuild build = Build_Scene(scene.text, scene.path);
    ASSERT_TRUE(build.values) << Describe_Problem("scene", build.problems.at(0));
    const ParamValues& v = *build.values;
    const Constituents c = Green_Constituents();
    EXPECT_EQ(v.Int("angleCount"), 19);
    Expect_Spectrum(v.Reals("particleScattering"), c.particleScattering, "particleScattering");
    Expect_Spectrum(v.Reals("waterScattering"), c.waterScattering, "waterScattering");
    // Each band's phase function is the mix of the population's and phytoplankton's
    // (the particle modes' polynomial, normalised), weighted by their scattering.
    const std::span<const double> table = v.Reals("phaseTable");
    ASSERT_EQ(table.size(), 70u * 37);
    const LogLogCoefficients polynomial = Engine_Particle_Phase_Coefficients();
    const double integral = Log_Log_Phase_Integral(polynomial);
    for (int b : {0, 34, 69})
        for (int s : {1, 18, 36}) {
            const double mineral = c.population.scattering[b];
            const double phyto = c.particleScattering[b] - mineral;
            const double expected = (mineral * c.population.phase[b * 37 + s] +
                                     phyto * Log_Log_Phase(polynomial, 5.0 * s) / integral) /
                                    c.particleScattering[b];
            EXPECT_NEAR(table[b * 37 + s], expected, 1e-12 * expected) << b << " " << s;
        }
}

TEST(SceneWater, WaterScatteringLakeAndBottomLake) {
    const Constituents c = Green_Constituents();
    {
        const ExampleScene scene = Example_With_Water(
            "water-scattering-lake", {"waterScattering", "waterAbsorption", "particleCoef650"},
            greenWater);
        const SceneBuild build = Build_Scene(scene.text, scene.path);
        ASSERT_TRUE(build.values) << Describe_Problem("scene", build.problems.at(0));
        Expect_Spectrum(build.values->Reals("waterScattering"), c.waterScattering,
                        "waterScattering");
        Expect_Whole_Attenuation(*build.values, c);
    }
    // A bottom of 40 % of a bright and 60 % of a dark type, and clear water.
    std::string bright = "[", dark = "[";
    std::vector<double> mixture(70);
    for (int b = 0; b < 70; ++b) {
        const double r1 = 0.2 + 0.004 * b, r2 = 0.05;
        bright += std::to_string(r1) + (b < 69 ? ", " : "]");
        dark += std::to_string(r2) + (b < 69 ? ", " : "]");
        mixture[b] = 0.4 * std::stod(std::to_string(r1)) + 0.6 * r2;
    }
    const std::string water =
        "[water]\n[[water.bottom]]\nname = \"sand\"\nreflectance = " + bright +
        "\nfraction = 0.4\n[[water.bottom]]\nname = \"mud\"\n" + "reflectance = " + dark +
        "\nfraction = 0.6\n";
    const ExampleScene plain = Example_With_Water("bottom-lake", {}, "");
    const SceneBuild original = Build_Scene(plain.text, plain.path);
    ASSERT_TRUE(original.values);
    const ExampleScene scene = Example_With_Water(
        "bottom-lake", {"waterAbsorption", "waterScattering", "particleCoef650", "bottomAlbedo"},
        water);
    const SceneBuild build = Build_Scene(scene.text, scene.path);
    ASSERT_TRUE(build.values) << Describe_Problem("scene", build.problems.at(0));
    const ParamValues& v = *build.values;
    const double albedo = v.Real("bottomAlbedo");
    double mean = 0;
    for (double r : mixture) mean += r / 70;
    EXPECT_NEAR(albedo, mean, 1e-12);
    for (int b = 0; b < 70; ++b)
        EXPECT_NEAR(v.Reals("irradiance")[b] * albedo,
                    original.values->Reals("irradiance")[b] * mixture[b], 1e-12)
            << b;
    std::vector<double> pure(70);
    Pure_Water_Absorption(pure);
    Expect_Spectrum(v.Reals("waterAbsorption"), pure, "waterAbsorption");
}

TEST(SceneWater, BundledBottomTypesArePhysicalAndMix) {
    // The bundled bottom reflectances: 70 rows on the bands, every value from 0 to 1.
    const std::string file = "bottom_reflectance_usgs_splib07_380_725_5nm.csv";
    std::ifstream in(std::string(LAKELIGHT_SOURCE_DIR) + "/data/" + file);
    ASSERT_TRUE(in) << file;
    std::vector<std::vector<double>> rows;
    std::string line, header;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (header.empty()) {
            header = line;
            continue;
        }
        std::vector<double> row;
        std::stringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) row.push_back(std::stod(cell));
        rows.push_back(row);
    }
    EXPECT_EQ(header, "wavelength_nm,sand,mud,vegetation");
    ASSERT_EQ(rows.size(), 70u);
    for (int b = 0; b < 70; ++b) {
        ASSERT_EQ(rows[b].size(), 4u) << "row " << b + 1;
        EXPECT_EQ(rows[b][0], 380.0 + 5 * b);
        for (std::size_t type = 1; type < 4; ++type)
            EXPECT_TRUE(rows[b][type] >= 0 && rows[b][type] <= 1)
                << rows[b][0] << " nm, column " << type;
    }
    // Mixed by fractions in the mode B bottom lake, read by its path from the example folder.
    const std::string water =
        "[water]\n[[water.bottom]]\nname = \"sand\"\nreflectance = { file = \"../../data/" + file +
        "\", column = \"sand\" }\nfraction = 0.7\n[[water.bottom]]\nname = "
        "\"vegetation\"\nreflectance = { file = \"../../data/" +
        file + "\", column = \"vegetation\" }\nfraction = 0.3\n";
    const ExampleScene scene = Example_With_Water(
        "bottom-lake", {"waterAbsorption", "waterScattering", "particleCoef650", "bottomAlbedo"},
        water);
    const SceneBuild build = Build_Scene(scene.text, scene.path);
    ASSERT_TRUE(build.values) << Describe_Problem("scene", build.problems.at(0));
    double mean = 0;
    for (int b = 0; b < 70; ++b) mean += (0.7 * rows[b][1] + 0.3 * rows[b][3]) / 70;
    EXPECT_NEAR(build.values->Real("bottomAlbedo"), mean, 1e-12);
}

TEST(SceneWater, RefusalsAtTheirKeyAndLine) {
    const std::vector<std::string> removed = {"waterScattering", "waterAbsorption",
                                              "extraAttenuation", "particleCoef650"};
    const struct {
        std::string water;
        std::string key;
        long lineInWater;  // 1-based line of the fault within the [water] text
        std::string what;
    } cases[] = {
        {"[water]\n[water.phytoplankton]\nchlorophyll = -1.0\n", "water.phytoplankton.chlorophyll",
         3, "expected a concentration of at least 0, found -1"},
        {"[water]\n[water.cdom]\nabsorption440 = -0.2\n", "water.cdom.absorption440", 3,
         "expected an absorption of at least 0, found -0.2"},
        {"[water]\n[water.particles]\nconcentration = -3.0\n", "water.particles.concentration", 3,
         "expected a concentration of at least 0, found -3"},
        {"[water]\n[water.particles]\nconcentration = 1.0\nsizeCount = 0\n",
         "water.particles.sizeCount", 4, "sizeCount 0: the size distribution holds no sizes"},
        {"[water]\n[water.particles]\ndistribution = \"powerlaw\"\nminRadius = 5.0\nmaxRadius = "
         "1.0\n",
         "water.particles.minRadius", 4,
         "minRadius 5 is above maxRadius 1: the size distribution holds no sizes"},
        {"[water]\n[water.particles]\nmedianRadius = 0.0\n", "water.particles.medianRadius", 3,
         "expected a radius of above 0, found 0"},
        {"[water]\n[water.particles]\nmedianRadius = 1.0\ngeometricStd = 1.1\nmaxRadius = 1e9\n",
         "water.particles.maxRadius", 5, "radius: the sphere is too large for the Mie series"},
        {"[water]\n[water.particles]\nindexIm = nan\n", "water.particles.indexIm", 3,
         "expected a value of a finite number, found nan"},
        {"[water]\n[water.particles]\nmediumIndex = 0.0\n", "water.particles.mediumIndex", 3,
         "mediumIndex: expected a medium index above 0, found 0"},
        {"[water]\n[water.algae]\nchlorophyll = 1.0\n", "water.algae", 2,
         "unknown constituent (phytoplankton, cdom, particles, bottom)"},
        {"[water]\n[water.cdom]\nabsorption = 1.0\n", "water.cdom.absorption", 3,
         "unknown name in [water.cdom] (absorption440, slope)"},
        {"[water]\n[water.phytoplankton]\nchlorophyll = \"high\"\n",
         "water.phytoplankton.chlorophyll", 3, "expected a number"},
        // Numbers in range whose coefficients are not: at the constituent's table.
        {"[water]\n[water.phytoplankton]\nchlorophyll = 1e308\n", "water.phytoplankton", 2,
         "expected numbers whose absorption and scattering are finite, at most 1e30 per metre at "
         "every band"},
        {"[water]\n[water.cdom]\nabsorption440 = 1.0\nslope = -100.0\n", "water.cdom", 2,
         "expected numbers whose absorption and scattering are finite"},
        {"[water]\n[water.particles]\nconcentration = 1e300\n", "water.particles", 2,
         "expected numbers whose absorption and scattering are finite"},
        // Outside the range of the pure water model.
        {"[water]\ntemperature = 30.5\n", "water.temperature", 2,
         "expected a temperature from 0 to 30 degrees Celsius, the range of the pure water model "
         "(Zhang, Hu and He 2009; Quan and Fry 1995), found 30.5"},
        {"[water]\ntemperature = -2.0\n", "water.temperature", 2,
         "expected a temperature from 0 to 30 degrees Celsius"},
        {"[water]\nsalinity = 41.0\n", "water.salinity", 2,
         "expected a salinity from 0 to 40 practical salinity units, the range of the pure water "
         "model (Zhang, Hu and He 2009; Quan and Fry 1995), found 41"},
        {"[water]\nsalinity = -0.5\n", "water.salinity", 2,
         "expected a salinity from 0 to 40 practical salinity units"},
        {"[water]\ntemperature = inf\n", "water.temperature", 2,
         "expected a temperature of a finite number, found inf"},
    };
    for (const auto& c : cases) {
        const ExampleScene scene = Example_With_Water("particles-section", removed, c.water);
        const SceneBuild build = Build_Scene(scene.text, scene.path);
        EXPECT_FALSE(build.values) << c.water;
        ASSERT_FALSE(build.problems.empty()) << c.water;
        const long waterStart =
            Line_Of_Key(scene.text, "[water]") > 0
                ? Line_Of_Key(scene.text, "[water]")
                : static_cast<long>(std::count(scene.text.begin(),
                                               scene.text.end() - static_cast<long>(c.water.size()),
                                               '\n')) +
                      1;
        const SceneProblem& p = build.problems[0];
        EXPECT_EQ(p.key, c.key) << c.water;
        EXPECT_EQ(p.line, waterStart + c.lineInWater - 1) << c.water;
        EXPECT_NE(p.what.find(c.what), std::string::npos) << p.what;
    }
}

TEST(SceneWater, TheEdgesOfThePureWaterModelAreTaken) {
    const std::vector<std::string> removed = {"waterScattering", "waterAbsorption",
                                              "extraAttenuation", "particleCoef650"};
    for (const char* water : {"[water]\ntemperature = 0.0\nsalinity = 40.0\n",
                              "[water]\ntemperature = 30.0\nsalinity = 0.0\n"}) {
        const ExampleScene scene = Example_With_Water("particles-section", removed, water);
        const SceneBuild build = Build_Scene(scene.text, scene.path);
        EXPECT_TRUE(build.values) << water << ::testing::PrintToString(build.problems.size());
    }
}

TEST(SceneWater, ConflictsAndModesWithoutWater) {
    // aw given and filled.
    {
        const ExampleScene scene = Example_With_Water(
            "particles-section", {"waterScattering", "extraAttenuation", "particleCoef650"},
            greenWater);
        const SceneBuild build = Build_Scene(scene.text, scene.path);
        ASSERT_FALSE(build.problems.empty());
        EXPECT_EQ(build.problems[0].key, "waterAbsorption");
        EXPECT_EQ(build.problems[0].line, Line_Of_Key(scene.text, "waterAbsorption"));
        EXPECT_NE(build.problems[0].what.find("given here and filled by [water]"),
                  std::string::npos);
    }
    // Mode T has no water; a bottom in a mode without one; fractions that do not sum to 1.
    const std::string sky = Sky_Scene() + "[water]\ntemperature = 10.0\n";
    const SceneBuild skyBuild = Build_Scene(sky, "scene.toml");
    ASSERT_FALSE(skyBuild.problems.empty());
    EXPECT_EQ(Describe_Problem("scene.toml", skyBuild.problems[0]),
              "scene.toml:11: water: mode T has no water to fill (only modes B D E F M N U)");
    std::string flat = "[";
    for (int b = 0; b < 70; ++b) flat += std::string("0.1") + (b < 69 ? ", " : "]");
    const std::string bottom = "[water]\n[[water.bottom]]\nreflectance = " + flat +
                               "\nfraction = 0.5\n[[water.bottom]]\nreflectance = " + flat +
                               "\nfraction = 0.4\n";
    const ExampleScene lake = Example_With_Water(
        "bottom-lake", {"waterAbsorption", "waterScattering", "particleCoef650", "bottomAlbedo"},
        bottom);
    const SceneBuild build = Build_Scene(lake.text, lake.path);
    ASSERT_FALSE(build.problems.empty());
    EXPECT_EQ(build.problems[0].key, "water.bottom.fraction");
    EXPECT_EQ(build.problems[0].what, "the fractions of the bottom types sum to 0.9, expected 1");
    const std::string whole = bottom.substr(0, bottom.rfind("0.4")) + "0.5\n";
    const ExampleScene section = Example_With_Water(
        "particles-section",
        {"waterScattering", "waterAbsorption", "extraAttenuation", "particleCoef650"}, whole);
    const SceneBuild noBottom = Build_Scene(section.text, section.path);
    ASSERT_FALSE(noBottom.problems.empty());
    EXPECT_EQ(noBottom.problems.back().what, "mode N renders no bottom");
}

TEST(SceneWater, WaterCommandPrintsTheTableAndDrawsIt) {
    const ExampleScene example = Example_With_Water(
        "particles-section",
        {"waterScattering", "waterAbsorption", "extraAttenuation", "particleCoef650"}, greenWater);
    // The scene's own files by absolute paths, so that it can stand in a run folder.
    std::string text = example.text;
    const std::string folderOfExample = example.path.substr(0, example.path.rfind('/') + 1);
    for (std::size_t at = 0; (at = text.find("file = \"", at)) != std::string::npos;) {
        at += 8;
        text.insert(at, folderOfExample);
    }
    RunFolder folder;
    folder.Write("scene.toml", text);
    const EngineRun run =
        Run_In(folder, {"water", "scene.toml", "-p", "water.png"}, "", LAKELIGHT_SCENE_BINARY);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "drew water.png\n");
    std::istringstream out(run.out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(out, line);)
        if (line.rfind("#", 0) != 0) rows.push_back(line);
    ASSERT_EQ(rows.size(), 71u);
    EXPECT_EQ(rows[0],
              "wavelength_nm,a_water,b_water,a_phytoplankton,b_phytoplankton,a_cdom,"
              "a_particles,b_particles,a_total,b_total,c_total");
    EXPECT_EQ(rows[1].substr(0, 11), "380,0.01137");
    EXPECT_NE(run.out.find("# waterAbsorption = absorption of the water and what is in it"),
              std::string::npos);
    EXPECT_EQ(folder.Read("water.png").substr(1, 3), "PNG");

    // A refusal: status 1, the key and line, and no parameter file.
    folder.Write("bad.toml", Replace_Key(text, "chlorophyll", "chlorophyll = -10.0"));
    const EngineRun bad = Run_In(folder, {"build", "bad.toml"}, "", LAKELIGHT_SCENE_BINARY);
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "bad.toml:" + std::to_string(Line_Of_Key(text, "chlorophyll")) +
                           ": water.phytoplankton.chlorophyll: expected a concentration of at "
                           "least 0, found -10\n");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"bad.toml", "scene.toml", "water.png"}));
}

TEST(SceneWater, WaterCommandTakesAViewScene) {
    // The lake a view scene shows, by its constituents: the same table as its mode scene.
    const std::string examples = std::string(LAKELIGHT_SOURCE_DIR) + "/examples/";
    RunFolder folder;
    const EngineRun view =
        Run_In(folder, {"water", examples + "green-lake/scene.toml"}, "", LAKELIGHT_SCENE_BINARY);
    ASSERT_EQ(view.status, 0) << view.err;
    EXPECT_NE(view.out.find("\n380,0.01137,"), std::string::npos) << view.out;
    EXPECT_NE(view.out.find(",bottom_reflectance\n"), std::string::npos);
    // A view scene that gives the water's spectra has no constituents to show.
    const EngineRun spectra =
        Run_In(folder, {"water", examples + "lake-view/scene.toml"}, "", LAKELIGHT_SCENE_BINARY);
    EXPECT_EQ(spectra.status, 1);
    EXPECT_NE(spectra.err.find("lake-view/scene.toml:16: water.absorption: the scene gives the "
                               "water's spectra, not its constituents"),
              std::string::npos)
        << spectra.err;
    EXPECT_EQ(spectra.out, "");
}

}  // namespace
