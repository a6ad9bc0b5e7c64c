// K_HPORT: the POSIX host's calls that differ between hosts, from POSIX
// alone (K_HLINUX.cpp is the same for Linux).
#include "K_HPOSIX.h"

#include <cerrno>
#include <dirent.h>
#include <unistd.h>

namespace K_HPOSIX {

bool READDIRECTORY(const char* dir, bool (*take)(void* context, const char* name), void* context) {
    DIR* d = opendir(HOSTPATH(dir));
    if (d == nullptr)
        return false;
    while (const dirent* e = readdir(d))
        if (!take(context, static_cast<const char*>(e->d_name)))
            break;
    closedir(d);
    return true;
}

// No host call exchanges two names; the caller renames instead, which
// leaves the name holding a whole file as well.
bool EXCHANGE(const char*, const char*) {
    errno = ENOSYS;
    return false;
}

// Two reads. A failure of the second leaves the first's bytes read, and
// the bytes after them unread, as a short read would.
ssize_t READTWO(int fd, void* first, std::size_t firstlength, void* second,
                std::size_t secondlength, off_t pos) {
    ssize_t n = pread(fd, first, firstlength, pos);
    if (n < 0 || static_cast<std::size_t>(n) < firstlength || secondlength == 0)
        return n;
    ssize_t more = pread(fd, second, secondlength, pos + static_cast<off_t>(n));
    return more > 0 ? n + more : n;
}

int PROCESSORS() {
#ifdef _SC_NPROCESSORS_ONLN
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 0;
#else
    return 0;
#endif
}

} // namespace K_HPOSIX
