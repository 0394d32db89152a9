// The view's stages in-process: the plan against the modes run on their own, the camera's
// homography against hand-worked pixels, the view from straight above against the plan,
// the common scale of the contributions, and the Forel-Ule classes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "radiance/radiance.h"
#include "support/view_scene.h"
#include "view/colour_class.h"
#include "view/view_radiance.h"
#include "view/view_run.h"

namespace {

// Scenes and results live on the heap: they hold several parameter sets of spectral
// blocks, too large for the frames of the sanitizer build.
std::unique_ptr<ViewScene> Scene_Of(const std::string& text) {
    ViewSceneRead read = Read_View_Scene(text, "scene.toml");
    for (const SceneProblem& p : read.problems) ADD_FAILURE() << Describe_Problem("scene.toml", p);
    return read.scene ? std::make_unique<ViewScene>(*read.scene) : std::make_unique<ViewScene>();
}

std::unique_ptr<ViewResult> Compute(const ViewScene& scene, int threads) {
    auto result = std::make_unique<ViewResult>();
    std::vector<SceneProblem> problems;
    EXPECT_TRUE(Compute_View(scene, threads, false, *result, problems));
    for (const SceneProblem& p : problems) ADD_FAILURE() << Describe_Problem("scene.toml", p);
    return result;
}

// The values as `lakelight X` reads them back from the parameter file the view would keep.
ParamValues Read_Back(const ParamValues& values) {
    std::string text = Parameter_Text(values);
    ParamValues read(values.layout());
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(::fmemopen(text.data(), text.size(), "r"),
                                                       std::fclose);
    EXPECT_FALSE(Read_Layout(in.get(), values.layout(), read).has_value());
    return read;
}

TEST(ViewPlan, IsTheSumOfItsContributionsOnAnyThreadCount) {
    struct Case {
        const char* name;
        std::string text;
        std::string modes;  // of the contributions: the image mode rendering it, or '-'
    };
    const std::pair<std::string, std::string> single{"[radiance]",
                                                     "[radiance]\nscattering = \"single\""};
    const std::string phaseTable =
        std::string(LAKELIGHT_SOURCE_DIR) + "/examples/particles-mie/SetMieScat_destmatrix.txt";
    const std::pair<std::string, std::string> tabulated{
        "coef650", "coef650 = 0.2\nphase = { file = \"" + phaseTable + "\" }"};
    const Case cases[] = {
        {"lake, all orders", View_Scene_Text(), "----"},
        {"section, all orders", Section_Scene_Text(), "----"},
        {"section, tabulated particles, all orders", Section_Scene_Text({tabulated}), "----"},
        {"lake, single scattering", View_Scene_Text({single}), "B---"},
        {"section, single scattering", Section_Scene_Text({single}), "D---"},
        {"section, tabulated particles, single scattering", Section_Scene_Text({tabulated, single}),
         "D---"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::unique_ptr<ViewScene> scenePointer = Scene_Of(k.text);
        const ViewScene& scene = *scenePointer;
        const std::unique_ptr<ViewResult> viewPointer = Compute(scene, 4);
        const ViewResult& view = *viewPointer;
        std::string modes;
        Planes sum;
        sum.Resize(view.plan.rows, view.plan.cols);
        for (const Contribution& c : view.contributions) {
            SCOPED_TRACE(c.name);
            modes += c.renderedByMode ? c.mode : '-';
            // What a mode renders is the mode's own bytes.
            if (c.renderedByMode) {
                Planes alone;
                Image_Mode_Render(Read_Back(*c.values), alone, 1);
                EXPECT_EQ(alone.red, c.planes.red);
                EXPECT_EQ(alone.green, c.planes.green);
                EXPECT_EQ(alone.blue, c.planes.blue);
            }
            for (std::size_t i = 0; i < sum.red.size(); ++i) {
                sum.red[i] += c.planes.red[i];
                sum.green[i] += c.planes.green[i];
                sum.blue[i] += c.planes.blue[i];
            }
        }
        EXPECT_EQ(modes, k.modes);
        EXPECT_EQ(sum.red, view.plan.red);
        EXPECT_EQ(sum.green, view.plan.green);
        EXPECT_EQ(sum.blue, view.plan.blue);
        // The same bytes on one thread.
        const std::unique_ptr<ViewResult> one = Compute(scene, 1);
        EXPECT_EQ(one->plan.red, view.plan.red);
        EXPECT_EQ(one->picture.green, view.picture.green);
        EXPECT_EQ(one->waterLight.rrs, view.waterLight.rrs);
        // Every water pixel of the picture took a value from the plan.
        long long water = 0, dark = 0;
        for (std::size_t i = 0; i < view.mask.size(); ++i)
            if (view.mask[i]) {
                ++water;
                dark += view.picture.green[i] <= 0;
            }
        EXPECT_GT(water, 500);
        EXPECT_EQ(dark, 0);
        EXPECT_EQ(view.checks.waterPixels, water);
        EXPECT_TRUE(view.checks.Complete());
    }
}

// The view's single scattering is the modes' layer sum in the limit of thin layers. In turbid
// water seen from high above, mode E and mode M run on the view's own values with layers of
// 1 mm (their sum then lies within k depthStep / 2 = 0.4 % below the integral, and the splat
// spreads their light as the eye sees it to within 0.5 %) give the view's exact integral over
// the depth to 1 %; the view's default layers of a tenth of the depth would lose over 60 %.
TEST(ViewSingleScattering, IsTheModesLayerSumInTheLimitOfThinLayers) {
    const std::unique_ptr<ViewScene> scenePointer =
        Scene_Of(View_Scene_Text({{"coef650", "coef650 = 4.0"},
                                  {"[radiance]", "[radiance]\nscattering = \"single\""},
                                  {"depthStep", "depthStep = 0.001"},
                                  {"position", "position = [-3.0, 0.0, 20.0]"}}));
    const ViewScene& scene = *scenePointer;
    const std::unique_ptr<ViewResult> viewPointer = Compute(scene, 8);
    const ViewResult& view = *viewPointer;
    const PlanGrid& g = view.grid;
    int checked = 0;
    for (const Contribution& c : view.contributions) {
        if (c.name != "water" && c.name != "particles") continue;
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.renderedByMode);
        Planes layered;
        Image_Mode_Render(Read_Back(*c.values), layered, 8);
        double exact = 0, sum = 0;
        for (long long r = 0; r < g.rows; ++r)
            for (long long col = 0; col < g.cols; ++col) {
                double x = 0, y = 0;
                g.Point(r, col, x, y);
                if (std::hypot(x, y) > 0.6 * scene.lakeRadius) continue;
                const std::size_t k = static_cast<std::size_t>(r * g.cols + col);
                exact += c.planes.green[k];
                sum += layered.green[k];
            }
        ASSERT_GT(exact, 0);
        EXPECT_NEAR(sum / exact, 1.0, 0.01);
        ++checked;
    }
    EXPECT_EQ(checked, 2);
}

// Two independent single scatterings: the view's (the mode's terms, integrated exactly along
// each view ray) and the once-scattered part of the radiative transfer (its own phase
// functions, Fresnel terms and exact integral in the plane-parallel column) give the same
// light, 0.5 %, in a lake without its bottom's light: the water's, and the particles' of the
// fitted law (which the transfer multiplies by its normalisation factor over the sphere) with
// the sun behind the observer and ahead of them, where a wrong azimuth would read the
// forward-peaked phase function at other angles.
TEST(ViewSingleScattering, AgreesWithTheOnceScatteredLightOfAllOrders) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> edits;
        bool particles;
    };
    const Case cases[] = {
        {"water", {{"coef650", "coef650 = 0.0"}}, false},
        // Sunlight travels towards (cos a, -sin a); the eye stands at (-6, 0) looking along +x.
        {"particles, sun ahead of the observer",
         {{"coef650", "coef650 = 0.5"}, {"azimuth", "azimuth = 180.0"}},
         true},
        {"particles, sun behind the observer",
         {{"coef650", "coef650 = 0.5"}, {"azimuth", "azimuth = 0.0"}},
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto once = [&](const std::string& scattering) {
            std::vector<std::pair<std::string, std::string>> edits = k.edits;
            edits.push_back({"reflectance", "reflectance = 0.0"});
            edits.push_back({"absorption", "absorption = 0.5"});
            edits.push_back({"scattering", k.particles ? "scattering = 0.0" : "scattering = 0.5"});
            edits.push_back({"[radiance]", "[radiance]\nscattering = \"" + scattering + "\""});
            edits.push_back(
                {"[include]", std::string("[include]\nbottom = false\n") +
                                  (k.particles ? "water = false" : "particles = false")});
            const std::unique_ptr<ViewScene> scene = Scene_Of(View_Scene_Text(edits));
            const std::unique_ptr<ViewResult> view = Compute(*scene, 8);
            const WaterLight& w = view->waterLight;
            std::array<double, bandCount> light{};
            for (std::size_t b = 0; b < bandCount; ++b)
                light[b] = w.waterLeaving[b] * (scattering == "single" ? 1 : w.onceShare[b]) /
                           (scattering == "single" || !k.particles ? 1 : w.phaseNormalisation[b]);
            return light;
        };
        const std::array<double, bandCount> single = once("single"), all = once("multiple");
        for (const std::size_t b : {0, 20, 34, 54, 69})
            EXPECT_NEAR(single[b] / all[b], 1.0, 0.005) << "band " << b + 1;
    }
}

TEST(ViewTables, BottomDepthsResolveTheLightDownToTheDeepestPoint) {
    // A basin 40 m deep in water that scatters far more than it absorbs: the light the
    // bottom sends back diffusely still changes tens of metres down, long after its
    // unscattered light has gone. Halfway between two of a band's bottom depths, the light
    // read between them as the view reads it (the bottom's part geometrically, the rest
    // linearly) is the light computed at that depth.
    const std::unique_ptr<ViewScene> scene =
        Scene_Of(View_Scene_Text({{"depth", "depth = 40.0"},
                                  {"absorption", "absorption = 0.05"},
                                  {"coef650", "coef650 = 1.0"},
                                  {"reflectance", "reflectance = 0.6"}}));
    const WaterOptics& o = scene->optics;
    for (const std::size_t b : {1, 35, 70}) {
        SCOPED_TRACE("band " + std::to_string(b));
        const std::vector<double> depths = Table_Depths(*scene, b);
        EXPECT_EQ(depths.front(), 0);
        EXPECT_EQ(depths.back(), 40);
        BandOptics optics;
        optics.absorption = o.absorption[b];
        optics.waterScattering = o.waterScattering[b];
        optics.particleScattering = o.particleScattering[b];
        Illumination light;
        light.sunZenith = 50 * pi / 180;
        light.directNormal = 1;
        RadianceOptions options;
        options.fourierTerms = 32;
        BandSolution band;
        ASSERT_FALSE(Radiance_Solve_Band(optics, light, options, band));
        const auto parts = [&](double depth) {
            WaterColumn column;
            EXPECT_FALSE(Radiance_Column(band, depth, 0.6, column));
            return Upwelling_Radiance(band, column, 0.9, 1.0);
        };
        double worst = 0;
        UpwellingParts low = parts(depths[0]);
        for (std::size_t d = 1; d < depths.size(); ++d) {
            const UpwellingParts high = parts(depths[d]);
            const UpwellingParts middle = parts((depths[d - 1] + depths[d]) / 2);
            const double diffuse = (low.water + low.particles + high.water + high.particles) / 2;
            const double bottom = std::sqrt(low.bottom * high.bottom);
            worst = std::max(worst, std::fabs((diffuse + bottom) / middle.Total() - 1));
            low = high;
        }
        EXPECT_LT(worst, 2e-3);
    }
}

struct HomographyCase {
    const char* name;
    Vec3 eye, direction;
    double x, y, w;      // plane point (w = 0: a point at infinity, on the horizon)
    double row, column;  // its pixel coordinates, worked out by hand
};

TEST(ViewCamera, HomographyMapsCentreRimAndHorizonToTheirPixels) {
    // 800 x 600 pixels, 90 degrees across: F = 400 / tan 45 = 400 pixels.
    const double fov = 3.14159265358979 / 2;
    const HomographyCase cases[] = {
        // Straight down from 10 m: the plan's layout, rows along +x, columns along +y.
        {"down, centre", {0, 0, 10}, {0, 0, -1}, 0, 0, 1, 300, 400},
        {"down, rim +x", {0, 0, 10}, {0, 0, -1}, 5, 0, 1, 300 + 400 * 0.5, 400},
        {"down, rim +y", {0, 0, 10}, {0, 0, -1}, 0, -5, 1, 300, 400 - 400 * 0.5},
        // Level along +x from (-20, 0, 2): the centre 2 m below the axis at 20 m.
        {"level, centre", {-20, 0, 2}, {1, 0, 0}, 0, 0, 1, 300 + 400 * 0.1, 400},
        {"level, near rim", {-20, 0, 2}, {1, 0, 0}, -10, 0, 1, 300 + 400 * 0.2, 400},
        {"level, rim +y", {-20, 0, 2}, {1, 0, 0}, 0, 10, 1, 300 + 400 * 0.1, 400 - 400 * 0.5},
        {"level, horizon", {-20, 0, 2}, {1, 0, 0}, 1, 0, 0, 300, 400},
        {"level, horizon 45 deg left", {-20, 0, 2}, {1, 0, 0}, 1, 1, 0, 300, 0},
        // Turned: from (0, -20, 2) along +y, so +x is to the right.
        {"turned, centre", {0, -20, 2}, {0, 1, 0}, 0, 0, 1, 300 + 400 * 0.1, 400},
        {"turned, rim +x", {0, -20, 2}, {0, 1, 0}, 10, 0, 1, 300 + 400 * 0.1, 400 + 400 * 0.5},
        {"turned, horizon", {0, -20, 2}, {0, 1, 0}, 0, 1, 0, 300, 400},
        // Looking 45 degrees down along +x from 10 m: the point below the eye's aim.
        {"tilted, aim", {-10, 0, 10}, {1, 0, -1}, 0, 0, 1, 300, 400},
        {"tilted, horizon", {-10, 0, 10}, {1, 0, -1}, 1, 0, 0, 300 - 400, 400},
    };
    for (const HomographyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Camera camera = Make_Camera(c.eye, c.direction, fov, 800, 600);
        const Matrix3 h = Plane_To_Picture(camera);
        const PicturePoint p = Apply(h, c.x, c.y, c.w);
        EXPECT_NEAR(p.row, c.row, 1e-9);
        EXPECT_NEAR(p.column, c.column, 1e-9);
        // G undoes H.
        if (c.w != 0) {
            const PicturePoint back = Apply(Invert(h), p.row, p.column);
            EXPECT_NEAR(back.row, c.x, 1e-9);
            EXPECT_NEAR(back.column, c.y, 1e-9);
            EXPECT_TRUE(p.inFront);
        }
    }
}

TEST(ViewCamera, StraightDownGivesThePlanBack) {
    // 4 plan pixels per metre; from 10 m with F = 40 pixels a picture pixel is a plan pixel.
    const double fov = 2 * std::atan(48.0 / 40.0);
    char fovText[64];
    std::snprintf(fovText, sizeof fovText, "fov = %.17g", fov * 180 / 3.14159265358979);
    const std::unique_ptr<ViewScene> scenePointer =
        Scene_Of(View_Scene_Text({{"position", "position = [0.0, 0.0, 10.0]"},
                                  {"lookAt", "direction = [0.0, 0.0, -1.0]"},
                                  {"fov", fovText}}));
    const ViewScene& scene = *scenePointer;
    const std::unique_ptr<ViewResult> viewPointer = Compute(scene, 4);
    const ViewResult& view = *viewPointer;
    ASSERT_NEAR(view.camera.focal, 40, 1e-9);  // one plan pixel per picture pixel
    const PlanGrid& g = view.grid;
    double largest = 0;
    for (double v : view.plan.green) largest = std::max(largest, v);
    int compared = 0;
    for (int r = 0; r < view.camera.height; ++r)
        for (int c = 0; c < view.camera.width; ++c) {
            // Pixel centre -> plane (x, y) -> plan coordinates, interpolated.
            const double x = (r + 0.5 - 36) / 4, y = (c + 0.5 - 48) / 4;
            if (std::hypot(x, y) > 3 - 0.75) continue;  // all four plan pixels on the water
            const double pr = (x + 3) * 4, pc = (y + 3) * 4;
            const long long r0 = static_cast<long long>(pr), c0 = static_cast<long long>(pc);
            const double fr = pr - static_cast<double>(r0), fc = pc - static_cast<double>(c0);
            const auto at = [&](long long rr, long long cc) {
                return view.plan.green[static_cast<std::size_t>(rr * g.cols + cc)];
            };
            const double expected = (at(r0, c0) * (1 - fc) + at(r0, c0 + 1) * fc) * (1 - fr) +
                                    (at(r0 + 1, c0) * (1 - fc) + at(r0 + 1, c0 + 1) * fc) * fr;
            const double got = view.picture.green[static_cast<std::size_t>(r * 96 + c)] *
                               Plane_Scale(scene, x, y) / skyEfficacy;
            EXPECT_NEAR(got, expected, 1e-12 * largest) << r << ", " << c;
            ++compared;
        }
    EXPECT_GT(compared, 200);  // the disc of radius 2.25 m at 4 pixels per metre
}

TEST(ViewScale, WhiteBottomAndReflectedSkyOnTheCommonScale) {
    // A white bottom 1 cm under the surface, no absorption, no scattering, seen from
    // straight above: the plane is gain cos(theta_w) L with L = E cos(zenith) T_sun T_view
    // / (pi n^2) (zenith angle of the sun, Fresnel transmissions of both crossings).
    const std::unique_ptr<ViewScene> scenePointer =
        Scene_Of(View_Scene_Text({{"depth", "depth = 0.01"},
                                  {"absorption", "absorption = 0.0"},
                                  {"scattering", "scattering = 0.0"},
                                  {"reflectance", "reflectance = 1.0"},
                                  {"position", "position = [0.5, 0.0, 10.0]"},
                                  {"lookAt", "direction = [0.0, 0.0, -1.0]"},
                                  {"depthStep", "depthStep = 0.005"},
                                  {"[include]", "[include]\nwater = false\nparticles = false"},
                                  {"[radiance]", "[radiance]\nscattering = \"single\""}}));
    const ViewScene& scene = *scenePointer;
    const std::unique_ptr<ViewResult> viewPointer = Compute(scene, 4);
    const ViewResult& view = *viewPointer;
    ASSERT_EQ(view.contributions.size(), 2u);
    const Planes& bottom = view.contributions[0].planes;
    const Planes& sky = view.contributions[1].planes;
    const PlanGrid& g = view.grid;
    const long long centre = 12 * g.cols + 12;  // the point (0, 0): 12 / 4 - 3 = 0
    const double n = scene.waterIndex, zenith = 3.14159265358979 / 2 - scene.sunElevation;
    const double thetaAir = std::atan2(0.5, 10.0);
    const double tSun = 1 - Surface_Reflectance(zenith, n);
    const double tView = 1 - Surface_Reflectance(thetaAir, n);
    double luminance = 0;  // Y of the radiance, summed as the modes sum
    for (std::size_t b = 1; b <= bandCount; ++b)
        luminance += scene.sunSpectrum[b] * std::cos(zenith) * tSun * tView /
                     (3.14159265358979 * n * n) * scene.yBar[b] * 5;
    const std::size_t k = static_cast<std::size_t>(centre);
    const double planeY = Rgb_To_Xyz(bottom.red[k], bottom.green[k], bottom.blue[k])[1];
    const double scale = Plane_Scale(scene, 0, 0);
    EXPECT_NEAR(planeY / scale / luminance, 1.0, 0.01);
    // The reflected sky at this steep view is the normal-incidence reflectance, about 2 %,
    // of the sky colour in the mirrored direction (near the zenith).
    const std::array<double, 3> zenithSky = Sky_Colour(view.skyTable, thetaAir, 3.14159265358979);
    const double ratio = sky.green[k] / scale * skyEfficacy / zenithSky[1];
    EXPECT_NEAR(ratio, std::pow((n - 1) / (n + 1), 2), 1e-4);
    EXPECT_GT(ratio, 0.019);
    EXPECT_LT(ratio, 0.022);
}

// The lower hue-angle limits of the Forel-Ule classes 1 ... 20 as published (H. J. van der
// Woerd and M. R. Wernand, Sensors 15 (2015) 25663), and the upper limit of class 1.
constexpr double classLimits[21] = {234.55,  227.168, 220.977, 209.994, 190.779, 163.084, 132.999,
                                    109.054, 94.037,  83.346,  74.572,  67.957,  62.186,  56.435,
                                    50.665,  45.129,  39.769,  34.906,  30.439,  26.337,  22.741};

TEST(ViewColour, ForelUleClassesUnderAnEqualEnergySun) {
    // An equal-energy sun: its chromaticity through the bundled CIE 1931 functions is the
    // white point x = y = 1/3 of the published hue angles.
    const std::unique_ptr<ViewScene> scenePointer =
        Scene_Of(View_Scene_Text({{"spectrum", "spectrum = 1.0"}}));
    const ViewScene& scene = *scenePointer;
    const Chromaticity white =
        Spectrum_Chromaticity(scene.sunSpectrum, scene.xBar, scene.yBar, scene.zBar);
    EXPECT_NEAR(white.x, 1.0 / 3, 2e-3);
    EXPECT_NEAR(white.y, 1.0 / 3, 2e-3);
    // A colour in the middle of each class's published hue-angle range, and just inside
    // both of its limits, gives that class.
    for (int k = 1; k <= 21; ++k) {
        SCOPED_TRACE(k);
        const double high = classLimits[k - 1];
        const double low = k == 21 ? 19.0 : classLimits[k];
        for (double angle : {0.5 * (low + high), low + 1e-6, high - 1e-6}) {
            const double a = angle * 3.14159265358979 / 180;
            const Chromaticity colour{white.x + 0.05 * std::cos(a), white.y + 0.05 * std::sin(a)};
            EXPECT_NEAR(Hue_Angle(colour, white), angle, 1e-6);
            EXPECT_EQ(Forel_Ule_Class(Hue_Angle(colour, white)), k);
        }
    }
    // The 21 colours of the Forel-Ule scale as measured, CIE 1931 XYZ under an equal-energy
    // illuminant (S. Novoa, M. R. Wernand and H. J. van der Woerd, J. Eur. Opt. Soc. Rapid
    // Publ. 8 (2013) 13057, Table 4): each falls in its own class around the white of the
    // equal-energy sun.
    constexpr double scaleColours[21][3] = {
        {0.23721, 0.20691, 0.79546}, {0.21040, 0.21137, 0.63576}, {0.19016, 0.21722, 0.49808},
        {0.17832, 0.22699, 0.38190}, {0.17715, 0.24157, 0.30178}, {0.18353, 0.25932, 0.24652},
        {0.20457, 0.28951, 0.20942}, {0.23290, 0.32496, 0.18064}, {0.27374, 0.37540, 0.16397},
        {0.33820, 0.44347, 0.14930}, {0.39397, 0.49637, 0.12981}, {0.35345, 0.42256, 0.10231},
        {0.30720, 0.34959, 0.08124}, {0.25746, 0.27786, 0.06157}, {0.22907, 0.23520, 0.04971},
        {0.19695, 0.19217, 0.03847}, {0.17039, 0.15808, 0.03000}, {0.15126, 0.13398, 0.02429},
        {0.13130, 0.11077, 0.01880}, {0.11808, 0.09532, 0.01566}, {0.10452, 0.08079, 0.01255}};
    for (int k = 1; k <= 21; ++k) {
        const double* xyz = scaleColours[k - 1];
        const Chromaticity colour = Chromaticity_Of({xyz[0], xyz[1], xyz[2]});
        EXPECT_EQ(Forel_Ule_Class(Hue_Angle(colour, white)), k) << "scale colour " << k;
    }
    EXPECT_EQ(Forel_Ule_Class(300), 1);  // bluer than the scale
    EXPECT_EQ(Forel_Ule_Class(5), 21);   // browner than the scale
    // The engine's colours back to XYZ: a grey of the equal-energy white has no hue.
    const std::array<double, 3> xyz = Rgb_To_Xyz(0.5, 0.5, 0.5);
    EXPECT_NEAR(Chromaticity_Of(xyz).x, 0.3127, 2e-3);  // the sRGB white, D65
}

}  // namespace
