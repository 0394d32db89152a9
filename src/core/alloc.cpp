// Byte counts under the overflow rule of the engine's allocations.
#include "core/alloc.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>

namespace {

// The memory limit of the control group this process runs in (cgroup v2 "memory.max",
// or v1 "memory.limit_in_bytes"); SIZE_MAX when there is none or it cannot be read.
std::size_t Control_Group_Limit() {
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    std::size_t limit = SIZE_MAX;
    while (std::getline(groups, line)) {
        std::string file;
        if (line.rfind("0::", 0) == 0)
            file = "/sys/fs/cgroup" + line.substr(3) + "/memory.max";
        else if (const std::size_t at = line.find(":memory:"); at != std::string::npos)
            file = "/sys/fs/cgroup/memory" + line.substr(at + 8) + "/memory.limit_in_bytes";
        else
            continue;
        std::ifstream in(file);
        unsigned long long bytes = 0;
        if (in >> bytes && bytes < limit) limit = static_cast<std::size_t>(bytes);
    }
    return limit;
}

std::size_t Resource_Limit(int resource) {
    struct rlimit limit {};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    return static_cast<std::size_t>(limit.rlim_cur);
}

std::mutex refusedMutex;
std::optional<RefusedAllocation> lastRefused;

[[noreturn]] void Refuse(const RefusedAllocation& refused) {
    {
        const std::lock_guard<std::mutex> lock(refusedMutex);
        lastRefused = refused;
    }
    throw std::bad_alloc();
}

}  // namespace

std::size_t Memory_Limit() {
    // Physical memory plus swap: a request beyond it cannot be met, and asking the system
    // for it would end in the out-of-memory killer rather than a clean failure. A limit on
    // the process's address space or data, or on its control group, is lower still.
    std::size_t limit = SIZE_MAX;
    struct sysinfo info {};
    if (::sysinfo(&info) == 0) {
        const unsigned long long total =
            (static_cast<unsigned long long>(info.totalram) + info.totalswap) * info.mem_unit;
        if (total < limit) limit = static_cast<std::size_t>(total);
    }
    for (const std::size_t other :
         {Resource_Limit(RLIMIT_AS), Resource_Limit(RLIMIT_DATA), Control_Group_Limit()})
        if (other < limit) limit = other;
    return limit;
}

std::size_t Checked_Bytes(long long count, std::size_t elementSize) {
    // A negative count is taken as unsigned, as the platform's size type sees it.
    const std::size_t n = static_cast<std::size_t>(count);
    std::size_t bytes = 0;
    static const std::size_t limit = Memory_Limit();
    if (__builtin_mul_overflow(n, elementSize, &bytes))
        Refuse({count, elementSize, true, 0, limit});
    if (bytes > limit) Refuse({count, elementSize, false, bytes, limit});
    return bytes;
}

std::optional<RefusedAllocation> Last_Refused_Allocation() {
    const std::lock_guard<std::mutex> lock(refusedMutex);
    return lastRefused;
}

void Forget_Refused_Allocation() {
    const std::lock_guard<std::mutex> lock(refusedMutex);
    lastRefused.reset();
}

std::string Describe_Refused_Allocation(const RefusedAllocation& refused) {
    const std::string values = std::to_string(refused.count) + " values of " +
                               std::to_string(refused.elementSize) + " bytes";
    if (refused.overflows || refused.count < 0)
        return "asks for " + values + ", which no machine can hold";
    return "needs " + Byte_Text(static_cast<double>(refused.bytes)) + " in one block (" + values +
           "), more than the " + Byte_Text(static_cast<double>(refused.limit)) +
           " of memory and swap of this machine";
}

void Keep_Freed_Memory() {
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 512 << 20);
}

std::string Byte_Text(double bytes) {
    char text[32];
    if (bytes >= 1e12)
        std::snprintf(text, sizeof text, "%.3g TB", bytes / 1e12);
    else if (bytes >= 1e9)
        std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
    else if (bytes >= 1e6)
        std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    else
        std::snprintf(text, sizeof text, "%.0f bytes", bytes);
    return text;
}
