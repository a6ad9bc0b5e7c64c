// K_IO: the byte-stream device BFL and the directory-listing device DFL.
#include "K_IO.h"

#include "K_ALLOC.h"
#include "K_FPARSE.h"
#include "K_HFILE.h"
#include "K_OVER.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr unsigned SERVICE_MASK = 0x0F;
constexpr std::size_t FULLNAME = 130; // a full name's buffer
constexpr int UNIQUE_TRIES = 26;      // ftmptmpa.tmp to ftmptmpz.tmp
constexpr char UNIQUE_NAME[] = "ftmptmpa.tmp";
constexpr std::size_t UNIQUE_LETTER = 7; // the letter before ".tmp"
constexpr std::uint8_t WILD = 0x01;      // K_FPARSE: a wild card in name or extension

// An open byte-stream file.
struct K_BFILE : K_IOHANDLE {
    int FD;
    unsigned MODE;
    std::uint32_t POS;  // current position
    std::uint32_t SIZE; // grows with writes past the end
    bool WRITTEN;       // whether a write reached the host
    bool WHOLE;         // a replacement that the close puts in place
    // A replacement's bytes while its writes are held back (below).
    bool HOLD;            // writes are held back
    unsigned char* IMAGE; // the file's bytes [0, SIZE) in CAP bytes
    std::uint32_t CAP;    //
    std::uint32_t TAKEN;  // [0, TAKEN) lies in blocks the host was given writes in
    std::uint32_t HELDLO; // bytes [HELDLO, HELDHI) are not with the host yet
    std::uint32_t HELDHI; //
};

// ---- a replacement's writes, held back. A file replaced whole starts
// empty and is read by nobody until its close puts it in place, so its
// bytes are kept in memory as they are written, and most writes go to the
// host together. A write that reaches into a block of the file that the host
// has not been given yet goes to the host at once, with every byte held back
// in the same call, so that a full disk fails that same write with the same
// count as when each write went to the host on its own: the host takes
// space a block at a time, and the bytes held back lie in blocks it has
// taken already. What is still held goes at the close. A file whose bytes
// cannot be kept (no memory, or past HOLDMOST) is written through from then on.
constexpr std::uint32_t HOSTBLOCK = 4096;      // the host's block, or a multiple of it
constexpr std::uint32_t HOLDMOST = 64u << 20;  // the most bytes kept for one file
constexpr std::uint32_t HOLDFIRST = 64u << 10; // the first image's size
bool HOLDOFF = false;                          // test hook: every write goes through

std::uint32_t BLOCKEND(std::uint32_t pos) {
    std::uint64_t end = (std::uint64_t{pos} + HOSTBLOCK - 1) / HOSTBLOCK * HOSTBLOCK;
    return end > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(end);
}

bool HELD(const K_BFILE* f) {
    return f->HELDLO < f->HELDHI;
}

// Notes that the host now holds [from, reached) of the file. Every host
// write starts at or before the bytes held back and reaches past them when
// it is whole, so what is still held lies past `reached`.
void HOSTHAS(K_BFILE* f, std::uint32_t from, std::uint32_t reached) {
    f->WRITTEN = true;
    if (from <= f->TAKEN) // blocks joined to the ones the host holds
        f->TAKEN = std::max(f->TAKEN, BLOCKEND(reached));
    if (HELD(f))
        f->HELDLO = std::max(f->HELDLO, std::min(reached, f->HELDHI));
}

// Gives the host every byte held back: 0, or the error of its write.
int HELDOUT(K_BFILE* f) {
    if (!HELD(f))
        return 0;
    std::uint32_t from = f->HELDLO;
    int n = K_HWRITE(f->FD, from, f->IMAGE + from, f->HELDHI - from);
    if (n < 0)
        return n;
    HOSTHAS(f, from, from + static_cast<std::uint32_t>(n));
    return HELD(f) ? -34 : 0;
}

// Room in the image for `need` bytes; false when it cannot have it.
bool IMAGEROOM(K_BFILE* f, std::uint64_t need) {
    if (need <= f->CAP)
        return true;
    if (need > HOLDMOST)
        return false;
    std::uint64_t cap = std::max<std::uint64_t>({need, std::uint64_t{f->CAP} * 2, HOLDFIRST});
    cap = std::min<std::uint64_t>(cap, HOLDMOST);
    auto* image = static_cast<unsigned char*>(std::realloc(f->IMAGE, cap));
    if (image == nullptr)
        return false;
    f->IMAGE = image;
    f->CAP = static_cast<std::uint32_t>(cap);
    return true;
}

// Ends holding writes back: what is held goes to the host. 0 or its error.
int HOLDEND(K_BFILE* f) {
    int r = f->HOLD ? HELDOUT(f) : 0;
    std::free(f->IMAGE);
    f->IMAGE = nullptr;
    f->CAP = 0;
    f->HOLD = false;
    return r;
}

// A write of `length` bytes (more than none) at the position, held back
// where it may be. 0, -34 when the host took only part of it, or the error
// of a host write that took none of it; the position moves past what was
// taken.
int HOLDWRITE(K_BFILE* f, const void* buffer, unsigned length) {
    std::uint32_t pos = f->POS;
    std::uint32_t end = pos + length;
    std::memcpy(f->IMAGE + pos, buffer, length);
    auto moved = [f](std::uint32_t to) {
        f->POS = to;
        f->SIZE = std::max(f->SIZE, to);
    };
    if (end <= f->TAKEN) {
        bool held = HELD(f);
        f->HELDLO = held ? std::min(f->HELDLO, pos) : pos;
        f->HELDHI = held ? std::max(f->HELDHI, end) : end;
        moved(end);
        return 0;
    }
    // The bytes held back go with this write; those between them and it
    // are the host's already (a position never passes the size).
    std::uint32_t from = HELD(f) ? std::min(f->HELDLO, pos) : pos;
    int n = K_HWRITE(f->FD, from, f->IMAGE + from, end - from);
    if (n < 0)
        return n;
    std::uint32_t reached = from + static_cast<std::uint32_t>(n);
    HOSTHAS(f, from, reached);
    if (reached <= pos) { // none of this write's own bytes: its own call says why
        n = K_HWRITE(f->FD, reached, f->IMAGE + reached, end - reached);
        if (n < 0)
            return n;
        std::uint32_t more = reached + static_cast<std::uint32_t>(n);
        HOSTHAS(f, reached, more);
        reached = more;
        if (reached <= pos)
            return -34;
    }
    moved(std::min(reached, end));
    return reached < end ? -34 : 0;
}

// An open directory listing.
struct K_DLIST : K_IOHANDLE {
    K_HDIR* DIR;
    char NAMEPAT[9];        // name pattern, upper case
    char EXTPAT[4];         // extension pattern without its dot
    bool PENDING;           // ENTRY holds the next match
    char ENTRY[K_HPATHMAX]; // whole, so that a long host name matches as it is
};

bool CANWRITE(const K_BFILE* f) {
    return (f->MODE & K_UPDATE) != 0;
}

// Read (1): at most K_BREADMAX bytes at the position.
int BREAD(K_BFILE* f, void* buffer, unsigned* length) {
    if (*length > K_BREADMAX)
        return -2;
    if (f->POS >= f->SIZE)
        return -36;
    if (*length == 0)
        return 0;
    if (f->HOLD) {
        *length = std::min(*length, f->SIZE - f->POS);
        std::memcpy(buffer, f->IMAGE + f->POS, *length);
        f->POS += *length;
        return 0;
    }
    // A file that grew since it was opened is read on, but never past the
    // last position 32 bits hold: the position must not wrap to the start.
    unsigned most = static_cast<unsigned>(
        std::min<std::uint32_t>(*length, std::numeric_limits<std::uint32_t>::max() - f->POS));
    int n = K_HREAD(f->FD, f->POS, buffer, most);
    if (n < 0)
        return n;
    if (n == 0) // the host's file ended before the size it gave
        return -36;
    f->POS += static_cast<std::uint32_t>(n);
    if (f->POS > f->SIZE)
        f->SIZE = f->POS;
    *length = static_cast<unsigned>(n);
    return 0;
}

// Write (2): all bytes at the position, or an error.
int BWRITE(K_BFILE* f, const void* buffer, const unsigned* length) {
    if (!CANWRITE(f))
        return -44;
    if (*length == 0)
        return 0;
    if (f->HOLD) {
        if (IMAGEROOM(f, std::uint64_t{f->POS} + *length))
            return HOLDWRITE(f, buffer, *length);
        if (int r = HOLDEND(f))
            return r;
    }
    int n = K_HWRITE(f->FD, f->POS, buffer, *length);
    if (n < 0)
        return n;
    f->WRITTEN = true;
    f->POS += static_cast<std::uint32_t>(n);
    if (f->POS > f->SIZE)
        f->SIZE = f->POS;
    return static_cast<unsigned>(n) < *length ? -34 : 0;
}

// Seek (10): from the start, the end or the position; clamped to the size.
int BSEEK(K_BFILE* f, const int* method, std::uint32_t* position) {
    return K_BSEEKPOS(method, position, f->SIZE, &f->POS);
}

int BSETSIZE(K_BFILE* f, const std::uint32_t* size) {
    if (!CANWRITE(f))
        return -44;
    if (f->HOLD && !IMAGEROOM(f, *size))
        if (int r = HOLDEND(f))
            return r;
    if (int r = f->HOLD ? HELDOUT(f) : 0)
        return r;
    if (int r = K_HSETSIZE(f->FD, *size))
        return r;
    f->WRITTEN = true;
    if (f->HOLD) {
        if (*size > f->SIZE) // what a file grows by reads as zeros
            std::memset(f->IMAGE + f->SIZE, 0, *size - f->SIZE);
        f->TAKEN = std::min(f->TAKEN, BLOCKEND(*size));
    }
    f->SIZE = *size;
    return 0;
}

// Close (3); a replacement goes in place of the file it replaces.
int BCLOSE(K_BFILE* f) {
    int held = HOLDEND(f);
    int r = f->WHOLE ? K_HWHOLEEND(f->FD, f->WRITTEN, held == 0) : K_HCLOSE(f->FD, f->WRITTEN);
    if (held != 0)
        r = held;
    K_FREE(f);
    return r;
}

// Discard (12): a replacement leaves nothing behind; any other file is
// closed with what it holds.
int BDISCARD(K_BFILE* f) {
    f->HOLD = false; // nothing held goes to the host
    HOLDEND(f);
    int r = f->WHOLE ? K_HWHOLEEND(f->FD, f->WRITTEN, false) : K_HCLOSE(f->FD, f->WRITTEN);
    K_FREE(f);
    return r;
}

int BREQUEST(K_HANDLE self, int request, void* a1, void* a2) {
    K_BFILE* f = static_cast<K_BFILE*>(self);
    switch (request) {
    case K_RQREAD:
        return BREAD(f, a1, static_cast<unsigned*>(a2));
    case K_RQWRITE:
        return BWRITE(f, a1, static_cast<const unsigned*>(a2));
    case K_RQCLOSE:
        return BCLOSE(f);
    case K_RQDISCARD:
        return BDISCARD(f);
    case K_RQFLUSH: // every write not held back is with the host already
        return !CANWRITE(f) ? -44 : f->HOLD ? HELDOUT(f) : 0;
    case K_RQSEEK:
        return BSEEK(f, static_cast<const int*>(a1), static_cast<std::uint32_t*>(a2));
    case K_RQSETSIZE:
        return BSETSIZE(f, static_cast<const std::uint32_t*>(a1));
    default:
        return -45;
    }
}

// Wraps an open host file into a handle in `block`, taken beforehand.
int BMAKE(K_HANDLE* handle, void* block, int fd, unsigned mode, std::uint32_t size) {
    K_BFILE* f = new (block) K_BFILE{};
    f->REQUEST = BREQUEST;
    f->FD = fd;
    f->MODE = mode;
    f->SIZE = size;
    f->POS = (mode & SERVICE_MASK) == K_SVAPPEND ? size : 0;
    f->WHOLE = (mode & SERVICE_MASK) == K_SVREPLACE && (mode & K_WHOLE) != 0;
    f->HOLD = f->WHOLE && !HOLDOFF;
    *handle = f;
    return 0;
}

// Service 4: a new file ftmptmp?.tmp in the directory of `full`, the
// chosen full name copied back into `name`.
int BUNIQUE(char* full, const K_FPARSEREC& rec, char* name, int* fd, std::uint32_t* size) {
    std::size_t dir = rec.SYSTEM + rec.DEVICE + rec.PATH;
    std::memcpy(full + dir, UNIQUE_NAME, sizeof UNIQUE_NAME);
    for (int i = 0; i < UNIQUE_TRIES; ++i) {
        full[dir + UNIQUE_LETTER] = static_cast<char>('a' + i);
        int r = K_HOPEN(full, K_SVCREATE, true, fd, size);
        if (r == 0) {
            std::memcpy(name, full, std::strlen(full) + 1);
            return 0;
        }
        if (r != -32)
            return r;
    }
    return -1;
}

// Wild-card match of `text` against `pattern`: `*` any run, `?` any one
// character.
bool WILDMATCH(const char* pattern, std::size_t pn, const char* text, std::size_t tn) {
    std::size_t p = 0, t = 0;
    std::size_t star = pn, mark = 0; // last star seen, and where its run ends
    while (t < tn) {
        if (p < pn && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pn && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (star < pn) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pn && pattern[p] == '*')
        ++p;
    return p == pn;
}

// Name and extension (after the last dot) matched separately.
bool DMATCHES(const K_DLIST* d, const char* entry) {
    const char* dot = std::strrchr(entry, '.');
    std::size_t n = dot != nullptr ? static_cast<std::size_t>(dot - entry) : std::strlen(entry);
    const char* ext = dot != nullptr ? dot + 1 : "";
    return WILDMATCH(d->NAMEPAT, std::strlen(d->NAMEPAT), entry, n) &&
           WILDMATCH(d->EXTPAT, std::strlen(d->EXTPAT), ext, std::strlen(ext));
}

// Looks up the next matching entry into ENTRY.
void DNEXT(K_DLIST* d) {
    d->PENDING = false;
    while (K_HDIRNEXT(d->DIR, d->ENTRY, sizeof d->ENTRY) == 0) {
        if (DMATCHES(d, d->ENTRY)) {
            d->PENDING = true;
            return;
        }
    }
}

// Read (1): the pending entry's name into a1, its information into a2.
int DREAD(K_DLIST* d, char* name, K_FINFOREC* info) {
    if (!d->PENDING)
        return -36;
    // A cut name keeps at least 13 characters, more than 8.3 allows, so it is
    // refused like the whole one and can never name another file.
    std::size_t n = std::min<std::size_t>(std::strlen(d->ENTRY), K_DIRNAME - 1);
    std::memcpy(name, d->ENTRY, n);
    name[n] = 0;
    int r = info != nullptr ? K_HDIRINFO(d->DIR, info) : 0;
    DNEXT(d);
    return r;
}

int DREQUEST(K_HANDLE self, int request, void* a1, void* a2) {
    K_DLIST* d = static_cast<K_DLIST*>(self);
    switch (request) {
    case K_RQREAD:
        return DREAD(d, static_cast<char*>(a1), static_cast<K_FINFOREC*>(a2));
    case K_RQCLOSE:
        K_HDIRCLOSE(d->DIR);
        K_FREE(d);
        return 0;
    default:
        return -45;
    }
}

// The name and extension patterns of a completed full name.
void DPATTERNS(K_DLIST* d, const char* full, const K_FPARSEREC& rec) {
    const char* name = full + rec.SYSTEM + rec.DEVICE + rec.PATH;
    std::size_t n = std::min<std::size_t>(rec.NAME, sizeof d->NAMEPAT - 1);
    std::memcpy(d->NAMEPAT, name, n);
    d->NAMEPAT[n] = 0;
    std::size_t ext = std::min<std::size_t>(rec.EXT > 0 ? rec.EXT - 1u : 0u, sizeof d->EXTPAT - 1);
    std::memcpy(d->EXTPAT, name + rec.NAME + 1, ext);
    d->EXTPAT[ext] = 0;
}

} // namespace

int K_BSEEKPOS(const int* method, std::uint32_t* position, std::uint32_t size, std::uint32_t* pos) {
    std::uint32_t base = 0;
    if (position == nullptr)
        return -2;
    switch (*method) {
    case K_SKSTART:
        base = 0;
        break;
    case K_SKEND:
        base = size;
        break;
    case K_SKCURRENT:
        base = *pos;
        break;
    default:
        return -45;
    }
    std::uint32_t target = base + *position; // wraps: a negative target passes the end
    if (target > size)
        target = size;
    *pos = target;
    *position = target;
    return 0;
}

void K_BWRITETHROUGH() {
    HOLDOFF = true;
}

int K_BFLINSTALL() {
    K_HINSTALL();
    return 0;
}

// Host errors are returned to the caller throughout; an object file that the
// end of the process interrupts leaves no temporary file behind.
void K_BFLREMOVE() {
    K_HWHOLEDROPALL();
}

int K_BFLOPEN(K_HANDLE* handle, char* name, unsigned mode) {
    unsigned service = mode & SERVICE_MASK;
    if (service > K_SVUNIQUE)
        return -45;
    char full[FULLNAME];
    K_FPARSEREC rec{};
    if (int r = K_FPARSE(name, nullptr, full, &rec))
        return r;
    // The handle's memory comes first: without it no file is created or
    // truncated, so a shortage leaves the disk as it was.
    void* block = K_ALLOC(sizeof(K_BFILE));
    if (block == nullptr)
        return -10;
    // A document held in memory, or a write that goes nowhere, never
    // reaches the host.
    if ((rec.FLAGS & WILD) == 0 || service == K_SVUNIQUE) {
        int o = K_OVOPEN(handle, full, service, (mode & K_UPDATE) != 0);
        if (o != K_OVPASS) {
            K_FREE(block);
            return o;
        }
    }
    int fd = -1;
    std::uint32_t size = 0;
    int r;
    if (service == K_SVUNIQUE) {
        r = BUNIQUE(full, rec, name, &fd, &size);
        mode |= K_UPDATE;
    } else if ((rec.FLAGS & WILD) != 0) {
        r = -38; // a pattern names no single file
    } else if (service == K_SVREPLACE && (mode & K_WHOLE) != 0) {
        r = K_HWHOLEOPEN(full, &fd);
    } else {
        r = K_HOPEN(full, service, (mode & K_UPDATE) != 0, &fd, &size);
    }
    if (r != 0) {
        K_FREE(block);
        return r;
    }
    return BMAKE(handle, block, fd, mode, size);
}

int K_DFLOPEN(K_HANDLE* handle, char* name, unsigned) {
    char full[FULLNAME];
    K_FPARSEREC rec{};
    if (int r = K_FPARSE(name, "*.*", full, &rec))
        return r;
    K_HDIR* dir = nullptr;
    if (int r = K_HDIROPEN(full, &dir))
        return r;
    void* block = K_ALLOC(sizeof(K_DLIST));
    if (block == nullptr) {
        K_HDIRCLOSE(dir);
        return -10;
    }
    K_DLIST* d = new (block) K_DLIST{};
    d->REQUEST = DREQUEST;
    d->DIR = dir;
    DPATTERNS(d, full, rec);
    DNEXT(d);
    *handle = d;
    return 0;
}
