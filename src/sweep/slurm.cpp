// lakelight-sweep run --slurm and status: one Slurm job array over blocks of points, and
// the state of a sweep from its folders and the cluster.
//
// Each array task runs `lakelight-sweep run DIR --points FIRST-LAST`, a block of points,
// so that 10 000 points do not make 10 000 jobs. The job script is written into DIR/slurm
// where a user can read it and submit it again; the folder must be on a filesystem that
// the cluster's nodes share. The ids of submitted jobs are kept in DIR/slurm/jobs.txt for
// status.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "core/whole_file.h"
#include "sweep/sweep.h"

namespace fs = std::filesystem;

namespace {

// A word for the shell, in single quotes.
std::string Quoted(const std::string& word) {
    std::string text = "'";
    for (const char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

// Runs a command line through the shell; its standard output and error together, and its
// exit status (-1 when it could not run).
std::pair<int, std::string> Capture(const std::string& command) {
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {-1, ""};
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::string First_Line(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    return line;
}

// "0-3,5,7-9" from ascending task numbers.
std::string Array_Ranges(const std::vector<long long>& tasks) {
    std::string ranges;
    for (std::size_t i = 0; i < tasks.size();) {
        std::size_t j = i;
        while (j + 1 < tasks.size() && tasks[j + 1] == tasks[j] + 1) ++j;
        if (!ranges.empty()) ranges += ",";
        ranges += std::to_string(tasks[i]);
        if (j > i) {
            ranges += '-';
            ranges += std::to_string(tasks[j]);
        }
        i = j + 1;
    }
    return ranges;
}

}  // namespace

SlurmJob Slurm_Job(const Manifest& manifest, const std::string& folder,
                   const SlurmOptions& options) {
    SlurmJob job;
    const long long points = manifest.pointCount;
    const long long tasks =
        options.arraySize > 0 ? std::min(options.arraySize, points) : std::min(points, 1000LL);
    job.blockSize = (points + tasks - 1) / tasks;
    std::vector<long long> pending;
    for (long long task = 0; task * job.blockSize < points; ++task) {
        bool incomplete = false;
        for (long long i = task * job.blockSize;
             i < std::min(points, (task + 1) * job.blockSize) && !incomplete; ++i)
            incomplete = Point_Status(manifest, folder, i).state != PointState::Done;
        if (incomplete) pending.push_back(task);
    }
    job.tasks = static_cast<long long>(pending.size());
    job.arrayRanges = Array_Ranges(pending);
    const std::string dir = fs::absolute(folder).lexically_normal().string();
    std::ostringstream s;
    s << "#!/bin/bash\n"
      << "# Written by lakelight-sweep run --slurm: the points of " << dir << "\n"
      << "# as one job array. Array task k runs the block of points k*" << job.blockSize
      << " ... k*" << job.blockSize << "+" << job.blockSize - 1 << ";\n"
      << "# points already complete are skipped, so the script may be submitted again with\n"
      << "#   sbatch " << Quoted(dir + "/slurm/job.sh") << "\n"
      << "# after an interruption. The folder must be on a filesystem the nodes share.\n"
      << "#SBATCH --job-name=lakelight-sweep\n"
      << "#SBATCH --array=" << (job.arrayRanges.empty() ? "0" : job.arrayRanges) << "\n"
      << "#SBATCH --cpus-per-task=" << options.cpusPerTask << "\n"
      << "#SBATCH --output=" << dir << "/slurm/task-%A_%a.out\n";
    if (!options.partition.empty()) s << "#SBATCH --partition=" << options.partition << "\n";
    if (!options.time.empty()) s << "#SBATCH --time=" << options.time << "\n";
    s << "first=$((SLURM_ARRAY_TASK_ID * " << job.blockSize << "))\n"
      << "last=$((first + " << job.blockSize - 1 << "))\n"
      << "exec " << Quoted(options.sweepProgram) << " run " << Quoted(dir)
      << " --points \"$first-$last\" --jobs \"${SLURM_CPUS_PER_TASK:-1}\" "
      << (manifest.kind == SweepKind::Mode ? "--engine " : "--view ") << Quoted(options.engine)
      << "\n";
    job.script = s.str();
    return job;
}

int Submit_Slurm(const Manifest& manifest, const std::string& folder, const SlurmOptions& options) {
    const SlurmJob job = Slurm_Job(manifest, folder, options);
    if (job.tasks == 0) {
        std::printf("every point of %s is complete: nothing to submit\n", folder.c_str());
        return 0;
    }
    const fs::path slurm = fs::absolute(folder) / "slurm";
    std::error_code error;
    fs::create_directories(slurm, error);
    const fs::path script = slurm / "job.sh";
    if (Write_Whole_File(script.string(), job.script) != WriteOutcome::Written) {
        std::fprintf(stderr, "lakelight-sweep: cannot write %s\n", script.c_str());
        return 1;
    }
    fs::permissions(script, fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add,
                    error);
    std::string command = "sbatch --parsable";
    if (options.wait) command += " --wait";
    command += ' ';
    command += Quoted(script.string());
    // With --wait sbatch prints the id at once and returns when the job ends.
    const auto [status, out] = Capture(command);
    const std::string id = First_Line(out).substr(0, First_Line(out).find(';'));
    if (status < 0 || id.empty() || id.find_first_not_of("0123456789") != std::string::npos) {
        std::fprintf(stderr, "lakelight-sweep: sbatch did not submit %s: %s\n", script.c_str(),
                     First_Line(out).empty() ? "no answer" : First_Line(out).c_str());
        return 1;
    }
    std::ofstream(slurm / "jobs.txt", std::ios::app) << id << "\n";
    std::printf("submitted job %s: %lld array tasks of up to %lld points; script %s\n", id.c_str(),
                job.tasks, job.blockSize, script.c_str());
    if (options.wait && status != 0) {
        std::fprintf(stderr, "lakelight-sweep: job %s ended with a failed task (see status)\n",
                     id.c_str());
        return 1;
    }
    return 0;
}

std::string Status_Report(const Manifest& manifest, const std::string& folder) {
    std::map<PointState, long long> counts;
    std::vector<std::string> failures;
    for (long long i = 0; i < manifest.pointCount; ++i) {
        const PointStatus status = Point_Status(manifest, folder, i);
        ++counts[status.state];
        if (status.state == PointState::Failed)
            failures.push_back("  point " + std::to_string(i) + " (" + manifest.Describe_Point(i) +
                               "): " + status.reason);
    }
    std::ostringstream s;
    s << manifest.pointCount << " points: " << counts[PointState::Done] << " done, "
      << counts[PointState::Failed] << " failed, " << counts[PointState::Started]
      << " started and not finished (running, or interrupted), " << counts[PointState::Pending]
      << " pending\n";
    const std::size_t shown = 20;
    for (std::size_t i = 0; i < failures.size() && i < shown; ++i) s << failures[i] << "\n";
    if (failures.size() > shown) s << "  ... and " << failures.size() - shown << " more failed\n";

    std::ifstream jobs(fs::path(folder) / "slurm" / "jobs.txt");
    for (std::string id; std::getline(jobs, id);) {
        if (id.empty()) continue;
        const auto [queueStatus, queue] = Capture("squeue -h -r -j " + id + " -o %T");
        if (queueStatus != 0) {
            s << "job " << id << ": squeue: " << First_Line(queue) << "\n";
        } else {
            std::map<std::string, long long> states;
            std::istringstream lines(queue);
            for (std::string state; lines >> state;) ++states[state];
            s << "job " << id << " in the queue:";
            if (states.empty()) s << " no task";
            for (const auto& [state, count] : states) s << " " << count << " " << state;
            s << "\n";
        }
        const auto [accountStatus, account] = Capture("sacct -n -X -P -j " + id + " -o State");
        if (accountStatus != 0) {
            s << "job " << id << ": sacct: " << First_Line(account) << "\n";
        } else {
            std::map<std::string, long long> states;
            std::istringstream lines(account);
            for (std::string state; std::getline(lines, state);)
                if (!state.empty()) ++states[state];
            s << "job " << id << " in the accounts:";
            if (states.empty()) s << " no task";
            for (const auto& [state, count] : states) s << " " << count << " " << state;
            s << "\n";
        }
    }
    return s.str();
}
