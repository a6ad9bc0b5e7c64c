// K_HFILE: the host's file services for full names, in the library's error
// numbers.
#include "K_HPOSIX.h"

#include "K_PANIC.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace K_HPOSIX {

namespace {

constexpr std::uint16_t FINFO_VERSION = 2;
constexpr std::uint16_t ATTR_WRITABLE = 0x01;
constexpr std::uint16_t ATTR_HIDDEN = 0x02;
constexpr std::uint16_t ATTR_DIRECTORY = 0x10;
constexpr std::uint16_t ATTR_ALWAYS = 0x500;
constexpr rlim_t WANTED_FILES = 50;

// A regular file replaced under its own name is written over in place and cut
// to the length written when its handle closes (or its size is set), not cut
// to nothing when it opens: a file system that sees a file cut to nothing and
// written again flushes it to the disk as it closes, which costs a short run
// more than its whole translation. Until then the bytes past END are the old
// file's, and reads stop at END as they would at the end of a cut file.
struct TRIM {
    bool PENDING = false;
    std::uint32_t END = 0; // bytes written from the start, the file's length
};

struct HANDLES {
    std::array<TRIM, KNOWNHANDLES> TRIMS; // by host handle
};
HANDLES BYHANDLE;

TRIM* TRIMOF(int fd) {
    if (fd < 0 || fd >= KNOWNHANDLES || !BYHANDLE.TRIMS[static_cast<std::size_t>(fd)].PENDING)
        return nullptr;
    return &BYHANDLE.TRIMS[static_cast<std::size_t>(fd)];
}

// Cuts the old bytes past the written ones; 0, or -1 with errno from the host.
int CUTTRIM(int fd, TRIM* t) {
    t->PENDING = false;
    return ftruncate(fd, static_cast<off_t>(t->END));
}

} // namespace

int HOSTOPEN(const char* path, int flags) {
    int h;
    do {
        h = open(HOSTPATH(path), flags, 0666);
    } while (h < 0 && errno == EINTR);
    return h;
}

int STATPATH(const char* path, K_FINFOREC* info) {
    struct stat st;
    if (stat(HOSTPATH(path), &st) != 0)
        return MAPERR(errno, HOP::OPEN, path);
    std::uint16_t attributes = ATTR_ALWAYS;
    if (access(HOSTPATH(path), W_OK) == 0)
        attributes |= ATTR_WRITABLE;
    if (S_ISDIR(st.st_mode))
        attributes |= ATTR_DIRECTORY;
    std::size_t n = std::strlen(path);
    while (n > 1 && path[n - 1] == '/')
        --n;
    std::size_t start = n;
    while (start > 0 && path[start - 1] != '/')
        --start;
    if (path[start] == '.' && start < n)
        attributes |= ATTR_HIDDEN;
    info->VERSION = FINFO_VERSION;
    info->ATTRIBUTES = attributes;
    info->SIZE = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(st.st_size);
    info->MODIFIED = static_cast<std::uint32_t>(st.st_mtime);
    return 0;
}

} // namespace K_HPOSIX

int K_HOPEN(const char* full, unsigned service, bool update, int* fd, std::uint32_t* size) {
    using namespace K_HPOSIX;
    char path[K_HPATHMAX];
    std::size_t last = NOLAST;
    if (int r = RESOLVEFULL(full, path, sizeof path, &last))
        return r;
    int flags = O_CLOEXEC;
    if (service == K_SVCREATE)
        flags |= O_RDWR | O_CREAT | O_EXCL;
    else if (service == K_SVREPLACE)
        flags |= O_RDWR | O_CREAT; // its old bytes are cut below or at the close
    else
        flags |= update ? O_RDWR : O_RDONLY;
    if (service == K_SVOPEN)
        flags |= O_NONBLOCK; // a FIFO opens at once, to be refused below
    if (INJECTED(K_HFAULT::OPEN))
        return MAPERR(errno, HOP::OPEN, path);
    int h = -1;
    bool probed = last != NOLAST && service != K_SVCREATE;
    if (probed) // an exact entry is the file: tried as it is, never created
        h = HOSTOPEN(path, flags & ~O_CREAT);
    if (h < 0) {
        int err = errno;
        bool renamed = last != NOLAST && LOOKUPLAST(path, last, probed && err == ENOENT);
        if (probed && !renamed && (flags & O_CREAT) == 0) {
            errno = err; // the same open again would answer the same
        } else {
            OWNCHANGE change;
            if ((flags & O_CREAT) != 0)
                change = OWNBEFORE(path);
            h = HOSTOPEN(path, flags);
            struct stat made;
            if ((flags & O_CREAT) != 0 && h >= 0) // the directory may hold a new entry now
                OWNAFTER(change, lstat(HOSTPATH(path), &made) == 0 && S_ISREG(made.st_mode)
                                     ? OWN::ADDED
                                     : OWN::UNKNOWN);
        }
    }
    if (h < 0 && errno == ENXIO) { // a socket, or a device without its driver
        K_HOSTERR = ENXIO;
        return -39;
    }
    if (h < 0)
        return MAPERR(errno, HOP::OPEN, path);
    struct stat st;
    if (INJECTED(K_HFAULT::STAT) || fstat(h, &st) != 0) { // EOVERFLOW, say, or EIO
        int err = errno;
        close(h);
        return MAPERR(err, HOP::OPEN, path);
    }
    if (S_ISDIR(st.st_mode) || (service == K_SVOPEN && !S_ISREG(st.st_mode))) {
        close(h); // a directory, FIFO, device or socket is no file to read
        K_HOSTERR = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        return -39;
    }
    // Byte streams have 32-bit positions: a file they cannot reach the end
    // of is refused whole (a replacement's old bytes are cut below).
    if (service != K_SVREPLACE && st.st_size > static_cast<off_t>(0xFFFFFFFF)) {
        close(h);
        K_HOSTERR = EFBIG;
        return -6;
    }
    if ((flags & O_NONBLOCK) != 0)
        fcntl(h, F_SETFL, 0); // reads wait as usual again: no status flag was asked for
    HANDLEOPENED(h, st);
    if (h < KNOWNHANDLES)
        BYHANDLE.TRIMS[static_cast<std::size_t>(h)] = {};
    if (service == K_SVREPLACE && S_ISREG(st.st_mode)) {
        if (st.st_size > 0 && h < KNOWNHANDLES) {
            BYHANDLE.TRIMS[static_cast<std::size_t>(h)] = {true, 0};
        } else if (st.st_size > 0 && ftruncate(h, 0) != 0) {
            int err = errno;
            close(h);
            return MAPERR(err, HOP::OPEN, path);
        }
        st.st_size = 0;
    }
    if (service == K_SVREPLACE)
        DROPWINDOWS(h); // the bytes another handle holds of it are gone
    *fd = h;
    *size = static_cast<std::uint32_t>(st.st_size);
    return 0;
}

int K_HREAD(int fd, std::uint32_t pos, void* buffer, unsigned length) {
    using namespace K_HPOSIX;
    if (INJECTED(K_HFAULT::READ))
        return MAPERR(errno, HOP::READ, nullptr);
    if (const TRIM* t = TRIMOF(fd)) {
        if (pos >= t->END)
            return 0;
        if (length > t->END - pos)
            length = t->END - pos;
    }
    int got = FROMWINDOW(fd, pos, buffer, length);
    if (got < 0)
        got = THROUGHWINDOW(fd, pos, buffer, length);
    if (got == -2) {
        ssize_t n;
        do {
            n = pread(fd, buffer, length, static_cast<off_t>(pos));
        } while (n < 0 && errno == EINTR);
        got = n < 0 ? -1 : static_cast<int>(n);
    }
    if (got < 0)
        return MAPERR(errno, HOP::READ, nullptr);
    return got;
}

int K_HWRITE(int fd, std::uint32_t pos, const void* buffer, unsigned length) {
    using namespace K_HPOSIX;
    ssize_t n;
    if (INJECTED(K_HFAULT::WRITE))
        return MAPERR(errno, HOP::WRITE, nullptr);
    DROPWINDOWS(fd);
    do {
        n = pwrite(fd, buffer, length, static_cast<off_t>(pos));
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return MAPERR(errno, HOP::WRITE, nullptr);
    if (n == 0)
        return -37;
    if (TRIM* t = TRIMOF(fd)) {
        std::uint64_t end = std::uint64_t{pos} + static_cast<std::uint64_t>(n);
        if (end > t->END)
            t->END = end > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(end);
    }
    return static_cast<int>(n);
}

int K_HSETSIZE(int fd, std::uint32_t size) {
    using namespace K_HPOSIX;
    DROPWINDOWS(fd);
    // A file that grows past the bytes written reads as zeros there, not as
    // the old file's bytes.
    if (TRIM* t = TRIMOF(fd); t != nullptr && size > t->END && CUTTRIM(fd, t) != 0)
        return MAPERR(errno, HOP::WRITE, nullptr);
    if (TRIM* t = TRIMOF(fd))
        t->PENDING = false;
    if (ftruncate(fd, static_cast<off_t>(size)) != 0)
        return MAPERR(errno, HOP::WRITE, nullptr);
    return 0;
}

int K_HCLOSE(int fd, bool written) {
    using namespace K_HPOSIX;
    HANDLECLOSED(fd);
    int cuterr = 0;
    if (TRIM* t = TRIMOF(fd); t != nullptr && CUTTRIM(fd, t) != 0)
        cuterr = errno;
    bool failed = close(fd) != 0 && errno != EINTR; // after EINTR the handle is gone too
    if (cuterr != 0) {
        failed = true;
        errno = cuterr;
    }
    if (INJECTED(K_HFAULT::CLOSE))
        failed = true;
    if (failed)
        return MAPERR(errno, written ? HOP::WRITE : HOP::READ, nullptr);
    return 0;
}

int K_HSTAT(const char* full, K_FINFOREC* info) {
    using namespace K_HPOSIX;
    char path[K_HPATHMAX];
    if (int r = K_HRESOLVE(full, path, sizeof path))
        return r;
    return STATPATH(path, info);
}

int K_HREMOVE(const char* full, bool directory) {
    using namespace K_HPOSIX;
    char path[K_HPATHMAX];
    if (int r = K_HRESOLVE(full, path, sizeof path))
        return r;
    OWNCHANGE change = OWNBEFORE(path);
    if (!INJECTED(K_HFAULT::DELETE) &&
        (directory ? rmdir(HOSTPATH(path)) : unlink(HOSTPATH(path))) == 0) {
        OWNAFTER(change, OWN::REMOVED);
        return 0;
    }
    int err = errno;
    K_HOSTERR = static_cast<std::uint32_t>(err);
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return directory ? -42 : -38;
    case EACCES:
    case EPERM:
        return directory ? -32 : -39;
    case ENOTEMPTY:
    case EEXIST:
        return directory ? -32 : -3;
    default:
        return -3;
    }
}

void K_HINSTALL() {
    using namespace K_HPOSIX;
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= WANTED_FILES)
        return;
    limit.rlim_cur =
        limit.rlim_max == RLIM_INFINITY ? WANTED_FILES : std::min(WANTED_FILES, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
}
