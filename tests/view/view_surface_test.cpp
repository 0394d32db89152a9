// The surface, the sky and the shore in the view: where the bank stands in the picture and in
// the water's reflection, worked out by hand; the wave field's picture on any number of
// threads; the wind-blown reflectance against a published value; and the scenes refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "support/run_folder.h"
#include "support/view_scene.h"
#include "view/camera.h"
#include "view/view_picture.h"
#include "view/view_radiance.h"
#include "view/view_run.h"
#include "view/view_surface.h"

namespace {

std::unique_ptr<ViewScene> Scene_Of(const std::string& text) {
    ViewSceneRead read = Read_View_Scene(text, "scene.toml");
    for (const SceneProblem& p : read.problems) ADD_FAILURE() << p.key << ": " << p.what;
    if (!read.scene) return nullptr;
    return std::make_unique<ViewScene>(std::move(*read.scene));
}

std::unique_ptr<ViewResult> View_Of(const ViewScene& scene, int threads) {
    auto result = std::make_unique<ViewResult>();
    std::vector<SceneProblem> problems;
    EXPECT_TRUE(Compute_View(scene, threads, false, *result, problems));
    for (const SceneProblem& p : problems) ADD_FAILURE() << p.key << ": " << p.what;
    return result;
}

ViewColour Pixel(const Planes& p, int row, int column) {
    const std::size_t k = static_cast<std::size_t>(row * p.cols + column);
    return {p.red[k], p.green[k], p.blue[k]};
}

bool Same_Bytes(const Planes& a, const Planes& b) {
    const auto same = [](const std::vector<double>& x, const std::vector<double>& y) {
        return x.size() == y.size() &&
               std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0;
    };
    return a.rows == b.rows && a.cols == b.cols && same(a.red, b.red) && same(a.green, b.green) &&
           same(a.blue, b.blue);
}

// The test pond (radius 3 m, the eye at (-6, 0, 2) looking at the centre, 96 x 72 pixels,
// 60 degrees across) with a grey bank 2 m high, the sun 40 degrees high straight ahead, behind
// the far bank: the bank's face towards the eye is lit by the sky alone, the same colour
// everywhere.
std::string Bank_Scene_Text(const std::vector<std::pair<std::string, std::string>>& more = {}) {
    std::vector<std::pair<std::string, std::string>> edits = {
        {"azimuth", "azimuth = 180.0"},
        {"[shore]", "[shore]\nbankHeight = 2.0"},
        {"bankReflectance", "bankReflectance = 0.5"}};
    edits.insert(edits.end(), more.begin(), more.end());
    return View_Scene_Text(edits);
}

TEST(ViewBank, StandsWhereTheCameraPutsItAndIsMirroredInCalmWater) {
    const std::unique_ptr<ViewScene> scene = Scene_Of(Bank_Scene_Text());
    ASSERT_TRUE(scene);
    const std::unique_ptr<ViewResult> view = View_Of(*scene, 4);
    // By hand: f = (6, 0, -2) / sqrt 40 = (0.94868, 0, -0.31623), r = (0, -1, 0),
    // u = r x f = (0.31623, 0, 0.94868), F = 48 / tan 30 = 83.138. The bank's top on the
    // picture's middle column, (3, 0, 2): d = (9, 0, 0), u.d = 2.8460, f.d = 8.5381, so
    // U = 36 - F 0.33333 = 8.287. Its foot at the water, (3, 0, 0): d = (9, 0, -2),
    // u.d = 0.94868, f.d = 9.1706, U = 36 - F 0.10345 = 27.40. So in column 48 rows 0 ... 7
    // (centres up to 7.5) show the sky, rows 8 ... 26 the bank, rows 27 on the water.
    const int column = 48;
    const ViewColour bank = Pixel(view->picture, 8, column);
    for (int row = 0; row < 8; ++row) EXPECT_NE(Pixel(view->picture, row, column), bank) << row;
    for (int row = 8; row <= 26; ++row) {
        EXPECT_EQ(Pixel(view->picture, row, column), bank) << row;
        EXPECT_FALSE(view->mask[static_cast<std::size_t>(row * 96 + column)]) << row;
    }
    EXPECT_TRUE(view->mask[static_cast<std::size_t>(27 * 96 + column)]);
    // The face lit by the sky alone: rho / pi times half the diffuse irradiance.
    const ViewSurroundings& around = view->surroundings;
    for (std::size_t ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(bank[ch], 0.5 / pi * around.sky.diffuseColour[ch] / 2,
                    1e-12 * around.sky.diffuseColour[ch]);

    // In the calm water the bank's reflection reaches as far as the image of its top mirrored
    // in the surface, (3, 0, -2): the ray from the eye towards it, d = (9, 0, -4), meets the
    // water at x = -6 + 9 / 2 = -1.5. Nearer to the eye the mirrored rays rise over the bank.
    std::vector<SurfaceRay> rays;
    const auto reflected = [&](double x) {
        return Reflected_At(*scene, around.sky, around.bank, around.surface, x, 0, rays);
    };
    EXPECT_EQ(reflected(-1.49).colour, bank);
    EXPECT_EQ(reflected(2.9).colour, bank);
    EXPECT_NE(reflected(-1.51).colour, bank);
    // The flat surface's Fresnel reflectance of the view ray's angle, as the view always had.
    const double zenith = std::atan2(6 - 1.49, 2);
    EXPECT_EQ(reflected(-1.49).reflectance, Surface_Reflectance(zenith, scene->waterIndex));
}

TEST(ViewBank, HidesTheSunAndPartOfTheSkyFromTheWaterNearIt) {
    const std::unique_ptr<ViewScene> scene = Scene_Of(Bank_Scene_Text());
    ASSERT_TRUE(scene);
    const std::unique_ptr<ViewResult> view = View_Of(*scene, 4);
    const ViewSurroundings& around = view->surroundings;
    // The sun 40 degrees high beyond a bank 2 m high: its shadow reaches 2 / tan 40 = 2.38 m in
    // from the far rim along the lake's axis, to x = 0.62.
    const double sunY = Luminance_Of(around.sky.sunColour) * std::sin(scene->sunElevation);
    const double skyY = Luminance_Of(around.sky.diffuseColour);
    const double inShadow = Bank_Light_Share(*scene, around.sky, around.bank, 0.7, 0);
    const double inSun = Bank_Light_Share(*scene, around.sky, around.bank, 0.5, 0);
    EXPECT_LT(inShadow, skyY / (sunY + skyY));
    EXPECT_GT(inSun, sunY / (sunY + skyY));
    // At the lake's centre the bank rises to beta = atan(2 / d) in the azimuths where it
    // stands, d the distance 3 to the rim in every azimuth, over the far arc: the arc of the
    // rim beyond the tangents from the eye, the azimuths within acos(9 / (3 * 6)) ... from the
    // centre, here the rim's points P with P . E < 9, E = (-6, 0): x > -1.5, the azimuths
    // within 120 degrees of +x, two thirds of the sky's azimuths. A sky of even radiance then
    // loses sin^2(beta) of two thirds of its light, 4 / 13 * 2 / 3 (24 azimuths: 16 of them).
    const double share = Bank_Light_Share(*scene, around.sky, around.bank, 0, 0);
    const double hidden = 4.0 / 13 * 16 / 24;
    EXPECT_NEAR(share, (sunY + skyY * (1 - hidden)) / (sunY + skyY), 1e-12);
}

TEST(ViewSurface, TheRippledViewIsTheSameBytesOnAnyThreadsAndOnEveryRun) {
    const auto scene = Scene_Of(Bank_Scene_Text({{"[surface]", "[surface]\nwind = 6.0"},
                                                 {"direction", "direction = 30.0"},
                                                 {"seed", "seed = 11"}}));
    ASSERT_TRUE(scene);
    const std::unique_ptr<ViewResult> one = View_Of(*scene, 1);
    const std::unique_ptr<ViewResult> many = View_Of(*scene, 15);
    const std::unique_ptr<ViewResult> again = View_Of(*scene, 15);
    EXPECT_TRUE(Same_Bytes(one->picture, many->picture));
    EXPECT_TRUE(Same_Bytes(many->picture, again->picture));
    EXPECT_TRUE(Same_Bytes(one->plan, many->plan));
    // The ripples are the seed's: another seed is another picture.
    const auto other = Scene_Of(Bank_Scene_Text({{"[surface]", "[surface]\nwind = 6.0"},
                                                 {"direction", "direction = 30.0"},
                                                 {"seed", "seed = 12"}}));
    ASSERT_TRUE(other);
    EXPECT_FALSE(Same_Bytes(one->picture, View_Of(*other, 15)->picture));
}

TEST(ViewSurface, ACalmLakeUnderTheClearSkyWithoutABankReflectsAsBeforeToTheByte) {
    // Wind 0, mode T's sky and no bank: the reflected sky is the flat surface's of the stages
    // before the surface, Sky_Reflection, byte for byte, and so is the picture made from it.
    const auto scene = Scene_Of(View_Scene_Text({{"[surface]", "[surface]\nwind = 0.0"}}));
    ASSERT_TRUE(scene);
    const std::unique_ptr<ViewResult> view = View_Of(*scene, 4);
    const Contribution& reflection = view->contributions.back();
    ASSERT_EQ(reflection.name, "sky-reflection");
    EXPECT_TRUE(
        Same_Bytes(reflection.planes, Sky_Reflection(*scene, view->grid, view->skyTable, 4)));
}

TEST(ViewSurface, TheGlintPointsAtTheSun) {
    // The sun 30 degrees high, sunlight travelling towards the azimuth 200 degrees: towards
    // (cos 200, -sin 200), so the sun stands towards (0.940, -0.342), 20 degrees to the right of
    // +x seen from above. Isotropic slopes, averaged: the glint is even about the vertical plane
    // through the eye and the sun, so along a circle about the eye it peaks where that plane
    // meets it, 20 degrees from +x towards -y, whatever the wind.
    for (const char* wind : {"wind = 2.0", "wind = 10.0"}) {
        SCOPED_TRACE(wind);
        const auto scene =
            Scene_Of(View_Scene_Text({{"elevation", "elevation = 30.0"},
                                      {"azimuth", "azimuth = 200.0"},
                                      {"[surface]", std::string("[surface]\n") + wind},
                                      {"ripples", "ripples = false"}}));
        ASSERT_TRUE(scene);
        SkyTable table;
        const ViewSky sky = Make_View_Sky(*scene, table, false, 2);
        ViewSky darkSky = sky;  // the glint alone: a black sky (the rough surface reads its grid)
        darkSky.grid.assign(static_cast<std::size_t>((skyGridZenithSteps + 1) * skyGridColumns),
                            ViewColour{});
        const ViewBank bank = Make_View_Bank(*scene, darkSky);
        const ViewSurface surface = Make_View_Surface(*scene, 0.25);
        std::vector<SurfaceRay> rays;
        double brightest = -1, peak = 0;
        for (int k = -80; k <= 0; ++k) {
            const double azimuth = k * 0.5 * pi / 180;
            const double x = -6 + 6 * std::cos(azimuth), y = 6 * std::sin(azimuth);
            const double glint =
                Luminance_Of(Reflected_At(*scene, darkSky, bank, surface, x, y, rays).colour);
            if (glint > brightest) {
                brightest = glint;
                peak = k * 0.5;
            }
        }
        EXPECT_GT(brightest, 0);
        EXPECT_NEAR(peak, -20, 0.5);
    }
}

TEST(ViewSurface, KeepsItsGlintWhenThePlanResolvesEveryWave) {
    // A plan a tenth of a millimetre apart would show every wave of the field as a ripple;
    // its shortest octave stays averaged, so the rippled surface still has its glint.
    const auto scene = Scene_Of(View_Scene_Text({{"elevation", "elevation = 30.0"},
                                                 {"azimuth", "azimuth = 200.0"},
                                                 {"[surface]", "[surface]\nwind = 8.0"}}));
    ASSERT_TRUE(scene);
    const ViewSurface surface = Make_View_Surface(*scene, 1e-4);
    EXPECT_FALSE(surface.ripples.waves.empty());
    EXPECT_GT(Mean_Square_Slope(surface.unresolved), 0);
    SkyTable table;
    ViewSky sky = Make_View_Sky(*scene, table, false, 2);
    // The glint alone: a black sky for the rays of the averaged slopes.
    sky.grid.assign(static_cast<std::size_t>((skyGridZenithSteps + 1) * skyGridColumns),
                    ViewColour{});
    const ViewBank bank = Make_View_Bank(*scene, sky);
    std::vector<SurfaceRay> rays;
    double brightest = 0;
    for (int k = -80; k <= 0; ++k) {
        const double azimuth = k * 0.5 * pi / 180;
        brightest = std::max(brightest, Luminance_Of(Reflected_At(*scene, sky, bank, surface,
                                                                  -6 + 6 * std::cos(azimuth),
                                                                  6 * std::sin(azimuth), rays)
                                                         .colour));
    }
    EXPECT_GT(brightest, 0);
}

TEST(ViewBank, CrownsOfALakeOfAnySizeAreABoundedRowRepeated) {
    const auto scene = Scene_Of(
        Bank_Scene_Text({{"radius", "radius = 1.0e9"}, {"crownDepth", "crownDepth = 0.3"}}));
    ASSERT_TRUE(scene);
    SkyTable table;
    const ViewSky sky = Make_View_Sky(*scene, table, false, 2);
    const ViewBank bank = Make_View_Bank(*scene, sky);
    ASSERT_GT(bank.crownEdges.size(), 2u);
    EXPECT_LE(bank.crownEdges.size(), maximumCrowns + 1);
    const double period = bank.crownEdges.back();
    for (const double along : {0.0, 1.0e9, 6.0e9}) {
        EXPECT_EQ(Crown_Across(bank, along), Crown_Across(bank, along - period)) << along;
        EXPECT_LE(std::abs(Crown_Across(bank, along)), 1.0);
    }
}

TEST(ViewSurface, CalmWaterMirrorsTheSunsDiscWhereTheCameraPutsItWithItsLight) {
    // The sun 20 degrees high straight ahead: calm water mirrors it 20 degrees below the
    // horizon, where the image, some 4 by 1.4 cm at 5.5 m, is far smaller than the plan's
    // pixels. The picture draws it: over the pixels' solid angles its light is Fresnel's
    // reflectance at 70 degrees times the disc's (1 per unit of sunColour), at any picture size.
    for (const char* size : {"width = 96\nheight = 72", "width = 384\nheight = 288"}) {
        SCOPED_TRACE(size);
        const auto scene =
            Scene_Of(View_Scene_Text({{"elevation", "elevation = 20.0"},
                                      {"azimuth", "azimuth = 180.0"},
                                      {"width", size},
                                      {"height", ""},
                                      {"lookAt", "direction = [1.0, 0.0, -0.36397]"}}));
        ASSERT_TRUE(scene);
        const std::unique_ptr<ViewResult> view = View_Of(*scene, 4);
        const Camera& camera = view->camera;
        double light = 0, brightestRow = -1, brightest = 0;
        for (int r = 0; r < camera.height; ++r)
            for (int c = 0; c < camera.width; ++c) {
                const Vec3 centre = Ray_Direction(camera, r + 0.5, c + 0.5);
                if (!(centre.z < 0)) continue;
                const double sun = Mirrored_Sun_In_Pixel(*scene, view->surroundings, camera, r, c,
                                                         Surface_Point(camera, centre));
                // The pixel's solid angle: the cross product of the rays along its edges.
                const Vec3 o = Ray_Direction(camera, r, c), a = Ray_Direction(camera, r, c + 1),
                           b = Ray_Direction(camera, r + 1, c);
                const Vec3 u{a.x - o.x, a.y - o.y, a.z - o.z}, v{b.x - o.x, b.y - o.y, b.z - o.z};
                light += sun * std::hypot(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z,
                                          u.x * v.y - u.y * v.x);
                if (sun > brightest) {
                    brightest = sun;
                    brightestRow = r + 0.5;
                }
            }
        EXPECT_NEAR(light, Fresnel_Reflectance(std::cos(70 * pi / 180), 1.334), 0.02 * light);
        // The camera looks 20 degrees down: the image is on the picture's middle row.
        EXPECT_NEAR(brightestRow, camera.height / 2.0, 1.0);
    }
}

TEST(ViewSky, TheGroundIsLitByTheSunAndTheWholeSkyAsTheWaterIs) {
    // The grey ground's luminance is its reflectance over pi times the luminance of the
    // downwelling irradiance that the water's light reports, Ed(0+), the sun's beam where it
    // shows and the sky's diffuse light, under every kind of sky.
    for (const char* kind : {"clear", "cie7", "overcast"}) {
        SCOPED_TRACE(kind);
        const auto scene =
            Scene_Of(View_Scene_Text({{"[sky]", std::string("[sky]\nkind = \"") + kind + "\""}}));
        ASSERT_TRUE(scene);
        const std::unique_ptr<ViewResult> view = View_Of(*scene, 4);
        double sunLuminance = 0, downwelling = 0;
        for (std::size_t b = 1; b <= bandCount; ++b) {
            sunLuminance += scene->sunSpectrum[b] * scene->yBar[b] * 5;
            downwelling += view->waterLight.downwelling[b - 1] * scene->yBar[b] * 5 * skyEfficacy;
        }
        EXPECT_NEAR(Ground_Radiance(*scene, view->surroundings.sky, sunLuminance),
                    scene->groundReflectance * downwelling / pi, 1e-3 * downwelling);
    }
}

TEST(ViewSky, CloudySkiesLightTheWaterWithTheDiffuseIrradianceTheyAreScaledTo) {
    // The radiative transfer integrates the sky it is given on its own quadrature: the
    // downwelling irradiance just above the water, Ed(0+), is the sky's diffuse irradiance and,
    // where the sky shows the sun, its beam on the horizontal.
    for (const char* kind : {"overcast", "cie3", "cie8", "cie13"}) {
        SCOPED_TRACE(kind);
        const auto scene =
            Scene_Of(View_Scene_Text({{"[sky]", std::string("[sky]\nkind = \"") + kind + "\""}}));
        ASSERT_TRUE(scene);
        const std::unique_ptr<ViewResult> view = View_Of(*scene, 4);
        const std::array<double, bandCount> diffuse = Sky_Diffuse_Irradiance(*scene);
        const bool sun = !Sky_Hides_Sun(scene->sky);
        for (std::size_t b = 0; b < bandCount; b += 23) {
            const double beam = sun ? scene->sunSpectrum[b + 1] * std::sin(scene->sunElevation) : 0;
            EXPECT_NEAR(view->waterLight.downwelling[b], beam + diffuse[b], 5e-3 * diffuse[b])
                << "band " << b + 1;
        }
    }
}

TEST(ViewSurface, ReflectsAnEvenSkyAsTheWindBlownSurfaceDoes) {
    // An even sky (the CIE's type 5) of radiance L seen in a surface under a wind of 7.23 m/s
    // at 80 degrees from the zenith, the slopes averaged (no ripples): L times the surface's
    // reflectance of that direction, more than 0.22 by Preisendorfer and Mobley (1986, J. Phys.
    // Oceanogr. 16, 1293, quoted by Mobley et al. 1993, Appl. Opt. 32, 7484, for problem 5);
    // 0.239 by the surface library's full quadrature (docs/surface.md), which the view's coarser
    // one holds to 3 %.
    const auto scene = Scene_Of(View_Scene_Text({{"[surface]", "[surface]\nwind = 7.23"},
                                                 {"ripples", "ripples = false"},
                                                 {"[sky]", "[sky]\nkind = \"cie5\""}}));
    ASSERT_TRUE(scene);
    SkyTable table;
    const ViewSky sky = Make_View_Sky(*scene, table, true, 2);
    const ViewBank bank = Make_View_Bank(*scene, sky);
    const ViewSurface surface = Make_View_Surface(*scene, 0.25);
    std::vector<SurfaceRay> rays;
    const double x = -6 + 2 * std::tan(80 * pi / 180);
    const Reflected seen = Reflected_At(*scene, sky, bank, surface, x, 0, rays);
    for (std::size_t ch = 0; ch < 3; ++ch) {
        const double reflectance = seen.colour[ch] * seen.reflectance / sky.zenithColour[ch];
        EXPECT_GT(reflectance, 0.22);
        EXPECT_NEAR(reflectance, 0.239, 0.03 * 0.239);
    }
}

// A scene refused: its edits of the test pond and the whole standard error.
struct RefusedScene {
    const char* id;
    std::vector<std::pair<std::string, std::string>> edits;
    const char* message;
};

TEST(ViewSurface, RefusesWindSkySeedAndBankOutOfRangeAtTheirKeys) {
    const RefusedScene cases[] = {
        {"a negative wind",
         {{"[surface]", "[surface]\nwind = -1.0"}},
         "scene.toml:31: surface.wind: expected a wind speed of 0 ... 30 m/s (at 12.5 m above "
         "the water), found -1.0\n"},
        {"a gale",
         {{"[surface]", "[surface]\nwind = 31.0"}},
         "scene.toml:31: surface.wind: expected a wind speed of 0 ... 30 m/s (at 12.5 m above "
         "the water), found 31.0\n"},
        {"a wind that is not a number",
         {{"[surface]", "[surface]\nwind = \"fresh\""}},
         "scene.toml:31: surface.wind: expected a number (wind speed in m/s at 12.5 m)\n"},
        {"a seed with a fraction",
         {{"[surface]", "[surface]\nseed = 1.5"}},
         "scene.toml:31: surface.seed: the seed must be a whole number 0 ... "
         "9007199254740992\n"},
        {"a negative seed",
         {{"[surface]", "[surface]\nseed = -3"}},
         "scene.toml:31: surface.seed: the seed must be a whole number 0 ... "
         "9007199254740992\n"},
        {"a seed that is not a number",
         {{"[surface]", "[surface]\nseed = \"seven\""}},
         "scene.toml:31: surface.seed: expected a whole number (the seed of the wave field)\n"},
        {"an unknown sky",
         {{"[sky]", "[sky]\nkind = \"stormy\""}},
         "scene.toml:31: sky.kind: unknown sky kind \"stormy\": the kinds are \"clear\", "
         "\"overcast\" and \"cie1\" ... \"cie15\"\n"},
        {"a sky kind that is not a name",
         {{"[sky]", "[sky]\nkind = 16"}},
         "scene.toml:31: sky.kind: expected the sky's kind: \"clear\", \"overcast\" or "
         "\"cie1\" ... \"cie15\"\n"},
        {"single scattering under clouds that hide the sun",
         {{"[sky]", "[sky]\nkind = \"cie3\"\n[radiance]\nscattering = \"single\""}},
         "scene.toml:31: sky.kind: this sky hides the sun, and single scattering is of the "
         "sun's beam alone: leave radiance.scattering at \"multiple\"\n"},
        {"a bank below the water",
         {{"[shore]", "[shore]\nbankHeight = -2.0\nbankReflectance = 0.1"}},
         "scene.toml:31: shore.bankHeight: the bank's height must be 0 m or more\n"},
        {"a bank without its reflectance",
         {{"[shore]", "[shore]\nbankHeight = 2.0"}},
         "scene.toml: shore.bankReflectance: missing: the bank's reflectance spectrum\n"},
        {"a bank that reflects more than it receives",
         {{"[shore]", "[shore]\nbankHeight = 2.0\nbankReflectance = 1.5"}},
         "scene.toml:32: shore.bankReflectance: band 1: expected a reflectance from 0 to 1, "
         "found 1.5\n"},
        {"the ground given twice",
         {{"[shore]", "[ground]\nreflectance = 0.2\n[shore]\ngroundReflectance = 0.3"}},
         "scene.toml:33: shore.groundReflectance: the ground's reflectance is given twice (and as "
         "ground.reflectance, line 31); leave one out\n"},
        {"the ground reflecting more than it receives",
         {{"[shore]", "[shore]\ngroundReflectance = 1.2"}},
         "scene.toml:31: shore.groundReflectance: expected a reflectance from 0 to 1, found "
         "1.2\n"},
        {"an unknown key of the surface",
         {{"[surface]", "[surface]\nspeed = 3.0"}},
         "scene.toml:31: surface.speed: unknown key in [surface] (direction, ripples, seed, "
         "wind)\n"},
    };
    for (const RefusedScene& c : cases) {
        SCOPED_TRACE(c.id);
        RunFolder folder;
        folder.Write("scene.toml", View_Scene_Text(c.edits));
        const EngineRun run =
            Run_In(folder, {"scene.toml", "-o", "out"}, "", LAKELIGHT_VIEW_BINARY);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"scene.toml"});
    }
}

}  // namespace
