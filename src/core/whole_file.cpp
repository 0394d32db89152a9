// Files written through uniquely named temporary files and a rename.
#include "core/whole_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/temporary_files.h"

namespace {

constexpr std::size_t writeBufferBytes = std::size_t{1} << 20;

// The permissions of a newly created file: 0666 less the process's umask.
mode_t Creation_Mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// "dir/.name.XXXXXX" for "dir/name", ".name.XXXXXX" for "name".
std::string Temporary_Pattern(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, start) + "." + path.substr(start) + ".XXXXXX";
}

// The content of `write` in a new temporary file beside `path`, complete and closed;
// `temporary` receives its name, or stays empty when none was created.
WriteOutcome Write_Temporary(const std::string& path, const ContentWriter& write,
                             std::string& temporary) {
    std::string name = Temporary_Pattern(path);
    const int fd = Create_Temporary_File(name);
    if (fd < 0) return WriteOutcome::CannotOpen;
    temporary = name;
    ::fchmod(fd, Creation_Mode());
    std::FILE* out = ::fdopen(fd, "w");
    if (!out) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return WriteOutcome::CannotOpen;
    }
    // Results run to megabytes, written in pieces of a few kilobytes: a buffer of a
    // megabyte takes them in a few system calls instead of one every 4 KiB. (The C library
    // keeps its own size when setvbuf is given no buffer.) It outlives the stream.
    const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(writeBufferBytes);
    std::setvbuf(out, buffer.get(), _IOFBF, writeBufferBytes);
    bool ok = true;
    try {
        ok = write(out);
    } catch (...) {
        std::fclose(out);
        throw;
    }
    ok = ok && std::fflush(out) == 0 && !std::ferror(out);
    ok = (std::fclose(out) == 0) && ok;
    return ok ? WriteOutcome::Written : WriteOutcome::Failed;
}

// Removes the temporary files still there; errno is left as it was.
void Remove_Temporaries(const std::vector<std::string>& temporaries) {
    for (const std::string& name : temporaries)
        if (!name.empty()) Remove_Temporary_File(name);
}

}  // namespace

WriteOutcome Write_Whole_Files(std::span<const WholeFile> files, std::string* failed) {
    std::vector<std::string> temporaries(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        WriteOutcome outcome = WriteOutcome::Failed;
        try {
            outcome = Write_Temporary(files[i].path, files[i].write, temporaries[i]);
        } catch (...) {
            Remove_Temporaries(temporaries);
            throw;
        }
        if (outcome != WriteOutcome::Written) {
            if (failed != nullptr) *failed = files[i].path;
            Remove_Temporaries(temporaries);
            return outcome;
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (std::rename(temporaries[i].c_str(), files[i].path.c_str()) == 0) {
            Forget_Temporary_File(temporaries[i]);
            temporaries[i].clear();
            continue;
        }
        if (failed != nullptr) *failed = files[i].path;
        Remove_Temporaries(temporaries);
        return WriteOutcome::Failed;
    }
    return WriteOutcome::Written;
}

WriteOutcome Write_Whole_File(const std::string& path, const ContentWriter& write) {
    const WholeFile file[] = {{path, write}};
    return Write_Whole_Files(file);
}

WriteOutcome Write_Whole_File(const std::string& path, std::string_view text) {
    return Write_Whole_File(path, [text](std::FILE* out) {
        return std::fwrite(text.data(), 1, text.size(), out) == text.size();
    });
}
