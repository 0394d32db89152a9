// Reading a file that a user names (a scene, a spectrum's CSV file, a mode H result).
//
// Only a regular file is read, and only when its bytes and what reading them makes fit this
// run's memory: a device (/dev/zero), a FIFO, a socket or a folder named in a scene is
// refused at once, before a byte is read, instead of blocking the run or filling its memory.
// The file is opened without blocking (a FIFO with no writer would block the open itself)
// and looked at through the open descriptor, so that what is checked is what is read. Every
// refusal names the file's absolute path and the system's reason, in the form
//
//     cannot read /home/me/lake/data/x.csv (No such file or directory)
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

// What the readers of a file's text make of it beside the text itself (the text's copy in a
// stream, the value texts of a number table with their lines), as a multiple of its bytes:
// a file is read only when this many times its size fits this run's memory.
inline constexpr std::size_t inputReadingFactor = 8;

// The whole text of `file` into `text`; the problem ("cannot read <absolute path>
// (<reason>)") when it is not a regular file, cannot be opened or read, or is too large.
std::optional<std::string> Read_Input_File(const std::filesystem::path& file, std::string& text);

// The same for a run that can have `memoryBytes` of memory (the tests' small machine).
std::optional<std::string> Read_Input_File(const std::filesystem::path& file, std::string& text,
                                           std::size_t memoryBytes);

// The path as the problems name it: absolute, with "." and ".." parts taken out.
std::string Shown_Path(const std::filesystem::path& file);
