// VELT: the translator core's chief header: the state record T with its
// cells, token and expression records, the method arguments, the token codes,
// the error numbers, and the routines that the core's modules call across.
//
// Every routine works on the one state record reached through the global T.
// Errors are raised with KLIBLEAVE and unwind to the method's trap; nothing is
// released on the way out because all memory hangs off T.
#pragma once
#include "KLIB.h"

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- type codes
enum : int { TYINT = 0, TYLONG = 1, TYFLOAT = 2, TYSTRING = 3, TYWORD = 4 };

// --------------------------------------------------------------- token codes
// The high byte is the token class, the low byte the member.
enum : int {
    // operators 0x01..0x12 (and internal 0x13..0x19 inside the expression parser)
    OPLT = 0x01,
    OPLE = 0x02,
    OPGT = 0x03,
    OPGE = 0x04,
    OPEQ = 0x05,
    OPNE = 0x06,
    OPPLUS = 0x07,
    OPMINUS = 0x08,
    OPTIMES = 0x09,
    OPDIVIDE = 0x0A,
    OPPOWER = 0x0B,
    OPAND = 0x0C,
    OPOR = 0x0D,
    OPNOT = 0x0E,
    OPUMINUS = 0x0F,
    OPPERCENT = 0x10,
    OPOPEN = 0x11,
    OPCLOSE = 0x12,
    TKCONSTANT = 0x0100,
    TKNAME = 0x0101,
    TKARRAY = 0x0102,
    TKFIELD = 0x0103,
    TKPROC = 0x0104,
    TKLABEL = 0x0105,
    TKCALLBYNAME = 0x0107,
    TKMEMORY = 0x0108,
    TKEOS = 0x0200,
    TKEOF = 0x0201,
    TKSEMICOLON = 0x0202,
    TKCOMMA = 0x0203,
    TKHASH = 0x0204,
    TKKEYWORD = 0x0300,
    TKFUNCTION = 0x0400,
    // structure words: 0x0300 + code
    KWENDA = 0x3EE,
    KWTYPE = 0x3EF,
    KWICON = 0x3F0,
    KWEXT = 0x3F1,
    KWPATH = 0x3F2,
    KWAPP = 0x3F3,
    KWENDV = 0x3F4,
    KWON = 0x3F5,
    KWPROC = 0x3F6,
    KWENDP = 0x3F7,
    KWGLOBAL = 0x3F8,
    KWLOCAL = 0x3F9,
    KWENDIF = 0x3FA,
    KWELSE = 0x3FB,
    KWELSEIF = 0x3FC,
    KWENDWH = 0x3FD,
    KWUNTIL = 0x3FE,
    KWREM = 0x3FF,
    KWRETURN = 0x329,
};
inline int TOKCLASS(int tok) {
    return tok >> 8;
}

// ------------------------------------------------------------- error numbers
// The translator's own errors, -70 to -95 in order: name, number, text (the
// blanks after -85 and -88 belong to the texts).
#define VELTERRORS(X)                                                                              \
    X(EMISSINGQUOTE, -70, "Missing \"")                                                            \
    X(ESTRINGTOOLONG, -71, "String Too Long")                                                      \
    X(EBADIDENTIFIER, -72, "Bad Identifier Name")                                                  \
    X(EIDTOOLONG, -73, "Identifier Too Long")                                                      \
    X(EBADDEVICE, -74, "Bad Logical Device")                                                       \
    X(EBADFIELD, -75, "Bad Field Name")                                                            \
    X(EBADNUMBER, -76, "Bad Number")                                                               \
    X(EBADSUFFIX, -77, "Bad Suffices")                                                             \
    X(EBADCHAR, -78, "Bad Character")                                                              \
    X(EFUNCARG, -79, "Function Argument Error")                                                    \
    X(ETYPEMISMATCH, -80, "Types Do Not Match")                                                    \
    X(ELABELMISSING, -81, "Label Missing")                                                         \
    X(EDUPLICATE, -82, "Duplicate Name")                                                           \
    X(EBADDECL, -83, "Bad Declaration")                                                            \
    X(EARRAYSIZE, -84, "Illegal Array Size")                                                       \
    X(ESTRUCTURE, -85, "Structure Error ")                                                         \
    X(EUNEXPECTEDEOF, -86, "Unexpected End Of File")                                               \
    X(ESYNTAX, -87, "Syntax Error")                                                                \
    X(EBRACKETS, -88, "Mismatched ( or ) ")                                                        \
    X(EFIELDLIST, -89, "Illegal Field List")                                                       \
    X(ENESTING, -90, "Structure Nesting Too Deep")                                                 \
    X(ECOMMA, -91, "Comma Missing")                                                                \
    X(EDATATOOLARGE, -92, "Data too large")                                                        \
    X(EBYVALUE, -93, "Arguments Can Only Be Referenced By Value")                                  \
    X(ESUBSCRIPT, -94, "Subscript Error")                                                          \
    X(EINCONSISTENTARGS, -95, "Inconsistent args")

enum : int {
#define VELTERRORNAME(name, number, text) name = number,
    VELTERRORS(VELTERRORNAME)
#undef VELTERRORNAME
        ENOMEMORY = -10, // the library's "No system memory left"
    FOUNDOFFSET = 0xFF,  // internal: mode 1 reached ERRORPOSITION
};
// The 26 texts of the translator's own numbers: ERRS[-n - 70].
extern const char* const ERRS[26];
// True for the translator's own numbers, -70 .. -95.
inline bool ISTRANSLATORERROR(int err) {
    return err <= EMISSINGQUOTE && err >= EINCONSISTENTARGS;
}
// The text of any error the translator returns into `buffer` (64 bytes): its
// own numbers from ERRS, every other number as the library words it.
void TRANSLATORERRORTEXT(char* buffer, int err);

// ------------------------------------------------------------------- records
// A growable heap buffer. POS is the first free byte.
// A cell never holds more than this: its sizes are 16-bit.
constexpr unsigned MAXCELLBYTES = 65535;

// A 16-bit value low byte first, as QCode and the object file hold them.
inline void PUT16(std::uint8_t* at, unsigned value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

struct CELL {
    std::uint8_t* BASE;
    std::uint8_t* POS;
    unsigned CELLSIZE;    // bytes allocated (at most 65,535)
    unsigned GRANULARITY; // extra bytes taken at each growth
};

struct TOKEN {
    int TOK;
    int TOKENTYPE;
    int LOGICALDEVICE;
    union {
        std::uint8_t STRING[256]; // a NUL-terminated name, or a counted string constant
        double DOUBLEVAL;
        std::int32_t LONGVAL;
        std::int16_t WORDVAL;
        std::uint8_t FUNCINFO[4];    // signature bytes of a built-in function
        std::uint8_t KEYWORDINFO[4]; // statement byte, extended byte of a keyword
    } VALUE;
};

// One per expression being compiled.
struct EVAL {
    unsigned STACKSTATE; // low byte 4: an operand is expected
    unsigned NESTINGLEVEL;
    int EXPRESSIONTYPE;
};

// Argument of method 2 (translate a module).
struct OT_MODARGS {
    int MODE;            // 0 translate, 1 locate a QCode offset, 2 check only, 3 the
                         // lexer alone to the next PROC line, for the observer
    unsigned LINENUMBER; // in (mode 1): 0-based PROC line; out: 1-based line where it stopped
    unsigned OFFSET;     // in (mode 1): QCode offset; out: column of the token where it stopped
    char* VEONAME;       // mode 0: object file name (writable, at most 127 characters)
    const std::uint8_t* SOURCEINFO; // mode 0: counted source name
};

// Argument of method 1 (translate a calculator expression).
struct OT_EXPARGS {
    int MODE;
    const char* EXPRESSION;
    unsigned OFFSET;
    std::uint8_t* QCODE; // out, mode 0: heap buffer the caller releases with K_FREE
};

// A symbol record of the current procedure (24 bytes).
struct SYMBOL {
    char NAME[10];      // folded, with type suffix, without colons
    std::uint16_t KIND; // TKNAME, TKARRAY, TKPROC or TKLABEL
    std::uint8_t TYPE;
    std::uint8_t ARGCOUNT;  // called procedures: arguments of the first call
    std::uint16_t CLASS;    // SYPARAMETER .. SYLOCAL
    std::uint16_t ELEMENTS; // arrays: element count
    std::uint16_t MAXLEN;   // strings declared with a length
    std::uint16_t SIZE;     // bytes in the data frame
    std::uint16_t OFFSET;   // frame offset; labels: QCode position; procedures: table position
};
static_assert(sizeof(SYMBOL) == 24, "symbol records are 24 bytes");
enum : std::uint16_t {
    SYPARAMETER = 0,
    SYEXTERNAL = 1,
    SYLABEL = 2,
    SYPROCEDURE = 3,
    SYGLOBAL = KWGLOBAL,
    SYLOCAL = KWLOCAL,
};
// Selectors of DOFIXUPS beyond the symbol classes.
enum : int { FIXSTRINGS = 0x100, FIXARRAYS = 0x101 };

// Element sizes by type code (string 0: its size comes from its maximum length).
extern const std::uint8_t SIZES[5];

// Memos of a translation: tables that spare work and that it can do without,
// too large for cells. One heap block holds them, taken when a module's
// translation starts and released with the cells; when it cannot be had the
// pointers stay null and the translation goes on without.
struct LEXMEMO;     // VELLEXM: names by their bytes
struct SYMBOLINDEX; // VELCELLM: symbols by name, fix-up chains by class
struct WRITEMEMO;   // VELCELLM: room for write buffers, taken and released newest first
struct DRAFTMEMO;   // VELDRAFT: the operand words the first pass's QCode leaves open
struct VELOBSERVER; // VELOBS: who hears what the core reads, or null

// The translator state: one per object, reached through the global T.
struct VELTSTATE {
    void* SELF;                // receiver of the messages the core sends itself
    std::uint8_t* PB;          // scanning position
    std::uint8_t* PTOKENSTART; // start of the current token; error columns count from here
    std::uint8_t* SAVEPOS;
    unsigned PREVIOUSSTATEMENT;
    int NEWLINENEEDED;
    unsigned LINENUMBER;
    std::uint8_t CALCULATOR;
    std::uint8_t DECPOINT;
    CELL STACKCELL;
    CELL QCODECELL;
    CELL SYMBOLCELL;
    CELL PROCCELL;
    K_HANDLE POUTPUTFILE;
    std::uint32_t POSNINFILE;
    ::EVAL* EVAL;
    int INWHILEORDOLOOP;
    int STRUCTURENESTING;
    int PASS;
    unsigned WRITEENABLED;
    unsigned WRITINGALLOWED;
    int ERRORPOSITION;
    int PROCEDURETYPE;
    int NUMBEROFARGUMENTS;
    int GLOBALTABLESIZE;
    int PROCEDURETABLESIZE;
    int SIZEOFINDIRECTIONS;
    unsigned DATASIZE;
    unsigned STACKSIZE;
    unsigned MAXSTACKSIZE;
    unsigned BRANCHNOS[4];
    unsigned CURRENTBRANCH;
    K_QUE WRITECELLS;
    ::TOKEN TOKEN;
    std::uint8_t CURRENTLINE[258];
    char TRANENVBUFFER[272]; // output name in the first 128 bytes; a derived name from 128
    void* MEMOBLOCK;         // the memos' heap block, or null
    ::LEXMEMO* LEXMEMO;
    ::SYMBOLINDEX* SYMINDEX;
    ::WRITEMEMO* WRITEMEMO;
    ::DRAFTMEMO* DRAFTMEMO;
    CELL DRAFTCELL;        // the QCode of the last procedure's first pass, when kept
    unsigned DRAFTING;     // during a first pass: DRAFTQCODE, DRAFTLABELS or 0
    unsigned DRAFTWAITING; // words noted in operand buffers not yet appended
    VELOBSERVER* OBSERVER; // told each token and what it stands for; null: nobody
};

// The state of the translation in progress.
extern VELTSTATE* T;

// The translator object: class pointer, then the state.
struct PRS_VELT {
    VELTSTATE T;
};
struct PR_TRAN {
    K_OBJHEAD TRLT;
    PRS_VELT VELT;
};

// ------------------------------------------------- VELTM: class and methods
extern const K_CLASS C_TRLT;
extern const K_CLASS C_VELT;
extern const K_CLASS* const CT_TRLT[2];
// The messages of a translator object, by method number. The root class
// answers 0 and the translator 1 to 3; its owner, a class derived from
// C_VELT, supplies 4 to 7 (4 only for calculator expressions, 6 none).
enum VELTMESSAGE : int {
    VMDESTROY = 0,    // free the object
    VMEXPRESSION = 1, // VELT_OT_EXP: translate a calculator expression
    VMMODULE = 2,     // VELT_OT_MOD: translate a module
    VMISKEYWORD = 3,  // VELT_OT_ISKEY: whether a word is reserved
    VMCALCNAME = 4,   // owner: the value of a calculator name, 0 when it has one
    VMGETLINE = 5,    // owner: line n into the line buffer; nonzero past the end
    VMFILEISAPP = 7,  // owner: the object file is an application's
};
int VELT_OT_EXP(void* object, K_ARG args, K_ARG, K_ARG);   // method 1: OT_EXPARGS*
int VELT_OT_MOD(void* object, K_ARG args, K_ARG, K_ARG);   // method 2: OT_MODARGS*
int VELT_OT_ISKEY(void* object, K_ARG word, K_ARG, K_ARG); // method 3: const char*

// -------------------------------------------- VELKLIB: library wrappers
void* KHEAPALLOCATE(std::size_t size);                 // null on failure
void KHEAPFREE(void* block);                           // null is ignored
void* KHEAPREALLOCATECELL(void* block, unsigned size); // null on failure
unsigned KHEAPCELLSIZE(void* block);
void KHEAPFREECELL(void* block);
void KBUFFERCOPY(const void* source, void* dest, unsigned count); // overlap-safe
int KBUFFERCOMPARE(const void* a, unsigned alen, const void* b, unsigned blen);
void KSTRINGCOPY(const char* source, char* dest);
bool KSTRINGCOMPARE(const char* a, const char* b); // true when equal
void KSTRINGCOPYFOLDED(const char* source, char* dest);
unsigned KSTRINGLENGTH(const char* s);
void KSTRINGCONVERTTOFOLDED(char* s);
// Character classes: table lookups, inline because the lexer asks for every
// byte, and constant expressions for the lexer's tables built from them.
constexpr bool KCHARISALPHANUMERIC(int c) {
    return K_ISALNUM(c);
}
constexpr bool KCHARISALPHABETIC(int c) {
    return K_ISALPHA(c);
}
constexpr bool KCHARISSPACE(int c) {
    return K_ISSPACE(c);
}
constexpr bool KCHARISDIGIT(int c) {
    return K_ISDIGIT(c);
}
int KCHARTOFOLDEDCHAR(int pair); // folds both bytes of a 16-bit character pair
int KCHARTOUPPERCHAR(int pair);  // upper-cases both bytes of a pair
int KCONVSTRINGTOFLOAT(const char** text, double* value, char decpoint);
int KCONVSTRINGTOINT(const char** text, std::int16_t* value);
int KCONVSTRINGTOLONGINT(const char** text, std::int32_t* value);
int KCONVSTRINGTOUNSIGNEDINT(const char** text, std::uint16_t* value, int radix);
int KCONVSTRINGTOUNSIGNEDLONGINT(const char** text, std::uint32_t* value, int radix);
int KCONVUNSIGNEDINTTOBUFFER(char* buffer, unsigned value, int radix);
int KIOOPEN(K_HANDLE* handle, char* name, unsigned mode); // 0 or an error number
int KIOWRITE(K_HANDLE handle, const void* buffer, unsigned count);
int KIOSEEK(K_HANDLE handle, int mode, std::uint32_t* position);
int KIOREAD(K_HANDLE handle, void* buffer, unsigned count); // bytes read or an error
int KIOCLOSE(K_HANDLE handle);
int KIODISCARD(K_HANDLE handle); // close, keeping nothing the handle wrote
int KFILDELETE(const char* name);
int KFILPARSE(const char* name, const char* related, char* result, K_FPARSEREC* offsets);
int KFILSTATUSGET(const char* name, K_FINFOREC* info);
int KLIBENTERCALL(int (*routine)(void*), void* ctx);
[[noreturn]] void KLIBLEAVE(int code);
[[noreturn]] void SYNTAXERROR(); // -87
template <class... A> inline int KLIBSEND(void* object, int method, A... args) {
    return K_SEND(object, method, args...);
}
template <class F> inline int KLIBENTER(F&& routine) {
    return K_ENTER(routine);
}

// -------------------------------- VELCELLM: cells, QCode, output, symbols
void* ADDNBYTESTOCELL(CELL* cell, unsigned n); // raises -10 past 65,535 bytes
void* ADDNBYTESTOQCODECELL(unsigned n);
void* NOROOMRESIZE(void* block, unsigned size); // raises -10
int RESETCELL(CELL* cell, unsigned size);
int INITIALISECELLSFORFIRSTPASS();
void FREECELL(void* block);
// 16-bit entries of STACKCELL, low byte first. A push that fits the buffer
// is done in place; one that needs room goes through ADDNBYTESTOCELL.
inline void PUSHSTACKCELL(unsigned value) {
    CELL* cell = &T->STACKCELL;
    std::uint8_t* at = cell->POS;
    unsigned need = static_cast<unsigned>(at - cell->BASE) + 2;
    if (cell->BASE != nullptr && need < cell->CELLSIZE && need <= MAXCELLBYTES)
        cell->POS = at + 2;
    else
        at = static_cast<std::uint8_t*>(ADDNBYTESTOCELL(cell, 2));
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}
// Pops are paired with pushes; an empty stack has nothing to give: 0.
inline unsigned POPSTACKCELL() {
    CELL* cell = &T->STACKCELL;
    if (cell->POS - cell->BASE < 2)
        return 0;
    cell->POS -= 2;
    return cell->POS[0] | (cell->POS[1] << 8);
}
unsigned QCODEPOSITION();
void APPENDTOQCODE(const void* bytes, unsigned n);
void WRITEABYTE(int byte);
void WRITEWORD(int word);
std::uint8_t* GETNBYTESFORWRITING(unsigned n);
std::uint8_t* GETTWOBYTESFORWRITING();
void WRITEBYTES(const std::uint8_t* end);
void DEQUE(K_QUE* link);
void RELEASEWRITEBUFFER(K_QUE* link);              // off the queue, and its room given back
void INSERTQCODEBYTE(unsigned position, int byte); // opens one byte at an earlier offset
void SETSTACKSIZE(unsigned value);
void CHANGESTACKSIZE(int delta);
void WRITETOOUTPUTFILE(const void* bytes, unsigned n);
void SEEKOUTPUTFILE(std::uint32_t position);
void PATCHOUTPUTFILE(std::uint32_t position, const void* bytes, unsigned n);
// Symbols. A pointer into SYMBOLCELL stays valid only until the next ADDVAR;
// a symbol's number, its place in the table, for the whole procedure.
inline unsigned SYMBOLNUMBER(const SYMBOL* s) {
    return static_cast<unsigned>(s - reinterpret_cast<const SYMBOL*>(T->SYMBOLCELL.BASE));
}
void ZEROVAR(SYMBOL* record);
SYMBOL* FINDSYMBOL(const SYMBOL* wanted); // null when not found
// The same for a name already padded as the table holds names (zeros after
// its end, the tenth byte zero): the padding is not done again.
SYMBOL* FINDPADDEDSYMBOL(const SYMBOL* wanted);
SYMBOL* ADDVAR(const SYMBOL* record);
// ADDVAR for a record that a search has just not found: it is added at once.
SYMBOL* ADDNEWVAR(const SYMBOL* record);
void ADDLABEL(const char* name);
void ADDGENERATEDLABEL(const char (&padded)[sizeof(SYMBOL::NAME)]);
void RELADDRESSOFLABEL(const char* name, std::uint8_t* out); // into an operand buffer
// The opcode and the distance, into the QCode; the label's name (at most
// nine characters) padded with zeros to the field's width.
void BRANCHTOLABEL(int opcode, const char (&padded)[sizeof(SYMBOL::NAME)]);
void PARSEDECLARATIONLIST(int cls, int terminator);
unsigned DOFIXUPS(int selector, unsigned start);
extern const std::size_t SYMBOLINDEXBYTES;
SYMBOLINDEX* STARTSYMBOLINDEX(void* block); // an empty index in `block`
// The write memo's room: a line's deepest nesting of operands fits many
// times over; deeper stacks of buffers go on in heap blocks.
constexpr std::size_t WRITEMEMOROOM = 1024;
extern const std::size_t WRITEMEMOBYTES;
WRITEMEMO* STARTWRITEMEMO(void* block); // an empty room in `block`

// ------------------------------- VELDRAFT: the first pass's QCode as a draft
enum : unsigned { DRAFTQCODE = 1, DRAFTLABELS = 2 };
constexpr unsigned DRAFTWORDS = 8192; // operand words a first pass notes at most
extern const std::size_t DRAFTMEMOBYTES;
DRAFTMEMO* STARTDRAFTMEMO(void* block);            // an empty table in `block`
void STARTDRAFT();                                 // before a procedure's first pass
void LOSEDRAFT();                                  // the second pass is to run after all
void NOTESYMBOLWORD(unsigned at, unsigned number); // the word just appended at `at` is its offset
void NOTELABELWORD(std::uint8_t* in, const SYMBOL* wanted); // the distance to the label
// The distance to the label, taken at QCode position `from`, just appended at `at`.
void NOTELANDEDLABELWORD(unsigned at, unsigned from, const SYMBOL* wanted);
// WRITEBYTES is appending [data, end) of buffer `link` at QCODEPOSITION.
void LANDWAITINGWORDS(const K_QUE* link, const std::uint8_t* data, const std::uint8_t* end);
void DROPWAITINGWORDS(const K_QUE* link); // the buffer goes unwritten
void MOVELANDEDWORDS(unsigned position);  // a byte was opened at `position`
bool FINISHDRAFT();                       // after the first pass: whether the draft serves
void PATCHDRAFT(std::uint8_t* qcode);     // after the header: the words put in

// ------------------------------------------ VELLEXM: lexer, reserved words
struct RESERVED {
    int TOK;
    int TYPE;
    std::uint8_t INFO[4];
};
bool ISRESERVED(const char* name, RESERVED* out);
extern const std::size_t LEXMEMOBYTES;
LEXMEMO* STARTLEXMEMO(void* block); // empty memos in `block`
// The hash the reserved-name index is keyed on, one byte at a time from 0, so
// that a caller collecting a name can hash it on the way.
inline constexpr unsigned RESERVEDHASHSTEP(unsigned h, std::uint8_t c) {
    return h * 33u + c;
}
// ISRESERVED for a name already measured and hashed with RESERVEDHASHSTEP.
bool ISRESERVEDNAME(const char* name, unsigned length, unsigned hash, RESERVED* out);
int LEX();
void UNLEX();
void SAVELEXPOS();
int RESTOREPOSLEX();
bool NEXTIS(int code);
bool NEXTISCOMMA();
bool NEXTISHASH();
bool NEXTISOPENBRACKET();
void CHECKNEXTIS(int code);
void IFNEXTISNTTHEN(int code, int error);
void CHECKCOMMA();
void CHECKENDOFSTATEMENT();
int CHECKLOGICALNAME(int tok);

// ---------------------------------------- VELEVALM: expressions and casts
int DOEXPRESSION();
int GETEXPRESSIONOFTYPE(int type);
int GETWORDEXPRESSION();
int GETLONGEXPRESSION();
int GETSTRINGEXPRESSION();
int GETSTRINGEXPRESSIONCOMMA();
void CASTTOTYPE(int from, int to);

// ------------------------------------ VELREFM: operands and function calls
int PARSEIDENTIFIERREFERENCE(int mode, int wholearray); // nonzero: assignable
int PARSEARGREF();
void PARSEFUNCTIONCALL(int drop);
std::uint8_t* COPYFIELDORPROCEDURENAME(std::uint8_t* dest);
std::uint8_t* COPYZEROTERMINATEDNAME(std::uint8_t* dest, const char* name);

// ------------------------------------- VELKYWDM: statements and branches
// Compiles the statement that begins with token t (an operand, function or
// keyword token). Returns 0 when t is a structure word that ends the list.
int PARSESTATEMENT(int t);
int PARSEKEYWORDSTATEMENT(int keywordnumber, int trapped); // 0: not a statement

// ---------------------------- VELSTRUM: structures, calculator expressions
void DOSTRUCTURE(int keywordnumber);
void DOLOOPEXIT(int keywordnumber); // BREAK (0x07) or CONTINUE (0x0B)
int PARSECALCULATOREXPRESSION();

// ------------------------------------- VELPARSM: module and procedure passes
int PARSEVELMODULE(const std::uint8_t* sourceinfo);
int DOPROCEDUREPASS(int pass);
int ENTERPROCPASS();
int PARSESTATEMENTLIST(); // returns the token that ended the list
void INSERTPROCEDURENAME();
int SKIPBLANKLINES();
