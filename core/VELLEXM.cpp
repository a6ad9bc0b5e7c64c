// VELLEXM: the lexer. Cuts the current source line into tokens, one per LEX,
// fetching lines from the translator object as they are used up, and the
// small helpers that test, give back or expect the next token.
#include "VELOBS.h"
#include "VELT.h"
#include "VELTAB.h"

#include "K_CTYPE.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <iterator>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace {

constexpr unsigned OPERANDEXPECTED = 4; // low byte of EVAL->STACKSTATE
constexpr int NAMEMAX = 8;              // bytes of a name that is not reserved, suffix included
constexpr int SUFFIXMAX = 2;
constexpr unsigned STRINGMAX = 255;

// Bytes that begin an operator or separator, and their tokens.
struct OPERATORBYTE {
    std::uint8_t BYTE;
    int TOK;
};
constexpr OPERATORBYTE OPERATORBYTES[] = {
    {'<', OPLT},    {'>', OPGT},        {'=', OPEQ},   {'+', OPPLUS},  {'-', OPMINUS},
    {'*', OPTIMES}, {'/', OPDIVIDE},    {'(', OPOPEN}, {')', OPCLOSE}, {'%', OPPERCENT},
    {',', TKCOMMA}, {';', TKSEMICOLON}, {':', TKEOS},  {'#', TKHASH},
};

// Two-character operators: first token, second byte, the token of the pair.
struct OPERATORPAIR {
    int FIRST;
    std::uint8_t SECOND;
    int TOK;
};
constexpr OPERATORPAIR OPERATORPAIRS[] = {
    {OPLT, '=', OPLE},
    {OPLT, '>', OPNE},
    {OPGT, '=', OPGE},
    {OPTIMES, '*', OPPOWER},
};

// The operators that read on: those that begin a pair, and - and %, which
// read otherwise where an operand is expected.
constexpr bool BEGINSPAIR(int tok) {
    for (const OPERATORPAIR& pair : OPERATORPAIRS)
        if (pair.FIRST == tok)
            return true;
    return false;
}
constexpr std::uint16_t READSON = 0x8000; // above every token

// By byte: the token, with READSON for an operator that reads on; 0 for a
// byte that begins no operator (no token is 0).
constexpr std::array<std::uint16_t, 256> OPERATORTOKENS = [] {
    std::array<std::uint16_t, 256> tokens{};
    for (const OPERATORBYTE& row : OPERATORBYTES) {
        bool on = BEGINSPAIR(row.TOK) || row.TOK == OPMINUS || row.TOK == OPPERCENT;
        tokens[row.BYTE] = static_cast<std::uint16_t>(row.TOK | (on ? READSON : 0));
    }
    return tokens;
}();

// The suffix characters a name may carry, and what they make of it.
struct SUFFIXROW {
    const char* SUFFIX;
    int TYPE;
    int TOK;
};
constexpr SUFFIXROW SUFFIXES[] = {
    {"", TYFLOAT, TKNAME},  {"%", TYINT, TKNAME},  {"&", TYLONG, TKNAME},  {"$", TYSTRING, TKNAME},
    {":", TYFLOAT, TKPROC}, {"%:", TYINT, TKPROC}, {"&:", TYLONG, TKPROC}, {"$:", TYSTRING, TKPROC},
    {"::", TYINT, TKLABEL}, {".", TYINT, TKFIELD},
};

// Suffix characters by class, 0 for a byte that is none.
constexpr std::uint8_t SUFFIXCLASSES = 6; // 0 and the five characters
constexpr std::uint8_t SUFFIXCLASSOF(char c) {
    switch (c) {
    case ':':
        return 1;
    case '%':
        return 2;
    case '&':
        return 3;
    case '$':
        return 4;
    case '.':
        return 5;
    default:
        return 0;
    }
}
constexpr std::array<std::uint8_t, 256> SUFFIXCLASS = [] {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c)
        classes[c] = SUFFIXCLASSOF(static_cast<char>(c));
    return classes;
}();
constexpr std::uint8_t DOLLARCLASS = SUFFIXCLASSOF('$');

// A name's suffix as one code: first character's class times SUFFIXCLASSES
// plus the second's (0 for none).
constexpr unsigned SUFFIXCODES = SUFFIXCLASSES * SUFFIXCLASSES;
constexpr unsigned SUFFIXCODEOF(const char* suffix) {
    unsigned first = suffix[0] != 0 ? SUFFIXCLASSOF(suffix[0]) : 0;
    unsigned second = first != 0 && suffix[1] != 0 ? SUFFIXCLASSOF(suffix[1]) : 0;
    return first * SUFFIXCLASSES + second;
}

// By suffix code: the SUFFIXES row plus one, 0 for a suffix no name carries.
constexpr std::array<std::uint8_t, SUFFIXCODES> SUFFIXROWS = [] {
    std::array<std::uint8_t, SUFFIXCODES> rows{};
    for (std::size_t i = 0; i < std::size(SUFFIXES); ++i)
        rows[SUFFIXCODEOF(SUFFIXES[i].SUFFIX)] = static_cast<std::uint8_t>(i + 1);
    return rows;
}();

// By suffix code: the colons that end the suffix (they are not part of the
// name's text).
constexpr std::array<std::uint8_t, SUFFIXCODES> SUFFIXCOLONS = [] {
    std::array<std::uint8_t, SUFFIXCODES> colons{};
    constexpr unsigned COLON = SUFFIXCLASSOF(':');
    for (unsigned first = 1; first < SUFFIXCLASSES; ++first) {
        colons[first * SUFFIXCLASSES] = first == COLON ? 1 : 0;
        for (unsigned second = 1; second < SUFFIXCLASSES; ++second)
            colons[first * SUFFIXCLASSES + second] = second != COLON ? 0 : first == COLON ? 2 : 1;
    }
    return colons;
}();

int SETTOKEN(int tok) {
    return T->TOKEN.TOK = tok;
}

const char* CURSOR(const std::uint8_t* p) {
    return reinterpret_cast<const char*>(p);
}
std::uint8_t* BYTES(const char* p) {
    return reinterpret_cast<std::uint8_t*>(const_cast<char*>(p));
}

// ------------------------------------------------------------- names read
// A name gives the same token wherever the same bytes stand (outside the
// calculator): the lexer keeps what short names gave, by their bytes, and
// hands it out again instead of reading them anew (below, LEXKEPTNAME).
// The table belongs to one translation: taken from the heap with the
// translation's other memos and released with them.

constexpr unsigned KEPTVALUEMAX = 16;

// Names read, by their keys (below, LEXKEPTNAME).
struct alignas(16) READNAMEROW {
    std::uint8_t KEY[16];
    std::uint8_t VALUE[KEPTVALUEMAX]; // 0 past NBYTES
    int TOK;                          // TOKEN's TOK and TOKENTYPE, in their order
    int TYPE;
    std::uint8_t ADVANCE; // bytes the reading went on by
    std::uint8_t NBYTES;  // bytes of VALUE the reading set, 1 to KEPTVALUEMAX
    std::uint8_t SPARE[6];
};
static_assert(sizeof(READNAMEROW) == 48);
static_assert(offsetof(TOKEN, TOK) == 0 && offsetof(TOKEN, TOKENTYPE) == sizeof(int));

constexpr unsigned READNAMEBITS = 12;
constexpr unsigned READNAMESIZE = 1u << READNAMEBITS;

} // namespace

// The lexer's memo of one translation: names by their bytes. NAMES stay as
// the heap gave them until a row is first used; NAMESUSED tells which are
// (1: used).
struct LEXMEMO {
    std::array<std::uint8_t, READNAMESIZE> NAMESUSED;
    std::array<READNAMEROW, READNAMESIZE> NAMES;
};

const std::size_t LEXMEMOBYTES = sizeof(LEXMEMO);

LEXMEMO* STARTLEXMEMO(void* block) {
    auto* memo = static_cast<LEXMEMO*>(block);
    memo->NAMESUSED.fill(0);
    return memo;
}

namespace {

// ---------------------------------------------------------------- line fetch

// Asks the owner for line LINENUMBER. False at the end of the source.
bool FETCHLINE() {
    if (KLIBSEND(T->SELF, VMGETLINE, T->CURRENTLINE, T->LINENUMBER) != 0) {
        if (T->PTOKENSTART == nullptr) { // nothing lexed yet: give UNLEX an empty line
            T->CURRENTLINE[0] = 0;
            T->PB = T->PTOKENSTART = T->CURRENTLINE;
        }
        return false;
    }
    T->CURRENTLINE[sizeof T->CURRENTLINE - 1] = 0; // a line always ends inside the buffer
    T->NEWLINENEEDED = 0;
    T->LINENUMBER++;
    T->PB = T->CURRENTLINE;
    return true;
}

// ------------------------------------------------------------------- numbers
// Each reader of a token leaves it in TOKEN and returns it.

// The number at `start` read again as a float.
int FLOATCONSTANT(const std::uint8_t* start) {
    const char* p = CURSOR(start);
    if (KCONVSTRINGTOFLOAT(&p, &T->TOKEN.VALUE.DOUBLEVAL, static_cast<char>(T->DECPOINT)) != 0)
        KLIBLEAVE(EBADNUMBER);
    T->TOKEN.TOKENTYPE = TYFLOAT;
    T->PB = BYTES(p);
    return TKCONSTANT;
}

// Whether `c` after the digits makes the number a float.
bool FRACTIONOREXPONENT(const VELTSTATE* t, std::uint8_t c) {
    return c == t->DECPOINT || K_TOFOLD(c) == 'E';
}

// A number of ten digits or more: an integer or a long where it fits and no
// fraction or exponent follows, else a float.
[[gnu::noinline]] int LEXLONGNUMBER(const std::uint8_t* start) {
    const char* p = CURSOR(start);
    std::int16_t word;
    std::int32_t longval;
    // A failing conversion leaves the cursor where it was.
    if (KCONVSTRINGTOINT(&p, &word) == 0) {
        T->TOKEN.TOKENTYPE = TYINT;
        T->TOKEN.VALUE.WORDVAL = word;
    } else if (KCONVSTRINGTOLONGINT(&p, &longval) == 0) {
        T->TOKEN.TOKENTYPE = TYLONG;
        T->TOKEN.VALUE.LONGVAL = longval;
    } else {
        return FLOATCONSTANT(start);
    }
    if (FRACTIONOREXPONENT(T, static_cast<std::uint8_t>(*p)))
        return FLOATCONSTANT(start);
    T->PB = BYTES(p);
    return TKCONSTANT;
}

// digits [DECPOINT digits] [E [sign] digits]: an integer, a long or a float
[[gnu::noinline]] int LEXNUMBER(VELTSTATE* t, const std::uint8_t* start) {
    t->TOKEN.TOK = TKCONSTANT;
    if (*start == t->DECPOINT || t->CALCULATOR)
        return FLOATCONSTANT(start);
    // Up to nine digits are read at once (the first byte is one): up to four
    // are an integer unless a fraction or an exponent follows; more are what
    // the conversions of LEXLONGNUMBER make of them, an integer up to 32767,
    // else a long, which stand unless a fraction or an exponent follows.
    constexpr int SHORTDIGITS = 4;
    constexpr int READDIGITS = 9;
    const std::uint8_t* q = start + 1;
    std::uint32_t v = *start - unsigned{'0'};
    for (unsigned d; (d = *q - unsigned{'0'}) < 10; ++q) {
        if (q - start == READDIGITS)
            return LEXLONGNUMBER(start);
        v = v * 10 + d;
    }
    if (q - start > SHORTDIGITS) {
        if (v <= 32767) {
            t->TOKEN.TOKENTYPE = TYINT;
            t->TOKEN.VALUE.WORDVAL = static_cast<std::int16_t>(v);
        } else {
            t->TOKEN.TOKENTYPE = TYLONG;
            t->TOKEN.VALUE.LONGVAL = static_cast<std::int32_t>(v);
        }
        if (FRACTIONOREXPONENT(t, *q))
            return FLOATCONSTANT(start);
    } else {
        if (FRACTIONOREXPONENT(t, *q))
            return FLOATCONSTANT(start);
        t->TOKEN.TOKENTYPE = TYINT;
        t->TOKEN.VALUE.WORDVAL = static_cast<std::int16_t>(v);
    }
    t->PB = const_cast<std::uint8_t*>(q);
    return TKCONSTANT;
}

// $hex (16 bits, an integer) or &hex (32 bits, a long)
[[gnu::noinline]] int LEXHEX() {
    const std::uint8_t* start = T->PB;
    const char* p = CURSOR(start + 1);
    SETTOKEN(TKCONSTANT);
    if (*start == '$') {
        std::uint16_t word;
        if (KCONVSTRINGTOUNSIGNEDINT(&p, &word, 16) != 0)
            KLIBLEAVE(EBADNUMBER);
        T->TOKEN.TOKENTYPE = TYINT;
        T->TOKEN.VALUE.WORDVAL = static_cast<std::int16_t>(word);
        T->PB = BYTES(p);
        return TKCONSTANT;
    }
    std::uint32_t longval;
    if (KCONVSTRINGTOUNSIGNEDLONGINT(&p, &longval, 16) != 0)
        KLIBLEAVE(EBADNUMBER);
    T->TOKEN.TOKENTYPE = TYLONG;
    T->TOKEN.VALUE.LONGVAL = static_cast<std::int32_t>(longval);
    T->PB = BYTES(p);
    return TKCONSTANT;
}

// --------------------------------------------------------------------- names

// A name as collected: its letters and digits, then its suffix characters.
struct NAMESCAN {
    int LENGTH;          // letters and digits
    int NSUFFIX;         // suffix characters after them
    unsigned SUFFIXCODE; // SUFFIXCODEOF the suffix
    unsigned KEPT;       // bytes of the folded name kept in VALUE.STRING
    unsigned HASH;       // RESERVEDHASHSTEP over those bytes
    bool RESERVEDWORD;
};

// Letters and digits folded, 0 for every other byte (no letter folds to 0).
constexpr std::array<std::uint8_t, 256> NAMEFOLD = [] {
    std::array<std::uint8_t, 256> fold{};
    for (int c = 0; c < 256; ++c)
        fold[c] = KCHARISALPHANUMERIC(c) ? K_FOLDTAB[c] : 0;
    return fold;
}();

// Copies letters, digits and suffix characters from PB into VALUE.STRING,
// folded as they are copied and NUL-terminated, and moves PB past them. The
// name is taken whole and measured afterwards; only what fits the buffer is
// kept.
[[gnu::always_inline]] inline NAMESCAN COLLECTNAME() {
    constexpr unsigned KEEPMAX = sizeof T->TOKEN.VALUE.STRING - 1 - SUFFIXMAX;
    NAMESCAN n{};
    std::uint8_t* s = T->TOKEN.VALUE.STRING;
    const std::uint8_t* start = T->PB;
    const std::uint8_t* p = start;
    unsigned kept = 0;
    unsigned h = 0;
    for (std::uint8_t c; (c = NAMEFOLD[*p]) != 0 && kept < KEEPMAX; ++p) {
        s[kept++] = c;
        h = RESERVEDHASHSTEP(h, c);
    }
    while (NAMEFOLD[*p] != 0)
        ++p; // too long to keep: measured only
    n.LENGTH = static_cast<int>(p - start);
    // The suffix characters fold to themselves.
    while (unsigned cls = SUFFIXCLASS[*p]) {
        if (n.NSUFFIX >= SUFFIXMAX) {
            T->PB = const_cast<std::uint8_t*>(p);
            KLIBLEAVE(EBADSUFFIX);
        }
        s[kept++] = *p;
        h = RESERVEDHASHSTEP(h, *p++);
        n.SUFFIXCODE = n.SUFFIXCODE * SUFFIXCLASSES + cls;
        n.NSUFFIX++;
    }
    if (n.NSUFFIX == 1)
        n.SUFFIXCODE *= SUFFIXCLASSES;
    T->PB = const_cast<std::uint8_t*>(p);
    s[kept] = 0;
    n.KEPT = kept;
    n.HASH = h;
    return n;
}

// Turns a reserved name into its token. False when the name is not reserved.
[[gnu::always_inline]] inline bool RESERVEDTOKEN(const NAMESCAN& n) {
    RESERVED r;
    const char* name = reinterpret_cast<const char*>(T->TOKEN.VALUE.STRING);
    if (!MAYBERESERVEDWORD(name, n.KEPT) || !ISRESERVEDNAME(name, n.KEPT, n.HASH, &r))
        return false;
    if (r.TOK == KWREM) { // the rest of the line is a remark
        T->NEWLINENEEDED = 1;
        SETTOKEN(TKEOS);
        return true;
    }
    SETTOKEN(r.TOK);
    T->TOKEN.TOKENTYPE = r.TYPE;
    for (int i = 0; i < 4; ++i)
        T->TOKEN.VALUE.STRING[i] = r.INFO[i];
    return true;
}

const SUFFIXROW& SUFFIXOF(const NAMESCAN& n) {
    unsigned row = SUFFIXROWS[n.SUFFIXCODE];
    if (row == 0)
        KLIBLEAVE(EBADSUFFIX);
    return SUFFIXES[row - 1];
}

// Reserved words hold capitals, digits and $ only: a name with another
// suffix character is never one.
constexpr std::array<bool, SUFFIXCODES> RESERVABLE = [] {
    std::array<bool, SUFFIXCODES> reservable{};
    reservable[0] = true;
    reservable[DOLLARCLASS * SUFFIXCLASSES] = true;
    reservable[DOLLARCLASS * SUFFIXCLASSES + DOLLARCLASS] = true;
    return reservable;
}();

// What a plain name becomes: an array element before `(`, a memory M0..M9,
// in calculator mode perhaps a constant, else a variable.
[[gnu::always_inline]] inline void PLAINNAME() {
    std::uint8_t* s = T->TOKEN.VALUE.STRING;
    if (*T->PB == '(') {
        T->PB++;
        SETTOKEN(TKARRAY);
    } else if (T->TOKEN.TOKENTYPE == TYFLOAT && s[0] == 'M' && KCHARISDIGIT(s[1]) && s[2] == 0) {
        SETTOKEN(TKMEMORY);
        T->TOKEN.VALUE.WORDVAL = static_cast<std::int16_t>(s[1] - '0');
    } else if (T->CALCULATOR && T->TOKEN.TOKENTYPE == TYFLOAT &&
               KLIBSEND(T->SELF, VMCALCNAME, &T->TOKEN.VALUE) == 0) {
        SETTOKEN(TKCONSTANT);
    } else {
        SETTOKEN(TKNAME);
    }
}

// Reads one name at PB: a reserved word, or a name with its suffix. Leaves
// the name text without colons in VALUE.STRING. Returns the scan.
[[gnu::always_inline]] inline NAMESCAN READNAME() {
    NAMESCAN n = COLLECTNAME();
    if (RESERVABLE[n.SUFFIXCODE] && RESERVEDTOKEN(n)) {
        n.RESERVEDWORD = true;
        return n;
    }
    int length = n.LENGTH + n.NSUFFIX - SUFFIXCOLONS[n.SUFFIXCODE];
    if (length > NAMEMAX)
        KLIBLEAVE(EIDTOOLONG);
    T->TOKEN.VALUE.STRING[length] = 0;
    const SUFFIXROW& row = SUFFIXOF(n);
    T->TOKEN.TOKENTYPE = row.TYPE;
    SETTOKEN(row.TOK);
    if (row.TOK == TKNAME)
        PLAINNAME();
    return n;
}

[[gnu::noinline]] void READFIELDNAME() {
    READNAME();
}

// device.field: a device letter A..D, a full stop and a plain field name
[[gnu::noinline]] void LEXFIELD(const NAMESCAN& device, std::uint8_t* lexstart) {
    T->TOKEN.VALUE.STRING[device.LENGTH] = 0;
    T->TOKEN.LOGICALDEVICE = CHECKLOGICALNAME(TKNAME);
    T->PTOKENSTART = T->PB;
    if (!KCHARISALPHABETIC(*T->PB))
        KLIBLEAVE(EBADFIELD);
    READFIELDNAME(); // reserved, with a colon or `.`, an array or a memory: not a field
    if (T->TOKEN.TOK != TKNAME)
        KLIBLEAVE(EBADFIELD);
    SETTOKEN(TKFIELD);
    T->PTOKENSTART = lexstart;
}

// name [suffix]: a reserved word, a variable, array, procedure call, label,
// field or memory. The name's bytes were set up to its end, a reserved
// word's information over the first four; a field or a remark is not kept.
[[gnu::always_inline]] inline unsigned LEXNAME(std::uint8_t* lexstart) {
    NAMESCAN n = READNAME();
    if (T->TOKEN.TOK == TKFIELD) {
        LEXFIELD(n, lexstart);
        return 0;
    }
    if (T->NEWLINENEEDED)
        return 0;
    unsigned nbytes = n.KEPT + 1;
    if (n.RESERVEDWORD && nbytes < sizeof T->TOKEN.VALUE.KEYWORDINFO)
        nbytes = sizeof T->TOKEN.VALUE.KEYWORDINFO;
    return nbytes;
}

// ------------------------------------------------------------------- strings

// "text" with "" for one quote
[[gnu::noinline]] int LEXSTRING() {
    std::uint8_t* s = T->TOKEN.VALUE.STRING;
    unsigned length = 0;
    const std::uint8_t* p = T->PB + 1;
    for (;;) {
        if (*p == 0)
            KLIBLEAVE(EMISSINGQUOTE);
        if (*p == '"' && *++p != '"')
            break;
        if (length == STRINGMAX)
            KLIBLEAVE(ESTRINGTOOLONG);
        s[++length] = *p++;
    }
    s[0] = static_cast<std::uint8_t>(length);
    T->TOKEN.TOKENTYPE = TYSTRING;
    T->PB = const_cast<std::uint8_t*>(p);
    return SETTOKEN(TKCONSTANT);
}

// @[%|&|$](
[[gnu::noinline]] int LEXCALLBYNAME() {
    const std::uint8_t* p = T->PB + 1;
    int type = TYFLOAT;
    switch (*p) {
    case '%':
        type = TYINT;
        break;
    case '&':
        type = TYLONG;
        break;
    case '$':
        type = TYSTRING;
        break;
    }
    if (type != TYFLOAT)
        p++;
    if (*p != '(')
        SYNTAXERROR();
    T->TOKEN.TOKENTYPE = type;
    T->PB = const_cast<std::uint8_t*>(p + 1);
    return SETTOKEN(TKCALLBYNAME);
}

// ------------------------------------------------------- operators, separators

bool OPERANDISEXPECTED() {
    return T->EVAL != nullptr && (T->EVAL->STACKSTATE & 0xFF) == OPERANDEXPECTED;
}

// %c in operand position: the byte value of c
void CHARACTERCONSTANT() {
    std::uint8_t c = *T->PB;
    if (c == 0)
        KLIBLEAVE(EBADCHAR);
    T->PB++;
    T->TOKEN.TOKENTYPE = TYINT;
    T->TOKEN.VALUE.WORDVAL = c;
    SETTOKEN(TKCONSTANT);
}

// An operator that reads on (`tok` without READSON), its byte taken: the
// pair it begins, or what - and % are where an operand is expected.
[[gnu::noinline]] int LEXOPERATORON(int tok) {
    for (const OPERATORPAIR& pair : OPERATORPAIRS)
        if (pair.FIRST == tok && pair.SECOND == *T->PB) {
            T->PB++;
            tok = pair.TOK;
            break;
        }
    SETTOKEN(tok);
    if ((tok != OPMINUS && tok != OPPERCENT) || !OPERANDISEXPECTED())
        return tok;
    if (tok == OPMINUS)
        return SETTOKEN(OPUMINUS);
    CHARACTERCONSTANT();
    return TKCONSTANT;
}

// ------------------------------------------------------------- name memo
// What a name gives depends on its bytes as written, suffix included, and on
// whether `(` follows, nothing else (outside the calculator, where the lexer
// keeps nothing): names read once are kept by their bytes and handed out
// again wherever the same name stands, for the rest of the translation (in
// the rows of LEXMEMO's NAMES). Only short names that read without error are
// kept; fields and remarks never.

constexpr unsigned READNAMEMAX = 15;  // bytes of a name kept, suffix included
constexpr unsigned READNAMESPAN = 16; // bytes looked at from the name's start
constexpr unsigned SHORTLETTERS = READNAMEMAX - SUFFIXMAX;

// Sixteen bytes, as one vector where there is one.
#if defined(__SSE2__) && defined(__x86_64__)
using BYTES16 = __m128i;
BYTES16 LOAD16(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
BYTES16 LOADALIGNED16(const void* p) {
    return _mm_load_si128(static_cast<const __m128i*>(p));
}
void STORE16(void* p, BYTES16 v) {
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}
BYTES16 AND16(BYTES16 a, BYTES16 b) {
    return _mm_and_si128(a, b);
}
// `front`, which is 0 where `mask` is not set, with the bytes of `back`
// where it is not.
BYTES16 MERGE16(BYTES16 front, BYTES16 mask, BYTES16 back) {
    return _mm_or_si128(front, _mm_andnot_si128(mask, back));
}
bool SAME16(BYTES16 a, BYTES16 b) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(a, b)) == 0xFFFF;
}
std::uint64_t FIRST8(BYTES16 v) {
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(v));
}
#else
struct BYTES16 {
    std::uint64_t LO, HI;
};
BYTES16 LOAD16(const void* p) {
    BYTES16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
BYTES16 LOADALIGNED16(const void* p) {
    return LOAD16(p);
}
void STORE16(void* p, BYTES16 v) {
    std::memcpy(p, &v, sizeof v);
}
BYTES16 AND16(BYTES16 a, BYTES16 b) {
    return {a.LO & b.LO, a.HI & b.HI};
}
BYTES16 MERGE16(BYTES16 front, BYTES16 mask, BYTES16 back) {
    return {front.LO | (~mask.LO & back.LO), front.HI | (~mask.HI & back.HI)};
}
bool SAME16(BYTES16 a, BYTES16 b) {
    return a.LO == b.LO && a.HI == b.HI;
}
std::uint64_t FIRST8(BYTES16 v) {
    return v.LO;
}
#endif

// By count k: k bytes of 0xFF, then 0.
alignas(16) constexpr std::array<std::array<std::uint8_t, READNAMESPAN>,
                                 READNAMESPAN + 1> LEADINGBYTES = [] {
    std::array<std::array<std::uint8_t, READNAMESPAN>, READNAMESPAN + 1> masks{};
    for (unsigned k = 0; k <= READNAMESPAN; ++k)
        for (unsigned i = 0; i < k; ++i)
            masks[k][i] = 0xFF;
    return masks;
}();
BYTES16 LEADING16(unsigned k) {
    return LOADALIGNED16(LEADINGBYTES[k].data());
}

// How many of the READNAMESPAN bytes at `p` (`bytes`) are ASCII letters and
// digits before the first that is not.
[[gnu::always_inline]] inline unsigned ASCIINAMEBYTES([[maybe_unused]] const std::uint8_t* p,
                                                      [[maybe_unused]] BYTES16 bytes) {
#if defined(__SSE2__) && defined(__x86_64__)
    // Ranges by signed comparison: c is in [lo, lo + n) when c moved by
    // 0x80 - n - lo, which puts the range at the top, is above 127 - n.
    auto in = [](__m128i v, char lo, char n) {
        __m128i moved = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - n - lo)));
        return _mm_cmpgt_epi8(moved, _mm_set1_epi8(static_cast<char>(127 - n)));
    };
    __m128i letter = in(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), 'a', 26);
    __m128i digit = in(bytes, '0', 10);
    auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(letter, digit)));
    return static_cast<unsigned>(__builtin_ctz(~bits)); // bit 16 and up are clear in `bits`
#else
    unsigned n = 0;
    while (n < READNAMESPAN && p[n] < 0x80 && NAMEFOLD[p[n]] != 0)
        ++n;
    return n;
#endif
}

// What a byte after a name's ASCII letters and digits means for its key.
enum : std::uint8_t { KEYSUFFIX = 1, KEYLETTER = 2, KEYOPEN = 4 };
constexpr std::array<std::uint8_t, 256> KEYBYTES = [] {
    std::array<std::uint8_t, 256> bytes{};
    for (int c = 0; c < 256; ++c)
        bytes[c] = (SUFFIXCLASS[c] != 0 ? KEYSUFFIX : 0) | (NAMEFOLD[c] != 0 ? KEYLETTER : 0) |
                   (c == '(' ? KEYOPEN : 0);
    return bytes;
}();

// A short name's key is the bytes of the name and its suffix, and the `(`
// that follows it if one does, 0 beyond. No byte of a name is 0 and `(` ends
// every name, so the key tells the length and the bracket too. Given the
// ASCII letters and digits at `p` (n of them) and the KEYBYTES of the byte
// after them, `e` (not 0): the length of the key, or 0 when the name holds a
// letter beyond ASCII or carries too many suffix characters (an error: read
// as usual).
unsigned KEYLENGTH(const std::uint8_t* p, unsigned n, unsigned e) {
    if (e == KEYOPEN)
        return n + 1;
    if (e == KEYLETTER)
        return 0;
    e = KEYBYTES[p[++n]];
    if (e == KEYSUFFIX && (e = KEYBYTES[p[++n]]) == KEYSUFFIX)
        return 0;
    return e == KEYOPEN ? n + 1 : n;
}

// The row of the memo where the name of key `key`, `k` bytes long, is kept.
unsigned READNAMEROWOF(BYTES16 key, unsigned k) {
    return static_cast<unsigned>(((FIRST8(key) ^ k) * 0x9E3779B97F4A7C15u) >> (64 - READNAMEBITS));
}

// A name read without the memo, at PTOKENSTART.
[[gnu::noinline]] int LEXUNKEPTNAME(std::uint8_t* lexstart) {
    T->PB = T->PTOKENSTART;
    LEXNAME(lexstart);
    return T->TOKEN.TOK;
}

// A name read in full at PTOKENSTART and, when it may be, kept in row `i` of
// `memo` by its key.
[[gnu::noinline]] int READANDKEEPNAME(std::uint8_t* lexstart, LEXMEMO* memo, unsigned i,
                                      BYTES16 key) {
    std::uint8_t* p = T->PB = T->PTOKENSTART;
    unsigned nbytes = LEXNAME(lexstart);
    if (nbytes - 1 >= KEPTVALUEMAX)
        return T->TOKEN.TOK;
    READNAMEROW& row = memo->NAMES[i];
    memo->NAMESUSED[i] = 1;
    std::memcpy(row.KEY, &key, sizeof row.KEY);
    STORE16(row.VALUE, AND16(LOAD16(T->TOKEN.VALUE.STRING), LEADING16(nbytes)));
    row.TOK = T->TOKEN.TOK;
    row.TYPE = T->TOKEN.TOKENTYPE;
    row.ADVANCE = static_cast<std::uint8_t>(T->PB - p);
    row.NBYTES = static_cast<std::uint8_t>(nbytes);
    return T->TOKEN.TOK;
}

// A name at `p` (PTOKENSTART), handed out again when the same bytes were read
// before.
[[gnu::noinline]] int LEXKEPTNAME(VELTSTATE* t, std::uint8_t* p, std::uint8_t* lexstart,
                                  LEXMEMO* memo) {
    if (p > t->CURRENTLINE + sizeof t->CURRENTLINE - READNAMESPAN)
        return LEXUNKEPTNAME(lexstart); // too near the end of the buffer
    BYTES16 bytes = LOAD16(p);
    unsigned k = ASCIINAMEBYTES(p, bytes);
    if (k > SHORTLETTERS)
        return LEXUNKEPTNAME(lexstart);
    if (unsigned e = KEYBYTES[p[k]]; e != 0 && (k = KEYLENGTH(p, k, e)) == 0)
        return LEXUNKEPTNAME(lexstart);
    BYTES16 key = AND16(bytes, LEADING16(k));
    unsigned i = READNAMEROWOF(key, k);
    const READNAMEROW& row = memo->NAMES[i];
    if (memo->NAMESUSED[i] == 0 || !SAME16(key, LOADALIGNED16(row.KEY)))
        return READANDKEEPNAME(lexstart, memo, i, key);
    std::uint8_t* value = t->TOKEN.VALUE.STRING;
    STORE16(value, MERGE16(LOADALIGNED16(row.VALUE), LEADING16(row.NBYTES), LOAD16(value)));
    std::memcpy(&t->TOKEN, &row.TOK, 2 * sizeof(int));
    t->PB = p + row.ADVANCE;
    return row.TOK;
}

} // namespace

// ------------------------------------------------------------------------ LEX

// What a byte begins, by byte: an operator or separator (its token, with
// READSON for one that reads on), blank space before a token, the end of the
// line, or another token (a code from LEXBYTECLASS up); 0 for a byte that
// begins nothing. The decimal point, which may be set, is a punctuation byte
// and is tested among the operators.
constexpr std::uint32_t LEXBYTECLASS = 0xF000; // above every token and READSON
enum : std::uint32_t {
    LEXSPACE = LEXBYTECLASS,
    LEXEND,
    LEXNUMBERSTART,
    LEXHEXSTART,
    LEXNAMESTART,
    LEXSTRINGSTART,
    LEXCALLSTART,
};
constexpr std::array<std::uint32_t, 256> LEXBYTES = [] {
    std::array<std::uint32_t, 256> bytes{};
    for (int c = 0; c < 256; ++c) {
        if (c == 0)
            bytes[c] = LEXEND;
        else if (KCHARISSPACE(c))
            bytes[c] = LEXSPACE;
        else if (KCHARISDIGIT(c))
            bytes[c] = LEXNUMBERSTART;
        else if (c == '$' || c == '&')
            bytes[c] = LEXHEXSTART;
        else if (KCHARISALPHABETIC(c))
            bytes[c] = LEXNAMESTART;
        else if (c == '"')
            bytes[c] = LEXSTRINGSTART;
        else if (c == '@')
            bytes[c] = LEXCALLSTART;
        else
            bytes[c] = OPERATORTOKENS[c];
    }
    return bytes;
}();
static_assert(READSON < LEXBYTECLASS);

namespace {

// LEX at the end of a line: the next line's first token, or the end of the
// source.
[[gnu::noinline]] int LEXNEXTLINE() {
    if (!FETCHLINE())
        return SETTOKEN(TKEOF);
    return LEX();
}

} // namespace

// Everything but operators, separators and the end of a line is read out of
// line: LEX runs for every token and needs no saved registers.
int LEX() {
    VELTSTATE* t = T;
    if (t->NEWLINENEEDED)
        return LEXNEXTLINE();
    std::uint8_t* lexstart = t->PB;
    std::uint8_t* p = lexstart;
    unsigned what;
    while ((what = LEXBYTES[*p]) == LEXSPACE)
        p++;
    t->PTOKENSTART = p;
    if (what < LEXBYTECLASS) { // < <= <> > >= = + - * ** / ( ) % , ; : #
        if (*p == t->DECPOINT) {
            t->PB = p;
            return LEXNUMBER(t, p);
        }
        if (what == 0) {
            t->PB = p;
            KLIBLEAVE(EBADCHAR);
        }
        t->PB = p + 1;
        if (what & READSON)
            return LEXOPERATORON(static_cast<int>(what & ~unsigned{READSON}));
        return t->TOKEN.TOK = static_cast<int>(what);
    }
    if (what == LEXNAMESTART) { // PB is set where the name is read
        if (t->LEXMEMO != nullptr && !t->CALCULATOR && t->DECPOINT == '.')
            return LEXKEPTNAME(t, p, lexstart, t->LEXMEMO);
        return LEXUNKEPTNAME(lexstart);
    }
    t->PB = p;
    if (what == LEXEND) {
        t->NEWLINENEEDED = 1;
        return t->TOKEN.TOK = TKEOS;
    }
    switch (what) {
    case LEXNUMBERSTART:
        return LEXNUMBER(t, p);
    case LEXHEXSTART:
        return LEXHEX();
    case LEXSTRINGSTART:
        return LEXSTRING();
    default:
        return LEXCALLBYNAME();
    }
}

// The tokens of the line that the owner has just delivered into
// CURRENTLINE, each told to the observer as the lexer reads it, up to the
// end of the line, a REM or a token it refuses; the lexer is then put back
// as if nothing was read.
void VELNOTELINE() {
    VELTSTATE* t = T;
    if (t->OBSERVER == nullptr)
        return;
    std::uint8_t* pb = t->PB;
    std::uint8_t* start = t->PTOKENSTART;
    std::uint8_t* saved = t->SAVEPOS;
    const ::TOKEN token = t->TOKEN;
    const int newline = t->NEWLINENEEDED;
    t->CURRENTLINE[sizeof t->CURRENTLINE - 1] = 0;
    t->PB = t->CURRENTLINE;
    t->NEWLINENEEDED = 0;
    t->LINENUMBER++; // the number the line is about to have
    KLIBENTER([] {
        for (;;) {
            int tok = LEX();
            VELNOTETOKEN(VELNOTEKIND::TOKEN);
            if (tok == TKEOS || tok == TKEOF || tok == KWREM)
                return 0;
        }
    });
    t->LINENUMBER--;
    t->PB = pb;
    t->PTOKENSTART = start;
    t->SAVEPOS = saved;
    t->TOKEN = token;
    t->NEWLINENEEDED = newline;
}

void UNLEX() {
    T->PB = T->PTOKENSTART;
    T->NEWLINENEEDED = 0;
}

void SAVELEXPOS() {
    T->SAVEPOS = T->PB;
}

int RESTOREPOSLEX() {
    T->PB = T->SAVEPOS;
    return LEX();
}

bool NEXTIS(int code) {
    if (LEX() == code)
        return true;
    UNLEX();
    return false;
}

bool NEXTISCOMMA() {
    return NEXTIS(TKCOMMA);
}
bool NEXTISHASH() {
    return NEXTIS(TKHASH);
}
bool NEXTISOPENBRACKET() {
    return NEXTIS(OPOPEN);
}

void CHECKNEXTIS(int code) {
    if (!NEXTIS(code))
        SYNTAXERROR();
}

void IFNEXTISNTTHEN(int code, int error) {
    if (!NEXTIS(code))
        KLIBLEAVE(error);
}

void CHECKCOMMA() {
    IFNEXTISNTTHEN(TKCOMMA, ECOMMA);
}

void CHECKENDOFSTATEMENT() {
    int tok = LEX();
    if (tok == OPCLOSE)
        KLIBLEAVE(EBRACKETS);
    if (tok != TKEOS)
        SYNTAXERROR();
}

int CHECKLOGICALNAME(int tok) {
    const std::uint8_t* s = T->TOKEN.VALUE.STRING;
    if (tok != TKNAME || s[0] < 'A' || s[0] > 'D' || s[1] != 0)
        KLIBLEAVE(EBADDEVICE);
    return s[0] - 'A';
}
