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
#include <fstream>
#include <iostream>
#include <map>

#include "core/whole_file.h"
#include "sweep/sweep.h"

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
    std::chrono::steady_clock::time_point start;
};

void Write_Line(const fs::path& path, const std::string& line) {
    Write_Whole_File(path.string(), line + "\n");
}

// The one-line reason of a failed run: the program's first line on standard error, else
// how it ended.
std::string Failure_Reason(const fs::path& point, const std::string& program, int waitStatus) {
    std::ifstream err(point / "run.err");
    for (std::string line; std::getline(err, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        const std::size_t cr = line.rfind('\r');  // a progress line redrawn in place
        if (cr != std::string::npos) line = line.substr(cr + 1);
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
        std::vector<long long> queue;
        for (long long i = std::max<long long>(0, options_.first); i <= last; ++i) {
            if (Point_Status(manifest_, folder_, i).state == PointState::Done)
                ++summary_.skipped;
            else
                queue.push_back(i);
        }
        summary_.done = summary_.skipped;
        total_ = summary_.skipped + static_cast<long long>(queue.size());
        start_ = std::chrono::steady_clock::now();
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
        Draw_Progress(true);
        return summary_;
    }

private:
    // Starts point `index` in slot `slot`; false when another runner holds the point.
    bool Start(long long index, int slot) {
        const fs::path point = fs::path(folder_) / manifest_.Folder(index);
        const int lock = ::open((point / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
            if (lock >= 0) ::close(lock);
            ++elsewhere_;
            return false;
        }
        if (Point_Status(manifest_, folder_, index).state == PointState::Done) {
            // Finished by another runner since the queue was made.
            ::close(lock);
            ++summary_.done;
            return false;
        }
        std::error_code ignored;
        fs::remove(point / "failed.txt", ignored);
        fs::remove(point / "done.txt", ignored);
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
            if (::chdir(point.c_str()) != 0) _exit(127);
            const int out = ::open("run.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open("run.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || out < 0 || err < 0) _exit(127);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            execv(argv[0], argv.data());
            std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(errno));
            _exit(127);
        }
        if (pid < 0) {
            ::close(lock);
            Write_Line(point / "failed.txt",
                       "cannot start " + program_ + ": " + std::strerror(errno));
            ++summary_.failed;
            return false;
        }
        running_[pid] = Running{index, slot, lock, std::chrono::steady_clock::now()};
        return true;
    }

    void Finish(const Running& run, int status) {
        const fs::path point = fs::path(folder_) / manifest_.Folder(run.index);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - run.start).count();
        const bool exited = WIFEXITED(status);
        const int code = exited ? WEXITSTATUS(status) : -1;
        const bool succeeded =
            exited && (manifest_.kind == SweepKind::Mode ? code == engineWritten : code == 0);
        if (succeeded && Point_Status(manifest_, folder_, run.index).state == PointState::Done) {
            char text[64];
            std::snprintf(text, sizeof text, "%.6f", seconds);
            Write_Line(point / "done.txt", std::string(text) + " seconds");
            ++summary_.done;
        } else {
            Write_Line(point / "failed.txt", Failure_Reason(point, programName_, status));
            ++summary_.failed;
        }
        ++finishedHere_;
        ::close(run.lock);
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
