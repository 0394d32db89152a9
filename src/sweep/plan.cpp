// lakelight-sweep plan: the sweep file, its axes' values, every point built and checked,
// then one folder per point and the manifest.
//
// A sweep file:
//
//   base = "../sky-table/scene.toml"   # the base scene, relative to the sweep file
//   combine = "product"                # or "zip": the axes' values side by side
//   [[axis]]
//   key = "sunElevation"               # a scene key; "xBar.scale" inside a table
//   from = 0.1                         # a range of `count` values from ... to ...
//   to = 1.5
//   count = 12
//   spacing = "linear"                 # or "log"
//   [[axis]]
//   key = "aerosol550"
//   values = [1e-5, 2e-5]              # or a list of values
#include <toml++/toml.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "core/whole_file.h"
#include "scene/scene.h"
#include "sweep/sweep.h"
#include "view/view_run.h"

namespace fs = std::filesystem;

namespace {

long Line_Of(const toml::node& node) {
    return static_cast<long>(node.source().begin.line);
}

// Problems of the sweep file itself, each "sweep.toml:line: what".
class SweepFileReader {
public:
    explicit SweepFileReader(std::string path) : path_(std::move(path)) {}

    void Problem(long line, const std::string& what) {
        problems.push_back(path_ +
                           (line > 0 ? std::string(":") + std::to_string(line) : std::string()) +
                           ": " + what);
    }

    std::optional<AxisValue> Number(const toml::node& node, const std::string& name) {
        AxisValue value;
        if (const auto integer = node.value_exact<int64_t>()) {
            value.isInteger = true;
            value.integer = *integer;
            return value;
        }
        if (const auto real = node.value_exact<double>()) {
            value.real = *real;
            return value;
        }
        Problem(Line_Of(node), name + ": expected a number");
        return std::nullopt;
    }

    // The values of a range of `count` from `from` to `to`, both ends exact. A linear range
    // between integers whose step is whole gives integers.
    std::vector<AxisValue> Range(const toml::table& axis, const std::string& key) {
        const toml::node* fromNode = axis.get("from");
        const toml::node* toNode = axis.get("to");
        const toml::node* countNode = axis.get("count");
        if (!fromNode || !toNode || !countNode) {
            Problem(Line_Of(axis), "axis " + key + ": give values = [...] or from, to and count");
            return {};
        }
        const std::optional<AxisValue> from = Number(*fromNode, "from");
        const std::optional<AxisValue> to = Number(*toNode, "to");
        const std::optional<int64_t> count = countNode->value_exact<int64_t>();
        if (!count || *count < 1) {
            Problem(Line_Of(*countNode), "count: expected an integer of at least 1");
            return {};
        }
        if (!from || !to) return {};
        std::string spacing = "linear";
        if (const toml::node* node = axis.get("spacing")) {
            spacing = node->value_or(std::string());
            if (spacing != "linear" && spacing != "log") {
                Problem(Line_Of(*node), "spacing: expected \"linear\" or \"log\"");
                return {};
            }
        }
        const double a = from->AsDouble(), b = to->AsDouble();
        if (spacing == "log" && !(a > 0 && b > 0)) {
            Problem(Line_Of(*fromNode), "axis " + key + ": log spacing needs from and to above 0");
            return {};
        }
        std::vector<AxisValue> values(static_cast<std::size_t>(*count));
        const long long steps = *count - 1;
        const bool whole = spacing == "linear" && from->isInteger && to->isInteger &&
                           (steps == 0 || (to->integer - from->integer) % steps == 0);
        for (long long i = 0; i <= steps; ++i) {
            AxisValue& value = values[static_cast<std::size_t>(i)];
            if (whole) {
                value.isInteger = true;
                value.integer = steps == 0
                                    ? from->integer
                                    : from->integer + i * ((to->integer - from->integer) / steps);
                continue;
            }
            const double fraction =
                steps == 0 ? 0 : static_cast<double>(i) / static_cast<double>(steps);
            // Log spacing in powers of ten, so that the decades between the ends come out
            // as the numbers they are (1, 10, 100 rather than 0.9999999999999999).
            const double logA = std::log10(a), logB = std::log10(b);
            const double exponent = steps == 0 ? logA
                                               : logA + static_cast<double>(i) * (logB - logA) /
                                                            static_cast<double>(steps);
            value.real =
                spacing == "log" ? std::pow(10.0, exponent) : a * (1 - fraction) + b * fraction;
            if (i == steps && steps > 0) value.real = b;
            if (i == 0) value.real = a;
        }
        return values;
    }

    std::vector<std::string> problems;

private:
    std::string path_;
};

// The item of a mode scene that a key names ("xBar.scale": xBar).
const LayoutItem* Item_Of(const Layout& layout, const std::string& key) {
    const int index = layout.Find_Any(key.substr(0, key.find('.')));
    return index < 0 ? nullptr : &layout.items[static_cast<std::size_t>(index)];
}

std::string Cf_Units(const std::string& unit) {
    return unit.empty() || unit == "-" ? "1" : unit;
}

// Every relative `file = "..."` of the scene made absolute against the base scene's folder,
// so that a point's scene builds from its own folder.
void Absolute_Files(toml::node& node, const fs::path& base) {
    if (toml::table* table = node.as_table()) {
        for (auto&& [key, value] : *table) {
            if (key.str() == "file" && value.is_string()) {
                const fs::path file(*value.value<std::string>());
                if (file.is_relative())
                    value.as_string()->get() = (base / file).lexically_normal().string();
            } else {
                Absolute_Files(value, base);
            }
        }
    } else if (toml::array* array = node.as_array()) {
        for (toml::node& element : *array) Absolute_Files(element, base);
    }
}

// Sets `key` (dotted for a key inside a table) in `scene`; a problem when a part on the way
// is not a table.
std::optional<std::string> Set_Key(toml::table& scene, const std::string& key,
                                   const AxisValue& value) {
    toml::table* table = &scene;
    std::size_t start = 0;
    for (std::size_t dot; (dot = key.find('.', start)) != std::string::npos; start = dot + 1) {
        const std::string part = key.substr(start, dot - start);
        toml::node* next = table->get(part);
        if (next == nullptr) {
            table->insert(part, toml::table{});
            next = table->get(part);
        }
        if (!next->is_table())
            return part + " is not a table, so it has no key " + key.substr(dot + 1);
        table = next->as_table();
    }
    const std::string last = key.substr(start);
    if (value.isInteger)
        table->insert_or_assign(last, static_cast<int64_t>(value.integer));
    else
        table->insert_or_assign(last, value.real);
    return std::nullopt;
}

bool Write_Text(const fs::path& path, const std::string& text) {
    return Write_Whole_File(path.string(), text) == WriteOutcome::Written;
}

}  // namespace

PlanResult Plan_Sweep(const std::string& sweepFile, const std::string& folder) {
    PlanResult result;
    SweepFileReader reader(sweepFile);
    toml::table sweep;
    try {
        sweep = toml::parse_file(sweepFile);
    } catch (const toml::parse_error& error) {
        if (!fs::exists(sweepFile))
            reader.Problem(0, "cannot read the file");
        else
            reader.Problem(static_cast<long>(error.source().begin.line),
                           std::string(error.description()));
        result.problems = reader.problems;
        return result;
    }
    for (auto&& [key, value] : sweep)
        if (key.str() != "base" && key.str() != "combine" && key.str() != "axis" &&
            key.str() != "set")
            reader.Problem(Line_Of(value), std::string(key.str()) +
                                               ": unknown name (a sweep file has base, combine, "
                                               "[set] and [[axis]] tables)");

    Manifest manifest;
    manifest.sweepFile = fs::absolute(sweepFile).lexically_normal().string();
    const std::optional<std::string> base = sweep["base"].value<std::string>();
    if (!base) reader.Problem(0, "base: missing: the base scene file");
    if (const toml::node* combine = sweep.get("combine")) {
        const std::string text = combine->value_or(std::string());
        if (text == "zip")
            manifest.combine = Combine::Zip;
        else if (text != "product")
            reader.Problem(Line_Of(*combine), "combine: expected \"product\" or \"zip\"");
    }

    // The base scene: a mode scene names its mode, a view scene does not.
    toml::table baseScene;
    std::string baseText;
    const Layout* layout = nullptr;
    if (base) {
        const fs::path basePath = fs::path(manifest.sweepFile).parent_path() / *base;
        manifest.baseScene = basePath.lexically_normal().string();
        std::ifstream in(manifest.baseScene, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        baseText = text.str();
        try {
            if (!in) throw std::runtime_error("");
            baseScene = toml::parse(baseText, manifest.baseScene);
        } catch (const toml::parse_error& error) {
            result.problems.push_back(manifest.baseScene + ":" +
                                      std::to_string(error.source().begin.line) + ": " +
                                      std::string(error.description()));
        } catch (const std::runtime_error&) {
            reader.Problem(Line_Of(*sweep.get("base")), "base: cannot read " + manifest.baseScene);
        }
        if (const toml::node* modeNode = baseScene.get("mode")) {
            const std::optional<std::string> mode = modeNode->value<std::string>();
            layout = mode && mode->size() == 1 ? Layout_Of((*mode)[0]) : nullptr;
            if (layout == nullptr)
                result.problems.push_back(
                    manifest.baseScene + ":" + std::to_string(Line_Of(*modeNode)) +
                    ": mode: expected one of B D E F M N U H T S P Q, found " +
                    (mode ? "\"" + *mode + "\"" : std::string("no text")));
            if (layout != nullptr) {
                manifest.kind = SweepKind::Mode;
                manifest.mode = layout->mode;
                manifest.parameterFile = layout->paramFile;
                manifest.resultFiles = {layout->resultFile};
            }
        } else if (!baseScene.empty()) {
            manifest.kind = SweepKind::View;
            manifest.resultFiles = {"view.json"};
        }
        Absolute_Files(baseScene, fs::path(manifest.baseScene).parent_path());
    }

    // The axes.
    std::map<std::string, long> axisLines;
    if (const toml::array* axes = sweep["axis"].as_array()) {
        for (const toml::node& node : *axes) {
            const toml::table* entry = node.as_table();
            if (entry == nullptr) continue;
            SweepAxis axis;
            axis.line = Line_Of(node);
            const std::optional<std::string> key = (*entry)["key"].value<std::string>();
            if (!key || key->empty()) {
                reader.Problem(axis.line, "axis: key: missing: the scene key the axis varies");
                continue;
            }
            axis.key = *key;
            if (const toml::node* keyNode = entry->get("key")) axis.line = Line_Of(*keyNode);
            for (auto&& [name, value] : *entry)
                if (name.str() != "key" && name.str() != "values" && name.str() != "from" &&
                    name.str() != "to" && name.str() != "count" && name.str() != "spacing" &&
                    name.str() != "units")
                    reader.Problem(Line_Of(value), "axis " + axis.key + ": " +
                                                       std::string(name.str()) +
                                                       ": unknown name (an axis has key, values "
                                                       "or from, to, count and spacing, units)");
            if (const auto [at, fresh] = axisLines.emplace(axis.key, axis.line); !fresh) {
                reader.Problem(axis.line, "axis " + axis.key +
                                              ": the key has an axis already (line " +
                                              std::to_string(at->second) + ")");
                continue;
            }
            if (const toml::array* values = (*entry)["values"].as_array()) {
                for (const toml::node& value : *values)
                    if (const std::optional<AxisValue> number = reader.Number(value, "values"))
                        axis.values.push_back(*number);
                if (values->empty())
                    reader.Problem(axis.line, "axis " + axis.key + ": values: empty");
            } else {
                axis.values = reader.Range(*entry, axis.key);
            }
            const LayoutItem* item = layout ? Item_Of(*layout, axis.key) : nullptr;
            if (item != nullptr && axis.key.find('.') == std::string::npos) {
                axis.units = Cf_Units(item->unit);
                axis.meaning = item->meaning;
            }
            if (const auto units = (*entry)["units"].value<std::string>()) axis.units = *units;
            if (axis.values.empty()) continue;
            manifest.axes.push_back(std::move(axis));
        }
    }
    // [set]: keys given one value at every point, as a one-value axis that is no dimension.
    std::vector<SweepAxis> fixed;
    if (const toml::table* set = sweep["set"].as_table()) {
        for (auto&& [name, value] : *set) {
            SweepAxis axis;
            axis.key = std::string(name.str());
            axis.line = Line_Of(value);
            if (const std::optional<AxisValue> number = reader.Number(value, "set." + axis.key))
                axis.values.push_back(*number);
            else
                continue;
            if (const auto [at, fresh] = axisLines.emplace(axis.key, axis.line); !fresh)
                reader.Problem(axis.line, "set: " + axis.key +
                                              ": the key has an axis already (line " +
                                              std::to_string(at->second) + ")");
            fixed.push_back(std::move(axis));
        }
    }
    if (manifest.axes.empty() && reader.problems.empty())
        reader.Problem(0, "axis: no axis: add an [[axis]] table with a key and its values");
    if (manifest.combine == Combine::Zip)
        for (const SweepAxis& axis : manifest.axes)
            if (axis.values.size() != manifest.axes[0].values.size())
                reader.Problem(axis.line,
                               "axis " + axis.key + ": " + std::to_string(axis.values.size()) +
                                   " values, but zipped axes need as many as the first (" +
                                   manifest.axes[0].key + ", " +
                                   std::to_string(manifest.axes[0].values.size()) + ")");
    result.problems.insert(result.problems.begin(), reader.problems.begin(), reader.problems.end());
    if (!result.problems.empty()) return result;

    manifest.pointCount = 1;
    for (const long long length : manifest.Shape()) manifest.pointCount *= length;

    // Every point built and checked; a problem that many points share is told once.
    struct PointFiles {
        std::string scene, parameters;
    };
    std::vector<PointFiles> files(static_cast<std::size_t>(manifest.pointCount));
    std::map<std::string, long long> seen;  // problem text without the point -> its count
    std::vector<std::pair<std::string, std::string>> reported;  // (problem, point)
    // A problem at an axis' key is told at the axis' line; any other at the base scene's
    // line of its key (the top table's line for a view scene's "table.key").
    const auto Problem_Place = [&](const std::string& key) {
        for (const std::vector<SweepAxis>* axes : {&manifest.axes, &fixed})
            for (const SweepAxis& axis : *axes)
                if (key == axis.key || key.rfind(axis.key + ".", 0) == 0)
                    return sweepFile + ":" + std::to_string(axis.line);
        const std::string top = key.substr(0, key.find('.'));
        const toml::node* node = top.empty() ? nullptr : baseScene.get(top);
        if (const toml::table* table = node ? node->as_table() : nullptr)
            if (key.find('.') != std::string::npos)
                if (const toml::node* inner = table->get(key.substr(key.find('.') + 1)))
                    node = inner;
        return manifest.baseScene +
               (node ? std::string(":") + std::to_string(Line_Of(*node)) : std::string());
    };
    for (long long index = 0; index < manifest.pointCount; ++index) {
        toml::table scene = baseScene;
        const std::vector<long long> indices = manifest.Value_Indices(index);
        std::vector<std::string> pointProblems;
        for (std::size_t a = 0; a < manifest.axes.size() + fixed.size(); ++a) {
            const bool onAxis = a < manifest.axes.size();
            const SweepAxis& axis = onAxis ? manifest.axes[a] : fixed[a - manifest.axes.size()];
            const AxisValue& value = axis.values[onAxis ? static_cast<std::size_t>(indices[a]) : 0];
            if (const auto problem = Set_Key(scene, axis.key, value))
                pointProblems.push_back(sweepFile + ":" + std::to_string(axis.line) + ": " +
                                        axis.key + ": " + *problem);
        }
        std::ostringstream text;
        text << "# Point " << index << " of " << manifest.sweepFile << ": "
             << manifest.Describe_Point(index) << "\n"
             << scene << "\n";
        files[static_cast<std::size_t>(index)].scene = text.str();
        if (pointProblems.empty() && layout != nullptr) {
            const SceneBuild build = Build_Scene(text.str(), manifest.baseScene);
            for (const SceneProblem& problem : build.problems)
                pointProblems.push_back(
                    Describe_Problem(Problem_Place(problem.key), {problem.key, 0, problem.what}));
            if (build.values)
                files[static_cast<std::size_t>(index)].parameters =
                    Format_Parameter_Text(*build.values);
        } else if (pointProblems.empty() && manifest.kind == SweepKind::View) {
            // The view's own reading and checks, before anything is rendered.
            const ViewSceneRead read = Read_View_Scene(text.str(), manifest.baseScene);
            std::vector<SceneProblem> problems = read.problems;
            if (read.scene) problems = Check_View(*read.scene);
            for (const SceneProblem& problem : problems)
                pointProblems.push_back(
                    Describe_Problem(Problem_Place(problem.key), {problem.key, 0, problem.what}));
        }
        for (const std::string& problem : pointProblems)
            if (seen[problem]++ == 0)
                reported.emplace_back(problem, manifest.Describe_Point(index));
    }
    for (const auto& [problem, point] : reported) {
        const long long count = seen[problem];
        std::string line = problem + " (at the point " + point;
        if (count > 1) line += ", and " + std::to_string(count - 1) + " more";
        result.problems.push_back(line + ")");
    }
    if (!result.problems.empty()) return result;

    // Nothing is written until every point is good.
    std::error_code error;
    if (fs::exists(folder) && !fs::is_empty(folder, error)) {
        result.problems.push_back(folder + ": the folder is not empty (plan into a new folder)");
        return result;
    }
    for (long long index = 0; index < manifest.pointCount; ++index) {
        const fs::path point = fs::path(folder) / manifest.Folder(index);
        fs::create_directories(point, error);
        const PointFiles& written = files[static_cast<std::size_t>(index)];
        bool good = !error && Write_Text(point / "scene.toml", written.scene);
        if (good && layout != nullptr)
            good = Write_Text(point / manifest.parameterFile, written.parameters);
        if (!good) {
            result.problems.push_back(point.string() + ": cannot write the point's files");
            return result;
        }
    }
    if (!Write_Text(fs::path(folder) / "manifest.toml", Manifest_Text(manifest))) {
        result.problems.push_back(folder + "/manifest.toml: cannot write");
        return result;
    }
    result.manifest = std::move(manifest);
    return result;
}
