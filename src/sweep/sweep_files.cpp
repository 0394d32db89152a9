// The files lakelight-sweep makes and reads for itself, and the text it shows.
#include "sweep/sweep_files.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/console.h"

extern char** environ;

bool Has_Control_Character(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

bool Is_Plain_Name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && !Has_Control_Character(name);
}

bool Is_Scene_Key(std::string_view key) {
    bool partEmpty = true;
    for (const char c : key) {
        if (c == '.') {
            if (partEmpty) return false;
            partEmpty = true;
            continue;
        }
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-'))
            return false;
        partEmpty = false;
    }
    return !partEmpty;
}

namespace {

// Six letters or digits from the system's random source (the clock's nanoseconds and a
// counter when it has none).
std::string Random_Suffix() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        static unsigned counter = 0;
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^ (++counter * 2654435761u) ^
                            static_cast<unsigned long>(::getpid());
        for (unsigned char& byte : bytes) {
            byte = static_cast<unsigned char>(mix);
            mix = mix * 6364136223846793005ul + 1442695040888963407ul;
        }
    }
    std::string suffix;
    for (const unsigned char byte : bytes) suffix += letters[byte % (sizeof letters - 1)];
    return suffix;
}

bool Write_All(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

bool Write_File_At(int folder, const std::string& name, std::string_view text) {
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = "." + name + "." + Random_Suffix();
        fd = ::openat(folder, temporary.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool good = Write_All(fd, text);
    int error = errno;
    if (::close(fd) != 0 && good) {
        good = false;
        error = errno;
    }
    if (good && ::renameat(folder, temporary.c_str(), folder, name.c_str()) == 0) return true;
    if (good) error = errno;
    ::unlinkat(folder, temporary.c_str(), 0);
    errno = error;
    return false;
}

int Create_Fresh_At(int folder, const char* name, bool inherit) {
    if (::unlinkat(folder, name, 0) != 0 && errno != ENOENT) return -1;
    return ::openat(folder, name,
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | (inherit ? 0 : O_CLOEXEC), 0666);
}

namespace {

std::optional<std::string> Read_Open_Record(int fd, std::size_t limit) {
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> text;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        text.emplace();
        char buffer[4096];
        while (text->size() < limit) {
            const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - text->size()));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            text->append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return text;
}

}  // namespace

std::optional<std::string> Read_Record_At(int folder, const std::string& name, std::size_t limit) {
    return Read_Open_Record(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC), limit);
}

std::optional<std::string> Read_Record(const std::string& path, std::size_t limit) {
    return Read_Open_Record(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC),
                            limit);
}

ProgramRun Run_Program(const std::vector<std::string>& argv) {
    ProgramRun run;
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 2);
    std::vector<char*> args;
    std::vector<std::string> copies = argv;
    for (std::string& argument : copies) args.push_back(argument.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (spawned != 0) {
        ::close(pipe[0]);
        run.output = argv[0] + ": " + std::strerror(spawned);
        return run;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        run.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return run;
    // posix_spawnp reports a program that cannot be found as exit status 127 of the child.
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}
