// The explorer's controls of a view scene and the scene text of every state.
#include "explore/explore_scene.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <tuple>

#include "explore/scene_edit.h"
#include "scene/scene_text.h"
#include "view/view_run.h"
#include "view/view_scene.h"

namespace fs = std::filesystem;

namespace {

// The explorer's own angles (bearing, turn, tilt) become directions here and nowhere else, so
// they are converted with the double nearest pi: a bearing of 180 degrees is then exactly the
// eye's bearing atan2(0, -x).
double Degrees(double radians) {
    return radians * 180.0 / std::numbers::pi;
}
double Radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

// Every relative `file = "..."` of the text made absolute from `folder`, as the view's
// reader resolves it.
void Absolute_Files(const toml::node& node, const fs::path& folder, SceneEdit& edit) {
    if (const toml::table* table = node.as_table()) {
        for (auto&& [key, value] : *table) {
            if (key.str() == "file" && value.is_string()) {
                const fs::path file(*value.value<std::string>());
                if (file.is_relative())
                    edit.Replace(value.source(),
                                 Toml_Quoted((folder / file).lexically_normal().string()));
            } else {
                Absolute_Files(value, folder, edit);
            }
        }
    } else if (const toml::array* array = node.as_array()) {
        for (const toml::node& element : *array) Absolute_Files(element, folder, edit);
    }
}

std::optional<double> Number_At(const toml::table& table, std::string_view key) {
    const toml::node_view<const toml::node> node = table.at_path(key);
    if (!node.is_number()) return std::nullopt;
    const double v = node.value<double>().value_or(0);
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// The eye and the camera's direction in the scene, when both are given as the view reads
// them.
struct Observer {
    double x = 0, y = 0, height = 0;
    double dx = 0, dy = 0, dz = 0;
};
std::optional<Observer> Scene_Observer(const toml::table& table) {
    const toml::array* eye = table.at_path("eye.position").as_array();
    if (!eye || eye->size() != 3) return std::nullopt;
    Observer o;
    double* slots[3] = {&o.x, &o.y, &o.height};
    for (std::size_t k = 0; k < 3; ++k) {
        const std::optional<double> v = (*eye)[k].value<double>();
        if (!v || !std::isfinite(*v)) return std::nullopt;
        *slots[k] = *v;
    }
    if (const toml::array* look = table.at_path("camera.lookAt").as_array()) {
        const std::optional<double> lx = look->size() == 2 ? (*look)[0].value<double>() : 0;
        const std::optional<double> ly = look->size() == 2 ? (*look)[1].value<double>() : 0;
        if (look->size() != 2 || !lx || !ly) return std::nullopt;
        o.dx = *lx - o.x;
        o.dy = *ly - o.y;
        o.dz = -o.height;
    } else if (const toml::array* d = table.at_path("camera.direction").as_array()) {
        if (d->size() != 3) return std::nullopt;
        double* parts[3] = {&o.dx, &o.dy, &o.dz};
        for (std::size_t k = 0; k < 3; ++k) {
            const std::optional<double> v = (*d)[k].value<double>();
            if (!v) return std::nullopt;
            *parts[k] = *v;
        }
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(o.dx + o.dy + o.dz) || (o.dx == 0 && o.dy == 0 && o.dz == 0))
        return std::nullopt;
    return o;
}

double Wrapped_Degrees(double degrees) {
    double d = std::fmod(degrees, 360.0);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}

// The heading (degrees from +x towards +y) from the eye towards the water's centre.
double Heading_To_Centre(double x, double y) {
    return x == 0 && y == 0 ? 0.0 : Degrees(std::atan2(-y, -x));
}

// The camera's turn and tilt for a direction seen from the eye at (x, y).
void Turn_And_Tilt(const Observer& o, double& turn, double& tilt) {
    const double heading = Degrees(std::atan2(o.dy, o.dx));
    turn = Wrapped_Degrees(Heading_To_Centre(o.x, o.y) - heading);
    tilt = Degrees(std::atan2(-o.dz, std::hypot(o.dx, o.dy)));
}

ValueRange Range_Of(std::string_view key) {
    return *View_Key_Range(key);
}

Control Number_Control(const BaseScene& scene, const char* id, const char* label, const char* group,
                       const std::string& key, double fallback, double sliderLow, double sliderHigh,
                       bool logarithmic) {
    Control c;
    c.id = id;
    c.label = label;
    c.group = group;
    c.key = key;
    c.range = Range_Of(key);
    c.problemKeys = {key};
    c.value = Number_At(scene.table, key).value_or(fallback);
    c.sliderLow = sliderLow;
    c.sliderHigh = sliderHigh;
    c.logarithmic = logarithmic;
    return c;
}

void Water_Controls(const BaseScene& scene, std::vector<Control>& controls) {
    const toml::table& t = scene.table;
    const toml::table* water = t["water"].as_table();
    const bool byConstituents =
        water && !water->contains("absorption") && !water->contains("scattering");
    struct Constituent {
        const char *id, *label, *key;
        double low, high;
    };
    const Constituent constituents[] = {
        {"chlorophyll", "Chlorophyll-a", "water.phytoplankton.chlorophyll", 0.01, 300},
        {"cdom", "CDOM absorption at 440 nm", "water.cdom.absorption440", 0.001, 20},
        {"minerals", "Mineral particles", "water.particles.concentration", 0.01, 200},
    };
    for (const Constituent& k : constituents) {
        Control c = Number_Control(scene, k.id, k.label, "Water", k.key, 0, k.low, k.high, true);
        if (!byConstituents)
            c.note = "this scene gives the water as spectra (water.absorption, water.scattering)";
        controls.push_back(c);
    }

    const bool section = t.at_path("water.shape").value<std::string>() == "section";
    const bool sloping = section && Number_At(t, "water.slope").value_or(0) != 0;
    const std::string depthKey = sloping ? "water.slopeOffset" : "water.depth";
    const double depth = Number_At(t, depthKey).value_or(1);
    Control d = Number_Control(scene, "depth", sloping ? "Depth at the far edge" : "Depth", "Water",
                               depthKey, depth, 0.1, std::max(10.0, 3 * depth), false);
    if (!Number_At(t, depthKey)) d.note = "the scene gives no " + depthKey;
    controls.push_back(d);

    // The bottom: the shares of its types, the last taking the rest, or its one reflectance.
    const toml::array* types = t.at_path("water.bottom").as_array();
    if (types && t.at_path("water.bottom").is_array_of_tables() && types->size() >= 2) {
        std::string rest = "the rest";
        if (const std::optional<std::string> name =
                types->back().as_table()->at_path("name").value<std::string>())
            rest = *name;
        for (std::size_t k = 0; k + 1 < types->size(); ++k) {
            const toml::table& type = *(*types)[k].as_table();
            const std::string name =
                type["name"].value<std::string>().value_or("type " + std::to_string(k + 1));
            Control c;
            c.id = "bottom" + std::to_string(k + 1);
            c.label = "Bottom: share of " + name + " (" + rest + " the rest)";
            c.group = "Water";
            c.target = ControlTarget::BottomShare;
            c.key = "water.bottom.fraction";
            c.index = static_cast<int>(k);
            c.range = Range_Of(c.key);
            c.problemKeys = {"water.bottom.fraction", "water.bottom", "water.bottom.reflectance"};
            c.value = type["fraction"].value<double>().value_or(0);
            c.sliderLow = 0;
            c.sliderHigh = 1;
            if (!type["fraction"].is_number()) c.note = "a bottom type gives no fraction";
            controls.push_back(c);
        }
    } else if (!types) {
        Control c = Number_Control(scene, "bottomReflectance", "Bottom reflectance", "Water",
                                   "bottom.reflectance", 0.2, 0, 1, false);
        if (t.at_path("bottom.reflectance") && !t.at_path("bottom.reflectance").is_number())
            c.note = "the scene gives the bottom's reflectance as a spectrum";
        controls.push_back(c);
    }
}

void Sun_Controls(const BaseScene& scene, std::vector<Control>& controls) {
    for (auto [id, label, key, low, high] :
         {std::tuple{"sunElevation", "Sun elevation", "sun.elevation", 1.0, 90.0},
          std::tuple{"sunAzimuth", "Sun azimuth (sunlight travels towards it)", "sun.azimuth",
                     -180.0, 180.0}}) {
        Control c = Number_Control(scene, id, label, "Sun", key, 0, low, high, false);
        if (!Number_At(scene.table, key)) c.note = std::string("the scene gives no ") + key;
        controls.push_back(c);
    }
}

void Observer_Controls(const BaseScene& scene, std::vector<Control>& controls) {
    const std::optional<Observer> o = Scene_Observer(scene.table);
    const std::vector<std::string> placeKeys = {"eye.position", "camera.lookAt",
                                                "camera.direction"};
    double turn = 0, tilt = 0;
    if (o) Turn_And_Tilt(*o, turn, tilt);
    const std::string missing =
        "the scene gives no eye.position [x, y, height] and camera.lookAt or camera.direction";

    Control height;
    height.id = "eyeHeight";
    height.label = "Eye height above the water";
    height.group = "Observer";
    height.target = ControlTarget::EyeHeight;
    height.key = "eye.position";
    height.range = Range_Of("eye.position");
    height.problemKeys = placeKeys;
    height.value = o ? o->height : 1;
    height.sliderLow = 0.1;
    height.sliderHigh = std::max(30.0, 3 * height.value);

    Control bearing = height;
    bearing.id = "eyeBearing";
    bearing.label = "Eye's position along the shore (bearing about the centre)";
    bearing.target = ControlTarget::EyeBearing;
    bearing.range = {
        -noBound, noBound, true, true, "any bearing in degrees (0 along +x, 90 along +y)",
        "degrees"};
    bearing.value = o ? Degrees(std::atan2(o->y, o->x)) : 0;
    bearing.sliderLow = -180;
    bearing.sliderHigh = 180;
    if (o && o->x == 0 && o->y == 0) bearing.note = "the eye stands above the water's centre";

    Control turnControl = bearing;
    turnControl.id = "cameraTurn";
    turnControl.label = "Camera direction: turn right of the water's centre";
    turnControl.target = ControlTarget::CameraTurn;
    turnControl.range = {-noBound, noBound, true, true, "any angle in degrees", "degrees"};
    turnControl.value = turn;
    turnControl.note.clear();

    Control tiltControl = turnControl;
    tiltControl.id = "cameraTilt";
    tiltControl.label = "Camera direction: tilt below the horizon";
    tiltControl.target = ControlTarget::CameraTilt;
    tiltControl.range = {-90, 90, true, true, "a tilt from -90 (up) to 90 (down)", "degrees"};
    tiltControl.value = tilt;
    tiltControl.sliderLow = -30;
    tiltControl.sliderHigh = 90;

    for (Control* c : {&height, &bearing, &turnControl, &tiltControl}) {
        if (!o) c->note = missing;
        controls.push_back(*c);
    }
    Control fov = Number_Control(scene, "fov", "Field of view (horizontal)", "Observer",
                                 "camera.fov", 60, 5, 120, false);
    if (!Number_At(scene.table, "camera.fov")) fov.note = "the scene gives no camera.fov";
    controls.push_back(fov);
}

// How the page names a sky kind: the CIE's general skies by their type and their clouds as the
// view takes them (Cloud_Share).
std::string Sky_Kind_Label(const NamedSkyKind& kind) {
    switch (kind.model.kind) {
        case SkyKind::Clear: return "clear (the single-scattering sky)";
        case SkyKind::Overcast: return "overcast (Moon and Spencer)";
        case SkyKind::CieGeneral: break;
    }
    const double clouds = Cloud_Share(kind.model);
    const char* sky = clouds == 1 ? "overcast" : clouds == 0 ? "clear" : "partly cloudy";
    return "CIE type " + std::to_string(kind.model.cieType) + " (" + sky + ")";
}

void Surface_And_Sky_Controls(const BaseScene& scene, std::vector<Control>& controls) {
    const char* group = "Surface and sky";
    const ValueRange wind = Range_Of("surface.wind");
    controls.push_back(Number_Control(scene, "wind", "Wind speed (at 12.5 m above the water)",
                                      group, "surface.wind", 0, wind.low, wind.high, false));
    controls.push_back(Number_Control(scene, "windDirection",
                                      "Wind direction (the azimuth it blows towards)", group,
                                      "surface.direction", 0, -180, 180, false));

    Control sky;
    sky.id = "skyKind";
    sky.label = "Sky";
    sky.group = group;
    sky.target = ControlTarget::Choice;
    sky.key = "sky.kind";
    sky.problemKeys = {"sky.kind"};
    for (const NamedSkyKind& kind : Sky_Kinds())
        sky.choices.push_back({kind.name, Sky_Kind_Label(kind)});
    const std::string given =
        scene.table.at_path("sky.kind").value<std::string>().value_or(Sky_Kinds().front().name);
    const auto chosen = std::find_if(sky.choices.begin(), sky.choices.end(),
                                     [&](const Choice& c) { return c.name == given; });
    if (chosen == sky.choices.end())
        sky.note = "the scene's sky.kind is not a kind the view knows";
    else
        sky.value = static_cast<double>(chosen - sky.choices.begin());
    controls.push_back(sky);
}

// The choice `value` of a Choice control, when it is one.
const Choice* Chosen(const Control& c, double value) {
    if (!(value >= 0 && value < static_cast<double>(c.choices.size())) ||
        value != std::floor(value))
        return nullptr;
    return &c.choices[static_cast<std::size_t>(value)];
}

bool Changed(double value, double start) {
    return !(value == start) && !(std::isnan(value) && std::isnan(start));
}

std::string Array_Text(std::initializer_list<double> values) {
    std::string text = "[";
    for (const double v : values) text += (text.size() > 1 ? ", " : "") + Toml_Real(v);
    return text + "]";
}

// The table that holds `key` ("water.cdom" for "water.cdom.absorption440"), when there is one.
const toml::table* Parent_Table(const toml::table& root, const std::string& key) {
    const std::size_t dot = key.rfind('.');
    return dot == std::string::npos ? &root : root.at_path(key.substr(0, dot)).as_table();
}

// The lines of the tables a state adds, by the table's name ("surface"), written at the end
// of the file once all are known.
using NewTables = std::map<std::string, std::string>;

// Sets the value at `key` to `text`: in place when given, else as a new line of its table,
// else in a new table.
void Set_Value(SceneEdit& edit, const toml::table& root, const std::string& key,
               const std::string& text, NewTables& newTables) {
    const std::size_t dot = key.rfind('.');
    const std::string name = key.substr(dot + 1);
    const std::string line = name + " = " + text;
    if (const toml::table* parent = Parent_Table(root, key)) {
        if (const toml::node* node = parent->get(name))
            edit.Replace(node->source(), text);
        else
            edit.Add_To_Table(*parent, line);
    } else {
        std::string& lines = newTables[key.substr(0, dot)];
        lines += (lines.empty() ? "" : "\n") + line;
    }
}

bool Same_Number(const toml::table& table, const std::string& path, double value) {
    const toml::node_view<const toml::node> node = table.at_path(path);
    if (!node.is_number()) return false;
    const double v = node.value<double>().value_or(0);
    return v == value || (std::isnan(v) && std::isnan(value));
}

}  // namespace

std::optional<BaseScene> Load_Base_Scene(const std::string& path, std::string& problem) {
    const std::optional<std::string> text = Read_Text_File(path);
    if (!text) {
        problem = path + ": cannot be read";
        return std::nullopt;
    }
    return Base_Scene_Of(*text, path, problem);
}

std::optional<BaseScene> Base_Scene_Of(const std::string& text, const std::string& path,
                                       std::string& problem) {
    std::vector<SceneProblem> problems;
    std::optional<toml::table> table = Parse_Scene_Text(text, path, problems);
    if (!table) {
        problem =
            problems.empty() ? path + ": not a TOML file" : Describe_Problem(path, problems[0]);
        return std::nullopt;
    }
    BaseScene scene;
    scene.shownAs = fs::path(path).filename().string();
    scene.folder = fs::absolute(path).parent_path().lexically_normal();
    SceneEdit edit(text);
    Absolute_Files(*table, scene.folder, edit);
    scene.text = edit.Text();
    std::optional<toml::table> absolute = Parse_Scene_Text(scene.text, path, problems);
    if (!absolute) {
        problem = path + ": its file names could not be made absolute";
        return std::nullopt;
    }
    scene.table = std::move(*absolute);
    return scene;
}

std::vector<Control> Scene_Controls(const BaseScene& scene) {
    std::vector<Control> controls;
    Water_Controls(scene, controls);
    Sun_Controls(scene, controls);
    Observer_Controls(scene, controls);
    Surface_And_Sky_Controls(scene, controls);
    return controls;
}

std::string State_Scene_Text(const BaseScene& scene, const std::vector<Control>& controls,
                             const ControlValues& values, std::vector<SceneProblem>& problems) {
    const toml::table& root = scene.table;
    SceneEdit edit(scene.text);
    NewTables newTables;
    // What the edited text must read back: each set number and name at its path.
    std::vector<std::pair<std::string, double>> expected;
    std::vector<std::pair<std::string, std::string>> expectedNames;
    const auto value_of = [&](const Control& c) {
        const auto found = values.find(c.id);
        return found == values.end() ? c.value : found->second;
    };
    const auto set = [&](const std::string& path, double v) {
        Set_Value(edit, root, path, Toml_Real(v), newTables);
        expected.push_back({path, v});
    };

    bool bottomChanged = false, placeChanged = false;
    std::map<ControlTarget, const Control*> byTarget;
    for (const Control& c : controls) {
        if (!c.note.empty()) continue;
        const double v = value_of(c);
        byTarget[c.target] = &c;
        if (!Changed(v, c.value)) continue;
        switch (c.target) {
            case ControlTarget::Number: set(c.key, v); break;
            case ControlTarget::BottomShare: bottomChanged = true; break;
            case ControlTarget::Choice:
                if (const Choice* choice = Chosen(c, v)) {
                    Set_Value(edit, root, c.key, Toml_Quoted(choice->name), newTables);
                    expectedNames.push_back({c.key, choice->name});
                } else {
                    problems.push_back(
                        {c.key, 0,
                         "lakelight-explore has no choice " + Toml_Real(v) + " of " + c.id});
                }
                break;
            default: placeChanged = true;
        }
    }

    if (bottomChanged) {
        // Every share as the page sends it, the last type the rest.
        double sum = 0;
        int last = 0;
        for (const Control& c : controls)
            if (c.target == ControlTarget::BottomShare) {
                const double share = value_of(c);
                set("water.bottom[" + std::to_string(c.index) + "].fraction", share);
                sum += share;
                last = c.index + 1;
            }
        set("water.bottom[" + std::to_string(last) + "].fraction", 1 - sum);
    }

    if (placeChanged) {
        const Observer o = *Scene_Observer(root);
        const auto control_value = [&](ControlTarget target, double fallback) {
            const auto found = byTarget.find(target);
            return found != byTarget.end() ? value_of(*found->second) : fallback;
        };
        double turn = 0, tilt = 0;
        Turn_And_Tilt(o, turn, tilt);
        const double height = control_value(ControlTarget::EyeHeight, o.height);
        const double start = Degrees(std::atan2(o.y, o.x));
        const double swing = Radians(control_value(ControlTarget::EyeBearing, start) - start);
        // The eye swung about the centre at its distance; unmoved when the bearing is kept.
        const double x = swing == 0 ? o.x : o.x * std::cos(swing) - o.y * std::sin(swing);
        const double y = swing == 0 ? o.y : o.x * std::sin(swing) + o.y * std::cos(swing);
        const double heading =
            Radians(Heading_To_Centre(x, y) - control_value(ControlTarget::CameraTurn, turn));
        const double down = Radians(control_value(ControlTarget::CameraTilt, tilt));
        const double d[3] = {std::cos(down) * std::cos(heading), std::cos(down) * std::sin(heading),
                             -std::sin(down)};
        const toml::node* eye = root.at_path("eye.position").node();
        edit.Replace(eye->source(), Array_Text({x, y, height}));
        expected.push_back({"eye.position[0]", x});
        expected.push_back({"eye.position[1]", y});
        expected.push_back({"eye.position[2]", height});
        const std::string direction = Array_Text({d[0], d[1], d[2]});
        const toml::table& camera = *root["camera"].as_table();
        for (auto&& [key, node] : camera) {
            if (key.str() == "lookAt")
                edit.Replace_Key_And_Value(key, node, "direction = " + direction);
            if (key.str() == "direction") edit.Replace(node.source(), direction);
        }
        for (std::size_t k = 0; k < 3; ++k)
            expected.push_back({"camera.direction[" + std::to_string(k) + "]", d[k]});
    }

    for (const auto& [table, lines] : newTables) edit.Append("[" + table + "]\n" + lines);
    std::string text = edit.Text();
    std::vector<SceneProblem> parse;
    const std::optional<toml::table> edited = Parse_Scene_Text(text, scene.shownAs, parse);
    const auto not_set = [&](const std::string& path, const std::string& value) {
        problems.push_back(
            {path, 0, "lakelight-explore could not set " + value + " here in this scene's text"});
    };
    for (const auto& [path, v] : expected)
        if (!edited || !Same_Number(*edited, path, v)) {
            not_set(path, Toml_Real(v));
            return text;
        }
    for (const auto& [path, name] : expectedNames)
        if (!edited || edited->at_path(path).value<std::string>() != name) {
            not_set(path, Toml_Quoted(name));
            return text;
        }
    return text;
}

std::string Preview_Scene_Text(const std::string& stateText, double fullPixelsPerUnit) {
    std::vector<SceneProblem> problems;
    const std::optional<toml::table> parsed = Parse_Scene_Text(stateText, "", problems);
    if (!parsed) return stateText;
    const toml::table& root = *parsed;
    SceneEdit edit(stateText);
    // What the edited text must read back.
    std::vector<std::pair<std::string, double>> expected;
    const std::optional<int64_t> width = root.at_path("camera.width").value<int64_t>();
    const std::optional<int64_t> height = root.at_path("camera.height").value<int64_t>();
    if (width && height && *width > previewWidth && *height > 0) {
        const long long rows =
            std::max<long long>(1, std::llround(static_cast<double>(*height) * previewWidth /
                                                static_cast<double>(*width)));
        edit.Replace(root.at_path("camera.width").node()->source(), std::to_string(previewWidth));
        edit.Replace(root.at_path("camera.height").node()->source(), std::to_string(rows));
        expected.push_back({"camera.width", previewWidth});
        expected.push_back({"camera.height", static_cast<double>(rows)});
    }
    const double coarser = std::max(1.0, std::floor(fullPixelsPerUnit / 2));
    if (fullPixelsPerUnit > 0 && root.at_path("water.shape").value<std::string>() != "section" &&
        !root.at_path("sampling.pixelsPerUnit") && coarser < fullPixelsPerUnit) {
        const std::string line = "pixelsPerUnit = " + Toml_Real(coarser);
        expected.push_back({"sampling.pixelsPerUnit", coarser});
        if (const toml::table* sampling = root["sampling"].as_table())
            edit.Add_To_Table(*sampling, line);
        else
            edit.Append("[sampling]\n" + line);
    }
    if (root.at_path("radiance.scattering").value<std::string>() != "single") {
        std::string added;
        const auto cap = [&](const char* key, const std::string& text, bool smaller) {
            const std::string path = std::string("radiance.") + key;
            const std::optional<double> given = Number_At(root, path);
            const double limit = std::stod(text);
            if (given && (smaller ? *given <= limit : *given >= limit)) return;
            expected.push_back({path, limit});
            if (const toml::node* node = root.at_path(path).node())
                edit.Replace(node->source(), text);
            else if (const toml::table* radiance = root["radiance"].as_table())
                edit.Add_To_Table(*radiance, std::string(key) + " = " + text);
            else
                added += std::string(key) + " = " + text + "\n";
        };
        cap("streams", "16", true);
        cap("fourierTerms", "8", true);
        cap("directions", "16", true);
        cap("opticalDepthStep", "0.1", false);
        if (!added.empty()) edit.Append("[radiance]\n" + added.substr(0, added.size() - 1));
    }
    std::string text = edit.Text();
    const std::optional<toml::table> edited = Parse_Scene_Text(text, "", problems);
    for (const auto& [path, v] : expected)
        if (!edited || !Same_Number(*edited, path, v)) return stateText;
    return text;
}

std::string Covered_Preview_Scene_Text(const std::string& stateText, double fullPixelsPerUnit,
                                       const std::string& shownAs) {
    const std::string coarser = Preview_Scene_Text(stateText, fullPixelsPerUnit);
    const ViewSceneRead read = Read_View_Scene(coarser, shownAs);
    std::vector<SceneProblem> problems = read.problems;
    const std::unique_ptr<ViewResult> planned = std::make_unique<ViewResult>();
    if (read.scene && problems.empty() && Plan_View(*read.scene, *planned, problems) &&
        planned->checks.uncoveredWater == 0)
        return coarser;
    return Preview_Scene_Text(stateText, 0);
}
