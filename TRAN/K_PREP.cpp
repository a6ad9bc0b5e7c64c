// K_PREP: the preprocessor's public operations, its read loop and its
// messages.
#include <algorithm>
#include <cstring>
#include <new>

#include "K_ALLOC.h"
#include "K_ENTER.h"
#include "K_PREPI.h"

namespace {
constexpr unsigned PP_BUCKETS = 512;
constexpr unsigned PP_PERBLOCK = 32;

// Copies at most cap - 1 characters of src and a zero.
void copyname(std::array<char, PP_NAMELEN>& dest, const char* src) {
    std::size_t n = std::strlen(src);
    if (n >= dest.size())
        n = dest.size() - 1;
    std::memcpy(dest.data(), src, n);
    dest[n] = 0;
}

// Releases every definition, the macro table and the block. The table hands
// its names over newest first, so the definitions go back about in the
// reverse of the order they were taken in.
void TIDYPREP(PPTAB* PT) {
    K_HFREE(PT->HASH, ZAPP);
    K_FREE(PT);
}

// Closes every file still open, from the top of the include stack down.
int closeall(PPTAB* PT) {
    int r = 0;
    for (long i = PT->PRES - PT->ORIG; i >= 0; --i) {
        PPINC* inc = PT->ORIG + i;
        if (inc->PFCB != nullptr && K_CLOSE(inc->PFCB) != 0)
            r = -34;
        inc->PFCB = nullptr;
    }
    return r;
}

// The output of the logical line just read into LINE, its length; -1 when
// it gives none (a directive, an empty line, an expansion that failed).
// PLACING: the line's places are noted and its output's runs made.
template <bool PLACING>
[[gnu::always_inline]] inline int LINEOUT(PPTAB* PT, char* LINE, char* PDEST, int DLEN) {
    char MAC_LVL = '0';
    if (PLACING) {
        PT->LINESTART = LINE;
        PT->OUTSTART = PDEST;
        PT->LINEMOVED = PT->MOVED;
        PT->MOVED = 0;
        PP_SEGSTART(PT);
    }
    char* p = PP_SKIPBL(LINE);
    if (PT->BLANK && *p == 0)
        return -1;
    if (p[0] == '#' && p[1] != '#') {
        char* after = p + 1;
        int index = WHICH(&after);
        if (index == PP_NOTDIR)
            PP_PANIC(PT, 1, "Unrecognised #command --", p);
        else
            PP_DIRECTIVE(PT, index, after);
        if (PLACING)
            PT->SEGFRESH = 0; // what a directive read (lines left out) is no line's
        return -1;
    }
    // Leading blanks being cut, their first is the output's first
    // character, and the expansion starts after them.
    int lead = PT->BLANK && p != LINE && DLEN > 0 ? 1 : 0;
    if (lead != 0)
        PDEST[0] = LINE[0];
    // EXPANDLINE is EXPAND with its commonest objects taken first: the
    // lines placed take EXPAND itself, and EXPANDLINE stays in the loop.
    char* from = lead != 0 ? p : LINE;
    // A REM ends the text where the scanner meets it: it leaves a blank and
    // the zero after it there, and the line is that much shorter.
    std::size_t whole = PLACING && PT->NOTEFN != nullptr ? std::strlen(LINE) : 0;
    int n = PLACING ? EXPAND(PT, PDEST + lead, DLEN - lead, from, &MAC_LVL, 0)
                    : EXPANDLINE(PT, PDEST + lead, DLEN - lead, from, &MAC_LVL);
    if (PLACING && PT->NOTEFN != nullptr) {
        std::size_t cut = std::strlen(LINE);
        if (cut < whole && cut > 0)
            PP_NOTEREM(PT, LINE + cut - 1, static_cast<unsigned>(whole - cut + 1));
    }
    if (n < 0)
        return -1;
    if (PLACING && PT->PLACES != nullptr)
        PP_PLACEOUTPUT(PT, LINE, PDEST, n + lead);
    return n + lead;
}

// Kept apart: the lines of a run without notes or places are read by the
// loop's own copy.
[[gnu::noinline, gnu::cold]] int PLACEDLINE(PPTAB* PT, char* LINE, char* PDEST, int DLEN) {
    return LINEOUT<true>(PT, LINE, PDEST, DLEN);
}

// Reads logical lines until one gives output; directives give none.
int PPREAD(PPTAB* PT, char* PDEST, int DLEN) {
    PPLINE line;
    for (;;) {
        PT->NEST = 0;
        PT->CALLS = 0;
        if (int r = GET_REC(PT, line.data()))
            return r;
        int n = PT->PLACING ? PLACEDLINE(PT, line.data(), PDEST, DLEN)
                            : LINEOUT<false>(PT, line.data(), PDEST, DLEN);
        if (n >= 0)
            return n;
    }
}

// PPREAD's arguments, for the trap it runs in.
struct READARGS {
    PPTAB* PT;
    char* PDEST;
    int DLEN;
};

int READTHUNK(void* p) {
    READARGS* a = static_cast<READARGS*>(p);
    return PPREAD(a->PT, a->PDEST, a->DLEN);
}
} // namespace

int PP_HELP(PPTAB* PT, int FLAG, const char* MESS1, const char* MESS2) {
    std::array<char, PP_MESSLEN + 1> mess;
    std::size_t n1 = std::strlen(MESS1), n2 = std::strlen(MESS2);
    if (n1 > PP_MESSLEN)
        n1 = PP_MESSLEN;
    if (n2 > PP_MESSLEN - n1)
        n2 = PP_MESSLEN - n1;
    std::memcpy(mess.data(), MESS1, n1);
    std::memcpy(mess.data() + n1, MESS2, n2);
    mess[n1 + n2] = 0;
    if (PT->ERR_FN == nullptr)
        return FLAG;
    return PT->ERR_FN(FLAG, mess.data(), PT->PRES->CNT, PT->PRES->NAME.data());
}

void PP_PANIC(PPTAB* PT, int FLAG, const char* MESS1, const char* MESS2) {
    if (PP_HELP(PT, FLAG, MESS1, MESS2) != 0)
        K_LEAVE(-35);
}

void K_PPPATH(const char* FPATH, char* OUT) {
    std::size_t n = std::min<std::size_t>(std::strlen(FPATH), PP_NAMELEN - 1);
    std::memcpy(OUT, FPATH, n);
    OUT[n] = 0;
    if (n == 0 || n + 1 >= PP_NAMELEN || std::strchr("\\/:", OUT[n - 1]) != nullptr ||
        !K_ISDIR(OUT))
        return;
    OUT[n] = '\\';
    OUT[n + 1] = 0;
}

int K_PPOPEN(PPTAB** PPT, const char* FNAME, const char* FPATH, int BFLAG, int CFLAG,
             K_PPERRFN FUNC) {
    *PPT = nullptr;
    if (std::strlen(FNAME) >= PP_NAMELEN || (FPATH != nullptr && std::strlen(FPATH) >= PP_NAMELEN))
        return -38;
    void* mem = K_ALLOC(sizeof(PPBLOCK));
    if (mem == nullptr)
        return -10;
    PPBLOCK* block = new (mem) PPBLOCK{};
    PPTAB* PT = &block->T;
    PT->ORIG = PT->PRES = &block->INC[0];
    copyname(PT->ORIG->NAME, FNAME);
    PT->ORIG->CNT = 0;
    if (int r = K_OPEN(&PT->ORIG->PFCB, PT->ORIG->NAME.data(), K_FMTEXT)) {
        K_FREE(mem);
        return r;
    }
    if (K_HINIT(&PT->HASH, sizeof(PPID), PP_BUCKETS, PP_PERBLOCK) != 0) {
        K_CLOSE(PT->ORIG->PFCB);
        K_FREE(mem);
        return -10;
    }
    PT->BLANK = BFLAG;
    PT->COPIES = CFLAG;
    PT->COMM = 0;
    PT->IFLVL = 0;
    PT->LASTMET = 0;
    PT->VELSTRINGS = 0;
    PT->NOTEFN = nullptr;
    PT->MOVED = PT->LINEMOVED = 0;
    PT->NOTECONTEXT = nullptr;
    PT->LINESTART = PT->OUTSTART = nullptr;
    PT->PLACING = 0;
    PT->PLACES = nullptr;
    PT->SEGFRESH = 0;
    PT->NSEG = 0;
    K_PPPATH(FPATH != nullptr ? FPATH : "", PT->PATH.data());
    PT->ERR_FN = FUNC;
    *PPT = PT;
    return 0;
}

void K_PPVEL(PPTAB* PT, int FLAG) {
    PT->VELSTRINGS = FLAG;
}

int K_PPREAD(PPTAB* PT, char* PDEST, int DLEN) {
    if (DLEN < 0)
        DLEN = 0;
    READARGS args{PT, PDEST, DLEN};
    int r = K_ENTERCALL(READTHUNK, &args);
    if (r == -36) {
        closeall(PT);
        TIDYPREP(PT);
    }
    return r;
}

void K_PPINFO(PPTAB* PT, char* BUF, std::uint16_t* PLINE) {
    std::memcpy(BUF, PT->PRES->NAME.data(), PP_NAMELEN);
    *PLINE = static_cast<std::uint16_t>(PT->PRES->CNT);
}

const char* K_PPNAME(PPTAB* PT) {
    return PT->PRES->NAME.data();
}

unsigned K_PPNAMENO(PPTAB* PT) {
    return PT->NAMENO;
}

void K_PPNOTES(PPTAB* PT, K_PPNOTEFN FN, void* CONTEXT) {
    PT->NOTEFN = FN;
    PT->NOTECONTEXT = CONTEXT;
    PT->PLACING = PT->NOTEFN != nullptr || PT->PLACES != nullptr;
}

void K_PPKEEPPLACES(PPTAB* PT, K_PPPLACES* PLACES) {
    PT->PLACES = PLACES;
    PT->PLACING = PT->NOTEFN != nullptr || PT->PLACES != nullptr;
}

void PP_NOTE(PPTAB* PT, int KIND, const char* AT, unsigned LENGTH, const char* NAME,
             const char* TEXT) {
    K_PPNOTE n{};
    n.KIND = KIND;
    n.FILE = PT->PRES->NAME.data();
    bool placed = PT->LINESTART != nullptr && AT != nullptr && AT >= PT->LINESTART;
    n.LINE = placed ? static_cast<unsigned>(PT->PRES->CNT) : 0;
    n.COLUMN = placed ? static_cast<unsigned>(AT - PT->LINESTART) : 0;
    if (placed)
        PP_SEGPLACE(PT, n.COLUMN, &n.LINE, &n.COLUMN);
    n.LENGTH = LENGTH;
    n.NAME = NAME;
    n.TARGET = "";
    n.TEXT = TEXT;
    PT->NOTEFN(PT->NOTECONTEXT, n);
}

void PP_NOTEUSE(PPTAB* PT, const char* NAME, unsigned LENGTH, const char* OUT, int OUTLENGTH) {
    K_PPNOTE n{};
    n.KIND = K_PPUSE;
    n.FILE = PT->PRES->NAME.data();
    n.LINE = static_cast<unsigned>(PT->PRES->CNT);
    n.COLUMN = static_cast<unsigned>(NAME - PT->LINESTART);
    n.LENGTH = LENGTH;
    n.OUT = static_cast<unsigned>(OUT - PT->OUTSTART);
    n.OUTLENGTH = OUTLENGTH > 0 ? static_cast<unsigned>(OUTLENGTH) : 0;
    if (PT->NUSES < PP_MAXUSES)
        PT->USES[PT->NUSES++] = {n.COLUMN, LENGTH, n.OUT, n.OUTLENGTH};
    else
        PT->USESLOST = true;
    PP_SEGPLACE(PT, n.COLUMN, &n.LINE, &n.COLUMN);
    if (PT->NOTEFN == nullptr)
        return;
    char name[PP_IDLEN];
    unsigned k = 0;
    while (k + 1 < sizeof name && PP_NAMECHAR[static_cast<unsigned char>(NAME[k])])
        name[k] = NAME[k], ++k;
    name[k] = 0;
    n.NAME = name;
    n.TARGET = "";
    n.TEXT = "";
    PT->NOTEFN(PT->NOTECONTEXT, n);
}

void PP_NOTEREM(PPTAB* PT, const char* P, unsigned LENGTH) {
    if (PT->LINESTART == nullptr || PT->LINEMOVED)
        return;
    K_PPNOTE n{};
    n.KIND = K_PPCOMMENT;
    n.FILE = PT->PRES->NAME.data();
    n.LINE = n.ENDLINE = static_cast<unsigned>(PT->PRES->CNT);
    n.COLUMN = static_cast<unsigned>(P - PT->LINESTART);
    n.LENGTH = LENGTH;
    n.NAME = n.TARGET = n.TEXT = "";
    PT->NOTEFN(PT->NOTECONTEXT, n);
}

const char* K_PPINCLUDER(PPTAB* PT, unsigned DEPTH, unsigned* PLINE) {
    if (DEPTH > static_cast<unsigned>(PT->PRES - PT->ORIG))
        return nullptr;
    const PPINC* f = PT->PRES - DEPTH;
    *PLINE = static_cast<unsigned>(f->CNT);
    return f->NAME.data();
}

unsigned K_PPLINE(PPTAB* PT) {
    return static_cast<unsigned>(PT->PRES->CNT);
}

int K_PPCLOSE(PPTAB* PT) {
    if (PT == nullptr)
        return 0;
    int r = closeall(PT);
    TIDYPREP(PT);
    return r;
}
