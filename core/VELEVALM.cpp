// VELEVALM: expression evaluation and type casting. Operands are compiled the
// moment they are read; operators wait on the operator stack (STACKCELL) and
// are compiled when the precedence tables say so. Also the conversions
// between the value types and the expression getters of the statement parsers.
#include "VELQCODE.h"
#include "VELT.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// Internal operator codes beyond the lexer's 0x01..0x12.
enum : int {
    OPEND = 0x13, // the end of the expression
    OPLTPCT = 0x14,
    OPGTPCT = 0x15,
    OPPLUSPCT = 0x16,
    OPMINUSPCT = 0x17,
    OPTIMESPCT = 0x18,
    OPDIVIDEPCT = 0x19,
};

// Actions of the precedence table.
enum : std::uint8_t {
    ACTERROR = 0,
    ACTPUSH = 1,
    ACTDONE = 2,
    ACTREDUCE = 3,
    ACTCLOSE = 4,
    ACTPERCENT = 5
};

// STACKSTATE values: an operand is expected, or one has just been read.
constexpr unsigned OPERANDPOSITION = 4;
constexpr unsigned AFTEROPERAND = 0;

// Row of the operator on top of the stack, times 10, by operator code 00..11.
// The bottom marker (00) and % (10, never on the stack) give row 0.
constexpr std::array<std::uint8_t, 0x12> ROWS = {
    0,      // 00 bottom marker
    20, 10, // 01 <   02 <=
    20, 10, // 03 >   04 >=
    10, 10, // 05 =   06 <>
    30, 30, // 07 +   08 -
    40, 40, // 09 *   0A /
    50,     // 0B **
    70, 70, // 0C AND 0D OR
    60, 60, // 0E NOT 0F unary minus
    0,      // 10 %
    80,     // 11 (
};

// Column of the incoming operator, by operator code 00..13 (00 never used).
constexpr std::array<std::uint8_t, 0x14> COLUMNS = {
    0,                // 00
    1, 1, 1, 1, 1, 1, // 01..06 comparisons
    2, 2,             // 07 +  08 -
    3, 3,             // 09 *  0A /
    4,                // 0B **
    6, 6,             // 0C AND 0D OR
    5, 5,             // 0E NOT 0F unary minus
    7,                // 10 %
    5,                // 11 (
    8,                // 12 )
    9,                // 13 end of expression
};

// Action bytes by row x 10 + column: low nibble after an operand, high nibble
// where an operand is expected (only NOT, unary minus and ( may stand there).
// Column 0 is never used.
constexpr std::array<std::uint8_t, 90> ACTIONS = {
    // col 0  1     2     3     4     5     6     7     8     9
    0x00, 0x01, 0x01, 0x01, 0x01, 0x10, 0x01, 0x00, 0x00, 0x02, // row 0 bottom marker
    0x00, 0x03, 0x01, 0x01, 0x01, 0x10, 0x03, 0x00, 0x04, 0x03, // row 1 <= >= = <>
    0x00, 0x03, 0x01, 0x01, 0x01, 0x10, 0x03, 0x05, 0x04, 0x03, // row 2 < >
    0x00, 0x03, 0x03, 0x01, 0x01, 0x10, 0x03, 0x05, 0x04, 0x03, // row 3 + -
    0x00, 0x03, 0x03, 0x03, 0x01, 0x10, 0x03, 0x05, 0x04, 0x03, // row 4 * /
    0x00, 0x03, 0x03, 0x03, 0x01, 0x10, 0x03, 0x00, 0x04, 0x03, // row 5 **
    0x00, 0x03, 0x03, 0x03, 0x01, 0x10, 0x03, 0x03, 0x04, 0x03, // row 6 NOT, unary minus
    0x00, 0x01, 0x01, 0x01, 0x01, 0x10, 0x03, 0x00, 0x04, 0x03, // row 7 AND OR
    0x00, 0x01, 0x01, 0x01, 0x01, 0x10, 0x01, 0x00, 0x04, 0x02, // row 8 (
};

// The action byte for each pair of codes, the operator on top (00..11) and
// the incoming one (00..13), taken from the three tables above once, so that
// the loop makes one lookup per look.
struct ACTIONSBYCODE {
    std::uint8_t CELL[0x12][0x14];
};
constexpr ACTIONSBYCODE PAIRS = [] {
    ACTIONSBYCODE pairs{};
    for (unsigned top = 0; top < 0x12; ++top)
        for (unsigned incoming = 0; incoming < 0x14; ++incoming)
            pairs.CELL[top][incoming] = ACTIONS[ROWS[top] + COLUMNS[incoming]];
    return pairs;
}();

// Conversion opcodes by [from][to] for the number types; 0: no code emitted
// (the same type, or integer to unsigned word, which are alike on the stack).
constexpr std::uint8_t CONVERSIONS[3][5] = {
    // integer  long      float     string word
    {0, QC::ITOL, QC::ITOF, 0, 0},        // from integer
    {QC::LTOI, 0, QC::LTOF, 0, QC::LTOW}, // from long
    {QC::FTOI, QC::FTOL, 0, 0, QC::FTOW}, // from float
};

// One waiting operator: the four words it occupies on the operator stack.
struct OPENTRY {
    unsigned SOURCEWORD; // where the operator token began
    unsigned QCODEPOS;   // end of the left operand's code
    int LEFTTYPE;
    int CODE;
};

// The operator's source position as a 16-bit word. In a module the scan runs
// inside CURRENTLINE, so the word is the column there; a calculator text is
// the caller's own, so the word is the low half of the address, rebuilt
// relative to the token being read when the operator is compiled.
unsigned SOURCEWORD(const std::uint8_t* p) {
    if (!T->CALCULATOR)
        return static_cast<unsigned>(p - T->CURRENTLINE) & 0xFFFF;
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p)) & 0xFFFF;
}

std::uint8_t* SOURCEFROMWORD(unsigned word) {
    if (!T->CALCULATOR)
        return T->CURRENTLINE + (word < sizeof T->CURRENTLINE ? word : 0);
    std::uint8_t* now = T->PTOKENSTART;
    unsigned back = (SOURCEWORD(now) - word) & 0xFFFF;
    return now - back;
}

// A waiting operator goes on as four words. When all four fit the buffer they
// are stored at once; otherwise one at a time, so that the cell grows exactly
// where single pushes would grow it.
void PUSHOPERATOR(const ::EVAL& ev, int code) {
    const unsigned words[4] = {SOURCEWORD(T->PTOKENSTART), QCODEPOSITION(),
                               static_cast<unsigned>(ev.EXPRESSIONTYPE),
                               static_cast<unsigned>(code)};
    CELL* cell = &T->STACKCELL;
    std::uint8_t* at = cell->POS;
    unsigned need = static_cast<unsigned>(at - cell->BASE) + 8;
    if (cell->BASE == nullptr || need >= cell->CELLSIZE || need > MAXCELLBYTES) {
        for (unsigned word : words)
            PUSHSTACKCELL(word);
        return;
    }
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t entry = 0;
        for (int i = 3; i >= 0; --i)
            entry = entry << 16 | (words[i] & 0xFFFF);
        std::memcpy(at, &entry, sizeof entry); // the stack's words are low byte first too
        at += sizeof entry;
    } else {
        for (unsigned word : words) {
            *at++ = static_cast<std::uint8_t>(word);
            *at++ = static_cast<std::uint8_t>(word >> 8);
        }
    }
    cell->POS = at;
}

// The stack word i places below the top (0: the top itself).
unsigned STACKWORD(const std::uint8_t* pos, int i) {
    return pos[-2 - 2 * i] | (pos[-1 - 2 * i] << 8);
}

[[gnu::always_inline]] inline OPENTRY POPOPERATOR() {
    OPENTRY e;
    CELL* cell = &T->STACKCELL;
    if (cell->POS - cell->BASE >= 8) {
        const std::uint8_t* pos = cell->POS;
        if constexpr (std::endian::native == std::endian::little) {
            std::uint64_t entry;
            std::memcpy(&entry, pos - 8, sizeof entry);
            e.CODE = static_cast<int>(entry >> 48);
            e.LEFTTYPE = static_cast<int>(entry >> 32 & 0xFFFF);
            e.QCODEPOS = static_cast<unsigned>(entry >> 16 & 0xFFFF);
            e.SOURCEWORD = static_cast<unsigned>(entry & 0xFFFF);
        } else {
            e.CODE = static_cast<int>(STACKWORD(pos, 0));
            e.LEFTTYPE = static_cast<int>(STACKWORD(pos, 1));
            e.QCODEPOS = STACKWORD(pos, 2);
            e.SOURCEWORD = STACKWORD(pos, 3);
        }
        cell->POS -= 8;
        return e;
    }
    e.CODE = static_cast<int>(POPSTACKCELL());
    e.LEFTTYPE = static_cast<int>(POPSTACKCELL());
    e.QCODEPOS = POPSTACKCELL();
    e.SOURCEWORD = POPSTACKCELL();
    return e;
}

// The code of the operator on top of the stack (0 for the bottom marker),
// read in place: taking the word off and putting it back would store it where
// it lies, since the cell keeps room past its last word (it grows by its
// granularity beyond what it needs, and the operators of one line stay far
// below its 64K cap). Only an empty stack goes the long way.
int TOPOPERATOR() {
    const CELL* cell = &T->STACKCELL;
    if (cell->POS - cell->BASE >= 2)
        return static_cast<int>(STACKWORD(cell->POS, 0));
    unsigned code = POPSTACKCELL();
    PUSHSTACKCELL(code);
    return static_cast<int>(code);
}

unsigned SIZEOFTYPE(int type) {
    return SIZES[type];
}

// The opcode that converts between two different types (0: none needed);
// strings never convert.
int CONVERSIONOPCODE(int from, int to) {
    if (from == TYSTRING || to == TYSTRING)
        KLIBLEAVE(ETYPEMISMATCH);
    return CONVERSIONS[from][to];
}

void CHANGESTACKBYCONVERSION(int from, int to) {
    CHANGESTACKSIZE(static_cast<int>(SIZEOFTYPE(to)) - static_cast<int>(SIZEOFTYPE(from)));
}

// The left operand's conversion goes in after the fact, at the end of its code.
void INSERTCONVERSION(unsigned position, int from, int to) {
    if (from == to)
        return;
    if (int opcode = CONVERSIONOPCODE(from, to))
        INSERTQCODEBYTE(position, opcode);
    CHANGESTACKBYCONVERSION(from, to);
}

// Operands off, result on, then the opcode.
void EMITOPERATOR(::EVAL& ev, int opcode, unsigned operandbytes, int result) {
    SETSTACKSIZE(T->STACKSIZE - operandbytes + SIZEOFTYPE(result));
    ev.EXPRESSIONTYPE = result;
    WRITEABYTE(opcode);
}

// The opcode of operator `code` (OPLT..OPUMINUS) on operands of type t.
constexpr int OPERATOROPCODE(int code, int t) {
    return QC::LT + 4 * (code - OPLT) + t;
}
static_assert(OPERATOROPCODE(OPPLUS, 0) == QC::ADD && OPERATOROPCODE(OPPOWER, 0) == QC::POW &&
              OPERATOROPCODE(OPUMINUS, 0) == QC::NEG);

// NOT x, -x; NOT of a float gives an integer.
void COMPILEUNARY(::EVAL& ev, int code, int r) {
    if (r == TYSTRING)
        KLIBLEAVE(ETYPEMISMATCH);
    int result = (code == OPNOT && r == TYFLOAT) ? TYINT : r;
    EMITOPERATOR(ev, OPERATOROPCODE(code, r), SIZEOFTYPE(r), result);
}

// x <% y .. x /% y: both operands as floats, a float result.
void COMPILEPERCENT(::EVAL& ev, const OPENTRY& e, int r) {
    if (e.LEFTTYPE == TYSTRING || r == TYSTRING)
        KLIBLEAVE(ETYPEMISMATCH);
    INSERTCONVERSION(e.QCODEPOS, e.LEFTTYPE, TYFLOAT);
    CASTTOTYPE(r, TYFLOAT);
    static_assert(QC::PCTLT + (OPDIVIDEPCT - OPLTPCT) == QC::PCTDIV);
    EMITOPERATOR(ev, QC::PCTLT + (e.CODE - OPLTPCT), 2 * SIZEOFTYPE(TYFLOAT), TYFLOAT);
}

// x op y: both operands brought to the higher type first.
void COMPILEBINARY(::EVAL& ev, const OPENTRY& e, int r) {
    int l = e.LEFTTYPE;
    if (l < r)
        INSERTCONVERSION(e.QCODEPOS, l, r);
    if (r < l)
        CASTTOTYPE(r, l);
    int t = l > r ? l : r;
    bool comparison = e.CODE >= OPLT && e.CODE <= OPNE;
    if (t == TYSTRING && !comparison && e.CODE != OPPLUS)
        KLIBLEAVE(ETYPEMISMATCH);
    int result = t;
    if (comparison || ((e.CODE == OPAND || e.CODE == OPOR) && t == TYFLOAT))
        result = TYINT;
    EMITOPERATOR(ev, OPERATOROPCODE(e.CODE, t), 2 * SIZEOFTYPE(t), result);
}

// Compiles the operator on top of the stack; its errors are reported at the
// operator's own position.
void COMPILEOPERATOR(::EVAL& ev) {
    OPENTRY e = POPOPERATOR();
    std::uint8_t* scanning = T->PTOKENSTART;
    T->PTOKENSTART = SOURCEFROMWORD(e.SOURCEWORD);
    int r = ev.EXPRESSIONTYPE;
    if (e.CODE == OPNOT || e.CODE == OPUMINUS)
        COMPILEUNARY(ev, e.CODE, r);
    else if (e.CODE >= OPLTPCT)
        COMPILEPERCENT(ev, e, r);
    else
        COMPILEBINARY(ev, e, r);
    T->PTOKENSTART = scanning;
}

// The percentage form of the operator on top: < > + - * / become <% .. /%.
void MAKEPERCENTAGE(::EVAL& ev) {
    int code = static_cast<int>(POPSTACKCELL());
    switch (code) {
    case OPLT:
        code = OPLTPCT;
        break;
    case OPGT:
        code = OPGTPCT;
        break;
    case OPPLUS:
        code = OPPLUSPCT;
        break;
    case OPMINUS:
        code = OPMINUSPCT;
        break;
    case OPTIMES:
        code = OPTIMESPCT;
        break;
    default:
        code = OPDIVIDEPCT;
        break; // only / is left in the rows that allow %
    }
    PUSHSTACKCELL(static_cast<unsigned>(code));
    COMPILEOPERATOR(ev);
}

// ) : compiles everything down to the matching ( and removes it.
void CLOSEBRACKET(::EVAL& ev) {
    for (;;) {
        int top = TOPOPERATOR();
        if (top == OPOPEN)
            break;
        if (top == 0)
            KLIBLEAVE(EBRACKETS);
        COMPILEOPERATOR(ev);
    }
    POPOPERATOR();
    ev.STACKSTATE = AFTEROPERAND;
}

// Compiles an operand token at once; an operand right after another is an error.
void COMPILEOPERAND(::EVAL& ev, int tok) {
    if (ev.STACKSTATE == AFTEROPERAND)
        SYNTAXERROR();
    ev.EXPRESSIONTYPE = T->TOKEN.TOKENTYPE;
    ev.STACKSTATE = AFTEROPERAND;
    if (TOKCLASS(tok) == TOKCLASS(TKFUNCTION))
        PARSEFUNCTIONCALL(0);
    else
        PARSEIDENTIFIERREFERENCE(0, 0);
}

// Reads tokens, compiling operands, until an operator or the end comes in;
// returns its operator code.
int NEXTOPERATOR(::EVAL& ev) {
    for (;;) {
        int tok = LEX();
        switch (TOKCLASS(tok)) {
        case 0x00:
            if (tok == OPOPEN) {
                ++ev.NESTINGLEVEL;
            } else if (tok == OPCLOSE) {
                if (ev.NESTINGLEVEL == 0) {
                    UNLEX();
                    return OPEND;
                }
                --ev.NESTINGLEVEL;
            }
            return tok;
        case 0x01:
        case 0x04:
            COMPILEOPERAND(ev, tok);
            break;
        case 0x02:
            UNLEX();
            return OPEND;
        default:
            SYNTAXERROR();
        }
    }
}

// Applies the tables to one incoming operator; true when the expression is
// done. `top` is the code on top of the operator stack, kept up to date here
// (compiling an operand leaves the stack as it found it).
bool APPLYOPERATOR(::EVAL& ev, int incoming, int& top) {
    for (;;) {
        std::uint8_t cell = PAIRS.CELL[top][incoming];
        int action = ev.STACKSTATE == AFTEROPERAND ? (cell & 0x0F) : (cell >> 4);
        switch (action) {
        case ACTPUSH:
            PUSHOPERATOR(ev, incoming);
            top = incoming;
            ev.STACKSTATE = OPERANDPOSITION;
            return false;
        case ACTREDUCE:
            COMPILEOPERATOR(ev);
            top = TOPOPERATOR();
            break;
        case ACTCLOSE:
            CLOSEBRACKET(ev);
            top = TOPOPERATOR();
            return false;
        case ACTPERCENT:
            MAKEPERCENTAGE(ev);
            top = TOPOPERATOR();
            return false;
        case ACTDONE: // the top word comes off: the bottom marker, or a ( never closed
            T->STACKCELL.POS -= 2;
            if (top == OPOPEN)
                KLIBLEAVE(EBRACKETS);
            return true;
        default:
            SYNTAXERROR();
        }
    }
}

// Puts the enclosing expression's record back on every way out.
struct EVALSCOPE {
    ::EVAL* OUTER;
    explicit EVALSCOPE(::EVAL* inner) : OUTER(T->EVAL) { T->EVAL = inner; }
    ~EVALSCOPE() { T->EVAL = OUTER; }
    EVALSCOPE(const EVALSCOPE&) = delete;
    EVALSCOPE& operator=(const EVALSCOPE&) = delete;
};

} // namespace

// expression: operand { operator operand }, with ( ) and the unary NOT and -.
// Returns the type of the value the code leaves on the run-time stack.
int DOEXPRESSION() {
    ::EVAL record{OPERANDPOSITION, 0, TYINT};
    EVALSCOPE scope(&record);
    PUSHSTACKCELL(0); // bottom marker
    int top = 0;
    while (!APPLYOPERATOR(record, NEXTOPERATOR(record), top)) {
    }
    return record.EXPRESSIONTYPE;
}

// Appends the conversion from one type to another and keeps the stack depth.
void CASTTOTYPE(int from, int to) {
    if (from == to)
        return;
    if (int opcode = CONVERSIONOPCODE(from, to))
        WRITEABYTE(opcode);
    CHANGESTACKBYCONVERSION(from, to);
}

// An expression converted to the wanted type; returns the type it had.
int GETEXPRESSIONOFTYPE(int type) {
    int found = DOEXPRESSION();
    CASTTOTYPE(found, type);
    return found;
}

int GETWORDEXPRESSION() {
    return GETEXPRESSIONOFTYPE(TYINT);
}
int GETLONGEXPRESSION() {
    return GETEXPRESSIONOFTYPE(TYLONG);
}
int GETSTRINGEXPRESSION() {
    return GETEXPRESSIONOFTYPE(TYSTRING);
}

// string-expression ,
int GETSTRINGEXPRESSIONCOMMA() {
    int found = GETSTRINGEXPRESSION();
    CHECKCOMMA();
    return found;
}
