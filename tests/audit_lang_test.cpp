// Expressions, statements and structures in paths the module tests leave
// open: conversions inserted behind a long or into two waiting operators at
// once, TRAP before statements that change their opcode or carry operand
// bytes, the bounds of the counted lists, and where errors stop.
#include "support/VELTEST.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    unsigned MAXSTACK;
};

TEST(AuditLanguage, QCodeAndStackDepth) {
    const CODECASE cases[] = {
        // +% behind a long: 7D goes in after the long's code, 7C after the integer.
        {{"x = 70000 + 1 %"},
         {0x0E, 0x12, 0, 0x29, 0x70, 0x11, 1, 0, 0x7D, 0x4F, 1, 0x7C, 0x6E, 0x86, 0x76},
         22},
        // Both waiting operators get a conversion, the inner one first.
        {{"x = 1 + 2 * 2.5"},
         Cat({{0x0E, 0x12, 0, 0x4F, 1, 0x7C, 0x4F, 2, 0x7C, 0x2A}, TWOANDAHALF,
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
        ASSERT_EQ(run.RESULT, 0) << c.BODY[0] << " at " << run.LINE << ":" << run.OFFSET;
        EXPECT_EQ(ProcQCode(run.OBJECT, 0), c.QCODE) << c.BODY[0];
        EXPECT_EQ(ProcHeader(run.OBJECT, 0).MAXSTACKSIZE, c.MAXSTACK) << c.BODY[0];
    }
}

struct STOPCASE {
    const char* LINE; // the only statement of the procedure (line 2)
    int ERROR;
    unsigned COLUMN;
};

TEST(AuditLanguage, ErrorsStopAtTheirToken) {
    const STOPCASE cases[] = {
        {"MCARD \"m\"", ESYNTAX, 9},                            // no pair at all
        {"DBUTTONS \"a\",1,\"b\",2,\"c\",3,\"d\",4", ESYNTAX, 32}, // four pairs
        {"GPRINTB \"s\",1,2,3,4,5,6", ESYNTAX, 23},              // six integers
        {"x% = \"a\"", ETYPEMISMATCH, 8},    // the conversion, at the token after it
        {"PRINT 1)", ESYNTAX, 7},            // a print item followed by neither separator
        {"PRINT 1,;", ESYNTAX, 8},           // an empty item after a comma
        {"x = (G + G) %", ESYNTAX, 12},      // % with nothing waiting
        {"x = @(\"N\") REM c", ESYNTAX, 11}, // the colon of a call by name, not a REM
    };
    for (const STOPCASE& c : cases) {
        MODULERUN run = TranslateModule(InProcedure({c.LINE}), 2);
        EXPECT_EQ(run.RESULT, c.ERROR) << c.LINE;
        EXPECT_EQ(run.LINE, 2u) << c.LINE;
        EXPECT_EQ(run.OFFSET, c.COLUMN) << c.LINE;
    }
}

} // namespace
