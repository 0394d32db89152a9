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
#include <vector>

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

// The folders of `folder` that are not there: the folder itself and the missing parents
// above it, the deepest first.
std::vector<std::string> Missing_Folders(const std::string& folder) {
    std::vector<std::string> missing;
    std::error_code error;
    for (std::filesystem::path path = std::filesystem::path(folder).lexically_normal();
         !path.empty() && path.has_relative_path(); path = path.parent_path()) {
        if (path.filename().empty()) continue;  // "out/" names out
        if (std::filesystem::symlink_status(path, error).type() !=
            std::filesystem::file_type::not_found)
            break;
        missing.push_back(path.string());
    }
    return missing;
}

// Whether `name` in `folder` is still the open file `fd`.
bool Still_Named(int folder, const char* name, int fd) {
    struct stat open {
    }, named{};
    return ::fstat(fd, &open) == 0 && ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace

OutputFolderLock::~OutputFolderLock() {
    Close();
}

void OutputFolderLock::Close() {
    // Closing the descriptor gives the lock back.
    if (lock_ >= 0) ::close(lock_);
    if (folder_ >= 0) ::close(folder_);
    lock_ = folder_ = -1;
}

std::optional<std::string> OutputFolderLock::Lock(const std::string& folder) {
    const std::string lockPath = (std::filesystem::path(folder) / outputLockName).string();
    std::error_code error;
    madeFolders_ = Missing_Folders(folder);
    std::filesystem::create_directories(folder, error);
    folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0)
        return folder + ": cannot open the output folder (" +
               (error ? error.message() : std::string(std::strerror(errno))) + ")";
    // A run refused after the lock removes the lock file it made: a lock taken on a file no
    // longer at the name is taken again on the one that is.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (lock_ >= 0) ::close(lock_);
        // Made here when it is not there (a link at the name is no file made here).
        constexpr int lockFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        lock_ = ::openat(folder_, outputLockName, lockFlags | O_CREAT | O_EXCL, 0644);
        madeLock_ = lock_ >= 0;
        if (lock_ < 0 && errno == EEXIST) lock_ = ::openat(folder_, outputLockName, lockFlags);
        if (lock_ < 0)
            return lockPath + ": cannot open the output folder's lock (" +
                   (errno == ELOOP ? std::string("a symbolic link, not followed; remove it")
                                   : std::string(std::strerror(errno))) +
                   ")";
        struct stat info {};
        if (::fstat(lock_, &info) != 0 || !S_ISREG(info.st_mode))
            return lockPath +
                   ": cannot open the output folder's lock (not a regular file; remove it)";
        if (::flock(lock_, LOCK_EX | LOCK_NB) != 0)
            return errno == EWOULDBLOCK
                       ? folder +
                             ": another lakelight-view is writing into this folder (it holds " +
                             lockPath + "); wait for it to end, or give another -o"
                       : lockPath + ": cannot lock the output folder (" + std::strerror(errno) +
                             ")";
        if (Still_Named(folder_, outputLockName, lock_)) return std::nullopt;
    }
    return lockPath + ": cannot lock the output folder (its file was replaced again and again)";
}

void OutputFolderLock::Remove_What_Lock_Made() {
    if (madeLock_ && lock_ >= 0 && Still_Named(folder_, outputLockName, lock_))
        ::unlinkat(folder_, outputLockName, 0);
    Close();
    for (const std::string& made : madeFolders_)
        if (::rmdir(made.c_str()) != 0) break;
    madeLock_ = false;
    madeFolders_.clear();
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
