// The files lakelight-sweep makes and reads for itself, and the text it shows.
//
// A sweep's folder may be shared (a cluster's filesystem, a group's project folder), so a
// name planted in it must not make the tool write elsewhere: every file the tool creates
// is opened without following a symbolic link at its last part (O_NOFOLLOW), the folders
// of the points are entered one part at a time in the same way, and a file is written
// whole under an unpredictable temporary name, created exclusively (O_EXCL), and renamed
// over its name. The records the tool reads back (done.txt, failed.txt, slurm/jobs.txt)
// are read the same way and only up to a size, so that a planted link or a huge file
// does not make it read or show another file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/folder_at.h"        // the points' folders, entered part by part
#include "core/temporary_files.h"  // the temporaries a writer killed by SIGKILL leaves

// A name of a file inside one folder: not empty, not "." or "..", no '/', no control
// character.
bool Is_Plain_Name(std::string_view name);

// A scene key: bare TOML keys (letters, digits, '_' and '-') joined by single dots, as
// "sunElevation" or "sun.elevation".
bool Is_Scene_Key(std::string_view key);

// Whether the text holds a control character (below 0x20, or DEL).
bool Has_Control_Character(std::string_view text);

// Writes `text` as the file `name` in the open folder `folder`: a temporary file
// "." + name + ".XXXXXX" made exclusively beside it, written, closed and renamed over the
// name. Returns false (errno set, the temporary file removed) when any step fails.
bool Write_File_At(int folder, const std::string& name, std::string_view text);

// Makes `name` in `folder` a new empty file opened for writing: whatever is there by that
// name (a file, a planted link) is unlinked first and the file is created exclusively, so
// that nothing it pointed to is touched. Returns the descriptor (close-on-exec unless
// `inherit`), or -1 with errno set. Only async-signal-safe calls: usable after fork.
int Create_Fresh_At(int folder, const char* name, bool inherit);

// The start of the regular file `name` in `folder` (up to `limit` bytes), not followed
// when it is a link; nothing when it is not there or not a regular file.
std::optional<std::string> Read_Record_At(int folder, const std::string& name, std::size_t limit);
std::optional<std::string> Read_Record(const std::string& path, std::size_t limit);

// Runs `argv` (argv[0] looked up on PATH) without a shell, standard input from /dev/null;
// its standard output and error together, and its exit status (-1 when it could not run or
// did not exit).
struct ProgramRun {
    int status = -1;
    std::string output;
};
ProgramRun Run_Program(const std::vector<std::string>& argv);
