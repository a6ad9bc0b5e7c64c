// VELREFM: operands of expressions and statements: constants, variables,
// array elements, fields, procedure calls, calls by name and memories; the
// reference arguments and the calls of built-in functions.
#include "VELOBS.h"
#include "VELQCODE.h"
#include "VELT.h"
#include "VELTAB.h"
#include <bit>

#include <cstdint>
#include <cstring>

namespace {

// Bytes of an operand buffer: the longest form, or a string constant's.
constexpr unsigned OPERANDBUFFER = 12;
constexpr unsigned STRINGBUFFER = 268;

// A reference on the run-time stack counts this many bytes.
constexpr unsigned REFERENCEBYTES = 6;

enum : int { MODEVALUE = 0, MODEREFERENCE = 4 };

// Variable opcodes: QC::VAL + type, plus these.
constexpr int VARREFERENCE = QC::REF - QC::VAL;
constexpr int VARINDIRECT = QC::IVAL - QC::VAL;
constexpr int VARELEMENT = QC::ELT - QC::VAL;
constexpr int FIELDREFERENCE = QC::FLDREF - QC::FLD;

// Function numbers that the argument parser uses or substitutes.
constexpr int FNADDR = FUNCTIONNUMBER("ADDR");
constexpr int FNIOOPEN = FUNCTIONNUMBER("IOOPEN");
constexpr int FNMENU = FUNCTIONNUMBER("MENU");
constexpr int FNGCREATE = FUNCTIONNUMBER("GCREATE");
static_assert(ADDRSTRING.NAMED == FNADDR && IOOPENADDRESS.NAMED == FNIOOPEN &&
              MENUWITHARG.NAMED == FNMENU && GCREATESIX.NAMED == FNGCREATE);

// Result-type suffix characters of a call by name: % & (none) $.
constexpr std::uint8_t CALLSUFFIX[4] = {'%', '&', 0, '$'};

// Little-endian writers into an operand buffer.
std::uint8_t* PUTBYTE(std::uint8_t* p, int value) {
    *p = static_cast<std::uint8_t>(value);
    return p + 1;
}
std::uint8_t* PUTWORD(std::uint8_t* p, unsigned value) {
    p = PUTBYTE(p, static_cast<int>(value & 0xFF));
    return PUTBYTE(p, static_cast<int>((value >> 8) & 0xFF));
}
std::uint8_t* PUTLONG(std::uint8_t* p, std::uint32_t value) {
    p = PUTWORD(p, value & 0xFFFF);
    return PUTWORD(p, value >> 16);
}
std::uint8_t* PUTDOUBLE(std::uint8_t* p, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    p = PUTLONG(p, static_cast<std::uint32_t>(bits));
    return PUTLONG(p, static_cast<std::uint32_t>(bits >> 32));
}

// The integer constant 4F t that follows each procedure argument with its type.
void EMITINTBYTE(int value) {
    std::uint8_t bytes[2] = {QC::CONSTIBYTE, static_cast<std::uint8_t>(value)};
    APPENDTOQCODE(bytes, 2);
    CHANGESTACKSIZE(SIZES[TYINT]);
}

// ; always separates arguments, and so does , while the decimal point is '.'.
bool NEXTISSEPARATOR() {
    int tok = LEX();
    if (tok == TKSEMICOLON || (tok == TKCOMMA && T->DECPOINT == '.'))
        return true;
    UNLEX();
    return false;
}

// The shortest constant form for the token's value.
void PARSECONSTANT(int mode) {
    if (mode == MODEREFERENCE)
        SYNTAXERROR();
    const auto& v = T->TOKEN.VALUE;
    int type = T->TOKEN.TOKENTYPE;
    unsigned before = T->STACKSIZE;
    std::uint8_t start[STRINGBUFFER];
    std::uint8_t* p = start;
    switch (type) {
    case TYINT:
        if (v.WORDVAL >= -128 && v.WORDVAL <= 127)
            p = PUTBYTE(PUTBYTE(p, QC::CONSTIBYTE), v.WORDVAL);
        else
            p = PUTWORD(PUTBYTE(p, QC::CONSTI), static_cast<std::uint16_t>(v.WORDVAL));
        break;
    case TYLONG:
        if (v.LONGVAL >= -128 && v.LONGVAL <= 127)
            p = PUTBYTE(PUTBYTE(p, QC::CONSTLBYTE), static_cast<int>(v.LONGVAL));
        else if (v.LONGVAL >= -32768 && v.LONGVAL <= 32767)
            p = PUTWORD(PUTBYTE(p, QC::CONSTLWORD), static_cast<std::uint16_t>(v.LONGVAL));
        else
            p = PUTLONG(PUTBYTE(p, QC::CONSTL), static_cast<std::uint32_t>(v.LONGVAL));
        break;
    case TYFLOAT:
        p = PUTDOUBLE(PUTBYTE(p, QC::CONSTF), v.DOUBLEVAL);
        break;
    default:
        p = PUTBYTE(p, QC::CONSTS);
        std::memcpy(p, v.STRING, v.STRING[0] + 1u);
        p += v.STRING[0] + 1u;
        break;
    }
    SETSTACKSIZE(before + SIZES[type]);
    APPENDTOQCODE(start, static_cast<unsigned>(p - start));
}

// A zeroed search record for the token's name: at most nine characters, the
// rest zero. The token's buffer is far longer than a name, so its first eight
// bytes are taken as one word and cut at the first zero byte, found by the
// borrow it leaves when one is subtracted from every byte.
SYMBOL WANTEDNAME() {
    SYMBOL wanted{};
    const std::uint8_t* name = T->TOKEN.VALUE.STRING;
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t head;
        std::memcpy(&head, name, sizeof head);
        std::uint8_t ninth = name[sizeof head];
        std::uint64_t zeros = (head - 0x0101010101010101u) & ~head & 0x8080808080808080u;
        if (zeros != 0) {
            unsigned keep =
                static_cast<unsigned>(std::countr_zero(zeros)) - 7; // 8 x characters, < 64
            head &= (std::uint64_t{1} << keep) - 1;
            ninth = 0;
        }
        std::memcpy(wanted.NAME, &head, sizeof head);
        wanted.NAME[sizeof head] = ninth;
    } else {
        const char* text = reinterpret_cast<const char*>(name);
        std::memcpy(wanted.NAME, text, strnlen(text, sizeof wanted.NAME - 1));
    }
    return wanted;
}

// Where a variable or array lies: its class and frame offset.
struct PLACE {
    std::uint16_t CLASS;
    std::uint16_t OFFSET;
    unsigned NUMBER;
};

// The variable or array in the token; an unknown name becomes an external of
// the token's type.
PLACE FINDVARIABLE() {
    SYMBOL wanted = WANTEDNAME();
    wanted.KIND = static_cast<std::uint16_t>(T->TOKEN.TOK);
    wanted.TYPE = static_cast<std::uint8_t>(T->TOKEN.TOKENTYPE);
    wanted.CLASS = SYEXTERNAL;
    const SYMBOL* found = FINDPADDEDSYMBOL(&wanted);
    if (!found)
        found = ADDNEWVAR(&wanted);
    return {found->CLASS, found->OFFSET, SYMBOLNUMBER(found)};
}

// name  |  name( subscript )  (the whole array when wholearray is set)
void PARSEVARIABLE(int mode, int wholearray) {
    if (T->CALCULATOR)
        KLIBLEAVE(EBADIDENTIFIER);
    int tok = T->TOKEN.TOK;
    int type = T->TOKEN.TOKENTYPE;
    unsigned before = T->STACKSIZE;
    PLACE symbol = FINDVARIABLE();
    if (symbol.CLASS == SYPARAMETER && mode == MODEREFERENCE)
        KLIBLEAVE(EBYVALUE);
    int opcode = QC::VAL + type;
    if (mode == MODEREFERENCE)
        opcode += VARREFERENCE;
    if (symbol.CLASS == SYPARAMETER || symbol.CLASS == SYEXTERNAL)
        opcode += VARINDIRECT;
    std::uint8_t operand[OPERANDBUFFER];
    std::uint8_t* start = operand; // a simple variable's operand goes in at once
    if (tok == TKARRAY)
        start = GETNBYTESFORWRITING(OPERANDBUFFER); // behind its subscript
    std::uint8_t* p = PUTWORD(PUTBYTE(start, opcode), symbol.OFFSET);
    if (tok == TKARRAY) {
        start[0] = static_cast<std::uint8_t>(opcode + VARELEMENT);
        if (wholearray)
            EMITINTBYTE(1); // the first element
        else
            GETWORDEXPRESSION();
        IFNEXTISNTTHEN(OPCLOSE, ESUBSCRIPT);
    }
    SETSTACKSIZE(before + (mode == MODEREFERENCE ? REFERENCEBYTES : SIZES[type]));
    if (tok == TKARRAY)
        WRITEBYTES(p);
    else
        APPENDTOQCODE(start, static_cast<unsigned>(p - start));
    if (T->DRAFTING == DRAFTQCODE)
        NOTESYMBOLWORD(QCODEPOSITION() - 2, symbol.NUMBER); // opcode and word: the last bytes
}

// A.name: the field name as a string, then the field opcode and the device.
void PARSEFIELD(int mode) {
    if (T->CALCULATOR)
        KLIBLEAVE(EBADIDENTIFIER);
    int type = T->TOKEN.TOKENTYPE;
    unsigned before = T->STACKSIZE;
    std::uint8_t operand[OPERANDBUFFER];
    std::uint8_t* p = PUTBYTE(operand, QC::CONSTS);
    p = COPYFIELDORPROCEDURENAME(p);
    p = PUTBYTE(p, QC::FLD + type + (mode == MODEREFERENCE ? FIELDREFERENCE : 0));
    p = PUTBYTE(p, T->TOKEN.LOGICALDEVICE);
    SETSTACKSIZE(before + (mode == MODEREFERENCE ? REFERENCEBYTES : SIZES[type]));
    APPENDTOQCODE(operand, static_cast<unsigned>(p - operand));
}

// [ ( expression { sep expression } ) ]: each argument is followed by its
// type as an integer constant. Returns the number of arguments. An observer
// is told each argument's type and the call once read, at the call's token
// `call` (null: a call by name, told nothing).
int PARSEPROCEDUREARGUMENTS(const VELNOTEPLACE* call) {
    bool told = call != nullptr && T->OBSERVER != nullptr;
    int count = 0;
    if (NEXTISOPENBRACKET())
        for (;;) {
            int type = DOEXPRESSION();
            EMITINTBYTE(type);
            if (told)
                VELNOTECALL(VELNOTEKIND::ARGUMENT, *call, type, static_cast<unsigned>(count));
            ++count;
            if (NEXTISSEPARATOR())
                continue;
            CHECKNEXTIS(OPCLOSE);
            break;
        }
    if (told)
        VELNOTECALL(VELNOTEKIND::CALLED, *call, 0, static_cast<unsigned>(count));
    return count;
}

// name:[(arguments)]: the procedure is looked up once its arguments are known.
void PARSEPROCEDURECALL() {
    SYMBOL wanted = WANTEDNAME();
    wanted.KIND = TKPROC;
    wanted.TYPE = static_cast<std::uint8_t>(T->TOKEN.TOKENTYPE);
    unsigned before = T->STACKSIZE;
    VELNOTEPLACE call{};
    if (T->OBSERVER != nullptr)
        call = VELNOTEHERE();
    int count = PARSEPROCEDUREARGUMENTS(&call);
    const SYMBOL* found = FINDPADDEDSYMBOL(&wanted);
    if (!found) {
        wanted.CLASS = SYPROCEDURE;
        wanted.OFFSET = static_cast<std::uint16_t>(T->PROCEDURETABLESIZE);
        wanted.ARGCOUNT = static_cast<std::uint8_t>(count);
        found = ADDNEWVAR(&wanted);
    } else if (found->ARGCOUNT != count) {
        KLIBLEAVE(EINCONSISTENTARGS);
    }
    std::uint8_t operand[3];
    PUTWORD(PUTBYTE(operand, QC::CALL), found->OFFSET);
    unsigned number = SYMBOLNUMBER(found);
    SETSTACKSIZE(before + SIZES[wanted.TYPE]);
    APPENDTOQCODE(operand, sizeof operand);
    if (T->DRAFTING == DRAFTQCODE)
        NOTESYMBOLWORD(QCODEPOSITION() - 2, number);
}

// @[%|&|$](name-expression):[(arguments)]
void PARSECALLBYNAME() {
    int type = T->TOKEN.TOKENTYPE;
    unsigned before = T->STACKSIZE;
    GETSTRINGEXPRESSION();
    CHECKNEXTIS(OPCLOSE);
    // The colon must follow on the same line; an end of line (or REM) is refused.
    if (LEX() != TKEOS) {
        UNLEX();
        CHECKENDOFSTATEMENT();
    } else if (T->NEWLINENEEDED) {
        SYNTAXERROR();
    }
    int count = PARSEPROCEDUREARGUMENTS(nullptr);
    std::uint8_t operand[3];
    std::uint8_t* p = PUTBYTE(operand, QC::CALLNAME);
    p = PUTBYTE(PUTBYTE(p, count), CALLSUFFIX[type]);
    SETSTACKSIZE(before + SIZES[type]);
    APPENDTOQCODE(operand, static_cast<unsigned>(p - operand));
}

// M0 .. M9
void PARSEMEMORY(int mode) {
    unsigned before = T->STACKSIZE;
    std::uint8_t operand[2];
    std::uint8_t* p = PUTBYTE(operand, mode == MODEREFERENCE ? QC::MEMREF : QC::MEM);
    PUTBYTE(p, T->TOKEN.VALUE.WORDVAL);
    SETSTACKSIZE(before + (mode == MODEREFERENCE ? REFERENCEBYTES : SIZES[TYFLOAT]));
    APPENDTOQCODE(operand, sizeof operand);
}

// ---------------------------------------------------------- function calls

// Argument type i (0-based) of a signature: the nibbles after the count code.
int ARGUMENTTYPE(const std::uint8_t* signature, int i) {
    int nibble = i + 1;
    return (signature[nibble / 2] >> ((nibble % 2) * 4)) & 0x0F;
}

// var argument: # address-expression, or a reference and the address function.
void PARSEREFERENCEARGUMENT(int code) {
    if (NEXTISHASH()) {
        GETWORDEXPRESSION();
        return;
    }
    int type = PARSEARGREF();
    if (code != FNARGANYREF && type != code - FNARGREF)
        KLIBLEAVE(EFUNCARG);
    std::uint8_t bytes[2] = {
        QC::FUNC, static_cast<std::uint8_t>(type == TYSTRING ? ADDRSTRING.NUMBER : FNADDR)};
    APPENDTOQCODE(bytes, 2);
}

// The argument of type code 5, treated by function; may change the number.
void PARSESPECIALARGUMENT(int* number) {
    switch (*number) {
    case FNADDR:
        if (PARSEARGREF() == TYSTRING)
            *number = ADDRSTRING.NUMBER;
        break;
    case FNIOOPEN:
        if (int type = DOEXPRESSION(); type != TYSTRING) {
            CASTTOTYPE(type, TYINT);
            *number = IOOPENADDRESS.NUMBER;
        }
        break;
    case FNMENU:
        PARSEREFERENCEARGUMENT(FNARGREF + TYINT);
        *number = MENUWITHARG.NUMBER;
        break;
    default: // GCREATE: a fifth integer, and an optional sixth
        GETWORDEXPRESSION();
        if (NEXTISCOMMA()) {
            GETWORDEXPRESSION();
            *number = GCREATESIX.NUMBER;
        }
        break;
    }
}

void PARSEARGUMENT(int code, int* number) {
    if (code <= TYWORD)
        GETEXPRESSIONOFTYPE(code);
    else if (code == FNARGSPECIAL)
        PARSESPECIALARGUMENT(number);
    else
        PARSEREFERENCEARGUMENT(code);
}

// The list form: float-array(), count  |  float { sep float }. Returns the
// count byte: 0 for an array, else the number of floats.
int PARSELISTARGUMENTS() {
    SAVELEXPOS();
    bool wholearray = LEX() == TKARRAY && T->TOKEN.TOKENTYPE == TYFLOAT && LEX() == OPCLOSE;
    RESTOREPOSLEX();
    if (wholearray) {
        PARSEIDENTIFIERREFERENCE(MODEREFERENCE, 1);
        if (!NEXTISSEPARATOR())
            SYNTAXERROR();
        GETWORDEXPRESSION();
        return 0;
    }
    UNLEX();
    int count = 0;
    do {
        GETEXPRESSIONOFTYPE(TYFLOAT);
        ++count;
    } while (NEXTISSEPARATOR());
    return count;
}

// c fixed arguments, a separator between each two.
void PARSEFIXEDARGUMENTS(const std::uint8_t* signature, int c, int* number) {
    for (int i = 0; i < c; ++i) {
        if (i > 0 && !NEXTISSEPARATOR())
            SYNTAXERROR();
        PARSEARGUMENT(ARGUMENTTYPE(signature, i), number);
    }
}

// One to (c - 8) arguments while separators follow. Returns their number.
int PARSEVARIABLEARGUMENTS(const std::uint8_t* signature, int c, int* number) {
    int count = 0;
    do {
        PARSEARGUMENT(ARGUMENTTYPE(signature, count), number);
        ++count;
    } while (count < c - 8 && NEXTISSEPARATOR());
    return count;
}

} // namespace

// Compiles the operand whose token has just been read: its value (mode 0) or
// a reference to it (mode 4). Nonzero when the operand can be assigned to.
int PARSEIDENTIFIERREFERENCE(int mode, int wholearray) {
    switch (T->TOKEN.TOK) {
    case TKCONSTANT:
        PARSECONSTANT(mode);
        return 0;
    case TKNAME:
    case TKARRAY:
        PARSEVARIABLE(mode, wholearray);
        return 1;
    case TKFIELD:
        PARSEFIELD(mode);
        return 1;
    case TKPROC:
        PARSEPROCEDURECALL();
        return 0;
    case TKCALLBYNAME:
        PARSECALLBYNAME();
        return 0;
    case TKMEMORY:
        PARSEMEMORY(mode);
        return 1;
    default: // a label is no operand
        SYNTAXERROR();
    }
}

// name  |  array(subscript)  |  array(): a reference; returns its type.
int PARSEARGREF() {
    SAVELEXPOS();
    int tok = LEX();
    if (tok == TKNAME) {
        int type = T->TOKEN.TOKENTYPE;
        PARSEIDENTIFIERREFERENCE(MODEREFERENCE, 0);
        return type;
    }
    if (tok != TKARRAY)
        KLIBLEAVE(EFUNCARG);
    int wholearray = LEX() == OPCLOSE;
    RESTOREPOSLEX(); // the array token again
    int type = T->TOKEN.TOKENTYPE;
    PARSEIDENTIFIERREFERENCE(MODEREFERENCE, wholearray);
    return type;
}

// function [ ( arguments ) ]: 57, number, [count], [discard when drop is set].
void PARSEFUNCTIONCALL(int drop) {
    int number = T->TOKEN.TOK & 0xFF;
    int type = T->TOKEN.TOKENTYPE;
    std::uint8_t signature[4];
    std::memcpy(signature, T->TOKEN.VALUE.FUNCINFO, sizeof signature);
    int c = signature[0] & 0x0F;
    unsigned before = T->STACKSIZE;
    int count = -1; // written only for the list and variable forms
    if (c == FNOPTIONAL) {
        if (NEXTISOPENBRACKET()) {
            PARSEFIXEDARGUMENTS(signature, 1, &number);
            IFNEXTISNTTHEN(OPCLOSE, EFUNCARG);
        }
    } else if (c != FNNOARGS) {
        CHECKNEXTIS(OPOPEN);
        if (c == FNLIST)
            count = PARSELISTARGUMENTS();
        else if (c >= FNVARIABLE)
            count = PARSEVARIABLEARGUMENTS(signature, c, &number);
        else
            PARSEFIXEDARGUMENTS(signature, c, &number);
        IFNEXTISNTTHEN(OPCLOSE, EFUNCARG);
    }
    std::uint8_t bytes[4] = {QC::FUNC, static_cast<std::uint8_t>(number)};
    unsigned n = 2;
    if (count >= 0)
        bytes[n++] = static_cast<std::uint8_t>(count);
    if (drop)
        bytes[n++] = static_cast<std::uint8_t>(QC::DROP + type);
    SETSTACKSIZE(before + SIZES[type]);
    APPENDTOQCODE(bytes, n);
}

// Copies the name in the token as a counted string; returns the byte after it.
std::uint8_t* COPYFIELDORPROCEDURENAME(std::uint8_t* dest) {
    return COPYZEROTERMINATEDNAME(dest, reinterpret_cast<const char*>(T->TOKEN.VALUE.STRING));
}

std::uint8_t* COPYZEROTERMINATEDNAME(std::uint8_t* dest, const char* name) {
    unsigned length = KSTRINGLENGTH(name);
    if (length > 255)
        length = 255;
    *dest++ = static_cast<std::uint8_t>(length);
    std::memcpy(dest, name, length);
    return dest + length;
}
