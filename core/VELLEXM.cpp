// VELLEXM: the lexer. Cuts the current source line into tokens, one per LEX,
// fetching lines from the translator object as they are used up, and the
// small helpers that test, give back or expect the next token.
#include "VELT.h"
#include "VELTAB.h"

#include "K_CTYPE.h"

#include <array>
#include <iterator>

namespace {

constexpr int GETLINEMESSAGE = 5;       // owner: copy line n into CURRENTLINE
constexpr int CALCNAMEMESSAGE = 4;      // owner (calculator mode): the value of a name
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

// The same as a table by byte: the index of the byte's row plus one, 0 for
// a byte that begins no operator.
constexpr std::array<std::uint8_t, 256> OPERATORINDEX = [] {
    std::array<std::uint8_t, 256> index{};
    for (std::size_t i = 0; i < std::size(OPERATORBYTES); ++i)
        index[OPERATORBYTES[i].BYTE] = static_cast<std::uint8_t>(i + 1);
    return index;
}();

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

// By operator row plus one: whether the row's token begins any pair.
constexpr std::array<bool, std::size(OPERATORBYTES) + 1> PAIRSTARTS = [] {
    std::array<bool, std::size(OPERATORBYTES) + 1> starts{};
    for (std::size_t i = 0; i < std::size(OPERATORBYTES); ++i)
        for (const OPERATORPAIR &pair : OPERATORPAIRS)
            if (pair.FIRST == OPERATORBYTES[i].TOK)
                starts[i + 1] = true;
    return starts;
}();

// The suffix characters a name may carry, and what they make of it.
struct SUFFIXROW {
    const char *SUFFIX;
    int TYPE;
    int TOK;
};
constexpr SUFFIXROW SUFFIXES[] = {
    {"", TYFLOAT, TKNAME},  {"%", TYINT, TKNAME},  {"&", TYLONG, TKNAME},  {"$", TYSTRING, TKNAME},
    {":", TYFLOAT, TKPROC}, {"%:", TYINT, TKPROC}, {"&:", TYLONG, TKPROC}, {"$:", TYSTRING, TKPROC},
    {"::", TYINT, TKLABEL}, {".", TYINT, TKFIELD},
};

constexpr std::array<bool, 256> SUFFIXCHARS = [] {
    std::array<bool, 256> chars{};
    for (std::uint8_t c : {':', '%', '&', '.', '$'})
        chars[c] = true;
    return chars;
}();

bool ISSUFFIXCHAR(std::uint8_t c) {
    return SUFFIXCHARS[c];
}

int SETTOKEN(int tok) {
    return T->TOKEN.TOK = tok;
}

const char *CURSOR(const std::uint8_t *p) {
    return reinterpret_cast<const char *>(p);
}
std::uint8_t *BYTES(const char *p) {
    return reinterpret_cast<std::uint8_t *>(const_cast<char *>(p));
}

// ---------------------------------------------------------------- line fetch

// Asks the owner for line LINENUMBER. False at the end of the source.
bool FETCHLINE() {
    if (KLIBSEND(T->SELF, GETLINEMESSAGE, T->CURRENTLINE, T->LINENUMBER) != 0) {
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

// The number at `start` read again as a float.
void FLOATCONSTANT(const std::uint8_t *start) {
    const char *p = CURSOR(start);
    if (KCONVSTRINGTOFLOAT(&p, &T->TOKEN.VALUE.DOUBLEVAL, static_cast<char>(T->DECPOINT)) != 0)
        KLIBLEAVE(EBADNUMBER);
    T->TOKEN.TOKENTYPE = TYFLOAT;
    T->PB = BYTES(p);
}

// digits [DECPOINT digits] [E [sign] digits]: an integer, a long or a float
[[gnu::noinline]] void LEXNUMBER() {
    const std::uint8_t *start = T->PB;
    const char *p = CURSOR(start);
    SETTOKEN(TKCONSTANT);
    if (*start == T->DECPOINT || T->CALCULATOR)
        return FLOATCONSTANT(start);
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
    std::uint8_t next = static_cast<std::uint8_t>(*p);
    if (next == T->DECPOINT || K_TOFOLD(next) == 'E')
        return FLOATCONSTANT(start);
    T->PB = BYTES(p);
}

// $hex (16 bits, an integer) or &hex (32 bits, a long)
[[gnu::noinline]] void LEXHEX() {
    const std::uint8_t *start = T->PB;
    const char *p = CURSOR(start + 1);
    SETTOKEN(TKCONSTANT);
    if (*start == '$') {
        std::uint16_t word;
        if (KCONVSTRINGTOUNSIGNEDINT(&p, &word, 16) != 0)
            KLIBLEAVE(EBADNUMBER);
        T->TOKEN.TOKENTYPE = TYINT;
        T->TOKEN.VALUE.WORDVAL = static_cast<std::int16_t>(word);
    } else {
        std::uint32_t longval;
        if (KCONVSTRINGTOUNSIGNEDLONGINT(&p, &longval, 16) != 0)
            KLIBLEAVE(EBADNUMBER);
        T->TOKEN.TOKENTYPE = TYLONG;
        T->TOKEN.VALUE.LONGVAL = static_cast<std::int32_t>(longval);
    }
    T->PB = BYTES(p);
}

// --------------------------------------------------------------------- names

// A name as collected: its letters and digits, then its suffix characters.
struct NAMESCAN {
    int LENGTH;  // letters and digits
    int NSUFFIX; // suffix characters after them
    char SUFFIX[SUFFIXMAX + 1];
    unsigned KEPT; // bytes of the folded name kept in VALUE.STRING
    unsigned HASH; // RESERVEDHASHSTEP over those bytes
};

// Copies letters, digits and suffix characters from PB into VALUE.STRING,
// folded as they are copied and NUL-terminated, and moves PB past them. The
// name is taken whole and measured afterwards; only what fits the buffer is
// kept.
NAMESCAN COLLECTNAME() {
    constexpr unsigned KEEPMAX = sizeof T->TOKEN.VALUE.STRING - 1 - SUFFIXMAX;
    NAMESCAN n{};
    std::uint8_t *s = T->TOKEN.VALUE.STRING;
    const std::uint8_t *start = T->PB;
    const std::uint8_t *p = start;
    unsigned kept = 0;
    unsigned h = 0;
    for (; KCHARISALPHANUMERIC(*p) && kept < KEEPMAX; ++p) {
        std::uint8_t c = K_FOLDTAB[*p];
        s[kept++] = c;
        h = RESERVEDHASHSTEP(h, c);
    }
    while (KCHARISALPHANUMERIC(*p))
        ++p; // too long to keep: measured only
    n.LENGTH = static_cast<int>(p - start);
    while (ISSUFFIXCHAR(*p)) {
        if (n.NSUFFIX >= SUFFIXMAX) {
            T->PB = const_cast<std::uint8_t *>(p);
            KLIBLEAVE(EBADSUFFIX);
        }
        std::uint8_t c = K_FOLDTAB[*p];
        s[kept++] = c;
        h = RESERVEDHASHSTEP(h, c);
        n.SUFFIX[n.NSUFFIX++] = static_cast<char>(*p++);
    }
    T->PB = const_cast<std::uint8_t *>(p);
    s[kept] = 0;
    n.KEPT = kept;
    n.HASH = h;
    return n;
}

// Turns a reserved name into its token. False when the name is not reserved.
bool RESERVEDTOKEN(const NAMESCAN &n) {
    RESERVED r;
    if (!ISRESERVEDNAME(reinterpret_cast<const char *>(T->TOKEN.VALUE.STRING), n.KEPT, n.HASH, &r))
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

// The suffixes are at most two bytes: compared in place.
bool SAMESUFFIX(const char *row, const char *suffix) {
    return row[0] == suffix[0] && (row[0] == 0 || (row[1] == suffix[1] && (row[1] == 0 || suffix[2] == 0)));
}

const SUFFIXROW &SUFFIXOF(const NAMESCAN &n) {
    if (n.NSUFFIX == 0)
        return SUFFIXES[0]; // the row without suffix
    for (const SUFFIXROW &row : SUFFIXES)
        if (SAMESUFFIX(row.SUFFIX, n.SUFFIX))
            return row;
    KLIBLEAVE(EBADSUFFIX);
}

// What a plain name becomes: an array element before `(`, a memory M0..M9,
// in calculator mode perhaps a constant, else a variable.
void PLAINNAME() {
    std::uint8_t *s = T->TOKEN.VALUE.STRING;
    if (*T->PB == '(') {
        T->PB++;
        SETTOKEN(TKARRAY);
    } else if (T->TOKEN.TOKENTYPE == TYFLOAT && s[0] == 'M' && KCHARISDIGIT(s[1]) && s[2] == 0) {
        SETTOKEN(TKMEMORY);
        T->TOKEN.VALUE.WORDVAL = static_cast<std::int16_t>(s[1] - '0');
    } else if (T->CALCULATOR && T->TOKEN.TOKENTYPE == TYFLOAT &&
               KLIBSEND(T->SELF, CALCNAMEMESSAGE, &T->TOKEN.VALUE) == 0) {
        SETTOKEN(TKCONSTANT);
    } else {
        SETTOKEN(TKNAME);
    }
}

// Reads one name at PB: a reserved word, or a name with its suffix. Leaves
// the name text without colons in VALUE.STRING. Returns the scan.
NAMESCAN READNAME() {
    NAMESCAN n = COLLECTNAME();
    if (RESERVEDTOKEN(n))
        return n;
    int colons = 0;
    while (colons < n.NSUFFIX && n.SUFFIX[n.NSUFFIX - 1 - colons] == ':')
        ++colons;
    int length = n.LENGTH + n.NSUFFIX - colons;
    if (length > NAMEMAX)
        KLIBLEAVE(EIDTOOLONG);
    T->TOKEN.VALUE.STRING[length] = 0;
    const SUFFIXROW &row = SUFFIXOF(n);
    T->TOKEN.TOKENTYPE = row.TYPE;
    SETTOKEN(row.TOK);
    if (row.TOK == TKNAME)
        PLAINNAME();
    return n;
}

// device.field: a device letter A..D, a full stop and a plain field name
[[gnu::noinline]] void LEXFIELD(const NAMESCAN &device, std::uint8_t *lexstart) {
    T->TOKEN.VALUE.STRING[device.LENGTH] = 0;
    T->TOKEN.LOGICALDEVICE = CHECKLOGICALNAME(TKNAME);
    T->PTOKENSTART = T->PB;
    if (!KCHARISALPHABETIC(*T->PB))
        KLIBLEAVE(EBADFIELD);
    READNAME(); // reserved, with a colon or `.`, an array or a memory: not a field
    if (T->TOKEN.TOK != TKNAME)
        KLIBLEAVE(EBADFIELD);
    SETTOKEN(TKFIELD);
    T->PTOKENSTART = lexstart;
}

// name [suffix]: a reserved word, a variable, array, procedure call, label,
// field or memory
void LEXNAME(std::uint8_t *lexstart) {
    NAMESCAN n = READNAME();
    if (T->TOKEN.TOK == TKFIELD)
        LEXFIELD(n, lexstart);
}

// ------------------------------------------------------------------- strings

// "text" with "" for one quote
[[gnu::noinline]] void LEXSTRING() {
    std::uint8_t *s = T->TOKEN.VALUE.STRING;
    unsigned length = 0;
    const std::uint8_t *p = T->PB + 1;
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
    SETTOKEN(TKCONSTANT);
    T->PB = const_cast<std::uint8_t *>(p);
}

// @[%|&|$](
[[gnu::noinline]] void LEXCALLBYNAME() {
    const std::uint8_t *p = T->PB + 1;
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
    SETTOKEN(TKCALLBYNAME);
    T->PB = const_cast<std::uint8_t *>(p + 1);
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

// < <= <> > >= = + - * ** / ( ) % , ; : #
void LEXOPERATOR() {
    std::uint8_t c = *T->PB;
    unsigned row = OPERATORINDEX[c];
    if (row == 0)
        KLIBLEAVE(EBADCHAR);
    int tok = OPERATORBYTES[row - 1].TOK;
    T->PB++;
    if (TOKCLASS(tok) != 0) { // a separator
        SETTOKEN(tok);
        return;
    }
    if (PAIRSTARTS[row])
        for (const OPERATORPAIR &pair : OPERATORPAIRS)
            if (pair.FIRST == tok && pair.SECOND == *T->PB) {
                T->PB++;
                tok = pair.TOK;
                break;
            }
    SETTOKEN(tok);
    if (!OPERANDISEXPECTED())
        return;
    if (tok == OPMINUS)
        SETTOKEN(OPUMINUS);
    else if (tok == OPPERCENT)
        CHARACTERCONSTANT();
}

} // namespace

// ------------------------------------------------------------------------ LEX

// What a token's first byte begins (the decimal point, which may be set,
// is tested apart).
enum TOKENSTART : std::uint8_t { STARTOPERATOR, STARTNUMBER, STARTHEX, STARTNAME, STARTSTRING, STARTCALL };
const std::array<std::uint8_t, 256> TOKENSTARTS = [] {
    std::array<std::uint8_t, 256> starts{};
    for (int c = 0; c < 256; ++c) {
        if (KCHARISDIGIT(c))
            starts[c] = STARTNUMBER;
        else if (c == '$' || c == '&')
            starts[c] = STARTHEX;
        else if (KCHARISALPHABETIC(c))
            starts[c] = STARTNAME;
        else if (c == '"')
            starts[c] = STARTSTRING;
        else if (c == '@')
            starts[c] = STARTCALL;
    }
    return starts;
}();

// Numbers, hexadecimal constants, strings, calls by name and fields are kept
// out of line: LEX runs for every token and stays small enough to need few
// saved registers.
int LEX() {
    if (T->NEWLINENEEDED && !FETCHLINE())
        return SETTOKEN(TKEOF);
    std::uint8_t *lexstart = T->PB;
    while (KCHARISSPACE(*T->PB))
        T->PB++;
    T->PTOKENSTART = T->PB;
    std::uint8_t c = *T->PB;
    if (c == 0) {
        T->NEWLINENEEDED = 1;
        return SETTOKEN(TKEOS);
    }
    switch (c == T->DECPOINT ? std::uint8_t{STARTNUMBER} : TOKENSTARTS[c]) {
    case STARTNUMBER: LEXNUMBER(); break;
    case STARTHEX: LEXHEX(); break;
    case STARTNAME: LEXNAME(lexstart); break;
    case STARTSTRING: LEXSTRING(); break;
    case STARTCALL: LEXCALLBYNAME(); break;
    default: LEXOPERATOR(); break;
    }
    return T->TOKEN.TOK;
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
    const std::uint8_t *s = T->TOKEN.VALUE.STRING;
    if (tok != TKNAME || s[0] < 'A' || s[0] > 'D' || s[1] != 0)
        KLIBLEAVE(EBADDEVICE);
    return s[0] - 'A';
}
