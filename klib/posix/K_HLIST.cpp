// K_HLIST: listings of the directories that names are looked up in, kept
// while the directory is unchanged.
//
// A listing is kept while its directory has the same device, inode and
// modification time, and only when the directory was last modified well
// before it was read, so that a change in the same tick of the file system's
// clock (which would leave the time as it was) cannot hide behind it.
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
//    changes (K_HLOG), so that a worker carries its listing across its
//    siblings' changes instead of reading the directory again after each.
#include "K_HPOSIX.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace K_HPOSIX {

namespace {

constexpr std::size_t LISTINGS = 8; // directories kept

struct LISTINGSTATE {
    std::array<LISTING, LISTINGS> KEPT;
    std::size_t NEXTKEPT = 0;       // the slot the next kept listing replaces
    std::vector<std::string> OPENS; // directories of the open K_HDIR listings
};
LISTINGSTATE LISTS;

// Whether a directory last changed at `changed` has been left alone long
// enough that a later change cannot carry the same time.
bool SETTLEDSINCE(const timespec& changed, const timespec& now) {
    long long wait = changed.tv_nsec % 1000000 != 0 ? FINESETTLED : COARSESETTLED;
    return NANOSECONDS(changed) + wait < NANOSECONDS(now);
}

// Whether a carried listing has been carried long enough to be read again.
bool CARRIEDOUT(const LISTING& l) {
    return l.CARRY && NANOSECONDS(l.CARRYSINCE) + CARRIED < NANOSECONDS(NOW());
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

} // namespace

void NAMELIST::INDEX() {
    BYUPPER.reserve(COUNT() * 2);
    for (std::size_t i = 0; i < COUNT(); ++i)
        if (*NAME(i) != 0)
            BYUPPER.emplace(UPPERKEY(NAME(i), LENGTH(i)), static_cast<std::uint32_t>(i));
}

std::size_t NAMELIST::FIND(const char* name) const {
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

void NAMELIST::ADD(const char* name) {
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

void NAMELIST::REMOVE(const char* name) {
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

bool UNCHANGED(LISTING& l, const char* dir, struct stat& st) {
    if (l.DEV != st.st_dev || l.INO != st.st_ino || l.DIR != dir || CARRIEDOUT(l))
        return false;
    bool quiet = LOGQUIET(l.LOGPOS);
    if (SAMETIME(l.MTIME, st.st_mtim) && quiet)
        return true;
    if (CATCHUP(l, dir, st))
        return true;
    // Outdated: no later sibling's note may make it current again before the
    // directory is read (no directory has inode 0).
    l.DEV = 0;
    l.INO = 0;
    return false;
}

void LISTINGOPENED(const char* dir) {
    LISTS.OPENS.emplace_back(dir);
}

void LISTINGCLOSED(const char* dir) {
    auto it = std::find(LISTS.OPENS.begin(), LISTS.OPENS.end(), dir);
    if (it != LISTS.OPENS.end())
        LISTS.OPENS.erase(it);
}

bool LISTEDNOW(const char* dir) {
    return std::find(LISTS.OPENS.begin(), LISTS.OPENS.end(), dir) != LISTS.OPENS.end();
}

LISTING* HELD(const char* dir) {
    std::size_t n = std::strlen(dir);
    for (LISTING& l : LISTS.KEPT)
        if (l.DIR.size() == n && l.NAMES.COUNT() != 0 && std::memcmp(l.DIR.data(), dir, n) == 0)
            return &l;
    return nullptr;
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
    bool carry = held != nullptr && held->CARRY && CHANGEDWITHIN(dir, CARRIED);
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
        slot = &LISTS.KEPT[LISTS.NEXTKEPT];
        LISTS.NEXTKEPT = (LISTS.NEXTKEPT + 1) % LISTINGS;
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

void FORGETLISTINGS(const std::string& dir, const LISTING* except) {
    for (LISTING& l : LISTS.KEPT)
        if (&l != except && l.DIR == dir)
            l = LISTING{};
}

void LISTINGSFROMLOGSTART() {
    for (LISTING& l : LISTS.KEPT)
        l.LOGPOS = 0;
}

} // namespace K_HPOSIX
