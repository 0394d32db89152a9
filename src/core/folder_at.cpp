// Folders entered one part at a time without following a symbolic link.
#include "core/folder_at.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int Open_Folder_Below(int folder, const char* name) {
    return ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int Make_Folder_Below(int folder, const char* name) {
    if (::mkdirat(folder, name, 0777) != 0 && errno != EEXIST) return -1;
    return Open_Folder_Below(folder, name);
}

int Open_Folder_At(const std::string& base, const std::string& relative) {
    int folder = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::size_t start = 0;
    while (folder >= 0 && start < relative.size()) {
        std::size_t slash = relative.find('/', start);
        if (slash == std::string::npos) slash = relative.size();
        const std::string part = relative.substr(start, slash - start);
        start = slash + 1;
        if (part.empty() || part == ".") continue;
        const int next = Open_Folder_Below(folder, part.c_str());
        const int error = errno;
        ::close(folder);
        errno = error;
        folder = next;
    }
    return folder;
}

bool Is_Link_At(int folder, const char* name) {
    const int error = errno;
    struct stat info {};
    const bool link =
        ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
    errno = error;
    return link;
}
