// The explorer's controls and the scene text of its states.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "explore/explore_scene.h"
#include "support/run_folder.h"
#include "support/view_scene.h"
#include "view/camera.h"
#include "view/view_run.h"
#include "view/view_scene.h"

namespace {

const std::string smallLake =
    std::string(LAKELIGHT_SOURCE_DIR) + "/tests/explore/fixtures/small-lake.toml";

BaseScene Small_Lake() {
    std::string problem;
    std::optional<BaseScene> scene = Load_Base_Scene(smallLake, problem);
    EXPECT_TRUE(scene) << problem;
    return std::move(*scene);
}

const Control& Named(const std::vector<Control>& controls, const std::string& id) {
    for (const Control& c : controls)
        if (c.id == id) return c;
    ADD_FAILURE() << "no control " << id;
    return controls.front();
}

// The text of a state and what the view's reader says of it.
struct Read {
    std::string text;
    std::vector<SceneProblem> composeProblems;
    ViewSceneRead view;
};
Read Read_State(const BaseScene& scene, const ControlValues& values) {
    Read r;
    r.text = State_Scene_Text(scene, Scene_Controls(scene), values, r.composeProblems);
    r.view = Read_View_Scene(r.text, "scene.toml");
    return r;
}

bool Has_Problem_At(const ViewSceneRead& read, const std::vector<std::string>& keys,
                    const std::string& what) {
    for (const SceneProblem& p : read.problems)
        for (const std::string& k : keys)
            if (p.key == k && p.what.find(what) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(ExploreControls, TheSmallLakeHasEveryControl) {
    const BaseScene scene = Small_Lake();
    const std::vector<Control> controls = Scene_Controls(scene);
    std::vector<std::string> ids;
    for (const Control& c : controls) {
        ids.push_back(c.id);
        EXPECT_EQ(c.note, "") << c.id;
        EXPECT_LT(c.sliderLow, c.sliderHigh) << c.id;
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"chlorophyll", "cdom", "minerals", "depth", "bottom1",
                                             "sunElevation", "sunAzimuth", "eyeHeight",
                                             "eyeBearing", "cameraTurn", "cameraTilt", "fov",
                                             "wind", "windDirection", "skyKind"}));
    EXPECT_EQ(Named(controls, "chlorophyll").value, 0.3);
    EXPECT_EQ(Named(controls, "cdom").value, 0);  // no [water.cdom]: none
    EXPECT_EQ(Named(controls, "bottom1").value, 0.8);
    EXPECT_EQ(Named(controls, "eyeBearing").value, 180);
    EXPECT_EQ(Named(controls, "cameraTurn").value, 0);
    EXPECT_NEAR(Named(controls, "cameraTilt").value, std::atan2(2.0, 22.0) * 180 / std::numbers::pi,
                1e-12);
    // No [surface] or [sky]: calm, under the clear sky; the wind's slider spans what the view
    // takes, 0 ... 30 m/s.
    const Control& wind = Named(controls, "wind");
    EXPECT_EQ(wind.value, 0);
    EXPECT_EQ(std::string(wind.range.unit), "m/s");
    EXPECT_EQ(wind.sliderLow, 0);
    EXPECT_EQ(wind.sliderHigh, 30);
    EXPECT_EQ(std::string(Named(controls, "windDirection").range.unit), "degrees");
    const Control& sky = Named(controls, "skyKind");
    EXPECT_EQ(sky.choices.at(static_cast<std::size_t>(sky.value)).name, "clear");
}

// The sky's choices are the kinds the view's reader knows, each taken by it as that kind; the
// CIE's general skies are named by their clouds as the view takes them (docs/view.md: types 1
// ... 5 overcast, 6 ... 10 partly cloudy, 11 ... 15 clear).
TEST(ExploreControls, TheSkyOffersExactlyTheKindsTheViewTakes) {
    const BaseScene scene = Small_Lake();
    const std::vector<Control> controls = Scene_Controls(scene);
    const Control& sky = Named(controls, "skyKind");
    std::vector<std::string> offered, known;
    for (const Choice& c : sky.choices) offered.push_back(c.name);
    for (const NamedSkyKind& kind : Sky_Kinds()) known.push_back(kind.name);
    EXPECT_EQ(offered, known);
    for (std::size_t k = 0; k < sky.choices.size(); ++k) {
        const Read chosen = Read_State(scene, {{"skyKind", static_cast<double>(k)}});
        ASSERT_TRUE(chosen.view.problems.empty()) << sky.choices[k].name;
        const SkyModel model = *Sky_Model_From_Name(sky.choices[k].name);
        EXPECT_EQ(chosen.view.scene->sky.kind, model.kind) << sky.choices[k].name;
        EXPECT_EQ(chosen.view.scene->sky.cieType, model.cieType) << sky.choices[k].name;
    }
    const auto label_of = [&](const std::string& name) {
        for (const Choice& c : sky.choices)
            if (c.name == name) return c.label;
        return std::string();
    };
    EXPECT_EQ(label_of("cie5"), "CIE type 5 (overcast)");
    EXPECT_EQ(label_of("cie6"), "CIE type 6 (partly cloudy)");
    EXPECT_EQ(label_of("cie11"), "CIE type 11 (clear)");
    // Not a choice: no text is made.
    std::vector<SceneProblem> problems;
    State_Scene_Text(scene, {sky}, {{"skyKind", 17}}, problems);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].key, "sky.kind");
}

TEST(ExploreControls, ASceneOfSpectraHasNoConstituentsToChange) {
    std::string problem;
    const std::optional<BaseScene> scene = Load_Base_Scene(
        std::string(LAKELIGHT_SOURCE_DIR) + "/examples/lake-view/scene.toml", problem);
    ASSERT_TRUE(scene) << problem;
    const std::vector<Control> controls = Scene_Controls(*scene);
    for (const char* id : {"chlorophyll", "cdom", "minerals"})
        EXPECT_NE(Named(controls, id).note.find("as spectra"), std::string::npos) << id;
    EXPECT_EQ(Named(controls, "bottomReflectance").value, 0.3);
    EXPECT_EQ(Named(controls, "bottomReflectance").note, "");
}

// Every bound a control shows is the bound the view's reader checks: just beyond it the view
// refuses the state at the control's key with the control's rule, at it (or just inside an
// open bound) the reader takes it.
TEST(ExploreControls, TheirRangesAreThoseTheViewChecks) {
    const BaseScene scene = Small_Lake();
    int bounds = 0;
    for (const Control& c : Scene_Controls(scene)) {
        if (c.target != ControlTarget::Number && c.target != ControlTarget::EyeHeight &&
            c.target != ControlTarget::BottomShare)
            continue;
        const struct {
            double bound;
            bool included;
            double away;
        } ends[] = {{c.range.low, c.range.lowIncluded, -INFINITY},
                    {c.range.high, c.range.highIncluded, INFINITY}};
        for (const auto& end : ends) {
            if (!std::isfinite(end.bound)) continue;
            ++bounds;
            const double outside = end.included ? std::nextafter(end.bound, end.away) : end.bound;
            const double inside = end.included ? end.bound : std::nextafter(end.bound, -end.away);
            const Read refused = Read_State(scene, {{c.id, outside}});
            EXPECT_TRUE(refused.composeProblems.empty()) << c.id;
            EXPECT_TRUE(Has_Problem_At(refused.view, c.problemKeys, c.range.rule))
                << c.id << " = " << outside << " is not refused with \"" << c.range.rule << "\"";
            const Read taken = Read_State(scene, {{c.id, inside}});
            EXPECT_TRUE(taken.view.problems.empty())
                << c.id << " = " << inside << ": " << taken.view.problems[0].what;
        }
    }
    // The lower bounds of the three constituents, the depth, the bottom share and the eye's
    // height, and both bounds of the sun's elevation, of the field of view and of the wind.
    EXPECT_EQ(bounds, 12);
}

TEST(ExploreScene, AChangedNumberIsEditedInPlaceAndTheRestKept) {
    const BaseScene scene = Small_Lake();
    const Read same = Read_State(scene, {});
    EXPECT_EQ(same.text, scene.text);
    EXPECT_TRUE(same.view.problems.empty());

    const Read changed = Read_State(scene, {{"chlorophyll", 5}, {"sunElevation", 45.5}});
    ASSERT_TRUE(changed.composeProblems.empty());
    ASSERT_TRUE(changed.view.problems.empty());
    const std::vector<std::string> before = Lines(scene.text), after = Lines(changed.text);
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t k = 0; k < before.size(); ++k) {
        if (k + 1 == 10)
            EXPECT_EQ(after[k], "chlorophyll = 5.0   # mg m-3");
        else if (k + 1 == 30)
            EXPECT_EQ(after[k], "elevation = 45.5");
        else
            EXPECT_EQ(after[k], before[k]) << "line " << k + 1;
    }
    EXPECT_EQ(changed.view.scene->body->chlorophyll, 5);
}

TEST(ExploreScene, ItsFileNamesAreAbsoluteSoItReadsFromAnywhere) {
    const BaseScene scene = Small_Lake();
    const std::string data = std::string(LAKELIGHT_SOURCE_DIR) + "/data/";
    EXPECT_NE(scene.text.find("file = \"" + data + "cie1931_2deg_cmf_380_725_5nm.csv\""),
              std::string::npos);
    EXPECT_EQ(scene.text.find("../"), std::string::npos);
    // Read as a file of another folder: every spectrum is still found.
    EXPECT_TRUE(Read_View_Scene(scene.text, "/nowhere/else/scene.toml").problems.empty());
}

TEST(ExploreScene, AMissingTableOrKeyIsAdded) {
    BaseScene scene = Small_Lake();
    // No [water.cdom]: added at the end, every line before it kept.
    const Read added = Read_State(scene, {{"cdom", 0.5}});
    ASSERT_TRUE(added.composeProblems.empty());
    ASSERT_TRUE(added.view.problems.empty());
    EXPECT_EQ(added.text.substr(0, scene.text.size()), scene.text);
    EXPECT_NE(added.text.find("\n[water.cdom]\nabsorption440 = 0.5\n"), std::string::npos);
    // 0.5 per metre at 440 nm, band 13.
    EXPECT_DOUBLE_EQ(added.view.scene->body->cdomAbsorption[12], 0.5);

    // A [water.cdom] without absorption440: the key goes under its header.
    std::string problem;
    const std::string text = scene.text + "\n[water.cdom]\nslope = 0.015\n";
    RunFolder folder;
    folder.Write("scene.toml", text);
    const std::optional<BaseScene> withTable = Load_Base_Scene(folder.File("scene.toml"), problem);
    ASSERT_TRUE(withTable) << problem;
    const Read inserted = Read_State(*withTable, {{"cdom", 0.25}});
    ASSERT_TRUE(inserted.view.problems.empty());
    EXPECT_NE(inserted.text.find("[water.cdom]\nabsorption440 = 0.25\nslope = 0.015\n"),
              std::string::npos);
}

TEST(ExploreScene, TheWindAndTheSkyAreAddedOrEditedInPlace) {
    const BaseScene scene = Small_Lake();
    const auto choice_of = [](const BaseScene& s, const std::string& name) {
        const std::vector<Control> controls = Scene_Controls(s);
        const Control& sky = Named(controls, "skyKind");
        for (std::size_t k = 0; k < sky.choices.size(); ++k)
            if (sky.choices[k].name == name) return static_cast<double>(k);
        ADD_FAILURE() << "no sky kind " << name;
        return 0.0;
    };
    // No [surface] or [sky]: both added at the end, the wind and its direction in one table.
    const Read added = Read_State(
        scene, {{"wind", 12}, {"windDirection", 90}, {"skyKind", choice_of(scene, "overcast")}});
    ASSERT_TRUE(added.composeProblems.empty());
    ASSERT_TRUE(added.view.problems.empty()) << added.view.problems[0].what;
    EXPECT_EQ(added.text.substr(0, scene.text.size()), scene.text);
    EXPECT_NE(added.text.find("\n[surface]\nwind = 12.0\ndirection = 90.0\n"), std::string::npos)
        << added.text;
    EXPECT_NE(added.text.find("\n[sky]\nkind = \"overcast\"\n"), std::string::npos);
    const ViewScene& blown = *added.view.scene;
    EXPECT_EQ(blown.surface.wind, 12);
    EXPECT_NEAR(blown.surface.windAzimuth.value_or(0), std::numbers::pi / 2, 1e-14);
    EXPECT_EQ(blown.sky.kind, SkyKind::Overcast);

    // Given: each edited on its own line, its comment and every other line kept.
    std::string problem;
    RunFolder folder;
    folder.Write("scene.toml", scene.text +
                                   "\n[surface]\nwind = 3.0  # a breeze\n\n[sky]\n"
                                   "kind = \"cie12\"\n");
    const std::optional<BaseScene> given = Load_Base_Scene(folder.File("scene.toml"), problem);
    ASSERT_TRUE(given) << problem;
    EXPECT_EQ(Named(Scene_Controls(*given), "wind").value, 3);
    EXPECT_EQ(Named(Scene_Controls(*given), "skyKind").value, choice_of(*given, "cie12"));
    const Read edited = Read_State(*given, {{"wind", 20}, {"skyKind", choice_of(*given, "cie7")}});
    ASSERT_TRUE(edited.view.problems.empty());
    const std::vector<std::string> before = Lines(given->text), after = Lines(edited.text);
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t k = 0; k < before.size(); ++k)
        if (before[k] == "wind = 3.0  # a breeze")
            EXPECT_EQ(after[k], "wind = 20.0  # a breeze");
        else if (before[k] == "kind = \"cie12\"")
            EXPECT_EQ(after[k], "kind = \"cie7\"");
        else
            EXPECT_EQ(after[k], before[k]) << "line " << k + 1;
    EXPECT_EQ(edited.view.scene->sky.cieType, 7);
}

TEST(ExploreScene, BottomSharesLeaveTheRestToTheLastType) {
    const BaseScene scene = Small_Lake();
    const Read mixed = Read_State(scene, {{"bottom1", 0.25}});
    ASSERT_TRUE(mixed.view.problems.empty());
    EXPECT_NE(mixed.text.find("fraction = 0.25\n"), std::string::npos);
    EXPECT_NE(mixed.text.find("fraction = 0.75\n"), std::string::npos);

    const Read over = Read_State(scene, {{"bottom1", 1.25}});
    EXPECT_TRUE(Has_Problem_At(over.view, {"water.bottom.fraction"},
                               "expected a fraction of at least 0, found -0.25"));
}

TEST(ExploreScene, TheObserverWalksRoundTheLakeKeepingItsView) {
    const BaseScene scene = Small_Lake();
    const Camera start = Scene_Camera(*Read_State(scene, {}).view.scene);

    // A quarter of the way round: the eye at (0, 30), the view turned with it.
    const Read walked = Read_State(scene, {{"eyeBearing", 90}});
    ASSERT_TRUE(walked.composeProblems.empty());
    ASSERT_TRUE(walked.view.problems.empty());
    EXPECT_EQ(walked.text.find("lookAt"), std::string::npos);
    EXPECT_NE(walked.text.find("direction = ["), std::string::npos);
    const ViewScene& w = *walked.view.scene;
    EXPECT_NEAR(w.eye.x, 0, 1e-12);
    EXPECT_NEAR(w.eye.y, 30, 1e-12);
    EXPECT_EQ(w.eye.z, 2);
    const Camera turned = Scene_Camera(w);
    // The start's forward turned by -90 degrees about the vertical: (fx, fy) -> (fy, -fx).
    EXPECT_NEAR(turned.forward.x, start.forward.y, 1e-12);
    EXPECT_NEAR(turned.forward.y, -start.forward.x, 1e-12);
    EXPECT_NEAR(turned.forward.z, start.forward.z, 1e-12);

    // Turning right moves the view along the camera's right axis; the tilt is below the horizon.
    const Camera right = Scene_Camera(*Read_State(scene, {{"cameraTurn", 10}}).view.scene);
    const double along = right.forward.x * start.right.x + right.forward.y * start.right.y;
    EXPECT_NEAR(along, std::cos(std::atan2(2.0, 22.0)) * std::sin(10 * std::numbers::pi / 180),
                1e-12);
    const Camera steep = Scene_Camera(*Read_State(scene, {{"cameraTilt", 30}}).view.scene);
    EXPECT_NEAR(steep.forward.z, -0.5, 1e-12);
    // Higher, with the same direction of view.
    const Read higher = Read_State(scene, {{"eyeHeight", 6}});
    EXPECT_EQ(higher.view.scene->eye.z, 6);
    EXPECT_NEAR(Scene_Camera(*higher.view.scene).forward.z, start.forward.z, 1e-12);
}

TEST(ExplorePreview, IsSmallWithACoarserTransferUnlessTheSceneIsCoarserStill) {
    std::string problem;
    const std::optional<BaseScene> green = Load_Base_Scene(
        std::string(LAKELIGHT_SOURCE_DIR) + "/examples/green-lake/scene.toml", problem);
    ASSERT_TRUE(green) << problem;
    const ViewSceneRead preview = Read_View_Scene(Preview_Scene_Text(green->text, 5), "scene.toml");
    ASSERT_TRUE(preview.problems.empty());
    EXPECT_EQ(preview.scene->width, 320);
    EXPECT_EQ(preview.scene->height, 240);
    EXPECT_EQ(preview.scene->radiance.streams, 16);
    EXPECT_EQ(preview.scene->radiance.fourierTerms, 8);
    EXPECT_EQ(preview.scene->radiance.muCount, 16);
    EXPECT_EQ(preview.scene->radiance.opticalDepthStep, 0.1);
    EXPECT_EQ(preview.scene->sampling.pixelsPerUnit, 2.0);  // half the full picture's 5

    const BaseScene small = Small_Lake();
    // 160 pixels, 8 streams, one plan pixel per unit: as it is.
    EXPECT_EQ(Preview_Scene_Text(small.text, 1), small.text);

    // A pond of 0.4 m: half its plan pixels per unit would be 1, which leaves the picture's
    // water without a plan pixel on the water; the preview then keeps the view's own sampling.
    const std::string pond =
        View_Scene_Text({{"radius", "radius = 0.4"}, {"pixelsPerUnit", "skyRows = 4"}});
    EXPECT_EQ(
        Read_View_Scene(Preview_Scene_Text(pond, 2), "scene.toml").scene->sampling.pixelsPerUnit,
        1.0);
    const std::string covered = Covered_Preview_Scene_Text(pond, 2, "scene.toml");
    const ViewSceneRead coveredRead = Read_View_Scene(covered, "scene.toml");
    ASSERT_TRUE(coveredRead.scene);
    EXPECT_FALSE(coveredRead.scene->sampling.pixelsPerUnit);
    const std::unique_ptr<ViewResult> planned = std::make_unique<ViewResult>();
    std::vector<SceneProblem> problems;
    ASSERT_TRUE(Plan_View(*coveredRead.scene, *planned, problems));
    EXPECT_EQ(planned->checks.uncoveredWater, 0);
    EXPECT_GT(planned->checks.waterPixels, 0);
    // The green lake's coarser preview covers its water: kept.
    EXPECT_EQ(Covered_Preview_Scene_Text(green->text, 5, green->shownAs),
              Preview_Scene_Text(green->text, 5));

    const std::string single = green->text + "\n[radiance]\nscattering = \"single\"\n";
    const ViewSceneRead once = Read_View_Scene(Preview_Scene_Text(single, 5), "scene.toml");
    ASSERT_TRUE(once.problems.empty());
    EXPECT_EQ(once.scene->radiance.streams, 32);  // untouched: single scattering has none
}
