// The folder lakelight-view writes into (-o): one run at a time, and no leftovers of a run
// that was killed.
//
// A run locks the folder before it writes: an exclusive flock on the file
// ".lakelight-view.lock" in it, made if it is not there and opened without following a
// symbolic link (a link planted at that name is refused, never followed). The lock is held
// until the run ends, its descriptor closed by the system whatever the end, so a run killed
// by SIGKILL leaves no lock behind; the file itself stays, so that every run locks the same
// file. A second run into the folder while one holds the lock is refused before it writes
// anything. Holding the lock, a run removes the temporary files of the view's own outputs
// that a run killed by SIGKILL left (whole_file.h names them "." + name + "." + six
// letters or digits): no other run can be writing them. A run refused once it holds the lock
// removes what Lock made (the lock file, and the folders when they are empty), so that the
// folder is left as it was.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The name of the lock file in the output folder.
inline constexpr const char* outputLockName = ".lakelight-view.lock";

class OutputFolderLock {
public:
    OutputFolderLock() = default;
    OutputFolderLock(const OutputFolderLock&) = delete;
    OutputFolderLock& operator=(const OutputFolderLock&) = delete;
    ~OutputFolderLock();

    // Makes the folder (and its parents) when it is not there and locks it. Returns the
    // problem, one line naming the folder as `folder` gives it, when it cannot be locked:
    // another run holds the lock, the lock's name is a link or no regular file, or the
    // folder cannot be made or opened.
    std::optional<std::string> Lock(const std::string& folder);

    // Removes, in the locked folder and in its keep/<stage> folders, the temporary files of
    // the outputs a view writes there; returns how many.
    int Remove_Stale_Temporaries() const;

    // For a run refused once Lock was called: removes the lock file when Lock made it (while the
    // lock is held, and only while the name is still that file), gives the lock back, and removes
    // the folders Lock made, the deepest first, each only when it is empty.
    void Remove_What_Lock_Made();

private:
    void Close();

    int folder_ = -1;
    int lock_ = -1;
    bool madeLock_ = false;
    std::vector<std::string> madeFolders_;  // the deepest first
};
