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

#include "core/alloc.h"
#include "core/console.h"
#include "core/whole_file.h"
#include "modes/modes.h"
#include "scene/scene.h"
#include "scene/scene_text.h"
#include "sweep/sweep.h"
#include "sweep/sweep_files.h"
#include "view/view_run.h"

namespace fs = std::filesystem;

namespace {

// What a point takes at least while it is planned: its table in the manifest as toml++
// holds it (its files come on top).
constexpr double leastPointBytes = 1024;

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
            if (std::isfinite(*real)) return value;
            Problem(Line_Of(node), name + ": expected a finite number, found " + Toml_Real(*real));
            return std::nullopt;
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
        // The values are held at once, and so are the points they make, each with its files
        // and its table of the manifest (Check_Plan_Memory): refused before the values are
        // made when even that least a point takes does not fit.
        const double needed = static_cast<double>(*count) * (sizeof(AxisValue) + leastPointBytes);
        const auto limit = static_cast<double>(Memory_Limit());
        if (needed > limit) {
            Problem(Line_Of(*countNode), "count: " + std::to_string(*count) +
                                             " values would need at least " + Byte_Text(needed) +
                                             " to plan, more than the " + Byte_Text(limit) +
                                             " of memory and swap of this machine");
            return {};
        }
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
        long long span = 0;  // to - from, for integer ends whose difference fits
        const bool whole = spacing == "linear" && from->isInteger && to->isInteger &&
                           !__builtin_sub_overflow(to->integer, from->integer, &span) &&
                           (steps == 0 || span % steps == 0);
        for (long long i = 0; i <= steps; ++i) {
            AxisValue& value = values[static_cast<std::size_t>(i)];
            if (whole) {
                value.isInteger = true;
                value.integer = steps == 0 ? from->integer : from->integer + i * (span / steps);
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
            if (!std::isfinite(value.real)) {
                Problem(Line_Of(*fromNode), "axis " + key + ": the range from " + Toml_Real(a) +
                                                " to " + Toml_Real(b) +
                                                " holds values beyond the finite numbers");
                return {};
            }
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

// ---- Reading: the sweep file, its base scene and its axes

// A sweep file as read: the manifest but for its point count, the base scene with its
// files made absolute, and the problems found on the way.
struct SweepRead {
    explicit SweepRead(const std::string& sweepFile) : path(sweepFile), reader(sweepFile) {}

    std::string path;  // the sweep file as given: its problems and the points' are named so
    Manifest manifest;
    toml::table baseScene;
    const Layout* layout = nullptr;         // a mode scene's layout; none for a view scene
    std::vector<SweepAxis> fixed;           // [set]: keys given one value at every point
    SweepFileReader reader;                 // the sweep file's problems
    std::vector<std::string> baseProblems;  // the base scene's, told after the sweep file's

    std::vector<std::string> Problems() const {
        std::vector<std::string> problems = reader.problems;
        problems.insert(problems.end(), baseProblems.begin(), baseProblems.end());
        return problems;
    }
};

// The sweep file's table; nothing (and its one problem) when it is missing or not TOML.
std::optional<toml::table> Parse_Sweep_File(const std::string& sweepFile, SweepFileReader& reader) {
    try {
        return toml::parse_file(sweepFile);
    } catch (const toml::parse_error& error) {
        if (!fs::exists(sweepFile))
            reader.Problem(0, "cannot read the file");
        else
            reader.Problem(static_cast<long>(error.source().begin.line),
                           std::string(error.description()));
        return std::nullopt;
    }
}

void Check_Top_Names(const toml::table& file, SweepFileReader& reader) {
    for (auto&& [key, value] : file)
        if (key.str() != "base" && key.str() != "combine" && key.str() != "axis" &&
            key.str() != "set")
            reader.Problem(Line_Of(value), std::string(key.str()) +
                                               ": unknown name (a sweep file has base, combine, "
                                               "[set] and [[axis]] tables)");
}

Combine Read_Combine(const toml::table& file, SweepFileReader& reader) {
    const toml::node* combine = file.get("combine");
    if (combine == nullptr) return Combine::Product;
    const std::string text = combine->value_or(std::string());
    if (text == "zip") return Combine::Zip;
    if (text != "product")
        reader.Problem(Line_Of(*combine), "combine: expected \"product\" or \"zip\"");
    return Combine::Product;
}

// The whole text of a file; nothing when it cannot be opened.
std::optional<std::string> Whole_Text(const std::string& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The base scene that `base` names, relative to the sweep file, and what it makes of the
// sweep: a mode scene names its mode, a view scene does not.
void Read_Base_Scene(const toml::table& file, const std::string& base, SweepRead& sweep) {
    Manifest& manifest = sweep.manifest;
    const fs::path basePath = fs::path(manifest.sweepFile).parent_path() / base;
    manifest.baseScene = basePath.lexically_normal().string();
    if (const std::optional<std::string> text = Whole_Text(manifest.baseScene)) {
        try {
            sweep.baseScene = toml::parse(*text, manifest.baseScene);
        } catch (const toml::parse_error& error) {
            sweep.baseProblems.push_back(manifest.baseScene + ":" +
                                         std::to_string(error.source().begin.line) + ": " +
                                         std::string(error.description()));
        }
    } else {
        sweep.reader.Problem(Line_Of(*file.get("base")), "base: cannot read " + manifest.baseScene);
    }
    if (const toml::node* modeNode = sweep.baseScene.get("mode")) {
        const std::optional<std::string> mode = modeNode->value<std::string>();
        sweep.layout = mode && mode->size() == 1 ? Layout_Of((*mode)[0]) : nullptr;
        if (sweep.layout == nullptr)
            sweep.baseProblems.push_back(manifest.baseScene + ":" +
                                         std::to_string(Line_Of(*modeNode)) +
                                         ": mode: expected one of " + Mode_List() + ", found " +
                                         (mode ? "\"" + *mode + "\"" : std::string("no text")));
        if (sweep.layout != nullptr) {
            manifest.kind = SweepKind::Mode;
            manifest.mode = sweep.layout->mode;
            manifest.parameterFile = sweep.layout->paramFile;
            manifest.resultFiles = {sweep.layout->resultFile};
        }
    } else if (!sweep.baseScene.empty()) {
        manifest.kind = SweepKind::View;
        manifest.resultFiles = {"view.json", "view.png"};
    } else if (sweep.baseProblems.empty() && sweep.reader.problems.empty()) {
        // Neither a mode scene nor a view scene: nothing to plan.
        sweep.baseProblems.push_back(manifest.baseScene +
                                     ": the scene is empty (a mode scene names its mode, a "
                                     "view scene has its tables)");
    }
    Absolute_Files(sweep.baseScene, fs::path(manifest.baseScene).parent_path());
}

// The line of each key that an axis or [set] gives already, so that a key is given once.
using KeyLines = std::map<std::string, long>;

// One [[axis]] table; nothing when it has no key, repeats one or has no values.
std::optional<SweepAxis> Read_Axis(const toml::node& node, const Layout* layout,
                                   SweepFileReader& reader, KeyLines& keyLines) {
    const toml::table* entry = node.as_table();
    if (entry == nullptr) return std::nullopt;
    SweepAxis axis;
    axis.line = Line_Of(node);
    const std::optional<std::string> key = (*entry)["key"].value<std::string>();
    if (!key || key->empty()) {
        reader.Problem(axis.line, "axis: key: missing: the scene key the axis varies");
        return std::nullopt;
    }
    axis.key = *key;
    if (const toml::node* keyNode = entry->get("key")) axis.line = Line_Of(*keyNode);
    // Pasted into every point's scene and its comment, the manifest and the reports: a
    // scene key and nothing else.
    if (!Is_Scene_Key(axis.key)) {
        reader.Problem(axis.line,
                       "axis: key: expected a scene key (bare TOML keys joined by "
                       "dots, as sunElevation or sun.elevation), found \"" +
                           axis.key + "\"");
        return std::nullopt;
    }
    for (auto&& [name, value] : *entry)
        if (name.str() != "key" && name.str() != "values" && name.str() != "from" &&
            name.str() != "to" && name.str() != "count" && name.str() != "spacing" &&
            name.str() != "units")
            reader.Problem(Line_Of(value), "axis " + axis.key + ": " + std::string(name.str()) +
                                               ": unknown name (an axis has key, values "
                                               "or from, to, count and spacing, units)");
    if (const auto [at, fresh] = keyLines.emplace(axis.key, axis.line); !fresh) {
        reader.Problem(axis.line, "axis " + axis.key + ": the key has an axis already (line " +
                                      std::to_string(at->second) + ")");
        return std::nullopt;
    }
    if (const toml::node* valuesNode = entry->get("values")) {
        axis.countLine = Line_Of(*valuesNode);
        const toml::array* values = valuesNode->as_array();
        if (values == nullptr) {
            reader.Problem(axis.countLine, "axis " + axis.key + ": values: expected an array");
            return std::nullopt;
        }
        bool good = true;
        for (const toml::node& value : *values)
            if (const std::optional<AxisValue> number = reader.Number(value, "values"))
                axis.values.push_back(*number);
            else
                good = false;
        if (values->empty()) reader.Problem(axis.line, "axis " + axis.key + ": values: empty");
        if (!good) return std::nullopt;
    } else {
        if (const toml::node* count = entry->get("count")) axis.countLine = Line_Of(*count);
        axis.values = reader.Range(*entry, axis.key);
    }
    const LayoutItem* item = layout ? Item_Of(*layout, axis.key) : nullptr;
    if (item != nullptr && axis.key.find('.') == std::string::npos) {
        axis.units = Cf_Units(item->unit);
        axis.meaning = item->meaning;
    }
    if (const toml::node* units = entry->get("units")) {
        if (const auto text = units->value_exact<std::string>())
            axis.units = *text;
        else
            reader.Problem(Line_Of(*units), "axis " + axis.key +
                                                ": units: expected a text, the CF units of the "
                                                "values (\"rad\", \"1/m\", \"1\")");
    }
    if (axis.values.empty()) return std::nullopt;
    return axis;
}

std::vector<SweepAxis> Read_Axes(const toml::table& file, const Layout* layout,
                                 SweepFileReader& reader, KeyLines& keyLines) {
    std::vector<SweepAxis> axes;
    if (const toml::array* entries = file["axis"].as_array())
        for (const toml::node& node : *entries)
            if (std::optional<SweepAxis> axis = Read_Axis(node, layout, reader, keyLines))
                axes.push_back(std::move(*axis));
    return axes;
}

// [set]: keys given one value at every point, each as a one-value axis that is no
// dimension of the sweep.
std::vector<SweepAxis> Read_Fixed_Keys(const toml::table& file, SweepFileReader& reader,
                                       KeyLines& keyLines) {
    std::vector<SweepAxis> fixed;
    const toml::table* set = file["set"].as_table();
    if (set == nullptr) return fixed;
    for (auto&& [name, value] : *set) {
        SweepAxis axis;
        axis.key = std::string(name.str());
        axis.line = Line_Of(value);
        if (!Is_Scene_Key(axis.key)) {
            reader.Problem(axis.line,
                           "set: expected a scene key (bare TOML keys joined by dots), "
                           "found \"" +
                               axis.key + "\"");
            continue;
        }
        const std::optional<AxisValue> number = reader.Number(value, "set." + axis.key);
        if (!number) continue;
        axis.values.push_back(*number);
        if (const auto [at, fresh] = keyLines.emplace(axis.key, axis.line); !fresh)
            reader.Problem(axis.line, "set: " + axis.key + ": the key has an axis already (line " +
                                          std::to_string(at->second) + ")");
        fixed.push_back(std::move(axis));
    }
    return fixed;
}

// The sweep file, its base scene, its axes and its [set] keys, each problem told as it is
// found; a sweep file that does not parse is told alone.
SweepRead Read_Sweep(const std::string& sweepFile) {
    SweepRead sweep(sweepFile);
    const std::optional<toml::table> file = Parse_Sweep_File(sweepFile, sweep.reader);
    if (!file) return sweep;
    Check_Top_Names(*file, sweep.reader);
    sweep.manifest.sweepFile = fs::absolute(sweepFile).lexically_normal().string();
    const std::optional<std::string> base = (*file)["base"].value<std::string>();
    if (!base) sweep.reader.Problem(0, "base: missing: the base scene file");
    sweep.manifest.combine = Read_Combine(*file, sweep.reader);
    if (base) Read_Base_Scene(*file, *base, sweep);
    KeyLines keyLines;
    sweep.manifest.axes = Read_Axes(*file, sweep.layout, sweep.reader, keyLines);
    sweep.fixed = Read_Fixed_Keys(*file, sweep.reader, keyLines);
    // A view sweep's pictures share the first point's exposure unless the points set their
    // own.
    if (sweep.manifest.kind == SweepKind::View) {
        const toml::table* picture = sweep.baseScene["picture"].as_table();
        bool own = picture != nullptr && picture->get("exposure") != nullptr;
        for (const std::vector<SweepAxis>* keys : {&sweep.manifest.axes, &sweep.fixed})
            for (const SweepAxis& axis : *keys) own = own || axis.key == "picture.exposure";
        sweep.manifest.sharedExposure = !own;
    }
    return sweep;
}

// ---- Checking the axes together

// A sweep needs an axis (told only when the sweep file has no other problem, which may be
// why none was read), and zipped axes need as many values each.
void Check_Axes(SweepRead& sweep) {
    const std::vector<SweepAxis>& axes = sweep.manifest.axes;
    if (axes.empty() && sweep.reader.problems.empty())
        sweep.reader.Problem(0, "axis: no axis: add an [[axis]] table with a key and its values");
    if (sweep.manifest.combine != Combine::Zip) return;
    for (const SweepAxis& axis : axes)
        if (axis.values.size() != axes[0].values.size())
            sweep.reader.Problem(
                axis.line, "axis " + axis.key + ": " + std::to_string(axis.values.size()) +
                               " values, but zipped axes need as many as the "
                               "first (" +
                               axes[0].key + ", " + std::to_string(axes[0].values.size()) + ")");
}

// The number of points; nothing (and the problem, at the line of the axis that makes it
// too many) when it does not fit in a number.
std::optional<long long> Point_Count(SweepRead& sweep) {
    long long count = 1;
    const std::vector<long long> shape = sweep.manifest.Shape();
    for (std::size_t a = 0; a < shape.size(); ++a)
        if (__builtin_mul_overflow(count, shape[a], &count)) {
            const SweepAxis& axis = sweep.manifest.axes[a];
            sweep.reader.Problem(
                axis.countLine > 0 ? axis.countLine : axis.line,
                "axis " + axis.key + ": the axes make more points than any machine can hold");
            return std::nullopt;
        }
    return count;
}

// ---- Computing the points' scenes

// A point's scene: the base scene with the point's value of every axis, then every [set]
// key's, under a comment naming the point; the keys that could not be set are its problems.
struct PointScene {
    std::string text;
    std::vector<std::string> problems;
};

PointScene Point_Scene(const SweepRead& sweep, long long index) {
    const Manifest& manifest = sweep.manifest;
    PointScene point;
    toml::table scene = sweep.baseScene;
    const std::vector<long long> indices = manifest.Value_Indices(index);
    for (std::size_t a = 0; a < manifest.axes.size() + sweep.fixed.size(); ++a) {
        const bool onAxis = a < manifest.axes.size();
        const SweepAxis& axis = onAxis ? manifest.axes[a] : sweep.fixed[a - manifest.axes.size()];
        const AxisValue& value = axis.values[onAxis ? static_cast<std::size_t>(indices[a]) : 0];
        if (const auto problem = Set_Key(scene, axis.key, value))
            point.problems.push_back(sweep.path + ":" + std::to_string(axis.line) + ": " +
                                     axis.key + ": " + *problem);
    }
    std::ostringstream text;
    // One comment line whatever the sweep file's path holds.
    text << Printable_Text("# Point " + std::to_string(index) + " of " + manifest.sweepFile + ": " +
                           manifest.Describe_Point(index))
         << "\n"
         << scene << "\n";
    point.text = text.str();
    return point;
}

// ---- Checking every point

// Where a problem at a scene key is told: at the line of the axis (or [set] key) that
// gives the key, otherwise at the base scene's line of the key (the top table's line for
// a view scene's "table.key").
std::string Problem_Place(const SweepRead& sweep, const std::string& key) {
    for (const std::vector<SweepAxis>* axes : {&sweep.manifest.axes, &sweep.fixed})
        for (const SweepAxis& axis : *axes)
            if (key == axis.key || key.rfind(axis.key + ".", 0) == 0)
                return sweep.path + ":" + std::to_string(axis.line);
    const std::string top = key.substr(0, key.find('.'));
    const toml::node* node = top.empty() ? nullptr : sweep.baseScene.get(top);
    if (const toml::table* table = node ? node->as_table() : nullptr)
        if (key.find('.') != std::string::npos)
            if (const toml::node* inner = table->get(key.substr(key.find('.') + 1))) node = inner;
    return sweep.manifest.baseScene +
           (node ? std::string(":") + std::to_string(Line_Of(*node)) : std::string());
}

// A point's scene checked as its program would check it: a mode scene built as
// `lakelight-scene build` builds it (its parameter file when it builds), a view scene
// read and checked as the view does before it renders anything.
struct PointCheck {
    std::vector<std::string> problems;
    std::string parameters;
};

PointCheck Check_Point(const SweepRead& sweep, const std::string& scene) {
    PointCheck check;
    std::vector<SceneProblem> problems;
    if (sweep.layout != nullptr) {
        const SceneBuild build = Build_Scene(scene, sweep.manifest.baseScene);
        problems = build.problems;
        if (build.values) check.parameters = Format_Parameter_Text(*build.values);
    } else if (sweep.manifest.kind == SweepKind::View) {
        const ViewSceneRead read = Read_View_Scene(scene, sweep.manifest.baseScene);
        problems = read.scene ? Check_View(*read.scene) : read.problems;
    }
    for (const SceneProblem& problem : problems)
        check.problems.push_back(
            Describe_Problem(Problem_Place(sweep, problem.key), {problem.key, 0, problem.what}));
    return check;
}

// The problems of all the points, a problem that many points share told once: at the
// first point that has it, with how many more do.
class PointProblems {
public:
    void Add(const std::string& problem, long long index) {
        if (counts_[problem]++ == 0) first_.emplace_back(problem, index);
    }
    std::vector<std::string> Lines(const Manifest& manifest) const {
        std::vector<std::string> lines;
        for (const auto& [problem, index] : first_) {
            const long long count = counts_.at(problem);
            std::string line = problem + " (at the point " + manifest.Describe_Point(index);
            if (count > 1) line += ", and " + std::to_string(count - 1) + " more";
            lines.push_back(line + ")");
        }
        return lines;
    }

private:
    std::map<std::string, long long> counts_;               // problem -> the points that have it
    std::vector<std::pair<std::string, long long>> first_;  // (problem, its first point)
};

// What a point's folder receives: its scene and, for a mode sweep, its parameter file.
struct PointFiles {
    std::string scene, parameters;
};

struct PointsBuilt {
    std::vector<PointFiles> files;
    std::vector<std::string> problems;
};

// Every point's scene made and checked; a point whose keys could not be set is not
// checked further.
PointsBuilt Build_Points(const SweepRead& sweep) {
    PointsBuilt built;
    built.files.resize(static_cast<std::size_t>(sweep.manifest.pointCount));
    PointProblems problems;
    for (long long index = 0; index < sweep.manifest.pointCount; ++index) {
        PointFiles& files = built.files[static_cast<std::size_t>(index)];
        PointScene scene = Point_Scene(sweep, index);
        if (scene.problems.empty()) {
            PointCheck check = Check_Point(sweep, scene.text);
            scene.problems = std::move(check.problems);
            files.parameters = std::move(check.parameters);
        }
        files.scene = std::move(scene.text);
        for (const std::string& problem : scene.problems) problems.Add(problem, index);
    }
    built.problems = problems.Lines(sweep.manifest);
    return built;
}

// ---- Writing the sweep's folder

// One folder per point with its files, then the manifest; nothing at all when `folder`
// holds anything already. Returns the problem that stopped it.
std::optional<std::string> Write_Sweep_Folder(const std::string& folder, const Manifest& manifest,
                                              const std::vector<PointFiles>& files,
                                              bool parameterFiles) {
    std::error_code error;
    if (fs::exists(folder) && !fs::is_empty(folder, error))
        return folder + ": the folder is not empty (plan into a new folder)";
    for (long long index = 0; index < manifest.pointCount; ++index) {
        const fs::path point = fs::path(folder) / manifest.Folder(index);
        fs::create_directories(point, error);
        const PointFiles& written = files[static_cast<std::size_t>(index)];
        bool good = !error && Write_Text(point / "scene.toml", written.scene);
        if (good && parameterFiles)
            good = Write_Text(point / manifest.parameterFile, written.parameters);
        if (!good) return point.string() + ": cannot write the point's files";
    }
    if (!Write_Text(fs::path(folder) / "manifest.toml", Manifest_Text(manifest)))
        return folder + "/manifest.toml: cannot write";
    return std::nullopt;
}

// The sweep file read and checked up to its points, and its point count: false with the
// problems in `sweep` when it is not good.
bool Read_Checked(SweepRead& sweep) {
    Check_Axes(sweep);
    if (!sweep.Problems().empty()) return false;
    const std::optional<long long> count = Point_Count(sweep);
    if (!count) return false;
    sweep.manifest.pointCount = *count;
    return true;
}

// Every point's files are built and held at once, and so are the manifest's tables of
// them: the memory that takes, from the first point's files, must fit in the machine.
// Otherwise the problem, at the length of the longest axis.
std::optional<std::string> Check_Plan_Memory(const SweepRead& sweep) {
    const Manifest& manifest = sweep.manifest;
    const PointScene scene = Point_Scene(sweep, 0);
    std::size_t parameters = 0;
    if (scene.problems.empty()) parameters = Check_Point(sweep, scene.text).parameters.size();
    const double perPoint = static_cast<double>(sizeof(PointFiles) + scene.text.size() +
                                                parameters + 64 * manifest.axes.size()) +
                            leastPointBytes;
    const double needed = perPoint * static_cast<double>(manifest.pointCount);
    const auto limit = static_cast<double>(Memory_Limit());
    if (needed <= limit) return std::nullopt;
    const SweepAxis* longest = &manifest.axes[0];
    for (const SweepAxis& axis : manifest.axes)
        if (axis.values.size() > longest->values.size()) longest = &axis;
    return sweep.path + ":" +
           std::to_string(longest->countLine > 0 ? longest->countLine : longest->line) + ": axis " +
           longest->key + ": " + std::to_string(manifest.pointCount) + " points would need " +
           Byte_Text(needed) + " to plan (" + Byte_Text(perPoint) + " a point), more than the " +
           Byte_Text(limit) + " of memory and swap of this machine";
}

}  // namespace

PlanResult Read_Sweep_Plan(const std::string& sweepFile) {
    SweepRead sweep = Read_Sweep(sweepFile);
    if (!Read_Checked(sweep)) return {std::nullopt, sweep.Problems()};
    if (std::optional<std::string> problem = Check_Plan_Memory(sweep))
        return {std::nullopt, {std::move(*problem)}};
    return {std::move(sweep.manifest), {}};
}

PlanResult Plan_Sweep(const std::string& sweepFile, const std::string& folder) {
    SweepRead sweep = Read_Sweep(sweepFile);
    if (!Read_Checked(sweep)) return {std::nullopt, sweep.Problems()};
    if (std::optional<std::string> problem = Check_Plan_Memory(sweep))
        return {std::nullopt, {std::move(*problem)}};
    PointsBuilt points = Build_Points(sweep);
    if (!points.problems.empty()) return {std::nullopt, std::move(points.problems)};
    // Nothing is written until every point is good.
    if (const std::optional<std::string> problem =
            Write_Sweep_Folder(folder, sweep.manifest, points.files, sweep.layout != nullptr))
        return {std::nullopt, {*problem}};
    return {std::move(sweep.manifest), {}};
}
