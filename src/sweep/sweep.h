// Sweeps: one base scene run at many points of a grid of scene values.
//
// A sweep file names a base scene and its axes, each a scene key with a list of values or
// a range. `Plan_Sweep` builds and checks every point's scene before anything runs and
// writes one folder per point (its scene, its parameter file) and the sweep's manifest;
// `Run_Sweep` runs the points on this machine, several at once; the Slurm functions
// submit them as one job array; `Gather_Sweep` writes every point's results into one
// NetCDF file and a CSV table.
//
// A point is done when its folder holds "done.txt", which the runner writes only when the
// point's program ended with the status of success and left every result file it must
// (Required_Files: a mode's result file; a view's view.json and view.png), and those files
// are still there. The engine writes each result whole under a temporary name and renames
// it, so a result file is never half written. A point is failed when its folder holds
// "failed.txt", the one-line reason of its last run, or when its records are damaged.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// ---- The sweep file and the plan

// One value of an axis: an integer for an integer key, a real otherwise.
struct AxisValue {
    bool isInteger = false;
    long long integer = 0;
    double real = 0;

    double AsDouble() const { return isInteger ? static_cast<double>(integer) : real; }
    std::string Text() const;  // as TOML writes it: "3", "0.5", "1.5e-05"
};

struct SweepAxis {
    std::string key;    // the scene key; "xBar.scale" for a key inside a table
    std::string units;  // CF units of the values ("rad", "1/m", "1")
    std::string meaning;
    std::vector<AxisValue> values;
    long line = 0;       // the axis' line in the sweep file (its key's)
    long countLine = 0;  // the line of its values or its count, which make its length
};

enum class Combine { Product, Zip };
enum class SweepKind { Mode, View };  // a mode scene (`mode = "T"`) or a view scene

// What plan wrote and run, status and gather read: DIR/manifest.toml.
struct Manifest {
    SweepKind kind = SweepKind::Mode;
    char mode = 0;          // mode sweeps
    std::string sweepFile;  // the sweep file, absolute
    std::string baseScene;  // the base scene, absolute
    Combine combine = Combine::Product;
    std::string parameterFile;             // mode sweeps: the mode's parameter file
    std::vector<std::string> resultFiles;  // what a complete point holds
    std::vector<SweepAxis> axes;
    long long pointCount = 0;
    // A view sweep whose points' scenes set no picture exposure of their own (no axis, [set]
    // key or base scene gives picture.exposure): every point takes the first point's, so that
    // the same radiance is the same pixel value in every picture ("first"; "scene" when they
    // set one).
    bool sharedExposure = false;

    // The number of points along each axis: one entry per axis for a product, a single
    // entry (the common length) for zipped axes.
    std::vector<long long> Shape() const;
    // The value index of every axis at point `index`: a product runs through the last
    // axis fastest.
    std::vector<long long> Value_Indices(long long index) const;
    std::string Folder(long long index) const;  // "points/0007", relative to DIR
    // "sunElevation = 0.5, aerosol550 = 1e-05"
    std::string Describe_Point(long long index) const;
};

// A problem of a sweep: the one line it is reported as.
struct SweepError {
    std::string message;
};

// Reads the sweep file and builds and checks every point; nothing is written when any
// point is bad. On success, writes DIR (which must not exist or be empty) and returns its
// manifest; otherwise returns the problems, each "file:line: ..." with the point's values.
struct PlanResult {
    std::optional<Manifest> manifest;
    std::vector<std::string> problems;
};
PlanResult Plan_Sweep(const std::string& sweepFile, const std::string& folder);
// Reads and checks the sweep file, its base scene and its axes as Plan_Sweep does, and that
// its points fit in memory, without building or writing them: the manifest with its point
// count, or the problems.
PlanResult Read_Sweep_Plan(const std::string& sweepFile);

std::string Manifest_Text(const Manifest& manifest);
// Reads DIR/manifest.toml; throws SweepError, "DIR/manifest.toml:line: key: what", when it
// cannot or when anything in it is not as plan writes it (a manifest cut short included).
Manifest Read_Manifest(const std::string& folder);
// The same for the manifest's text; `path` names it in the problems.
Manifest Parse_Manifest(std::string_view text, const std::string& path);

// The files a done point must hold: the manifest's result files, and for a view point
// view.json and view.png whatever the manifest lists.
std::vector<std::string> Required_Files(const Manifest& manifest);
// The first of them that the open point folder `pointFolder` does not hold as a regular
// file; nothing when it holds all.
std::optional<std::string> Missing_Result(const Manifest& manifest, int pointFolder);

// ---- A point's state, from its folder

enum class PointState { Pending, Started, Done, Failed };
struct PointStatus {
    PointState state = PointState::Pending;
    std::string reason;   // failed: the one-line reason
    double seconds = -1;  // done: the run's wall time, when recorded
};
PointStatus Point_Status(const Manifest& manifest, const std::string& folder, long long index);

// ---- Running

struct RunOptions {
    int jobs = 0;             // points at once; 0: one per core
    long long first = 0;      // the points run: first ... last
    long long last = -1;      // -1: to the end
    std::string engine;       // the lakelight binary
    std::string viewProgram;  // the lakelight-view binary
    bool progress = false;    // a progress line on standard error
};
struct RunSummary {
    long long done = 0;     // complete after the run, including skipped
    long long skipped = 0;  // complete before it
    long long failed = 0;
    // Points that could not even record their failure (a folder that is not one).
    std::vector<std::string> problems;
};
// Runs the chosen points that are not complete, `jobs` at a time, each pinned to its share
// of this process's cores. Failed points get their reason recorded, the others go on.
RunSummary Run_Sweep(const Manifest& manifest, const std::string& folder,
                     const RunOptions& options);

// ---- Slurm

struct SlurmOptions {
    std::string partition;
    std::string time;
    long long arraySize = 0;  // array tasks; 0: one per point up to 1000
    int cpusPerTask = 1;
    bool wait = false;         // sbatch --wait: return when the job has ended
    std::string sweepProgram;  // this program, absolute
    std::string engine;
};
// The job script of an array over the blocks that hold incomplete points.
struct SlurmJob {
    std::string script;
    std::string arrayRanges;  // "0-11" or "0,3,5-7"; empty when every point is complete
    long long blockSize = 0;
    long long tasks = 0;
};
SlurmJob Slurm_Job(const Manifest& manifest, const std::string& folder,
                   const SlurmOptions& options);
// Writes DIR/slurm/job.sh and submits it with sbatch; returns the exit status for the user.
// A folder's path, partition or time limit that the script cannot hold safely is refused,
// one line each, before anything is written.
int Submit_Slurm(const Manifest& manifest, const std::string& folder, const SlurmOptions& options);
// The status report: points by state from the folders, then the cluster's view of the
// submitted jobs through squeue and sacct.
// The lines of slurm/jobs.txt that hold no job id are its problems.
struct StatusReport {
    std::string text;
    std::vector<std::string> problems;
};
StatusReport Status_Report(const Manifest& manifest, const std::string& folder);

// ---- Gathering

struct GatherResult {
    std::vector<std::string> notes;  // warnings printed by the tool
    bool arrays = false;             // the result arrays were written
    // What stopped the gather: a point that cannot be read (then nothing is written), or a
    // file that cannot be (the NetCDF file is written before the CSV file). Nothing else
    // here counts then.
    std::optional<std::string> problem;
};
// Reads every point, checks that their results agree in shape, and writes the NetCDF file
// `netcdfFile` and the CSV file `csvFile`.
GatherResult Gather_Sweep(const Manifest& manifest, const std::string& folder,
                          const std::string& netcdfFile, const std::string& csvFile);
