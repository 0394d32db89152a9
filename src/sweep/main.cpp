// lakelight-sweep: one base scene at many points, on this machine or through Slurm.
//
//   lakelight-sweep plan sweep.toml -o DIR    builds and checks every point, writes DIR
//   lakelight-sweep run DIR [--jobs N]        runs the points not yet complete
//   lakelight-sweep run DIR --slurm [...]     submits them as one Slurm job array
//   lakelight-sweep status DIR                points by state, and the cluster's jobs
//   lakelight-sweep gather DIR -o table.nc    one NetCDF file and a CSV of the results
//
// As the other tools (and unlike the engine), this one ends with status 0 when it did its
// work and 1 on any problem, a failed point included. Every text it shows that came from a
// file or a user is shown escaped (Printable_Text, core/console.h): an escape sequence or a
// line end in a name neither acts on the terminal nor starts a line of its own.
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "core/console.h"
#include "lakelight_version.h"
#include "sweep/sweep.h"
#include "sweep/sweep_files.h"

namespace {

namespace fs = std::filesystem;

constexpr int statusDone = 0;
constexpr int statusProblem = 1;

// The folder of this program, where the engine and the other tools are built beside it.
fs::path Own_Folder() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path(".") : self.parent_path();
}

// One line of a problem on standard error, "lakelight-sweep: " before it unless it names
// its file.
void Tell(const std::string& line, bool named = false) {
    std::cerr << (named ? "" : "lakelight-sweep: ") << Printable_Text(line) << "\n";
}

int Plan_Command(const std::string& sweepFile, const std::string& folder) {
    const PlanResult plan = Plan_Sweep(sweepFile, folder);
    for (const std::string& problem : plan.problems) Tell(problem, true);
    if (!plan.manifest) return statusProblem;
    const Manifest& manifest = *plan.manifest;
    std::cout << "planned " << manifest.pointCount << " points of "
              << (manifest.kind == SweepKind::Mode ? "mode " + std::string(1, manifest.mode)
                                                   : std::string("views"))
              << " in " << Printable_Text(folder) << "\n";
    return statusDone;
}

// "12-40" or "12" into first and last.
bool Parse_Points(const std::string& text, long long& first, long long& last) {
    if (text.empty()) return true;
    const std::size_t dash = text.find('-');
    try {
        std::size_t used = 0;
        first = std::stoll(text.substr(0, dash), &used);
        if (used != text.substr(0, dash).size()) return false;
        last = first;
        if (dash != std::string::npos) {
            last = std::stoll(text.substr(dash + 1), &used);
            if (used != text.size() - dash - 1) return false;
        }
    } catch (const std::exception&) {
        return false;
    }
    return first >= 0 && last >= first;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "lakelight-sweep: one base scene of lakelight at many points of a grid of scene "
        "values, on this machine or on a cluster through Slurm."};
    app.footer(
        "Exit status: 0 when the command did its work, 1 on any problem (a failed point "
        "included).\nSweep files are described in docs/sweep.md.");
    app.set_version_flag("--version", std::string("lakelight-sweep ") + lakelightVersion);
    app.require_subcommand(1);

    std::string sweepFile, folder, output;
    CLI::App* plan = app.add_subcommand(
        "plan", "Build and check every point of a sweep file and write one folder per point.");
    plan->add_option("sweep", sweepFile, "the sweep file, e.g. sweep.toml")->required();
    plan->add_option("-o,--output", folder, "the sweep's folder (new or empty)")->required();

    RunOptions runOptions;
    SlurmOptions slurmOptions;
    std::string points;
    bool slurm = false;
    CLI::App* run = app.add_subcommand(
        "run", "Run the points that are not complete, several at once, or submit them to Slurm.");
    run->add_option("folder", folder, "the sweep's folder")->required();
    run->add_option("-j,--jobs", runOptions.jobs,
                    "points at once (default: one per core this process may use)");
    run->add_option("--points", points, "run only these points: FIRST-LAST or one index");
    run->add_option("--engine", runOptions.engine,
                    "the lakelight program (default: beside this one)");
    run->add_option("--view", runOptions.viewProgram,
                    "the lakelight-view program (default: beside this one)");
    run->add_flag("--slurm", slurm, "submit the points as one Slurm job array through sbatch");
    run->add_option("--partition", slurmOptions.partition, "Slurm: the partition");
    run->add_option("--time", slurmOptions.time, "Slurm: the time limit of one array task");
    run->add_option("--array-size", slurmOptions.arraySize,
                    "Slurm: the number of array tasks, each running a block of points (default: "
                    "one per point, at most 1000)");
    run->add_option("--cpus-per-task", slurmOptions.cpusPerTask,
                    "Slurm: cores of one array task, its points at once")
        ->capture_default_str();
    run->add_flag("--wait", slurmOptions.wait, "Slurm: return when the job has ended");

    CLI::App* status = app.add_subcommand(
        "status", "Report the points pending, started, done and failed, and the Slurm jobs.");
    status->add_option("folder", folder, "the sweep's folder")->required();

    std::string csvFile;
    CLI::App* gather = app.add_subcommand(
        "gather", "Write every point's results into one NetCDF-4 file and a CSV of summaries.");
    gather->add_option("folder", folder, "the sweep's folder")->required();
    gather->add_option("-o,--output", output, "the NetCDF file, e.g. table.nc")->required();
    gather->add_option("--csv", csvFile, "the CSV file (default: the NetCDF file's name, .csv)");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? statusDone : statusProblem;
    }
    if (plan->parsed()) return Plan_Command(sweepFile, folder);
    try {
        const Manifest manifest = Read_Manifest(folder);
        if (run->parsed()) {
            const fs::path own = Own_Folder();
            if (runOptions.engine.empty()) runOptions.engine = (own / "lakelight").string();
            if (runOptions.viewProgram.empty())
                runOptions.viewProgram = (own / "lakelight-view").string();
            runOptions.engine = fs::absolute(runOptions.engine).string();
            const std::string& program =
                manifest.kind == SweepKind::Mode ? runOptions.engine : runOptions.viewProgram;
            if (::access(program.c_str(), X_OK) != 0) {
                Tell("cannot run " + program +
                     (manifest.kind == SweepKind::View ? " (give --view)" : " (give --engine)"));
                return statusProblem;
            }
            if (slurm) {
                slurmOptions.sweepProgram = (own / "lakelight-sweep").string();
                slurmOptions.engine = fs::absolute(program).string();
                return Submit_Slurm(manifest, folder, slurmOptions);
            }
            if (!Parse_Points(points, runOptions.first, runOptions.last)) {
                Tell("--points: expected FIRST-LAST or one index, found \"" + points + "\"");
                return statusProblem;
            }
            runOptions.progress = ::isatty(2) != 0;
            const RunSummary summary = Run_Sweep(manifest, folder, runOptions);
            for (long long i = runOptions.first;
                 i < manifest.pointCount && (runOptions.last < 0 || i <= runOptions.last); ++i) {
                const PointStatus point = Point_Status(manifest, folder, i);
                if (point.state == PointState::Failed)
                    Tell("point " + std::to_string(i) + " (" + manifest.Describe_Point(i) +
                         ") failed: " + point.reason);
            }
            for (const std::string& problem : summary.problems) Tell(problem);
            std::cout << summary.done << " points done (" << summary.skipped
                      << " of them before this run), " << summary.failed << " failed\n";
            return summary.failed == 0 ? statusDone : statusProblem;
        }
        if (status->parsed()) {
            const StatusReport report = Status_Report(manifest, folder);
            std::istringstream lines(report.text);
            for (std::string line; std::getline(lines, line);)
                std::cout << Printable_Text(line) << "\n";
            for (const std::string& problem : report.problems) Tell(problem);
            return report.problems.empty() ? statusDone : statusProblem;
        }
        if (gather->parsed()) {
            if (csvFile.empty()) csvFile = fs::path(output).replace_extension(".csv").string();
            const GatherResult gathered = Gather_Sweep(manifest, folder, output, csvFile);
            if (gathered.problem) {
                Tell(*gathered.problem);
                return statusProblem;
            }
            for (const std::string& note : gathered.notes) Tell(note);
            std::cout << "wrote " << Printable_Text(output) << " and " << Printable_Text(csvFile)
                      << " (" << manifest.pointCount << " points"
                      << (gathered.arrays ? ", with the result arrays" : "") << ")\n";
            return statusDone;
        }
    } catch (const SweepError& error) {
        Tell(error.message);
        return statusProblem;
    }
    return statusProblem;
}
