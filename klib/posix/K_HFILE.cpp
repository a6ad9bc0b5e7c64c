// K_HFILE: full names to host paths, and the host's file services in the
// library's error numbers.
#include "K_HFILE.h"

#include "K_ALLOC.h"
#include "K_CTYPE.h"
#include "K_ERRS.h"
#include "K_PANIC.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <new>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

struct K_HDIR {
    char PATH[K_HPATHMAX];  // host directory, "" for the working directory
    std::uint32_t COUNT;    // entries held
    std::uint32_t NEXT;     // index of the entry K_HDIRNEXT gives next
    std::uint32_t* OFFSETS; // per entry, in byte order: its name's offset in NAMES
    char* NAMES;            // the host names, zero-terminated one after the other
};

namespace {

constexpr unsigned PANIC_NOSIZE = 0x8002; // no file size where no error return exists
constexpr unsigned PANIC_BADHANDLE = 0x8020;
constexpr std::uint16_t FINFO_VERSION = 2;
constexpr std::uint16_t ATTR_WRITABLE = 0x01;
constexpr std::uint16_t ATTR_HIDDEN = 0x02;
constexpr std::uint16_t ATTR_DIRECTORY = 0x10;
constexpr std::uint16_t ATTR_ALWAYS = 0x500;
constexpr rlim_t WANTED_FILES = 50;

// What a host call was doing, which decides how an I/O error maps.
enum class HOP { OPEN, READ, WRITE };

// The working directory stands for an empty relative path.
const char* HOSTPATH(const char* path) {
    return *path != 0 ? path : ".";
}

// Whether the directory that holds `path` exists.
bool PARENTEXISTS(const char* path) {
    char parent[K_HPATHMAX];
    std::size_t n = std::strlen(path);
    while (n > 1 && path[n - 1] == '/')
        --n;
    while (n > 0 && path[n - 1] != '/')
        --n;
    while (n > 1 && path[n - 1] == '/')
        --n;
    if (n == 0) {
        parent[0] = 0;
    } else {
        std::memcpy(parent, path, n);
        parent[n] = 0;
    }
    struct stat st;
    return stat(HOSTPATH(parent), &st) == 0 && S_ISDIR(st.st_mode);
}

// Library error number of a failed host call; keeps errno as the last host
// error. `path` (or null) is the path the call was given.
int MAPERR(int err, HOP op, const char* path) {
    int result = -3;
    switch (err) {
    case ENOENT:
        result = path != nullptr && !PARENTEXISTS(path) ? -42 : -33;
        break;
    case ENOTDIR:
        result = -42;
        break;
    case EACCES:
    case EPERM:
    case EISDIR:
        result = -39;
        break;
    case EEXIST:
        result = -32;
        break;
    case EMFILE:
    case ENFILE:
    case ENOMEM:
        result = -10;
        break;
    case EROFS:
        result = -65;
        break;
    case ENOSPC:
    case EDQUOT:
        result = -37;
        break;
    case EIO:
        result = op == HOP::WRITE ? -34 : op == HOP::READ ? -35 : -3;
        break;
    case EBADF:
        K_PANIC(PANIC_BADHANDLE);
    default:
        break;
    }
    K_HOSTERR = static_cast<std::uint32_t>(err);
    return result;
}

// Host names compared byte for byte as unsigned characters.
bool BYTELESS(const char* a, const char* b) {
    return std::strcmp(a, b) < 0;
}

bool EQUALUPPER(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (K_TOUPPER(static_cast<unsigned char>(a[i])) !=
            K_TOUPPER(static_cast<unsigned char>(b[i])))
            return false;
    return a[n] == 0;
}

// ---- listings of the directories that names are looked up in, kept while
// the directory is unchanged: same device, inode and modification time. A
// listing is kept only when the directory was last modified well before it
// was read, so that a change in the same tick of the file system's clock
// (which would leave the time as it was) cannot hide behind it.
//
// The program's own creations, renames and removals keep a listing current:
// when its directory was unchanged just before, the entry is added or taken
// out and the directory's new time taken, so that a batch which writes its
// object files beside its sources does not read the whole directory again
// for every file. A change by another program that falls between the status
// taken before the program's own change and the end of the clock tick of the
// one taken after it would hide behind the new time; such a carried listing
// is therefore read again from the directory once it has been carried for
// CARRIED nanoseconds. Only a listing that was kept from a settled directory
// is carried: a directory that never settled is read at every lookup, as
// before, so a change right after the program's own one in a new directory
// is always seen.
//
// Two exceptions serve a wild-card batch, which looks up one or two new
// names for every file in the directory it goes through:
//  - while a listing of a directory is open (K_HDIROPEN, the batch's list of
//    files), a listing of it is kept even when it has not settled, carried
//    from the start: a batch that starts right after a script changed the
//    directory reads it again every CARRIED nanoseconds, not for every file,
//    and a change by another program is seen within that time;
//  - the worker processes of a side-by-side batch share a log of their
//    changes (below), so that a worker carries its listing across its
//    siblings' changes instead of reading the directory again after each.
constexpr std::size_t LISTINGS = 8;           // directories kept
constexpr std::size_t LISTINGNAMES = 65536;   // a larger directory is read each time
constexpr std::size_t LISTINGBYTES = 1 << 20; // bytes of names kept per directory
constexpr std::size_t INDEXFROM = 64;         // listings of more names get an index
// Time between a directory's last change and a listing that may be kept: a
// directory time with a sub-millisecond part comes from a file system whose
// clock ticks within milliseconds; any other may tick in whole seconds.
constexpr long long FINESETTLED = 100000000LL;    // nanoseconds
constexpr long long COARSESETTLED = 3000000000LL; // nanoseconds
constexpr long long CARRIED = 250000000LL;        // nanoseconds

// The upper-case form of n bytes of a host name.
std::string UPPERKEY(const char* name, std::size_t n) {
    std::string key(name, n);
    for (char& c : key)
        c = static_cast<char>(K_TOUPPER(static_cast<unsigned char>(c)));
    return key;
}

// Entry names one after the other, each followed by a zero byte; name i
// starts at STARTS[i], and the last start is the end of the bytes. A name
// taken out is left as a zero byte, which no lookup matches. Larger lists
// also find their names by their upper-case form.
struct NAMELIST {
    std::string BYTES;
    std::vector<std::uint32_t> STARTS;
    std::unordered_multimap<std::string, std::uint32_t> BYUPPER; // empty below INDEXFROM
    std::size_t COUNT() const { return STARTS.empty() ? 0 : STARTS.size() - 1; }
    const char* NAME(std::size_t i) const { return BYTES.data() + STARTS[i]; }
    std::size_t LENGTH(std::size_t i) const { return STARTS[i + 1] - STARTS[i] - 1; }
    bool INDEXED() const { return !BYUPPER.empty(); }
    void INDEX() {
        BYUPPER.reserve(COUNT() * 2);
        for (std::size_t i = 0; i < COUNT(); ++i)
            if (*NAME(i) != 0)
                BYUPPER.emplace(UPPERKEY(NAME(i), LENGTH(i)), static_cast<std::uint32_t>(i));
    }
    // The entry named exactly `name`, or COUNT().
    std::size_t FIND(const char* name) const {
        std::size_t n = std::strlen(name);
        if (INDEXED()) {
            auto range = BYUPPER.equal_range(UPPERKEY(name, n));
            for (auto it = range.first; it != range.second; ++it)
                if (LENGTH(it->second) == n && std::memcmp(NAME(it->second), name, n) == 0)
                    return it->second;
            return COUNT();
        }
        for (std::size_t i = 0; i < COUNT(); ++i)
            if (LENGTH(i) == n && std::memcmp(NAME(i), name, n) == 0)
                return i;
        return COUNT();
    }
    void ADD(const char* name) {
        if (FIND(name) != COUNT())
            return;
        std::size_t n = std::strlen(name);
        BYTES.append(name, n + 1); // after the last name, whose end STARTS.back() is
        STARTS.push_back(static_cast<std::uint32_t>(BYTES.size()));
        if (INDEXED())
            BYUPPER.emplace(UPPERKEY(name, n), static_cast<std::uint32_t>(COUNT() - 1));
        else if (COUNT() >= INDEXFROM)
            INDEX();
    }
    void REMOVE(const char* name) {
        std::size_t i = FIND(name);
        if (i == COUNT())
            return;
        if (INDEXED()) {
            auto range = BYUPPER.equal_range(UPPERKEY(name, std::strlen(name)));
            for (auto it = range.first; it != range.second; ++it)
                if (it->second == i) {
                    BYUPPER.erase(it);
                    break;
                }
        }
        BYTES[STARTS[i]] = 0;
    }
};

struct LISTING {
    std::string DIR; // the directory as LOOKUP gets it
    dev_t DEV = 0;
    ino_t INO = 0;
    timespec MTIME{};
    NAMELIST NAMES;           // every entry, `.` and `..` included, in the order read
    bool CARRY = false;       // kept current across the program's own changes
    timespec CARRYSINCE{};    // since when
    std::uint64_t LOGPOS = 0; // the batch's notes before this one are in it
};
std::array<LISTING, LISTINGS> KEPT;
std::size_t NEXTKEPT = 0; // the slot the next kept listing replaces

long long NANOSECONDS(const timespec& t) {
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

timespec NOW() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

// Whether a directory last changed at `changed` has been left alone long
// enough that a later change cannot carry the same time.
bool SETTLEDSINCE(const timespec& changed, const timespec& now) {
    long long wait = changed.tv_nsec % 1000000 != 0 ? FINESETTLED : COARSESETTLED;
    return NANOSECONDS(changed) + wait < NANOSECONDS(now);
}

bool SAMETIME(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether a carried listing has been carried long enough to be read again.
bool CARRIEDOUT(const LISTING& l) {
    return l.CARRY && NANOSECONDS(l.CARRYSINCE) + CARRIED < NANOSECONDS(NOW());
}

// ---- the log that the worker processes of a side-by-side batch share
// (K_HBATCHBEGIN). A worker notes each change it makes to a directory's
// entries before it makes it (the directory, the entry, the worker) and marks
// the note done after. A worker whose kept listing of a directory is no longer
// current (the directory's time moved, or notes came in) takes each sibling's
// note of that directory as the directory shows the entry now: there, it is
// added to the listing; gone, taken out. A note not yet done is looked at
// again at every lookup until it is. When siblings' notes account for the
// directory's new time, the listing is carried with it (read again from the
// directory every CARRIED nanoseconds); when none do, another program changed
// the directory and it is read again, as it is when the log has overrun the
// listing or a note cannot tell what changed.
// A sibling never creates, renames or removes a name that this worker resolves
// for its own file (matches that would write the same object file are never
// translated side by side), so the notes only keep the rest of the listing
// exact. What they cannot tell apart is a change by another program made
// while siblings change the directory too: that one is seen when the carried
// listing is read again, within CARRIED nanoseconds, the bound that carried
// listings accept already.
constexpr std::size_t LOGSIZE = 4096; // notes held; older ones are overwritten

struct LOGNOTE {
    std::atomic<std::uint64_t> MARK; // 2n+1 once note n is written, 2n+2 once done
    std::atomic<bool> KNOWN;         // its entry tells what changed
    pid_t PID;
    dev_t DEV;
    ino_t INO;
    char NAME[NAME_MAX + 1];
};

struct CHANGELOG {
    std::atomic<std::uint64_t> END; // notes begun so far
    LOGNOTE NOTES[LOGSIZE];
};
CHANGELOG* LOG = nullptr;               // in a side-by-side batch only
constexpr std::uint64_t NONOTE = ~0ULL; // a change that is not noted

bool DIRSTAT(const char* dir, struct stat& st);

// Notes, before it is made, a change of entry `name` of directory `dir`.
std::uint64_t NOTEBEGIN(const std::string& dir, const std::string& name) {
    struct stat st;
    if (LOG == nullptr || !DIRSTAT(dir.c_str(), st))
        return NONOTE;
    std::uint64_t n = LOG->END.fetch_add(1);
    LOGNOTE& note = LOG->NOTES[n % LOGSIZE];
    note.MARK.store(0); // being written
    note.PID = getpid();
    note.DEV = st.st_dev;
    note.INO = st.st_ino;
    bool fits = name.size() < sizeof note.NAME;
    std::memcpy(note.NAME, name.c_str(), fits ? name.size() + 1 : 1);
    note.KNOWN.store(fits);
    note.MARK.store(2 * n + 1);
    return n;
}

// Marks a noted change done; `known` when its entry tells what changed.
void NOTEDONE(std::uint64_t n, bool known) {
    if (LOG == nullptr || n == NONOTE)
        return;
    LOGNOTE& note = LOG->NOTES[n % LOGSIZE];
    if (!known)
        note.KNOWN.store(false);
    std::uint64_t written = 2 * n + 1;
    note.MARK.compare_exchange_strong(written, 2 * n + 2); // unless overwritten meanwhile
}

// Whether entry `name` of directory `dir` exists now.
bool ENTRYNOW(const char* dir, const char* name) {
    std::string path = std::string(dir) + name;
    struct stat st;
    return lstat(HOSTPATH(path.c_str()), &st) == 0;
}

// Takes the siblings' notes of directory `dir` since listing `l` was current
// into it. `st`: the directory's status, updated when it moves meanwhile.
// False when the directory must be read again.
bool CATCHUP(LISTING& l, const char* dir, struct stat& st) {
    bool accounted = false; // a sibling's note of the directory was taken
    pid_t self = getpid();
    for (int round = 0;; ++round) {
        std::uint64_t end = LOG->END.load();
        if (end - l.LOGPOS > LOGSIZE || round == 4)
            return false;
        std::uint64_t open = end; // the first note of the directory not done
        for (std::uint64_t n = l.LOGPOS; n < end; ++n) {
            LOGNOTE& note = LOG->NOTES[n % LOGSIZE];
            std::uint64_t mark = note.MARK.load();
            if (mark > 2 * n + 2)
                return false; // overwritten
            if (mark < 2 * n + 1) {
                open = std::min(open, n); // being written: which directory is not known yet
                break;
            }
            if (note.PID == self || note.DEV != l.DEV || note.INO != l.INO)
                continue;
            char name[sizeof note.NAME];
            std::memcpy(name, note.NAME, sizeof name);
            bool known = note.KNOWN.load();
            if (note.MARK.load() != mark && note.MARK.load() != 2 * n + 2)
                return false; // overwritten while it was read
            if (mark == 2 * n + 2 && !known)
                return false;
            if (mark != 2 * n + 2)
                open = std::min(open, n);
            accounted = true;
            name[sizeof name - 1] = 0;
            if (known && !K_HTEMPNAME(name)) {
                if (ENTRYNOW(dir, name))
                    l.NAMES.ADD(name);
                else
                    l.NAMES.REMOVE(name);
            }
        }
        l.LOGPOS = open;
        // Every change whose note was done is in the directory's time now;
        // when it moved while the notes were read, they are read again.
        struct stat again;
        if (!DIRSTAT(dir, again) || again.st_dev != l.DEV || again.st_ino != l.INO)
            return false;
        bool steady = SAMETIME(again.st_mtim, st.st_mtim);
        st = again;
        if (steady)
            break;
    }
    if (!accounted) // no sibling changed it: current only if the time stayed
        return SAMETIME(st.st_mtim, l.MTIME);
    // Carried since it was read: a change by another program that the
    // siblings' notes hide is seen within CARRIED nanoseconds of it.
    l.MTIME = st.st_mtim;
    l.CARRY = true;
    return l.NAMES.BYTES.size() <= LISTINGBYTES && l.NAMES.COUNT() <= LISTINGNAMES;
}

// The first note of the batch's log whose change a listing of the directory
// whose status is `st`, read now, may miss: one of that directory not yet
// done (or not yet written, its directory unknown), else the log's end. A
// sibling's change is made between its note's beginning and its being done,
// so a note begun before the read but done after it may or may not be in
// what the read finds; the listing takes it again once it is done.
std::uint64_t FIRSTOPEN(const struct stat& st) {
    if (LOG == nullptr)
        return 0;
    std::uint64_t end = LOG->END.load();
    for (std::uint64_t n = end > LOGSIZE ? end - LOGSIZE : 0; n < end; ++n) {
        const LOGNOTE& note = LOG->NOTES[n % LOGSIZE];
        std::uint64_t mark = note.MARK.load();
        if (mark != 2 * n + 2 &&
            (mark != 2 * n + 1 || (note.DEV == st.st_dev && note.INO == st.st_ino)))
            return n; // overwritten meanwhile, too: the listing is then read again
    }
    return end;
}

// Whether a kept listing still answers for directory `dir`, whose status is
// `st`: the directory is unchanged, or the changes are the batch's and now in
// the listing.
bool UNCHANGED(LISTING& l, const char* dir, struct stat& st) {
    if (l.DEV != st.st_dev || l.INO != st.st_ino || l.DIR != dir || CARRIEDOUT(l))
        return false;
    bool quiet = LOG == nullptr || LOG->END.load() == l.LOGPOS;
    if (SAMETIME(l.MTIME, st.st_mtim) && quiet)
        return true;
    if (LOG != nullptr && CATCHUP(l, dir, st))
        return true;
    // Outdated: no later sibling's note may make it current again before the
    // directory is read (no directory has inode 0).
    l.DEV = 0;
    l.INO = 0;
    return false;
}

// The directories whose listings the program has open (K_HDIROPEN), as
// lookups name them.
std::vector<std::string> LISTED;

bool LISTEDNOW(const char* dir) {
    return std::find(LISTED.begin(), LISTED.end(), dir) != LISTED.end();
}

void FORGETPREFIX(const std::string& dir);

// The directory the program last created or removed an entry in, and when:
// until it has had the shortest time to settle, no listing of it can be
// read and kept, so a lookup in it need not ask for its status first.
bool CHANGED = false;
std::string CHANGEDDIR;
timespec CHANGEDAT{};

// Whether the program changed directory `dir` too recently for it to have
// settled, whatever its file system's clock.
bool CHANGEDRECENTLY(const char* dir) {
    return CHANGED && CHANGEDDIR == dir &&
           NANOSECONDS(NOW()) < NANOSECONDS(CHANGEDAT) + FINESETTLED;
}

// The slot that holds a listing of `dir`, valid or not; null when none does.
LISTING* HELD(const char* dir) {
    std::size_t n = std::strlen(dir);
    for (LISTING& l : KEPT)
        if (l.DIR.size() == n && l.NAMES.COUNT() != 0 && std::memcmp(l.DIR.data(), dir, n) == 0)
            return &l;
    return nullptr;
}

LISTING* KEPTLISTING(const char* dir, struct stat& st);

// ---- the program's own changes of a directory's entries. OWNBEFORE, just
// before the change, gives the listing that is valid for the directory
// then (or null); OWNAFTER, just after it, brings that listing up to date
// (or forgets the directory's listings when there was none, or the change
// cannot be told), and notes the change.
// ADDED and REMOVED: the entry; UNLISTED: an entry that listings leave out;
// UNKNOWN: what changed cannot be told (a file created through a link).
enum class OWN { ADDED, REMOVED, UNLISTED, UNKNOWN };

struct OWNCHANGE {
    std::string DIR;             // the directory, as listings name it
    std::string NAME;            // the entry changed
    LISTING* VALID = nullptr;    // the listing valid just before, or null
    std::uint64_t NOTE = NONOTE; // its note in a side-by-side batch's log
};

// The directory and entry of host path `path`.
OWNCHANGE OWNBEFORE(const char* path) {
    const char* slash = std::strrchr(path, '/');
    std::size_t dn = slash != nullptr ? static_cast<std::size_t>(slash - path) + 1 : 0;
    OWNCHANGE c{std::string(path, dn), std::string(path + dn), nullptr, NONOTE};
    struct stat st;
    if (HELD(c.DIR.c_str()) != nullptr && DIRSTAT(c.DIR.c_str(), st))
        c.VALID = KEPTLISTING(c.DIR.c_str(), st); // a carried one read again when due
    c.NOTE = NOTEBEGIN(c.DIR, c.NAME);
    return c;
}

void OWNAFTER(const OWNCHANGE& c, OWN effect) {
    NOTEDONE(c.NOTE, effect != OWN::UNKNOWN);
    LISTING* valid = c.VALID;
    struct stat st;
    if (valid != nullptr && (effect == OWN::UNKNOWN || !DIRSTAT(c.DIR.c_str(), st) ||
                             st.st_dev != valid->DEV || st.st_ino != valid->INO))
        valid = nullptr;
    for (LISTING& l : KEPT)
        if (&l != valid && l.DIR == c.DIR)
            l = LISTING{};
    if (valid != nullptr) {
        if (effect == OWN::ADDED)
            valid->NAMES.ADD(c.NAME.c_str());
        else if (effect == OWN::REMOVED)
            valid->NAMES.REMOVE(c.NAME.c_str());
        valid->MTIME = st.st_mtim;
        if (!valid->CARRY) {
            valid->CARRY = true;
            valid->CARRYSINCE = NOW();
        }
        if (valid->NAMES.BYTES.size() > LISTINGBYTES || valid->NAMES.COUNT() > LISTINGNAMES)
            *valid = LISTING{};
    }
    FORGETPREFIX(c.DIR);
    CHANGED = true;
    CHANGEDDIR = c.DIR;
    CHANGEDAT = NOW();
}

// Forgets the listing of the directory that holds host path `path`.
void FORGETPARENT(const char* path) {
    OWNAFTER(OWNBEFORE(path), OWN::UNKNOWN);
}

// Gives every entry name of directory `dir` (`.` and `..` included) to
// `take`, until it returns false; false with errno set when the directory
// cannot be opened. The Linux host hands over its entries a buffer at a
// time, which is read here directly.
template <class TAKE> bool EACHENTRY(const char* dir, TAKE take) {
#ifdef __linux__
    int fd;
    do {
        fd = open(HOSTPATH(dir), O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    alignas(dirent64) static unsigned char buffer[32768];
    for (bool more = true; more;) {
        ssize_t n = getdents64(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        more = n > 0;
        for (ssize_t at = 0; more && at < n;) {
            const auto* e = reinterpret_cast<const dirent64*>(buffer + at);
            more = take(static_cast<const char*>(e->d_name));
            at += e->d_reclen;
        }
    }
    close(fd);
#else
    DIR* d = opendir(HOSTPATH(dir));
    if (d == nullptr)
        return false;
    while (const dirent* e = readdir(d))
        if (!take(static_cast<const char*>(e->d_name)))
            break;
    closedir(d);
#endif
    return true;
}

// Reads the entries of directory `dir` into `names`, as read: a lookup picks
// the least of its matches, and most listings serve a single lookup. False
// when it cannot be read or is too large to keep.
bool READLISTING(const char* dir, NAMELIST& names) {
    ++K_HDIRREADS;
    if (!EACHENTRY(dir, [&](const char* name) {
            if (K_HTEMPNAME(name))
                return true;
            names.STARTS.push_back(static_cast<std::uint32_t>(names.BYTES.size()));
            names.BYTES.append(name, std::strlen(name) + 1);
            return names.BYTES.size() <= LISTINGBYTES;
        }))
        return false;
    names.STARTS.push_back(static_cast<std::uint32_t>(names.BYTES.size()));
    return names.COUNT() != 0 && names.COUNT() <= LISTINGNAMES &&
           names.BYTES.size() <= LISTINGBYTES;
}

bool DIRSTAT(const char* dir, struct stat& st) {
    return stat(HOSTPATH(dir), &st) == 0 && S_ISDIR(st.st_mode);
}

// A kept listing of `dir`, whose status is `st` (updated when it moves
// while a batch's notes are taken), while the directory is unchanged; one
// read now and kept when the directory has settled, when a listing of it is
// carried and the program is still changing it, or when a listing of it is
// open. Null when none may be kept.
LISTING* KEPTLISTING(const char* dir, struct stat& st) {
    LISTING* held = HELD(dir);
    if (held != nullptr && UNCHANGED(*held, dir, st))
        return held;
    bool settled = SETTLEDSINCE(st.st_mtim, NOW());
    // A carried listing is read again while the program goes on changing
    // the directory; it stays carried until the directory settles.
    bool carry = held != nullptr && held->CARRY && CHANGED && CHANGEDDIR == dir &&
                 NANOSECONDS(NOW()) < NANOSECONDS(CHANGEDAT) + CARRIED;
    if (!settled && !carry && !LISTEDNOW(dir))
        return nullptr; // changed too recently to be trusted
    // The first note the read may miss; it and later ones are taken again.
    std::uint64_t logpos = FIRSTOPEN(st);
    NAMELIST names;
    if (!READLISTING(dir, names))
        return nullptr;
    if (names.COUNT() >= INDEXFROM)
        names.INDEX();
    LISTING* slot = held;
    if (slot == nullptr) {
        slot = &KEPT[NEXTKEPT];
        NEXTKEPT = (NEXTKEPT + 1) % LISTINGS;
    }
    slot->DIR = dir;
    slot->DEV = st.st_dev;
    slot->INO = st.st_ino;
    slot->MTIME = st.st_mtim;
    slot->NAMES = std::move(names);
    slot->CARRY = !settled;
    slot->CARRYSINCE = NOW();
    slot->LOGPOS = logpos;
    return slot;
}

// Whether directory `dir` holds an entry named exactly `comp` (n bytes).
bool EXACTENTRY(const char* dir, const char* comp, std::size_t n) {
    char path[K_HPATHMAX];
    std::size_t dn = std::strlen(dir);
    if (dn + n + 1 > sizeof path)
        return false;
    std::memcpy(path, dir, dn);
    std::memcpy(path + dn, comp, n + 1);
    struct stat st;
    return lstat(HOSTPATH(path), &st) == 0;
}

// The name a listing gives `comp` (n bytes), written over it: the exact
// entry, else the least in byte order of the names equal after
// upper-casing, else `comp` as it is.
void FROMLISTING(const NAMELIST& names, char* comp, std::size_t n) {
    const char* best = nullptr;
    auto consider = [&](const char* name) { // false when it is the exact entry
        if (std::memcmp(name, comp, n) == 0)
            return false;
        if (best == nullptr || BYTELESS(name, best))
            best = name;
        return true;
    };
    if (names.INDEXED()) {
        auto range = names.BYUPPER.equal_range(UPPERKEY(comp, n));
        for (auto it = range.first; it != range.second; ++it)
            if (names.LENGTH(it->second) == n && !consider(names.NAME(it->second)))
                return;
    } else {
        for (std::size_t i = 0; i < names.COUNT(); ++i)
            if (names.LENGTH(i) == n && EQUALUPPER(names.NAME(i), comp, n) &&
                !consider(names.NAME(i)))
                return;
    }
    if (best != nullptr)
        std::memcpy(comp, best, n);
}

// Whether host name `name` equals `upper` (n bytes, upper case already)
// after upper-casing.
bool EQUALTOUPPER(const char* name, const unsigned char* upper, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (K_TOUPPER(static_cast<unsigned char>(name[i])) != upper[i])
            return false; // a name's end, too: no component holds a zero byte
    return name[n] == 0;
}

// The same from a fresh read of directory `dir`.
void FROMDIRECTORY(const char* dir, char* comp, std::size_t n) {
    const char* best = nullptr;
    char least[NAME_MAX + 1];
    unsigned char upper[K_HPATHMAX];
    for (std::size_t i = 0; i < n; ++i)
        upper[i] = static_cast<unsigned char>(K_TOUPPER(static_cast<unsigned char>(comp[i])));
    ++K_HDIRREADS;
    EACHENTRY(dir, [&](const char* name) {
        if (!EQUALTOUPPER(name, upper, n) || K_HTEMPNAME(name))
            return true;
        if (std::memcmp(name, comp, n) == 0) {
            best = nullptr; // the exact entry wins
            return false;
        }
        if (best == nullptr || BYTELESS(name, least)) {
            std::memcpy(least, name, n + 1);
            best = least;
        }
        return true;
    });
    if (best != nullptr)
        std::memcpy(comp, best, n);
}

// The host name in directory `dir` for component `comp` (n bytes), written
// over `comp`: an exact match stays, else the first in byte order of the
// names equal after upper-casing. Case never changes a name's length. A
// listing still valid answers without asking for the exact entry. Else the
// exact entry is asked for first (unless `nonexact` says it is not there),
// except for a directory on the way (`onway`): those rarely match exactly,
// and a listing read of a settled directory answers this and later lookups.
// True when a kept listing read from a settled directory answered; `seen`
// then holds the directory's status.
bool LOOKUP(const char* dir, char* comp, std::size_t n, bool nonexact, bool onway,
            struct stat& seen) {
    LISTING* held = HELD(dir);
    bool known = held != nullptr && DIRSTAT(dir, seen); // seen holds the directory's status
    if (known && UNCHANGED(*held, dir, seen)) {
        FROMLISTING(held->NAMES, comp, n);
        return !held->CARRY;
    }
    if (!nonexact && !onway && EXACTENTRY(dir, comp, n))
        return false;
    if (held == nullptr && CHANGEDRECENTLY(dir) &&
        !LISTEDNOW(dir)) { // a listing read now could not be kept
        if (nonexact || !onway || !EXACTENTRY(dir, comp, n))
            FROMDIRECTORY(dir, comp, n);
        return false;
    }
    if (held == nullptr)
        known = DIRSTAT(dir, seen);
    if (!known)
        return false;
    if (const LISTING* kept = KEPTLISTING(dir, seen)) {
        FROMLISTING(kept->NAMES, comp, n);
        return !kept->CARRY;
    }
    if (!nonexact && onway && EXACTENTRY(dir, comp, n))
        return false;
    FROMDIRECTORY(dir, comp, n);
    return false;
}

// ---- the directory part of the last name resolved, reused while every
// directory its components were found in is unchanged. It is kept only
// when kept listings found them all, so that each of those directories had
// settled when it was read.
struct DIRSEEN {
    std::size_t LENGTH; // the directory is the first LENGTH bytes of the host path
    dev_t DEV;
    ino_t INO;
    timespec MTIME;
};
constexpr std::size_t PREFIXDIRS = 72; // more than a full name's components

struct PREFIX {
    bool VALID = false;
    std::string DOS;  // the directory part as given, its last backslash included
    std::string HOST; // its host path
    std::size_t COUNT = 0;
    std::array<DIRSEEN, PREFIXDIRS> DIRS;
};
PREFIX LASTPREFIX;

// Puts the host path of directory part `p` (n bytes) into `path` when the
// last one resolved is that and still holds.
bool REUSEPREFIX(const char* p, std::size_t n, char* path, std::size_t size) {
    PREFIX& k = LASTPREFIX;
    if (!k.VALID || k.DOS.size() != n || std::memcmp(k.DOS.data(), p, n) != 0 ||
        k.HOST.size() + 1 > size)
        return false;
    std::memcpy(path, k.HOST.c_str(), k.HOST.size() + 1);
    for (std::size_t d = 0; d < k.COUNT; ++d) {
        const DIRSEEN& seen = k.DIRS[d];
        char cut = path[seen.LENGTH];
        path[seen.LENGTH] = 0;
        struct stat st;
        bool same = DIRSTAT(path, st) && st.st_dev == seen.DEV && st.st_ino == seen.INO &&
                    SAMETIME(st.st_mtim, seen.MTIME);
        path[seen.LENGTH] = cut;
        if (!same) {
            k.VALID = false;
            return false;
        }
    }
    return true;
}

// Keeps directory part `p` (n bytes) with its host path and the directories
// seen while finding it.
void KEEPPREFIX(const char* p, std::size_t n, const char* path, const DIRSEEN* dirs,
                std::size_t count) {
    PREFIX& k = LASTPREFIX;
    k.DOS.assign(p, n);
    k.HOST.assign(path);
    std::copy(dirs, dirs + count, k.DIRS.begin());
    k.COUNT = count;
    k.VALID = true;
}

// Forgets the kept directory part when it was found in directory `dir`.
void FORGETPREFIX(const std::string& dir) {
    PREFIX& k = LASTPREFIX;
    for (std::size_t d = 0; d < k.COUNT && k.VALID; ++d)
        if (k.DIRS[d].LENGTH == dir.size() && k.HOST.compare(0, dir.size(), dir) == 0)
            k.VALID = false;
}

// Skips the node and checks the drive; gives the directory-and-name part.
int SKIPDRIVE(const char* full, const char** rest) {
    if (std::strlen(full) > 4 && full[3] == ':' && full[4] == ':')
        full += 5;
    if (const char* colon = std::strchr(full, ':')) {
        if (colon - full != 1 || K_TOUPPER(static_cast<unsigned char>(full[0])) != 'C')
            return -41;
        full = colon + 1;
    }
    *rest = full;
    return 0;
}

constexpr std::size_t NOLAST = static_cast<std::size_t>(-1);

// Resolves the first `length` bytes of the directory-and-name part `p`.
// With `last`, a final component (one that no backslash ends) is left as
// written and its offset in `path` stored (NOLAST when there is none), for
// the caller to try as it is before it is looked up.
int RESOLVEPART(const char* p, std::size_t length, char* path, std::size_t size,
                std::size_t* last = nullptr) {
    if (last != nullptr)
        *last = NOLAST;
    std::size_t dirpart = length; // bytes up to the last backslash, it included
    while (dirpart > 0 && p[dirpart - 1] != '\\')
        --dirpart;
    std::size_t out = 0;
    std::size_t i = 0;
    bool reused = dirpart > 1 && REUSEPREFIX(p, dirpart, path, size);
    if (reused) {
        out = LASTPREFIX.HOST.size();
        i = dirpart;
    } else if (length > 0 && p[0] == '\\') {
        if (size < 2)
            return -38;
        path[out++] = '/';
        i = 1;
    }
    path[out] = 0;
    std::array<DIRSEEN, PREFIXDIRS> seen;
    std::size_t count = 0;
    bool keep = !reused; // whether kept listings found every directory so far
    while (i < length) {
        std::size_t n = 0;
        while (i + n < length && p[i + n] != '\\')
            ++n;
        if (out + n + 2 > size || n >= K_HPATHMAX)
            return -38;
        if (n > 0 && last != nullptr && i + n == length) {
            *last = out;
            std::memcpy(path + out, p + i, n);
        } else if (n > 0) {
            char comp[K_HPATHMAX];
            std::memcpy(comp, p + i, n);
            comp[n] = 0;
            struct stat st;
            // path holds the component's directory
            bool listed = LOOKUP(path, comp, n, false, i + n < length, st);
            if (listed && count < seen.size())
                seen[count++] = {out, st.st_dev, st.st_ino, st.st_mtim};
            else
                keep = false;
            std::memcpy(path + out, comp, n);
        }
        out += n;
        i += n;
        if (i < length) { // a backslash follows
            path[out++] = '/';
            ++i;
        }
        path[out] = 0;
        if (keep && i == dirpart)
            KEEPPREFIX(p, dirpart, path, seen.data(), count);
    }
    return 0;
}

// Looks up the final component of host path `path`, which starts at `last`,
// in its directory; `nonexact` when there is no exact entry. Whether the
// name changed.
bool LOOKUPLAST(char* path, std::size_t last, bool nonexact) {
    char dir[K_HPATHMAX];
    std::memcpy(dir, path, last);
    dir[last] = 0;
    char* comp = path + last;
    std::size_t n = std::strlen(comp);
    char written[K_HPATHMAX];
    std::memcpy(written, comp, n + 1);
    struct stat seen;
    LOOKUP(dir, comp, n, nonexact, false, seen);
    return std::memcmp(written, comp, n) != 0;
}

// Opens a host path, again when a signal interrupts the open.
int HOSTOPEN(const char* path, int flags) {
    int h;
    do {
        h = open(HOSTPATH(path), flags, 0666);
    } while (h < 0 && errno == EINTR);
    return h;
}

// Fills the information record from a host path.
int STATPATH(const char* path, K_FINFOREC* info) {
    K_HOSTERR = 0;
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

bool SKIPENTRY(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || K_HTEMPNAME(name);
}

// The entries of directory `dir`, `.` and `..` left out: their names one
// after the other, each zero-terminated, and where each starts. False with
// errno set when the directory cannot be opened.
bool READENTRIES(const char* dir, std::vector<char>& names, std::vector<std::uint32_t>& offsets) {
    return EACHENTRY(dir, [&](const char* name) {
        if (!SKIPENTRY(name)) {
            offsets.push_back(static_cast<std::uint32_t>(names.size()));
            names.insert(names.end(), name, name + std::strlen(name) + 1);
        }
        return true;
    });
}

// ---- test hook: injected host failures, off unless K_HFAILAT sets one.
struct HFAULT {
    unsigned long COUNT; // calls until the failure (0: none)
    int ERR;             // the host error it fails with
};
std::array<HFAULT, 6> FAULTS{};

// Whether this host call of kind `op` is the one to fail; sets errno then.
bool INJECTED(K_HFAULT op) {
    HFAULT& f = FAULTS[static_cast<std::size_t>(op)];
    if (f.COUNT == 0 || --f.COUNT != 0)
        return false;
    errno = f.ERR;
    return true;
}

constexpr K_HNAMEDERR HOSTERRS[] = {{"ENOSPC", ENOSPC}, {"EIO", EIO},     {"EACCES", EACCES},
                                    {"EDQUOT", EDQUOT}, {"EROFS", EROFS}, {"EPERM", EPERM}};

// ---- reads ahead. A read that goes to the host also brings the next
// WINDOWBYTES of the file into a window of its handle; later reads that
// fall inside it are answered from it. Every write or size change drops the windows of the
// file written (by device and inode, so that another handle or name of the
// same file sees the new bytes), a close the window of its handle.
constexpr std::size_t WINDOWS = 4;
constexpr std::size_t WINDOWBYTES = 16384;
constexpr int KNOWNHANDLES = 64; // handles whose file is known; others are read directly

struct FILEID {
    bool KNOWN = false;
    dev_t DEV = 0;
    ino_t INO = 0;
};
std::array<FILEID, KNOWNHANDLES> OPENFILES; // by host handle, set by K_HOPEN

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
std::array<TRIM, KNOWNHANDLES> TRIMS; // by host handle

TRIM* TRIMOF(int fd) {
    if (fd < 0 || fd >= KNOWNHANDLES || !TRIMS[static_cast<std::size_t>(fd)].PENDING)
        return nullptr;
    return &TRIMS[static_cast<std::size_t>(fd)];
}

// Cuts the old bytes past the written ones; 0, or -1 with errno from the host.
int CUTTRIM(int fd, TRIM* t) {
    t->PENDING = false;
    return ftruncate(fd, static_cast<off_t>(t->END));
}

struct WINDOW {
    int FD = -1;           // the handle it serves, -1 when free
    FILEID FILE;           // the file it holds bytes of
    std::uint32_t POS = 0; // file position of its first byte
    std::uint32_t LENGTH = 0;
    std::array<unsigned char, WINDOWBYTES> BYTES;
};
std::array<WINDOW, WINDOWS> WINDOWSET;
std::size_t NEXTWINDOW = 0; // the window a new handle takes over when none is free
bool WINDOWSHELD = false;   // false when no window serves a handle

// The window that serves handle `fd`, or null.
WINDOW* WINDOWOF(int fd) {
    for (WINDOW& w : WINDOWSET)
        if (w.FD == fd)
            return &w;
    return nullptr;
}

// A window for handle `fd` to fill: its own, a free one, or the next in turn.
WINDOW* TAKEWINDOW(int fd) {
    if (WINDOW* w = WINDOWOF(fd))
        return w;
    if (WINDOW* w = WINDOWOF(-1))
        return w;
    WINDOW* w = &WINDOWSET[NEXTWINDOW];
    NEXTWINDOW = (NEXTWINDOW + 1) % WINDOWS;
    return w;
}

// Drops every window that holds bytes of the file of handle `fd` (all of
// them when its file is not known).
void DROPWINDOWS(int fd) {
    if (!WINDOWSHELD)
        return;
    bool known = fd >= 0 && fd < KNOWNHANDLES && OPENFILES[static_cast<std::size_t>(fd)].KNOWN;
    const FILEID& file = known ? OPENFILES[static_cast<std::size_t>(fd)] : FILEID{};
    WINDOWSHELD = false;
    for (WINDOW& w : WINDOWSET) {
        if (!known || (w.FILE.DEV == file.DEV && w.FILE.INO == file.INO))
            w.FD = -1;
        WINDOWSHELD = WINDOWSHELD || w.FD != -1;
    }
}

// Up to `length` bytes at `pos` from the window of handle `fd`: the count,
// or -1 when the window does not answer.
int FROMWINDOW(int fd, std::uint32_t pos, void* buffer, unsigned length) {
    const WINDOW* w = WINDOWOF(fd);
    if (w == nullptr || pos < w->POS || pos - w->POS >= w->LENGTH)
        return -1;
    std::uint32_t at = pos - w->POS;
    // A read the window holds only part of goes to the host: a short read
    // is no proof of the file's end (a read error past it shows as one), so
    // the host answers every read at or near the end itself.
    if (w->LENGTH - at < length)
        return -1;
    std::memcpy(buffer, w->BYTES.data() + at, length);
    return static_cast<int>(length);
}

// Reads `length` bytes at `pos` into `first` and the `more` bytes after them
// into `rest`: the bytes read in all, or -1 with errno from the host.
ssize_t READTWO(int fd, std::uint32_t pos, void* first, unsigned length, void* rest,
                std::size_t more) {
    ssize_t n;
#ifdef __EMSCRIPTEN__
    // Emscripten's gathered read takes every buffer from the same offset: two reads.
    do {
        n = pread(fd, first, length, static_cast<off_t>(pos));
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(length))
        return n;
    ssize_t m;
    do {
        m = pread(fd, rest, more, static_cast<off_t>(pos + length));
    } while (m < 0 && errno == EINTR);
    return m < 0 ? n : n + m; // the first part is read whatever became of the rest
#else
    iovec parts[2] = {{first, length}, {rest, more}};
    do {
        n = preadv(fd, parts, 2, static_cast<off_t>(pos));
    } while (n < 0 && errno == EINTR);
    return n;
#endif
}

// Reads `length` bytes at `pos` into `buffer` and the bytes after them into
// a window of handle `fd`: the count given, -1 with errno from the host when
// the read fails, -2 when the handle reads without a window.
int THROUGHWINDOW(int fd, std::uint32_t pos, void* buffer, unsigned length) {
    if (fd < 0 || fd >= KNOWNHANDLES || !OPENFILES[static_cast<std::size_t>(fd)].KNOWN)
        return -2;
    WINDOW* w = TAKEWINDOW(fd);
    w->FD = -1;
    ssize_t n = READTWO(fd, pos, buffer, length, w->BYTES.data(), WINDOWBYTES);
    if (n < 0)
        return -1;
    std::size_t got = static_cast<std::size_t>(n);
    w->FD = fd;
    w->FILE = OPENFILES[static_cast<std::size_t>(fd)];
    w->POS = pos + length;
    w->LENGTH = got > length ? static_cast<std::uint32_t>(got - length) : 0;
    WINDOWSHELD = true;
    return static_cast<int>(got < length ? got : length);
}

// ---- replacements written whole: the temporary file of each open one, and
// the file that stood under its name when it was opened.
constexpr std::size_t TEMPRANDOM = 6; // characters after the prefix
constexpr int TEMPTRIES = 64;
constexpr int MOSTLINKS = 40; // symbolic links followed before ELOOP

struct WHOLEFILE {
    int FD = -1; // its handle, -1 when the slot is free
    std::string TARGET;
    std::string TEMP;
    bool EXISTED = false; // a file stood under the name when it was opened
    dev_t DEV = 0;        // and which: device, inode, status change time
    ino_t INO = 0;
    timespec CTIME{};
};
std::array<WHOLEFILE, 8> WHOLEFILES;

WHOLEFILE* WHOLEOF(int fd) {
    for (WHOLEFILE& w : WHOLEFILES)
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
    static std::uint64_t state = 0;
    static pid_t seeded = 0;
    if (seeded != getpid()) {
        seeded = getpid();
        state ^= static_cast<std::uint64_t>(seeded) << 32 ^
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

// Creates a new temporary file in directory `dir`: its handle, or -1 with
// errno set.
int CREATETEMP(const std::string& dir, std::string& temp) {
    for (int i = 0; i < TEMPTRIES; ++i) {
        temp = dir + K_HTEMPPREFIX + RANDOMPART();
        if (INJECTED(K_HFAULT::OPEN))
            return -1;
        OWNCHANGE change = OWNBEFORE(temp.c_str());
        int h = HOSTOPEN(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC);
        if (h >= 0)
            OWNAFTER(change, OWN::UNLISTED);
        if (h >= 0 || errno != EEXIST)
            return h;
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

bool SAMEINODE(const struct stat& st, const WHOLEFILE& w) {
    return st.st_dev == w.DEV && st.st_ino == w.INO;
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
    const char* rest = nullptr;
    if (int r = SKIPDRIVE(full, &rest))
        return r;
    char path[K_HPATHMAX];
    std::size_t last = NOLAST;
    if (int r = RESOLVEPART(rest, std::strlen(rest), path, sizeof path, &last))
        return r;
    struct stat st;
    if (last != NOLAST && lstat(HOSTPATH(path), &st) != 0)
        LOOKUPLAST(path, last, errno == ENOENT);
    target = HOSTPATH(path);
    if (!FOLLOWLINKS(target))
        return MAPERR(errno, HOP::OPEN, target.c_str());
    return 0;
}

} // namespace

unsigned long K_HDIRREADS = 0;

void K_HBATCHBEGIN() {
    if (LOG != nullptr)
        return;
    void* map =
        mmap(nullptr, sizeof(CHANGELOG), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (map != MAP_FAILED) // without the log each worker reads as one alone would
        LOG = new (map) CHANGELOG{};
    for (LISTING& l : KEPT)
        l.LOGPOS = 0;
}

void K_HBATCHEND() {
    if (LOG == nullptr)
        return;
    munmap(LOG, sizeof(CHANGELOG));
    LOG = nullptr;
}

void K_HFAILAT(K_HFAULT op, unsigned long n, int err) {
    FAULTS[static_cast<std::size_t>(op)] = {n, err};
}

bool K_HFAILSPEC(const char* spec) {
    K_HFAULT op = K_HFAULT::OPEN;
    unsigned long n = 0;
    int err = 0;
    if (!K_HPARSEFAULT(spec, HOSTERRS, std::size(HOSTERRS), 4095, &op, &n, &err))
        return false;
    K_HFAILAT(op, n, err);
    return true;
}

int K_HRESOLVE(const char* full, char* path, std::size_t size) {
    const char* rest = nullptr;
    if (int r = SKIPDRIVE(full, &rest))
        return r;
    return RESOLVEPART(rest, std::strlen(rest), path, size);
}

int K_HOPEN(const char* full, unsigned service, bool update, int* fd, std::uint32_t* size) {
    const char* rest = nullptr;
    if (int r = SKIPDRIVE(full, &rest))
        return r;
    char path[K_HPATHMAX];
    std::size_t last = NOLAST;
    if (int r = RESOLVEPART(rest, std::strlen(rest), path, sizeof path, &last))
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
    K_HOSTERR = 0;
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
    if (fstat(h, &st) != 0)
        K_PANIC(PANIC_NOSIZE);
    if (S_ISDIR(st.st_mode) || (service == K_SVOPEN && !S_ISREG(st.st_mode))) {
        close(h); // a directory, FIFO, device or socket is no file to read
        K_HOSTERR = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        return -39;
    }
    if ((flags & O_NONBLOCK) != 0)
        fcntl(h, F_SETFL, 0); // reads wait as usual again: no status flag was asked for
    if (h < KNOWNHANDLES) {
        OPENFILES[static_cast<std::size_t>(h)] = {true, st.st_dev, st.st_ino};
        TRIMS[static_cast<std::size_t>(h)] = {};
    }
    if (service == K_SVREPLACE && S_ISREG(st.st_mode)) {
        if (st.st_size > 0 && h < KNOWNHANDLES) {
            TRIMS[static_cast<std::size_t>(h)] = {true, 0};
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
    *size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(st.st_size);
    return 0;
}

int K_HREAD(int fd, std::uint32_t pos, void* buffer, unsigned length) {
    K_HOSTERR = 0;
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
    K_HOSTERR = 0;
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
    K_HOSTERR = 0;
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
    K_HOSTERR = 0;
    if (WINDOW* w = WINDOWOF(fd))
        w->FD = -1;
    int cuterr = 0;
    if (TRIM* t = TRIMOF(fd); t != nullptr && CUTTRIM(fd, t) != 0)
        cuterr = errno;
    if (fd >= 0 && fd < KNOWNHANDLES)
        OPENFILES[static_cast<std::size_t>(fd)].KNOWN = false;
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

void K_HWHOLEDROPALL() {
    for (WHOLEFILE& w : WHOLEFILES)
        if (w.FD >= 0 && !w.TEMP.empty()) {
            REMOVETEMP(w.TEMP);
            w.EXISTED = false;
        }
}

int K_HWHOLEOPEN(const char* full, int* fd) {
    K_HOSTERR = 0;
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
    std::string temp;
    int h = CREATETEMP(DIRPART(target), temp);
    if (h < 0)
        return MAPERR(errno, HOP::OPEN, temp.c_str());
    if (existed)
        fchmod(h, old.st_mode & 0777);
    struct stat st;
    if (fstat(h, &st) != 0)
        K_PANIC(PANIC_NOSIZE);
    if (h < KNOWNHANDLES)
        OPENFILES[static_cast<std::size_t>(h)] = {true, st.st_dev, st.st_ino};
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

namespace {

// Puts the finished file under its name. Over a file that stands there the
// two are exchanged and the old one, now under the temporary name, removed:
// a rename over an existing file makes ext4 write the new file's data out
// first, a wait of a fifth of a millisecond and more, which an exchange does
// not; either way the name always holds a whole file. Where the file system
// cannot exchange, or nothing stands under the name any more, a rename.
bool PUTINPLACE(const WHOLEFILE& w) {
#ifdef RENAME_EXCHANGE
    if (w.EXISTED &&
        renameat2(AT_FDCWD, w.TEMP.c_str(), AT_FDCWD, w.TARGET.c_str(), RENAME_EXCHANGE) == 0) {
        if (REMOVETEMP(w.TEMP)) // what stood under the name
            return true;
        // It cannot go (a directory put there meanwhile): it goes back, and
        // the finished file is refused as a rename over it would be.
        int err = errno;
        renameat2(AT_FDCWD, w.TEMP.c_str(), AT_FDCWD, w.TARGET.c_str(), RENAME_EXCHANGE);
        errno = err;
        return false;
    }
#endif
    return rename(w.TEMP.c_str(), w.TARGET.c_str()) == 0;
}

} // namespace

int K_HWHOLEEND(int fd, bool written, bool keep) {
    WHOLEFILE* w = WHOLEOF(fd);
    if (fd < 0 || w == nullptr)
        return K_HCLOSE(fd, written);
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
    int err = K_HOSTERR;
    if (!INJECTED(K_HFAULT::DELETE) && !REMOVETEMP(w->TEMP) && r == 0)
        r = MAPERR(errno, HOP::WRITE, nullptr);
    DROPOLD(*w);
    if (err != 0)
        K_HOSTERR = static_cast<std::uint32_t>(err);
    return r;
}

int K_HSTAT(const char* full, K_FINFOREC* info) {
    char path[K_HPATHMAX];
    if (int r = K_HRESOLVE(full, path, sizeof path))
        return r;
    return STATPATH(path, info);
}

int K_HREMOVE(const char* full, bool directory) {
    char path[K_HPATHMAX];
    if (int r = K_HRESOLVE(full, path, sizeof path))
        return r;
    K_HOSTERR = 0;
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

int K_HDIROPEN(const char* full, K_HDIR** out) {
    const char* rest = nullptr;
    if (int r = SKIPDRIVE(full, &rest))
        return r;
    const char* slash = std::strrchr(rest, '\\');
    std::size_t length = slash != nullptr ? static_cast<std::size_t>(slash - rest) + 1 : 0;
    char path[K_HPATHMAX];
    if (int r = RESOLVEPART(rest, length, path, sizeof path))
        return r;
    K_HOSTERR = 0;
    std::vector<char> names;
    std::vector<std::uint32_t> offsets;
    if (!READENTRIES(path, names, offsets)) {
        int r = MAPERR(errno, HOP::OPEN, path);
        return r == -33 ? -42 : r; // the directory itself is missing
    }
    std::size_t count = offsets.size();
    void* block = K_ALLOC(sizeof(K_HDIR) + count * sizeof(std::uint32_t) + names.size());
    if (block == nullptr)
        return -10;
    K_HDIR* dir = new (block) K_HDIR{};
    std::memcpy(dir->PATH, path, std::strlen(path) + 1);
    dir->COUNT = static_cast<std::uint32_t>(count);
    dir->OFFSETS = reinterpret_cast<std::uint32_t*>(dir + 1);
    dir->NAMES = reinterpret_cast<char*>(dir->OFFSETS + count);
    if (count != 0) {
        std::memcpy(dir->OFFSETS, offsets.data(), count * sizeof(std::uint32_t));
        std::memcpy(dir->NAMES, names.data(), names.size());
    }
    const char* held = dir->NAMES;
    std::sort(dir->OFFSETS, dir->OFFSETS + count,
              [held](std::uint32_t a, std::uint32_t b) { return BYTELESS(held + a, held + b); });
    LISTED.emplace_back(path);
    *out = dir;
    return 0;
}

int K_HDIRNEXT(K_HDIR* dir, char* name, std::size_t size) {
    if (dir->NEXT >= dir->COUNT)
        return -36;
    const char* host = dir->NAMES + dir->OFFSETS[dir->NEXT++];
    std::size_t i = 0;
    for (; host[i] != 0 && i + 1 < size; ++i)
        name[i] = static_cast<char>(K_TOUPPER(static_cast<unsigned char>(host[i])));
    if (size > 0)
        name[i] = 0;
    return 0;
}

int K_HDIRINFO(K_HDIR* dir, K_FINFOREC* info) {
    if (dir->NEXT == 0)
        return -36;
    const char* host = dir->NAMES + dir->OFFSETS[dir->NEXT - 1];
    char path[K_HPATHMAX];
    std::size_t dn = std::strlen(dir->PATH);
    std::size_t hn = std::strlen(host);
    bool slash = dn > 0 && dir->PATH[dn - 1] != '/';
    if (dn + slash + hn + 1 > sizeof path)
        return -38;
    std::memcpy(path, dir->PATH, dn);
    if (slash)
        path[dn] = '/';
    std::memcpy(path + dn + slash, host, hn + 1);
    return STATPATH(path, info);
}

void K_HDIRCLOSE(K_HDIR* dir) {
    auto it = std::find(LISTED.begin(), LISTED.end(), dir->PATH);
    if (it != LISTED.end())
        LISTED.erase(it);
    K_FREE(dir);
}

void K_HINSTALL() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= WANTED_FILES)
        return;
    limit.rlim_cur =
        limit.rlim_max == RLIM_INFINITY ? WANTED_FILES : std::min(WANTED_FILES, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
}
