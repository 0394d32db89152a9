// What lakelight-view does to its output folder when something stands in its way: links
// planted under keep/ are not followed, a file that cannot be written is named with the
// system's reason, and a run refused once it holds the folder's lock leaves the folder as
// it found it.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/layout.h"

#include "support/run_folder.h"
#include "support/view_scene.h"

namespace {

namespace fs = std::filesystem;

EngineRun Run_View_In(const RunFolder& folder, const std::vector<std::string>& args) {
    return Run_In(folder, args, "", LAKELIGHT_VIEW_BINARY);
}

// The names in the folder `path` (run folder relative), sorted.
std::vector<std::string> Names_In(const RunFolder& folder, const std::string& path) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder.File(path)))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A link planted at keep, at keep/T or at a stage's file is not followed: what it points to
// stays as it was. A folder's link refuses the run in one line; a file's link is replaced by
// the file.
TEST(ViewFolder, LinksPlantedUnderKeepAreNotFollowed) {
    const std::string paramFile = Layout_Of('T')->paramFile;
    const struct {
        const char* id;
        std::string planted;  // in out/, a link to the victim
        bool victimIsFolder;
        const char* message;  // empty: the run succeeds
    } cases[] = {
        {"keep", "keep", true,
         "lakelight-view: out/keep: cannot open the folder (a symbolic link, not followed; "
         "remove it)\n"},
        {"keep/T", "keep/T", true,
         "lakelight-view: out/keep/T: cannot open the folder (a symbolic link, not followed; "
         "remove it)\n"},
        {"the parameter file", "keep/T/" + paramFile, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        RunFolder folder;
        folder.Write("scene.toml", View_Scene_Text());
        fs::create_directories(fs::path(folder.File("out/" + c.planted)).parent_path());
        if (c.victimIsFolder)
            fs::create_directory(folder.File("victim"));
        else
            folder.Write("victim", "victim\n");
        fs::create_symlink(folder.File("victim"), folder.File("out/" + c.planted));
        const EngineRun run = Run_View_In(folder, {"scene.toml", "-o", "out", "--keep"});
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.status, *c.message ? 1 : 0);
        if (c.victimIsFolder) {
            EXPECT_TRUE(Names_In(folder, "victim").empty());
            EXPECT_TRUE(fs::is_symlink(folder.File("out/" + c.planted)));
        } else {
            EXPECT_EQ(folder.Read("victim"), "victim\n");
            EXPECT_FALSE(fs::is_symlink(folder.File("out/" + c.planted)));
            EXPECT_NE(folder.Read("out/" + c.planted), "victim\n");
        }
    }
}

// A run refused once it holds the lock (here its first picture cannot be written: the files
// it may write are limited to 256 bytes, a limit the run inherits) removes the lock file and
// the folders it made, and leaves what was there before.
TEST(ViewFolder, ARunRefusedAfterTheLockLeavesTheFolderAsItWas) {
    const struct {
        const char* id;
        const char* output;
        std::vector<std::string> before;  // the files in the folder before the run
    } cases[] = {
        {"no folder", "out", {}},
        {"no folder nor parent", "new/out", {}},
        {"a folder with a file", "out", {"out/notes.txt"}},
        {"a folder with an earlier run's lock",
         "out",
         {"out/.lakelight-view.lock", "out/notes.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        RunFolder folder;
        folder.Write("scene.toml", View_Scene_Text());
        if (!c.before.empty()) fs::create_directory(folder.File("out"));
        for (const std::string& name : c.before) folder.Write(name, "");
        const std::vector<std::string> names = folder.Names();
        rlimit limit{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
        const rlimit small{256, limit.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const EngineRun run = Run_View_In(folder, {"scene.toml", "-o", c.output});
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "lakelight-view: " + std::string(c.output) +
                               "/plan.png: cannot be written: File too large\n");
        EXPECT_EQ(folder.Names(), names);
        if (!c.before.empty()) {
            std::vector<std::string> inOut;
            for (const std::string& name : c.before) inOut.push_back(name.substr(4));
            EXPECT_EQ(Names_In(folder, "out"), inOut);
        }
    }
}

// A folder planted where an output goes: the run is refused in one line naming the file and
// the system's reason.
TEST(ViewFolder, AnOutputThatCannotBeWrittenIsNamedWithTheReason) {
    const Layout& sky = *Layout_Of('T');
    for (const std::string& planted : {std::string("view.json"), "keep/T/" + sky.paramFile,
                                       "keep/T/" + sky.result.files[0].name}) {
        SCOPED_TRACE(planted);
        RunFolder folder;
        folder.Write("scene.toml", View_Scene_Text());
        fs::create_directories(folder.File("out/" + planted));
        const EngineRun run = Run_View_In(folder, {"scene.toml", "-o", "out", "--keep"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "lakelight-view: out/" + planted + ": cannot write the file (" +
                               std::strerror(EISDIR) + ")\n");
    }
}

}  // namespace
