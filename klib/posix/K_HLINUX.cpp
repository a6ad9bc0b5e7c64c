// K_HLINUX: the POSIX host's calls that only Linux has (K_HPORT.cpp is the
// same for every other POSIX host).
#include "K_HPOSIX.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/uio.h>
#include <unistd.h>

namespace K_HPOSIX {

namespace {

// Linux hands over a directory's entries a buffer at a time, which is read
// here directly.
struct DIRREADER {
    alignas(dirent64) unsigned char BUFFER[32768];
};
DIRREADER READER;

} // namespace

bool READDIRECTORY(const char* dir, bool (*take)(void* context, const char* name), void* context) {
    int fd;
    do {
        fd = open(HOSTPATH(dir), O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    unsigned char* buffer = READER.BUFFER;
    for (bool more = true; more;) {
        ssize_t n = getdents64(fd, buffer, sizeof READER.BUFFER);
        if (n < 0 && errno == EINTR)
            continue;
        more = n > 0;
        for (ssize_t at = 0; more && at < n;) {
            const auto* e = reinterpret_cast<const dirent64*>(buffer + at);
            more = take(context, static_cast<const char*>(e->d_name));
            at += e->d_reclen;
        }
    }
    close(fd);
    return true;
}

bool EXCHANGE(const char* from, const char* to) {
#ifdef RENAME_EXCHANGE
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0;
#else
    (void)from;
    (void)to;
    errno = ENOSYS;
    return false;
#endif
}

ssize_t READTWO(int fd, void* first, std::size_t firstlength, void* second,
                std::size_t secondlength, off_t pos) {
    iovec parts[2] = {{first, firstlength}, {second, secondlength}};
    return preadv(fd, parts, 2, pos);
}

int PROCESSORS() {
    cpu_set_t cpus;
    return sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
}

} // namespace K_HPOSIX
