// The render worker of the explorer and the child processes it runs.
#include "explore/explore_render.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <fstream>
#include <sstream>

#include "core/whole_file.h"
#include "explore/explore_scene.h"
#include "view/view_run.h"
#include "view/view_scene.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

enum class ChildEnd { Exited, Ended, NotStarted };
struct ChildOutcome {
    ChildEnd end = ChildEnd::NotStarted;
    int status = 0;  // the exit status when it exited
};

// Runs `arguments` (the program first) with its standard error into `log`, in a process group
// of its own (the terminal's Ctrl-C reaches the explorer, which ends it) and with the signals
// as a fresh process has them; kills the group as soon as `cancelled` says so.
ChildOutcome Run_Child(const std::vector<std::string>& arguments, const fs::path& log,
                       const std::function<bool()>& cancelled) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The server's sockets are open without close-on-exec: the child keeps none of them, so
    // that it holds no connection open should the explorer end before it.
    posix_spawn_file_actions_addclosefrom_np(&files, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGPIPE, SIGHUP}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes,
        static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP));
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, arguments[0].c_str(), &files, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    ChildOutcome outcome;
    if (spawned != 0) return outcome;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            outcome.end = WIFEXITED(status) ? ChildEnd::Exited : ChildEnd::Ended;
            outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
            return outcome;
        }
        if (done < 0 && errno != EINTR) return {ChildEnd::Ended, 0};
        if (cancelled()) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return {ChildEnd::Ended, 0};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The lines a child wrote on its standard error, without their line ends.
std::vector<std::string> Log_Lines(const fs::path& log) {
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

double Seconds_Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

const char* Stage_Name(RenderStage stage) {
    switch (stage) {
        case RenderStage::Checking: return "checking";
        case RenderStage::Preview: return "preview";
        case RenderStage::Full: return "full";
        case RenderStage::Done: return "done";
        case RenderStage::Refused: return "refused";
        case RenderStage::Failed: return "failed";
        case RenderStage::Superseded: return "superseded";
    }
    return "";
}

std::optional<RenderFile> Render_File_Named(std::string_view name) {
    static const std::pair<std::string_view, RenderFile> names[] = {
        {"scene.toml", RenderFile::Scene},
        {"preview.png", RenderFile::PreviewPicture},
        {"preview.json", RenderFile::PreviewSummary},
        {"preview-plan.png", RenderFile::PreviewPlan},
        {"view.png", RenderFile::Picture},
        {"view.json", RenderFile::Summary},
        {"plan.png", RenderFile::Plan},
    };
    for (const auto& [n, file] : names)
        if (n == name) return file;
    return std::nullopt;
}

Renderer::Renderer(RenderSetup setup) : setup_(std::move(setup)) {
    worker_ = std::thread([this] { Work(); });
}

Renderer::~Renderer() {
    Stop();
}

void Renderer::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

fs::path Renderer::Folder(long id) const {
    return setup_.folder / std::to_string(id);
}

long Renderer::Submit(std::string stateText, std::vector<ProblemLine> problems) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto last = statuses_.find(lastId_);
    if (problems.empty() && last != statuses_.end() && stateText == lastText_ &&
        last->second.stage != RenderStage::Superseded)
        return lastId_;
    const long id = ++lastId_;
    lastText_ = stateText;
    RenderStatus status;
    status.id = id;
    if (pendingId_ != 0) statuses_[pendingId_].stage = RenderStage::Superseded;
    pendingId_ = 0;
    if (!problems.empty()) {
        status.stage = RenderStage::Refused;
        status.problems = std::move(problems);
    } else {
        pendingId_ = id;
        pendingText_ = std::move(stateText);
    }
    statuses_[id] = std::move(status);
    // Keeps the statuses of the last hundred states.
    while (statuses_.size() > 100) statuses_.erase(statuses_.begin());
    wake_.notify_all();
    return id;
}

std::optional<RenderStatus> Renderer::Status(long id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = statuses_.find(id);
    if (found == statuses_.end()) return std::nullopt;
    return found->second;
}

std::optional<fs::path> Renderer::File(long id, RenderFile file) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = statuses_.find(id);
    if (found == statuses_.end()) return std::nullopt;
    const RenderStatus& s = found->second;
    const fs::path folder = Folder(id);
    switch (file) {
        case RenderFile::Scene:
            if (s.stage == RenderStage::Refused || s.stage == RenderStage::Superseded)
                return std::nullopt;
            return folder / "scene.toml";
        case RenderFile::PreviewPicture:
            return s.previewReady ? std::optional(folder / "preview" / "view.png") : std::nullopt;
        case RenderFile::PreviewSummary:
            return s.previewReady ? std::optional(folder / "preview" / "view.json") : std::nullopt;
        case RenderFile::PreviewPlan:
            return s.previewReady ? std::optional(folder / "preview" / "plan.png") : std::nullopt;
        case RenderFile::Picture:
            return s.fullReady ? std::optional(folder / "full" / "view.png") : std::nullopt;
        case RenderFile::Summary:
            return s.fullReady ? std::optional(folder / "full" / "view.json") : std::nullopt;
        case RenderFile::Plan:
            return s.fullReady ? std::optional(folder / "full" / "plan.png") : std::nullopt;
    }
    return std::nullopt;
}

bool Renderer::Superseded(long id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_ || lastId_ > id;
}

void Renderer::Update(long id, const std::function<void(RenderStatus&)>& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = statuses_.find(id);
    if (found != statuses_.end()) change(found->second);
}

void Renderer::Work() {
    for (;;) {
        long id = 0;
        std::string text;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || pendingId_ != 0; });
            if (stopping_) return;
            id = pendingId_;
            text = std::move(pendingText_);
            pendingId_ = 0;
        }
        Run(id, text);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto found = statuses_.find(id);
            if (found != statuses_.end() && found->second.fullReady) shownId_ = id;
        }
        Remove_Old_Folders(id);
    }
}

void Renderer::Remove_Old_Folders(long finished) {
    long keep = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        keep = shownId_;
        // The files of a state are handed out no longer once its folder goes.
        for (auto& [id, status] : statuses_)
            if (id != keep && id <= finished) status.previewReady = status.fullReady = false;
    }
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(setup_.folder, error)) {
        const std::string name = entry.path().filename().string();
        long id = 0;
        const auto [end, failed] = std::from_chars(name.data(), name.data() + name.size(), id);
        if (failed != std::errc() || end != name.data() + name.size()) continue;
        if (id != keep && id <= finished) fs::remove_all(entry.path(), error);
    }
}

void Renderer::Run(long id, const std::string& stateText) {
    const auto superseded = [this, id] { return Superseded(id); };
    const auto set_stage = [this, id](RenderStage stage) {
        Update(id, [stage](RenderStatus& s) { s.stage = stage; });
    };

    // The view's own checks first, with its own problem lines; its plan of the full picture
    // gives the preview's sampling.
    const ViewSceneRead read = Read_View_Scene(stateText, setup_.shownAs);
    std::vector<SceneProblem> problems = read.problems;
    const std::unique_ptr<ViewResult> planned = std::make_unique<ViewResult>();
    if (read.scene && problems.empty()) Plan_View(*read.scene, *planned, problems);
    if (!problems.empty()) {
        Update(id, [&](RenderStatus& s) {
            s.stage = RenderStage::Refused;
            for (const SceneProblem& p : problems)
                s.problems.push_back({p.key, View_Problem_Line(setup_.shownAs, p)});
        });
        return;
    }

    const fs::path folder = Folder(id);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error ||
        Write_Whole_File((folder / "scene.toml").string(), stateText) != WriteOutcome::Written ||
        Write_Whole_File((folder / "preview.toml").string(),
                         Covered_Preview_Scene_Text(stateText, planned->sampling.pixelsPerUnit,
                                                    setup_.shownAs)) != WriteOutcome::Written) {
        Update(id, [&](RenderStatus& s) {
            s.stage = RenderStage::Failed;
            s.problems.push_back({"", "lakelight-explore: cannot write into " + folder.string()});
        });
        return;
    }
    struct Pass {
        RenderStage stage;
        const char *scene, *output, *log;
    };
    for (const Pass& pass : {Pass{RenderStage::Preview, "preview.toml", "preview", "preview.log"},
                             Pass{RenderStage::Full, "scene.toml", "full", "full.log"}}) {
        if (superseded()) {
            set_stage(RenderStage::Superseded);
            return;
        }
        set_stage(pass.stage);
        const Clock::time_point start = Clock::now();
        const ChildOutcome outcome =
            Run_Child({setup_.viewProgram.string(), (folder / pass.scene).string(), "-o",
                       (folder / pass.output).string()},
                      folder / pass.log, superseded);
        const double seconds = Seconds_Since(start);
        if (superseded()) {
            set_stage(RenderStage::Superseded);
            return;
        }
        // A picture the view wrote while it ended with status 1 is shown with what the view
        // said; any other failure ends the state.
        const bool written = outcome.end == ChildEnd::Exited &&
                             fs::exists(folder / pass.output / "view.json", error);
        const std::vector<std::string> lines = Log_Lines(folder / pass.log);
        Update(id, [&](RenderStatus& s) {
            if (pass.stage == RenderStage::Preview) {
                s.previewReady = written;
                s.previewSeconds = seconds;
            } else {
                s.fullReady = written;
                s.fullSeconds = seconds;
                s.stage = written ? RenderStage::Done : RenderStage::Failed;
            }
            if (written && outcome.status != 0 && !lines.empty()) s.message = lines.back();
            if (!written && pass.stage == RenderStage::Full) {
                for (const std::string& line : lines) s.problems.push_back({"", line});
                if (outcome.end == ChildEnd::NotStarted)
                    s.problems.push_back(
                        {"", "lakelight-explore: cannot start " + setup_.viewProgram.string()});
                else if (lines.empty())
                    s.problems.push_back({"", "lakelight-view ended without a picture"});
            }
        });
    }
}
