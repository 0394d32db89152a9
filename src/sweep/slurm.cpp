// lakelight-sweep run --slurm and status: one Slurm job array over blocks of points, and
// the state of a sweep from its folders and the cluster.
//
// Each array task runs `lakelight-sweep run DIR --points FIRST-LAST`, a block of points,
// so that 10 000 points do not make 10 000 jobs. The job script is written into DIR/slurm
// where a user can read it and submit it again; the folder must be on a filesystem that
// the cluster's nodes share. The ids of submitted jobs are kept in DIR/slurm/jobs.txt for
// status.
//
// No text reaches a shell: sbatch, squeue and sacct are run with argument vectors, the job
// script's words are quoted, and the texts that its comments and #SBATCH lines hold (the
// folder's path, the partition, the time limit) are checked before anything is written: a
// control character (a line end that would start a command of its own) is refused, and so
// is a partition or time limit that is not one, and a folder's path that the #SBATCH
// --output line cannot hold as it stands (see Sbatch_Special). The ids read back from
// jobs.txt must be job ids.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "core/console.h"
#include "sweep/sweep.h"
#include "sweep/sweep_files.h"

namespace fs = std::filesystem;

namespace {

// A word for the shell, in single quotes.
std::string Quoted(const std::string& word) {
    std::string text = "'";
    for (const char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

bool All_Digits(const std::string& text) {
    return !text.empty() && text.size() <= 18 &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

// A partition list as Slurm names partitions: "short" or "short,long".
bool Is_Partition(const std::string& text) {
    if (text.empty() || text.size() > 200) return false;
    for (const char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.' || c == ','))
            return false;
    return true;
}

// A time limit in one of Slurm's forms ("30", "30:00", "1:30:00", "2-0", "2-12:00:00"), or
// "UNLIMITED"/"INFINITE".
bool Is_Time_Limit(const std::string& text) {
    if (text == "UNLIMITED" || text == "INFINITE" || text == "unlimited" || text == "infinite")
        return true;
    std::size_t at = 0;
    const auto number = [&] {
        const std::size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        return at > start && at - start <= 9;
    };
    if (!number()) return false;
    int colons = 0;
    const bool days = at < text.size() && text[at] == '-';
    if (days) {
        ++at;
        if (!number()) return false;
    }
    while (at < text.size() && text[at] == ':' && colons < 2) {
        ++at;
        ++colons;
        if (!number()) return false;
    }
    return at == text.size();
}

// The first character of `text` that sbatch does not take as it stands in an #SBATCH line,
// described, or nothing. sbatch's reader of these lines (_get_argument, src/sbatch/opt.c of
// Slurm) ends an argument at whitespace, takes '"' as quoting and '\\' as an escape, and the
// rest of the line after '#' as a comment; in --output, '%' starts a pattern of the file name
// (%A, %a, %j, ...). A folder with any of them would send the tasks' output elsewhere.
std::optional<std::string> Sbatch_Special(std::string_view text) {
    for (const char c : text) {
        if (c == ' ') return std::string("a space");
        if (c == '"' || c == '\\' || c == '#' || c == '%') return std::string{'\'', c, '\''};
    }
    return std::nullopt;
}

// What a job script made for `folder` and `options` cannot hold: each a line.
std::vector<std::string> Script_Problems(const std::string& dir, const SlurmOptions& options) {
    std::vector<std::string> problems;
    if (Has_Control_Character(dir))
        problems.push_back(dir +
                           ": the sweep folder's path holds a control character (a line "
                           "end, a tab, an escape), which a job script cannot name safely");
    else if (const std::optional<std::string> special = Sbatch_Special(dir))
        problems.push_back(
            dir + ": the sweep folder's path holds " + *special +
            ", which the job script's #SBATCH --output line cannot name (sbatch "
            "ends its value at a space, takes '\"' and '\\' as quoting, '#' as a "
            "comment and '%' as a pattern of the file name); use a folder without it");
    if (!options.partition.empty() && !Is_Partition(options.partition))
        problems.push_back(
            "--partition: expected a Slurm partition name (letters, digits, "
            "'_', '-', '.', or several joined by ','), found \"" +
            options.partition + "\"");
    if (!options.time.empty() && !Is_Time_Limit(options.time))
        problems.push_back(
            "--time: expected a Slurm time limit (minutes, MM:SS, HH:MM:SS, "
            "DAYS-HH, DAYS-HH:MM:SS or UNLIMITED), found \"" +
            options.time + "\"");
    if (options.cpusPerTask < 1)
        problems.push_back("--cpus-per-task: expected at least 1, found " +
                           std::to_string(options.cpusPerTask));
    for (const std::string* program : {&options.sweepProgram, &options.engine})
        if (Has_Control_Character(*program))
            problems.push_back(*program + ": the program's path holds a control character");
    return problems;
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
    const std::string dir = fs::absolute(folder).lexically_normal().string();
    if (const std::vector<std::string> problems = Script_Problems(dir, options);
        !problems.empty()) {
        for (const std::string& problem : problems)
            std::fprintf(stderr, "lakelight-sweep: %s\n", Printable_Text(problem).c_str());
        return 1;
    }
    const SlurmJob job = Slurm_Job(manifest, folder, options);
    if (job.tasks == 0) {
        std::printf("every point of %s is complete: nothing to submit\n",
                    Printable_Text(folder).c_str());
        return 0;
    }
    const fs::path slurm = fs::path(dir) / "slurm";
    if (::mkdir(slurm.c_str(), 0777) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "lakelight-sweep: %s: cannot make the folder: %s\n",
                     Printable_Text(slurm.string()).c_str(), std::strerror(errno));
        return 1;
    }
    const int folderFd = Open_Folder_At(dir, "slurm");
    if (folderFd < 0) {
        std::fprintf(stderr, "lakelight-sweep: %s: cannot open the folder: %s\n",
                     Printable_Text(slurm.string()).c_str(),
                     errno == ELOOP || errno == ENOTDIR ? "not a folder" : std::strerror(errno));
        return 1;
    }
    // A script half written by a submission killed by SIGKILL.
    Remove_Temporaries_At(folderFd, [](std::string_view name) { return name == "job.sh"; });
    const fs::path script = slurm / "job.sh";
    if (!Write_File_At(folderFd, "job.sh", job.script) ||
        ::fchmodat(folderFd, "job.sh", 0755, 0) != 0) {
        std::fprintf(stderr, "lakelight-sweep: %s: cannot write: %s\n",
                     Printable_Text(script.string()).c_str(), std::strerror(errno));
        ::close(folderFd);
        return 1;
    }
    std::vector<std::string> command = {"sbatch", "--parsable"};
    if (options.wait) command.push_back("--wait");
    command.push_back(script.string());
    // With --wait sbatch prints the id at once and returns when the job ends.
    const ProgramRun run = Run_Program(command);
    const std::string id = First_Line(run.output).substr(0, First_Line(run.output).find(';'));
    if (run.status < 0 || !All_Digits(id)) {
        std::fprintf(stderr, "lakelight-sweep: sbatch did not submit %s: %s\n",
                     Printable_Text(script.string()).c_str(),
                     First_Line(run.output).empty()
                         ? "no answer"
                         : Printable_Text(First_Line(run.output)).c_str());
        ::close(folderFd);
        return 1;
    }
    const int jobs = ::openat(folderFd, "jobs.txt",
                              O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    const std::string line = id + "\n";
    const bool kept =
        jobs >= 0 && ::write(jobs, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    const int error = errno;
    if (jobs >= 0) ::close(jobs);
    ::close(folderFd);
    std::printf("submitted job %s: %lld array tasks of up to %lld points; script %s\n", id.c_str(),
                job.tasks, job.blockSize, Printable_Text(script.string()).c_str());
    if (!kept) {
        std::fprintf(stderr, "lakelight-sweep: %s/jobs.txt: cannot keep the job's id: %s\n",
                     Printable_Text(slurm.string()).c_str(), std::strerror(error));
        return 1;
    }
    if (options.wait && run.status != 0) {
        std::fprintf(stderr, "lakelight-sweep: job %s ended with a failed task (see status)\n",
                     id.c_str());
        return 1;
    }
    return 0;
}

StatusReport Status_Report(const Manifest& manifest, const std::string& folder) {
    StatusReport report;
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

    constexpr std::size_t jobsBytes = 1 << 20;
    const std::string jobsFile = (fs::path(folder) / "slurm" / "jobs.txt").string();
    std::istringstream jobs(Read_Record(jobsFile, jobsBytes).value_or(""));
    long line = 0;
    for (std::string id; std::getline(jobs, id);) {
        ++line;
        if (id.empty()) continue;
        if (!All_Digits(id)) {
            report.problems.push_back(jobsFile + ":" + std::to_string(line) +
                                      ": job: expected the id of a submitted job, found \"" +
                                      id.substr(0, 100) + "\"");
            continue;
        }
        const ProgramRun queueRun = Run_Program({"squeue", "-h", "-r", "-j", id, "-o", "%T"});
        const int queueStatus = queueRun.status;
        const std::string& queue = queueRun.output;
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
        const ProgramRun accountRun =
            Run_Program({"sacct", "-n", "-X", "-P", "-j", id, "-o", "State"});
        const int accountStatus = accountRun.status;
        const std::string& account = accountRun.output;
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
    report.text = s.str();
    return report;
}
