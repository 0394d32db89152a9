// The temporary files of the result being written, and the handlers of the ending signals.
#include "core/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// A run writes one result at a time, mode S two: a few slots are plenty.
constexpr int slotCount = 4;
constexpr std::size_t nameBytes = 4096;

// One temporary file as the handler sees it: its name, device and inode. `inUse` is set
// once the rest is complete and cleared before any of it changes.
struct Slot {
    char name[nameBytes];
    dev_t device;
    ino_t inode;
    std::atomic<bool> inUse;
};

Slot slots[slotCount];
std::mutex slotsChanging;  // between threads that write results; the handler takes no lock

const int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};

static_assert(std::atomic<bool>::is_always_lock_free, "the handler reads the flag");

extern "C" void Remove_Temporaries_And_End(int signal) {
    const int error = errno;
    for (Slot& slot : slots) {
        if (!slot.inUse.load(std::memory_order_acquire)) continue;
        struct stat info {};
        // Only while the name is still the file this run made.
        if (::lstat(slot.name, &info) == 0 && info.st_dev == slot.device &&
            info.st_ino == slot.inode)
            ::unlink(slot.name);
    }
    errno = error;
    // The handler was installed with SA_RESETHAND: the signal now ends the run as it would
    // have without it.
    ::raise(signal);
}

void Install_Handlers() {
    for (const int signal : endingSignals) {
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = Remove_Temporaries_And_End;
        sigemptyset(&action.sa_mask);
        for (const int other : endingSignals) sigaddset(&action.sa_mask, other);
        action.sa_flags = static_cast<int>(SA_RESETHAND);
        ::sigaction(signal, &action, nullptr);
    }
    ::signal(SIGXFSZ, SIG_IGN);
}

// Blocks the ending signals in this thread while a slot and the file it names change
// together.
class EndingSignalsBlocked {
public:
    EndingSignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        for (const int signal : endingSignals) sigaddset(&set, signal);
        ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~EndingSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
    EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

void Forget(const std::string& name) {
    for (Slot& slot : slots)
        if (slot.inUse.load(std::memory_order_acquire) && name == slot.name)
            slot.inUse.store(false, std::memory_order_release);
}

}  // namespace

int Create_Temporary_File(std::string& name) {
    static std::once_flag installed;
    std::call_once(installed, Install_Handlers);
    const EndingSignalsBlocked blocked;
    const std::lock_guard<std::mutex> lock(slotsChanging);
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return -1;
    struct stat info {};
    if (name.size() < nameBytes && ::fstat(fd, &info) == 0)
        for (Slot& slot : slots) {
            if (slot.inUse.load(std::memory_order_acquire)) continue;
            std::memcpy(slot.name, name.c_str(), name.size() + 1);
            slot.device = info.st_dev;
            slot.inode = info.st_ino;
            slot.inUse.store(true, std::memory_order_release);
            break;
        }
    return fd;
}

void Forget_Temporary_File(const std::string& name) {
    const EndingSignalsBlocked blocked;
    const std::lock_guard<std::mutex> lock(slotsChanging);
    Forget(name);
}

void Remove_Temporary_File(const std::string& name) {
    const int error = errno;
    {
        const EndingSignalsBlocked blocked;
        const std::lock_guard<std::mutex> lock(slotsChanging);
        ::unlink(name.c_str());
        Forget(name);
    }
    errno = error;
}

std::vector<std::string> Folder_Names(int folder) {
    std::vector<std::string> names;
    const int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) return names;
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
        ::close(copy);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

bool Unlink_At(int folder, const std::string& name) {
    return ::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT;
}
