// lakelight-sweep gather: every point's results in one NetCDF-4 file (CF conventions) and a
// CSV table of the points' summaries.
//
// The file's dimensions are the sweep's axes (one per axis for a product, one "point" for
// zipped axes), each with its coordinate variable and units, then the shape of one point's
// result. A mode sweep's result arrays are those of the picture tool's table: the red,
// green and blue planes (or the one grid) by row and column, or for a mode without an
// image every value of the result file in order. They are written only when every complete
// point has the same shape; otherwise the file holds the summaries alone. A view sweep's
// summaries are the numbers of each point's view.json.
//
// Gather reads every point's state and summaries first, checks that the points' results
// agree in shape, then writes the NetCDF file (reading each complete point's arrays again
// as it writes them, so that one point's arrays are in memory at a time) and the CSV table.
//
// The NetCDF file is written by a child process into a temporary file that gather creates
// exclusively beside the target under an unpredictable name (".table.nc.XXXXXX"), which the
// child reaches through its open descriptor, so that no planted name is written through;
// it is renamed over the target once whole. When the library fails (a full disc, the file
// size limit: SIGXFSZ is ignored so that a write beyond it fails as a write), HDF5 keeps the
// file it could not close and would crash closing it again when the process exits: the
// child ends without its exit handlers, and gather removes the temporary file and says
// what failed in one line. SIGINT, SIGTERM and SIGHUP remove it too (core/temporary_files.h),
// and the child dies with gather.
#include <fcntl.h>
#include <netcdf.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "core/temporary_files.h"
#include "core/whole_file.h"
#include "picture/picture.h"
#include "scene/scene.h"
#include "scene/scene_text.h"
#include "sweep/json_numbers.h"
#include "sweep/sweep.h"

namespace fs = std::filesystem;

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// The dimensions of one point's result: ("row", 90), ("column", 360).
using Dims = std::vector<std::pair<std::string, long long>>;

// One point's result: its arrays by name over `dims`, and its summary numbers.
struct PointResult {
    Dims dims;
    std::vector<std::pair<std::string, std::vector<double>>> arrays;
    std::vector<std::pair<std::string, double>> summary;
};

double Finite_Mean(const std::vector<double>& values) {
    double sum = 0;
    long long count = 0;
    for (const double v : values)
        if (std::isfinite(v)) {
            sum += v;
            ++count;
        }
    return count > 0 ? sum / static_cast<double>(count) : notANumber;
}

// ---- Reading a complete point's results

// The numbers of a result file without a picture; returns the problem when a token is no
// number.
std::optional<std::string> Numbers_Of(const std::string& text, const std::string& file,
                                      std::vector<double>& values) {
    std::istringstream in(text);
    for (std::string token; in >> token;) {
        char* end = nullptr;
        const double value = std::strtod(token.c_str(), &end);
        if (end == token.c_str() || *end != '\0')
            return file + ": \"" + token + "\" is not a number";
        values.push_back(value);
    }
    return std::nullopt;
}

std::optional<std::string> Read_View_Point(const fs::path& point, PointResult& result) {
    const fs::path file = point / "view.json";
    const std::optional<std::string> text = Read_Text_File(file);
    if (!text) return file.string() + ": cannot read the file";
    try {
        result.summary = Json_Numbers(*text, file.string());
    } catch (const SweepError& error) {
        return error.message;
    }
    return std::nullopt;
}

// A mode without a picture: every value of the result file, in order.
std::optional<std::string> Read_Values_Point(const std::string& text, const fs::path& resultFile,
                                             PointResult& result) {
    std::vector<double> values;
    if (auto problem = Numbers_Of(text, resultFile.string(), values)) return problem;
    result.dims = {{"value", static_cast<long long>(values.size())}};
    result.summary = {{"mean_value", Finite_Mean(values)}};
    result.arrays.emplace_back("value", std::move(values));
    return std::nullopt;
}

// A mode with a picture: its planes (or its grid) as the picture tool reads them, in the
// shape that the point's parameter file gives unless the result file gives its own.
std::optional<std::string> Read_Picture_Point(const Manifest& manifest, const PictureMode& entry,
                                              const std::string& text, const fs::path& point,
                                              const fs::path& resultFile, PointResult& result) {
    const fs::path parameterFile = point / manifest.parameterFile;
    ResultImage image;
    try {
        std::optional<ImageShape> shape;
        if (entry.shape != ShapeRule::FromResult) {
            const Layout& layout = *Layout_Of(manifest.mode);
            ParamValues values(layout);
            std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(
                std::fopen(parameterFile.c_str(), "r"), std::fclose);
            if (!in) return parameterFile.string() + ": cannot read the file";
            if (const std::optional<Rejection> refused = Read_Layout(in.get(), layout, values))
                return parameterFile.string() + ": " + Describe(layout, *refused);
            shape = Picture_Shape(entry, values);
        }
        image = Read_Result_Text(entry, text, resultFile.string(), shape, parameterFile.string());
    } catch (const PictureError& error) {
        return std::string(error.what());
    }
    result.dims = {{"row", image.shape.rows}, {"column", image.shape.cols}};
    if (entry.look == Look::Colour) {
        result.summary = {{"mean_red", Finite_Mean(image.red)},
                          {"mean_green", Finite_Mean(image.green)},
                          {"mean_blue", Finite_Mean(image.blue)}};
        result.arrays.emplace_back("red", std::move(image.red));
        result.arrays.emplace_back("green", std::move(image.green));
        result.arrays.emplace_back("blue", std::move(image.blue));
    } else {
        result.summary = {{"mean_value", Finite_Mean(image.grid)}};
        result.arrays.emplace_back("value", std::move(image.grid));
    }
    return std::nullopt;
}

// Reads a complete point's results; returns the problem when they cannot be read.
std::optional<std::string> Read_Point(const Manifest& manifest, const fs::path& point,
                                      PointResult& result) {
    result = PointResult();
    if (manifest.kind == SweepKind::View) return Read_View_Point(point, result);
    const fs::path resultFile = point / manifest.resultFiles.at(0);
    const std::optional<std::string> text = Read_Text_File(resultFile);
    if (!text) return resultFile.string() + ": cannot read the file";
    const PictureMode* entry = Picture_Mode_Of(manifest.mode);
    if (entry == nullptr) return Read_Values_Point(*text, resultFile, result);
    return Read_Picture_Point(manifest, *entry, *text, point, resultFile, result);
}

// ---- Reading every point

std::string Variable_Name(const std::string& key);

// What gather reads of the points before it writes anything: each point's state, and for
// a complete point its summary numbers and the shape of its result.
struct PointsRead {
    std::vector<PointStatus> statuses;
    std::vector<std::string> summaryNames;  // in the order they were first met
    std::vector<std::map<std::string, double>> summaries;
    std::vector<Dims> dims;
    std::vector<std::string> arrayNames;  // the first complete point's arrays
};

// Reads every point in order; returns the problem of the first complete point whose
// results cannot be read.
std::optional<std::string> Read_Points(const Manifest& manifest, const std::string& folder,
                                       PointsRead& points) {
    const std::size_t count = static_cast<std::size_t>(manifest.pointCount);
    points.statuses.resize(count);
    points.summaries.resize(count);
    points.dims.resize(count);
    // A point's summary that names an axis (a view.json that reports a value of its scene,
    // surface.wind, sampling.pixelsPerUnit) is the axis' own value: the axis holds it.
    std::set<std::string> axisNames;
    for (const SweepAxis& axis : manifest.axes) axisNames.insert(Variable_Name(axis.key));
    bool first = true;
    for (long long i = 0; i < manifest.pointCount; ++i) {
        const std::size_t at = static_cast<std::size_t>(i);
        points.statuses[at] = Point_Status(manifest, folder, i);
        if (points.statuses[at].state != PointState::Done) continue;
        PointResult result;
        if (auto problem = Read_Point(manifest, fs::path(folder) / manifest.Folder(i), result))
            return problem;
        for (const auto& [name, value] : result.summary) {
            if (axisNames.count(Variable_Name(name))) continue;
            if (std::find(points.summaryNames.begin(), points.summaryNames.end(), name) ==
                points.summaryNames.end())
                points.summaryNames.push_back(name);
            points.summaries[at][name] = value;
        }
        points.dims[at] = std::move(result.dims);
        if (first)
            for (const auto& [name, values] : result.arrays) points.arrayNames.push_back(name);
        first = false;
    }
    return std::nullopt;
}

// ---- Checking the points against each other

std::string Dims_Text(const Dims& dims) {
    std::string text;
    for (const auto& [name, length] : dims)
        text += std::string(text.empty() ? "" : " x ") + std::to_string(length);
    return text.empty() ? "no values" : text;
}

// The result arrays are written when every complete point's result has the same shape, of
// at least one dimension; the notes tell the user what the file leaves out.
struct PointsChecked {
    std::optional<Dims> arrays;  // the shape of one point's arrays in the file
    std::vector<std::string> notes;
};

PointsChecked Check_Points(const PointsRead& points, const std::string& netcdfFile) {
    PointsChecked checked;
    const long long count = static_cast<long long>(points.statuses.size());
    const Dims* first = nullptr;  // the first complete point's
    long long firstIndex = -1, complete = 0;
    bool agree = true;
    for (long long i = 0; i < count; ++i) {
        if (points.statuses[static_cast<std::size_t>(i)].state != PointState::Done) continue;
        ++complete;
        const Dims& dims = points.dims[static_cast<std::size_t>(i)];
        if (first == nullptr) {
            first = &dims;
            firstIndex = i;
        } else if (agree && dims != *first) {
            agree = false;
            checked.notes.push_back(
                "the points' results differ in shape (point " + std::to_string(firstIndex) + ": " +
                Dims_Text(*first) + ", point " + std::to_string(i) + ": " + Dims_Text(dims) +
                "), so " + netcdfFile + " holds the summaries and no result arrays");
        }
    }
    if (complete < count)
        checked.notes.push_back(std::to_string(count - complete) + " of " + std::to_string(count) +
                                " points have no result; their values are missing (NaN)");
    if (agree && first != nullptr && !first->empty()) checked.arrays = *first;
    return checked;
}

// ---- Writing the NetCDF file

// A NetCDF name for a scene key: "xBar.scale" -> "xBar_scale".
std::string Variable_Name(const std::string& key) {
    std::string name;
    for (const char c : key) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) name = "axis_" + name;
    return name;
}

// A NetCDF file being written. The first call that fails is its problem; every call after
// it does nothing, so that a writer checks once, at the end.
class NetcdfFile {
public:
    // Creates the file at `path`, named `shown` in its problems.
    NetcdfFile(const std::string& path, const std::string& shown) : path_(shown) {
        int id = -1;
        if (Check(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &id), "create")) id_ = id;
    }
    ~NetcdfFile() {
        if (id_ >= 0) nc_close(id_);
    }
    NetcdfFile(const NetcdfFile&) = delete;
    NetcdfFile& operator=(const NetcdfFile&) = delete;

    bool Good() const { return !problem_; }
    const std::optional<std::string>& Problem() const { return problem_; }

    int Dim(const std::string& name, long long length) {
        int dim = -1;
        if (Good())
            Check(nc_def_dim(id_, name.c_str(), static_cast<std::size_t>(length), &dim),
                  "dimension " + name);
        return dim;
    }
    int Var(const std::string& name, nc_type type, const std::vector<int>& dims) {
        int var = -1;
        if (Good())
            Check(nc_def_var(id_, name.c_str(), type, static_cast<int>(dims.size()), dims.data(),
                             &var),
                  "variable " + name);
        return var;
    }
    void Text(int var, const std::string& name, const std::string& value) {
        if (value.empty() || !Good()) return;
        Check(nc_put_att_text(id_, var, name.c_str(), value.size(), value.c_str()),
              "attribute " + name);
    }
    void Bytes(int var, const std::string& name, const std::vector<signed char>& values) {
        if (Good())
            Check(nc_put_att_schar(id_, var, name.c_str(), NC_BYTE, values.size(), values.data()),
                  "attribute " + name);
    }
    void Fill(int var) {
        const double fill = notANumber;
        if (Good()) Check(nc_def_var_fill(id_, var, 0, &fill), "fill value");
    }
    void Chunks(int var, std::vector<std::size_t> chunks) {
        if (Good()) Check(nc_def_var_chunking(id_, var, NC_CHUNKED, chunks.data()), "chunking");
    }
    void End_Definitions() {
        if (Good()) Check(nc_enddef(id_), "definitions");
    }
    void Put(int var, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
             const double* values) {
        if (Good())
            Check(nc_put_vara_double(id_, var, start.data(), count.data(), values), "write");
    }
    void Put(int var, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
             const long long* values) {
        if (Good())
            Check(nc_put_vara_longlong(id_, var, start.data(), count.data(), values), "write");
    }
    void Put(int var, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
             const signed char* values) {
        if (Good()) Check(nc_put_vara_schar(id_, var, start.data(), count.data(), values), "write");
    }
    void Close() {
        if (id_ < 0) return;
        const int id = id_;
        id_ = -1;
        Check(nc_close(id), "close");
    }

private:
    bool Check(int status, const std::string& what) {
        const int error = errno;  // the system's reason, when a write failed
        if (status != NC_NOERR && Good()) {
            problem_ = path_ + ": NetCDF " + what + ": " + nc_strerror(status);
            if (error == ENOSPC || error == EFBIG || error == EDQUOT || error == EIO ||
                error == EROFS)
                *problem_ += " (" + std::string(std::strerror(error)) + ")";
        }
        return status == NC_NOERR;
    }

    std::string path_;
    int id_ = -1;
    std::optional<std::string> problem_;
};

// The variables of the gathered file.
struct NetcdfVariables {
    std::vector<int> pointDims;  // the dimensions of one value per point
    std::vector<int> axes;       // each axis' coordinate variable
    int point = -1, status = -1, seconds = -1;
    std::vector<int> summaries;           // by PointsRead::summaryNames
    std::vector<int> arrays;              // by PointsRead::arrayNames, when the arrays are written
    std::vector<std::size_t> arrayCount;  // one point's part of each array
};

std::string Summary_Long_Name(const Manifest& manifest, const std::string& name) {
    if (manifest.kind == SweepKind::View) return name + " of view.json";
    if (name.substr(0, 5) == "mean_")
        return "mean of the finite " + name.substr(5) + " values of " + manifest.resultFiles[0];
    return name;
}

std::string Array_Long_Name(const Manifest& manifest, const std::string& name) {
    return name == "value" ? "the values of " + manifest.resultFiles[0]
                           : name + " (linear sRGB) of " + manifest.resultFiles[0];
}

void Define_Globals(NetcdfFile& nc, const Manifest& manifest, const std::string& folder) {
    const int global = NC_GLOBAL;
    nc.Text(global, "Conventions", "CF-1.8");
    nc.Text(global, "title",
            manifest.kind == SweepKind::Mode
                ? "lakelight sweep of mode " + std::string(1, manifest.mode)
                : "lakelight sweep of views");
    nc.Text(global, "source", "lakelight-sweep gather of " + fs::absolute(folder).string());
    nc.Text(global, "sweep_file", manifest.sweepFile);
    nc.Text(global, "base_scene", manifest.baseScene);
    nc.Text(global, "combine", manifest.combine == Combine::Zip ? "zip" : "product");
}

// The points' dimensions, the coordinate variable of every axis and the point index: a
// product has a dimension per axis, zipped axes share one "point" dimension.
void Define_Axes(NetcdfFile& nc, const Manifest& manifest, NetcdfVariables& vars) {
    if (manifest.combine == Combine::Zip) {
        vars.pointDims.push_back(nc.Dim("point", manifest.pointCount));
        vars.point = nc.Var("point", NC_INT64, vars.pointDims);
        nc.Text(vars.point, "long_name", "point index (its folder points/<index>)");
        for (const SweepAxis& axis : manifest.axes)
            vars.axes.push_back(nc.Var(Variable_Name(axis.key), NC_DOUBLE, vars.pointDims));
    } else {
        for (const SweepAxis& axis : manifest.axes) {
            const int dim =
                nc.Dim(Variable_Name(axis.key), static_cast<long long>(axis.values.size()));
            vars.pointDims.push_back(dim);
            vars.axes.push_back(nc.Var(Variable_Name(axis.key), NC_DOUBLE, {dim}));
        }
        vars.point = nc.Var("point", NC_INT64, vars.pointDims);
        nc.Text(vars.point, "long_name", "point index (its folder points/<index>)");
    }
    for (std::size_t a = 0; a < manifest.axes.size(); ++a) {
        const SweepAxis& axis = manifest.axes[a];
        nc.Text(vars.axes[a], "units", axis.units);
        nc.Text(vars.axes[a], "long_name", axis.meaning.empty() ? axis.key : axis.meaning);
        nc.Text(vars.axes[a], "scene_key", axis.key);
    }
}

// The variables of one value per point (state, run time, summaries), then the result
// arrays over the points' dimensions and one point's shape.
void Define_Point_Variables(NetcdfFile& nc, const Manifest& manifest, const PointsRead& points,
                            const std::optional<Dims>& arrays, NetcdfVariables& vars) {
    std::string coordinates;
    for (const SweepAxis& axis : manifest.axes)
        coordinates += std::string(coordinates.empty() ? "" : " ") + Variable_Name(axis.key);
    // Zipped axes are no dimensions: each variable names them as its coordinates.
    const auto describe = [&](int var) {
        if (manifest.combine == Combine::Zip) nc.Text(var, "coordinates", coordinates);
    };
    vars.status = nc.Var("status", NC_BYTE, vars.pointDims);
    nc.Bytes(vars.status, "flag_values", {0, 1, 2, 3});
    nc.Text(vars.status, "flag_meanings", "pending done failed started");
    nc.Text(vars.status, "long_name", "state of the point's run");
    describe(vars.status);
    vars.seconds = nc.Var("run_seconds", NC_DOUBLE, vars.pointDims);
    nc.Fill(vars.seconds);
    nc.Text(vars.seconds, "units", "s");
    nc.Text(vars.seconds, "long_name", "wall time of the point's run");
    describe(vars.seconds);
    for (const std::string& name : points.summaryNames) {
        vars.summaries.push_back(nc.Var(Variable_Name(name), NC_DOUBLE, vars.pointDims));
        nc.Fill(vars.summaries.back());
        nc.Text(vars.summaries.back(), "long_name", Summary_Long_Name(manifest, name));
        describe(vars.summaries.back());
    }
    vars.arrayCount.assign(vars.pointDims.size(), 1);
    if (!arrays) return;
    std::vector<int> dims = vars.pointDims;
    for (const auto& [name, length] : *arrays) {
        dims.push_back(nc.Dim(name, length));
        vars.arrayCount.push_back(static_cast<std::size_t>(length));
    }
    for (const std::string& name : points.arrayNames) {
        vars.arrays.push_back(nc.Var(Variable_Name(name), NC_DOUBLE, dims));
        nc.Fill(vars.arrays.back());
        nc.Chunks(vars.arrays.back(), vars.arrayCount);
        nc.Text(vars.arrays.back(), "long_name", Array_Long_Name(manifest, name));
        describe(vars.arrays.back());
    }
}

signed char State_Flag(PointState state) {
    switch (state) {
        case PointState::Done: return 1;
        case PointState::Failed: return 2;
        case PointState::Started: return 3;
        case PointState::Pending: break;
    }
    return 0;
}

// Where point `index`'s values start in the variables of one value per point.
std::vector<std::size_t> Point_Start(const Manifest& manifest, long long index) {
    std::vector<std::size_t> start;
    if (manifest.combine == Combine::Zip)
        start.push_back(static_cast<std::size_t>(index));
    else
        for (const long long value : manifest.Value_Indices(index))
            start.push_back(static_cast<std::size_t>(value));
    return start;
}

// The values: the axes' coordinates, then point by point its index, state, run time and
// summaries and, when the arrays are written, a complete point's arrays read again from
// its folder. Returns the problem of a point whose arrays cannot be read.
std::optional<std::string> Put_Values(NetcdfFile& nc, const Manifest& manifest,
                                      const std::string& folder, const PointsRead& points,
                                      const NetcdfVariables& vars) {
    if (manifest.combine != Combine::Zip)
        for (std::size_t a = 0; a < manifest.axes.size(); ++a) {
            std::vector<double> values;
            for (const AxisValue& value : manifest.axes[a].values)
                values.push_back(value.AsDouble());
            nc.Put(vars.axes[a], {0}, {values.size()}, values.data());
        }
    for (long long i = 0; i < manifest.pointCount && nc.Good(); ++i) {
        const std::size_t at = static_cast<std::size_t>(i);
        const std::vector<std::size_t> start = Point_Start(manifest, i);
        const std::vector<std::size_t> one(start.size(), 1);
        if (manifest.combine == Combine::Zip) {
            const std::vector<long long> indices = manifest.Value_Indices(i);
            for (std::size_t a = 0; a < manifest.axes.size(); ++a) {
                const double value =
                    manifest.axes[a].values[static_cast<std::size_t>(indices[a])].AsDouble();
                nc.Put(vars.axes[a], start, one, &value);
            }
        }
        nc.Put(vars.point, start, one, &i);
        const PointStatus& status = points.statuses[at];
        const signed char state = State_Flag(status.state);
        nc.Put(vars.status, start, one, &state);
        const double seconds = status.seconds >= 0 ? status.seconds : notANumber;
        nc.Put(vars.seconds, start, one, &seconds);
        for (std::size_t s = 0; s < points.summaryNames.size(); ++s) {
            const auto& values = points.summaries[at];
            const auto found = values.find(points.summaryNames[s]);
            const double value = found == values.end() ? notANumber : found->second;
            nc.Put(vars.summaries[s], start, one, &value);
        }
        if (vars.arrays.empty() || status.state != PointState::Done || !nc.Good()) continue;
        PointResult result;
        if (auto problem = Read_Point(manifest, fs::path(folder) / manifest.Folder(i), result))
            return problem;
        std::vector<std::size_t> arrayStart = start;
        arrayStart.resize(vars.arrayCount.size(), 0);
        for (std::size_t v = 0; v < vars.arrays.size(); ++v)
            nc.Put(vars.arrays[v], arrayStart, vars.arrayCount, result.arrays[v].second.data());
    }
    return std::nullopt;
}

// Writes the NetCDF file through the open temporary file `fd`; the problem that stopped it.
std::optional<std::string> Write_Netcdf_Into(int fd, const Manifest& manifest,
                                             const std::string& folder, const PointsRead& points,
                                             const std::optional<Dims>& arrays,
                                             const std::string& netcdfFile) {
    NetcdfFile nc("/proc/self/fd/" + std::to_string(fd), netcdfFile);
    Define_Globals(nc, manifest, folder);
    NetcdfVariables vars;
    Define_Axes(nc, manifest, vars);
    Define_Point_Variables(nc, manifest, points, arrays, vars);
    nc.End_Definitions();
    if (auto problem = Put_Values(nc, manifest, folder, points, vars)) return problem;
    nc.Close();
    return nc.Problem();
}

// "dir/.name.XXXXXX" for "dir/name": the project's temporary files.
std::string Temporary_Pattern(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, start) + "." + path.substr(start) + ".XXXXXX";
}

// Writes the NetCDF file under a temporary name, in a child process, and renames it when
// it is whole; returns the problem that stopped it.
std::optional<std::string> Write_Netcdf(const Manifest& manifest, const std::string& folder,
                                        const PointsRead& points, const std::optional<Dims>& arrays,
                                        const std::string& netcdfFile) {
    std::string temporary = Temporary_Pattern(netcdfFile);
    const int fd = Create_Temporary_File(temporary);
    if (fd < 0)
        return netcdfFile + ": cannot create a temporary file beside it: " + std::strerror(errno);
    // The permissions of a new file (mkstemp makes it 0600): 0666 less the umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(fd);
        Remove_Temporary_File(temporary);
        return netcdfFile + ": cannot write the file: " + std::strerror(error);
    }
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(1);
        std::optional<std::string> problem;
        try {
            problem = Write_Netcdf_Into(fd, manifest, folder, points, arrays, netcdfFile);
        } catch (const std::exception& error) {
            problem = netcdfFile + ": " + error.what();
        }
        if (problem) {
            std::size_t written = 0;
            while (written < problem->size()) {
                const ssize_t n =
                    ::write(pipe[1], problem->data() + written, problem->size() - written);
                if (n <= 0) break;
                written += static_cast<std::size_t>(n);
            }
        }
        // Not exit(): HDF5's exit handler would close again a file it failed to close.
        ::_exit(problem ? 1 : 0);
    }
    ::close(pipe[1]);
    std::string told;
    if (child > 0) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            told.append(buffer, static_cast<std::size_t>(n));
        }
    }
    const int forkError = errno;
    ::close(pipe[0]);
    int status = 0;
    if (child > 0)
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    ::close(fd);
    std::optional<std::string> problem;
    if (child < 0)
        problem = netcdfFile + ": cannot write the file: " + std::strerror(forkError);
    else if (!told.empty())
        problem = told;
    else if (WIFSIGNALED(status))
        problem = netcdfFile + ": the NetCDF writer was ended by signal " +
                  std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        problem = netcdfFile + ": the NetCDF writer failed";
    if (!problem && std::rename(temporary.c_str(), netcdfFile.c_str()) != 0)
        problem = netcdfFile + ": cannot write the file: " + std::strerror(errno);
    if (problem) {
        Remove_Temporary_File(temporary);
        return problem;
    }
    Forget_Temporary_File(temporary);
    return std::nullopt;
}

// ---- The CSV table: one row per point

std::string Csv_Field(const std::string& text) {
    if (text.find_first_of(",\"\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string Csv_Number(double value) {
    return std::isnan(value) ? "" : Toml_Real(value);
}

const char* State_Name(PointState state) {
    switch (state) {
        case PointState::Done: return "done";
        case PointState::Failed: return "failed";
        case PointState::Started: return "started";
        case PointState::Pending: break;
    }
    return "pending";
}

std::string Csv_Text(const Manifest& manifest, const PointsRead& points) {
    std::ostringstream csv;
    csv << "point,folder";
    for (const SweepAxis& axis : manifest.axes) csv << "," << Csv_Field(axis.key);
    csv << ",status,run_seconds";
    for (const std::string& name : points.summaryNames) csv << "," << Csv_Field(name);
    csv << ",reason\n";
    for (long long i = 0; i < manifest.pointCount; ++i) {
        const std::vector<long long> indices = manifest.Value_Indices(i);
        const PointStatus& status = points.statuses[static_cast<std::size_t>(i)];
        csv << i << "," << manifest.Folder(i);
        for (std::size_t a = 0; a < manifest.axes.size(); ++a)
            csv << "," << manifest.axes[a].values[static_cast<std::size_t>(indices[a])].Text();
        csv << "," << State_Name(status.state) << ","
            << (status.seconds >= 0 ? Csv_Number(status.seconds) : "");
        for (const std::string& name : points.summaryNames) {
            const auto& values = points.summaries[static_cast<std::size_t>(i)];
            const auto found = values.find(name);
            csv << "," << (found == values.end() ? "" : Csv_Number(found->second));
        }
        csv << "," << Csv_Field(status.reason) << "\n";
    }
    return csv.str();
}

}  // namespace

GatherResult Gather_Sweep(const Manifest& manifest, const std::string& folder,
                          const std::string& netcdfFile, const std::string& csvFile) {
    GatherResult gathered;
    PointsRead points;
    if (std::optional<std::string> problem = Read_Points(manifest, folder, points)) {
        gathered.problem = std::move(problem);
        return gathered;
    }
    PointsChecked checked = Check_Points(points, netcdfFile);
    if (std::optional<std::string> problem =
            Write_Netcdf(manifest, folder, points, checked.arrays, netcdfFile)) {
        gathered.problem = std::move(problem);
        return gathered;
    }
    if (Write_Whole_File(csvFile, Csv_Text(manifest, points)) != WriteOutcome::Written) {
        gathered.problem = csvFile + ": cannot write the file";
        return gathered;
    }
    gathered.notes = std::move(checked.notes);
    gathered.arrays = checked.arrays.has_value();
    return gathered;
}
