// Statements, structures and calculator expressions, translated through the
// test owner and compared byte for byte.
#include "support/VELTEST.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using LINES = std::vector<std::string>;

// A one-procedure module: the head line, the body lines, ENDP.
LINES Module(const std::string& head, const LINES& body) {
    LINES lines{head};
    lines.insert(lines.end(), body.begin(), body.end());
    lines.push_back("ENDP");
    return lines;
}

BYTES Zeros(unsigned n) {
    return BYTES(n, 0);
}

// The 8 bytes of a float constant, low byte of the IEEE double first.
BYTES Double(double d) {
    std::uint64_t bits = std::bit_cast<std::uint64_t>(d);
    BYTES b(8);
    // Shifting the bits out from the bottom gives the same order on a machine of either byte
    // order. For 2.5, which is 0x4004000000000000, the result is six zeros, then 0x04 and 0x40.
    for (auto& byte : b) {
        byte = static_cast<std::uint8_t>(bits & 0xFF);
        bits >>= 8;
    }
    return b;
}

// ------------------------------------------------------------ QCode cases
struct QCODECASE {
    // This becomes part of the test's name, so it has to be unique within the table and made of
    // letters and digits.
    const char* NAME;
    // The suffix of the procedure in this line decides the implicit return at the end of the code:
    // 0x76 for t:, 0x74 for t%: and 0x77 for t$:.
    const char* HEAD;
    LINES BODY;
    // Jumps in these bytes are signed words, low byte first, counted from the jump's own opcode.
    // In WhileWithBreakAndContinue the test at 3 jumps 12 ahead to 15, just behind the loop, and
    // BREAK at 6 jumps 9 to the same place. CONTINUE at 9 goes back 9 and ENDWH at 12 goes back
    // 12, both to the condition at 0, stored as 0xFFF7 and 0xFFF4.
    BYTES QCODE;
    // The depth is in bytes: an integer takes 2, a long 4, a float 8 and the address of a variable
    // 6. So x = 1 with a float x needs 6 + 8 = 14, and a float condition compared with zero needs
    // 16.
    int MAXSTACK; // -1: not checked
};

class StatementQCode : public testing::TestWithParam<QCODECASE> {};

TEST_P(StatementQCode, TranslatesToTheseBytes) {
    const QCODECASE& c = GetParam();
    MODULERUN run = TranslateModule(Module(c.HEAD, c.BODY));
    // A failed translation leaves no code to compare, so the test stops here and prints the
    // position where the translator gave up.
    ASSERT_EQ(run.RESULT, 0) << "line " << run.LINE << " column " << run.OFFSET;
    EXPECT_EQ(ProcQCode(run.OBJECT, 0), c.QCODE);
    // The check for -1 must come first, because the cast would turn it into a huge unsigned number
    // that no header can hold.
    if (c.MAXSTACK >= 0) {
        EXPECT_EQ(ProcHeader(run.OBJECT, 0).MAXSTACKSIZE, static_cast<unsigned>(c.MAXSTACK));
    }
}

// Externals are numbered from frame offset 0x12 in order of first use;
// a float procedure ends with the implicit return 76.
const QCODECASE QCODECASES[] = {
    // PRINT family
    {"PrintWithTrailingComma",
     "PROC t:",
     {"PRINT A;B,"},
     {0x0A, 0x12, 0, 0x8A, 0x0A, 0x14, 0, 0x8A, 0x90, 0x76},
     8},
    {"PrintOneItem", "PROC t:", {"PRINT A"}, {0x0A, 0x12, 0, 0x8A, 0x92, 0x76}, 8},
    {"PrintAlone", "PROC t:", {"PRINT"}, {0x92, 0x76}, 0},
    {"PrintTrailingSemicolon", "PROC t:", {"PRINT 1;"}, {0x4F, 1, 0x88, 0x76}, 2},
    {"GprintNeverEndsTheLine",
     "PROC t:",
     {"GPRINT A,1"},
     {0x0A, 0x12, 0, 0xD6, 0xD8, 0x4F, 1, 0xD4, 0x76},
     8},
    {"Lprint",
     "PROC t:",
     {"LPRINT 1,\"a\"", "LPRINT"},
     {0x4F, 1, 0x8C, 0x91, 0x2B, 1, 'a', 0x8F, 0x93, 0x93, 0x76},
     -1},
    {"PrintResetsTheStackAfterEachItem",
     "PROC t:",
     {"PRINT 1 + 2.5; 1"},
     Cat({{0x4F, 1, 0x7C, 0x2A}, Double(2.5), {0x4A, 0x8A, 0x4F, 1, 0x88, 0x92, 0x76}}),
     16},
    // RETURN
    {"ReturnAloneInIntegerProcedure", "PROC t%:", {"RETURN"}, {0x74}, 0},
    {"ReturnFloatInIntegerProcedure",
     "PROC t%:",
     {"RETURN 1.5"},
     Cat({{0x2A}, Double(1.5), {0x79, 0xC0}}),
     8},
    {"ReturnThenEmptyStatementGetsImplicitReturn",
     "PROC t$:",
     {"RETURN \"a\" :"},
     {0x2B, 1, 'a', 0xC0, 0x77},
     0},
    // TRAP and the field lists
    {"TrapOpen",
     "PROC t:",
     {"TRAP OPEN \"F\", A, x%, y$"},
     {0x2B, 1, 'F', 0xBC, 0xB4, 0, 0, 2, 'X', '%', 3, 2, 'Y', '$', 0xFF, 0x76},
     -1},
    {"CreateOnDeviceD",
     "PROC t:",
     {"CREATE \"F\",d,name,v&"},
     {0x2B, 1, 'F', 0xA5, 3, 2, 4, 'N', 'A', 'M', 'E', 1, 2, 'V', '&', 0xFF, 0x76},
     -1},
    {"TrapInputArrayElement",
     "PROC t:",
     {"TRAP INPUT c&(2)"},
     {0x4F, 2, 0x1D, 0x12, 0, 0xBC, 0x95, 0x76},
     -1},
    {"TrapExtendedOpcode", "PROC t:", {"TRAP CACHE OFF"}, {0xBC, 0xFF, 0x0E, 0, 0x76}, -1},
    // ON and OFF forms, OFF, ONERR, USE
    {"OnerrOff", "PROC t:", {"ONERR OFF"}, {0xB1, 0, 0, 0x76}, -1},
    {"OnOffWords",
     "PROC t:",
     {"ESCAPE ON : GVISIBLE OFF : LOCK ON"},
     {0xA9, 1, 0xC9, 0, 0xF1, 1, 0x76},
     -1},
    {"Gupdate",
     "PROC t:",
     {"GUPDATE : GUPDATE ON : GUPDATE OFF"},
     {0xE3, 0xFF, 0xE3, 1, 0xE3, 0, 0x76},
     -1},
    {"Off", "PROC t:", {"OFF : OFF 3"}, {0xB2, 0x4F, 3, 0xB3, 0x76}, -1},
    {"Cache",
     "PROC t:",
     {"CACHE ON : CACHE 1,2"},
     {0xFF, 0x0E, 1, 0x4F, 1, 0x4F, 2, 0xFF, 0x0E, 2, 0x76},
     -1},
    {"Use", "PROC t:", {"USE c"}, {0xBE, 2, 0x76}, -1},
    // counted forms
    {"CursorForms",
     "PROC t:",
     {"CURSOR ON", "CURSOR OFF", "CURSOR 1", "CURSOR 1,2,3,4", "CURSOR 1,2,3,4,5"},
     {0xA6, 1, 0xA6, 0, 0x4F, 1, 0xA6, 2, 0x4F, 1, 0x4F, 2, 0x4F, 3, 0x4F, 4,
      0xA6, 3, 0x4F, 1, 0x4F, 2, 0x4F, 3, 0x4F, 4, 0x4F, 5, 0xA6, 4, 0x76},
     10},
    {"ScreenForms",
     "PROC t:",
     {"SCREEN 1,2", "SCREEN 1,2,3,4"},
     {0x4F, 1, 0x4F, 2, 0xC3, 0x4F, 1, 0x4F, 2, 0x4F, 3, 0x4F, 4, 0xE7, 0x76},
     8},
    {"CountedWindowForms",
     "PROC t:",
     {"GSETWIN 1,2 : GSCROLL 1,2 : GBORDER 1 : GXBORDER 1,2,3,4"},
     {0x4F, 1, 0x4F, 2, 0xC8, 2, 0x4F, 1, 0x4F, 2, 0xE2, 2,    0x4F, 1,
      0xF4, 1, 0x4F, 1, 0x4F, 2, 0x4F, 3, 0x4F, 4, 0xFF, 0x10, 4,    0x76},
     -1},
    {"Gprintb",
     "PROC t:",
     {"GPRINTB \"s\",1,2"},
     {0x2B, 1, 's', 0x4F, 1, 0x4F, 2, 0xD9, 2, 0x76},
     -1},
    {"Mcard",
     "PROC t:",
     {"MCARD \"m\",\"a\",1,\"b\",2"},
     {0x2B, 1, 'm', 0x2B, 1, 'a', 0x4F, 1, 0x2B, 1, 'b', 0x4F, 2, 0xEB, 2, 0x76},
     -1},
    {"OptionalTrailingArguments",
     "PROC t:",
     {"BUSY OFF : BUSY \"x\" : BUSY \"x\",1,2", "STATUSWIN OFF : STATUSWIN ON : STATUSWIN ON,2",
      "GCLOCK OFF : GCLOCK ON,1,2,\"f\",3,4"},
     {0xF0, 0, 0x2B, 1, 'x',  0xF0, 1,    0x2B, 1,    'x',  0x4F, 1,   0x4F, 2,
      0xF0, 3, 0xEF, 0, 0xEF, 1,    0x4F, 2,    0xEF, 2,    0xF5, 0,   0x4F, 1,
      0x4F, 2, 0x2B, 1, 'f',  0x4F, 3,    0x4F, 4,    0xF5, 6,    0x76},
     -1},
    {"OptionalStringForms",
     "PROC t:",
     {"DINIT : DINIT \"t\" : DIAMINIT : DIAMINIT 1,\"a\",\"b\"",
      "GSAVEBIT \"f\" : GSAVEBIT \"f\",1,2 : GIPRINT \"x\" : GIPRINT \"x\",1"},
     {0xEC, 0,    0x2B, 1,    't', 0xEC, 1,    0xFF, 2,    0, 0x4F, 1,    0x2B, 1,    'a', 0x2B,
      1,    'b',  0xFF, 2,    3,   0x2B, 1,    'f',  0xC5, 0, 0x2B, 1,    'f',  0x4F, 1,   0x4F,
      2,    0xC5, 1,    0x2B, 1,   'x',  0xFC, 0,    0x2B, 1, 'x',  0x4F, 1,    0xFC, 1,   0x76},
     -1},
    // fixed lists and conversions of their arguments
    {"FixedLists",
     "PROC t:",
     {"CLS : BEEP 1,2 : GFILL 1,2,3 : GBUTTON \"a\",1,2,3,4 : COPY \"a\",\"b\""},
     {0xA2, 0x4F, 1, 0x4F, 2, 0xA0, 0x4F, 1,    0x4F, 2,    0x4F, 3,   0xDF, 0x2B, 1,   'a',  0x4F,
      1,    0x4F, 2, 0x4F, 3, 0x4F, 4,    0xFF, 0x0F, 0x2B, 1,    'a', 0x2B, 1,    'b', 0xA4, 0x76},
     -1},
    {"PokesAndRandomize",
     "PROC t:",
     {"POKEB 1,2 : POKEL 1,2 : POKEF 1.5,2 : RANDOMIZE 1"},
     Cat({{0x4F, 1, 0x4F, 2, 0x9C, 0x4F, 1, 0x4F, 2, 0x7B, 0x99, 0x2A},
          Double(1.5),
          {0x7F, 0x4F, 2, 0x7C, 0x9A, 0x4F, 1, 0x7B, 0xB9, 0x76}}),
     -1},
    // array-address statements
    {"ArrayAddresses",
     "PROC t:",
     {"GINFO a%() : GINFO #1 : IOWAITSTAT s%"},
     {0x4F, 1, 0x1C, 0x12, 0, 0x57, 0, 0xD0, 0x4F, 1, 0xD0, 0x0C, 0x14, 0, 0x57, 0, 0xE8, 0x76},
     -1},
    {"Secstodate",
     "PROC t:",
     {"SECSTODATE 1,a%,b%,c%,d%,e%,f%,#7"},
     {0x4F, 1,    0x7B, 0x0C, 0x12, 0,    0x57, 0,    0x0C, 0x14, 0,    0x57, 0,
      0x0C, 0x16, 0,    0x57, 0,    0x0C, 0x18, 0,    0x57, 0,    0x0C, 0x1A, 0,
      0x57, 0,    0x0C, 0x1C, 0,    0x57, 0,    0x4F, 7,    0xFB, 0x76},
     -1},
    // INPUT and EDIT
    {"InputEveryKind",
     "PROC t:",
     {"INPUT a% : INPUT b.x$ : INPUT m1 : EDIT s$"},
     {0x0C, 0x12, 0, 0x94, 0x2B, 2, 'X', '$', 0x27, 1, 0x97, 0xF7, 1, 0x96, 0x0F, 0x14, 0, 0xC2,
      0x76},
     -1},
    // sprites and dialogs
    {"Sprites",
     "PROC t:",
     {"APPENDSPRITE 1, b$()", "CHANGESPRITE 1,2,b$(),3,4"},
     {0x4F, 1, 0x4F, 1,    0x1F, 0x12, 0, 0xFF, 0x07, 0,    0x4F, 1, 0x4F, 2,
      0x4F, 1, 0x1F, 0x12, 0,    0x4F, 3, 0x4F, 4,    0xFF, 0x09, 1, 0x76},
     -1},
    {"DialogItems",
     "PROC t:",
     {"DTEXT \"a\",\"b\" : DTEXT \"a\",\"b\",1", "DCHOICE c%,\"a\",\"b\"", "DEDIT s$,\"p\"",
      "DEDIT s$,\"p\",3", "DFLOAT f,\"p\",1,2", "DBUTTONS \"a\",1,\"b\",2", "DPOSITION 1,2",
      "DTIME l&,\"t\",1,2,3 : DDATE l&,\"d\",1,2 : DLONG l&,\"n\",1,2",
      "DXINPUT s$,\"x\" : DFILE s$,\"f\",1"},
     Cat({{0x2B, 1,    'a',  0x2B, 1,    'b',  0xED, 0,    0,    0x2B, 1,    'a',  0x2B, 1,    'b',
           0x4F, 1,    0xED, 0,    1,    0x0C, 0x12, 0,    0x2B, 1,    'a',  0x2B, 1,    'b',  0xED,
           1,    0x0F, 0x14, 0,    0x2B, 1,    'p',  0xED, 6,    0x0F, 0x14, 0,    0x2B, 1,    'p',
           0x4F, 3,    0xED, 7,    0x0E, 0x16, 0,    0x2B, 1,    'p',  0x4F, 1,    0x7C, 0x4F, 2,
           0x7C, 0xED, 3,    0x2B, 1,    'a',  0x4F, 1,    0x2B, 1,    'b',  0x4F, 2,    0xED, 0x0A,
           2,    0x4F, 1,    0x4F, 2,    0xED, 0x0B, 0x0D, 0x18, 0,    0x2B, 1,    't',  0x4F, 1,
           0x4F, 2,    0x7B, 0x4F, 3,    0x7B, 0xED, 4,    0x0D, 0x18, 0,    0x2B, 1,    'd',  0x4F,
           1,    0x7B, 0x4F, 2,    0x7B, 0xED, 5,    0x0D, 0x18, 0,    0x2B, 1,    'n',  0x4F, 1,
           0x7B, 0x4F, 2,    0x7B, 0xED, 2,    0x0F, 0x14, 0,    0x2B, 1,    'x',  0xED, 8,    0x0F,
           0x14, 0,    0x2B, 1,    'f',  0x4F, 1,    0xED, 9,    0x76}}),
     -1},
    // labels and jumps
    {"GotoBackwardsAndForwards",
     "PROC t:",
     {"L1::", "PRINT 1", "GOTO L1", "GOTO L2::", "L2::"},
     {0x4F, 1, 0x88, 0x92, 0xBF, 0xFC, 0xFF, 0xBF, 3, 0, 0x76},
     -1},
    {"GotoTenBytesBack",
     "PROC t:",
     {"L::", "AT 1,2 : AT 3,4", "GOTO L"},
     {0x4F, 1, 0x4F, 2, 0x9E, 0x4F, 3, 0x4F, 4, 0x9E, 0xBF, 0xF6, 0xFF, 0x76},
     -1},
    {"OnerrLabel", "PROC t:", {"ONERR e", "e:: PRINT"}, {0xB1, 3, 0, 0x92, 0x76}, -1},
    {"Vector",
     "PROC t:",
     {"VECTOR I%", "", "A,B", "C::", "ENDV", "A::", "B::", "C::"},
     {0x08, 0x12, 0, 0xAB, 3, 0, 9, 0, 9, 0, 9, 0, 0x76},
     -1},
    // assignments and calls as statements
    {"AssignLocalFloat",
     "PROC t:",
     {"LOCAL x", "x = 1"},
     {0x06, 0x12, 0, 0x4F, 1, 0x7C, 0x86, 0x76},
     14},
    {"ProcedureCallStatement", "PROC t:", {"P:"}, {0x53, 0x12, 0, 0x82, 0x76}, 8},
    {"MemoryAssignment", "PROC t:", {"M3 = 2"}, {0xF7, 3, 0x4F, 2, 0x7C, 0x86, 0x76}, 14},
    {"FunctionAsStatement", "PROC t:", {"KEY"}, {0x57, 0x13, 0x80, 0x76}, -1},
    {"LabelAndStatementOnOneLine", "PROC t:", {"L:: PRINT 1"}, {0x4F, 1, 0x88, 0x92, 0x76}, -1},
    // structures
    {"IfWithoutBody", "PROC t:", {"IF A% : ENDIF"}, {0x08, 0x12, 0, 0x5B, 3, 0, 0x76}, 2},
    {"IfElseifElse",
     "PROC t:",
     {"IF A%", "PRINT 1", "ELSEIF B%", "PRINT 2", "ELSE", "PRINT 3", "ENDIF"},
     {0x08, 0x12, 0, 0x5B, 0x0A, 0,    0x4F, 1,    0x88, 0x92, 0xBF, 0x14, 0,    0x08, 0x14, 0,
      0x5B, 0x0A, 0, 0x4F, 2,    0x88, 0x92, 0xBF, 0x07, 0,    0x4F, 3,    0x88, 0x92, 0x76},
     -1},
    {"IfElse",
     "PROC t:",
     {"IF A%", "PRINT", "ELSE PRINT", "ENDIF"},
     {0x08, 0x12, 0, 0x5B, 7, 0, 0x92, 0xBF, 4, 0, 0x92, 0x76},
     -1},
    {"WhileWithBreakAndContinue",
     "PROC t:",
     {"WHILE A%", "BREAK", "CONTINUE", "ENDWH"},
     {0x08, 0x12, 0, 0x5B, 0x0C, 0, 0xBF, 9, 0, 0xBF, 0xF7, 0xFF, 0xBF, 0xF4, 0xFF, 0x76},
     -1},
    {"DoUntilLongCondition",
     "PROC t:",
     {"DO", "PRINT", "UNTIL X&"},
     {0x92, 0x09, 0x12, 0, 0x29, 0, 0, 0, 0, 0x45, 0x5B, 0xF6, 0xFF, 0x76},
     8},
    {"FloatCondition",
     "PROC t:",
     {"IF X : ENDIF"},
     Cat({{0x0A, 0x12, 0, 0x2A}, Zeros(8), {0x46, 0x5B, 3, 0, 0x76}}),
     16},
    {"ContinueInDoAndBreakInIfInWhile",
     "PROC t:",
     {"DO : PRINT : CONTINUE : UNTIL 0", "WHILE 0 : IF 1 : BREAK : ENDIF : ENDWH"},
     {0x92, 0xBF, 3, 0,    0x4F, 0, 0x5B, 0xFA, 0xFF, 0x4F, 0,    0x5B, 0x0E,
      0,    0x4F, 1, 0x5B, 6,    0, 0xBF, 6,    0,    0xBF, 0xF3, 0xFF, 0x76},
     -1},
    {"TwoIfsInOneProcedure",
     "PROC t:",
     {"IF 1", "PRINT", "ENDIF", "IF 2", "PRINT", "ENDIF"},
     {0x4F, 1, 0x5B, 4, 0, 0x92, 0x4F, 2, 0x5B, 4, 0, 0x92, 0x76},
     -1},
    {"EightNestedStructures",
     "PROC t:",
     {"IF 1 : IF 1 : IF 1 : IF 1 : WHILE 1 : DO : IF 1 : WHILE 1",
      "ENDWH : ENDIF : UNTIL 1 : ENDWH : ENDIF : ENDIF : ENDIF : ENDIF"},
     {0x4F, 1,    0x5B, 0x2C, 0,    0x4F, 1,    0x5B, 0x27, 0,    0x4F, 1,
      0x5B, 0x22, 0,    0x4F, 1,    0x5B, 0x1D, 0,    0x4F, 1,    0x5B, 0x18,
      0,    0x4F, 1,    0x5B, 0x0B, 0,    0x4F, 1,    0x5B, 6,    0,    0xBF,
      0xFB, 0xFF, 0x4F, 1,    0x5B, 0xF1, 0xFF, 0xBF, 0xE9, 0xFF, 0x76},
     -1},
};

// The generator hands the NAME of the row to GoogleTest in place of a running number, so a failing
// row can be found, or run alone, by its name.
INSTANTIATE_TEST_SUITE_P(Statements, StatementQCode, testing::ValuesIn(QCODECASES),
                         [](const testing::TestParamInfo<QCODECASE>& i) { return i.param.NAME; });

// ------------------------------------------------------- fixed lists
// Every statement with a fixed argument list, given simple arguments:
// i an integer 1, l and f the integer 1 converted, w the word 1, s the
// string "a", a the address #1. The code is the arguments, then the opcode.
struct FIXEDCASE {
    const char* KEYWORD;
    // One letter stands for one argument, in source order. GPEEKLINE with "iiiai" becomes
    // GPEEKLINE 1,1,1,#1,1, and an empty string gives the bare keyword.
    const char* ARGS;
    // This is one byte, or two for the extended statements, where 0xFF comes first and the number
    // of the statement second.
    BYTES OPCODE;
};

// A new statement with a fixed list needs just a row here. Statements whose opcode or trailing
// count depends on the number of arguments do not fit this scheme and are covered by the cases
// above.
const FIXEDCASE FIXEDCASES[] = {
    {"APPEND", "", {0x9D}},
    {"BACK", "", {0x9F}},
    {"CLOSE", "", {0xA1}},
    {"CLS", "", {0xA2}},
    {"ERASE", "", {0xA8}},
    {"FIRST", "", {0xAA}},
    {"LAST", "", {0xAC}},
    {"LCLOSE", "", {0xAD}},
    {"NEXT", "", {0xB0}},
    {"STOP", "", {0xBB}},
    {"UPDATE", "", {0xBD}},
    {"IOSIGNAL", "", {0xB7}},
    {"GCLS", "", {0xD1}},
    {"IOYIELD", "", {0xE9}},
    {"MINIT", "", {0xEA}},
    {"CACHETIDY", "", {0xFF, 0x13}},
    {"PAUSE", "i", {0xB5}},
    {"POSITION", "i", {0xB6}},
    {"RAISE", "i", {0xB8}},
    {"GCLOSE", "i", {0xC6}},
    {"GUSE", "i", {0xC7}},
    {"GFONT", "i", {0xCA}},
    {"GUNLOADFONT", "i", {0xCB}},
    {"GGMODE", "i", {0xCC}},
    {"GTMODE", "i", {0xCD}},
    {"GSTYLE", "i", {0xCE}},
    {"DIAMPOS", "i", {0xFF, 0x03}},
    {"STYLE", "i", {0xFF, 0x05}},
    {"FREEALLOC", "i", {0xFF, 0x0C}},
    {"LINKLIB", "i", {0xFF, 0x0D}},
    {"CACHEHDR", "i", {0xFF, 0x15}},
    {"GGREY", "i", {0xFF, 0x00}},
    {"DEFAULTWIN", "i", {0xFF, 0x01}},
    {"USESPRITE", "i", {0xFF, 0x06}},
    {"CLOSESPRITE", "i", {0xFF, 0x0B}},
    {"AT", "ii", {0x9E}},
    {"BEEP", "ii", {0xA0}},
    {"GORDER", "ii", {0xCF}},
    {"GAT", "ii", {0xD2}},
    {"GMOVE", "ii", {0xD3}},
    {"GLINEBY", "ii", {0xDA}},
    {"GBOX", "ii", {0xDB}},
    {"GLINETO", "ii", {0xE5}},
    {"GINVERT", "ii", {0xF2}},
    {"FONT", "ii", {0xFF, 0x04}},
    {"CACHEREC", "ii", {0xFF, 0x16}},
    {"DRAWSPRITE", "ii", {0xFF, 0x08}},
    {"POSSPRITE", "ii", {0xFF, 0x0A}},
    {"GFILL", "iii", {0xDF}},
    {"GPATT", "iiii", {0xE0}},
    {"GDRAWOBJECT", "iiii", {0xFF, 0x11}},
    {"GCOPY", "iiiiii", {0xE1}},
    {"GBUTTON", "siiii", {0xFF, 0x0F}},
    {"DELETE", "s", {0xA7}},
    {"LOADM", "s", {0xAE}},
    {"LOPEN", "s", {0xAF}},
    {"UNLOADM", "s", {0xC1}},
    {"SETNAME", "s", {0xEE}},
    {"MKDIR", "s", {0xF8}},
    {"RMDIR", "s", {0xF9}},
    {"SETPATH", "s", {0xFA}},
    {"COMPRESS", "ss", {0xA3}},
    {"COPY", "ss", {0xA4}},
    {"RENAME", "ss", {0xBA}},
    {"GXPRINT", "si", {0xF3}},
    {"POKEB", "wi", {0x9C}},
    {"POKEW", "wi", {0x98}},
    {"POKEL", "wl", {0x99}},
    {"POKEF", "wf", {0x9A}},
    {"POKE$", "ws", {0x9B}},
    {"RANDOMIZE", "l", {0xB9}},
    {"GINFO", "a", {0xD0}},
    {"GPOLY", "a", {0xDE}},
    {"GETEVENT", "a", {0xE4}},
    {"VEBINFO", "a", {0xFF, 0x12}},
    {"SCREENINFO", "a", {0xFF, 0x14}},
    {"GPEEKLINE", "iiiai", {0xE6}},
    {"IOWAITSTAT", "a", {0xE8}},
};

// Source text and expected code are built side by side from the same letters. POKEL with "wl"
// gives the text POKEL 1,1 and the bytes 4F 1, 4F 1 7B, then the opcode 99 and the return 76.
TEST(FixedLists, EveryStatementTakesItsArguments) {
    for (const FIXEDCASE& c : FIXEDCASES) {
        std::string text = c.KEYWORD;
        BYTES expected;
        for (const char* p = c.ARGS; *p != 0; ++p) {
            // The first argument is set off from the keyword by a blank and later ones by a comma;
            // with no arguments the loop does not run and the keyword stands alone.
            text += p == c.ARGS ? " " : ",";
            BYTES code;
            switch (*p) {
            case 's':
                text += "\"a\"";
                code = {0x2B, 1, 'a'};
                break;
            case 'a':
                // With # the number itself is the address, so the code is a plain integer. Taking
                // the address of a real array gives different bytes, as the ArrayAddresses case
                // shows.
                text += "#1";
                code = {0x4F, 1};
                break;
            case 'l':
                text += "1";
                // The source text is the same 1 as for an integer. The extra 0x7B, or 0x7C for a
                // float, is the conversion that the statement's argument type calls for.
                code = {0x4F, 1, 0x7B};
                break;
            case 'f':
                text += "1";
                code = {0x4F, 1, 0x7C};
                break;
            // The letters i and w both end up here, since a constant 1 needs no conversion for
            // either.
            default:
                text += "1";
                code = {0x4F, 1};
                break;
            }
            expected.insert(expected.end(), code.begin(), code.end());
        }
        expected.insert(expected.end(), c.OPCODE.begin(), c.OPCODE.end());
        // The procedure is t:, a float one, and its ENDP adds this return behind the statement.
        expected.push_back(0x76);
        MODULERUN run = TranslateModule(Module("PROC t:", {text}));
        // A row that fails to translate ends the whole loop, so the rows behind it are not tried
        // until it passes.
        ASSERT_EQ(run.RESULT, 0) << text;
        EXPECT_EQ(ProcQCode(run.OBJECT, 0), expected) << text;
    }
}

// ------------------------------------------------------------ error cases
struct ERRORCASE {
    // This serves as the test's name too, so letters and digits only, and no two rows alike.
    const char* NAME;
    LINES BODY; // inside PROC t:
    int ERROR;
    unsigned LINE; // 1-based, PROC t: is line 1
    // Columns count from 0, and the column may be the end of the line: CURSOR 1,2,3 is 12
    // characters long and its error is at 12.
    unsigned COLUMN;
};

class StatementError : public testing::TestWithParam<ERRORCASE> {};

// Position and result are checked together, because a translator that reports the right error at
// the wrong token would send the user to the wrong place in the source.
TEST_P(StatementError, StopsAtTheToken) {
    const ERRORCASE& c = GetParam();
    MODULERUN run = TranslateModule(Module("PROC t:", c.BODY));
    EXPECT_EQ(run.RESULT, c.ERROR);
    EXPECT_EQ(run.LINE, c.LINE);
    EXPECT_EQ(run.OFFSET, c.COLUMN);
    // An error in a procedure body must not leave a partly written object file.
    EXPECT_FALSE(run.FILEEXISTS);
}

// The A behind the file name is the device and not a field, so the list has n fields, F1 to Fn.
// FieldList(2) gives CREATE "f",A,F1,F2.
std::string FieldList(unsigned n) {
    std::string s = "CREATE \"f\",A";
    for (unsigned i = 1; i <= n; ++i)
        s += ",F" + std::to_string(i);
    return s;
}

// The result is n times the same label, 64 giving a line of 127 characters. The loop starts at 1
// because the first a is already there.
std::string VectorLabels(unsigned n) {
    std::string s = "a";
    for (unsigned i = 1; i < n; ++i)
        s += ",a";
    return s;
}

const ERRORCASE ERRORCASES[] = {
    {"TrapBeforeUntrappableKeyword", {"TRAP PRINT"}, ESYNTAX, 2, 5},
    {"TrapBeforeNoKeyword", {"TRAP x = 1"}, ESYNTAX, 2, 5},
    {"CursorWithThreeIntegers", {"CURSOR 1,2,3"}, ESYNTAX, 2, 12},
    {"ScreenWithThreeIntegers", {"SCREEN 1,2,3"}, ESYNTAX, 2, 12},
    {"GborderWithTwoIntegers", {"GBORDER 1,2"}, ESYNTAX, 2, 11},
    {"BusyArgumentBeyondLongestForm", {"BUSY \"x\",1,2,3"}, ESYNTAX, 2, 12},
    {"GupdateWithNumber", {"GUPDATE 3"}, ESYNTAX, 2, 8},
    {"MissingComma", {"BEEP 1;2"}, ECOMMA, 2, 6},
    {"FixedListTooLong", {"DELETE \"a\",\"b\""}, ESYNTAX, 2, 10},
    {"PrintStartingWithSeparator", {"PRINT ;"}, ESYNTAX, 2, 6},
    {"FieldListOf33",
     {FieldList(33)},
     EFIELDLIST,
     2,
     static_cast<unsigned>(FieldList(32).size() + 1)},
    {"FieldRepeated", {"OPEN \"f\",A,a,b,a"}, EDUPLICATE, 2, 15},
    {"FieldNotAPlainName", {"OPENR \"f\",A,a%(1)"}, EBADFIELD, 2, 12},
    {"BadDevice", {"USE E"}, EBADDEVICE, 2, 4},
    {"GotoNumber", {"GOTO 1"}, ELABELMISSING, 2, 5},
    {"GotoUndefinedLabel", {"GOTO nowhere"}, ELABELMISSING, 2, 5},
    {"VectorWithoutLabel", {"VECTOR 1", "ENDV"}, ELABELMISSING, 3, 0},
    {"VectorCommaAtLineEnd", {"VECTOR 1", "a,", "ENDV", "a::"}, ELABELMISSING, 3, 2},
    {"Vector257Labels",
     {"VECTOR 1", VectorLabels(64), VectorLabels(64), VectorLabels(64), VectorLabels(64), "x",
      "ENDV", "a::"},
     ESYNTAX,
     7,
     0},
    {"BreakOutsideLoop", {"BREAK"}, ESTRUCTURE, 2, 0},
    {"ContinueInIfOutsideLoop", {"IF 1 : CONTINUE : ENDIF"}, ESTRUCTURE, 2, 7},
    {"WhileClosedByUntil", {"WHILE 1", "UNTIL 1"}, ESTRUCTURE, 3, 0},
    {"ElseAfterElse", {"IF 1", "ELSE", "ELSE", "ENDIF"}, ESTRUCTURE, 4, 0},
    {"DoClosedByEndp", {"DO"}, ESTRUCTURE, 3, 0},
    {"IfConditionNotEnded", {"IF 1 PRINT"}, ESYNTAX, 2, 5},
    {"StringCondition", {"WHILE \"s\" : ENDWH"}, ETYPEMISMATCH, 2, 10},
    {"NineNestedStructures",
     {"IF 1 : IF 1 : IF 1 : IF 1 : WHILE 1 : DO : IF 1 : WHILE 1 : DO"},
     ENESTING,
     2,
     60},
    {"ConstantAsStatement", {"3 = 4"}, ESYNTAX, 2, 0},
    {"AssignmentWithoutEquals", {"a b"}, ESYNTAX, 2, 2},
    {"EditOfNumber", {"EDIT m1"}, ESYNTAX, 2, 5},
    {"InputOfConstant", {"INPUT 1"}, ESYNTAX, 2, 6},
    {"DialogVariableOfWrongType", {"DLONG c%,\"a\",1,2"}, ETYPEMISMATCH, 2, 6},
    {"SpriteArrayWithSubscript", {"APPENDSPRITE 1, b$(1)"}, ESYNTAX, 2, 19},
    {"SpriteArrayNotString", {"APPENDSPRITE 1, b%()"}, ETYPEMISMATCH, 2, 16},
    {"GinfoOfFloatArray", {"GINFO a()"}, ESYNTAX, 2, 6},
    {"OnOffExpected", {"ESCAPE 1"}, ESYNTAX, 2, 7},
};

// These rows run as a suite with the prefix Statements/, which keeps them apart from the plain
// test of the same suite name below.
INSTANTIATE_TEST_SUITE_P(Statements, StatementError, testing::ValuesIn(ERRORCASES),
                         [](const testing::TestParamInfo<ERRORCASE>& i) { return i.param.NAME; });

// A module ending right after WHILE: the end of the source inside a structure.
TEST(StatementError, EndOfSourceInsideStructure) {
    // The lines are given directly, without Module, because an added ENDP would change the error:
    // a structure still open at ENDP is ESTRUCTURE, as in DoClosedByEndp, while here the source
    // itself runs out.
    MODULERUN run = TranslateModule({"PROC t:", "WHILE 1"});
    EXPECT_EQ(run.RESULT, EUNEXPECTEDEOF);
}

TEST(FieldList, ThirtyTwoFieldsAreStored) {
    // 32 is the most a list may hold; the row FieldListOf33 above tests the other side of the
    // limit.
    MODULERUN run = TranslateModule(Module("PROC t:", {FieldList(32)}));
    ASSERT_EQ(run.RESULT, 0);
    // The code starts with the file name as a string constant, then the opcode of CREATE and 0 for
    // device A.
    BYTES expected{0x2B, 1, 'f', 0xA5, 0};
    for (unsigned i = 1; i <= 32; ++i) {
        std::string name = "F" + std::to_string(i);
        // The byte in front of a field's name is its type. F1 to F32 have no suffix, so they are
        // floats, type 2.
        expected.push_back(2);
        BYTES counted = Counted(name);
        expected.insert(expected.end(), counted.begin(), counted.end());
    }
    // 0xFF ends the field list where another type byte would stand; the return of the procedure
    // comes after it.
    expected.push_back(0xFF);
    expected.push_back(0x76);
    EXPECT_EQ(ProcQCode(run.OBJECT, 0), expected);
}

// Both passes generate the same labels: a second translation gives the
// same object file.
TEST(Structures, TranslatingTwiceGivesTheSameFile) {
    // The body has jumps in both directions, from BREAK and CONTINUE inside an IF to the loop
    // around it. If anything were left over from the first run, such as label numbers, their
    // distances would be likely to differ in the second.
    LINES lines = Module("PROC t:", {"DO", "IF A% : BREAK : ELSE CONTINUE : ENDIF", "UNTIL B&"});
    MODULERUN first = TranslateModule(lines);
    MODULERUN second = TranslateModule(lines);
    // Two failed runs could compare equal with nothing in them, so the first has to have succeeded
    // for the comparison to mean anything.
    ASSERT_EQ(first.RESULT, 0);
    EXPECT_EQ(first.OBJECT, second.OBJECT);
}

// ------------------------------------------------------- calculator mode
// An owner that also answers message 4: RATE is 0.5, every other name
// stays a name.
int CALCULATORNAME(void*, K_ARG value, K_ARG, K_ARG) {
    // The argument points to the value of a token: the name is read from it and, for RATE, the
    // number is written back to the same place.
    auto* v = K_FROMARG<decltype(TOKEN::VALUE)*>(value);
    // The comparison is exact and in capitals. Returning 1 leaves the token a name, and the row
    // for X shows what follows when that name is a variable: EBADIDENTIFIER.
    if (std::strcmp(reinterpret_cast<const char*>(v->STRING), "RATE") != 0)
        return 1;
    v->DOUBLEVAL = 0.5;
    // With 0 the token counts as a number, so RATE*2 gives the same code as 0.5*2, with the value
    // built in and no reference to the name.
    return 0;
}

const K_CLASS* CALCULATOROWNER() {
    // The slots and the class are static because the returned pointer is stored in an object and
    // used after this function has returned.
    static const K_METHOD slots[] = {CALCULATORNAME};
    // The test owner's class is the parent here, so messages without a method of their own in this
    // class are left to it. The object size is the parent's as well, and that is what allows the
    // class to be exchanged in an object that already exists.
    static const K_CLASS c = {
        2, VELTESTOWNER::CLASS(), sizeof(VELTESTOBJECT), 4, K_SIGNATURE, 1, 0, slots};
    return &c;
}

struct CALCRUN {
    int RESULT;
    unsigned OFFSET;
    BYTES QCODE; // the first `want` bytes of the buffer handed over
};

CALCRUN TranslateExpression(const char* text, std::size_t want) {
    VELTESTOWNER owner({});
    auto* object = static_cast<VELTESTOBJECT*>(owner.Object());
    // The class pointer is replaced in the finished object, before the message is sent, so that
    // the owner answers name queries during the translation. The object's data stays as the
    // constructor left it.
    object->OBJ.TRLT.PC = CALCULATOROWNER();
    OT_EXPARGS args{0, text, 0, nullptr};
    CALCRUN run{};
    run.RESULT = K_SEND(owner.Object(), VMEXPRESSION, &args);
    run.OFFSET = args.OFFSET;
    // After an error QCODE in the result stays empty, which is what the error rows of the table
    // expect.
    if (run.RESULT == 0 && args.QCODE != nullptr) {
        // The buffer may be longer than the code in it, so its length is only required to reach
        // want, and bytes behind that are not compared.
        EXPECT_GE(K_ALEN(args.QCODE), want);
        run.QCODE.assign(args.QCODE, args.QCODE + want);
        // A successful translation hands the buffer over to the caller, who has to free it; the
        // bytes were copied out just before.
        K_FREE(args.QCODE);
    }
    return run;
}

struct CALCCASE {
    const char* NAME;
    const char* TEXT;
    int RESULT;
    unsigned OFFSET; // the table size on success, the error column otherwise
    // The buffer starts with a word for the size of the table of called procedures, then the
    // table, then the code, which ends in 0xC0. For Q%:+P:(1) the table has 4 bytes for Q% and 3
    // for P, so the size is 7 and the calls refer to 0 and 4.
    BYTES QCODE;
};

class Calculator : public testing::TestWithParam<CALCCASE> {};

TEST_P(Calculator, TranslatesExpression) {
    const CALCCASE& c = GetParam();
    // The expected length serves as the number of bytes to fetch, so for an error row nothing is
    // asked for.
    CALCRUN run = TranslateExpression(c.TEXT, c.QCODE.size());
    EXPECT_EQ(run.RESULT, c.RESULT);
    EXPECT_EQ(run.OFFSET, c.OFFSET);
    EXPECT_EQ(run.QCODE, c.QCODE);
}

// Decimal numbers are floats from the start, so 1+2 holds two eight-byte constants and no
// conversion. $10 stays an integer and is converted by 0x7C at the end. A colon does not end an
// expression here, so 1+2: fails at offset 3, while REM does.
const CALCCASE CALCCASES[] = {
    {"NumbersAreFloats", "1+2", 0, 0,
     Cat({{0, 0, 0x2A}, Double(1), {0x2A}, Double(2), {0x4A, 0xC0}})},
    {"Memory", "M1*2", 0, 0, Cat({{0, 0, 0xF6, 1, 0x2A}, Double(2), {0x52, 0xC0}})},
    {"ProcedureTable", "P:(3)", 0, 3,
     Cat({{3, 0, 1, 'P', 1, 0x2A}, Double(3), {0x4F, 2, 0x53, 0, 0, 0xC0}})},
    {"TwoProcedures", "Q%:+P:(1)", 0, 7,
     Cat({{7, 0, 2, 'Q', '%', 0, 1, 'P', 1, 0x53, 0, 0, 0x7C, 0x2A},
          Double(1),
          {0x4F, 2, 0x53, 4, 0, 0x4A, 0xC0}})},
    {"HexadecimalKeepsItsType", "$10", 0, 0, {0, 0, 0x4F, 0x10, 0x7C, 0xC0}},
    {"NameAnsweredByTheOwner", "RATE*2", 0, 0,
     Cat({{0, 0, 0x2A}, Double(0.5), {0x2A}, Double(2), {0x52, 0xC0}})},
    {"RemEndsTheText", "1 REM rest", 0, 0, Cat({{0, 0, 0x2A}, Double(1), {0xC0}})},
    {"ColonAfterExpression", "1+2:", ESYNTAX, 3, {}},
    {"VariableUnknownToTheOwner", "X", EBADIDENTIFIER, 0, {}},
};

INSTANTIATE_TEST_SUITE_P(Statements, Calculator, testing::ValuesIn(CALCCASES),
                         [](const testing::TestParamInfo<CALCCASE>& i) { return i.param.NAME; });

} // namespace

// Expressions, statements and structures in paths the module tests leave
// open: conversions inserted behind a long or into two waiting operators at
// once, TRAP before statements that change their opcode or carry operand
// bytes, the bounds of the counted lists, and where errors stop.
namespace paths {
namespace {

using LINES = std::vector<std::string>;

LINES InProcedure(const LINES& body) {
    LINES lines{"PROC t:"};
    lines.insert(lines.end(), body.begin(), body.end());
    lines.push_back("ENDP");
    return lines;
}

// The eight bytes of the double 2.5 (0x4004000000000000).
const BYTES TWOANDAHALF = {0, 0, 0, 0, 0, 0, 0x04, 0x40};

struct CODECASE {
    LINES BODY;
    BYTES QCODE; // externals from frame offset 0x12, then the implicit return 76
    // There is no value for leaving this out, unlike in the cases above: the depth is compared for
    // each row.
    unsigned MAXSTACK;
};

TEST(LanguagePaths, QCodeAndStackDepth) {
    // In the first row 70000 is 0x11170, stored as 70 11 1 0. In the TRAP rows 0xBC goes directly
    // in front of the statement's opcode, behind its operands: TRAP INPUT M1 has the address F7 1
    // first. In the last row the table distance counts from the opcode 0xAB at 2: one opcode byte,
    // a count word and one entry make 5, which leads to the return at 7.
    const CODECASE cases[] = {
        // +% behind a long: 7D goes in after the long's code, 7C after the integer.
        {{"x = 70000 + 1 %"},
         {0x0E, 0x12, 0, 0x29, 0x70, 0x11, 1, 0, 0x7D, 0x4F, 1, 0x7C, 0x6E, 0x86, 0x76},
         22},
        // Both waiting operators get a conversion, the inner one first.
        {{"x = 1 + 2 * 2.5"},
         Cat({{0x0E, 0x12, 0, 0x4F, 1, 0x7C, 0x4F, 2, 0x7C, 0x2A},
              TWOANDAHALF,
              {0x52, 0x4A, 0x86, 0x76}}),
         24},
        // A bracket closed before % leaves + waiting: +%.
        {{"x = G + (G) %"}, {0x0E, 0x12, 0, 0x0A, 0x14, 0, 0x0A, 0x14, 0, 0x6E, 0x86, 0x76}, 22},
        // 2 ** -(3 ** 2)
        {{"x = 2 ** -3 ** 2"},
         {0x0E, 0x12, 0, 0x4F, 2, 0x4F, 3, 0x4F, 2, 0x58, 0x68, 0x58, 0x7C, 0x86, 0x76},
         14},
        // 32768 is a long, negated as a long, then narrowed.
        {{"x% = -32768"}, {0x0C, 0x12, 0, 0x29, 0, 0x80, 0, 0, 0x69, 0x78, 0x84, 0x76}, 10},
        // TRAP before a statement with a device byte, and before INPUT of a memory.
        {{"TRAP USE A"}, {0xBC, 0xBE, 0, 0x76}, 0},
        {{"TRAP INPUT M1"}, {0xF7, 1, 0xBC, 0x96, 0x76}, 6},
        // The VECTOR index line may go on with labels after its colon.
        {{"VECTOR 1 : a", "ENDV", "a::"}, {0x4F, 1, 0xAB, 1, 0, 5, 0, 0x76}, 2},
    };
    for (const CODECASE& c : cases) {
        MODULERUN run = TranslateModule(InProcedure(c.BODY));
        // The body and the position are printed because these rows have no names to tell them
        // apart.
        ASSERT_EQ(run.RESULT, 0) << c.BODY[0] << " at " << run.LINE << ":" << run.OFFSET;
        EXPECT_EQ(ProcQCode(run.OBJECT, 0), c.QCODE) << c.BODY[0];
        EXPECT_EQ(ProcHeader(run.OBJECT, 0).MAXSTACKSIZE, c.MAXSTACK) << c.BODY[0];
    }
}

struct STOPCASE {
    // The text goes in as a single source line, so columns are positions in this string, counted
    // from 0.
    const char* LINE; // the only statement of the procedure (line 2)
    int ERROR;
    unsigned COLUMN;
};

TEST(LanguagePaths, ErrorsStopAtTheirToken) {
    // The number of items in DBUTTONS and GPRINTB is judged after the list has been read to its
    // end: with four pairs the column is 32, the length of the line, and with six integers 23. The
    // wrong type in x% = "a" likewise shows up at 8, behind the string.
    const STOPCASE cases[] = {
        {"MCARD \"m\"", ESYNTAX, 9},                               // no pair at all
        {"DBUTTONS \"a\",1,\"b\",2,\"c\",3,\"d\",4", ESYNTAX, 32}, // four pairs
        {"GPRINTB \"s\",1,2,3,4,5,6", ESYNTAX, 23},                // six integers
        {"x% = \"a\"", ETYPEMISMATCH, 8},    // the conversion, at the token after it
        {"PRINT 1)", ESYNTAX, 7},            // a print item followed by neither separator
        {"PRINT 1,;", ESYNTAX, 8},           // an empty item after a comma
        {"x = (G + G) %", ESYNTAX, 12},      // % with nothing waiting
        {"x = @(\"N\") REM c", ESYNTAX, 11}, // the colon of a call by name, not a REM
    };
    for (const STOPCASE& c : cases) {
        // Mode 2 only checks, so this also shows that errors in a statement are found, and at the
        // same position, without an object file being produced.
        MODULERUN run = TranslateModule(InProcedure({c.LINE}), 2);
        EXPECT_EQ(run.RESULT, c.ERROR) << c.LINE;
        EXPECT_EQ(run.LINE, 2u) << c.LINE;
        EXPECT_EQ(run.OFFSET, c.COLUMN) << c.LINE;
    }
}

} // namespace
} // namespace paths
