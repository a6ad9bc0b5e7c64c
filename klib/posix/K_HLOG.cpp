// K_HLOG: the log that the worker processes of a side-by-side batch share
// (K_HBATCHBEGIN), which keeps each worker's listings current across its
// siblings' changes.
//
// A worker notes each change it makes to a directory's entries before it
// makes it (the directory, the entry, the worker) and marks the note done
// after. A worker whose kept listing of a directory is no longer current (the
// directory's time moved, or notes came in) takes each sibling's note of that
// directory as the directory shows the entry now: there, it is added to the
// listing; gone, taken out. A note not yet done is looked at again at every
// lookup until it is. When siblings' notes account for the directory's new
// time, the listing is carried with it (read again from the directory every
// CARRIED nanoseconds); when none do, another program changed the directory
// and it is read again, as it is when the log has overrun the listing or a
// note cannot tell what changed.
// A sibling never creates, renames or removes a name that this worker resolves
// for its own file (matches that would write the same object file are never
// translated side by side), so the notes only keep the rest of the listing
// exact. What they cannot tell apart is a change by another program made
// while siblings change the directory too: that one is seen when the carried
// listing is read again, within CARRIED nanoseconds, the bound that carried
// listings accept already.
#include "K_HPOSIX.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace K_HPOSIX {

namespace {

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

struct LOGSTATE {
    CHANGELOG* LOG = nullptr; // in a side-by-side batch only, shared by its workers
};
LOGSTATE SHARED;

// Whether entry `name` of directory `dir` exists now.
bool ENTRYNOW(const char* dir, const char* name) {
    std::string path = std::string(dir) + name;
    struct stat st;
    return lstat(HOSTPATH(path.c_str()), &st) == 0;
}

} // namespace

std::uint64_t NOTEBEGIN(const std::string& dir, const std::string& name) {
    CHANGELOG* log = SHARED.LOG;
    struct stat st;
    if (log == nullptr || !DIRSTAT(dir.c_str(), st))
        return NONOTE;
    std::uint64_t n = log->END.fetch_add(1);
    LOGNOTE& note = log->NOTES[n % LOGSIZE];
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

void NOTEDONE(std::uint64_t n, bool known) {
    CHANGELOG* log = SHARED.LOG;
    if (log == nullptr || n == NONOTE)
        return;
    LOGNOTE& note = log->NOTES[n % LOGSIZE];
    if (!known)
        note.KNOWN.store(false);
    std::uint64_t written = 2 * n + 1;
    note.MARK.compare_exchange_strong(written, 2 * n + 2); // unless overwritten meanwhile
}

bool LOGQUIET(std::uint64_t pos) {
    return SHARED.LOG == nullptr || SHARED.LOG->END.load() == pos;
}

bool CATCHUP(LISTING& l, const char* dir, struct stat& st) {
    CHANGELOG* log = SHARED.LOG;
    if (log == nullptr)
        return false;
    bool accounted = false; // a sibling's note of the directory was taken
    pid_t self = getpid();
    for (int round = 0;; ++round) {
        std::uint64_t end = log->END.load();
        if (end - l.LOGPOS > LOGSIZE || round == 4)
            return false;
        std::uint64_t open = end; // the first note of the directory not done
        for (std::uint64_t n = l.LOGPOS; n < end; ++n) {
            LOGNOTE& note = log->NOTES[n % LOGSIZE];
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

// The first note of the log whose change a listing read now may miss: one
// of that directory not yet done (or not yet written, its directory
// unknown), else the log's end. A sibling's change is made between its
// note's beginning and its being done, so a note begun before the read but
// done after it may or may not be in what the read finds; the listing takes
// it again once it is done.
std::uint64_t FIRSTOPEN(const struct stat& st) {
    CHANGELOG* log = SHARED.LOG;
    if (log == nullptr)
        return 0;
    std::uint64_t end = log->END.load();
    for (std::uint64_t n = end > LOGSIZE ? end - LOGSIZE : 0; n < end; ++n) {
        const LOGNOTE& note = log->NOTES[n % LOGSIZE];
        std::uint64_t mark = note.MARK.load();
        if (mark != 2 * n + 2 &&
            (mark != 2 * n + 1 || (note.DEV == st.st_dev && note.INO == st.st_ino)))
            return n; // overwritten meanwhile, too: the listing is then read again
    }
    return end;
}

} // namespace K_HPOSIX

void K_HBATCHBEGIN() {
    using namespace K_HPOSIX;
    if (SHARED.LOG != nullptr)
        return;
    void* map =
        mmap(nullptr, sizeof(CHANGELOG), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (map != MAP_FAILED) // without the log each worker reads as one alone would
        SHARED.LOG = new (map) CHANGELOG{};
    LISTINGSFROMLOGSTART();
}

void K_HBATCHEND() {
    using namespace K_HPOSIX;
    if (SHARED.LOG == nullptr)
        return;
    munmap(SHARED.LOG, sizeof(CHANGELOG));
    SHARED.LOG = nullptr;
}
