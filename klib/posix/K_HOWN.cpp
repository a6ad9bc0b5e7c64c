// K_HOWN: the program's own changes of a directory's entries, which keep
// the listings of the directory current.
//
// OWNBEFORE, just before the change, gives the listing that is valid for the
// directory then (or null); OWNAFTER, just after it, brings that listing up
// to date (or forgets the directory's listings when there was none, or the
// change cannot be told), and notes the change.
#include "K_HPOSIX.h"

#include <cstring>

namespace K_HPOSIX {

namespace {

// The directory the program last created or removed an entry in, and when:
// until it has had the shortest time to settle, no listing of it can be
// read and kept, so a lookup in it need not ask for its status first.
struct LASTCHANGE {
    bool CHANGED = false;
    std::string DIR;
    timespec AT{};
};
LASTCHANGE LAST;

} // namespace

bool CHANGEDWITHIN(const char* dir, long long ns) {
    return LAST.CHANGED && LAST.DIR == dir && NANOSECONDS(NOW()) < NANOSECONDS(LAST.AT) + ns;
}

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
    FORGETLISTINGS(c.DIR, valid);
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
    LAST.CHANGED = true;
    LAST.DIR = c.DIR;
    LAST.AT = NOW();
}

void FORGETPARENT(const char* path) {
    OWNAFTER(OWNBEFORE(path), OWN::UNKNOWN);
}

} // namespace K_HPOSIX
