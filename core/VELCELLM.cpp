// VELCELLM: the growable cells of the state record, QCode emission (stored or
// only counted), write buffers, stack-depth accounting, the object-file
// writer, the symbol table with its declarations, and the header fix-ups.
#include "VELOBS.h"
#include "VELT.h"

#include "K_COPY.h"
#include "VELFILE.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <new>

const std::uint8_t SIZES[5] = {2, 4, 8, 0, 2};

namespace {

// Object-file output goes out in pieces of at most this many bytes.
constexpr unsigned WRITEPIECE = 512;
// The data frame of a procedure, and each variable in it, stay below this.
constexpr unsigned long MAXDATA = 32767;

// Bytes the cell holds. While QCode is only counted POS moves without a
// buffer behind it, so the distance is taken on the addresses as numbers.
unsigned CELLUSED(const CELL* cell) {
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(cell->POS) -
                                 reinterpret_cast<std::uintptr_t>(cell->BASE));
}

void CELLSETUSED(CELL* cell, unsigned used) {
    cell->POS =
        reinterpret_cast<std::uint8_t*>(reinterpret_cast<std::uintptr_t>(cell->BASE) + used);
}

// Pieces of QCode up to this length are copied without a library call.
constexpr unsigned PIECEWORDS = 16;

} // namespace

// ------------------------------------------------------------------ cells
void* NOROOMRESIZE(void* block, unsigned size) {
    void* result = KHEAPREALLOCATECELL(block, size);
    if (result == nullptr)
        KLIBLEAVE(ENOMEMORY);
    return result;
}

namespace {

// Room for n more bytes at the cell's end, the cell grown by its
// granularity when it must; null, the cell as it was, when the heap cannot
// give the room. Past 65,535 bytes -10 is raised.
std::uint8_t* ROOMINCELL(CELL* cell, unsigned n) {
    unsigned used = CELLUSED(cell);
    unsigned long need = static_cast<unsigned long>(used) + n;
    if (need > MAXCELLBYTES)
        KLIBLEAVE(ENOMEMORY);
    if (need >= cell->CELLSIZE || cell->BASE == nullptr) {
        unsigned long size = need + cell->GRANULARITY;
        if (size > MAXCELLBYTES)
            size = MAXCELLBYTES;
        void* grown = KHEAPREALLOCATECELL(cell->BASE, static_cast<unsigned>(size));
        if (grown == nullptr)
            return nullptr;
        cell->BASE = static_cast<std::uint8_t*>(grown);
        cell->CELLSIZE = KHEAPCELLSIZE(grown);
    }
    CELLSETUSED(cell, static_cast<unsigned>(need));
    return cell->BASE + used;
}

} // namespace

void* ADDNBYTESTOCELL(CELL* cell, unsigned n) {
    std::uint8_t* at = ROOMINCELL(cell, n);
    if (at == nullptr)
        KLIBLEAVE(ENOMEMORY);
    return at;
}

void* ADDNBYTESTOQCODECELL(unsigned n) {
    return ADDNBYTESTOCELL(&T->QCODECELL, n);
}

int RESETCELL(CELL* cell, unsigned size) {
    if (size != 0) {
        cell->CELLSIZE = size;
        cell->BASE = static_cast<std::uint8_t*>(NOROOMRESIZE(cell->BASE, size));
    }
    cell->POS = cell->BASE;
    return 0;
}

namespace {
void EMPTYSYMBOLCELL(); // with the symbol index, below
} // namespace

int INITIALISECELLSFORFIRSTPASS() {
    RESETCELL(&T->STACKCELL, 64);
    EMPTYSYMBOLCELL();
    RESETCELL(&T->QCODECELL, T->WRITINGALLOWED ? 256 : 0);
    T->GLOBALTABLESIZE = 0;
    T->PROCEDURETABLESIZE = 0;
    return 0;
}

void FREECELL(void* block) {
    if (block != nullptr)
        KHEAPFREECELL(block);
}

unsigned QCODEPOSITION() {
    return CELLUSED(&T->QCODECELL) & 0xFFFF;
}

// ---------------------------------------------------------- QCode emission
namespace {

void NOTESTACKSIZE(VELTSTATE* t) {
    if (t->STACKSIZE > t->MAXSTACKSIZE)
        t->MAXSTACKSIZE = t->STACKSIZE;
}

// Appends the bytes when that needs no more than moving POS: stored bytes
// that fit the buffer (the test ADDNBYTESTOCELL makes before it grows a
// cell), or counted bytes while no offset is being located. False, with
// nothing done, when APPENDGROWING must take them (also stored pieces
// longer than two words, which go through a library copy there, so that
// this path makes no call).
[[gnu::always_inline]] inline bool APPENDINPLACE(const void* bytes, unsigned n) {
    VELTSTATE* t = T;
    CELL* cell = &t->QCODECELL;
    std::size_t need = std::size_t{CELLUSED(cell)} + n;
    if (t->WRITEENABLED) {
        if (cell->BASE == nullptr || need >= cell->CELLSIZE || need > MAXCELLBYTES ||
            n > PIECEWORDS)
            return false;
        std::uint8_t* at = cell->POS;
        cell->POS = at + n;
        NOTESTACKSIZE(t);
        K_COPYSHORT(at, bytes, n);
        return true;
    }
    if (need > MAXCELLBYTES || t->ERRORPOSITION >= 0)
        return false;
    CELLSETUSED(cell, static_cast<unsigned>(need));
    NOTESTACKSIZE(t);
    return true;
}

// A first pass that keeps its QCode as a draft grows the cell as a
// storing pass would, but room that cannot be had only ends the draft: the
// pass goes on counting, as a first pass does.
void APPENDTODRAFT(const void* bytes, unsigned n) {
    CELL* cell = &T->QCODECELL;
    if (std::uint8_t* at = ROOMINCELL(cell, n)) {
        std::memcpy(at, bytes, n);
        return;
    }
    LOSEDRAFT();
    CELLSETUSED(cell, CELLUSED(cell) + n); // counted from here on
}

// The rest: the cell grows (or raises -10), or the bytes are counted
// towards the offset being located. Counted QCode touches no buffer, but
// the count obeys the same 16-bit limit as a stored cell so that every mode
// agrees.
[[gnu::noinline]] void APPENDGROWING(const void* bytes, unsigned n) {
    if (T->DRAFTING == DRAFTQCODE) {
        APPENDTODRAFT(bytes, n);
    } else if (T->WRITEENABLED) {
        std::memcpy(ADDNBYTESTOQCODECELL(n), bytes, n);
    } else {
        unsigned long need = static_cast<unsigned long>(CELLUSED(&T->QCODECELL)) + n;
        if (need > MAXCELLBYTES)
            KLIBLEAVE(ENOMEMORY);
        CELLSETUSED(&T->QCODECELL, static_cast<unsigned>(need));
        if (T->ERRORPOSITION >= 0 && QCODEPOSITION() >= static_cast<unsigned>(T->ERRORPOSITION))
            KLIBLEAVE(FOUNDOFFSET);
    }
    NOTESTACKSIZE(T);
}

} // namespace

void APPENDTOQCODE(const void* bytes, unsigned n) {
    if (!APPENDINPLACE(bytes, n))
        APPENDGROWING(bytes, n);
}

void WRITEABYTE(int byte) {
    auto b = static_cast<std::uint8_t>(byte);
    if (!APPENDINPLACE(&b, 1))
        APPENDGROWING(&b, 1);
}

void WRITEWORD(int word) {
    std::uint8_t w[2];
    PUT16(w, static_cast<unsigned>(word));
    APPENDTOQCODE(w, 2);
}

// A write buffer is queued behind a K_QUE link. Buffers are released newest
// first, so while the translation's write memo has room they are stacked in
// it; otherwise a buffer is a heap block of its own. Either is released at
// once by WRITEBYTES, or at the translator's exit after an error.
struct WRITEMEMO {
    std::uint8_t* TOP; // the first free byte of ROOM
    alignas(std::max_align_t) std::uint8_t ROOM[WRITEMEMOROOM];
};

const std::size_t WRITEMEMOBYTES = sizeof(WRITEMEMO);

WRITEMEMO* STARTWRITEMEMO(void* block) {
    auto* memo = new (block) WRITEMEMO;
    memo->TOP = memo->ROOM;
    return memo;
}

namespace {

constexpr std::size_t WRITEGRAIN = alignof(std::max_align_t);

bool INWRITEMEMO(const WRITEMEMO* memo, const K_QUE* link) {
    const auto* at = reinterpret_cast<const std::uint8_t*>(link);
    return memo != nullptr && at >= memo->ROOM && at < memo->ROOM + sizeof memo->ROOM;
}

K_QUE* TAKEWRITEROOM(unsigned n) {
    WRITEMEMO* memo = T->WRITEMEMO;
    std::size_t size = (n + sizeof(K_QUE) + WRITEGRAIN - 1) / WRITEGRAIN * WRITEGRAIN;
    if (memo != nullptr &&
        size <= static_cast<std::size_t>(memo->ROOM + sizeof memo->ROOM - memo->TOP)) {
        auto* link = reinterpret_cast<K_QUE*>(memo->TOP);
        memo->TOP += size;
        return link;
    }
    auto* link = static_cast<K_QUE*>(K_ALLOC(static_cast<unsigned>(n + sizeof(K_QUE))));
    if (link == nullptr)
        KLIBLEAVE(ENOMEMORY);
    return link;
}

// Gives a buffer's room back: to the memo, whose newest buffer it is, or to
// the heap.
void GIVEBACK(K_QUE* link) {
    if (INWRITEMEMO(T->WRITEMEMO, link))
        T->WRITEMEMO->TOP = reinterpret_cast<std::uint8_t*>(link);
    else
        K_FREE(link);
}

} // namespace

std::uint8_t* GETNBYTESFORWRITING(unsigned n) {
    K_QUE* link = TAKEWRITEROOM(n);
    K_QADDTAIL(&T->WRITECELLS, link);
    return reinterpret_cast<std::uint8_t*>(link) + sizeof(K_QUE);
}

std::uint8_t* GETTWOBYTESFORWRITING() {
    return GETNBYTESFORWRITING(2);
}

void RELEASEWRITEBUFFER(K_QUE* link) {
    if (T->DRAFTWAITING != 0)
        DROPWAITINGWORDS(link);
    K_QREMOVE(link);
    GIVEBACK(link);
}

namespace {

// Takes the newest write buffer off the queue's tail (its links go with the
// block) and releases it.
void DROPNEWESTBUFFER(K_QUE* head, K_QUE* link) {
    K_QUE* before = link->PREV;
    before->NEXT = head;
    head->PREV = before;
    GIVEBACK(link);
}

[[gnu::noinline]] void WRITEBYTESGROWING(K_QUE* head, K_QUE* link, const std::uint8_t* data,
                                         unsigned count) {
    APPENDGROWING(data, count);
    DROPNEWESTBUFFER(head, link);
}

} // namespace

void WRITEBYTES(const std::uint8_t* end) {
    K_QUE* head = &T->WRITECELLS;
    K_QUE* link = head->PREV; // the newest buffer
    if (link == head)
        return;
    const std::uint8_t* data = reinterpret_cast<const std::uint8_t*>(link) + sizeof(K_QUE);
    unsigned count = static_cast<unsigned>(end - data);
    if (T->DRAFTWAITING != 0)
        LANDWAITINGWORDS(link, data, end);
    if (count != 0 && !APPENDINPLACE(data, count)) {
        WRITEBYTESGROWING(head, link, data, count); // the cell grows first
        return;
    }
    DROPNEWESTBUFFER(head, link);
}

void DEQUE(K_QUE* link) {
    K_QREMOVE(link);
}

void INSERTQCODEBYTE(unsigned position, int byte) {
    unsigned end = QCODEPOSITION();
    WRITEABYTE(byte);
    if (T->WRITEENABLED && position < end) {
        std::uint8_t* base = T->QCODECELL.BASE;
        KBUFFERCOPY(base + position, base + position + 1, end - position);
        base[position] = static_cast<std::uint8_t>(byte);
        if (T->DRAFTING == DRAFTQCODE)
            MOVELANDEDWORDS(position);
    }
}

// ------------------------------------------------------------ stack depth
void SETSTACKSIZE(unsigned value) {
    if (value > T->MAXSTACKSIZE)
        T->MAXSTACKSIZE = value;
    T->STACKSIZE = value;
}

void CHANGESTACKSIZE(int delta) {
    SETSTACKSIZE(static_cast<unsigned>(static_cast<int>(T->STACKSIZE) + delta));
}

// ------------------------------------------------------------ object file
namespace {
void WRITERAW(const void* bytes, unsigned n) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    while (n != 0) {
        unsigned piece = n < WRITEPIECE ? n : WRITEPIECE;
        int r = KIOWRITE(T->POUTPUTFILE, p, piece);
        if (r < 0)
            KLIBLEAVE(r);
        p += piece;
        n -= piece;
    }
}
} // namespace

void WRITETOOUTPUTFILE(const void* bytes, unsigned n) {
    T->POSNINFILE += n;
    if (T->WRITINGALLOWED)
        WRITERAW(bytes, n);
}

void SEEKOUTPUTFILE(std::uint32_t position) {
    if (!T->WRITINGALLOWED)
        return;
    std::uint32_t p = position;
    int r = KIOSEEK(T->POUTPUTFILE, 1, &p);
    if (r < 0)
        KLIBLEAVE(r);
}

void PATCHOUTPUTFILE(std::uint32_t position, const void* bytes, unsigned n) {
    SEEKOUTPUTFILE(position);
    if (T->WRITINGALLOWED)
        WRITERAW(bytes, n);
}

// ------------------------------------------------------------ symbol table
namespace {

unsigned SYMBOLCOUNT() {
    return CELLUSED(&T->SYMBOLCELL) / sizeof(SYMBOL);
}

SYMBOL* SYMBOLAT(unsigned i) {
    return reinterpret_cast<SYMBOL*>(T->SYMBOLCELL.BASE) + i;
}

// DATASIZE grows by n; the frame must stay within MAXDATA.
void ADDTODATASIZE(unsigned long n) {
    unsigned long sum = T->DATASIZE + n;
    if (sum > MAXDATA)
        KLIBLEAVE(EDATATOOLARGE);
    T->DATASIZE = static_cast<unsigned>(sum);
}

// Bytes a variable's block takes in the frame.
unsigned long VARIABLESIZE(const SYMBOL* s) {
    unsigned long e = s->TYPE == TYSTRING ? s->MAXLEN + 1ul : SIZES[s->TYPE];
    unsigned long size = s->ELEMENTS != 0 ? s->ELEMENTS * e + 2 : e;
    if (s->MAXLEN != 0)
        size += 1;
    return size;
}

// A symbol name as it stands in the table: copied up to its terminator, the
// rest of the field zeros, the last byte always a terminator. It is taken as
// an eight-byte word and a two-byte tail.
struct PADDEDNAME {
    std::uint64_t HEAD;
    std::uint16_t TAIL;
};

PADDEDNAME PADDED(const char (&name)[sizeof(SYMBOL::NAME)]) {
    static_assert(sizeof(SYMBOL::NAME) == 10);
    PADDEDNAME p;
    if constexpr (std::endian::native != std::endian::little) {
        char field[sizeof(SYMBOL::NAME)] = {};
        for (unsigned i = 0; i < sizeof(SYMBOL::NAME) - 1 && name[i] != 0; ++i)
            field[i] = name[i];
        std::memcpy(&p.HEAD, field, sizeof p.HEAD);
        std::memcpy(&p.TAIL, field + sizeof p.HEAD, sizeof p.TAIL);
        return p;
    }
    constexpr std::uint64_t ONES = 0x0101010101010101u;
    constexpr std::uint64_t HIGHS = 0x8080808080808080u;
    std::memcpy(&p.HEAD, name, sizeof p.HEAD);
    std::memcpy(&p.TAIL, name + sizeof p.HEAD, sizeof p.TAIL);
    // The lowest flag is the first zero byte's (a borrow only flags bytes
    // above it); the bytes before it are kept, all of them when it is not in
    // the word.
    std::uint64_t zeros = (p.HEAD - ONES) & ~p.HEAD & HIGHS;
    p.HEAD &= ((zeros & (0 - zeros)) >> 7) - 1;
    p.TAIL =
        zeros != 0 ? 0 : static_cast<std::uint16_t>(p.TAIL & 0x00FF); // byte 9 is the terminator
    return p;
}

void PADNAME(char* dest, const char (&name)[sizeof(SYMBOL::NAME)]) {
    PADDEDNAME p = PADDED(name);
    std::memcpy(dest, &p.HEAD, sizeof p.HEAD);
    std::memcpy(dest + sizeof p.HEAD, &p.TAIL, sizeof p.TAIL);
}

// The name field of a table entry, which is padded already.
PADDEDNAME STOREDNAME(const SYMBOL* s) {
    PADDEDNAME p;
    std::memcpy(&p.HEAD, s->NAME, sizeof p.HEAD);
    std::memcpy(&p.TAIL, s->NAME + sizeof p.HEAD, sizeof p.TAIL);
    return p;
}

// Characters in a table entry's name: the bytes before its first zero (the
// field is padded, so a name without a zero in its first word has eight
// characters or nine).
unsigned NAMELENGTH(const SYMBOL* s) {
    if constexpr (std::endian::native != std::endian::little)
        return KSTRINGLENGTH(s->NAME);
    PADDEDNAME p = STOREDNAME(s);
    std::uint64_t zeros = (p.HEAD - 0x0101010101010101u) & ~p.HEAD & 0x8080808080808080u;
    if (zeros != 0)
        return static_cast<unsigned>(std::countr_zero(zeros)) / 8;
    return (p.TAIL & 0x00FF) != 0 ? 9 : 8;
}

bool ISARRAY(const SYMBOL* s) {
    return s->KIND == TKARRAY;
}

// Offset used for a variable, from the start of its block.
unsigned BLOCKADJUST(const SYMBOL* s) {
    if (ISARRAY(s))
        return s->TYPE == TYSTRING ? 3 : 2;
    return s->MAXLEN != 0 ? 1 : 0;
}

int TYPEBYTE(const SYMBOL* s) {
    return s->TYPE | (ISARRAY(s) ? TYPEBYTEARRAY : 0);
}

std::uint8_t* PUTCOUNTEDNAME(std::uint8_t* at, const SYMBOL* s) {
    unsigned n = NAMELENGTH(s);
    *at++ = static_cast<std::uint8_t>(n);
    std::memcpy(at, s->NAME, n);
    return at + n;
}

// Emits one table entry: the counted name, then
// one byte, then (when `withword`) a 16-bit word.
void EMITNAMEENTRY(const SYMBOL* s, int byte, bool withword, unsigned word) {
    std::uint8_t start[12];
    std::uint8_t* at = PUTCOUNTEDNAME(start, s);
    *at++ = static_cast<std::uint8_t>(byte);
    if (withword) {
        PUT16(at, word);
        at += 2;
    }
    APPENDTOQCODE(start, static_cast<unsigned>(at - start));
}

void EMITWORDS(unsigned first, unsigned second, bool secondisword) {
    std::uint8_t start[12];
    PUT16(start, first);
    std::uint8_t* at = start + 2;
    if (secondisword) {
        PUT16(at, second);
        at += 2;
    } else {
        *at++ = static_cast<std::uint8_t>(second);
    }
    APPENDTOQCODE(start, static_cast<unsigned>(at - start));
}

// Gives a symbol of the selected class its final offset and emits its entry.
[[gnu::always_inline]] inline void FIXSYMBOL(SYMBOL* s, unsigned r, std::uint8_t* paramtypes,
                                             unsigned* nexttype) {
    s->OFFSET = static_cast<std::uint16_t>(s->OFFSET + r);
    switch (s->CLASS) {
    case SYPARAMETER:
        paramtypes[--*nexttype] = s->TYPE;
        break;
    case SYEXTERNAL:
        EMITNAMEENTRY(s, TYPEBYTE(s), false, 0);
        break;
    case SYPROCEDURE:
        EMITNAMEENTRY(s, s->ARGCOUNT, false, 0);
        break;
    case SYGLOBAL:
        s->OFFSET = static_cast<std::uint16_t>(s->OFFSET + BLOCKADJUST(s));
        EMITNAMEENTRY(s, TYPEBYTE(s), true, s->OFFSET);
        break;
    case SYLOCAL:
        s->OFFSET = static_cast<std::uint16_t>(s->OFFSET + BLOCKADJUST(s));
        break;
    default:
        break; // labels only move
    }
}

} // namespace

void ZEROVAR(SYMBOL* record) {
    std::memset(record, 0, sizeof(SYMBOL));
}

// Names in the table are zero-padded to their full width (ADDVAR sees to
// it), so equal names are equal records of NAME bytes: the search compares
// the kind, then the whole padded name at once.
namespace {

// A hashed index over the symbol cell of the translator in use, kept beside
// it: chains of symbol numbers by (kind, padded name), each chain in the
// order the symbols were added, so a lookup finds the same first match as a
// scan of the cell. Symbols are only ever added at the end, each after a
// lookup, and never renamed; a cell that holds fewer symbols than the index
// (it was reset) makes it start afresh. A translation without the index
// scans the cell.
constexpr unsigned SYMBOLBUCKETS = 1024;
constexpr unsigned MAXSYMBOLS = MAXCELLBYTES / sizeof(SYMBOL);
constexpr std::uint16_t NOSYMBOL = 0xFFFF;
static_assert(MAXSYMBOLS < NOSYMBOL);

// Beside it, chains of symbol numbers in table order for the header
// fix-ups: one for each class, one of the strings declared with a length,
// one of the arrays.
enum : unsigned { STRINGCHAIN = 6, ARRAYCHAIN = 7, CHAINS = 8, NOCHAIN = CHAINS };

unsigned CLASSCHAIN(unsigned cls) {
    switch (cls) {
    case SYPARAMETER:
    case SYEXTERNAL:
    case SYLABEL:
    case SYPROCEDURE:
        return cls;
    case SYGLOBAL:
        return 4;
    case SYLOCAL:
        return 5;
    default:
        return NOCHAIN;
    }
}

} // namespace

// The index of one translation, taken from the heap with its other memos.
struct SYMBOLINDEX {
    unsigned COUNT; // symbols of the cell entered so far
    // The cell's BASE and POS when the index was last brought up: while both
    // stand, it holds the same symbols.
    const std::uint8_t* BASE;
    const std::uint8_t* END;
    std::array<std::uint16_t, SYMBOLBUCKETS> FIRST;
    std::array<std::uint16_t, SYMBOLBUCKETS> LAST;
    std::array<std::uint16_t, MAXSYMBOLS> NEXT;
    // A chain's links follow its symbols' numbers; its head is the link
    // after the last symbol's, at MAXSYMBOLS + its number.
    std::array<std::uint16_t, CHAINS> CHAINLAST;
    std::array<std::uint16_t, MAXSYMBOLS + CHAINS> NEXTOFCLASS;
    std::array<std::uint16_t, MAXSYMBOLS + CHAINS> NEXTSTRING;
    std::array<std::uint16_t, MAXSYMBOLS + CHAINS> NEXTARRAY;
    bool ODDCLASS; // a symbol of a class without a chain was entered
};

const std::size_t SYMBOLINDEXBYTES = sizeof(SYMBOLINDEX);

namespace {

unsigned SYMBOLBUCKET(std::uint16_t kind, PADDEDNAME name) {
    std::uint64_t h = (name.HEAD ^ (static_cast<std::uint64_t>(name.TAIL) << 21) ^
                       (static_cast<std::uint64_t>(kind) << 43)) *
                      0x9E3779B97F4A7C15u;
    return static_cast<unsigned>(h >> 54) & (SYMBOLBUCKETS - 1);
}

constexpr std::uint16_t CHAINHEAD(unsigned chain) {
    return static_cast<std::uint16_t>(MAXSYMBOLS + chain);
}

void ADDTOCHAIN(SYMBOLINDEX& x, unsigned chain,
                std::array<std::uint16_t, MAXSYMBOLS + CHAINS>& next, std::uint16_t n) {
    std::uint16_t& last = x.CHAINLAST[chain];
    next[n] = NOSYMBOL;
    next[last] = n;
    last = n;
}

// No symbol entered: empty buckets and chains.
void CLEARINDEX(SYMBOLINDEX& x) {
    x.COUNT = 0;
    x.FIRST.fill(NOSYMBOL);
    for (unsigned c = 0; c < CHAINS; ++c) {
        x.CHAINLAST[c] = CHAINHEAD(c);
        x.NEXTOFCLASS[CHAINHEAD(c)] = x.NEXTSTRING[CHAINHEAD(c)] = x.NEXTARRAY[CHAINHEAD(c)] =
            NOSYMBOL;
    }
    x.ODDCLASS = false;
}

// Enters symbol `number` of the cell into its bucket's chain and its
// fix-up chains.
void ENTERSYMBOL(SYMBOLINDEX& x, unsigned number) {
    const SYMBOL* s = SYMBOLAT(number);
    unsigned b = SYMBOLBUCKET(s->KIND, STOREDNAME(s));
    auto n = static_cast<std::uint16_t>(number);
    x.NEXT[n] = NOSYMBOL;
    if (x.FIRST[b] == NOSYMBOL)
        x.FIRST[b] = n;
    else
        x.NEXT[x.LAST[b]] = n;
    x.LAST[b] = n;
    unsigned chain = CLASSCHAIN(s->CLASS);
    if (chain == NOCHAIN)
        x.ODDCLASS = true;
    else
        ADDTOCHAIN(x, chain, x.NEXTOFCLASS, n);
    if (s->MAXLEN != 0)
        ADDTOCHAIN(x, STRINGCHAIN, x.NEXTSTRING, n);
    if (s->ELEMENTS != 0)
        ADDTOCHAIN(x, ARRAYCHAIN, x.NEXTARRAY, n);
}

// Brings the index up to the cell's first `count` symbols.
[[gnu::noinline]] void UPDATESYMBOLINDEX(SYMBOLINDEX& x, unsigned count) {
    if (count < x.COUNT)
        CLEARINDEX(x);
    for (; x.COUNT < count; ++x.COUNT)
        ENTERSYMBOL(x, x.COUNT);
}

// Whether the index holds the cell's symbols: the cell has not moved or
// grown or shrunk since it was last brought up.
bool INDEXISCURRENT(const SYMBOLINDEX& x) {
    return x.END == T->SYMBOLCELL.POS && x.BASE == T->SYMBOLCELL.BASE;
}

// The index of the symbol cell, brought up to the cell's symbols; null when
// the translation has none.
SYMBOLINDEX* CURRENTINDEX() {
    SYMBOLINDEX* x = T->SYMINDEX;
    if (x != nullptr && !INDEXISCURRENT(*x)) {
        UPDATESYMBOLINDEX(*x, SYMBOLCOUNT()); // a cell holds at most MAXSYMBOLS
        x->BASE = T->SYMBOLCELL.BASE;
        x->END = T->SYMBOLCELL.POS;
    }
    return x;
}

} // namespace

namespace {

// Each procedure has its own symbols: the cell is emptied, and its index
// with it, so that nothing of the procedure before stays entered.
void EMPTYSYMBOLCELL() {
    RESETCELL(&T->SYMBOLCELL, 384);
    if (SYMBOLINDEX* x = T->SYMINDEX) {
        CLEARINDEX(*x);
        x->BASE = T->SYMBOLCELL.BASE;
        x->END = T->SYMBOLCELL.POS;
    }
}

} // namespace

SYMBOLINDEX* STARTSYMBOLINDEX(void* block) {
    auto* x = static_cast<SYMBOLINDEX*>(block);
    x->BASE = x->END = nullptr; // as an empty cell has them
    CLEARINDEX(*x);
    return x;
}

namespace {

// The search itself, on an index that is up to date, for a padded name.
[[gnu::always_inline]] inline SYMBOL* SEARCHINDEX(const SYMBOLINDEX& x, std::uint16_t kind,
                                                  PADDEDNAME key) {
    for (std::uint16_t i = x.FIRST[SYMBOLBUCKET(kind, key)]; i != NOSYMBOL; i = x.NEXT[i]) {
        SYMBOL* s = SYMBOLAT(i);
        PADDEDNAME name = STOREDNAME(s);
        if (s->KIND == kind && name.HEAD == key.HEAD && name.TAIL == key.TAIL)
            return s;
    }
    return nullptr;
}

// Without an index: the first match in a scan of the cell, as the index finds.
[[gnu::noinline]] SYMBOL* SCANSYMBOLS(const SYMBOL* wanted) {
    PADDEDNAME key = PADDED(wanted->NAME);
    SYMBOL* const end = SYMBOLAT(0) + SYMBOLCOUNT();
    for (SYMBOL* s = SYMBOLAT(0); s != end; ++s) {
        PADDEDNAME name = STOREDNAME(s);
        if (s->KIND == wanted->KIND && name.HEAD == key.HEAD && name.TAIL == key.TAIL)
            return s;
    }
    return nullptr;
}

[[gnu::noinline]] SYMBOL* SEARCHUPDATEDINDEX(const SYMBOL* wanted) {
    const SYMBOLINDEX* x = CURRENTINDEX();
    return x == nullptr ? SCANSYMBOLS(wanted) : SEARCHINDEX(*x, wanted->KIND, PADDED(wanted->NAME));
}

} // namespace

// Most searches find the index current: they run without a call.
SYMBOL* FINDSYMBOL(const SYMBOL* wanted) {
    const SYMBOLINDEX* x = T->SYMINDEX;
    if (x == nullptr || !INDEXISCURRENT(*x))
        return SEARCHUPDATEDINDEX(wanted);
    return SEARCHINDEX(*x, wanted->KIND, PADDED(wanted->NAME));
}

SYMBOL* FINDPADDEDSYMBOL(const SYMBOL* wanted) {
    const SYMBOLINDEX* x = T->SYMINDEX;
    if (x == nullptr || !INDEXISCURRENT(*x))
        return SEARCHUPDATEDINDEX(wanted);
    return SEARCHINDEX(*x, wanted->KIND, STOREDNAME(wanted));
}

SYMBOL* ADDVAR(const SYMBOL* record) {
    if (SYMBOL* found = FINDSYMBOL(record)) {
        if (T->PASS == 0)
            KLIBLEAVE(EDUPLICATE);
        return found;
    }
    return ADDNEWVAR(record);
}

SYMBOL* ADDNEWVAR(const SYMBOL* record) {
    auto* s = static_cast<SYMBOL*>(ADDNBYTESTOCELL(&T->SYMBOLCELL, sizeof(SYMBOL)));
    std::memcpy(s, record, sizeof(SYMBOL));
    PADNAME(s->NAME, record->NAME);
    unsigned namelen = NAMELENGTH(s);
    unsigned long size = 0;
    switch (s->CLASS) {
    case SYGLOBAL:
        T->GLOBALTABLESIZE += static_cast<int>(namelen + 4);
        ADDTODATASIZE(namelen + 4);
        size = VARIABLESIZE(s);
        break;
    case SYLOCAL:
        size = VARIABLESIZE(s);
        break;
    case SYPARAMETER:
        T->NUMBEROFARGUMENTS += 1;
        T->SIZEOFINDIRECTIONS += 2;
        size = 2;
        break;
    case SYEXTERNAL:
        T->SIZEOFINDIRECTIONS += 2;
        size = 2;
        break;
    case SYPROCEDURE:
        T->PROCEDURETABLESIZE += static_cast<int>(namelen + 2);
        ADDTODATASIZE(namelen + 2);
        break;
    default:
        break; // labels take no room
    }
    if (size > MAXDATA)
        KLIBLEAVE(EDATATOOLARGE);
    s->SIZE = static_cast<std::uint16_t>(size);
    ADDTODATASIZE(size);
    // The search before left the index up to the cell as it was: the new
    // symbol joins it at once (if the index went elsewhere, the next search
    // brings it up).
    SYMBOLINDEX* x = T->SYMINDEX;
    auto number = static_cast<unsigned>(s - SYMBOLAT(0));
    if (x != nullptr && x->COUNT == number) {
        ENTERSYMBOL(*x, number);
        x->COUNT = number + 1;
        x->BASE = T->SYMBOLCELL.BASE;
        x->END = T->SYMBOLCELL.POS;
    }
    return s;
}

namespace {

// A label's record from its name: at most nine characters of a name, or a
// name already padded to the field.
SYMBOL LABELNAMED(const char* name) {
    SYMBOL label;
    ZEROVAR(&label);
    std::size_t n = std::strlen(name);
    std::memcpy(label.NAME, name, n < sizeof label.NAME - 1 ? n : sizeof label.NAME - 1);
    label.KIND = TKLABEL;
    return label;
}

SYMBOL PADDEDLABEL(const char (&padded)[sizeof(SYMBOL::NAME)]) {
    SYMBOL label;
    ZEROVAR(&label);
    std::memcpy(label.NAME, padded, sizeof label.NAME);
    label.KIND = TKLABEL;
    return label;
}

// The label defined at the current QCode position.
SYMBOL DEFINEDHERE(SYMBOL label) {
    label.CLASS = SYLABEL;
    label.OFFSET = static_cast<std::uint16_t>(QCODEPOSITION());
    return label;
}

} // namespace

void ADDLABEL(const char* name) {
    SYMBOL label = DEFINEDHERE(LABELNAMED(name));
    ADDVAR(&label);
}

// A label the control structures generate, its name padded to the field: no
// source name can take it and a first pass defines it once, so there it is
// added without a search for a duplicate.
void ADDGENERATEDLABEL(const char (&padded)[sizeof(SYMBOL::NAME)]) {
    SYMBOL label = DEFINEDHERE(PADDEDLABEL(padded));
    if (T->PASS == 0)
        ADDNEWVAR(&label);
    else
        ADDVAR(&label);
}

namespace {

// The second pass's distance from the current QCode position to the label.
unsigned LABELDISTANCE(const SYMBOL& wanted) {
    const SYMBOL* label = FINDPADDEDSYMBOL(&wanted);
    if (label == nullptr)
        KLIBLEAVE(ELABELMISSING);
    return (label->OFFSET - QCODEPOSITION()) & 0xFFFF;
}

} // namespace

void RELADDRESSOFLABEL(const char* name, std::uint8_t* out) {
    SYMBOL wanted = LABELNAMED(name);
    if (T->PASS != 0) {
        PUT16(out, LABELDISTANCE(wanted));
        return;
    }
    PUT16(out, 0); // labels further on are not known yet
    if (T->DRAFTING != 0)
        NOTELABELWORD(out, &wanted);
}

void BRANCHTOLABEL(int opcode, const char (&padded)[sizeof(SYMBOL::NAME)]) {
    SYMBOL wanted = PADDEDLABEL(padded);
    unsigned from = QCODEPOSITION();
    std::uint8_t bytes[3] = {static_cast<std::uint8_t>(opcode)};
    PUT16(bytes + 1, T->PASS != 0 ? LABELDISTANCE(wanted) : 0);
    APPENDTOQCODE(bytes, sizeof bytes);
    if (T->PASS == 0 && T->DRAFTING != 0)
        NOTELANDEDLABELWORD(QCODEPOSITION() - 2, from, &wanted);
}

unsigned DOFIXUPS(int selector, unsigned start) {
    unsigned r = start;
    unsigned nexttype = 0;
    std::uint8_t* paramtypes = nullptr;
    if (selector == SYPARAMETER) {
        nexttype = static_cast<unsigned>(T->NUMBEROFARGUMENTS);
        paramtypes = GETNBYTESFORWRITING(nexttype); // filled from its end: last parameter first
    }
    // Emitting entries adds no symbol, so the table stays where it is.
    SYMBOL* const first = SYMBOLAT(0);
    const SYMBOLINDEX* x = CURRENTINDEX();
    bool strings = selector == FIXSTRINGS;
    bool arrays = selector == FIXARRAYS;
    unsigned chain = strings  ? STRINGCHAIN
                     : arrays ? ARRAYCHAIN
                              : CLASSCHAIN(static_cast<unsigned>(selector));
    if (x == nullptr || x->ODDCLASS || chain == NOCHAIN) {
        // No index, or classes the chains do not know: every symbol is looked at.
        SYMBOL* const end = first + SYMBOLCOUNT();
        for (SYMBOL* s = first; s != end; ++s) {
            if (s->CLASS == selector) {
                FIXSYMBOL(s, r, paramtypes, &nexttype);
                r += s->SIZE;
            } else if (strings && s->MAXLEN != 0) {
                EMITWORDS(s->OFFSET - 1u, s->MAXLEN, false);
            } else if (arrays && s->ELEMENTS != 0) {
                EMITWORDS(s->OFFSET - BLOCKADJUST(s), s->ELEMENTS, true);
            }
        }
    } else if (strings) { // no class has the selector's number
        for (std::uint16_t i = x->NEXTSTRING[CHAINHEAD(chain)]; i != NOSYMBOL; i = x->NEXTSTRING[i])
            EMITWORDS(first[i].OFFSET - 1u, first[i].MAXLEN, false);
    } else if (arrays) {
        for (std::uint16_t i = x->NEXTARRAY[CHAINHEAD(chain)]; i != NOSYMBOL; i = x->NEXTARRAY[i])
            EMITWORDS(first[i].OFFSET - BLOCKADJUST(first + i), first[i].ELEMENTS, true);
    } else {
        for (std::uint16_t i = x->NEXTOFCLASS[CHAINHEAD(chain)]; i != NOSYMBOL;
             i = x->NEXTOFCLASS[i]) {
            FIXSYMBOL(first + i, r, paramtypes, &nexttype);
            r += first[i].SIZE;
        }
    }
    if (selector == SYPARAMETER)
        WRITEBYTES(paramtypes + T->NUMBEROFARGUMENTS);
    return r;
}

// ------------------------------------------------------------ declarations
namespace {

// A positive integer constant: an array size or a string length.
unsigned READDECLAREDSIZE() {
    if (LEX() != TKCONSTANT || T->TOKEN.TOKENTYPE != TYINT || T->TOKEN.VALUE.WORDVAL <= 0)
        KLIBLEAVE(EARRAYSIZE);
    return static_cast<unsigned>(T->TOKEN.VALUE.WORDVAL);
}

// name(n) or name$(n) or name$(n, m): the bracket is open already.
void PARSEDIMENSIONS(SYMBOL* s) {
    unsigned n = READDECLAREDSIZE();
    if (s->TYPE == TYSTRING) {
        if (NEXTISCOMMA()) {
            s->ELEMENTS = static_cast<std::uint16_t>(n);
            n = READDECLAREDSIZE();
        } else {
            s->KIND = TKNAME; // a single string of that maximum length
        }
        // The length is judged once the comma test is done, so a single
        // string's error stands at the token after its length.
        if (n > 255)
            KLIBLEAVE(ESTRINGTOOLONG);
        s->MAXLEN = static_cast<std::uint16_t>(n);
    } else {
        s->ELEMENTS = static_cast<std::uint16_t>(n);
    }
    IFNEXTISNTTHEN(OPCLOSE, EBADDECL);
}

} // namespace

// PROC p:(a%, b, c$)  or  GLOBAL / LOCAL a%, b$(20), c(10), d$(5,30)
void PARSEDECLARATIONLIST(int cls, int terminator) {
    for (;;) {
        int t = LEX();
        if (t != TKNAME && t != TKARRAY)
            KLIBLEAVE(EBADDECL);
        if (T->OBSERVER != nullptr)
            VELNOTEDECLARATION(cls);
        SYMBOL s{};
        // The token's buffer is far longer than the field: the field's worth
        // is taken at once and padded after the name (nine characters at most).
        static_assert(sizeof T->TOKEN.VALUE.STRING > sizeof s.NAME);
        std::memcpy(s.NAME, T->TOKEN.VALUE.STRING, sizeof s.NAME);
        PADNAME(s.NAME, s.NAME);
        s.TYPE = static_cast<std::uint8_t>(T->TOKEN.TOKENTYPE);
        s.KIND = static_cast<std::uint16_t>(t);
        s.CLASS = static_cast<std::uint16_t>(cls);
        if (t == TKNAME) {
            if (s.TYPE == TYSTRING && cls != SYPARAMETER)
                KLIBLEAVE(EBADDECL); // a declared string needs its length
        } else {
            if (cls == SYPARAMETER)
                KLIBLEAVE(EBADDECL);
            PARSEDIMENSIONS(&s);
        }
        ADDVAR(&s);
        t = LEX();
        if (t == TKCOMMA)
            continue;
        if (t != terminator)
            SYNTAXERROR();
        return;
    }
}
