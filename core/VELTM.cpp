// VELTM: the translator class and its three methods: translate a module,
// translate a calculator expression, tell whether a word is reserved. Each
// method clears the state record, runs its work inside one error trap and
// releases everything the work took before it returns.
#include "VELOBS.h"
#include "VELT.h"

#include <cstring>
#include <iterator>

VELTSTATE* T = nullptr;

namespace {

constexpr K_METHOD TRLTSLOTS[] = {ROOT_DESTROY};
// Methods VMEXPRESSION to VMFILEISAPP; an owner that supplies no application
// callback answers it at once.
constexpr K_METHOD VELTSLOTS[] = {VELT_OT_EXP, VELT_OT_MOD, VELT_OT_ISKEY, nullptr,
                                  nullptr,     nullptr,     K_DUMMY};
static_assert(std::size(VELTSLOTS) == VMFILEISAPP - VMEXPRESSION + 1);

// Granularities of the four cells.
constexpr unsigned STACKGRAIN = 32, QCODEGRAIN = 128, SYMBOLGRAIN = 192, PROCGRAIN = 128;
// PROCCELL's first buffer in mode 0.
constexpr unsigned PROCCELLSTART = 256;
// Mode 0 opens the object file to replace it: byte stream, update, random,
// and whole: the file under the name changes only when the object is done.
constexpr unsigned OBJECTFILEMODE = K_SVREPLACE | K_FMBYTE | K_UPDATE | K_RANDOM | K_WHOLE;
// The output name kept in TRANENVBUFFER has at most this many characters.
constexpr std::size_t MAXVEONAME = 127;

VELTSTATE* STATEOF(void* object) {
    return &static_cast<PR_TRAN*>(object)->VELT.T;
}

// Entry of methods 1 and 2: make T this object's record and clear it (its
// observer, set by the owner, stays).
void ENTERMETHOD(void* object, int mode, unsigned offset) {
    T = STATEOF(object);
    VELOBSERVER* observer = T->OBSERVER;
    std::memset(static_cast<void*>(T), 0, sizeof(VELTSTATE));
    T->OBSERVER = observer;
    T->SELF = object;
    K_QINIT(&T->WRITECELLS);
    if (mode == 1) {
        T->ERRORPOSITION = static_cast<int>(offset);
        T->WRITINGALLOWED = 0;
    } else {
        T->ERRORPOSITION = -1;
        T->WRITINGALLOWED = mode == 0 ? 1 : 0;
    }
    T->STACKCELL.GRANULARITY = STACKGRAIN;
    T->QCODECELL.GRANULARITY = QCODEGRAIN;
    T->SYMBOLCELL.GRANULARITY = SYMBOLGRAIN;
    T->PROCCELL.GRANULARITY = PROCGRAIN;
    T->DRAFTCELL.GRANULARITY = QCODEGRAIN;
    T->DECPOINT = '.';
}

// Method 2 once the work is known: the translation's memos, in one block.
// A translation that cannot have them goes on without them. Locating an
// offset (mode 1) reads part of one procedure once, and only counts: too
// little to repay the lexer's memos or to keep a draft, which it goes without.
void TAKEMEMOS(int mode) {
    constexpr std::size_t ALIGN = alignof(std::max_align_t);
    auto aligned = [](std::size_t n) { return (n + ALIGN - 1) / ALIGN * ALIGN; };
    std::size_t lexbytes = mode == 1 ? 0 : aligned(LEXMEMOBYTES);
    std::size_t draftbytes = mode == 1 ? 0 : aligned(DRAFTMEMOBYTES);
    std::size_t indexbytes = aligned(SYMBOLINDEXBYTES);
    auto* block = static_cast<std::uint8_t*>(
        KHEAPALLOCATE(lexbytes + draftbytes + indexbytes + WRITEMEMOBYTES));
    if (block == nullptr)
        return;
    T->MEMOBLOCK = block;
    T->LEXMEMO = lexbytes == 0 ? nullptr : STARTLEXMEMO(block);
    T->DRAFTMEMO = draftbytes == 0 ? nullptr : STARTDRAFTMEMO(block + lexbytes);
    T->SYMINDEX = STARTSYMBOLINDEX(block + lexbytes + draftbytes);
    T->WRITEMEMO = STARTWRITEMEMO(block + lexbytes + draftbytes + indexbytes);
}

// Exit: release every cell (QCODECELL only when asked), every write buffer
// still queued and the memos.
void RELEASEWORKINGMEMORY(bool withqcode) {
    if (T->OBSERVER != nullptr)
        VELNOTESYMBOLS(); // the symbols of the procedure read last
    FREECELL(T->SYMBOLCELL.BASE);
    FREECELL(T->STACKCELL.BASE);
    FREECELL(T->PROCCELL.BASE);
    FREECELL(T->DRAFTCELL.BASE);
    T->DRAFTCELL.BASE = nullptr;
    T->DRAFTING = 0;
    T->DRAFTWAITING = 0;
    if (withqcode)
        FREECELL(T->QCODECELL.BASE);
    T->SYMBOLCELL.BASE = T->STACKCELL.BASE = T->PROCCELL.BASE = nullptr;
    while (!K_QEMPTY(&T->WRITECELLS))
        RELEASEWRITEBUFFER(T->WRITECELLS.NEXT);
    KHEAPFREE(T->MEMOBLOCK);
    T->MEMOBLOCK = nullptr;
    T->LEXMEMO = nullptr;
    T->DRAFTMEMO = nullptr;
    T->SYMINDEX = nullptr;
    T->WRITEMEMO = nullptr;
}

// Column of the current token in a text that starts at `start`.
unsigned TOKENCOLUMN(const void* start) {
    if (T->PTOKENSTART == nullptr)
        return 0;
    return static_cast<unsigned>(T->PTOKENSTART - static_cast<const std::uint8_t*>(start));
}

// Error numbers travel as signed 8-bit values.
int AS8BIT(int r) {
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(r));
}

// Mode 0 before the module is translated: look for APP, tell the owner,
// create the object file and the procedure list. Returns 0, or an error
// with `positioned` telling whether the argument's position is to be set.
int OPENOBJECTFILE(OT_MODARGS* args, bool* positioned) {
    int t = KLIBENTER([] { return SKIPBLANKLINES(); });
    if (t < 0) {
        *positioned = true;
        return t;
    }
    if (t == KWAPP) {
        T->PROCEDURETYPE = KWAPP;
        KLIBSEND(T->SELF, VMFILEISAPP);
    }
    UNLEX();
    std::size_t n = std::strlen(args->VEONAME);
    if (n > MAXVEONAME)
        n = MAXVEONAME;
    std::memcpy(T->TRANENVBUFFER, args->VEONAME, n);
    T->TRANENVBUFFER[n] = 0;
    K_HANDLE handle = nullptr;
    int r = KIOOPEN(&handle, args->VEONAME, OBJECTFILEMODE);
    if (r < 0)
        return r;
    T->POUTPUTFILE = handle;
    r = KLIBENTER([] { return RESETCELL(&T->PROCCELL, PROCCELLSTART); });
    if (r < 0) {
        KIODISCARD(T->POUTPUTFILE);
        T->POUTPUTFILE = nullptr;
    }
    return r;
}

int TRANSLATEMODULE(OT_MODARGS* args) {
    if (args->MODE == 1) {
        int r = KLIBENTER([] { return ENTERPROCPASS(); });
        return r == FOUNDOFFSET ? 0 : -1;
    }
    const std::uint8_t* source = args->SOURCEINFO;
    return KLIBENTER([source] { return PARSEVELMODULE(source); });
}

// Mode 3: the lines the owner delivers, read by the lexer alone up to the
// next PROC line or the end, each told to the observer as it is fetched (a
// procedure that an error stopped is read on this way for its names).
void READALONE() {
    for (;;) {
        int t = TKEOS;
        if (KLIBENTER([&t] {
                t = LEX();
                return 0;
            }) != 0)
            t = TKEOS; // a token the lexer refuses: the line is left
        if (t == TKEOF || t == KWPROC)
            return;
        T->NEWLINENEEDED = 1;
    }
}

} // namespace

const K_CLASS C_TRLT = {
    0, nullptr, sizeof(K_OBJHEAD), VMDESTROY, K_SIGNATURE, std::size(TRLTSLOTS), 0, TRLTSLOTS};
const K_CLASS C_VELT = {
    0, &C_TRLT, sizeof(PR_TRAN), VMEXPRESSION, K_SIGNATURE, std::size(VELTSLOTS), 0, VELTSLOTS};
const K_CLASS* const CT_TRLT[2] = {&C_TRLT, &C_VELT};

// Method 2: translate the module that the owner's method 5 delivers.
int VELT_OT_MOD(void* object, K_ARG a, K_ARG, K_ARG) {
    auto* args = K_FROMARG<OT_MODARGS*>(a);
    VELTSTATE* outer = T;
    ENTERMETHOD(object, args->MODE, args->OFFSET);
    if (args->MODE == 1) {
        T->LINENUMBER = args->LINENUMBER;
        if (args->OFFSET == 0) { // nothing to look for: located at once
            args->LINENUMBER = 1;
            T = outer;
            return 0;
        }
    }
    args->LINENUMBER = 0;
    args->OFFSET = 0;
    T->NEWLINENEEDED = 1;
    if (args->MODE == 3) {
        if (T->OBSERVER != nullptr)
            READALONE();
        T = outer;
        return 0;
    }
    TAKEMEMOS(args->MODE);

    int r = 0;
    bool positioned = true;
    if (args->MODE == 0) {
        positioned = false;
        r = OPENOBJECTFILE(args, &positioned);
        if (r == 0)
            positioned = true;
    }
    if (r == 0)
        r = TRANSLATEMODULE(args);
    if (positioned) {
        args->OFFSET = TOKENCOLUMN(T->CURRENTLINE);
        args->LINENUMBER = T->LINENUMBER;
    }
    RELEASEWORKINGMEMORY(true);
    if (args->MODE == 0 && T->POUTPUTFILE != nullptr) {
        // Only a complete object file takes the place of the one before. A
        // close that fails may have lost written bytes: the object file is
        // then as unusable as one cut short by an error, and goes too (the
        // close drops it). After an error no object file of this run is left,
        // and the one before goes unless another run has replaced it since.
        if (r == 0) {
            int closed = KIOCLOSE(T->POUTPUTFILE);
            if (closed < 0)
                r = closed;
        } else {
            KIODISCARD(T->POUTPUTFILE);
        }
    }
    T = outer;
    return AS8BIT(r);
}

// Method 1: translate a calculator expression.
int VELT_OT_EXP(void* object, K_ARG a, K_ARG, K_ARG) {
    auto* args = K_FROMARG<OT_EXPARGS*>(a);
    VELTSTATE* outer = T;
    int mode = args->MODE & 0xFF;
    ENTERMETHOD(object, mode, args->OFFSET);
    T->CALCULATOR = 1;
    T->PB = reinterpret_cast<std::uint8_t*>(const_cast<char*>(args->EXPRESSION));
    int r = KLIBENTER([] { return PARSECALCULATOREXPRESSION(); });
    if (r != 0)
        args->OFFSET = TOKENCOLUMN(args->EXPRESSION);
    bool handover = false;
    if (mode == 1) {
        r = r == FOUNDOFFSET ? 0 : -1;
    } else if (r == 0 && mode == 0 && T->QCODECELL.BASE != nullptr) {
        args->QCODE = T->QCODECELL.BASE;
        args->OFFSET = T->QCODECELL.BASE[0] | (T->QCODECELL.BASE[1] << 8);
        handover = true;
    }
    RELEASEWORKINGMEMORY(!handover);
    T = outer;
    return AS8BIT(r);
}

// Method 3: 1 when the word cannot serve as a name, else 0.
int VELT_OT_ISKEY(void*, K_ARG a, K_ARG, K_ARG) {
    const char* word = K_FROMARG<const char*>(a);
    std::size_t n = std::strlen(word);
    if (n == 0 || n > 8 || !KCHARISALPHABETIC(static_cast<std::uint8_t>(word[0])))
        return 1;
    for (std::size_t i = 1; i < n; ++i)
        if (!KCHARISALPHANUMERIC(static_cast<std::uint8_t>(word[i])))
            return 1;
    char folded[9];
    KSTRINGCOPYFOLDED(word, folded);
    RESERVED info;
    return ISRESERVED(folded, &info) ? 1 : 0;
}
