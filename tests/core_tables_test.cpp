// The core's tables as other programs read them: statement rows and their
// forms, the per-byte opcode tables of the disassembler, function signatures
// and the error texts by number.
#include "VELQCODE.h"
#include "VELT.h"
#include "VELTAB.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Cuts the argument part of a form at commas outside parentheses, so "var int, (string, int)"
// gives two parts. Blanks at the start of a part are dropped, blanks at its end are kept, and an
// empty string gives no parts.
std::vector<std::string> SPLITARGUMENTS(const std::string& s) {
    std::vector<std::string> parts;
    std::string part;
    int depth = 0;
    for (char c : s) {
        // Only round brackets change the depth; square brackets count as plain text, and a comma
        // inside them still splits.
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        if (c == ',' && depth == 0) {
            parts.push_back(part);
            part.clear();
        } else if (!(c == ' ' && part.empty())) {
            part += c;
        }
    }
    // No comma follows the last part, so it is added here. The test for empty keeps a form that is
    // just its keyword at zero arguments, matching a row without letters.
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

// What an argument letter reads, as a form writes it.
std::string LETTERWORD(char letter) {
    switch (letter) {
    case 'i':
        return "int";
    case 'w':
        return "word";
    case 'l':
        return "long";
    case 'f':
        return "float";
    case 's':
        return "string";
    case 'v':
        return "var int";
    // The alternative form belongs to one letter. Its text holds no comma, so SPLITARGUMENTS
    // leaves it as a single argument.
    case 'a':
        return "int array | # int";
    case 'I':
        return "var int";
    case 'L':
        return "var long";
    case 'F':
        return "var float";
    case 'S':
        return "var string";
    // A letter without a word of its own gives "?", which makes the comparison with the form fail
    // instead of passing unnoticed.
    default:
        return "?";
    }
}

// A form opens with its keyword; a fixed list names each argument the row's
// letters read, in their order.
TEST(StatementRows, FormsAgreeWithTheirRows) {
    for (const STATEMENTROW& row : STATEMENTROWS) {
        std::string name(row.NAME);
        std::string form = row.FORM;
        ASSERT_EQ(form.substr(0, name.size()), name) << form;
        // The keyword must end where the row's name ends. Without this, a form whose first word
        // merely begins with the name would pass.
        ASSERT_TRUE(form.size() == name.size() || form[name.size()] == ' ') << form;
        // Rows of other routines are held to the keyword check only; their forms are not matched
        // against ARGS.
        if (row.ROUTINE != SROUTINE::FIXED && row.ROUTINE != SROUTINE::DIALOG)
            continue;
        std::vector<std::string> args = SPLITARGUMENTS(form.substr(name.size()));
        std::string letters = row.ARGS;
        // This has to stop the test on a mismatch, because the loop below uses an index into args
        // to read letters too.
        ASSERT_EQ(args.size(), letters.size()) << form;
        for (std::size_t i = 0; i < args.size(); ++i) {
            std::string arg = args[i];
            // An argument may stand in parentheses as a whole; they are taken off so that the type
            // word comes first.
            if (arg.front() == '(' && arg.back() == ')')
                arg = arg.substr(1, arg.size() - 2);
            std::string want = LETTERWORD(letters[i]);
            // Only the start of the argument is compared, so a form may carry more text after the
            // type word.
            EXPECT_EQ(arg.substr(0, want.size()), want) << form << ", argument " << i + 1;
        }
    }
}

TEST(StatementRows, FormByKeywordNumber) {
    struct CASE {
        int NUMBER;
        const char* FORM; // null: no statement
    };
    // Besides ordinary statements, the cases take numbers inside the byte range that have no
    // statement, and -1 and 0x100 just outside it, which must give null as well.
    const CASE cases[] = {
        {0x4B, "GUPDATE [ON | OFF]"},
        {0x00, "DO / ... UNTIL cond"},
        {0x07, "BREAK"},
        {0x1B, "OFF [int]"},
        {0x25, "PRINT [expr [; | , expr] ... [; | ,]]"},
        {0x5D, "DCHOICE var int, string, string"},
        {0x6E, "SECSTODATE long, var int, var int, var int, var int, var int, var int, var int"},
        {0x83, "SCREENINFO int array | # int"},
        {0x84, nullptr},
        {0xEE, nullptr}, // ENDA is a structure word
        {0xFF, nullptr},
        {-1, nullptr},
        {0x100, nullptr},
    };
    for (const CASE& c : cases) {
        const char* form = STATEMENTFORM(c.NUMBER);
        if (c.FORM == nullptr)
            EXPECT_EQ(form, nullptr) << c.NUMBER;
        else
            EXPECT_STREQ(form, c.FORM) << c.NUMBER;
    }
    // The next line reads through this pointer, so a failed lookup must end the test here.
    ASSERT_NE(STATEMENTBYNAME("GCLOCK"), nullptr);
    EXPECT_EQ(STATEMENTBYNAME("GCLOCK")->NUMBER, 0x55);
    // The pointers are compared, not the contents: lookup by name and lookup by number must reach
    // the same row.
    EXPECT_EQ(STATEMENTBYNAME("GUPDATE"), STATEMENTBYNUMBER(0x4B));
    EXPECT_EQ(STATEMENTBYNAME("ENDIF"), nullptr);
    // Lookup by name distinguishes case, and the keywords are stored in capitals.
    EXPECT_EQ(STATEMENTBYNAME("gclock"), nullptr);
    int forms = 0;
    for (int n = 0; n < 0x100; ++n)
        forms += STATEMENTFORM(n) != nullptr ? 1 : 0;
    // The numbers 0x00 to 0x83 are 132 in all, and the cases above expect nothing at 0x84. A
    // statement added or removed changes this total.
    EXPECT_EQ(forms, 132);
}

// Indexed by the numeric value of QOPND, so the order must follow the enumeration, from INVALID at
// 0 to EXTENDED at 24. A layout inserted there needs its name at the same place here.
const char* const LAYOUTNAMES[] = {
    "INVALID", "NONE",   "FRAME",  "FIELD",  "INT8",   "INT16",    "LONG8",   "LONG16", "LONG32",
    "FLOAT64", "STRING", "PROC",   "FUNC",   "BRANCH", "CALLNAME", "MEMORY",  "BYTE",   "ONOFF",
    "COUNT",   "DEVICE", "FIELDS", "VECTOR", "ONERR",  "DIALOG",   "EXTENDED"};

std::string LAYOUTNAME(QOPND layout) {
    return LAYOUTNAMES[static_cast<int>(layout)];
}

// The mnemonic the disassembler shows for a byte, "" when it is no opcode.
std::string MNEMONICOF(unsigned op) {
    const QOP& q = QOPCODES[op];
    if (q.LAYOUT == QOPND::INVALID || q.NAME == nullptr)
        return "";
    // The four suffixes lie in one literal, three bytes apart with their zero bytes. The low two
    // bits of the distance from FAMILY choose one: a distance of 2 gives offset 6, which is ".F".
    if (q.NAMING == QTYPED)
        return std::string(q.NAME) + (".I\0.L\0.F\0.S" + 3 * ((op - q.FAMILY) & 3));
    return q.NAME;
}

// The statement range, the extended statements and the dialog items, where
// the disassembler's names and layouts come from the keyword rows.
TEST(QCodeTable, StatementOpcodesExtendedBytesAndDialogItems) {
    // The three tables are joined into one string, so an entry that is added, lost, renamed or
    // given another layout shows up in a single comparison.
    std::string out;
    for (unsigned op = 0x98; op <= 0xFF; ++op)
        if (!MNEMONICOF(op).empty()) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X", op);
            out += std::string(hex) + " " + MNEMONICOF(op) + " " + LAYOUTNAME(QOPCODES[op].LAYOUT) +
                   ";";
        }
    // These are second bytes, listed behind the prefix FF. Unlike the opcodes above, an entry
    // counts as present by its name alone.
    for (unsigned x = 0; x < 256; ++x)
        if (QEXTENDEDOPS[x].NAME != nullptr) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "FF %02X", x);
            out += std::string(hex) + " " + QEXTENDEDOPS[x].NAME + " " +
                   LAYOUTNAME(QEXTENDEDOPS[x].LAYOUT) + ";";
        }
    // Dialog items are listed behind ED, the opcode whose layout is DIALOG. Two items may share a
    // name, as 06 and 07 do with DEDIT.
    for (unsigned i = 0; i < 256; ++i)
        if (QDIALOGITEMS[i].NAME != nullptr) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "ED %02X", i);
            out += std::string(hex) + " " + QDIALOGITEMS[i].NAME + " " +
                   LAYOUTNAME(QDIALOGITEMS[i].LAYOUT) + ";";
        }
    // Bytes that are no opcode leave no entry: DB is followed by DE, and FC by FF.
    EXPECT_EQ(
        out,
        "98 POKEW NONE;99 POKEL NONE;9A POKEF NONE;9B POKE$ NONE;9C POKEB NONE;9D APPEND NONE;"
        "9E AT NONE;9F BACK NONE;A0 BEEP NONE;A1 CLOSE NONE;A2 CLS NONE;A3 COMPRESS NONE;"
        "A4 COPY NONE;A5 CREATE FIELDS;A6 CURSOR BYTE;A7 DELETE NONE;A8 ERASE NONE;"
        "A9 ESCAPE ONOFF;AA FIRST NONE;AB VECTOR VECTOR;AC LAST NONE;AD LCLOSE NONE;"
        "AE LOADM NONE;AF LOPEN NONE;B0 NEXT NONE;B1 ONERR ONERR;B2 OFF NONE;B3 OFF.N NONE;"
        "B4 OPEN FIELDS;B5 PAUSE NONE;B6 POSITION NONE;B7 IOSIGNAL NONE;B8 RAISE NONE;"
        "B9 RANDOMIZE NONE;BA RENAME NONE;BB STOP NONE;BC TRAP NONE;BD UPDATE NONE;"
        "BE USE DEVICE;BF GOTO BRANCH;C0 RETURN NONE;C1 UNLOADM NONE;C2 EDIT NONE;"
        "C3 SCREEN NONE;C4 OPENR FIELDS;C5 GSAVEBIT BYTE;C6 GCLOSE NONE;C7 GUSE NONE;"
        "C8 GSETWIN COUNT;C9 GVISIBLE ONOFF;CA GFONT NONE;CB GUNLOADFONT NONE;CC GGMODE NONE;"
        "CD GTMODE NONE;CE GSTYLE NONE;CF GORDER NONE;D0 GINFO NONE;D1 GCLS NONE;D2 GAT NONE;"
        "D3 GMOVE NONE;D4 GPRINT.I NONE;D5 GPRINT.L NONE;D6 GPRINT.F NONE;D7 GPRINT.S NONE;"
        "D8 GPRINTSEP NONE;D9 GPRINTB COUNT;DA GLINEBY NONE;DB GBOX NONE;DE GPOLY NONE;"
        "DF GFILL NONE;E0 GPATT NONE;E1 GCOPY NONE;E2 GSCROLL COUNT;E3 GUPDATE BYTE;"
        "E4 GETEVENT NONE;E5 GLINETO NONE;E6 GPEEKLINE NONE;E7 SCREEN.4 NONE;E8 IOWAITSTAT NONE;"
        "E9 IOYIELD NONE;EA MINIT NONE;EB MCARD COUNT;EC DINIT BYTE;ED DTEXT DIALOG;"
        "EE SETNAME NONE;EF STATUSWIN BYTE;F0 BUSY BYTE;F1 LOCK ONOFF;F2 GINVERT NONE;"
        "F3 GXPRINT NONE;F4 GBORDER COUNT;F5 GCLOCK BYTE;F6 MEM MEMORY;F7 MEMREF MEMORY;"
        "F8 MKDIR NONE;F9 RMDIR NONE;FA SETPATH NONE;FB SECSTODATE NONE;FC GIPRINT BYTE;"
        "FF FF EXTENDED;"
        "FF 00 GGREY NONE;FF 01 DEFAULTWIN NONE;FF 02 DIAMINIT BYTE;FF 03 DIAMPOS NONE;"
        "FF 04 FONT NONE;FF 05 STYLE NONE;FF 06 USESPRITE NONE;FF 07 APPENDSPRITE BYTE;"
        "FF 08 DRAWSPRITE NONE;FF 09 CHANGESPRITE BYTE;FF 0A POSSPRITE NONE;"
        "FF 0B CLOSESPRITE NONE;FF 0C FREEALLOC NONE;FF 0D LINKLIB NONE;FF 0E CACHE BYTE;"
        "FF 0F GBUTTON NONE;FF 10 GXBORDER COUNT;FF 11 GDRAWOBJECT NONE;FF 12 VEBINFO NONE;"
        "FF 13 CACHETIDY NONE;FF 14 SCREENINFO NONE;FF 15 CACHEHDR NONE;FF 16 CACHEREC NONE;"
        "ED 00 DTEXT BYTE;ED 01 DCHOICE NONE;ED 02 DLONG NONE;ED 03 DFLOAT NONE;"
        "ED 04 DTIME NONE;ED 05 DDATE NONE;ED 06 DEDIT NONE;ED 07 DEDIT NONE;"
        "ED 08 DXINPUT NONE;ED 09 DFILE NONE;ED 0A DBUTTONS COUNT;ED 0B DPOSITION NONE;");
}

// Bytes between the families and the statement range that are no opcode.
TEST(QCodeTable, GapsAreNoOpcodes) {
    std::string gaps;
    for (unsigned op = 0; op < 0x98; ++op)
        if (MNEMONICOF(op).empty()) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X ", op);
            gaps += hex;
        }
    EXPECT_EQ(gaps, "2C 2D 2E 2F 67 72 73 ");
    // The suffix depends on the family's start, not on the byte alone: 0x4F has 3 in its low bits,
    // which would be ".S", yet it is ".I" because it opens its family. 0x4E, one byte earlier,
    // belongs to another family.
    EXPECT_EQ(MNEMONICOF(0x4F), "CONST.I");
    EXPECT_EQ(MNEMONICOF(0x4E), "SUB.F");
    EXPECT_EQ(MNEMONICOF(0x77), "RETZERO.S");
    // These two lie in the statement range, above the bytes the loop covers.
    EXPECT_EQ(MNEMONICOF(0xDC), "");
    EXPECT_EQ(MNEMONICOF(0xFD), "");
}

// FUNCTIONFORM returns the number of characters it wrote, and 0 for a number without a signature,
// shown here as "-". A form of 96 characters or more would be cut by the buffer.
std::string FORMOF(int number) {
    char text[96];
    unsigned n = FUNCTIONFORM(number, text, sizeof text);
    return n == 0 ? "-" : std::string(text, n);
}

// One function of each count code and of each kind of argument.
TEST(FunctionSignatures, FormsByCountCodeAndArgumentCode) {
    struct CASE {
        const char* NAME;
        const char* FORM;
    };
    // Square brackets mark what may be left out. They nest when each further argument needs the
    // one before it, as in ALERT, and stand outside the parentheses when the whole list is
    // optional, as in MENU.
    const CASE cases[] = {
        {"PI", "PI : float"},
        {"LEFT$", "LEFT$(string, int) : string"},
        {"DAYS", "DAYS(int, int, int) : long"},
        {"PEEKB", "PEEKB(word) : int"},
        {"ADDR", "ADDR(var) : int"},
        {"IOOPEN", "IOOPEN(var int, string | int, int) : int"},
        {"GCREATE", "GCREATE(int, int, int, int, int [, int]) : int"},
        {"MENU", "MENU[(var int)] : int"},
        {"IOA", "IOA(int, int, var int, var, var) : int"},
        {"MAX", "MAX(float array, int | float, ...) : float"},
        {"ALERT", "ALERT(string [, string [, string [, string [, string]]]]) : int"},
        {"DOW", "DOW(int, int, int) : int"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(FORMOF(FUNCTIONNUMBER(c.NAME)), c.FORM) << c.NAME;
    EXPECT_EQ(FORMOF(0x1F), "-"); // a variant has no row of its own
    EXPECT_EQ(FORMOF(0xFF), "-");

    FUNCTIONSIGNATURE sig;
    // The fields of sig are read next, so a failed lookup must end the test first.
    ASSERT_TRUE(FUNCTIONSIGNATUREOF(FUNCTIONNUMBER("CALL"), &sig));
    EXPECT_STREQ(sig.NAME, "CALL");
    EXPECT_EQ(sig.RESULT, TYINT);
    EXPECT_EQ(sig.COUNTCODE, FNVARIABLE + 4);
    EXPECT_EQ(sig.MINARGS, 1);
    EXPECT_EQ(sig.MAXARGS, 6);
    ASSERT_TRUE(FUNCTIONSIGNATUREOF(FUNCTIONNUMBER("SUM"), &sig));
    EXPECT_EQ(sig.COUNTCODE, FNLIST);
    // A list has no upper limit, which MAXARGS expresses as -1; code that compares argument counts
    // must treat it apart.
    EXPECT_EQ(sig.MAXARGS, -1);
    EXPECT_FALSE(FUNCTIONSIGNATUREOF(0x1F, &sig));

    // A short buffer keeps a terminated prefix.
    char small[6];
    // Six bytes hold five characters and the zero. The result counts the characters kept, not the
    // 27 of the full form, so it cannot tell a caller how large a buffer is needed.
    EXPECT_EQ(FUNCTIONFORM(FUNCTIONNUMBER("LEFT$"), small, sizeof small), 5u);
    EXPECT_STREQ(small, "LEFT$");
}

// The driver and vedump print these: the translator's own numbers at both
// ends of their range, and the library's around them.
TEST(ErrorTexts, TranslatorAndLibraryNumbers) {
    struct CASE {
        int ERR;
        const char* TEXT;
    };
    // -70 and -95 are the ends of the translator's range, -69 and -96 their neighbours outside it.
    // A number with no text of its own is shown as "unknown error" with the number in brackets.
    const CASE cases[] = {
        {-70, "Missing \""},        {-87, "Syntax Error"},
        {-95, "Inconsistent args"}, {-10, "No system memory left"},
        {-69, "Invalid file"},      {-96, "unknown error [-96]"},
    };
    for (const CASE& c : cases) {
        char text[64];
        // The function is given no buffer size, so the array must be large enough for the longest
        // text.
        TRANSLATORERRORTEXT(text, c.ERR);
        EXPECT_STREQ(text, c.TEXT) << c.ERR;
        // The expected answer is worked out from the range itself: -87 counts as a translator
        // error, -10 does not.
        EXPECT_EQ(ISTRANSLATORERROR(c.ERR), c.ERR <= -70 && c.ERR >= -95) << c.ERR;
    }
}

} // namespace
