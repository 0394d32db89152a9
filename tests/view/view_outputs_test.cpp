// The view's outputs beyond its pictures: one exposure, the linear radiance of view.exr
// read back with OpenEXR, the Rrs of every plan pixel in spectra.nc, Kd against the model of
// Lee et al. (2005) and the satellite bands and Secchi depth in view.json.
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <netcdf.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>

#include "../radiance/published_data.h"
#include "core/alloc.h"
#include "support/run_folder.h"
#include "support/view_scene.h"
#include "view/view_outputs.h"
#include "water/water.h"

namespace {

EngineRun Run_View_In(const RunFolder& folder, const std::vector<std::string>& args) {
    return Run_In(folder, args, "", LAKELIGHT_VIEW_BINARY);
}

// The number after "key": in `json`, searched from the block `block` on.
double Json_Value(const std::string& json, const std::string& block, const std::string& key) {
    const std::size_t from = json.find("\"" + block + "\"");
    const std::size_t at = json.find("\"" + key + "\": ", from);
    EXPECT_NE(at, std::string::npos) << block << "." << key;
    return std::strtod(json.c_str() + at + key.size() + 4, nullptr);
}

// The list of numbers after "key": [ in `json`, from the block `block` on.
std::vector<double> Json_List(const std::string& json, const std::string& block,
                              const std::string& key) {
    const std::size_t from = json.find("\"" + block + "\"");
    const std::size_t at = json.find("\"" + key + "\": [", from);
    EXPECT_NE(at, std::string::npos) << block << "." << key;
    std::vector<double> values;
    const char* p = json.c_str() + at + key.size() + 5;
    while (*p != ']') {
        char* end = nullptr;
        values.push_back(std::strtod(p, &end));
        p = end;
        while (*p == ',' || *p == ' ') ++p;
    }
    return values;
}

struct ExrImage {
    int width = 0, height = 0;
    std::vector<std::string> channels;
    std::vector<float> red, green, blue, water;
};

ExrImage Read_Exr(const std::string& path) {
    Imf::InputFile file(path.c_str());
    const Imath::Box2i window = file.header().dataWindow();
    ExrImage image;
    image.width = window.max.x - window.min.x + 1;
    image.height = window.max.y - window.min.y + 1;
    for (auto c = file.header().channels().begin(); c != file.header().channels().end(); ++c)
        image.channels.push_back(c.name());
    const std::size_t pixels = static_cast<std::size_t>(image.width * image.height);
    Imf::FrameBuffer frame;
    const std::pair<const char*, std::vector<float>*> slots[] = {
        {"R", &image.red}, {"G", &image.green}, {"B", &image.blue}, {"water", &image.water}};
    for (const auto& [name, values] : slots) {
        values->resize(pixels);
        frame.insert(name,
                     Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(values->data()), sizeof(float),
                                sizeof(float) * static_cast<std::size_t>(image.width)));
    }
    file.setFrameBuffer(frame);
    file.readPixels(window.min.y, window.max.y);
    return image;
}

}  // namespace

TEST(ViewExposure, AGivenExposureMapsTheSameRadianceToTheSamePixels) {
    RunFolder folder;
    folder.Write("scene.toml", View_Scene_Text());
    ASSERT_EQ(Run_View_In(folder, {"scene.toml", "-o", "auto"}).status, 0);
    const std::string autoJson = folder.Read("auto/view.json");
    const double automatic = Json_Value(autoJson, "picture", "exposure");
    EXPECT_GT(automatic, 0);
    EXPECT_NE(autoJson.find("\"exposureGiven\": false"), std::string::npos);
    // The automatic exposure given back, on the command line or in the scene, gives the same
    // picture bytes.
    std::ostringstream text;
    text.precision(17);
    text << automatic;
    ASSERT_EQ(Run_View_In(folder, {"scene.toml", "-o", "given", "--exposure", text.str()}).status,
              0);
    EXPECT_EQ(folder.Read("given/view.png"), folder.Read("auto/view.png"));
    EXPECT_NE(folder.Read("given/view.json").find("\"exposureGiven\": true"), std::string::npos);
    folder.Write("fixed.toml",
                 View_Scene_Text({{"[picture]", "[picture]\nexposure = " + text.str()}}));
    ASSERT_EQ(Run_View_In(folder, {"fixed.toml", "-o", "fixed"}).status, 0);
    EXPECT_EQ(folder.Read("fixed/view.png"), folder.Read("auto/view.png"));
    // Twice the exposure: a darker picture; the option wins over the scene.
    ASSERT_EQ(Run_View_In(folder, {"fixed.toml", "-o", "darker", "--exposure",
                                   std::to_string(2 * automatic)})
                  .status,
              0);
    EXPECT_NE(folder.Read("darker/view.png"), folder.Read("auto/view.png"));
    EXPECT_NEAR(Json_Value(folder.Read("darker/view.json"), "picture", "exposure"), 2 * automatic,
                1e-6 * automatic);
}

TEST(ViewExposure, AnExposureThatIsNoLuminanceIsRefused) {
    // [picture] goes after the base scene's last line.
    const std::string at = "scene.toml:" + std::to_string(Lines(View_Scene_Text()).size() + 2);
    const std::string rule =
        ": picture.exposure: expected \"auto\" or the luminance that maps to white, a number "
        "above 0 (the picture's units, those of mode T's sky)";
    const struct {
        const char* id;
        std::string scene;
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {"a word",
         View_Scene_Text({{"[picture]", "[picture]\nexposure = \"bright\""}}),
         {},
         at + rule},
        {"zero", View_Scene_Text({{"[picture]", "[picture]\nexposure = 0.0"}}), {}, at + rule},
        {"an option below zero",
         View_Scene_Text(),
         {"--exposure", "-3"},
         "lakelight-view: --exposure: expected a luminance above 0, found -3"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.id);
        RunFolder folder;
        folder.Write("scene.toml", k.scene);
        std::vector<std::string> args = {"scene.toml", "-o", "out"};
        args.insert(args.end(), k.args.begin(), k.args.end());
        const EngineRun run = Run_View_In(folder, args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, k.line + "\n");
        EXPECT_FALSE(folder.Exists("out"));
    }
}

TEST(ViewExr, HoldsTheLinearValuesOfViewJsonAndTheMask) {
    RunFolder folder;
    folder.Write("scene.toml", View_Scene_Text());
    ASSERT_EQ(Run_View_In(folder, {"scene.toml", "-o", "out", "--exr"}).status, 0);
    const ExrImage view = Read_Exr(folder.File("out/view.exr"));
    EXPECT_EQ(view.width, 96);
    EXPECT_EQ(view.height, 72);
    EXPECT_EQ(view.channels, (std::vector<std::string>{"B", "G", "R", "water"}));
    // The mean over the water of the EXR's red, green and blue is water.meanRgb of view.json.
    const std::vector<double> mean = Json_List(folder.Read("out/view.json"), "water", "meanRgb");
    ASSERT_EQ(mean.size(), 3u);
    double sum[3] = {}, water = 0;
    for (std::size_t k = 0; k < view.red.size(); ++k) {
        ASSERT_TRUE(view.water[k] == 0 || view.water[k] == 1);
        if (view.water[k] == 0) continue;
        sum[0] += static_cast<double>(view.red[k]);
        sum[1] += static_cast<double>(view.green[k]);
        sum[2] += static_cast<double>(view.blue[k]);
        ++water;
    }
    EXPECT_GT(water, 0.2 * static_cast<double>(view.red.size()));
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(sum[ch] / water, mean[static_cast<std::size_t>(ch)],
                    1e-6 * mean[static_cast<std::size_t>(ch)]);
    // The plan: radiance on the water, 0 off it, the mask on the plan grid.
    const ExrImage plan = Read_Exr(folder.File("out/plan.exr"));
    EXPECT_EQ(plan.width * plan.height, static_cast<int>(plan.red.size()));
    double onWater = 0;
    for (std::size_t k = 0; k < plan.red.size(); ++k) {
        if (plan.water[k] == 0) {
            EXPECT_EQ(plan.red[k], 0.0f);
            continue;
        }
        EXPECT_GT(plan.green[k], 0.0f);
        ++onWater;
    }
    EXPECT_GT(onWater, 0);
    // Without --exr no EXR file.
    ASSERT_EQ(Run_View_In(folder, {"scene.toml", "-o", "plain"}).status, 0);
    EXPECT_FALSE(folder.Exists("plain/view.exr"));
    EXPECT_FALSE(folder.Exists("plain/plan.exr"));
}

// spectra.nc holds the Rrs of every plan pixel: their mean over the water is view.json's Rrs,
// off the water not a number; its bytes are the same on one thread or many.
TEST(ViewSpectra, EveryPlanPixelsRrsWhoseMeanIsViewJsons) {
    for (const char* scattering : {"multiple", "single"}) {
        SCOPED_TRACE(scattering);
        const std::string text = View_Scene_Text(
            {{"[radiance]", std::string("[radiance]\nscattering = \"") + scattering + "\""}});
        std::string bytes[2];
        for (const int threads : {1, 6}) {
            ViewSceneRead read = Read_View_Scene(text, "scene.toml");
            ASSERT_TRUE(read.scene);
            auto result = std::make_unique<ViewResult>();
            result->waterLight.keepPixels = true;
            std::vector<SceneProblem> problems;
            ASSERT_TRUE(Compute_View(*read.scene, threads, false, *result, problems));
            RunFolder folder;
            ASSERT_EQ(Write_Spectra(folder.File("spectra.nc"), *read.scene, *result), std::nullopt);
            bytes[threads == 1 ? 0 : 1] = folder.Read("spectra.nc");
            int id = -1, var = -1, maskVar = -1;
            ASSERT_EQ(nc_open(folder.File("spectra.nc").c_str(), NC_NOWRITE, &id), NC_NOERR);
            ASSERT_EQ(nc_inq_varid(id, "Rrs", &var), NC_NOERR);
            ASSERT_EQ(nc_inq_varid(id, "water_mask", &maskVar), NC_NOERR);
            const std::size_t pixels =
                static_cast<std::size_t>(result->grid.rows * result->grid.cols);
            std::vector<float> rrs(pixels * bandCount);
            std::vector<signed char> mask(pixels);
            ASSERT_EQ(nc_get_var_float(id, var, rrs.data()), NC_NOERR);
            ASSERT_EQ(nc_get_var_schar(id, maskVar, mask.data()), NC_NOERR);
            nc_close(id);
            for (std::size_t b = 0; b < bandCount; b += 23) {
                double sum = 0, count = 0;
                for (std::size_t k = 0; k < pixels; ++k) {
                    const float v = rrs[k * bandCount + b];
                    if (!mask[k]) {
                        EXPECT_TRUE(std::isnan(v));
                        continue;
                    }
                    sum += static_cast<double>(v);
                    ++count;
                }
                EXPECT_EQ(count, static_cast<double>(result->waterLight.waterPixels));
                EXPECT_NEAR(sum / count, result->waterLight.rrs[b],
                            1e-6 * result->waterLight.rrs[b])
                    << "band " << b;
            }
        }
        EXPECT_EQ(bytes[0], bytes[1]);
    }
}

TEST(ViewSpectra, TheOptionWritesTheFileAndThePlot) {
    RunFolder folder;
    folder.Write("scene.toml", View_Scene_Text());
    const EngineRun run = Run_View_In(folder, {"scene.toml", "-o", "out", "--spectra"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(folder.Exists("out/spectra.nc"));
    EXPECT_EQ(folder.Read("out/spectrum.png").substr(1, 3), "PNG");
    // Far below the size that is told about.
    EXPECT_LT(Spectra_Bytes(25, 25), 1e9);
    EXPECT_NEAR(Spectra_Bytes(1000, 3000), 3000.0 * 1000 * 297, 1);
}

TEST(ViewSpectra, SpectraBeyondMemoryAreRefusedBeforeAnythingIsComputed) {
    // A plan of 10501 x 10501 pixels: its planes fit, its spectra (30.9 GB) not.
    const double bytes = 10501.0 * 10501 * bandCount * sizeof(float);
    if (bytes <= static_cast<double>(Memory_Limit()))
        GTEST_SKIP() << "this machine could hold the spectra";
    RunFolder folder;
    folder.Write("scene.toml", View_Scene_Text({{"pixelsPerUnit", "pixelsPerUnit = 1500.0"}}));
    const EngineRun run = Run_View_In(folder, {"scene.toml", "-o", "out", "--spectra"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "scene.toml: --spectra: the spectra of 10501 x 10501 plan pixels need " +
                           Byte_Text(bytes) + ", more than the " +
                           Byte_Text(static_cast<double>(Memory_Limit())) + " this run can have\n");
    EXPECT_FALSE(folder.Exists("out"));
}

// Kd of the layer down to a tenth of Ed(0-) by the radiative transfer with Petzold's
// particle phase function (Mobley et al. 1993, Table 2; its backscatter fraction 0.0183),
// to which Lee, Du and Arnone (2005) fitted their model, against that model: it matched
// Hydrolight to about 2 % on average and 12 % at most (their abstract). Waters with a from
// 0.02 to 2 per metre, b from 0.05 to 20 and the sun 0 to 60 degrees from the zenith agree
// to that; in very turbid water (b of 5 to 10 per metre and more than 20 times a) the model
// lies up to 20 % above the radiative transfer.
struct KdWater {
    double absorption, scattering, sunZenithDeg;
};
const KdWater leesRange[] = {{0.02, 0.05, 30}, {0.05, 0.1, 30}, {0.05, 0.3, 60}, {0.05, 1.0, 0},
                             {0.1, 0.5, 0},    {0.1, 0.5, 60},  {0.1, 2.0, 30},  {0.2, 1.0, 30},
                             {0.3, 0.3, 30},   {0.5, 2.0, 45},  {0.5, 5.0, 30},  {1.0, 0.5, 0},
                             {1.0, 10.0, 0},   {2.0, 10.0, 60}, {2.0, 20.0, 30}};
const KdWater veryTurbid[] = {{0.2, 5.0, 0}, {0.2, 5.0, 60}, {0.5, 10.0, 30}};

// Lee's Kd over the radiative transfer's for a water with Petzold's particles.
double Lee_Over_Transfer(const KdWater& k) {
    const ParticlePhase petzold = Petzold_Phase();
    BandInput band;
    band.optics.absorption = k.absorption;
    band.optics.particleScattering = k.scattering;
    band.optics.particlePhase = petzold;
    band.light.sunZenith = k.sunZenithDeg * pi / 180;
    DeepWaterLight deep;
    EXPECT_EQ(Deep_Water_Light(band, 32, 1.34, deep), std::nullopt);
    const double share = Angle_Table_Backscatter_Fraction(petzold.anglesDeg, petzold.values);
    return Lee_Diffuse_Attenuation(k.absorption, share * k.scattering, k.sunZenithDeg) / deep.kd;
}

TEST(ViewClarity, KdOfTheRadiativeTransferAgreesWithLeesModel) {
    double sumError = 0;
    for (const KdWater& k : leesRange) {
        SCOPED_TRACE("a " + std::to_string(k.absorption) + ", b " + std::to_string(k.scattering) +
                     ", sun " + std::to_string(k.sunZenithDeg));
        const double ratio = Lee_Over_Transfer(k);
        EXPECT_NEAR(ratio, 1, 0.12);
        sumError += std::fabs(ratio - 1);
    }
    EXPECT_LT(sumError / static_cast<double>(std::size(leesRange)), 0.05);
    for (const KdWater& k : veryTurbid) {
        SCOPED_TRACE("very turbid: a " + std::to_string(k.absorption) + ", b " +
                     std::to_string(k.scattering));
        const double ratio = Lee_Over_Transfer(k);
        EXPECT_GT(ratio, 1.1);
        EXPECT_LT(ratio, 1.2);
    }
}

// The view's clarity: Ed(0-) under the surface, Kd of Lee et al. from its absorption and
// backscattering, the Secchi depth at the band of least Kd, and Rrs on the satellite bands.
TEST(ViewClarity, KdSecchiDepthAndSatelliteBandsOfTheViewsWater) {
    const std::string text = View_Scene_Text({{"absorption", "absorption = 0.2"},
                                              {"scattering", "scattering = 0.002"},
                                              {"coef650", "coef650 = 1.0"}});
    ViewSceneRead read = Read_View_Scene(text, "scene.toml");
    ASSERT_TRUE(read.scene);
    WaterLight light;
    light.rrs.fill(0.005);
    ViewClarity clarity;
    ASSERT_EQ(Water_Clarity(*read.scene, light, 4, clarity), std::nullopt);
    // The engine's fitted particle phase function sends 4.5 % backwards; the sun stands 40
    // degrees high.
    const double fitted = Log_Log_Backscatter_Fraction(Engine_Particle_Phase_Coefficients());
    for (std::size_t b = 0; b < bandCount; b += 7) {
        const double particles = 650 / (380 + 5.0 * static_cast<double>(b));
        EXPECT_NEAR(clarity.backscattering[b], 0.001 + fitted * particles, 1e-12);
        EXPECT_NEAR(clarity.kd[b], Lee_Diffuse_Attenuation(0.2, clarity.backscattering[b], 50),
                    1e-12);
        EXPECT_GT(clarity.downwellingBelow[b], 0);
        EXPECT_GT(clarity.kdRadiativeTransfer[b], 0.2);
    }
    // The least Kd in 410 ... 665 nm is at 665 nm, where the particles scatter least.
    EXPECT_EQ(clarity.secchiBand, 57);
    EXPECT_NEAR(clarity.secchiDepth, std::log(0.135 / 0.013) / (2.5 * clarity.kd[57]), 1e-12);
    ASSERT_EQ(clarity.satelliteRrs.size(), Satellite_Bands().size());
    for (const double v : clarity.satelliteRrs) EXPECT_NEAR(v, 0.005, 1e-15);
}

// spectrum.png's title gives the Secchi depth in metres, whatever the scene's length unit,
// and says when there is none.
TEST(ViewClarity, TheSpectrumsTitleGivesTheSecchiDepthInMetres) {
    const struct {
        const char* metresPerUnit;  // the scene's water.metresPerUnit
        double secchiDepth;         // in the scene's unit
        int secchiBand;
        const char* title;
    } cases[] = {
        {"1", 2.65, 40, "Rrs of the water and on the satellites' bands; Secchi depth 2.65 m"},
        {"0.5", 5.3, 40, "Rrs of the water and on the satellites' bands; Secchi depth 2.65 m"},
        {"1", 0, -1, "Rrs of the water and on the satellites' bands; no Secchi depth"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The unit is given with the water's constituents (here pure water alone).
        const std::string text = View_Scene_Text(
            {{"index", std::string("index = 1.334\nmetresPerUnit = ") + c.metresPerUnit},
             {"absorption", ""},
             {"scattering", ""}});
        ViewSceneRead read = Read_View_Scene(text, "scene.toml");
        ASSERT_TRUE(read.scene);
        ViewClarity clarity;
        clarity.secchiDepth = c.secchiDepth;
        clarity.secchiBand = c.secchiBand;
        EXPECT_EQ(Spectrum_Title(*read.scene, clarity), c.title);
    }
}
