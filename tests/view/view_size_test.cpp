// The view at any size: inside the water, the picture is the plan resampled at each pixel's
// point of the surface, for small and large lakes and pictures; the same bytes on one thread
// and on fifteen; and the warning before a view estimated to take long.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "core/alloc.h"
#include "core/parallel.h"
#include "support/run_folder.h"
#include "support/view_scene.h"
#include "view/output_folder.h"
#include "view/view_estimate.h"
#include "view/view_picture.h"
#include "view/view_run.h"

namespace {

namespace fs = std::filesystem;

// A lake of `radius` seen from 2 m above the water and 5 m beyond its shore, looking at the
// water 22 m away, at width x height pixels, the sampling derived; mode T's table small.
std::string Lake_Text(int radius, int width, int height,
                      std::vector<std::pair<std::string, std::string>> edits = {}) {
    const std::string r = std::to_string(radius);
    std::vector<std::pair<std::string, std::string>> all = {
        {"radius", "radius = " + r + ".0"},
        {"position", "position = [-" + std::to_string(radius + 5) + ".0, 0.0, 2.0]"},
        {"lookAt", "lookAt = [" + std::to_string(17 - radius) + ".0, 0.0]"},
        {"width", "width = " + std::to_string(width)},
        {"height", "height = " + std::to_string(height)},
        {"pixelsPerUnit", "skyRows = 4\nskyColumns = 8"}};
    all.insert(all.end(), edits.begin(), edits.end());
    return View_Scene_Text(all);
}

std::unique_ptr<ViewScene> Scene_Of(const std::string& text) {
    ViewSceneRead read = Read_View_Scene(text, "scene.toml");
    for (const SceneProblem& p : read.problems) ADD_FAILURE() << Describe_Problem("scene.toml", p);
    return read.scene ? std::make_unique<ViewScene>(*read.scene) : std::make_unique<ViewScene>();
}

// A smooth plan that is not linear between its pixels, different in each channel.
double Plan_Value_At(int channel, long long r, long long c) {
    const double x = static_cast<double>(r), y = static_cast<double>(c);
    return 2 + std::sin(0.37 * x + 0.11 * y + channel) + 0.3 * std::cos(0.23 * y - 0.5 * channel);
}

// The largest value of Plan_Value_At, for the tolerance.
constexpr double planLargest = 3.3;

struct SizeCase {
    int radius, width, height;
};

TEST(ViewSize, PictureInteriorIsThePlanResampledAtEverySize) {
    // Within a plan pixel and a half of the shore a point may have plan pixels beyond the
    // shore around it; further in, all four are on the water and the picture is their
    // bilinear interpolation, here worked out through the inverse homography G, to within
    // 1e-9 of the plan's largest value (the rounding of two ways to the same point).
    const int threads = Thread_Count();
    for (const int radius : {25, 300, 1000})
        for (const auto& [width, height] :
             {std::pair{800, 600}, std::pair{1920, 1080}, std::pair{3840, 2160}}) {
            SCOPED_TRACE(testing::Message()
                         << "R = " << radius << " m, " << width << " x " << height);
            const std::unique_ptr<ViewScene> scene = Scene_Of(Lake_Text(radius, width, height));
            const std::unique_ptr<ViewResult> view = std::make_unique<ViewResult>();
            std::vector<SceneProblem> problems;
            ASSERT_TRUE(Plan_View(*scene, *view, problems, threads));
            EXPECT_EQ(view->checks.uncoveredWater, 0);
            const PlanGrid& g = view->grid;
            view->plan.Resize(g.rows, g.cols);
            std::vector<double>* planes[3] = {&view->plan.red, &view->plan.green, &view->plan.blue};
            for (long long r = 0; r < g.rows; ++r)
                for (long long c = 0; c < g.cols; ++c)
                    for (int ch = 0; ch < 3; ++ch)
                        (*planes[ch])[static_cast<std::size_t>(r * g.cols + c)] =
                            Plan_Value_At(ch, r, c);
            view->skyTable = Sky_Table(*view->skyValues, threads);
            view->surroundings = Make_View_Surroundings(*scene, g, view->skyTable, threads);
            Form_Picture(*scene, *view, threads);

            const Matrix3 toPlane = Invert(Plane_To_Picture(view->camera));
            const std::vector<double>* picture[3] = {&view->picture.red, &view->picture.green,
                                                     &view->picture.blue};
            const double inner = radius - 1.5 / g.pixelsPerUnit;
            long long compared = 0, water = 0;
            double worst = 0;
            for (int row = 0; row < height; ++row)
                for (int column = 0; column < width; ++column) {
                    const std::size_t k = static_cast<std::size_t>(row) * width + column;
                    if (!view->mask[k]) continue;
                    ++water;
                    const PicturePoint p = Apply(toPlane, row + 0.5, column + 0.5);
                    const double x = p.row, y = p.column;
                    if (!(std::hypot(x, y) < inner)) continue;
                    const double pr = (x + radius) * g.pixelsPerUnit;
                    const double pc = (y + radius) * g.pixelsPerUnit;
                    const long long r0 = static_cast<long long>(std::floor(pr));
                    const long long c0 = static_cast<long long>(std::floor(pc));
                    const double fr = pr - static_cast<double>(r0),
                                 fc = pc - static_cast<double>(c0);
                    for (int ch = 0; ch < 3; ++ch) {
                        const double expected = (Plan_Value_At(ch, r0, c0) * (1 - fc) +
                                                 Plan_Value_At(ch, r0, c0 + 1) * fc) *
                                                    (1 - fr) +
                                                (Plan_Value_At(ch, r0 + 1, c0) * (1 - fc) +
                                                 Plan_Value_At(ch, r0 + 1, c0 + 1) * fc) *
                                                    fr;
                        const double got =
                            (*picture[ch])[k] * Plane_Scale(*scene, x, y) / skyEfficacy;
                        worst = std::max(worst, std::fabs(got - expected));
                    }
                    ++compared;
                }
            EXPECT_LT(worst, 1e-9 * planLargest);
            EXPECT_EQ(water, view->checks.waterPixels);
            // The water fills about the picture's lower half, most of it further in than the
            // shore's band (which the near shore spreads over many rows).
            EXPECT_GT(water, static_cast<long long>(width) * height / 4);
            EXPECT_GT(compared, water * 3 / 4);
        }
}

TEST(ViewSize, SectionPictureIsThePlanResampledInTheSectionsFrame) {
    // The section's plan lies in its own frame, turned towards the eye: v across (rows), u
    // along (columns); every point on the water has its four plan pixels in the plan.
    const int threads = Thread_Count();
    const std::unique_ptr<ViewScene> scene =
        Scene_Of(Section_Scene_Text({{"position", "position = [3.0, 8.0, 2.0]"},
                                     {"depthStep", "skyRows = 4\nskyColumns = 8"}}));
    const std::unique_ptr<ViewResult> view = std::make_unique<ViewResult>();
    std::vector<SceneProblem> problems;
    ASSERT_TRUE(Plan_View(*scene, *view, problems, threads));
    const PlanGrid& g = view->grid;
    ASSERT_NE(g.sinAlpha, 0);  // turned
    view->plan.Resize(g.rows, g.cols);
    for (long long r = 0; r < g.rows; ++r)
        for (long long c = 0; c < g.cols; ++c)
            view->plan.green[static_cast<std::size_t>(r * g.cols + c)] = Plan_Value_At(1, r, c);
    view->skyTable = Sky_Table(*view->skyValues, threads);
    view->surroundings = Make_View_Surroundings(*scene, g, view->skyTable, threads);
    Form_Picture(*scene, *view, threads);
    const Matrix3 toPlane = Invert(Plane_To_Picture(view->camera));
    const double p = g.pixelsPerUnit;
    long long compared = 0;
    double worst = 0;
    for (int row = 0; row < view->camera.height; ++row)
        for (int column = 0; column < view->camera.width; ++column) {
            const std::size_t k = static_cast<std::size_t>(row) * view->camera.width + column;
            if (!view->mask[k]) continue;
            const PicturePoint at = Apply(toPlane, row + 0.5, column + 0.5);
            const double x = at.row, y = at.column;
            const double v = g.cosAlpha * x - g.sinAlpha * y, u = g.sinAlpha * x + g.cosAlpha * y;
            // PlanGrid::Point's v = (row / p - n1 / 2) stepX, u = (column / p - n2 / 2) stepY.
            const double pr = (v / g.stepX + g.n1 / 2.0) * p, pc = (u / g.stepY + g.n2 / 2.0) * p;
            const long long r0 = static_cast<long long>(std::floor(pr));
            const long long c0 = static_cast<long long>(std::floor(pc));
            const double fr = pr - static_cast<double>(r0), fc = pc - static_cast<double>(c0);
            const auto f = [](long long r, long long c) { return Plan_Value_At(1, r, c); };
            const double expected = (f(r0, c0) * (1 - fc) + f(r0, c0 + 1) * fc) * (1 - fr) +
                                    (f(r0 + 1, c0) * (1 - fc) + f(r0 + 1, c0 + 1) * fc) * fr;
            const double got = view->picture.green[k] * Plane_Scale(*scene, x, y) / skyEfficacy;
            worst = std::max(worst, std::fabs(got - expected));
            ++compared;
        }
    EXPECT_LT(worst, 1e-9 * planLargest);
    EXPECT_GT(compared, 500);
}

TEST(ViewSize, ValuesThatAreNotFiniteAreCountedAndReportedInOneLine) {
    const std::unique_ptr<ViewScene> scene = Scene_Of(View_Scene_Text());
    const std::unique_ptr<ViewResult> view = std::make_unique<ViewResult>();
    std::vector<SceneProblem> problems;
    ASSERT_TRUE(Plan_View(*scene, *view, problems, 1));
    EXPECT_TRUE(Picture_Problems(*scene, *view).empty());
    // 5 x 4 planes: a value that is not a number in row 1, infinities in rows 2 and 3.
    Planes p;
    p.Resize(5, 4);
    p.green[6] = std::nan("");
    p.red[9] = p.blue[9] = HUGE_VAL;
    p.blue[14] = -HUGE_VAL;
    for (const int threads : {1, 3}) {
        const NonFiniteValues found = Non_Finite_Values(p, threads);
        EXPECT_EQ(found.count, 4);
        EXPECT_EQ(found.first, 6);
    }
    view->checks.nonFinitePicture = 4;
    view->checks.firstNonFinite = 3 * 96 + 7;
    const std::vector<SceneProblem> reported = Picture_Problems(*scene, *view);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(View_Problem_Line("scene.toml", reported[0]),
              "scene.toml: 0 values of the plan and 4 of the picture are not finite numbers (the "
              "first at picture row 3, column 7)");
}

// The bytes of every file the view writes, view.json without its times (the folder's lock
// aside, which holds nothing).
std::map<std::string, std::string> Written_Files(const RunFolder& folder, const std::string& out) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& e : fs::directory_iterator(folder.File(out))) {
        if (e.path().filename() == outputLockName) continue;
        std::string bytes = Read_File(e.path().string());
        if (e.path().filename() == "view.json") bytes.erase(bytes.find("\"stageSeconds\""));
        files[e.path().filename().string()] = bytes;
    }
    return files;
}

TEST(ViewSize, SameBytesOnOneThreadAndOnFifteenAt1920x1080) {
    // Coarse radiative transfer, so that the picture's stages and the files take most of it.
    RunFolder folder;
    folder.Write("scene.toml", Lake_Text(25, 1920, 1080,
                                         {{"[radiance]",
                                           "[radiance]\nstreams = 8\nfourierTerms = 4\ndirections "
                                           "= 9\nopticalDepthStep = 1.0"}}));
    for (const char* threads : {"1", "15"}) {
        const EngineRun run =
            Run_In(folder, {"scene.toml", "-o", std::string("out") + threads, "--threads", threads},
                   "", LAKELIGHT_VIEW_BINARY);
        ASSERT_EQ(run.status, 0) << run.err;
    }
    const std::map<std::string, std::string> one = Written_Files(folder, "out1"),
                                             fifteen = Written_Files(folder, "out15");
    EXPECT_EQ(one.size(), 7u);
    for (const auto& [name, bytes] : one) {
        ASSERT_TRUE(fifteen.count(name)) << name;
        EXPECT_TRUE(fifteen.at(name) == bytes) << name << " differs";
    }
}

TEST(ViewSize, AViewEstimatedAboveAMinuteIsWarnedOf) {
    // A lake of 2 km: a plan of 4002 x 4002 pixels, whose water light takes minutes on one
    // thread; the test's pond takes well under a second.
    const std::unique_ptr<ViewScene> large = Scene_Of(Lake_Text(2000, 800, 600));
    const std::unique_ptr<ViewResult> planned = std::make_unique<ViewResult>();
    std::vector<SceneProblem> problems;
    ASSERT_TRUE(Plan_View(*large, *planned, problems, Thread_Count()));
    const ViewEstimate estimate = Estimate_View(*large, *planned, 1);
    EXPECT_GT(estimate.seconds, 120);
    EXPECT_GT(estimate.bytes, 1.9e9);
    const std::string warning = Long_View_Warning(*planned, estimate, 1);
    EXPECT_EQ(warning.substr(0, 25), "this view may take about ") << warning;
    EXPECT_NE(warning.find(" min "), std::string::npos) << warning;
    EXPECT_NE(warning.find(" on 1 thread and hold about "), std::string::npos) << warning;
    EXPECT_NE(warning.find("(estimated from its plan of 4002 x 4002 pixels and its picture "
                           "of 800 x 600)"),
              std::string::npos)
        << warning;

    const std::unique_ptr<ViewScene> pond = Scene_Of(View_Scene_Text());
    ASSERT_TRUE(Plan_View(*pond, *planned, problems, 1));
    EXPECT_EQ(Long_View_Warning(*planned, Estimate_View(*pond, *planned, 1), 1), "");

    // Quick, but holding more than half of what this run can have; at half, no warning.
    const double memory = static_cast<double>(Memory_Limit());
    const std::string held = Long_View_Warning(*planned, {5, 0.6 * memory}, 15);
    EXPECT_EQ(held.substr(0, 44), "this view may take about 5.00 s on 15 thread") << held;
    EXPECT_NE(held.find(", more than half of the " + Byte_Text(memory) + " this run can have"),
              std::string::npos)
        << held;
    EXPECT_EQ(Long_View_Warning(*planned, {5, 0.5 * memory}, 15), "");
}

}  // namespace
