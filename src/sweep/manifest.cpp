// The manifest of a sweep (DIR/manifest.toml) and the state of a point from its folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <toml++/toml.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>

#include "core/alloc.h"
#include "core/layout.h"
#include "modes/modes.h"
#include "scene/scene.h"
#include "scene/scene_text.h"
#include "sweep/sweep.h"
#include "sweep/sweep_files.h"

namespace fs = std::filesystem;

std::string AxisValue::Text() const {
    return isInteger ? std::to_string(integer) : Toml_Real(real);
}

std::vector<long long> Manifest::Shape() const {
    std::vector<long long> shape;
    if (combine == Combine::Zip) {
        shape.push_back(axes.empty() ? 1 : static_cast<long long>(axes[0].values.size()));
        return shape;
    }
    for (const SweepAxis& axis : axes) shape.push_back(static_cast<long long>(axis.values.size()));
    return shape;
}

std::vector<long long> Manifest::Value_Indices(long long index) const {
    std::vector<long long> indices(axes.size(), index);
    if (combine == Combine::Zip) return indices;
    for (std::size_t a = axes.size(); a-- > 0;) {
        const auto length = static_cast<long long>(axes[a].values.size());
        indices[a] = index % length;
        index /= length;
    }
    return indices;
}

std::string Manifest::Folder(long long index) const {
    std::string digits = std::to_string(index);
    const std::size_t width = std::max<std::size_t>(4, std::to_string(pointCount - 1).size());
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return "points/" + digits;
}

std::string Manifest::Describe_Point(long long index) const {
    const std::vector<long long> indices = Value_Indices(index);
    std::string text;
    for (std::size_t a = 0; a < axes.size(); ++a) {
        if (a > 0) text += ", ";
        text += axes[a].key + " = " + axes[a].values[static_cast<std::size_t>(indices[a])].Text();
    }
    return text;
}

namespace {

const char* Kind_Name(SweepKind kind) {
    return kind == SweepKind::Mode ? "mode" : "view";
}

toml::array Values_Array(const std::vector<AxisValue>& values) {
    toml::array array;
    for (const AxisValue& value : values) {
        if (value.isInteger)
            array.push_back(static_cast<int64_t>(value.integer));
        else
            array.push_back(value.real);
    }
    return array;
}

}  // namespace

std::string Manifest_Text(const Manifest& manifest) {
    toml::table table;
    table.insert("kind", Kind_Name(manifest.kind));
    if (manifest.kind == SweepKind::Mode) table.insert("mode", std::string(1, manifest.mode));
    table.insert("sweep", manifest.sweepFile);
    table.insert("base", manifest.baseScene);
    table.insert("combine", manifest.combine == Combine::Zip ? "zip" : "product");
    if (!manifest.parameterFile.empty()) table.insert("parameterFile", manifest.parameterFile);
    toml::array results;
    for (const std::string& name : manifest.resultFiles) results.push_back(name);
    table.insert("resultFiles", results);
    table.insert("pointCount", static_cast<int64_t>(manifest.pointCount));
    if (manifest.kind == SweepKind::View)
        table.insert("exposure", manifest.sharedExposure ? "first" : "scene");
    toml::array axes;
    for (const SweepAxis& axis : manifest.axes) {
        toml::table entry;
        entry.insert("key", axis.key);
        entry.insert("units", axis.units);
        entry.insert("meaning", axis.meaning);
        entry.insert("values", Values_Array(axis.values));
        axes.push_back(entry);
    }
    table.insert("axis", axes);
    toml::array points;
    for (long long i = 0; i < manifest.pointCount; ++i) {
        toml::table entry;
        entry.insert("index", static_cast<int64_t>(i));
        entry.insert("folder", manifest.Folder(i));
        toml::array values;
        const std::vector<long long> indices = manifest.Value_Indices(i);
        for (std::size_t a = 0; a < manifest.axes.size(); ++a) {
            const AxisValue& value = manifest.axes[a].values[static_cast<std::size_t>(indices[a])];
            if (value.isInteger)
                values.push_back(static_cast<int64_t>(value.integer));
            else
                values.push_back(value.real);
        }
        entry.insert("values", values);
        points.push_back(entry);
    }
    table.insert("point", points);
    std::ostringstream out;
    out << "# A sweep planned by lakelight-sweep: one folder per point, its axis values in the\n"
           "# order of the axes. Read by lakelight-sweep run, status and gather.\n"
        << table << "\n";
    return out.str();
}

namespace {

// The manifest's problems, each "manifest.toml:line: key: what". The manifest is the
// tool's own file, but it is read as carefully as a user's: a damaged or cut one is
// refused before any of it is used.
class ManifestReader {
public:
    ManifestReader(const toml::table& table, const std::string& path)
        : table_(table), path_(path) {}

    [[noreturn]] void Fail(const toml::node* node, const std::string& key,
                           const std::string& what) const {
        const long line = node ? Line_Of(*node) : 0;
        throw SweepError{path_ + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " +
                         key + ": " + what};
    }

    const toml::node& Need(const toml::table& table, const std::string& key,
                           const std::string& shown) const {
        const toml::node* node = table.get(key);
        if (node == nullptr) Fail(&table == &table_ ? nullptr : &table, shown, "missing");
        return *node;
    }

    std::string Text(const toml::table& table, const std::string& key,
                     const std::string& shown) const {
        const toml::node& node = Need(table, key, shown);
        const std::optional<std::string> text = node.value_exact<std::string>();
        if (!text) Fail(&node, shown, "expected a text");
        return *text;
    }

    // One of `choices`, the first of which is returned as 0.
    std::size_t Choice(const std::string& key, const std::vector<std::string>& choices) const {
        const std::string text = Text(table_, key, key);
        for (std::size_t i = 0; i < choices.size(); ++i)
            if (text == choices[i]) return i;
        std::string expected;
        for (std::size_t i = 0; i < choices.size(); ++i)
            expected += (i == 0                    ? ""
                         : i + 1 == choices.size() ? " or "
                                                   : ", ") +
                        ("\"" + choices[i] + "\"");
        Fail(table_.get(key), key, "expected " + expected + ", found \"" + text + "\"");
    }

    static AxisValue Number(const toml::node& node, const ManifestReader& reader,
                            const std::string& key) {
        AxisValue value;
        if (const auto integer = node.value_exact<int64_t>()) {
            value.isInteger = true;
            value.integer = *integer;
        } else if (const auto real = node.value_exact<double>(); real && std::isfinite(*real)) {
            value.real = *real;
        } else {
            reader.Fail(&node, key, "expected a finite number");
        }
        return value;
    }

    void Known_Names(const toml::table& table, const std::set<std::string>& known,
                     const std::string& where) const {
        for (auto&& [key, value] : table)
            if (known.count(std::string(key.str())) == 0)
                Fail(&value, where + std::string(key.str()), "unknown name");
    }

    const toml::table& table_;
    std::string path_;
};

SweepAxis Read_Manifest_Axis(const toml::node& node, std::size_t index,
                             const ManifestReader& reader) {
    const std::string name = "axis " + std::to_string(index + 1);
    const toml::table* entry = node.as_table();
    if (entry == nullptr) reader.Fail(&node, name, "expected a table of the axis");
    reader.Known_Names(*entry, {"key", "units", "meaning", "values"}, name + ": ");
    SweepAxis axis;
    axis.line = Line_Of(node);
    axis.key = reader.Text(*entry, "key", name + ": key");
    if (!Is_Scene_Key(axis.key))
        reader.Fail(
            entry->get("key"), name + ": key",
            "expected a scene key (bare TOML keys joined by dots), found \"" + axis.key + "\"");
    axis.units = reader.Text(*entry, "units", name + ": units");
    axis.meaning = reader.Text(*entry, "meaning", name + ": meaning");
    const toml::node& valuesNode = reader.Need(*entry, "values", name + ": values");
    const toml::array* values = valuesNode.as_array();
    if (values == nullptr) reader.Fail(&valuesNode, name + ": values", "expected an array");
    if (values->empty()) reader.Fail(&valuesNode, name + ": values", "empty");
    axis.values.reserve(values->size());
    for (const toml::node& value : *values)
        axis.values.push_back(ManifestReader::Number(value, reader, name + ": values"));
    return axis;
}

bool Same_Value(const AxisValue& a, const AxisValue& b) {
    return a.isInteger == b.isInteger && (a.isInteger ? a.integer == b.integer : a.real == b.real);
}

// The [[point]] tables: one per point in order, each with its index, its folder and its
// values as the axes give them. A manifest cut short has fewer.
void Check_Points(const toml::table& table, const Manifest& manifest,
                  const ManifestReader& reader) {
    const toml::node& node = reader.Need(table, "point", "point");
    const toml::array* points = node.as_array();
    if (points == nullptr) reader.Fail(&node, "point", "expected an array of tables");
    if (static_cast<long long>(points->size()) != manifest.pointCount)
        reader.Fail(points->empty() ? &node : &points->back(), "point",
                    "the manifest lists " + std::to_string(points->size()) + " of its " +
                        std::to_string(manifest.pointCount) + " points (is it cut short?)");
    for (long long i = 0; i < manifest.pointCount; ++i) {
        const toml::node& entryNode = (*points)[static_cast<std::size_t>(i)];
        const std::string name = "point " + std::to_string(i);
        const toml::table* entry = entryNode.as_table();
        if (entry == nullptr) reader.Fail(&entryNode, name, "expected a table of the point");
        reader.Known_Names(*entry, {"index", "folder", "values"}, name + ": ");
        const toml::node& index = reader.Need(*entry, "index", name + ": index");
        if (index.value_exact<int64_t>() != i)
            reader.Fail(&index, name + ": index", "expected " + std::to_string(i));
        if (reader.Text(*entry, "folder", name + ": folder") != manifest.Folder(i))
            reader.Fail(entry->get("folder"), name + ": folder",
                        "expected \"" + manifest.Folder(i) + "\"");
        const toml::node& valuesNode = reader.Need(*entry, "values", name + ": values");
        const toml::array* values = valuesNode.as_array();
        const std::vector<long long> indices = manifest.Value_Indices(i);
        bool same = values != nullptr && values->size() == manifest.axes.size();
        for (std::size_t a = 0; same && a < manifest.axes.size(); ++a)
            same = Same_Value(ManifestReader::Number((*values)[a], reader, name + ": values"),
                              manifest.axes[a].values[static_cast<std::size_t>(indices[a])]);
        if (!same)
            reader.Fail(&valuesNode, name + ": values",
                        "expected the axes' values there (" + manifest.Describe_Point(i) + ")");
    }
}

}  // namespace

std::vector<std::string> Required_Files(const Manifest& manifest) {
    std::vector<std::string> files = manifest.resultFiles;
    // The view writes view.json before view.png: a point whose picture failed has the one
    // without the other.
    if (manifest.kind == SweepKind::View)
        for (const char* name : {"view.json", "view.png"})
            if (std::find(files.begin(), files.end(), name) == files.end()) files.push_back(name);
    return files;
}

Manifest Parse_Manifest(std::string_view text, const std::string& path) {
    toml::table table;
    try {
        table = toml::parse(text, path);
    } catch (const toml::parse_error& error) {
        throw SweepError{path + ":" + std::to_string(error.source().begin.line) + ": " +
                         std::string(error.description())};
    }
    const ManifestReader reader(table, path);
    reader.Known_Names(table,
                       {"kind", "mode", "sweep", "base", "combine", "parameterFile", "resultFiles",
                        "pointCount", "exposure", "axis", "point"},
                       "");
    Manifest manifest;
    manifest.kind =
        reader.Choice("kind", {"mode", "view"}) == 0 ? SweepKind::Mode : SweepKind::View;
    if (manifest.kind == SweepKind::Mode) {
        const std::string mode = reader.Text(table, "mode", "mode");
        const Layout* layout = mode.size() == 1 ? Layout_Of(mode[0]) : nullptr;
        if (layout == nullptr)
            reader.Fail(table.get("mode"), "mode",
                        "expected one of " + Mode_List() + ", found \"" + mode + "\"");
        manifest.mode = layout->mode;
        manifest.parameterFile = reader.Text(table, "parameterFile", "parameterFile");
        if (manifest.parameterFile != layout->paramFile)
            reader.Fail(table.get("parameterFile"), "parameterFile",
                        "expected \"" + layout->paramFile + "\", mode " + mode + "'s");
        if (const toml::node* node = table.get("exposure"))
            reader.Fail(node, "exposure", "a mode sweep has none");
    } else {
        for (const char* key : {"mode", "parameterFile"})
            if (const toml::node* node = table.get(key))
                reader.Fail(node, key, "a view sweep has none");
        // A manifest of a plan that knew no shared exposure: the points' own.
        if (table.get("exposure"))
            manifest.sharedExposure = reader.Choice("exposure", {"first", "scene"}) == 0;
    }
    manifest.sweepFile = reader.Text(table, "sweep", "sweep");
    manifest.baseScene = reader.Text(table, "base", "base");
    manifest.combine =
        reader.Choice("combine", {"product", "zip"}) == 0 ? Combine::Product : Combine::Zip;

    const toml::node& resultsNode = reader.Need(table, "resultFiles", "resultFiles");
    const toml::array* results = resultsNode.as_array();
    if (results == nullptr || results->empty())
        reader.Fail(&resultsNode, "resultFiles", "expected an array of file names");
    for (const toml::node& node : *results) {
        const std::optional<std::string> name = node.value_exact<std::string>();
        if (!name || !Is_Plain_Name(*name))
            reader.Fail(&node, "resultFiles",
                        "expected the name of a file in the point's folder, found " +
                            (name ? "\"" + *name + "\"" : std::string("no text")));
        if (std::find(manifest.resultFiles.begin(), manifest.resultFiles.end(), *name) !=
            manifest.resultFiles.end())
            reader.Fail(&node, "resultFiles", "\"" + *name + "\" twice");
        manifest.resultFiles.push_back(*name);
    }
    if (manifest.kind == SweepKind::Mode &&
        manifest.resultFiles != std::vector<std::string>{Layout_Of(manifest.mode)->resultFile})
        reader.Fail(&resultsNode, "resultFiles",
                    "expected [\"" + Layout_Of(manifest.mode)->resultFile + "\"], mode " +
                        std::string(1, manifest.mode) + "'s result");
    if (manifest.kind == SweepKind::View &&
        std::find(manifest.resultFiles.begin(), manifest.resultFiles.end(), "view.json") ==
            manifest.resultFiles.end())
        reader.Fail(&resultsNode, "resultFiles", "a view point's results include view.json");

    const toml::node& axesNode = reader.Need(table, "axis", "axis");
    const toml::array* axes = axesNode.as_array();
    if (axes == nullptr || axes->empty())
        reader.Fail(&axesNode, "axis", "expected an array of the axes' tables");
    for (std::size_t a = 0; a < axes->size(); ++a)
        manifest.axes.push_back(Read_Manifest_Axis((*axes)[a], a, reader));
    long long count = 1;
    for (std::size_t a = 0; a < manifest.axes.size(); ++a) {
        const auto length = static_cast<long long>(manifest.axes[a].values.size());
        if (manifest.combine == Combine::Zip) {
            if (length != static_cast<long long>(manifest.axes[0].values.size()))
                reader.Fail(&(*axes)[a], "axis " + std::to_string(a + 1),
                            std::to_string(length) +
                                " values, but zipped axes have as many as "
                                "the first (" +
                                std::to_string(manifest.axes[0].values.size()) + ")");
            count = length;
        } else if (__builtin_mul_overflow(count, length, &count)) {
            reader.Fail(&(*axes)[a], "axis " + std::to_string(a + 1),
                        "the axes make more points than any machine can hold");
        }
    }

    const toml::node& countNode = reader.Need(table, "pointCount", "pointCount");
    const std::optional<int64_t> pointCount = countNode.value_exact<int64_t>();
    if (!pointCount || *pointCount < 1)
        reader.Fail(&countNode, "pointCount", "expected an integer of at least 1");
    if (*pointCount != count)
        reader.Fail(&countNode, "pointCount",
                    std::to_string(*pointCount) + ", but the axes make " + std::to_string(count) +
                        " points");
    manifest.pointCount = *pointCount;
    Check_Points(table, manifest, reader);
    return manifest;
}

Manifest Read_Manifest(const std::string& folder) {
    const std::string path = (fs::path(folder) / "manifest.toml").string();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        std::error_code ignored;
        if (error == ENOENT) throw SweepError{path + ": no manifest here (make one with plan)"};
        throw SweepError{path + ": cannot read the manifest: " +
                         (error == ELOOP ? std::string("it is a symbolic link")
                                         : std::string(std::strerror(error)))};
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw SweepError{path + ": cannot read the manifest: not a regular file"};
    }
    // The parsed manifest takes some ten times the bytes of its text.
    constexpr double parsedBytesPerByte = 16;
    const double needed = static_cast<double>(info.st_size) * parsedBytesPerByte;
    if (needed > static_cast<double>(Memory_Limit())) {
        ::close(fd);
        throw SweepError{
            path + ": " + Byte_Text(static_cast<double>(info.st_size)) +
            ", which would need about " + Byte_Text(needed) + " to read, more than the " +
            Byte_Text(static_cast<double>(Memory_Limit())) + " of memory and swap of this machine"};
    }
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t have = 0;
    while (have < text.size()) {
        const ssize_t n = ::read(fd, text.data() + have, text.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
    }
    ::close(fd);
    text.resize(have);
    return Parse_Manifest(text, path);
}

std::optional<std::string> Missing_Result(const Manifest& manifest, int pointFolder) {
    for (const std::string& name : Required_Files(manifest)) {
        struct stat info {};
        if (::fstatat(pointFolder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode))
            return name;
    }
    return std::nullopt;
}

namespace {

// The run's wall time of a done.txt, "12.345678 seconds"; nothing when it is not that.
std::optional<double> Recorded_Seconds(const std::string& text) {
    if (text.empty() || text.find('\n') != text.size() - 1) return std::nullopt;
    const char* start = text.c_str();
    char* end = nullptr;
    const double seconds = std::strtod(start, &end);
    if (end == start || !std::isfinite(seconds) || seconds < 0 || std::string(end) != " seconds\n")
        return std::nullopt;
    return seconds;
}

// The first line of a record, cut at a length a report can show.
std::string First_Record_Line(const std::string& text) {
    constexpr std::size_t shownBytes = 1000;
    std::string line = text.substr(0, text.find('\n'));
    if (line.size() > shownBytes) line = line.substr(0, shownBytes) + "...";
    return line;
}

}  // namespace

PointStatus Point_Status(const Manifest& manifest, const std::string& folder, long long index) {
    constexpr std::size_t recordBytes = 4096;
    PointStatus status;
    const std::string relative = manifest.Folder(index);
    const int point = Open_Folder_At(folder, relative);
    if (point < 0) {
        // Plan made every point's folder: one that is not there, or not a folder (a planted
        // link), is a damage of the sweep.
        status.state = PointState::Failed;
        status.reason = relative + ": cannot open the point's folder: " +
                        (errno == ELOOP || errno == ENOTDIR ? std::string("not a folder")
                                                            : std::strerror(errno));
        return status;
    }
    // The runner removes both records when it starts a point and writes one when it ends.
    if (const std::optional<std::string> failed =
            Read_Record_At(point, "failed.txt", recordBytes)) {
        status.state = PointState::Failed;
        status.reason = First_Record_Line(*failed);
        if (status.reason.empty()) status.reason = relative + "/failed.txt:1: no reason recorded";
    } else if (const std::optional<std::string> done =
                   Read_Record_At(point, "done.txt", recordBytes)) {
        const std::optional<double> seconds = Recorded_Seconds(*done);
        const std::optional<std::string> missing = Missing_Result(manifest, point);
        status.state = PointState::Failed;
        if (!seconds) {
            status.reason = relative +
                            "/done.txt:1: expected the run's wall time, \"<seconds> seconds\", "
                            "found \"" +
                            First_Record_Line(*done) + "\"";
        } else if (missing) {
            status.reason =
                relative + "/" + *missing + ": missing, though the run was recorded done";
        } else {
            status.state = PointState::Done;
            status.seconds = *seconds;
        }
    } else {
        struct stat info {};
        if (::fstatat(point, "run.err", &info, AT_SYMLINK_NOFOLLOW) == 0)
            status.state = PointState::Started;
    }
    ::close(point);
    return status;
}
