// Files that a user names, read only when they are regular files that fit in memory.
#include "core/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/alloc.h"

namespace {

// What a file that is not a regular file is, for the refusal.
const char* Kind_Of(mode_t mode) {
    if (S_ISDIR(mode)) return std::strerror(EISDIR);
    if (S_ISCHR(mode)) return "a character device, not a regular file";
    if (S_ISBLK(mode)) return "a block device, not a regular file";
    if (S_ISFIFO(mode)) return "a FIFO, not a regular file";
    if (S_ISSOCK(mode)) return "a socket, not a regular file";
    return "not a regular file";
}

std::string Cannot_Read(const std::filesystem::path& file, const std::string& reason) {
    return "cannot read " + Shown_Path(file) + " (" + reason + ")";
}

std::string Too_Large(const std::filesystem::path& file, double bytes, std::size_t memory) {
    return Cannot_Read(file, "a file of " + Byte_Text(bytes) + ": reading it takes up to " +
                                 std::to_string(inputReadingFactor) +
                                 " times that, more than the " +
                                 Byte_Text(static_cast<double>(memory)) + " this run can have");
}

}  // namespace

std::string Shown_Path(const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    return (error ? file : absolute).lexically_normal().string();
}

std::optional<std::string> Read_Input_File(const std::filesystem::path& file, std::string& text) {
    // Found once, as the allocations' limit is (Checked_Bytes): it reads several files.
    static const std::size_t memory = Memory_Limit();
    return Read_Input_File(file, text, memory);
}

std::optional<std::string> Read_Input_File(const std::filesystem::path& file, std::string& text,
                                           std::size_t memoryBytes) {
    text.clear();
    const std::size_t largestBytes = memoryBytes / inputReadingFactor;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Cannot_Read(file, std::strerror(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return Cannot_Read(file, std::strerror(error));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return Cannot_Read(file, Kind_Of(info.st_mode));
    }
    if (static_cast<unsigned long long>(info.st_size) > largestBytes) {
        ::close(fd);
        return Too_Large(file, static_cast<double>(info.st_size), memoryBytes);
    }
    // The size it has, and on in pieces while there is more: a file that grows while it is
    // read, or whose size the system does not give (/proc), is read no further than the
    // largest size.
    text.resize(static_cast<std::size_t>(info.st_size));
    std::size_t have = 0;
    char chunk[65536];
    for (;;) {
        char* into = have < text.size() ? text.data() + have : chunk;
        const std::size_t room = have < text.size() ? text.size() - have : sizeof chunk;
        const ssize_t n = ::read(fd, into, room);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            text.clear();
            return Cannot_Read(file, std::strerror(error));
        }
        if (n == 0) break;
        if (into == chunk) text.append(chunk, static_cast<std::size_t>(n));
        have += static_cast<std::size_t>(n);
        if (have > largestBytes) {
            ::close(fd);
            text.clear();
            return Too_Large(file, static_cast<double>(have), memoryBytes);
        }
    }
    ::close(fd);
    text.resize(have);
    return std::nullopt;
}
