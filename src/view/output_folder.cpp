// The output folder of lakelight-view: its lock, and the temporaries a killed run left there.
#include "view/output_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "core/folder_at.h"
#include "core/layout.h"
#include "core/temporary_files.h"
#include "view/view_run.h"

namespace {

// What the view writes into the folder itself (Run_View).
bool Is_View_Output(std::string_view name) {
    if (name == "view.png" || name == "plan.png" || name == "view.json") return true;
    // --exr and --spectra.
    if (name == "view.exr" || name == "plan.exr" || name == "spectra.nc" || name == "spectrum.png")
        return true;
    for (const char* contribution : contributionNames)
        if (name == std::string(contribution) + ".png") return true;
    return false;
}

// What --keep writes into keep/<stage>: the parameter file and the result files of the
// stage's mode (the stage's first letter: "T", "B", "S-red").
bool Is_Stage_File(const Layout& layout, std::string_view name) {
    if (name == layout.paramFile) return true;
    for (const ResultFileLayout& file : layout.result.files)
        if (name == file.name) return true;
    return false;
}

}  // namespace

OutputFolderLock::~OutputFolderLock() {
    // Closing the descriptor gives the lock back.
    if (lock_ >= 0) ::close(lock_);
    if (folder_ >= 0) ::close(folder_);
}

std::optional<std::string> OutputFolderLock::Lock(const std::string& folder) {
    const std::string lockPath = (std::filesystem::path(folder) / outputLockName).string();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0)
        return folder + ": cannot open the output folder (" +
               (error ? error.message() : std::string(std::strerror(errno))) + ")";
    lock_ = ::openat(folder_, outputLockName,
                     O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (lock_ < 0)
        return lockPath + ": cannot open the output folder's lock (" +
               (errno == ELOOP ? std::string("a symbolic link, not followed; remove it")
                               : std::string(std::strerror(errno))) +
               ")";
    struct stat info {};
    if (::fstat(lock_, &info) != 0 || !S_ISREG(info.st_mode))
        return lockPath + ": cannot open the output folder's lock (not a regular file; remove it)";
    if (::flock(lock_, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK
                   ? folder + ": another lakelight-view is writing into this folder (it holds " +
                         lockPath + "); wait for it to end, or give another -o"
                   : lockPath + ": cannot lock the output folder (" + std::strerror(errno) + ")";
    return std::nullopt;
}

int OutputFolderLock::Remove_Stale_Temporaries() const {
    int removed = Remove_Temporaries_At(folder_, Is_View_Output);
    const int keep = Open_Folder_Below(folder_, "keep");
    if (keep < 0) return removed;
    for (const std::string& stage : Folder_Names(keep)) {
        const Layout* layout = stage.empty() ? nullptr : Layout_Of(stage[0]);
        if (layout == nullptr) continue;
        const int stageFolder = Open_Folder_Below(keep, stage.c_str());
        if (stageFolder < 0) continue;
        removed += Remove_Temporaries_At(
            stageFolder, [&](std::string_view name) { return Is_Stage_File(*layout, name); });
        ::close(stageFolder);
    }
    ::close(keep);
    return removed;
}
