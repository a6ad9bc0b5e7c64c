// K_HPOSIX: what the POSIX host's modules share (klib/posix only).
//
// The file host comes in divisions, one module each, and each keeps its
// state in one record of its own that no other module touches:
//   K_HPOSIX  host errors, paths and clocks
//   K_HENTRY  the listings K_HDIROPEN gives
//   K_HLIST   listings kept for name lookups
//   K_HLOG    the log that a side-by-side batch's workers share
//   K_HOWN    the program's own changes of directory entries
//   K_HNAME   full names resolved to host paths
//   K_HFAIL   injected host failures (a test hook)
//   K_HAHEAD  read-ahead windows
//   K_HWHOLE  replacements written whole
//   K_HFILE   the file services
// and the calls that only Linux has in K_HLINUX, with the same from POSIX
// alone in K_HPORT for every other host (CMake takes one of the two).
#pragma once
#include "K_ERRS.h"
#include "K_HFILE.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

namespace K_HPOSIX {

// ---- host errors, paths and clocks (K_HPOSIX.cpp)

// What a host call was doing, which decides how an I/O error maps.
enum class HOP { OPEN, READ, WRITE };

// The working directory stands for an empty relative path.
inline const char* HOSTPATH(const char* path) {
    return *path != 0 ? path : ".";
}

// Library error number of a failed host call; keeps errno as the last host
// error. `path` (or null) is the path the call was given.
int MAPERR(int err, HOP op, const char* path);

// Host names compared byte for byte as unsigned characters.
bool BYTELESS(const char* a, const char* b);

// The upper-case form of n bytes of a host name.
std::string UPPERKEY(const char* name, std::size_t n);

// Whether `dir` is a directory; `st` its status.
bool DIRSTAT(const char* dir, struct stat& st);

inline long long NANOSECONDS(const timespec& t) {
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

timespec NOW();

inline bool SAMETIME(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// ---- the calls that differ between hosts (K_HLINUX.cpp on Linux,
// K_HPORT.cpp from POSIX alone elsewhere)

// Gives every entry name of directory `dir` (`.` and `..` included) to
// `take`, until it returns false; false with errno set when the directory
// cannot be opened.
bool READDIRECTORY(const char* dir, bool (*take)(void* context, const char* name), void* context);
// Exchanges the files under host paths `from` and `to` in one step; false
// with errno set when it cannot (or the host cannot exchange at all).
bool EXCHANGE(const char* from, const char* to);
// Reads `firstlength` bytes at `pos` into `first` and the bytes after them
// into `second`: the count read into both, or -1 with errno set.
ssize_t READTWO(int fd, void* first, std::size_t firstlength, void* second,
                std::size_t secondlength, off_t pos);
// The processors this process may run on, 0 when the host cannot say.
int PROCESSORS();

template <class TAKE> bool EACHENTRY(const char* dir, TAKE take) {
    return READDIRECTORY(
        dir, [](void* context, const char* name) { return (*static_cast<TAKE*>(context))(name); },
        &take);
}

// ---- listings kept for name lookups (K_HLIST.cpp)

constexpr std::size_t LISTINGNAMES = 65536;   // a larger directory is read each time
constexpr std::size_t LISTINGBYTES = 1 << 20; // bytes of names kept per directory
constexpr std::size_t INDEXFROM = 64;         // listings of more names get an index
// Time between a directory's last change and a listing that may be kept: a
// directory time with a sub-millisecond part comes from a file system whose
// clock ticks within milliseconds; any other may tick in whole seconds.
constexpr long long FINESETTLED = 100000000LL;    // nanoseconds
constexpr long long COARSESETTLED = 3000000000LL; // nanoseconds
constexpr long long CARRIED = 250000000LL;        // nanoseconds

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
    void INDEX();
    // The entry named exactly `name`, or COUNT().
    std::size_t FIND(const char* name) const;
    void ADD(const char* name);
    void REMOVE(const char* name);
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

// The slot that holds a listing of `dir`, valid or not; null when none does.
LISTING* HELD(const char* dir);
// Whether a kept listing still answers for directory `dir`, whose status is
// `st`: the directory is unchanged, or the changes are the batch's and now in
// the listing.
bool UNCHANGED(LISTING& l, const char* dir, struct stat& st);
// A kept listing of `dir`, whose status is `st`, while the directory is
// unchanged, else one read now when it may be kept; null when none may.
LISTING* KEPTLISTING(const char* dir, struct stat& st);
// Empties every kept listing of directory `dir` but `except`.
void FORGETLISTINGS(const std::string& dir, const LISTING* except);
// Every kept listing takes the batch's log from its start.
void LISTINGSFROMLOGSTART();
// The listings of directories that the program has open (K_HDIROPEN), as
// lookups name them.
void LISTINGOPENED(const char* dir);
void LISTINGCLOSED(const char* dir);
bool LISTEDNOW(const char* dir);

// ---- the batch workers' change log (K_HLOG.cpp)

constexpr std::uint64_t NONOTE = ~0ULL; // a change that is not noted

// Notes, before it is made, a change of entry `name` of directory `dir`.
std::uint64_t NOTEBEGIN(const std::string& dir, const std::string& name);
// Marks a noted change done; `known` when its entry tells what changed.
void NOTEDONE(std::uint64_t n, bool known);
// Whether no note came in since note `pos` (or there is no log).
bool LOGQUIET(std::uint64_t pos);
// Takes the siblings' notes of directory `dir` since listing `l` was current
// into it. `st`: the directory's status, updated when it moves meanwhile.
// False when the directory must be read again, or there is no log.
bool CATCHUP(LISTING& l, const char* dir, struct stat& st);
// The first note of the batch's log whose change a listing of the directory
// whose status is `st`, read now, may miss.
std::uint64_t FIRSTOPEN(const struct stat& st);

// ---- the program's own changes of a directory's entries (K_HOWN.cpp)

// ADDED and REMOVED: the entry; UNLISTED: an entry that listings leave out;
// UNKNOWN: what changed cannot be told (a file created through a link).
enum class OWN { ADDED, REMOVED, UNLISTED, UNKNOWN };

struct OWNCHANGE {
    std::string DIR;             // the directory, as listings name it
    std::string NAME;            // the entry changed
    LISTING* VALID = nullptr;    // the listing valid just before, or null
    std::uint64_t NOTE = NONOTE; // its note in a side-by-side batch's log
};

// Just before a change of the entry of host path `path`: the listing valid
// for its directory then.
OWNCHANGE OWNBEFORE(const char* path);
// Just after it: that listing brought up to date, or the directory's
// listings forgotten, and the change noted.
void OWNAFTER(const OWNCHANGE& c, OWN effect);
// Forgets the listing of the directory that holds host path `path`.
void FORGETPARENT(const char* path);
// Whether the program last changed directory `dir` less than `ns`
// nanoseconds ago.
bool CHANGEDWITHIN(const char* dir, long long ns);

// ---- resolution of full names (K_HNAME.cpp)

constexpr std::size_t NOLAST = static_cast<std::size_t>(-1);

// Skips the node and checks the drive; gives the directory-and-name part.
int SKIPDRIVE(const char* full, const char** rest);
// Resolves the first `length` bytes of the directory-and-name part `p`.
// With `last`, a final component (one that no backslash ends) is left as
// written and its offset in `path` stored (NOLAST when there is none), for
// the caller to try as it is before it is looked up.
int RESOLVEPART(const char* p, std::size_t length, char* path, std::size_t size,
                std::size_t* last = nullptr);
// A whole full name: its drive checked, then all of it resolved as RESOLVEPART does.
int RESOLVEFULL(const char* full, char* path, std::size_t size, std::size_t* last = nullptr);
// Looks up the final component of host path `path`, which starts at `last`,
// in its directory; `nonexact` when there is no exact entry. Whether the
// name changed.
bool LOOKUPLAST(char* path, std::size_t last, bool nonexact);
// Forgets the kept directory part when it was found in directory `dir`.
void FORGETPREFIX(const std::string& dir);
// Forgets the kept directory part.
void FORGETPREFIX();

// ---- the working directory (K_HDIR.cpp). A full name's directory part
// that begins with the working directory's DOS form is that directory on
// the host: those components are not looked up in their parents.
struct WORKDIR {
    std::string DOS;  // as K_DEFDIR gives it; empty at the root, past 64 characters or unknown
    std::string HOST; // its host path, a slash at the end
};
// Read once, and again after the working directory moves.
const WORKDIR& THEWORKDIR();
// The working directory has moved (K_DEFDIR set it).
void WORKDIRMOVED();

// ---- injected host failures (K_HFAIL.cpp)

// Whether this host call of kind `op` is the one to fail; sets errno then.
bool INJECTED(K_HFAULT op);

// ---- read-ahead windows (K_HAHEAD.cpp)

constexpr int KNOWNHANDLES = 64; // handles whose file is known; others are read directly

// Host handle `fd` is open on the file whose status is `st`.
void HANDLEOPENED(int fd, const struct stat& st);
// Host handle `fd` closes: its window and its file are forgotten.
void HANDLECLOSED(int fd);
// Drops every window that holds bytes of the file of handle `fd`.
void DROPWINDOWS(int fd);
// Up to `length` bytes at `pos` from the window of handle `fd`: the count,
// or -1 when the window does not answer.
int FROMWINDOW(int fd, std::uint32_t pos, void* buffer, unsigned length);
// Reads `length` bytes at `pos` into `buffer` and the bytes after them into
// a window of handle `fd`: the count given, -1 with errno from the host when
// the read fails, -2 when the handle reads without a window.
int THROUGHWINDOW(int fd, std::uint32_t pos, void* buffer, unsigned length);

// ---- the file services (K_HFILE.cpp)

// Opens a host path, again when a signal interrupts the open.
int HOSTOPEN(const char* path, int flags);
// Fills the information record from a host path.
int STATPATH(const char* path, K_FINFOREC* info);

} // namespace K_HPOSIX
