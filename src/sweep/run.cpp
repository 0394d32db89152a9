// lakelight-sweep run: the points of a sweep on this machine, several at once.
//
// Each point runs as its own process in its own folder (`lakelight X`, or `lakelight-view`
// for a view sweep), its standard output and error kept there as run.out and run.err. The
// processes share the cores: with J points at once, each is pinned to its own 1/J of the
// cores this process may use, so the engine's threads (one per core it may run on) do not
// crowd each other. Results are the same bytes whatever the number of threads.
//
// A point's process dies with the runner (PR_SET_PDEATHSIG), so a killed sweep leaves no
// engine behind that could write into a folder while a resumed run works there; each
// point is locked (flock on its folder's "lock" file) while it runs, so that two runners on
// the same folder, such as the tasks of a job array, never run one point twice at once.
//
// A point's folder is entered without following a link (sweep_files.h), and its run.out
// and run.err are made anew, so that a link planted in their place is removed, never
// written through. A point is recorded done (done.txt) only when its program ended with the
// status of success and every file the point must hold is there; otherwise its reason goes
// to failed.txt. Temporary files that a run killed by SIGKILL left in a point's folder (the
// engine's, the view's or this tool's, named "." + name + ".XXXXXX") are removed when the
// point is locked by the next run, and the sweep folder's by every run.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <utility>

#include "sweep/json_numbers.h"
#include "sweep/sweep.h"
#include "sweep/sweep_files.h"

namespace fs = std::filesystem;

namespace {

constexpr int engineWritten = 1;  // the engine's status when it wrote its result

std::vector<int> Allowed_Cores() {
    std::vector<int> cores;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set)) cores.push_back(cpu);
    return cores;
}

struct Running {
    long long index = 0;
    int slot = 0;
    int lock = -1;
    int folder = -1;  // the point's folder, open
    std::chrono::steady_clock::time_point start;
};

// Whether a temporary file of `name` in a point's folder is one that a run of the point
// makes: its records, its scene and parameter file, its results, and a view's pictures and
// summary.
bool Point_Owns(const Manifest& manifest, std::string_view name) {
    for (const std::string& result : Required_Files(manifest))
        if (name == result) return true;
    if (name == "done.txt" || name == "failed.txt" || name == "scene.toml" ||
        (!manifest.parameterFile.empty() && name == manifest.parameterFile))
        return true;
    return manifest.kind == SweepKind::View && (name.ends_with(".png") || name.ends_with(".json"));
}

// The one-line reason of a failed run: a program that ended well but left a file missing
// says so; otherwise the program's first line on standard error, else how it ended.
std::string Failure_Reason(int point, const std::string& program, int waitStatus, bool succeeded,
                           const std::optional<std::string>& missing) {
    constexpr std::size_t errorBytes = 1 << 20, shownBytes = 1000;
    if (succeeded && missing)
        return program + " ended with status " + std::to_string(WEXITSTATUS(waitStatus)) +
               " but left no " + *missing;
    std::istringstream err(Read_Record_At(point, "run.err", errorBytes).value_or(""));
    for (std::string line; std::getline(err, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        const std::size_t cr = line.rfind('\r');  // a progress line redrawn in place
        if (cr != std::string::npos) line = line.substr(cr + 1);
        if (line.size() > shownBytes) line = line.substr(0, shownBytes) + "...";
        if (!line.empty()) return line;
    }
    if (WIFSIGNALED(waitStatus))
        return program + " was ended by signal " + std::to_string(WTERMSIG(waitStatus)) + " (" +
               strsignal(WTERMSIG(waitStatus)) + ")";
    return program + " ended with status " + std::to_string(WEXITSTATUS(waitStatus)) +
           " and wrote no result";
}

std::string Clock(double seconds) {
    const long long s = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

class SweepRunner {
public:
    SweepRunner(const Manifest& manifest, const std::string& folder, const RunOptions& options)
        : manifest_(manifest), folder_(folder), options_(options) {
        const std::vector<int> cores = Allowed_Cores();
        jobs_ = options.jobs > 0 ? options.jobs : std::max<int>(1, static_cast<int>(cores.size()));
        // Slot s runs on cores [s n / J, (s + 1) n / J) of the n this process may use; with
        // more points at once than cores there is no pinning.
        slotCores_.resize(static_cast<std::size_t>(jobs_));
        const std::size_t n = cores.size(), slots = static_cast<std::size_t>(jobs_);
        if (jobs_ > 1 && slots <= n)
            for (std::size_t s = 0; s < slots; ++s)
                slotCores_[s].assign(cores.begin() + static_cast<long>(s * n / slots),
                                     cores.begin() + static_cast<long>((s + 1) * n / slots));
        if (manifest.kind == SweepKind::Mode) {
            program_ = options.engine;
            arguments_ = {program_, std::string(1, manifest.mode)};
            programName_ = "lakelight " + std::string(1, manifest.mode);
        } else {
            program_ = options.viewProgram;
            arguments_ = {program_, "scene.toml", "-o", "."};
            programName_ = "lakelight-view";
        }
    }

    RunSummary Run() {
        const long long last = options_.last < 0
                                   ? manifest_.pointCount - 1
                                   : std::min(options_.last, manifest_.pointCount - 1);
        if (const int root = Open_Folder_At(folder_, ""); root >= 0) {
            Remove_Temporaries_At(root,
                                  [](std::string_view name) { return name == "manifest.toml"; });
            ::close(root);
        }
        std::vector<long long> queue;
        for (long long i = std::max<long long>(0, options_.first); i <= last; ++i) {
            if (Point_Status(manifest_, folder_, i).state == PointState::Done) {
                ++summary_.skipped;
                Tidy_Done_Point(i);
            } else {
                queue.push_back(i);
            }
        }
        summary_.done = summary_.skipped;
        total_ = summary_.skipped + static_cast<long long>(queue.size());
        start_ = std::chrono::steady_clock::now();
        if (manifest_.kind == SweepKind::View && manifest_.sharedExposure && !queue.empty() &&
            !Share_First_Exposure(queue))
            return summary_;
        Run_Queue(queue);
        Draw_Progress(true);
        return summary_;
    }

private:
    // The first point's exposure for every other point of the queue: the first point run
    // first (alone, on every core) when it is not done, or waited for while another runner
    // holds it, then its view.json read. False, every other point of the queue recorded
    // failed, when it has none.
    bool Share_First_Exposure(std::vector<long long>& queue) {
        // Alone, the first point may use every core.
        const std::vector<int> firstSlot = std::exchange(slotCores_[0], {});
        if (queue.front() == 0) {
            Run_Queue({0});
            queue.erase(queue.begin());
        } else if (Point_Status(manifest_, folder_, 0).state != PointState::Done) {
            Run_Queue({0});
        }
        slotCores_[0] = firstSlot;
        Wait_For_Point(0);
        const std::optional<double> exposure = First_Exposure();
        if (!exposure) {
            for (const long long index : queue) {
                const int point = Open_Folder_At(folder_, manifest_.Folder(index));
                Cannot_Start(index, point,
                             ": the first point (" + manifest_.Folder(0) +
                                 "), whose picture exposure every point takes, has no "
                                 "view.json: run it again first");
                if (point >= 0) ::close(point);
            }
            Draw_Progress(true);
            return false;
        }
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", *exposure);
        arguments_.insert(arguments_.end(), {"--exposure", text});
        return true;
    }

    // Waits while another runner holds point `index`.
    void Wait_For_Point(long long index) {
        const int point = Open_Folder_At(folder_, manifest_.Folder(index));
        if (point < 0) return;
        const int lock = ::openat(point, "lock", O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (lock >= 0) {
            while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
            }
            ::close(lock);
        }
        ::close(point);
    }

    // The exposure that the first point's view.json records, when it holds one.
    std::optional<double> First_Exposure() const {
        const int point = Open_Folder_At(folder_, manifest_.Folder(0));
        if (point < 0) return std::nullopt;
        const std::optional<std::string> json = Read_Record_At(point, "view.json", 1 << 24);
        ::close(point);
        if (!json) return std::nullopt;
        try {
            for (const auto& [name, value] : Json_Numbers(*json, "view.json"))
                if (name == "picture_exposure" && value > 0) return value;
        } catch (const SweepError&) {
        }
        return std::nullopt;
    }

    // Runs the points of `queue`, jobs_ at a time.
    void Run_Queue(const std::vector<long long>& queue) {
        std::vector<bool> slotBusy(static_cast<std::size_t>(jobs_), false);
        std::size_t next = 0;
        while (next < queue.size() || !running_.empty()) {
            while (next < queue.size() && static_cast<int>(running_.size()) < jobs_) {
                int slot = 0;
                while (slotBusy[static_cast<std::size_t>(slot)]) ++slot;
                if (Start(queue[next++], slot)) slotBusy[static_cast<std::size_t>(slot)] = true;
            }
            Draw_Progress(false);
            if (running_.empty()) continue;
            int status = 0;
            const pid_t pid = waitpid(-1, &status, 0);
            if (pid < 0) {
                if (errno == EINTR) continue;
                break;
            }
            const auto found = running_.find(pid);
            if (found == running_.end()) continue;
            slotBusy[static_cast<std::size_t>(found->second.slot)] = false;
            Finish(found->second, status);
            running_.erase(found);
        }
    }

    std::function<bool(std::string_view)> Owns() const {
        return [this](std::string_view name) { return Point_Owns(manifest_, name); };
    }

    // A done point's folder rid of the temporary files a killed run left, when no other
    // runner holds it.
    void Tidy_Done_Point(long long index) {
        const int point = Open_Folder_At(folder_, manifest_.Folder(index));
        if (point < 0) return;
        const int lock = ::openat(point, "lock", O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0)
            Remove_Temporaries_At(point, Owns());
        if (lock >= 0) ::close(lock);
        ::close(point);
    }

    // A point that cannot be started: its reason recorded in its folder, or told by the
    // summary when even that cannot be. (A folder that cannot be opened is the point's
    // status, Point_Status.)
    void Cannot_Start(long long index, int point, const std::string& reason) {
        const std::string line = manifest_.Folder(index) + reason;
        if (point >= 0 && !Write_File_At(point, "failed.txt", line + "\n"))
            summary_.problems.push_back(folder_ + "/" + line);
        ++summary_.failed;
    }

    // Starts point `index` in slot `slot`; false when another runner holds the point.
    bool Start(long long index, int slot) {
        const int point = Open_Folder_At(folder_, manifest_.Folder(index));
        if (point < 0) {
            Cannot_Start(
                index, -1,
                std::string(": cannot open the point's folder: ") +
                    (errno == ELOOP || errno == ENOTDIR ? "not a folder" : std::strerror(errno)));
            return false;
        }
        const int lock = ::openat(point, "lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (lock < 0) {
            Cannot_Start(index, point, std::string("/lock: cannot open: ") + std::strerror(errno));
            ::close(point);
            return false;
        }
        if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
            ::close(lock);
            ::close(point);
            ++elsewhere_;
            return false;
        }
        if (Point_Status(manifest_, folder_, index).state == PointState::Done) {
            // Finished by another runner since the queue was made.
            ::close(lock);
            ::close(point);
            ++summary_.done;
            return false;
        }
        Remove_Temporaries_At(point, Owns());
        Unlink_At(point, "failed.txt");
        Unlink_At(point, "done.txt");
        std::vector<char*> argv;
        for (std::string& argument : arguments_) argv.push_back(argument.data());
        argv.push_back(nullptr);
        const std::vector<int>& cores = slotCores_[static_cast<std::size_t>(slot)];
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127);
            if (!cores.empty()) {
                cpu_set_t set;
                CPU_ZERO(&set);
                for (const int cpu : cores) CPU_SET(cpu, &set);
                sched_setaffinity(0, sizeof(set), &set);
            }
            const int in = ::open("/dev/null", O_RDONLY);
            if (::fchdir(point) != 0) _exit(127);
            const int out = Create_Fresh_At(point, "run.out", false);
            const int err = Create_Fresh_At(point, "run.err", false);
            if (in < 0 || out < 0 || err < 0) _exit(127);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            execv(argv[0], argv.data());
            std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(errno));
            _exit(127);
        }
        if (pid < 0) {
            const int error = errno;
            ::close(lock);
            Write_File_At(point, "failed.txt",
                          "cannot start " + program_ + ": " + std::strerror(error) + "\n");
            ::close(point);
            ++summary_.failed;
            return false;
        }
        running_[pid] = Running{index, slot, lock, point, std::chrono::steady_clock::now()};
        return true;
    }

    void Finish(const Running& run, int status) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - run.start).count();
        const bool exited = WIFEXITED(status);
        const int code = exited ? WEXITSTATUS(status) : -1;
        const bool succeeded =
            exited && (manifest_.kind == SweepKind::Mode ? code == engineWritten : code == 0);
        const std::optional<std::string> missing = Missing_Result(manifest_, run.folder);
        char text[64];
        std::snprintf(text, sizeof text, "%.6f seconds\n", seconds);
        const bool recorded = succeeded && !missing && Write_File_At(run.folder, "done.txt", text);
        if (recorded) {
            ++summary_.done;
        } else {
            std::string reason =
                succeeded && !missing
                    ? "cannot record the point done: " + std::string(std::strerror(errno))
                    : Failure_Reason(run.folder, programName_, status, succeeded, missing);
            if (!Write_File_At(run.folder, "failed.txt", reason + "\n"))
                summary_.problems.push_back(
                    (fs::path(folder_) / manifest_.Folder(run.index) / "failed.txt").string() +
                    ": cannot record the failure (" + reason + "): " + std::strerror(errno));
            ++summary_.failed;
        }
        ++finishedHere_;
        ::close(run.lock);
        ::close(run.folder);
    }

    void Draw_Progress(bool last) {
        if (!options_.progress) return;
        const auto now = std::chrono::steady_clock::now();
        if (!last && now - drawn_ < std::chrono::milliseconds(250)) return;
        drawn_ = now;
        if (last) {
            std::cerr << "\r\033[K";
            return;
        }
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        const long long remaining = total_ - summary_.done - summary_.failed;
        std::string left = "time left unknown";
        if (finishedHere_ > 0)
            left = Clock(elapsed / static_cast<double>(finishedHere_) *
                         static_cast<double>(remaining)) +
                   " left";
        std::cerr << "\r\033[Klakelight-sweep: " << summary_.done << "/" << total_ << " done, "
                  << summary_.failed << " failed, " << running_.size() << " running, " << left
                  << std::flush;
    }

    const Manifest& manifest_;
    std::string folder_;
    RunOptions options_;
    int jobs_ = 1;
    std::vector<std::vector<int>> slotCores_;
    std::string program_, programName_;
    std::vector<std::string> arguments_;
    std::map<pid_t, Running> running_;
    RunSummary summary_;
    long long total_ = 0, finishedHere_ = 0, elsewhere_ = 0;
    std::chrono::steady_clock::time_point start_, drawn_;
};

}  // namespace

RunSummary Run_Sweep(const Manifest& manifest, const std::string& folder,
                     const RunOptions& options) {
    SweepRunner runner(manifest, folder, options);
    return runner.Run();
}
