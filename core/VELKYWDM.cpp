// VELKYWDM: statement dispatch, keyword statements, TRAP and label references.
//
// A keyword statement compiles to: the code of its arguments, the trap prefix
// BC when it follows TRAP, its opcode (one byte, or FF and an extended byte),
// and the operand bytes its routine gathered in a write buffer. The routine of
// each keyword is picked by keyword number from STATEMENTS below.
#include "VELT.h"

#include <array>

namespace {

constexpr int KWOFF = TKKEYWORD + 0x1B; // the keyword OFF, also the ON/OFF argument
constexpr int OPTRAP = 0xBC;            // trap prefix
constexpr int OPEXTENDED = 0xFF;        // first byte of a two-byte opcode
constexpr int FIRSTSTRUCTUREWORD = 0x84;
constexpr unsigned MAXFIELDS = 32;
constexpr unsigned FIELDLISTBYTES = 1 + MAXFIELDS * 10 + 1; // device, 32 x (type, len, 8 chars), FF
constexpr unsigned MAXVECTORLABELS = 256;
constexpr unsigned VECTORBYTES = 2 + 2 * MAXVECTORLABELS;
constexpr unsigned PANICOPERANDS = 0x8F01; // an operand buffer too small for its statement
constexpr int GPRINTNUMBER = 0x42;

// Token classes (high byte of the token code).
constexpr int OPERANDCLASS = TKNAME >> 8;
constexpr int KEYWORDCLASS = TKKEYWORD >> 8;
constexpr int FUNCTIONCLASS = TKFUNCTION >> 8;

// The statement being compiled.
struct STMT {
    int KEYWORD;
    int TRAPPED;
    int OPCODE; // OPEXTENDED: followed by EXTENDED
    int EXTENDED;
    const char* ARGS;  // argument letters of the keyword's table entry
    int ITEM;          // routine parameter from the table (dialog item, print bias)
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
        WRITEABYTE(OPTRAP);
    WRITEABYTE(s.OPCODE);
    if (s.OPCODE == OPEXTENDED)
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
    WRITEABYTE(0x57);
    WRITEABYTE(0x00);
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

// KEYWORD arg [, arg ...]   (fixed list from the table entry, possibly empty)
void FIXED(STMT& s) {
    ARGUMENTS(s.ARGS);
}

// PRINT | LPRINT | GPRINT [expr [; | , expr] ... [; | ,]]
void PRINTLIST(STMT& s) {
    s.COMMONEND = false;
    const int bias = s.ITEM;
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
            WRITEABYTE(0x90 + bias);
        else if (t != TKSEMICOLON)
            SYNTAXERROR();
        separator = t;
    }
    if (separator == 0 && s.KEYWORD != GPRINTNUMBER) // GPRINT never ends its line
        WRITEABYTE(0x92 + bias);
}

// RETURN [expr]
void RETURNSTATEMENT(STMT& s) {
    if (ATEND()) {
        s.OPCODE = 0x74 + T->PROCEDURETYPE;
        return;
    }
    GETEXPRESSIONOFTYPE(T->PROCEDURETYPE);
}

// OFF [int]
void OFFSTATEMENT(STMT& s) {
    if (ATEND())
        return;
    GETWORDEXPRESSION();
    s.OPCODE = 0xB3;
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
        s.OPCODE = 0xE7;
        break;
    default:
        SYNTAXERROR();
    }
}

// GSETWIN | GSCROLL | GBORDER | GXBORDER  int [, int ...]  (counts from the table)
void COUNTEDSTATEMENT(STMT& s) {
    OPERANDS(s, 2);
    unsigned n = INTEGERLIST();
    bool allowed = false;
    for (const char* p = s.ARGS; *p != 0; ++p)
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
// CHANGESPRITE int, int, bitmaps$() [, int, int]   (leading integers from the table)
void SPRITESTATEMENT(STMT& s) {
    OPERANDS(s, 2);
    ARGUMENTS(s.ARGS);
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
    s.OPCODE = 0x94 + type;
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
    int keyword = t & 0xFF;
    if (TOKCLASS(t) != KEYWORDCLASS || keyword >= FIRSTSTRUCTUREWORD ||
        (T->TOKEN.VALUE.KEYWORDINFO[0] & 0x80) == 0)
        SYNTAXERROR();
    PARSEKEYWORDSTATEMENT(keyword, 1);
}

// ---------------------------------------------------------- dialog items
// DCHOICE | DLONG | DFLOAT | DTIME | DDATE | DXINPUT | DFILE | DPOSITION  args
void DIALOGSTATEMENT(STMT& s) {
    OPERANDS(s, 2);
    PUTOP(s, s.ITEM);
    ARGUMENTS(s.ARGS);
}

// DTEXT string, string [, int]
void DTEXTSTATEMENT(STMT& s) {
    OPERANDS(s, 2);
    PUTOP(s, s.ITEM);
    ARGUMENTS("ss");
    PUTOP(s, OPTIONALARGUMENTS("i"));
}

// DEDIT var string, string [, int]
void DEDITSTATEMENT(STMT& s) {
    OPERANDS(s, 2);
    ARGUMENTS("Ss");
    PUTOP(s, s.ITEM + OPTIONALARGUMENTS("i"));
}

// DBUTTONS string, int [, string, int ...]   (1 to 3 pairs)
void DBUTTONSSTATEMENT(STMT& s) {
    OPERANDS(s, 2);
    PUTOP(s, s.ITEM);
    unsigned n = 0;
    do {
        ARGUMENTS("si");
        ++n;
    } while (NEXTISCOMMA());
    if (n > 3)
        SYNTAXERROR();
    PUTOP(s, static_cast<int>(n));
}

// ------------------------------------------------------------ the table
struct KEYWORDROUTINE {
    STATEMENTROUTINE ROUTINE;
    const char* ARGS;
    int ITEM;
};

// Indexed by keyword number 0x00..0x83.
constexpr std::array<KEYWORDROUTINE, FIRSTSTRUCTUREWORD> STATEMENTS = {{
    {STRUCTURE, "", 0},               // 00 DO
    {STRUCTURE, "", 0},               // 01 WHILE
    {STRUCTURE, "", 0},               // 02 IF
    {FIXED, "", 0},                   // 03 APPEND
    {FIXED, "ii", 0},                 // 04 AT
    {FIXED, "", 0},                   // 05 BACK
    {FIXED, "ii", 0},                 // 06 BEEP
    {LOOPEXIT, "", 0},                // 07 BREAK
    {FIXED, "", 0},                   // 08 CLOSE
    {FIXED, "", 0},                   // 09 CLS
    {FIXED, "ss", 0},                 // 0A COMPRESS
    {LOOPEXIT, "", 0},                // 0B CONTINUE
    {FIXED, "ss", 0},                 // 0C COPY
    {FIELDLISTSTATEMENT, "", 0},      // 0D CREATE
    {CURSORSTATEMENT, "", 0},         // 0E CURSOR
    {FIXED, "s", 0},                  // 0F DELETE
    {FIXED, "", 0},                   // 10 ERASE
    {ONOFFSTATEMENT, "", 0},          // 11 ESCAPE
    {FIXED, "", 0},                   // 12 FIRST
    {GOTOSTATEMENT, "", 0},           // 13 GOTO
    {INPUTSTATEMENT, "", 0},          // 14 INPUT
    {FIXED, "", 0},                   // 15 LAST
    {FIXED, "", 0},                   // 16 LCLOSE
    {FIXED, "s", 0},                  // 17 LOADM
    {FIXED, "s", 0},                  // 18 LOPEN
    {PRINTLIST, "", 1},               // 19 LPRINT
    {FIXED, "", 0},                   // 1A NEXT
    {OFFSTATEMENT, "", 0},            // 1B OFF
    {ONERRSTATEMENT, "", 0},          // 1C ONERR
    {FIELDLISTSTATEMENT, "", 0},      // 1D OPEN
    {FIXED, "i", 0},                  // 1E PAUSE
    {FIXED, "wi", 0},                 // 1F POKEB
    {FIXED, "wi", 0},                 // 20 POKEW
    {FIXED, "wl", 0},                 // 21 POKEL
    {FIXED, "wf", 0},                 // 22 POKEF
    {FIXED, "ws", 0},                 // 23 POKE$
    {FIXED, "i", 0},                  // 24 POSITION
    {PRINTLIST, "", 0},               // 25 PRINT
    {FIXED, "i", 0},                  // 26 RAISE
    {FIXED, "l", 0},                  // 27 RANDOMIZE
    {FIXED, "ss", 0},                 // 28 RENAME
    {RETURNSTATEMENT, "", 0},         // 29 RETURN
    {FIXED, "", 0},                   // 2A STOP
    {TRAPSTATEMENT, "", 0},           // 2B TRAP
    {FIXED, "", 0},                   // 2C UPDATE
    {USESTATEMENT, "", 0},            // 2D USE
    {FIXED, "s", 0},                  // 2E UNLOADM
    {EDITSTATEMENT, "", 0},           // 2F EDIT
    {SCREENSTATEMENT, "", 0},         // 30 SCREEN
    {FIELDLISTSTATEMENT, "", 0},      // 31 OPENR
    {FIXED, "", 0},                   // 32 IOSIGNAL
    {GSAVEBITSTATEMENT, "", 0},       // 33 GSAVEBIT
    {FIXED, "i", 0},                  // 34 GCLOSE
    {FIXED, "i", 0},                  // 35 GUSE
    {COUNTEDSTATEMENT, "24", 0},      // 36 GSETWIN
    {ONOFFSTATEMENT, "", 0},          // 37 GVISIBLE
    {FIXED, "i", 0},                  // 38 GFONT
    {FIXED, "i", 0},                  // 39 GUNLOADFONT
    {FIXED, "i", 0},                  // 3A GGMODE
    {FIXED, "i", 0},                  // 3B GTMODE
    {FIXED, "i", 0},                  // 3C GSTYLE
    {FIXED, "ii", 0},                 // 3D GORDER
    {FIXED, "a", 0},                  // 3E GINFO
    {FIXED, "", 0},                   // 3F GCLS
    {FIXED, "ii", 0},                 // 40 GAT
    {FIXED, "ii", 0},                 // 41 GMOVE
    {PRINTLIST, "", 0x48},            // 42 GPRINT
    {GPRINTBSTATEMENT, "", 0},        // 43 GPRINTB
    {FIXED, "ii", 0},                 // 44 GLINEBY
    {FIXED, "ii", 0},                 // 45 GBOX
    {FIXED, "a", 0},                  // 46 GPOLY
    {FIXED, "iii", 0},                // 47 GFILL
    {FIXED, "iiii", 0},               // 48 GPATT
    {FIXED, "iiiiii", 0},             // 49 GCOPY
    {COUNTEDSTATEMENT, "26", 0},      // 4A GSCROLL
    {GUPDATESTATEMENT, "", 0},        // 4B GUPDATE
    {FIXED, "ii", 0},                 // 4C GLINETO
    {FIXED, "iiiai", 0},              // 4D GPEEKLINE
    {FIXED, "a", 0},                  // 4E GETEVENT
    {VECTORSTATEMENT, "", 0},         // 4F VECTOR
    {FIXED, "v", 0},                  // 50 IOWAITSTAT
    {FIXED, "", 0},                   // 51 IOYIELD
    {FIXED, "ii", 0},                 // 52 GINVERT
    {FIXED, "si", 0},                 // 53 GXPRINT
    {COUNTEDSTATEMENT, "13", 0},      // 54 GBORDER
    {GCLOCKSTATEMENT, "", 0},         // 55 GCLOCK
    {FIXED, "siiii", 0},              // 56 GBUTTON
    {COUNTEDSTATEMENT, "24", 0},      // 57 GXBORDER
    {FIXED, "iiii", 0},               // 58 GDRAWOBJECT
    {FIXED, "", 0},                   // 59 MINIT
    {MCARDSTATEMENT, "", 0},          // 5A MCARD
    {DINITSTATEMENT, "", 0},          // 5B DINIT
    {DTEXTSTATEMENT, "", 0x00},       // 5C DTEXT
    {DIALOGSTATEMENT, "Iss", 0x01},   // 5D DCHOICE
    {DIALOGSTATEMENT, "Lsll", 0x02},  // 5E DLONG
    {DIALOGSTATEMENT, "Lsill", 0x04}, // 5F DTIME
    {DIALOGSTATEMENT, "Lsll", 0x05},  // 60 DDATE
    {DEDITSTATEMENT, "", 0x06},       // 61 DEDIT
    {DIALOGSTATEMENT, "Ss", 0x08},    // 62 DXINPUT
    {DIALOGSTATEMENT, "Ssi", 0x09},   // 63 DFILE
    {DBUTTONSSTATEMENT, "", 0x0A},    // 64 DBUTTONS
    {DIALOGSTATEMENT, "Fsff", 0x03},  // 65 DFLOAT
    {DIALOGSTATEMENT, "ii", 0x0B},    // 66 DPOSITION
    {FIXED, "s", 0},                  // 67 SETNAME
    {STATUSWINSTATEMENT, "", 0},      // 68 STATUSWIN
    {BUSYSTATEMENT, "", 0},           // 69 BUSY
    {ONOFFSTATEMENT, "", 0},          // 6A LOCK
    {FIXED, "s", 0},                  // 6B MKDIR
    {FIXED, "s", 0},                  // 6C RMDIR
    {FIXED, "s", 0},                  // 6D SETPATH
    {FIXED, "lvvvvvvv", 0},           // 6E SECSTODATE
    {GIPRINTSTATEMENT, "", 0},        // 6F GIPRINT
    {DIAMINITSTATEMENT, "", 0},       // 70 DIAMINIT
    {FIXED, "i", 0},                  // 71 DIAMPOS
    {FIXED, "ii", 0},                 // 72 FONT
    {FIXED, "i", 0},                  // 73 STYLE
    {FIXED, "i", 0},                  // 74 FREEALLOC
    {FIXED, "i", 0},                  // 75 LINKLIB
    {FIXED, "a", 0},                  // 76 VEBINFO
    {CACHESTATEMENT, "", 0},          // 77 CACHE
    {FIXED, "", 0},                   // 78 CACHETIDY
    {FIXED, "i", 0},                  // 79 CACHEHDR
    {FIXED, "ii", 0},                 // 7A CACHEREC
    {FIXED, "i", 0},                  // 7B GGREY
    {FIXED, "i", 0},                  // 7C DEFAULTWIN
    {FIXED, "i", 0},                  // 7D USESPRITE
    {SPRITESTATEMENT, "i", 0},        // 7E APPENDSPRITE
    {FIXED, "ii", 0},                 // 7F DRAWSPRITE
    {SPRITESTATEMENT, "ii", 0},       // 80 CHANGESPRITE
    {FIXED, "ii", 0},                 // 81 POSSPRITE
    {FIXED, "i", 0},                  // 82 CLOSESPRITE
    {FIXED, "a", 0},                  // 83 SCREENINFO
}};

// name = expression | procedure call | call by name   (the token just read)
void OPERANDSTATEMENT(int t) {
    if (t == TKCONSTANT)
        SYNTAXERROR();
    int type = T->TOKEN.TOKENTYPE;
    if (PARSEIDENTIFIERREFERENCE(4, 0)) {
        CHECKNEXTIS(OPEQ);
        GETEXPRESSIONOFTYPE(type);
        WRITEABYTE(0x84 + type);
    } else {
        WRITEABYTE(0x80 + type);
    }
}

} // namespace

int PARSEKEYWORDSTATEMENT(int keywordnumber, int trapped) {
    if (keywordnumber < 0 || keywordnumber >= FIRSTSTRUCTUREWORD)
        return 0;
    const KEYWORDROUTINE& entry = STATEMENTS[static_cast<unsigned>(keywordnumber)];
    STMT s{};
    s.KEYWORD = keywordnumber;
    s.TRAPPED = trapped;
    s.OPCODE = T->TOKEN.VALUE.KEYWORDINFO[0] | 0x80;
    s.EXTENDED = T->TOKEN.VALUE.KEYWORDINFO[1];
    s.ARGS = entry.ARGS;
    s.ITEM = entry.ITEM;
    s.COMMONEND = true;
    entry.ROUTINE(s);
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
