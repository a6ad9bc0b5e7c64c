// K_HWHOLE: replacements written whole, under a temporary name beside the
// file they replace, and put in its place by one rename.
#include "K_HPOSIX.h"

#include "K_HSIG.h"
#include "K_PANIC.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace K_HPOSIX {

namespace {

constexpr std::size_t TEMPRANDOM = 6; // characters after the prefix
constexpr int TEMPTRIES = 64;
constexpr int MOSTLINKS = 40; // symbolic links followed before ELOOP

// A replacement open: its temporary file, and the file that stood under
// its name when it was opened.
struct WHOLEFILE {
    int FD = -1; // its handle, -1 when the slot is free
    std::string TARGET;
    std::string TEMP;
    int LOCK = -1;        // holds the temporary's lock until it is gone or in place
    int SLOT = -1;        // its record for the interrupt handlers
    bool EXISTED = false; // a file stood under the name when it was opened
    dev_t DEV = 0;        // and which: device, inode, status change time
    ino_t INO = 0;
    timespec CTIME{};
};
struct WHOLESTATE {
    std::array<WHOLEFILE, 8> FILES;
    std::uint64_t RANDOM = 0;       // the temporary names' generator
    pid_t SEEDED = 0;               // the process that seeded it
    std::vector<std::string> SWEPT; // directories cleared of stale temporaries
};
WHOLESTATE WHOLES;

WHOLEFILE* WHOLEOF(int fd) {
    for (WHOLEFILE& w : WHOLES.FILES)
        if (w.FD == fd)
            return &w;
    return nullptr;
}

// The directory part of host path `path`, its last slash included.
std::string DIRPART(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows symbolic links from `path` to the path of the file they end at
// (which need not exist); false with errno set when they loop.
bool FOLLOWLINKS(std::string& path) {
    for (int i = 0; i < MOSTLINKS; ++i) {
        struct stat st;
        if (lstat(HOSTPATH(path.c_str()), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        char link[PATH_MAX];
        ssize_t n = readlink(HOSTPATH(path.c_str()), link, sizeof link - 1);
        if (n < 0)
            return true; // gone meanwhile: the path as it is
        link[n] = 0;
        path = link[0] == '/' ? std::string(link) : DIRPART(path) + link;
    }
    errno = ELOOP;
    return false;
}

// A temporary name's random part: differs from run to run, call to call,
// and between the worker processes of one batch.
std::string RANDOMPART() {
    std::uint64_t& state = WHOLES.RANDOM;
    if (WHOLES.SEEDED != getpid()) {
        WHOLES.SEEDED = getpid();
        state ^= static_cast<std::uint64_t>(WHOLES.SEEDED) << 32 ^
                 static_cast<std::uint64_t>(NANOSECONDS(NOW()));
    }
    state += 0x9E3779B97F4A7C15ULL; // splitmix64
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string part;
    for (std::size_t i = 0; i < TEMPRANDOM; ++i, z /= 36)
        part += letters[z % 36];
    return part;
}

bool SAMEFILE(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Takes the lock of the file open on `h`, waiting for it.
void LOCK(int h) {
    while (flock(h, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// Creates a new temporary file in directory `dir` and takes its lock: its
// handle, or -1 with errno set. A run that clears away stale temporaries
// may have taken the new file's lock first and removed it: then another.
int CREATETEMP(const std::string& dir, std::string& temp) {
    for (int i = 0; i < TEMPTRIES; ++i) {
        temp = dir + K_HTEMPPREFIX + RANDOMPART();
        if (INJECTED(K_HFAULT::OPEN))
            return -1;
        OWNCHANGE change = OWNBEFORE(temp.c_str());
        int h = HOSTOPEN(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC);
        if (h >= 0)
            OWNAFTER(change, OWN::UNLISTED);
        if (h < 0 && errno != EEXIST)
            return h;
        if (h < 0)
            continue;
        LOCK(h);
        struct stat held, named;
        if (fstat(h, &held) == 0 && lstat(temp.c_str(), &named) == 0 && SAMEFILE(held, named))
            return h;
        close(h);
    }
    errno = EEXIST;
    return -1;
}

// Removes a temporary file; false with errno set when it cannot.
bool REMOVETEMP(const std::string& temp) {
    OWNCHANGE change = OWNBEFORE(temp.c_str());
    if (unlink(temp.c_str()) != 0)
        return false;
    OWNAFTER(change, OWN::UNLISTED);
    return true;
}

// Removes, once a process, the temporary files in directory `dir` that runs
// ended outright (SIGKILL, a power loss) left behind: a live run holds its
// temporary's lock, so one whose lock can be taken is nobody's, and it is
// removed only while its name still names the file locked.
void SWEEPSTALE(const std::string& dir) {
    std::string key = dir; // as it stands whatever the working directory
    if (dir.empty() || dir[0] != '/') {
        std::array<char, PATH_MAX> cwd;
        key = getcwd(cwd.data(), cwd.size()) != nullptr ? std::string(cwd.data()) + "/" + dir : dir;
    }
    for (const std::string& d : WHOLES.SWEPT)
        if (d == key)
            return;
    WHOLES.SWEPT.push_back(key);
    std::vector<std::string> names; // taken whole first: removing reads directories
    EACHENTRY(dir.c_str(), [&](const char* name) {
        if (K_HTEMPNAME(name))
            names.push_back(name);
        return true;
    });
    for (const std::string& name : names) {
        std::string path = dir + name;
        int h = HOSTOPEN(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (h < 0)
            continue;
        struct stat held, named;
        if (flock(h, LOCK_EX | LOCK_NB) == 0 && fstat(h, &held) == 0 &&
            lstat(path.c_str(), &named) == 0 && S_ISREG(named.st_mode) && SAMEFILE(held, named))
            REMOVETEMP(path);
        close(h);
    }
}

bool SAMEINODE(const struct stat& st, const WHOLEFILE& w) {
    return st.st_dev == w.DEV && st.st_ino == w.INO;
}

// The temporary of `w` is gone or in place: its record and lock go.
void UNRECORD(WHOLEFILE& w) {
    K_HSIG::FORGET(w.SLOT);
    w.SLOT = -1;
    if (w.LOCK >= 0)
        close(w.LOCK);
    w.LOCK = -1;
}

// Removes the file that stood under the replacement's name when it was
// opened, if it still stands there unchanged. It is first moved aside
// under the (removed) temporary name, so that no file that another program
// puts in its place can be removed instead; one that came in just before
// the move is put back, unless a newer one stands there already.
void DROPOLD(const WHOLEFILE& w) {
    struct stat st;
    if (!w.EXISTED || lstat(w.TARGET.c_str(), &st) != 0 || !SAMEINODE(st, w) ||
        !SAMETIME(st.st_ctim, w.CTIME))
        return;
    OWNCHANGE change = OWNBEFORE(w.TARGET.c_str());
    if (INJECTED(K_HFAULT::DELETE) || rename(w.TARGET.c_str(), w.TEMP.c_str()) != 0)
        return;
    OWNAFTER(change, OWN::REMOVED);
    if (lstat(w.TEMP.c_str(), &st) == 0 && !SAMEINODE(st, w)) {
        if (link(w.TEMP.c_str(), w.TARGET.c_str()) != 0 && errno != EEXIST)
            rename(w.TEMP.c_str(), w.TARGET.c_str()); // no links here: put back whatever stands
        FORGETPARENT(w.TARGET.c_str());
    }
    REMOVETEMP(w.TEMP);
}

// The host path a replacement of full name `full` goes to: found as an
// open finds it, then links followed.
int WHOLETARGET(const char* full, std::string& target) {
    char path[K_HPATHMAX];
    std::size_t last = NOLAST;
    if (int r = RESOLVEFULL(full, path, sizeof path, &last))
        return r;
    struct stat st;
    if (last != NOLAST && lstat(HOSTPATH(path), &st) != 0)
        LOOKUPLAST(path, last, errno == ENOENT);
    target = HOSTPATH(path);
    if (!FOLLOWLINKS(target))
        return MAPERR(errno, HOP::OPEN, target.c_str());
    return 0;
}

// Puts the finished file under its name. Over a file that stands there the
// two are exchanged and the old one, now under the temporary name, removed:
// a rename over an existing file makes ext4 write the new file's data out
// first, a wait of a fifth of a millisecond and more, which an exchange does
// not; either way the name always holds a whole file. Where the file system
// cannot exchange, or nothing stands under the name any more, a rename.
bool PUTINPLACE(const WHOLEFILE& w) {
    if (w.EXISTED && EXCHANGE(w.TEMP.c_str(), w.TARGET.c_str())) {
        // What stood under the name; a run clearing stale temporaries may
        // have taken it already (it holds no lock).
        if (REMOVETEMP(w.TEMP) || errno == ENOENT)
            return true;
        // It cannot go (a directory put there meanwhile): it goes back, and
        // the finished file is refused as a rename over it would be.
        int err = errno;
        EXCHANGE(w.TEMP.c_str(), w.TARGET.c_str());
        errno = err;
        return false;
    }
    return rename(w.TEMP.c_str(), w.TARGET.c_str()) == 0;
}

} // namespace

} // namespace K_HPOSIX

void K_HWHOLEDROPALL() {
    using namespace K_HPOSIX;
    K_HSIG::HOLD();
    for (WHOLEFILE& w : WHOLES.FILES)
        if (w.FD >= 0 && !w.TEMP.empty()) {
            REMOVETEMP(w.TEMP);
            UNRECORD(w);
            w.EXISTED = false;
        }
    K_HSIG::RELEASE();
}

int K_HWHOLEOPEN(const char* full, int* fd) {
    using namespace K_HPOSIX;
    WHOLEFILE* w = WHOLEOF(-1);
    if (w == nullptr)
        return -10;
    std::string target;
    if (int r = WHOLETARGET(full, target))
        return r;
    struct stat old;
    bool existed = lstat(target.c_str(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode)) { // a directory, FIFO or device stays
        K_HOSTERR = S_ISDIR(old.st_mode) ? EISDIR : EACCES;
        return -39;
    }
    // Its protection holds for the rename too.
    if (existed &&
        (INJECTED(K_HFAULT::OPEN) || faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0))
        return MAPERR(errno, HOP::OPEN, target.c_str());
    const std::string dir = DIRPART(target);
    SWEEPSTALE(dir);
    // From before the temporary is made until the interrupt handlers know it.
    K_HSIG::HOLD();
    std::string temp;
    int h = CREATETEMP(dir, temp);
    if (h < 0) {
        K_HSIG::RELEASE();
        return MAPERR(errno, HOP::OPEN, temp.c_str());
    }
    w->SLOT = K_HSIG::RECORD(temp.c_str());
    w->LOCK = fcntl(h, F_DUPFD_CLOEXEC, 0); // the lock outlives the handle's close
    K_HSIG::RELEASE();
    if (existed)
        fchmod(h, old.st_mode & 0777);
    struct stat st;
    if (INJECTED(K_HFAULT::STAT) || fstat(h, &st) != 0) {
        int err = errno;
        close(h);
        REMOVETEMP(temp);
        return MAPERR(err, HOP::OPEN, temp.c_str());
    }
    HANDLEOPENED(h, st);
    w->FD = h;
    w->TARGET = std::move(target);
    w->TEMP = std::move(temp);
    w->EXISTED = existed;
    w->DEV = existed ? old.st_dev : 0;
    w->INO = existed ? old.st_ino : 0;
    w->CTIME = existed ? old.st_ctim : timespec{};
    *fd = h;
    return 0;
}

namespace K_HPOSIX {
namespace {
// Closes the handle of replacement `w`, and puts it in place or removes it.
int ENDWHOLE(WHOLEFILE* w, int fd, bool written, bool keep) {
    w->FD = -1;
    int r = K_HCLOSE(fd, written);
    if (keep && r == 0) {
        OWNCHANGE change = OWNBEFORE(w->TARGET.c_str());
        if (!INJECTED(K_HFAULT::RENAME) && PUTINPLACE(*w)) {
            OWNAFTER(change, OWN::ADDED);
            return 0;
        }
        r = MAPERR(errno, HOP::WRITE, w->TARGET.c_str());
    }
    int err = r != 0 ? static_cast<int>(K_HOSTERR) : 0; // the first error's
    if (!INJECTED(K_HFAULT::DELETE) && !REMOVETEMP(w->TEMP) && r == 0)
        r = MAPERR(errno, HOP::WRITE, nullptr);
    DROPOLD(*w);
    if (err != 0)
        K_HOSTERR = static_cast<std::uint32_t>(err);
    return r;
}
} // namespace
} // namespace K_HPOSIX

int K_HWHOLEEND(int fd, bool written, bool keep) {
    using namespace K_HPOSIX;
    WHOLEFILE* w = WHOLEOF(fd);
    if (fd < 0 || w == nullptr)
        return K_HCLOSE(fd, written);
    K_HSIG::HOLD(); // the exchange, the removals and the record's end in one
    int r = ENDWHOLE(w, fd, written, keep);
    UNRECORD(*w);
    K_HSIG::RELEASE();
    return r;
}
