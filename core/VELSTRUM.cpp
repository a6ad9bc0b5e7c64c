// VELSTRUM: control structures compiled into branches to generated labels,
// BREAK and CONTINUE, and the translation of calculator expressions.
//
// A structure labels up to four places, one per slot of BRANCHNOS:
//   slot 0  IF/ELSEIF: past this branch     DO: top of the loop
//   slot 1  DO/WHILE: end of the loop (BREAK)
//   slot 2  DO: the UNTIL condition, WHILE: the test at the top (CONTINUE)
//   slot 3  IF: past ENDIF
#include "VELQCODE.h"
#include "VELT.h"
#include "VELTAB.h"

#include <array>

namespace {

constexpr int MAXNESTING = 8;
constexpr int KWDO = KEYWORDNUMBER("DO"), KWWHILE = KEYWORDNUMBER("WHILE"),
              KWIF = KEYWORDNUMBER("IF"), KWBREAK = KEYWORDNUMBER("BREAK");
constexpr int SLOTNEXT = 0, SLOTTOP = 0, SLOTEND = 1, SLOTCONTINUE = 2, SLOTENDIF = 3;

// A generated label: the byte 2 x slot + 1, the branch number in hexadecimal
// digits, zeros to the field's width. The control byte keeps it apart from
// every source name.
struct LABELNAME {
    char NAME[sizeof(SYMBOL::NAME)];
};

LABELNAME GENERATEDLABEL(int slot) {
    LABELNAME label{};
    char* name = label.NAME;
    unsigned number = T->BRANCHNOS[slot];
    std::array<char, 8> digits{};
    unsigned n = 0;
    do {
        digits[n++] = "0123456789ABCDEF"[number & 0xF];
        number >>= 4;
    } while (number != 0 && n < digits.size());
    unsigned i = 0;
    name[i++] = static_cast<char>(2 * slot + 1);
    while (n > 0)
        name[i++] = digits[--n];
    return label;
}

// Give the slot a fresh branch number.
void TAKESLOT(int slot) {
    T->BRANCHNOS[slot] = T->CURRENTBRANCH++;
}

// Define the slot's label at the current QCode position.
void DEFINESLOT(int slot) {
    ADDGENERATEDLABEL(GENERATEDLABEL(slot).NAME);
}

// The opcode and the 16-bit offset from the opcode to the slot's label.
void ADDBRANCH(int opcode, int slot) {
    BRANCHTOLABEL(opcode, GENERATEDLABEL(slot).NAME);
}

// Opens a structure: the enclosing structure's slots are kept by the caller.
void ENTERSTRUCTURE() {
    if (++T->STRUCTURENESTING > MAXNESTING)
        KLIBLEAVE(ENESTING);
}

// A condition as an integer truth value: longs and floats compared with zero.
void CONDITION() {
    T->STACKSIZE = 0;
    int type = DOEXPRESSION();
    if (type == TYSTRING)
        KLIBLEAVE(ETYPEMISMATCH);
    if (type == TYINT)
        return;
    std::uint8_t p[10];
    std::uint8_t* q = p;
    *q++ = type == TYLONG ? QC::CONSTL : QC::CONSTF;
    for (unsigned i = 0; i < SIZES[type]; ++i)
        *q++ = 0;
    *q++ = static_cast<std::uint8_t>(QC::NE + type);
    // The zero is pushed beside the value, then both give way to an integer.
    CHANGESTACKSIZE(SIZES[type]);
    CHANGESTACKSIZE(SIZES[TYINT] - 2 * static_cast<int>(SIZES[type]));
    APPENDTOQCODE(p, static_cast<unsigned>(q - p));
}

// IF cond / ... [ELSEIF cond / ...]... [ELSE / ...] ENDIF
void IFSTRUCTURE() {
    TAKESLOT(SLOTENDIF);
    int w;
    do {
        TAKESLOT(SLOTNEXT);
        CONDITION();
        CHECKENDOFSTATEMENT();
        ADDBRANCH(QC::BRFALSE, SLOTNEXT);
        w = PARSESTATEMENTLIST();
        if (w != KWENDIF)
            ADDBRANCH(QC::GOTO, SLOTENDIF);
        DEFINESLOT(SLOTNEXT);
    } while (w == KWELSEIF);
    if (w == KWELSE)
        w = PARSESTATEMENTLIST();
    if (w != KWENDIF)
        KLIBLEAVE(ESTRUCTURE);
    DEFINESLOT(SLOTENDIF);
}

// DO / ... UNTIL cond
void DOSTRUCTUREBODY() {
    ++T->INWHILEORDOLOOP;
    TAKESLOT(SLOTEND);
    TAKESLOT(SLOTCONTINUE);
    TAKESLOT(SLOTTOP);
    DEFINESLOT(SLOTTOP);
    if (PARSESTATEMENTLIST() != KWUNTIL)
        KLIBLEAVE(ESTRUCTURE);
    DEFINESLOT(SLOTCONTINUE);
    CONDITION();
    ADDBRANCH(QC::BRFALSE, SLOTTOP);
    DEFINESLOT(SLOTEND);
    --T->INWHILEORDOLOOP;
}

// WHILE cond / ... ENDWH
void WHILESTRUCTURE() {
    ++T->INWHILEORDOLOOP;
    TAKESLOT(SLOTEND);
    TAKESLOT(SLOTCONTINUE);
    DEFINESLOT(SLOTCONTINUE);
    CONDITION();
    ADDBRANCH(QC::BRFALSE, SLOTEND);
    if (PARSESTATEMENTLIST() != KWENDWH)
        KLIBLEAVE(ESTRUCTURE);
    ADDBRANCH(QC::GOTO, SLOTCONTINUE);
    DEFINESLOT(SLOTEND);
    --T->INWHILEORDOLOOP;
}

} // namespace

void DOSTRUCTURE(int keywordnumber) {
    std::array<unsigned, 4> outer{};
    for (unsigned i = 0; i < outer.size(); ++i)
        outer[i] = T->BRANCHNOS[i];
    ENTERSTRUCTURE();
    switch (keywordnumber) {
    case KWDO:
        DOSTRUCTUREBODY();
        break;
    case KWWHILE:
        WHILESTRUCTURE();
        break;
    case KWIF:
        IFSTRUCTURE();
        break;
    default:
        SYNTAXERROR();
    }
    --T->STRUCTURENESTING;
    for (unsigned i = 0; i < outer.size(); ++i)
        T->BRANCHNOS[i] = outer[i];
}

// BREAK | CONTINUE   (to the innermost DO or WHILE)
void DOLOOPEXIT(int keywordnumber) {
    if (T->INWHILEORDOLOOP == 0)
        KLIBLEAVE(ESTRUCTURE);
    ADDBRANCH(QC::GOTO, keywordnumber == KWBREAK ? SLOTEND : SLOTCONTINUE);
}

// expression   (a float, returned; the called procedures' table in front)
int PARSECALCULATOREXPRESSION() {
    ++T->PASS;
    T->WRITEENABLED = T->WRITINGALLOWED;
    INITIALISECELLSFORFIRSTPASS();
    GETEXPRESSIONOFTYPE(TYFLOAT);
    WRITEABYTE(STATEMENTBYNUMBER(KEYWORDNUMBER("RETURN"))->OPCODE);
    CHECKENDOFSTATEMENT();
    if (*T->PTOKENSTART == ':') // the text must end here, not at a separator
        SYNTAXERROR();
    if (!T->WRITINGALLOWED)
        return 0;
    // Open n + 2 bytes in front of the code, then let the table be written
    // into them: the cell's end is moved back while the entries are emitted.
    unsigned n = static_cast<unsigned>(T->PROCEDURETABLESIZE);
    unsigned length = QCODEPOSITION();
    ADDNBYTESTOQCODECELL(n + 2);
    std::uint8_t* base = T->QCODECELL.BASE;
    KBUFFERCOPY(base, base + n + 2, length);
    base[0] = static_cast<std::uint8_t>(n);
    base[1] = static_cast<std::uint8_t>(n >> 8);
    T->QCODECELL.POS = base + 2;
    DOFIXUPS(SYPROCEDURE, 0);
    if (T->QCODECELL.BASE != base || QCODEPOSITION() != n + 2)
        K_PANIC(0x8F02); // the table did not fill the room opened for it
    T->QCODECELL.POS = base + n + 2 + length;
    return 0;
}
