// Fuzz target: a scene and a state of lakelight-explore, as its server makes the state's
// scene and its preview's.
//
// The input is a scene file's text, then a line "#state", then a form body of "id=value"
// fields joined by '&' (taken as they stand, as the server's parser leaves them). What must
// hold: no crash and no sanitizer report; the controls of any TOML text have a rule and a
// slider span (a choice, its choices); a state the form parser takes either gives a scene text that
// is TOML or a problem; a state of no fields gives the scene's own text; a preview is TOML whenever
// its state is. Nothing is read or rendered: the scene's file names only become absolute paths
// under /fuzz.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "explore/explore_server.h"
#include "scene/scene_text.h"

namespace {

std::multimap<std::string, std::string> Fields(std::string_view body) {
    std::multimap<std::string, std::string> fields;
    while (!body.empty()) {
        const std::size_t end = body.find('&');
        const std::string_view field = body.substr(0, end);
        const std::size_t equals = field.find('=');
        fields.emplace(
            std::string(field.substr(0, equals)),
            equals == std::string_view::npos ? "" : std::string(field.substr(equals + 1)));
        if (end == std::string_view::npos) break;
        body.remove_prefix(end + 1);
    }
    return fields;
}

bool Is_Toml(const std::string& text) {
    std::vector<SceneProblem> problems;
    return Parse_Scene_Text(text, "scene.toml", problems).has_value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.rfind("\n#state\n");
    const std::string sceneText = input.substr(0, cut);
    const std::string body = cut == std::string::npos ? "" : input.substr(cut + 8);
    std::string problem;
    const std::optional<BaseScene> scene = Base_Scene_Of(sceneText, "/fuzz/scene.toml", problem);
    if (!scene) {
        if (problem.empty()) std::abort();
        return 0;
    }
    const std::vector<Control> controls = Scene_Controls(*scene);
    for (const Control& c : controls) {
        if (c.target == ControlTarget::Choice) {
            if (c.choices.empty()) std::abort();
        } else if (std::string(c.range.rule).empty() || !(c.sliderLow < c.sliderHigh)) {
            std::abort();
        }
    }
    const StateRequest state = Parse_State(Fields(body), controls);
    if (!state.problem.empty()) return 0;
    std::vector<SceneProblem> problems;
    const std::string text = State_Scene_Text(*scene, controls, state.values, problems);
    if (state.values.empty() && (text != scene->text || !problems.empty())) std::abort();
    if (!problems.empty()) return 0;
    if (!Is_Toml(text)) std::abort();
    const double pixelsPerUnit = size % 7;
    if (!Is_Toml(Preview_Scene_Text(text, pixelsPerUnit))) std::abort();
    return 0;
}
