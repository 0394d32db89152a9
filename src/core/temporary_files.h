// The temporary files of the result being written, and the signals that end a run.
//
// A file is written to a temporary file "." + name + ".XXXXXX" beside it and renamed over
// it once complete (whole_file.h). When SIGINT, SIGTERM or SIGHUP ends the run while
// such a file exists, the signal's handler removes it and the signal then ends the run as
// it would have (the same status to the caller). The handler removes only the files this
// run created: it keeps their names in static buffers together with their device and
// inode, and removes a name only while it still is that file, so that a file of the same
// name made by another run in the same folder is never touched. SIGXFSZ is ignored, so that
// a write beyond the file size limit fails as a write (and is reported) instead of ending
// the run with the temporary file left behind. A signal that was ignored when the run
// started (SIGHUP under nohup) stays ignored.
//
// SIGKILL cannot be caught: a run killed by it may leave its temporary file, never a
// half-written result. Such a file is recognised by its name (a dot, the result's name, a
// dot and six characters) and by its owner no longer running.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Creates the temporary file of the mkstemp pattern `name` (".out.txt.XXXXXX", which
// receives the file's name) and records it for the handlers, which it installs on first
// use. Returns the open descriptor, or -1 with errno set.
int Create_Temporary_File(std::string& name);

// The temporary file `name` is no longer this run's to remove: it was renamed over its
// result. Call right after the rename.
void Forget_Temporary_File(const std::string& name);

// Removes the temporary file `name` and forgets it; errno is left as it was.
void Remove_Temporary_File(const std::string& name);

// Whether `name` is a temporary file of one of the names that `owns` accepts, as this
// project names them: "." + that name + "." + six letters or digits.
template <class Owns>
bool Is_Temporary_Of(std::string_view name, const Owns& owns) {
    if (name.size() < 9 || name[0] != '.' || name[name.size() - 7] != '.') return false;
    for (std::size_t i = name.size() - 6; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return owns(name.substr(1, name.size() - 8));
}

// The names of the entries of the open folder (without "." and "..").
std::vector<std::string> Folder_Names(int folder);
bool Unlink_At(int folder, const std::string& name);  // true when it is gone

// Removes from the open folder `folder` the temporary files (as above) of the names that
// `owns` accepts: those a writer killed by SIGKILL leaves behind. Returns how many.
template <class Owns>
int Remove_Temporaries_At(int folder, const Owns& owns) {
    int removed = 0;
    for (const std::string& name : Folder_Names(folder))
        if (Is_Temporary_Of(name, owns) && Unlink_At(folder, name)) ++removed;
    return removed;
}
