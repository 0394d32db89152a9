// The explorer's renders: one state at a time, checked first as the view checks it, then its
// preview and its full picture, each by lakelight-view in a child process of its own. A newer
// state ends the render in progress at once (the child is killed), and a fault of a render
// cannot reach the server. Every file lives in a numbered folder of the explorer's own
// temporary folder; the folders of renders no longer shown are removed.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

enum class RenderStage { Checking, Preview, Full, Done, Refused, Failed, Superseded };
const char* Stage_Name(RenderStage stage);

// One line of a refusal: the scene key it names (empty for none) and the line as the view
// prints it ("scene.toml:21: water.phytoplankton.chlorophyll: expected ...").
struct ProblemLine {
    std::string key;
    std::string line;
};

struct RenderStatus {
    long id = 0;
    RenderStage stage = RenderStage::Checking;
    bool previewReady = false, fullReady = false;
    double previewSeconds = 0, fullSeconds = 0;  // wall time of each child
    std::vector<ProblemLine> problems;
    std::string message;  // what the view said about a picture it wrote but did not finish
};

// The files of a render that the server hands out, by the names it hands them out under.
enum class RenderFile {
    Scene,
    PreviewPicture,
    PreviewSummary,
    PreviewPlan,
    Picture,
    Summary,
    Plan
};
std::optional<RenderFile> Render_File_Named(std::string_view name);

struct RenderSetup {
    std::filesystem::path viewProgram;  // lakelight-view
    std::filesystem::path folder;       // the explorer's temporary folder
    std::string shownAs;                // the scene's name in problem lines
};

class Renderer {
public:
    explicit Renderer(RenderSetup setup);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Queues the state whose scene text is `stateText`, ending whatever runs; `problems` are
    // refusals found before (then nothing is rendered). Returns its id: that of the last state
    // when its text is the same and it was not superseded.
    long Submit(std::string stateText, std::vector<ProblemLine> problems = {});
    std::optional<RenderStatus> Status(long id) const;
    // The path of a file of render `id`, once it is there.
    std::optional<std::filesystem::path> File(long id, RenderFile file) const;
    // Ends the render in progress and the worker; idempotent.
    void Stop();

private:
    void Work();
    void Run(long id, const std::string& stateText);
    bool Superseded(long id) const;  // a newer state came, or the renderer stops
    void Update(long id, const std::function<void(RenderStatus&)>& change);
    void Remove_Old_Folders(long finished);
    std::filesystem::path Folder(long id) const;

    RenderSetup setup_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<long, RenderStatus> statuses_;
    long lastId_ = 0;
    long pendingId_ = 0;  // the state waiting to start, 0 when none
    std::string pendingText_;
    std::string lastText_;  // the scene text of state lastId_
    long shownId_ = 0;      // the last render whose full picture is there
    bool stopping_ = false;
    std::thread worker_;
};
