// K_HNAME: full names resolved to host paths, each component found in its
// directory by case, and the directory part of the last name kept.
#include "K_HPOSIX.h"

#include "K_CTYPE.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace K_HPOSIX {

namespace {

bool EQUALUPPER(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (K_TOUPPER(static_cast<unsigned char>(a[i])) !=
            K_TOUPPER(static_cast<unsigned char>(b[i])))
            return false;
    return a[n] == 0;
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
    if (held == nullptr && CHANGEDWITHIN(dir, FINESETTLED) &&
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

// The directory part of the last name resolved, reused while every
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

// Whether directory part `p` begins with `work`, the working directory's
// DOS form (upper case, a backslash at each end, so whole components match).
bool WORKPREFIXED(const char* p, const std::string& work) {
    for (std::size_t k = 0; k < work.size(); ++k)
        if (K_TOUPPER(static_cast<unsigned char>(p[k])) != static_cast<unsigned char>(work[k]))
            return false;
    return true;
}

} // namespace

void FORGETPREFIX() {
    LASTPREFIX.VALID = false;
}

void FORGETPREFIX(const std::string& dir) {
    PREFIX& k = LASTPREFIX;
    for (std::size_t d = 0; d < k.COUNT && k.VALID; ++d)
        if (k.DIRS[d].LENGTH == dir.size() && k.HOST.compare(0, dir.size(), dir) == 0)
            k.VALID = false;
}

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

int RESOLVEPART(const char* p, std::size_t length, char* path, std::size_t size,
                std::size_t* last) {
    if (last != nullptr)
        *last = NOLAST;
    std::size_t dirpart = length; // bytes up to the last backslash, it included
    while (dirpart > 0 && p[dirpart - 1] != '\\')
        --dirpart;
    std::size_t out = 0;
    std::size_t i = 0;
    bool reused = dirpart > 1 && REUSEPREFIX(p, dirpart, path, size);
    const std::string& work = THEWORKDIR().DOS;
    if (reused) {
        out = LASTPREFIX.HOST.size();
        i = dirpart;
    } else if (!work.empty() && work.size() <= dirpart && WORKPREFIXED(p, work)) {
        const std::string& host = THEWORKDIR().HOST;
        if (host.size() + 1 > size)
            return -38;
        std::memcpy(path, host.c_str(), host.size() + 1);
        out = host.size();
        i = work.size();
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

int RESOLVEFULL(const char* full, char* path, std::size_t size, std::size_t* last) {
    const char* rest = nullptr;
    if (int r = SKIPDRIVE(full, &rest))
        return r;
    return RESOLVEPART(rest, std::strlen(rest), path, size, last);
}

} // namespace K_HPOSIX

int K_HRESOLVE(const char* full, char* path, std::size_t size) {
    return K_HPOSIX::RESOLVEFULL(full, path, size);
}
