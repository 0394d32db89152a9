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
#include <netcdf.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

#include "core/whole_file.h"
#include "picture/picture.h"
#include "scene/scene.h"
#include "scene/scene_internal.h"
#include "sweep/json_numbers.h"
#include "sweep/sweep.h"

namespace fs = std::filesystem;

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// One point's result: its arrays by name over `dims`, and its summary numbers.
struct PointResult {
    std::vector<std::pair<std::string, long long>> dims;  // ("row", 90), ("column", 360)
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

std::vector<double> Numbers_Of(const std::string& text, const std::string& file) {
    std::vector<double> values;
    std::istringstream in(text);
    for (std::string token; in >> token;) {
        char* end = nullptr;
        const double value = std::strtod(token.c_str(), &end);
        if (end == token.c_str() || *end != '\0')
            throw SweepError{file + ": \"" + token + "\" is not a number"};
        values.push_back(value);
    }
    return values;
}

// Reads a complete point's results.
PointResult Read_Point(const Manifest& manifest, const fs::path& point) {
    PointResult result;
    if (manifest.kind == SweepKind::View) {
        const fs::path file = point / "view.json";
        const std::optional<std::string> text = Read_Text_File(file);
        if (!text) throw SweepError{file.string() + ": cannot read the file"};
        result.summary = Json_Numbers(*text, file.string());
        return result;
    }
    const fs::path resultFile = point / manifest.resultFiles.at(0);
    const std::optional<std::string> text = Read_Text_File(resultFile);
    if (!text) throw SweepError{resultFile.string() + ": cannot read the file"};
    const PictureMode* entry = Picture_Mode_Of(manifest.mode);
    if (entry == nullptr) {
        std::vector<double> values = Numbers_Of(*text, resultFile.string());
        result.dims = {{"value", static_cast<long long>(values.size())}};
        result.summary = {{"mean_value", Finite_Mean(values)}};
        result.arrays.emplace_back("value", std::move(values));
        return result;
    }
    std::optional<ImageShape> shape;
    const fs::path parameterFile = point / manifest.parameterFile;
    if (entry->shape != ShapeRule::FromResult) {
        const Layout& layout = *Layout_Of(manifest.mode);
        ParamValues values(layout);
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(parameterFile.c_str(), "r"),
                                                           std::fclose);
        if (!in) throw SweepError{parameterFile.string() + ": cannot read the file"};
        if (const std::optional<Rejection> refused = Read_Layout(in.get(), layout, values))
            throw SweepError{parameterFile.string() + ": " + Describe(layout, *refused)};
        shape = Picture_Shape(*entry, values);
    }
    ResultImage image =
        Read_Result_Text(*entry, *text, resultFile.string(), shape, parameterFile.string());
    result.dims = {{"row", image.shape.rows}, {"column", image.shape.cols}};
    if (entry->look == Look::Colour) {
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
    return result;
}

std::string Dims_Text(const PointResult& result) {
    std::string text;
    for (const auto& [name, length] : result.dims)
        text += std::string(text.empty() ? "" : " x ") + std::to_string(length);
    return text.empty() ? "no values" : text;
}

// A NetCDF name for a scene key: "xBar.scale" -> "xBar_scale".
std::string Variable_Name(const std::string& key) {
    std::string name;
    for (const char c : key) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) name = "axis_" + name;
    return name;
}

class NetcdfFile {
public:
    explicit NetcdfFile(const std::string& path) : path_(path) {
        Check(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &id_), "create");
    }
    ~NetcdfFile() {
        if (id_ >= 0) nc_close(id_);
    }
    NetcdfFile(const NetcdfFile&) = delete;
    NetcdfFile& operator=(const NetcdfFile&) = delete;

    void Check(int status, const std::string& what) const {
        if (status != NC_NOERR)
            throw SweepError{path_ + ": NetCDF " + what + ": " + nc_strerror(status)};
    }
    int Dim(const std::string& name, long long length) {
        int dim = -1;
        Check(nc_def_dim(id_, name.c_str(), static_cast<std::size_t>(length), &dim),
              "dimension " + name);
        return dim;
    }
    int Var(const std::string& name, nc_type type, const std::vector<int>& dims) {
        int var = -1;
        Check(nc_def_var(id_, name.c_str(), type, static_cast<int>(dims.size()), dims.data(), &var),
              "variable " + name);
        return var;
    }
    void Text(int var, const std::string& name, const std::string& value) {
        if (value.empty()) return;
        Check(nc_put_att_text(id_, var, name.c_str(), value.size(), value.c_str()),
              "attribute " + name);
    }
    void Fill(int var) {
        const double fill = notANumber;
        Check(nc_def_var_fill(id_, var, 0, &fill), "fill value");
    }
    void End_Definitions() { Check(nc_enddef(id_), "definitions"); }
    void Put(int var, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
             const double* values) {
        Check(nc_put_vara_double(id_, var, start.data(), count.data(), values), "write");
    }
    void Put(int var, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
             const long long* values) {
        Check(nc_put_vara_longlong(id_, var, start.data(), count.data(), values), "write");
    }
    void Put(int var, const std::vector<std::size_t>& start, const std::vector<std::size_t>& count,
             const signed char* values) {
        Check(nc_put_vara_schar(id_, var, start.data(), count.data(), values), "write");
    }
    void Close() {
        const int id = id_;
        id_ = -1;
        Check(nc_close(id), "close");
    }
    int id() const { return id_; }

private:
    std::string path_;
    int id_ = -1;
};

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

void Replace(const fs::path& temporary, const std::string& target) {
    std::error_code error;
    fs::rename(temporary, target, error);
    if (error) {
        fs::remove(temporary, error);
        throw SweepError{target + ": cannot write the file"};
    }
}

}  // namespace

GatherResult Gather_Sweep(const Manifest& manifest, const std::string& folder,
                          const std::string& netcdfFile, const std::string& csvFile) {
    GatherResult gathered;
    const long long points = manifest.pointCount;
    std::vector<PointStatus> statuses(static_cast<std::size_t>(points));
    std::vector<std::string> summaryNames;
    std::vector<std::map<std::string, double>> summaries(static_cast<std::size_t>(points));
    std::optional<PointResult> firstShape;  // the dims of the first complete point
    long long firstIndex = -1, complete = 0;
    bool shapesAgree = true;
    for (long long i = 0; i < points; ++i) {
        statuses[static_cast<std::size_t>(i)] = Point_Status(manifest, folder, i);
        if (statuses[static_cast<std::size_t>(i)].state != PointState::Done) continue;
        ++complete;
        PointResult result;
        try {
            result = Read_Point(manifest, fs::path(folder) / manifest.Folder(i));
        } catch (const PictureError& error) {
            throw SweepError{error.what()};
        }
        for (const auto& [name, value] : result.summary) {
            if (std::find(summaryNames.begin(), summaryNames.end(), name) == summaryNames.end())
                summaryNames.push_back(name);
            summaries[static_cast<std::size_t>(i)][name] = value;
        }
        result.arrays.clear();
        if (!firstShape) {
            firstShape = result;
            firstIndex = i;
        } else if (shapesAgree && result.dims != firstShape->dims) {
            shapesAgree = false;
            gathered.notes.push_back(
                "the points' results differ in shape (point " + std::to_string(firstIndex) + ": " +
                Dims_Text(*firstShape) + ", point " + std::to_string(i) + ": " + Dims_Text(result) +
                "), so " + netcdfFile + " holds the summaries and no result arrays");
        }
    }
    if (complete < points)
        gathered.notes.push_back(std::to_string(points - complete) + " of " +
                                 std::to_string(points) +
                                 " points have no result; their values are missing (NaN)");
    gathered.arrays = shapesAgree && firstShape && !firstShape->dims.empty();

    // The NetCDF file, under a temporary name until it is whole.
    const fs::path temporary = netcdfFile + "." + std::to_string(::getpid()) + ".tmp";
    {
        NetcdfFile nc(temporary.string());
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

        std::vector<int> pointDims;
        std::vector<int> axisVars;
        int pointVar = -1;
        if (manifest.combine == Combine::Zip) {
            pointDims.push_back(nc.Dim("point", points));
            pointVar = nc.Var("point", NC_INT64, pointDims);
            nc.Text(pointVar, "long_name", "point index (its folder points/<index>)");
            for (const SweepAxis& axis : manifest.axes)
                axisVars.push_back(nc.Var(Variable_Name(axis.key), NC_DOUBLE, pointDims));
        } else {
            for (const SweepAxis& axis : manifest.axes) {
                const int dim =
                    nc.Dim(Variable_Name(axis.key), static_cast<long long>(axis.values.size()));
                pointDims.push_back(dim);
                axisVars.push_back(nc.Var(Variable_Name(axis.key), NC_DOUBLE, {dim}));
            }
            pointVar = nc.Var("point", NC_INT64, pointDims);
            nc.Text(pointVar, "long_name", "point index (its folder points/<index>)");
        }
        std::string coordinates;
        for (std::size_t a = 0; a < manifest.axes.size(); ++a) {
            const SweepAxis& axis = manifest.axes[a];
            nc.Text(axisVars[a], "units", axis.units);
            nc.Text(axisVars[a], "long_name", axis.meaning.empty() ? axis.key : axis.meaning);
            nc.Text(axisVars[a], "scene_key", axis.key);
            coordinates += std::string(coordinates.empty() ? "" : " ") + Variable_Name(axis.key);
        }
        const auto describe = [&](int var) {
            if (manifest.combine == Combine::Zip) nc.Text(var, "coordinates", coordinates);
        };
        const int statusVar = nc.Var("status", NC_BYTE, pointDims);
        {
            const signed char flags[] = {0, 1, 2, 3};
            nc.Check(nc_put_att_schar(nc.id(), statusVar, "flag_values", NC_BYTE, 4, flags),
                     "attribute flag_values");
            nc.Text(statusVar, "flag_meanings", "pending done failed started");
            nc.Text(statusVar, "long_name", "state of the point's run");
            describe(statusVar);
        }
        const int secondsVar = nc.Var("run_seconds", NC_DOUBLE, pointDims);
        nc.Fill(secondsVar);
        nc.Text(secondsVar, "units", "s");
        nc.Text(secondsVar, "long_name", "wall time of the point's run");
        describe(secondsVar);
        std::vector<int> summaryVars;
        for (const std::string& name : summaryNames) {
            summaryVars.push_back(nc.Var(Variable_Name(name), NC_DOUBLE, pointDims));
            nc.Fill(summaryVars.back());
            nc.Text(summaryVars.back(), "long_name",
                    manifest.kind == SweepKind::View ? name + " of view.json"
                    : name.substr(0, 5) == "mean_"   ? "mean of the finite " + name.substr(5) +
                                                         " values of " + manifest.resultFiles[0]
                                                   : name);
            describe(summaryVars.back());
        }
        std::vector<int> arrayVars;
        std::vector<std::size_t> arrayCount(pointDims.size(), 1);
        if (gathered.arrays) {
            std::vector<int> dims = pointDims;
            for (const auto& [name, length] : firstShape->dims) {
                dims.push_back(nc.Dim(name, length));
                arrayCount.push_back(static_cast<std::size_t>(length));
            }
            const PointResult sample =
                Read_Point(manifest, fs::path(folder) / manifest.Folder(firstIndex));
            for (const auto& [name, values] : sample.arrays) {
                arrayVars.push_back(nc.Var(Variable_Name(name), NC_DOUBLE, dims));
                nc.Fill(arrayVars.back());
                std::vector<std::size_t> chunks = arrayCount;
                nc.Check(nc_def_var_chunking(nc.id(), arrayVars.back(), NC_CHUNKED, chunks.data()),
                         "chunking");
                nc.Text(arrayVars.back(), "long_name",
                        name == "value" ? "the values of " + manifest.resultFiles[0]
                                        : name + " (linear sRGB) of " + manifest.resultFiles[0]);
                describe(arrayVars.back());
            }
        }
        nc.End_Definitions();

        for (std::size_t a = 0; a < manifest.axes.size(); ++a) {
            if (manifest.combine == Combine::Zip) continue;
            std::vector<double> values;
            for (const AxisValue& value : manifest.axes[a].values)
                values.push_back(value.AsDouble());
            nc.Put(axisVars[a], {0}, {values.size()}, values.data());
        }
        for (long long i = 0; i < points; ++i) {
            const std::vector<long long> indices = manifest.Value_Indices(i);
            std::vector<std::size_t> start;
            if (manifest.combine == Combine::Zip)
                start.push_back(static_cast<std::size_t>(i));
            else
                for (const long long index : indices)
                    start.push_back(static_cast<std::size_t>(index));
            const std::vector<std::size_t> one(start.size(), 1);
            if (manifest.combine == Combine::Zip)
                for (std::size_t a = 0; a < manifest.axes.size(); ++a) {
                    const double value =
                        manifest.axes[a].values[static_cast<std::size_t>(indices[a])].AsDouble();
                    nc.Put(axisVars[a], start, one, &value);
                }
            nc.Put(pointVar, start, one, &i);
            const PointStatus& status = statuses[static_cast<std::size_t>(i)];
            const signed char state =
                static_cast<signed char>(status.state == PointState::Done      ? 1
                                         : status.state == PointState::Failed  ? 2
                                         : status.state == PointState::Started ? 3
                                                                               : 0);
            nc.Put(statusVar, start, one, &state);
            const double seconds = status.seconds >= 0 ? status.seconds : notANumber;
            nc.Put(secondsVar, start, one, &seconds);
            for (std::size_t s = 0; s < summaryNames.size(); ++s) {
                const auto& values = summaries[static_cast<std::size_t>(i)];
                const auto found = values.find(summaryNames[s]);
                const double value = found == values.end() ? notANumber : found->second;
                nc.Put(summaryVars[s], start, one, &value);
            }
            if (gathered.arrays && status.state == PointState::Done) {
                const PointResult result =
                    Read_Point(manifest, fs::path(folder) / manifest.Folder(i));
                std::vector<std::size_t> arrayStart = start;
                arrayStart.resize(arrayCount.size(), 0);
                for (std::size_t v = 0; v < arrayVars.size(); ++v)
                    nc.Put(arrayVars[v], arrayStart, arrayCount, result.arrays[v].second.data());
            }
        }
        nc.Close();
    }
    Replace(temporary, netcdfFile);

    // The CSV table: one row per point.
    {
        std::ostringstream csv;
        csv << "point,folder";
        for (const SweepAxis& axis : manifest.axes) csv << "," << Csv_Field(axis.key);
        csv << ",status,run_seconds";
        for (const std::string& name : summaryNames) csv << "," << Csv_Field(name);
        csv << ",reason\n";
        for (long long i = 0; i < points; ++i) {
            const std::vector<long long> indices = manifest.Value_Indices(i);
            const PointStatus& status = statuses[static_cast<std::size_t>(i)];
            csv << i << "," << manifest.Folder(i);
            for (std::size_t a = 0; a < manifest.axes.size(); ++a)
                csv << "," << manifest.axes[a].values[static_cast<std::size_t>(indices[a])].Text();
            csv << "," << State_Name(status.state) << ","
                << (status.seconds >= 0 ? Csv_Number(status.seconds) : "");
            for (const std::string& name : summaryNames) {
                const auto& values = summaries[static_cast<std::size_t>(i)];
                const auto found = values.find(name);
                csv << "," << (found == values.end() ? "" : Csv_Number(found->second));
            }
            csv << "," << Csv_Field(status.reason) << "\n";
        }
        if (Write_Whole_File(csvFile, csv.str()) != WriteOutcome::Written)
            throw SweepError{csvFile + ": cannot write the file"};
    }
    return gathered;
}
