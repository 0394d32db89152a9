// What the explorer lets a person change in a view scene, and the scene of every state.
//
// The controls are the water's constituents (chlorophyll-a, CDOM, mineral particles), its
// depth and the bottom's mix of types (or its one reflectance), the sun's elevation and
// azimuth, the eye's height and its position along the shore, the camera's direction and
// field of view, the wind's speed and direction and the sky's kind. Each names the scene key whose
// check gives its allowed range (View_Key_Range) and at which the view reports its problems. The
// eye's position along the shore is its bearing about the water's centre (the origin of the scene's
// frame) at its distance from it, and the camera's direction is a turn to the right of the line
// from the eye to that centre and a tilt below the horizon: the observer walks round the lake
// keeping the same view of it.
//
// The scene of a state is the scene file's text with the changed numbers edited in place
// (SceneEdit) and every relative file name made absolute from the scene's folder, so that
// lakelight-view renders it from anywhere and its problem lines name the lines of the
// person's own file.
#pragma once

#include <toml++/toml.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "scene/scene.h"
#include "scene/value_range.h"

struct BaseScene {
    std::string shownAs;           // the file's name in problem lines ("scene.toml")
    std::filesystem::path folder;  // the scene's folder, absolute
    std::string text;              // the scene's text, its file names made absolute
    toml::table table;             // that text parsed
};

// The scene file at `path` read for the explorer; the problem line when it cannot be read
// or is not TOML.
std::optional<BaseScene> Load_Base_Scene(const std::string& path, std::string& problem);
// The same for the text of a scene file at `path` (nothing is read).
std::optional<BaseScene> Base_Scene_Of(const std::string& text, const std::string& path,
                                       std::string& problem);

// What a control changes in the scene.
enum class ControlTarget {
    Number,       // the number at `key`
    BottomShare,  // the fraction of bottom type `index`; the last type takes the rest
    EyeHeight,    // the third number of eye.position
    EyeBearing,   // the eye's bearing about the water's centre, degrees
    CameraTurn,   // degrees to the right of the line to the water's centre
    CameraTilt,   // degrees below the horizon
    Choice,       // the name of choices[value] at `key`, a string
};

// One of the names a Choice control writes, and how the page shows it.
struct Choice {
    std::string name;   // "cie7"
    std::string label;  // "CIE type 7 (partly cloudy)"
};

struct Control {
    std::string id;     // the name the page sends it by: "chlorophyll"
    std::string label;  // "Chlorophyll-a"
    std::string group;  // "Water", "Sun", "Observer", "Surface and sky"
    ControlTarget target = ControlTarget::Number;
    std::string key;   // the scene key it sets
    int index = 0;     // BottomShare: the bottom type
    ValueRange range;  // the values its check allows (a Choice: none, its choices)
    std::vector<Choice> choices;
    // Keys whose problems are shown beside it: its own, and those of the values it moves.
    std::vector<std::string> problemKeys;
    double sliderLow = 0, sliderHigh = 1;
    bool logarithmic = false;  // the slider moves the logarithm (concentrations)
    double value = 0;          // in the scene as started (a Choice: the index of its name)
    std::string note;          // why it cannot be changed in this scene; empty when it can
};

// The controls of `scene`, in the order the page shows them.
std::vector<Control> Scene_Controls(const BaseScene& scene);

// A state: the value of every control the page sends, by id (a Choice's the index of its
// name).
using ControlValues = std::map<std::string, double>;

// The scene of a state: the scene's text with the values that differ from the scene's
// edited in. `problems` receives a line for a value that this scene's text cannot take
// (then the text is not to be used).
std::string State_Scene_Text(const BaseScene& scene, const std::vector<Control>& controls,
                             const ControlValues& values, std::vector<SceneProblem>& problems);

// The preview of a state's scene text: a picture `previewWidth` pixels wide (the height in
// proportion); for a lake whose scene sets no sampling.pixelsPerUnit, half the plan pixels
// per unit of the full picture's `fullPixelsPerUnit` (at least 1); with all orders of
// scattering, the radiative transfer at a coarser resolution (at most 16 streams, 8 Fourier
// terms, 16 directions, bottom depths at least 0.1 apart in optical depth). The view computes
// it in a fifth to a third of the full picture's time (docs/explore.md). A scene whose text
// does not take these edits (its tables written as dotted keys) is previewed as it is. A
// `fullPixelsPerUnit` of 0 leaves the preview's sampling to the view.
inline constexpr int previewWidth = 320;
std::string Preview_Scene_Text(const std::string& stateText, double fullPixelsPerUnit);

// Preview_Scene_Text, unless the view would refuse that preview's picture because its
// coarser plan leaves some of the picture's water uncovered (near the shore): then the
// preview with the sampling the view derives for it. `shownAs` names the scene's folder,
// as Read_View_Scene takes it.
std::string Covered_Preview_Scene_Text(const std::string& stateText, double fullPixelsPerUnit,
                                       const std::string& shownAs);
