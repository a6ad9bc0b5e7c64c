// VELKYWDM: statement dispatch, keyword statements, TRAP and label references.
//
// A keyword statement compiles to: the code of its arguments, the trap prefix
// BC when it follows TRAP, its opcode (one byte, or FF and an extended byte),
// and the operand bytes its routine gathered in a write buffer. Each keyword's
// row in VELTAB names its routine, its opcode and its argument letters.
#include "VELFILE.h"
#include "VELOBS.h"
#include "VELQCODE.h"
#include "VELT.h"
#include "VELTAB.h"

#include <array>

namespace {

// The keyword OFF, also the ON/OFF argument.
constexpr int KWOFF = TKKEYWORD + KEYWORDNUMBER("OFF");
constexpr unsigned FIELDLISTBYTES = 1 + MAXFIELDS * 10 + 1; // device, 32 x (type, len, 8 chars), FF
constexpr unsigned VECTORBYTES = 2 + 2 * MAXVECTORLABELS;
constexpr unsigned PANICOPERANDS = 0x8F01; // an operand buffer too small for its statement

// Token classes (high byte of the token code).
constexpr int OPERANDCLASS = TKNAME >> 8;
constexpr int KEYWORDCLASS = TKKEYWORD >> 8;
constexpr int FUNCTIONCLASS = TKFUNCTION >> 8;

// The statement being compiled.
struct STMT {
    const STATEMENTROW* ROW; // the keyword's row
    int KEYWORD;
    int TRAPPED;
    int OPCODE; // QC::EXTENDED: followed by EXTENDED
    int EXTENDED;
    bool COMMONEND;    // false when the routine emitted everything itself
    std::uint8_t* OPS; // operand write buffer, null when none
    unsigned OPSLEN;
    unsigned OPSCAP;
};

using STATEMENTROUTINE = void (*)(STMT&);

// ------------------------------------------------------------ operand bytes
void OPERANDS(STMT& s, unsigned n) {
    s.OPS = GETNBYTESFORWRITING(n);
    s.OPSLEN = 0;
    s.OPSCAP = n;
}

std::uint8_t* OPERANDSPACE(STMT& s, unsigned n) {
    if (s.OPS == nullptr || s.OPSLEN + n > s.OPSCAP)
        K_PANIC(PANICOPERANDS);
    std::uint8_t* p = s.OPS + s.OPSLEN;
    s.OPSLEN += n;
    return p;
}

void PUTOP(STMT& s, int byte) {
    *OPERANDSPACE(s, 1) = static_cast<std::uint8_t>(byte);
}

void PUTOPWORD(STMT& s, unsigned word) {
    std::uint8_t* p = OPERANDSPACE(s, 2);
    p[0] = static_cast<std::uint8_t>(word);
    p[1] = static_cast<std::uint8_t>(word >> 8);
}

// Trap prefix, opcode and operand bytes, after the argument code.
void COMMONEND(const STMT& s) {
    if (s.TRAPPED)
        WRITEABYTE(QC::TRAP);
    WRITEABYTE(s.OPCODE);
    if (s.OPCODE == QC::EXTENDED)
        WRITEABYTE(s.EXTENDED);
    if (s.OPS != nullptr)
        WRITEBYTES(s.OPS + s.OPSLEN);
}

// ------------------------------------------------------------ small readers
// True when the statement ends at the next token (which is given back).
bool ATEND() {
    int t = LEX();
    UNLEX();
    return t == TKEOS;
}

// ON gives 1, OFF gives 0; anything else is a syntax error.
int ONOROFF() {
    int t = LEX();
    if (t == KWON)
        return 1;
    if (t == KWOFF)
        return 0;
    SYNTAXERROR();
}

// True when the next token is OFF (consumed); otherwise it is given back.
bool NEXTISOFF() {
    return NEXTIS(KWOFF);
}

// A device letter A..D: its byte 0..3.
int DEVICE() {
    return CHECKLOGICALNAME(LEX());
}

// Integer expressions separated by commas; their number.
unsigned INTEGERLIST() {
    unsigned n = 0;
    do {
        GETWORDEXPRESSION();
        ++n;
    } while (NEXTISCOMMA());
    return n;
}

// The address function applied to the reference just compiled.
void ADDRESSOFREFERENCE() {
    WRITEABYTE(QC::FUNC);
    WRITEABYTE(FUNCTIONNUMBER("ADDR"));
}

// var int, or # and an integer address
void INTEGERADDRESS() {
    if (NEXTISHASH()) {
        GETWORDEXPRESSION();
        return;
    }
    if (PARSEARGREF() != TYINT)
        KLIBLEAVE(ETYPEMISMATCH);
    ADDRESSOFREFERENCE();
}

// integer array (name() or an element), or # and an integer address
void INTEGERARRAYADDRESS() {
    if (NEXTISHASH()) {
        GETWORDEXPRESSION();
        return;
    }
    if (LEX() != TKARRAY || T->TOKEN.TOKENTYPE != TYINT)
        SYNTAXERROR();
    UNLEX();
    PARSEARGREF();
    ADDRESSOFREFERENCE();
}

// A reference to a variable of exactly this type, no address function.
void VARIABLEOFTYPE(int type) {
    if (PARSEARGREF() != type)
        KLIBLEAVE(ETYPEMISMATCH);
}

// A whole string array written name(): a reference to its first element.
void STRINGARRAY() {
    SAVELEXPOS();
    if (LEX() != TKARRAY)
        SYNTAXERROR();
    if (T->TOKEN.TOKENTYPE != TYSTRING)
        KLIBLEAVE(ETYPEMISMATCH);
    if (LEX() != OPCLOSE)
        SYNTAXERROR();
    RESTOREPOSLEX();
    PARSEIDENTIFIERREFERENCE(4, 1);
}

// One argument by its letter in a table entry:
// i int, w word, l long, f float, s string, v var int or # int (with the
// address function), a integer array or # int (with the address function),
// I L F S a reference to a variable of exactly that type.
void ARGUMENT(char code) {
    switch (code) {
    case 'i':
        GETWORDEXPRESSION();
        break;
    case 'w':
        GETEXPRESSIONOFTYPE(TYWORD);
        break;
    case 'l':
        GETLONGEXPRESSION();
        break;
    case 'f':
        GETEXPRESSIONOFTYPE(TYFLOAT);
        break;
    case 's':
        GETSTRINGEXPRESSION();
        break;
    case 'v':
        INTEGERADDRESS();
        break;
    case 'a':
        INTEGERARRAYADDRESS();
        break;
    case 'I':
        VARIABLEOFTYPE(TYINT);
        break;
    case 'L':
        VARIABLEOFTYPE(TYLONG);
        break;
    case 'F':
        VARIABLEOFTYPE(TYFLOAT);
        break;
    case 'S':
        VARIABLEOFTYPE(TYSTRING);
        break;
    default:
        K_PANIC(PANICOPERANDS);
    }
}

// The arguments of a letter list, separated by required commas.
void ARGUMENTS(const char* args) {
    for (const char* p = args; *p != 0; ++p) {
        if (p != args)
            CHECKCOMMA();
        ARGUMENT(*p);
    }
}

// Optional trailing arguments: each letter is read only while a comma
// follows; the number read.
int OPTIONALARGUMENTS(const char* args) {
    int n = 0;
    for (const char* p = args; *p != 0 && NEXTISCOMMA(); ++p, ++n)
        ARGUMENT(*p);
    return n;
}

// ------------------------------------------------------------ label references
// The current token as a label: a name with two colons, or a plain name
// without suffix. Writes its offset from the current QCode position.
void LABELREFERENCE(std::uint8_t* out) {
    const TOKEN& t = T->TOKEN;
    if (t.TOK != TKLABEL && !(t.TOK == TKNAME && t.TOKENTYPE == TYFLOAT))
        KLIBLEAVE(ELABELMISSING);
    if (T->OBSERVER != nullptr)
        VELNOTETOKEN(VELNOTEKIND::LABELREF);
    RELADDRESSOFLABEL(reinterpret_cast<const char*>(t.VALUE.STRING), out);
}

// =============================================================== routines
// DO ... UNTIL, WHILE ... ENDWH, IF ... ENDIF
void STRUCTURE(STMT& s) {
    s.COMMONEND = false;
    DOSTRUCTURE(s.KEYWORD);
}

// BREAK | CONTINUE
void LOOPEXIT(STMT& s) {
    s.COMMONEND = false;
    DOLOOPEXIT(s.KEYWORD);
}

// KEYWORD arg [, arg ...]   (fixed list from the keyword's row, possibly empty)
void FIXED(STMT& s) {
    ARGUMENTS(s.ROW->ARGS);
}

// PRINT | LPRINT | GPRINT [expr [; | , expr] ... [; | ,]]
// The row gives the separator opcode and the newline opcode (0: none).
void PRINTLIST(STMT& s) {
    s.COMMONEND = false;
    int separator = 0;
    while (!ATEND()) {
        int type = DOEXPRESSION();
        WRITEABYTE(s.OPCODE + type);
        T->STACKSIZE = 0;
        int t = LEX();
        if (t == TKEOS) {
            UNLEX();
            separator = 0;
            break;
        }
        if (t == TKCOMMA)
            WRITEABYTE(s.ROW->ITEM);
        else if (t != TKSEMICOLON)
            SYNTAXERROR();
        separator = t;
    }
    if (separator == 0 && s.ROW->ITEM2 != 0) // GPRINT never ends its line
        WRITEABYTE(s.ROW->ITEM2);
}

// RETURN [expr]
void RETURNSTATEMENT(STMT& s) {
    if (ATEND()) {
        s.OPCODE = QC::RETZERO + T->PROCEDURETYPE;
        return;
    }
    GETEXPRESSIONOFTYPE(T->PROCEDURETYPE);
}

// OFF [int]
void OFFSTATEMENT(STMT& s) {
    if (ATEND())
        return;
    GETWORDEXPRESSION();
    s.OPCODE = QC::OFFN;
}

// USE device
void USESTATEMENT(STMT& s) {
    OPERANDS(s, 2);
    PUTOP(s, DEVICE());
}

// GOTO label
void GOTOSTATEMENT(STMT& s) {
    OPERANDS(s, 2);
    LEX();
    LABELREFERENCE(OPERANDSPACE(s, 2));
}

// ONERR OFF | ONERR label
void ONERRSTATEMENT(STMT& s) {
    OPERANDS(s, 2);
    if (LEX() == KWOFF)
        PUTOPWORD(s, 0);
    else
        LABELREFERENCE(OPERANDSPACE(s, 2));
}

// ESCAPE | GVISIBLE | LOCK  ON | OFF
void ONOFFSTATEMENT(STMT& s) {
    OPERANDS(s, 2);
    PUTOP(s, ONOROFF());
}

// GUPDATE [ON | OFF]
void GUPDATESTATEMENT(STMT& s) {
    OPERANDS(s, 2);
    PUTOP(s, ATEND() ? 0xFF : ONOROFF());
}

// When ON or OFF comes next, puts its operand byte (1 or 0) and answers
// true; otherwise the token is given back.
bool PUTONOROFF(STMT& s) {
    int t = LEX();
    if (t != KWON && t != KWOFF) {
        UNLEX();
        return false;
    }
    PUTOP(s, t == KWON ? 1 : 0);
    return true;
}

// CACHE ON | OFF | int, int
void CACHESTATEMENT(STMT& s) {
    OPERANDS(s, 2);
    if (PUTONOROFF(s))
        return;
    ARGUMENTS("ii");
    PUTOP(s, 2);
}

// CURSOR ON | OFF | int | int, int, int, int [, int]
void CURSORSTATEMENT(STMT& s) {
    OPERANDS(s, 2);
    if (PUTONOROFF(s))
        return;
    switch (INTEGERLIST()) {
    case 1:
        PUTOP(s, 2);
        break;
    case 4:
        PUTOP(s, 3);
        break;
    case 5:
        PUTOP(s, 4);
        break;
    default:
        SYNTAXERROR();
    }
}

// BUSY OFF | BUSY string [, int [, int]]
void BUSYSTATEMENT(STMT& s) {
    OPERANDS(s, 2);
    if (NEXTISOFF()) {
        PUTOP(s, 0);
        return;
    }
    GETSTRINGEXPRESSION();
    PUTOP(s, 1 + OPTIONALARGUMENTS("ii"));
}

// STATUSWIN OFF | STATUSWIN ON [, int]
void STATUSWINSTATEMENT(STMT& s) {
    OPERANDS(s, 2);
    if (ONOROFF() == 0) {
        PUTOP(s, 0);
        return;
    }
    PUTOP(s, 1 + OPTIONALARGUMENTS("i"));
}

// GCLOCK OFF | GCLOCK ON [, int [, int [, string [, int [, int]]]]]
void GCLOCKSTATEMENT(STMT& s) {
    OPERANDS(s, 2);
    if (ONOROFF() == 0) {
        PUTOP(s, 0);
        return;
    }
    PUTOP(s, 1 + OPTIONALARGUMENTS("iisii"));
}

// SCREEN int, int | SCREEN int, int, int, int
void SCREENSTATEMENT(STMT& s) {
    switch (INTEGERLIST()) {
    case 2:
        break;
    case 4:
        s.OPCODE = QC::SCREEN4;
        break;
    default:
        SYNTAXERROR();
    }
}

// GSETWIN | GSCROLL | GBORDER | GXBORDER  int [, int ...]  (counts from the row)
void COUNTEDSTATEMENT(STMT& s) {
    OPERANDS(s, 2);
    unsigned n = INTEGERLIST();
    bool allowed = false;
    for (const char* p = s.ROW->ARGS; *p != 0; ++p)
        allowed = allowed || static_cast<unsigned>(*p - '0') == n;
    if (!allowed)
        SYNTAXERROR();
    PUTOP(s, static_cast<int>(n));
}

// GPRINTB string, int [, int ...]   (1 to 5 integers)
void GPRINTBSTATEMENT(STMT& s) {
    OPERANDS(s, 2);
    GETSTRINGEXPRESSIONCOMMA();
    unsigned n = INTEGERLIST();
    if (n > 5)
        SYNTAXERROR();
    PUTOP(s, static_cast<int>(n));
}

// GSAVEBIT string [, int, int]
void GSAVEBITSTATEMENT(STMT& s) {
    OPERANDS(s, 2);
    GETSTRINGEXPRESSION();
    int extra = NEXTISCOMMA();
    if (extra)
        ARGUMENTS("ii");
    PUTOP(s, extra);
}

// GIPRINT string [, int]
void GIPRINTSTATEMENT(STMT& s) {
    OPERANDS(s, 2);
    GETSTRINGEXPRESSION();
    PUTOP(s, OPTIONALARGUMENTS("i"));
}

// DINIT [string]
void DINITSTATEMENT(STMT& s) {
    OPERANDS(s, 2);
    if (ATEND()) {
        PUTOP(s, 0);
        return;
    }
    GETSTRINGEXPRESSION();
    PUTOP(s, 1);
}

// DIAMINIT [int [, string ...]]
void DIAMINITSTATEMENT(STMT& s) {
    OPERANDS(s, 2);
    if (ATEND()) {
        PUTOP(s, 0);
        return;
    }
    GETWORDEXPRESSION();
    unsigned n = 1;
    while (NEXTISCOMMA()) {
        if (n == 0xFF) // the count is one byte
            SYNTAXERROR();
        GETSTRINGEXPRESSION();
        ++n;
    }
    PUTOP(s, static_cast<int>(n));
}

// MCARD string, string, int [, string, int ...]   (1 to 8 pairs)
void MCARDSTATEMENT(STMT& s) {
    OPERANDS(s, 2);
    GETSTRINGEXPRESSION();
    unsigned n = 0;
    while (NEXTISCOMMA()) {
        GETSTRINGEXPRESSIONCOMMA();
        GETWORDEXPRESSION();
        ++n;
    }
    if (n < 1 || n > 8)
        SYNTAXERROR();
    PUTOP(s, static_cast<int>(n));
}

// APPENDSPRITE int, bitmaps$() [, int, int]
// CHANGESPRITE int, int, bitmaps$() [, int, int]   (leading integers from the row)
void SPRITESTATEMENT(STMT& s) {
    OPERANDS(s, 2);
    ARGUMENTS(s.ROW->ARGS);
    CHECKCOMMA();
    STRINGARRAY();
    int extra = NEXTISCOMMA();
    if (extra)
        ARGUMENTS("ii");
    PUTOP(s, extra);
}

// INPUT variable | array element | field | memory
void INPUTSTATEMENT(STMT& s) {
    int t = LEX();
    if (t != TKNAME && t != TKARRAY && t != TKFIELD && t != TKMEMORY)
        SYNTAXERROR();
    int type = T->TOKEN.TOKENTYPE;
    PARSEIDENTIFIERREFERENCE(4, 0);
    s.OPCODE = QC::INPUT + type;
}

// EDIT string variable | string array element | string field
void EDITSTATEMENT(STMT&) {
    int t = LEX();
    if (t != TKNAME && t != TKARRAY && t != TKFIELD && t != TKMEMORY)
        SYNTAXERROR();
    if (T->TOKEN.TOKENTYPE != TYSTRING)
        SYNTAXERROR();
    PARSEIDENTIFIERREFERENCE(4, 0);
}

// True when the counted name at `name` already stands among the fields.
bool FIELDREPEATED(const std::uint8_t* first, const std::uint8_t* end, const std::uint8_t* name) {
    for (const std::uint8_t* p = first; p < end; p += 2 + p[1])
        if (KBUFFERCOMPARE(p + 1, 1u + p[1], name, 1u + name[0]) == 0)
            return true;
    return false;
}

// CREATE | OPEN | OPENR  file$, device, field [, field ...]
void FIELDLISTSTATEMENT(STMT& s) {
    OPERANDS(s, FIELDLISTBYTES);
    GETSTRINGEXPRESSIONCOMMA();
    PUTOP(s, DEVICE());
    CHECKCOMMA();
    const std::uint8_t* first = s.OPS + s.OPSLEN;
    unsigned fields = 0;
    do {
        int t = LEX();
        if (fields == MAXFIELDS)
            KLIBLEAVE(EFIELDLIST);
        if (t != TKNAME)
            KLIBLEAVE(EBADFIELD);
        const char* name = reinterpret_cast<const char*>(T->TOKEN.VALUE.STRING);
        std::uint8_t* entry = OPERANDSPACE(s, 2 + KSTRINGLENGTH(name));
        entry[0] = static_cast<std::uint8_t>(T->TOKEN.TOKENTYPE);
        COPYFIELDORPROCEDURENAME(entry + 1);
        if (FIELDREPEATED(first, entry, entry + 1))
            KLIBLEAVE(EDUPLICATE);
        ++fields;
    } while (NEXTISCOMMA());
    PUTOP(s, 0xFF);
}

// VECTOR int  /  label [, label ...]  /  ...  /  ENDV
void VECTORSTATEMENT(STMT& s) {
    OPERANDS(s, VECTORBYTES);
    GETWORDEXPRESSION();
    CHECKENDOFSTATEMENT();
    std::uint8_t* count = OPERANDSPACE(s, 2);
    unsigned labels = 0;
    int t = SKIPBLANKLINES();
    do {
        for (;;) {
            if (labels == MAXVECTORLABELS)
                SYNTAXERROR();
            LABELREFERENCE(OPERANDSPACE(s, 2));
            ++labels;
            if (!NEXTISCOMMA())
                break;
            LEX();
        }
        CHECKENDOFSTATEMENT();
        t = SKIPBLANKLINES();
    } while (t != KWENDV);
    count[0] = static_cast<std::uint8_t>(labels);
    count[1] = static_cast<std::uint8_t>(labels >> 8);
}

// TRAP statement   (a keyword marked for trapping)
void TRAPSTATEMENT(STMT& s) {
    s.COMMONEND = false;
    int t = LEX();
    const STATEMENTROW* row = TOKCLASS(t) == KEYWORDCLASS ? STATEMENTBYNUMBER(t & 0xFF) : nullptr;
    if (row == nullptr || !row->TRAP)
        SYNTAXERROR();
    PARSEKEYWORDSTATEMENT(row->NUMBER, 1);
}

// ---------------------------------------------------------- dialog items
// DCHOICE | DLONG | DFLOAT | DTIME | DDATE | DXINPUT | DFILE | DPOSITION  args
void DIALOGSTATEMENT(STMT& s) {
    OPERANDS(s, 2);
    PUTOP(s, s.ROW->ITEM);
    ARGUMENTS(s.ROW->ARGS);
}

// DTEXT string, string [, int]
void DTEXTSTATEMENT(STMT& s) {
    OPERANDS(s, 2);
    PUTOP(s, s.ROW->ITEM);
    ARGUMENTS("ss");
    PUTOP(s, OPTIONALARGUMENTS("i"));
}

// DEDIT var string, string [, int]
void DEDITSTATEMENT(STMT& s) {
    OPERANDS(s, 2);
    ARGUMENTS("Ss");
    PUTOP(s, s.ROW->ITEM + OPTIONALARGUMENTS("i")); // the next item type has a width
}

// DBUTTONS string, int [, string, int ...]   (1 to 3 pairs)
void DBUTTONSSTATEMENT(STMT& s) {
    OPERANDS(s, 2);
    PUTOP(s, s.ROW->ITEM);
    unsigned n = 0;
    do {
        ARGUMENTS("si");
        ++n;
    } while (NEXTISCOMMA());
    if (n > 3)
        SYNTAXERROR();
    PUTOP(s, static_cast<int>(n));
}

// ------------------------------------------------------------ the routines
// Each SROUTINE's routine, in the list's order.
constexpr STATEMENTROUTINE ROUTINES[] = {
#define SROUTINEROUTINE(name, routine) routine,
    SROUTINES(SROUTINEROUTINE)
#undef SROUTINEROUTINE
};

STATEMENTROUTINE ROUTINEOF(SROUTINE r) {
    auto i = static_cast<std::size_t>(r);
    if (i >= std::size(ROUTINES))
        K_PANIC(PANICOPERANDS);
    return ROUTINES[i];
}

// name = expression | procedure call | call by name   (the token just read)
void OPERANDSTATEMENT(int t) {
    if (t == TKCONSTANT)
        SYNTAXERROR();
    int type = T->TOKEN.TOKENTYPE;
    if (PARSEIDENTIFIERREFERENCE(4, 0)) {
        CHECKNEXTIS(OPEQ);
        GETEXPRESSIONOFTYPE(type);
        WRITEABYTE(QC::ASSIGN + type);
    } else {
        WRITEABYTE(QC::DROP + type);
    }
}

} // namespace

int PARSEKEYWORDSTATEMENT(int keywordnumber, int trapped) {
    const STATEMENTROW* row = STATEMENTBYNUMBER(keywordnumber);
    if (row == nullptr)
        return 0;
    STMT s{};
    s.ROW = row;
    s.KEYWORD = keywordnumber;
    s.TRAPPED = trapped;
    s.OPCODE = row->OPCODE;
    s.EXTENDED = row->EXTENDED;
    s.COMMONEND = true;
    ROUTINEOF(row->ROUTINE)(s);
    if (s.COMMONEND)
        COMMONEND(s);
    return 1;
}

int PARSESTATEMENT(int t) {
    switch (TOKCLASS(t)) {
    case OPERANDCLASS:
        OPERANDSTATEMENT(t);
        return 1;
    case FUNCTIONCLASS:
        PARSEFUNCTIONCALL(1);
        return 1;
    case KEYWORDCLASS:
        return PARSEKEYWORDSTATEMENT(t & 0xFF, 0);
    default:
        break;
    }
    if (t == TKEOS)
        return 1; // an empty statement emits nothing
    if (t == TKEOF)
        KLIBLEAVE(EUNEXPECTEDEOF);
    SYNTAXERROR();
}
