// Expressions, operands, casts and built-in function calls, compiled from one
// line of source on a bare translator state, compared byte for byte.
#include "VELT.h"
#include "support/VELTEST.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The eight little-endian bytes of a float constant, after its opcode 2A.
Bytes Float(double v) {
    // The bits are taken from the value unchanged and sent out low byte first. For 2.5 they are
    // 0x4004000000000000, so the result is 2A, six zero bytes, then 04 40.
    std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    Bytes out{0x2A};
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    return out;
}

// Joins byte lists so that a case can put Float(...) between opcodes. A bare braced list cannot be
// an operand of +, which is why the cases write Bytes{...} on either side of it. The left list is
// taken by value, so neither argument changes.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Symbols declared before the line is compiled, at known frame offsets.
struct Declared {
    const char* NAME;
    int KIND;
    int TYPE;
    int CLASS;
    // Comes out in the QCode as two bytes after the opcode, low byte first: L% at 0x0112 reads as
    // 00 12 01, and P& at 0x0034 as 09 34 00.
    unsigned OFFSET;
};
// Compile adds these to the symbol table before each line. Names left out are as important as
// names put in: cases using X, XA$ or ABCDEFG expect a new external, so declaring one of those
// here would change their opcodes and offsets.
const Declared DECLARED[] = {
    {"L%", TKNAME, TYINT, SYLOCAL, 0x0112},
    {"G", TKNAME, TYFLOAT, SYGLOBAL, 0x0120},
    {"P&", TKNAME, TYLONG, SYPARAMETER, 0x0034},
    {"V$", TKNAME, TYSTRING, SYLOCAL, 0x0140},
    {"LA%", TKARRAY, TYINT, SYLOCAL, 0x0150},
    {"LF", TKARRAY, TYFLOAT, SYLOCAL, 0x0160},
    // Names of every length up to the longest, sharing their beginnings.
    {"A%", TKNAME, TYINT, SYLOCAL, 0x0170},
    {"ABCDEF%", TKNAME, TYINT, SYLOCAL, 0x0172},
    {"ABCDEFG%", TKNAME, TYINT, SYLOCAL, 0x0174},
    {"ABCDEFGH", TKNAME, TYFLOAT, SYLOCAL, 0x0180},
};

// What one compiled line left behind. The depths are in bytes: the cases count 2 for an integer, 4
// for a long, 8 for a float, 0 for a string and 6 for a reference.
struct Outcome {
    int RESULT = 0;  // the body's result, or the error number
    int COLUMN = -1; // error column; -1 when the body succeeded
    Bytes CODE;
    unsigned STACK = 0;
    unsigned MAXSTACK = 0;
    // Compares the depths along with the code, so a line whose bytes are right but whose stack
    // accounting is wrong still fails.
    bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this overload by the type's namespace and uses it in failure messages. Bytes
// are widened to int to print as hex numbers instead of characters, and the stream goes back to
// decimal after each one.
void PrintTo(const Outcome& o, std::ostream* os) {
    *os << "{result " << o.RESULT << ", column " << o.COLUMN << ", stack " << o.STACK << "/"
        << o.MAXSTACK << ", code";
    for (auto b : o.CODE)
        *os << ' ' << std::hex << std::uppercase << int(b) << std::dec;
    *os << "}";
}

// The calculator's owner: method 4 knows the name K (the value 2.5) only.
int CalculatorName(void*, K_ARG value, K_ARG, K_ARG) {
    auto* v = K_FROMARG<decltype(T->TOKEN.VALUE)*>(value);
    if (std::strcmp(reinterpret_cast<const char*>(v->STRING), "K") != 0)
        return 1;
    v->DOUBLEVAL = 2.5;
    return 0;
}
const K_METHOD CALCULATORSLOTS[] = {CalculatorName};
const K_CLASS CALCULATOROWNER = {1, &C_VELT, sizeof(PR_TRAN), VMCALCNAME, K_SIGNATURE,
                                 1, 0,       CALCULATORSLOTS};

// Compiles `line` with `body` on a fresh state in the storing pass.
Outcome Compile(const std::string& line, const std::function<int()>& body,
                bool calculator = false) {
    // Sets up a state, compiles the line inside an error trap, copies the outcome out and releases
    // whatever the state still owns. Steps after the clearing fill in fields for which zero is the
    // wrong start, so they cannot move above the memset.
    EnsureHeap();
    // Static storage outlives the call, so it is the memset below that keeps symbols and QCode of
    // one line from reaching the next.
    static VELTSTATE state;
    static K_OBJHEAD owner;
    std::memset(&state, 0, sizeof state);
    owner.PC = &CALCULATOROWNER;
    state.SELF = &owner;
    VELTSTATE* outer = T;
    T = &state;
    // The draining loop at the end tests this queue even when no buffer was ever requested, so the
    // head has to be initialised here and not just zeroed.
    K_QINIT(&T->WRITECELLS);
    T->STACKCELL.GRANULARITY = 32;
    T->QCODECELL.GRANULARITY = 128;
    T->SYMBOLCELL.GRANULARITY = 192;
    T->PROCCELL.GRANULARITY = 128;
    T->DECPOINT = '.';
    T->PASS = 1;
    // With this at zero the QCode would be counted but not stored, and CODE would stay empty.
    // CountingPassCountsInsertions switches it off from inside its body for that reason.
    T->WRITEENABLED = 1;
    // Zero would be a real offset to stop at. -1 means that no offset is being looked for, so
    // emission runs to the end of the line.
    T->ERRORPOSITION = -1;
    T->CALCULATOR = calculator ? 1 : 0;
    T->LINENUMBER = 1;
    // At most size - 1 characters are copied into a buffer that is already zeroed, so the line
    // stays terminated even when it has to be cut.
    std::strncpy(reinterpret_cast<char*>(T->CURRENTLINE), line.c_str(), sizeof T->CURRENTLINE - 1);
    T->PB = T->PTOKENSTART = T->CURRENTLINE;
    for (const Declared& d : DECLARED) {
        SYMBOL s;
        std::memset(&s, 0, sizeof s);
        std::strcpy(s.NAME, d.NAME);
        s.KIND = static_cast<std::uint16_t>(d.KIND);
        s.TYPE = static_cast<std::uint8_t>(d.TYPE);
        s.CLASS = static_cast<std::uint16_t>(d.CLASS);
        // Arrays get five elements and strings a maximum length of 10; other symbols keep 0 in
        // both fields.
        s.ELEMENTS = d.KIND == TKARRAY ? 5 : 0;
        s.MAXLEN = d.TYPE == TYSTRING ? 10 : 0;
        s.OFFSET = static_cast<std::uint16_t>(d.OFFSET);
        // ADDVAR reports trouble by leaving through the enclosing trap, so it is called within
        // one. A null result becomes 1 and a raised error its own number, and either fails the
        // check below.
        int r = KLIBENTER([&] { return ADDVAR(&s) ? 0 : 1; });
        EXPECT_EQ(r, 0);
    }
    Outcome o;
    // The trap hands back the body's own result, or the error number if the body was left early.
    // Error numbers are negative, so a body has to return zero or more to be told apart from a
    // failure.
    o.RESULT = KLIBENTER([&] { return body(); });
    // The start of the token being handled when the error was raised, counted from 0. It has to be
    // read before the state is reused.
    if (o.RESULT < 0)
        o.COLUMN = static_cast<int>(T->PTOKENSTART - T->CURRENTLINE);
    // BASE is still null when nothing was emitted, as for a cast that needs no conversion, and
    // CODE then stays empty.
    if (T->QCODECELL.BASE)
        o.CODE.assign(T->QCODECELL.BASE, T->QCODECELL.POS);
    o.STACK = T->STACKSIZE;
    o.MAXSTACK = T->MAXSTACKSIZE;
    // An error can leave a body while write buffers are still linked. Each is unlinked before it
    // is freed, because unlinking touches its links.
    while (!K_QEMPTY(&T->WRITECELLS)) {
        K_QUE* link = T->WRITECELLS.NEXT;
        DEQUE(link);
        FREECELL(link);
    }
    // These go through the state pointer, so they come before it is put back. Without them the
    // next call's memset would drop the only pointers to the blocks.
    FREECELL(T->STACKCELL.BASE);
    FREECELL(T->QCODECELL.BASE);
    FREECELL(T->SYMBOLCELL.BASE);
    FREECELL(T->PROCCELL.BASE);
    T = outer;
    return o;
}

// An expression followed by the end of the line; the result is its type.
int ExpressionToEnd() {
    // DOEXPRESSION reads its own first token. The LEX that follows shows whether it stopped at the
    // end of the line, and 100 reports text left over: "1 + 2)" would give 100, since the surplus
    // bracket is left unread.
    int type = DOEXPRESSION();
    if (LEX() != TKEOS)
        return 100;
    return type;
}

// An operand in reference mode: 1 when assignable.
int ReferenceToEnd() {
    // Unlike DOEXPRESSION, PARSEIDENTIFIERREFERENCE works on a token that has already been read,
    // so the first LEX belongs to the caller.
    LEX();
    int assignable = PARSEIDENTIFIERREFERENCE(4, 0);
    if (LEX() != TKEOS)
        return 100;
    return assignable;
}

// A function called as a statement, result discarded.
int FunctionStatement() {
    // The function's name has to be the current token before PARSEFUNCTIONCALL runs. The argument
    // 1 asks for the result to be dropped, which adds one more opcode after the call.
    LEX();
    PARSEFUNCTIONCALL(1);
    if (LEX() != TKEOS)
        return 100;
    return 0;
}

struct Case {
    const char* LINE;
    Outcome WANT;
};

// Every line starts from a fresh state, and EXPECT lets the rest run after a mismatch, so the
// order of the cases does not matter.
void RunCases(const std::vector<Case>& cases, const std::function<int()>& body, bool calc = false) {
    for (const Case& c : cases)
        EXPECT_EQ(Compile(c.LINE, body, calc), c.WANT) << c.LINE;
}

// The expected outcome of a line without an error, hence the column of -1. The first argument is
// whatever the body returns: a type for expressions, but 1 or 0 for references and 0 for
// statements.
Outcome Ok(int type, Bytes code, unsigned stack, unsigned maxstack) {
    return Outcome{type, -1, std::move(code), stack, maxstack};
}

// An error; the code and stack depths are not compared.
struct ErrorCase {
    const char* LINE;
    int ERROR;
    int COLUMN;
};

void RunErrors(const std::vector<ErrorCase>& cases, const std::function<int()>& body,
               bool calc = false) {
    // Only the error number and its column are checked, because the bytes emitted before a failure
    // depend on how far the line got.
    for (const ErrorCase& c : cases) {
        Outcome o = Compile(c.LINE, body, calc);
        EXPECT_EQ(o.RESULT, c.ERROR) << c.LINE;
        EXPECT_EQ(o.COLUMN, c.COLUMN) << c.LINE;
    }
}

// Conversions of a left operand are inserted once the right one is known. In "1 + 2.5" the depth
// goes 2, then 10 with the float, then 16 when 7C widens the 1, and back to 8 after 4A. Order of
// operators shows in the byte order: ** groups from the right (58 58 at the end), minus from the
// left, and AND and OR have equal rank, so "1 OR 2 AND 3" emits 60 before 5C.
TEST(Expression, OperatorsAndConversions) {
    RunCases(
        {
            {"1 + 2.5", Ok(TYFLOAT, Bytes{0x4F, 1, 0x7C} + Float(2.5) + Bytes{0x4A}, 8, 16)},
            {"7 / 2", Ok(TYINT, {0x4F, 7, 0x4F, 2, 0x54}, 2, 4)},
            {"2 ** 3 ** 2", Ok(TYINT, {0x4F, 2, 0x4F, 3, 0x4F, 2, 0x58, 0x58}, 2, 6)},
            {"2 ** 3 * 2", Ok(TYINT, {0x4F, 2, 0x4F, 3, 0x58, 0x4F, 2, 0x50}, 2, 4)},
            {"(1 + 2) * 3", Ok(TYINT, {0x4F, 1, 0x4F, 2, 0x48, 0x4F, 3, 0x50}, 2, 4)},
            {"1 - 2 - 3", Ok(TYINT, {0x4F, 1, 0x4F, 2, 0x4C, 0x4F, 3, 0x4C}, 2, 4)},
            {"1 + 2 * 3", Ok(TYINT, {0x4F, 1, 0x4F, 2, 0x4F, 3, 0x50, 0x48}, 2, 6)},
            {"1 < 2 AND 3 >= 4",
             Ok(TYINT, {0x4F, 1, 0x4F, 2, 0x30, 0x4F, 3, 0x4F, 4, 0x3C, 0x5C}, 2, 6)},
            {"1 OR 2 AND 3", Ok(TYINT, {0x4F, 1, 0x4F, 2, 0x60, 0x4F, 3, 0x5C}, 2, 4)},
            {"-G ** G", Ok(TYFLOAT, {0x02, 0x20, 0x01, 0x02, 0x20, 0x01, 0x5A, 0x6A}, 8, 16)},
            {"G ** -G", Ok(TYFLOAT, {0x02, 0x20, 0x01, 0x02, 0x20, 0x01, 0x6A, 0x5A}, 8, 16)},
            {"NOT -1", Ok(TYINT, {0x4F, 1, 0x68, 0x64}, 2, 2)},
            {"NOT 1.5", Ok(TYINT, Float(1.5) + Bytes{0x66}, 2, 8)},
            {"1.5 AND 2.5", Ok(TYINT, Float(1.5) + Float(2.5) + Bytes{0x5E}, 2, 16)},
            {"70000 AND 80000",
             Ok(TYLONG, {0x29, 0x70, 0x11, 1, 0, 0x29, 0x80, 0x38, 1, 0, 0x5D}, 4, 8)},
            {"G + L%", Ok(TYFLOAT, {0x02, 0x20, 0x01, 0x00, 0x12, 0x01, 0x7C, 0x4A}, 8, 16)},
            {"L% + G", Ok(TYFLOAT, {0x00, 0x12, 0x01, 0x7C, 0x02, 0x20, 0x01, 0x4A}, 8, 16)},
            {"L% * 70000 + G", Ok(TYFLOAT,
                                  {0x00, 0x12, 0x01, 0x7B, 0x29, 0x70, 0x11, 1, 0, 0x51, 0x7D, 0x02,
                                   0x20, 0x01, 0x4A},
                                  8, 16)},
            {"V$ + \"A\"", Ok(TYSTRING, {0x03, 0x40, 0x01, 0x2B, 1, 'A', 0x4B}, 0, 0)},
            {"V$ = \"A\"", Ok(TYINT, {0x03, 0x40, 0x01, 0x2B, 1, 'A', 0x43}, 2, 2)},
            {"V$ < V$ OR 1",
             Ok(TYINT, {0x03, 0x40, 0x01, 0x03, 0x40, 0x01, 0x33, 0x4F, 1, 0x60}, 2, 4)},
            // Waiting operators deep enough to make the operator stack grow.
            {"1+(2*(3-(4/(5+(6*(7-(8+9)))))))",
             Ok(TYINT, {0x4F, 1, 0x4F, 2, 0x4F, 3,    0x4F, 4,    0x4F, 5,    0x4F, 6,   0x4F, 7,
                        0x4F, 8, 0x4F, 9, 0x48, 0x4C, 0x50, 0x48, 0x54, 0x4C, 0x50, 0x48},
                2, 18)},
        },
        ExpressionToEnd);
}

// A percentage turns both operands into floats and selects an opcode of its own, 6C to 71, applied
// at once: "G > 5 % * 2" compares before it multiplies. In "1 + 2 * 3 %" three integers give 6,
// widening the 2 and the 3 gives 12 and 18, and 70 leaves 10. Only then is the 1 widened, to 16,
// so the maximum is 18 and not 24.
TEST(Expression, Percentages) {
    RunCases(
        {
            {"G + G %", Ok(TYFLOAT, {0x02, 0x20, 0x01, 0x02, 0x20, 0x01, 0x6E}, 8, 16)},
            {"1 + 2 %", Ok(TYFLOAT, {0x4F, 1, 0x7C, 0x4F, 2, 0x7C, 0x6E}, 8, 16)},
            {"G + -G %", Ok(TYFLOAT, {0x02, 0x20, 0x01, 0x02, 0x20, 0x01, 0x6A, 0x6E}, 8, 16)},
            {"G < G %", Ok(TYFLOAT, {0x02, 0x20, 0x01, 0x02, 0x20, 0x01, 0x6C}, 8, 16)},
            {"G > 5 % * 2",
             Ok(TYFLOAT, {0x02, 0x20, 0x01, 0x4F, 5, 0x7C, 0x6D, 0x4F, 2, 0x7C, 0x52}, 8, 16)},
            {"G - G %", Ok(TYFLOAT, {0x02, 0x20, 0x01, 0x02, 0x20, 0x01, 0x6F}, 8, 16)},
            {"G * G %", Ok(TYFLOAT, {0x02, 0x20, 0x01, 0x02, 0x20, 0x01, 0x70}, 8, 16)},
            {"G / G %", Ok(TYFLOAT, {0x02, 0x20, 0x01, 0x02, 0x20, 0x01, 0x71}, 8, 16)},
            {"1 + 2 * 3 %",
             Ok(TYFLOAT, {0x4F, 1, 0x7C, 0x4F, 2, 0x7C, 0x4F, 3, 0x7C, 0x70, 0x4A}, 8, 18)},
        },
        ExpressionToEnd);
}

// Constants take the shortest form that survives sign extension. 100 fits 4F and one byte, but 200
// needs 28 and two, while $FFFF is -1 and fits 4F FF. For longs, &7FFF fits 63 and two bytes but
// &FFFF needs all four after 29, because two would read back as -1. A minus sign stays an
// operator, so -128 is 128 in two bytes followed by 68.
TEST(Expression, Constants) {
    RunCases(
        {
            {"100", Ok(TYINT, {0x4F, 0x64}, 2, 2)},
            {"-128", Ok(TYINT, {0x28, 0x80, 0x00, 0x68}, 2, 2)},
            {"200", Ok(TYINT, {0x28, 0xC8, 0x00}, 2, 2)},
            {"&1F", Ok(TYLONG, {0x5F, 0x1F}, 4, 4)},
            {"&FFFFFF80", Ok(TYLONG, {0x5F, 0x80}, 4, 4)},
            {"&7FFF", Ok(TYLONG, {0x63, 0xFF, 0x7F}, 4, 4)},
            {"&FFFF8000", Ok(TYLONG, {0x63, 0x00, 0x80}, 4, 4)},
            {"&FFFF", Ok(TYLONG, {0x29, 0xFF, 0xFF, 0x00, 0x00}, 4, 4)},
            {"$FFFF", Ok(TYINT, {0x4F, 0xFF}, 2, 2)},
            {"$8000", Ok(TYINT, {0x28, 0x00, 0x80}, 2, 2)},
            {"32768", Ok(TYLONG, {0x29, 0x00, 0x80, 0x00, 0x00}, 4, 4)},
            {"1.5", Ok(TYFLOAT, Float(1.5), 8, 8)},
            {"\"AB\"\"C\"", Ok(TYSTRING, {0x2B, 4, 'A', 'B', '"', 'C'}, 0, 0)},
            {"\"\"", Ok(TYSTRING, {0x2B, 0}, 0, 0)},
            {"%A", Ok(TYINT, {0x4F, 0x41}, 2, 2)},
            {"M5", Ok(TYFLOAT, {0xF6, 5}, 8, 8)},
        },
        ExpressionToEnd);
}

// The low opcodes add the type to a base: 00, 02 and 03 for a local integer, a global float and a
// local string, with 10 added for an array element. Subscripts are converted to integers first, so
// LF(1.5) has 79 before 12. A field is its upper-cased name as a string, then an opcode and the
// number of the file letter, B being 1 and D 3.
TEST(Expression, Variables) {
    RunCases(
        {
            {"L%", Ok(TYINT, {0x00, 0x12, 0x01}, 2, 2)},
            {"G", Ok(TYFLOAT, {0x02, 0x20, 0x01}, 8, 8)},
            {"V$", Ok(TYSTRING, {0x03, 0x40, 0x01}, 0, 0)},
            {"P&", Ok(TYLONG, {0x09, 0x34, 0x00}, 4, 4)},
            {"X", Ok(TYFLOAT, {0x0A, 0x00, 0x00}, 8, 8)}, // a new external
            {"LA%(2)", Ok(TYINT, {0x4F, 2, 0x10, 0x50, 0x01}, 2, 2)},
            {"LF(L% + 1)", Ok(TYFLOAT, {0x00, 0x12, 0x01, 0x4F, 1, 0x48, 0x12, 0x60, 0x01}, 8, 8)},
            {"LF(1.5)", Ok(TYFLOAT, Float(1.5) + Bytes{0x79, 0x12, 0x60, 0x01}, 8, 8)},
            {"XA$(1)", Ok(TYSTRING, {0x4F, 1, 0x1B, 0x00, 0x00}, 0, 2)},
            {"B.NAME$", Ok(TYSTRING, {0x2B, 5, 'N', 'A', 'M', 'E', '$', 0x23, 1}, 0, 0)},
            {"d.x&", Ok(TYLONG, {0x2B, 2, 'X', '&', 0x21, 3}, 4, 4)},
            // A short name read after a longer one is found as itself.
            {"ABCDEFGH + A%", Ok(TYFLOAT, {0x02, 0x80, 0x01, 0x00, 0x70, 0x01, 0x7C, 0x4A}, 8, 16)},
            {"ABCDEFG% = ABCDEF%", Ok(TYINT, {0x00, 0x74, 0x01, 0x00, 0x72, 0x01, 0x40}, 2, 4)},
            {"ABCDEFG", Ok(TYFLOAT, {0x0A, 0x00, 0x00}, 8, 8)}, // a new external
        },
        ExpressionToEnd);
}

// A variable's reference opcode is its value opcode plus 4 (00 and 04, 12 and 16, 1B and 1F), but
// a memory goes from F6 to F7. References take 6 bytes whatever their type. In "LA%(1)" the
// subscript's 2 bytes give way to those 6, so the maximum is 6 and not 8.
TEST(Reference, EveryAssignableOperand) {
    RunCases(
        {
            {"L%", Ok(1, {0x04, 0x12, 0x01}, 6, 6)},
            {"G", Ok(1, {0x06, 0x20, 0x01}, 6, 6)},
            {"V$", Ok(1, {0x07, 0x40, 0x01}, 6, 6)},
            {"X%", Ok(1, {0x0C, 0x00, 0x00}, 6, 6)},
            {"LA%(1)", Ok(1, {0x4F, 1, 0x14, 0x50, 0x01}, 6, 6)},
            {"LF(1)", Ok(1, {0x4F, 1, 0x16, 0x60, 0x01}, 6, 6)},
            {"XA$(7)", Ok(1, {0x4F, 7, 0x1F, 0x00, 0x00}, 6, 6)},
            {"A.F", Ok(1, {0x2B, 1, 'F', 0x26, 0}, 6, 6)},
            {"M3", Ok(1, {0xF7, 3}, 6, 6)},
            // Calls are not assignable and count their result in every mode.
            {"Q:", Ok(0, {0x53, 0x00, 0x00}, 8, 8)},
            {"Q$:(1)", Ok(0, {0x4F, 1, 0x4F, 0, 0x53, 0x00, 0x00}, 0, 4)},
            {"@%(\"N\"):", Ok(0, {0x2B, 1, 'N', 0x6B, 0, 0x25}, 2, 2)},
        },
        ReferenceToEnd);
    // A parameter can be read but not assigned, so P& is refused at its own column. A wrong
    // subscript is reported where the closing bracket was expected: column 5 is the comma in
    // "LA%(1,2)" and the end of the line in "LA%(1".
    RunErrors(
        {
            {"P&", EBYVALUE, 0},
            {"1", ESYNTAX, 0},
            {"\"A\"", ESYNTAX, 0},
            {"LBL::", ESYNTAX, 0},
            {"LA%(1,2)", ESUBSCRIPT, 5},
            {"LA%(1", ESUBSCRIPT, 5},
        },
        ReferenceToEnd);
}

// Arguments are passed in their own type, each followed by a constant naming it: 0 integer, 2
// float, 3 string. For "P:(1, 2.5)" the depth runs 2, 4, 12, 14 and drops to the 8 bytes of the
// result. Calls through @ have no table offset; they end with the argument count and the type
// character, such as 24 for $, or 0 for a float.
TEST(Expression, ProcedureCalls) {
    RunCases(
        {
            {"P:(1, 2.5)",
             Ok(TYFLOAT, Bytes{0x4F, 1, 0x4F, 0} + Float(2.5) + Bytes{0x4F, 2, 0x53, 0, 0}, 8, 14)},
            {"Q%:(\"A\"; L%)",
             Ok(TYINT, {0x2B, 1, 'A', 0x4F, 3, 0x00, 0x12, 0x01, 0x4F, 0, 0x53, 0, 0}, 2, 6)},
            {"Q%:(1) + Q%:(2)",
             Ok(TYINT, {0x4F, 1, 0x4F, 0, 0x53, 0, 0, 0x4F, 2, 0x4F, 0, 0x53, 0, 0, 0x48}, 2, 6)},
            {"@(\"N\"):(1, 2)",
             Ok(TYFLOAT, {0x2B, 1, 'N', 0x4F, 1, 0x4F, 0, 0x4F, 2, 0x4F, 0, 0x6B, 2, 0x00}, 8, 8)},
            {"@$(\"N\") :", Ok(TYSTRING, {0x2B, 1, 'N', 0x6B, 0, 0x24}, 0, 0)},
            {"@&(V$):", Ok(TYLONG, {0x03, 0x40, 0x01, 0x6B, 0, 0x26}, 4, 4)},
        },
        ExpressionToEnd);
}

// Syntax errors point at the token that does not fit, type mismatches at the operator: "1 * (V$ **
// 2)" reports column 8, the **. Argument counts can only be compared when a call closes, so "Q:(1)
// + Q:(1, 2)" reports its last bracket, column 15.
TEST(Expression, Errors) {
    RunErrors(
        {
            {"+5", ESYNTAX, 0},
            {"", ESYNTAX, 0},
            {"1 +", ESYNTAX, 3},
            {"1 2", ESYNTAX, 2},
            {"(1 + 2", EBRACKETS, 6},
            {"((1)", EBRACKETS, 4},
            {"()", ESYNTAX, 1},
            {"1 + )", ESYNTAX, 4},
            {"1 NOT 2", ESYNTAX, 2},
            {"PRINT", ESYNTAX, 0},
            {"PI()", ESYNTAX, 2},
            {"LBL::", ESYNTAX, 0},
            {"V$ - V$", ETYPEMISMATCH, 3},
            {"NOT V$", ETYPEMISMATCH, 0},
            {"-V$", ETYPEMISMATCH, 0},
            {"1 * (V$ ** 2)", ETYPEMISMATCH, 8},
            {"1 + \"A\"", ETYPEMISMATCH, 2},
            {"\"A\" < 1", ETYPEMISMATCH, 4},
            {"V$ + V$ %", ETYPEMISMATCH, 3},
            {"1 = 2 %", ESYNTAX, 6},
            {"2 ** 3 %", ESYNTAX, 7},
            {"1 AND 2 %", ESYNTAX, 8},
            {"5 %", ESYNTAX, 2},
            {"Q:(1) + Q:(1, 2)", EINCONSISTENTARGS, 15},
            {"Q:(1", ESYNTAX, 4},
            {"@(\"N\")", ESYNTAX, 6},
            {"@(\"N\") + 1", ESYNTAX, 7},
            {"@(\"N\"))", EBRACKETS, 6},
            {"@(1):", ETYPEMISMATCH, 3},
        },
        ExpressionToEnd);
    // A ) that closes nothing ends the expression and stays for the caller.
    Outcome o = Compile("1 + 2)", [] {
        // The result is the type only if the bracket and then the end of the line are read, in
        // that order, which && guarantees.
        int type = DOEXPRESSION();
        return LEX() == OPCLOSE && LEX() == TKEOS ? type : 100;
    });
    EXPECT_EQ(o, Ok(TYINT, {0x4F, 1, 0x4F, 2, 0x48}, 2, 4));
}

// In calculator mode number constants are floats from the start, so "1+2" needs no conversion and
// yields TYFLOAT. K never reaches the QCode as a name: the owner's 2.5 is emitted as a constant in
// its place. "P:(3)" peaks at 10, the float's 8 bytes and 2 for its type.
TEST(Expression, Calculator) {
    RunCases(
        {
            {"1+2", Ok(TYFLOAT, Float(1) + Float(2) + Bytes{0x4A}, 8, 16)},
            {"M1*2", Ok(TYFLOAT, Bytes{0xF6, 1} + Float(2) + Bytes{0x52}, 8, 16)},
            {"P:(3)", Ok(TYFLOAT, Float(3) + Bytes{0x4F, 2, 0x53, 0, 0}, 8, 10)},
            {"K - 1", Ok(TYFLOAT, Float(2.5) + Float(1) + Bytes{0x4E}, 8, 16)},
            {"LOC(\"AB\";\"C\")", Ok(TYINT, {0x2B, 2, 'A', 'B', 0x2B, 1, 'C', 0x57, 0x15}, 2, 2)},
        },
        ExpressionToEnd, true);
    // Names the owner does not know are errors here, where an ordinary compilation would make
    // externals of them.
    RunErrors({{"X", EBADIDENTIFIER, 0},
               {"X%", EBADIDENTIFIER, 0},
               {"1 + L%(1)", EBADIDENTIFIER, 4},
               {"2*A.F", EBADIDENTIFIER, 2},
               // an operator's own position, kept while its operands are read
               {"1 + (2 * \"A\")", ETYPEMISMATCH, 7},
               {"\"A\" + 1", ETYPEMISMATCH, 4}},
              ExpressionToEnd, true);
}

// Calls end in 57 and a function number, and list functions add a count. The number can depend on
// the arguments: GCREATE uses 26 for five and 39 for six, and IOOPEN 0D for a string but 25 for a
// number in second place. An argument passed by address is a reference turned into an address by
// 57 00, or 57 1F for strings, yet it keeps 6 bytes of counted depth until the call: IOW(1, 2, V$,
// G) peaks at 2 + 2 + 6 + 6 = 16.
TEST(Expression, FunctionCalls) {
    RunCases(
        {
            {"PI", Ok(TYFLOAT, {0x57, 0x8C}, 8, 8)},
            {"ASC(\"A\")", Ok(TYINT, {0x2B, 1, 'A', 0x57, 0x01}, 2, 2)},
            {"LEFT$(V$, 2.5)",
             Ok(TYSTRING, Bytes{0x03, 0x40, 0x01} + Float(2.5) + Bytes{0x79, 0x57, 0xCA}, 0, 8)},
            {"DOW(1; 2, 3)", Ok(TYINT, {0x4F, 1, 0x4F, 2, 0x4F, 3, 0x57, 0x05}, 2, 6)},
            {"PEEKB(70000)", Ok(TYINT, {0x29, 0x70, 0x11, 1, 0, 0x7E, 0x57, 0x18}, 2, 4)},
            {"PEEKF(1.5)", Ok(TYFLOAT, Float(1.5) + Bytes{0x7F, 0x57, 0x8B}, 8, 8)},
            {"PEEKW(L%)", Ok(TYINT, {0x00, 0x12, 0x01, 0x57, 0x19}, 2, 2)},
            {"CALL(1)", Ok(TYINT, {0x4F, 1, 0x57, 0x02, 1}, 2, 2)},
            {"CALL(1, 2, 3, 4, 5, 6)",
             Ok(TYINT, {0x4F, 1, 0x4F, 2, 0x4F, 3, 0x4F, 4, 0x4F, 5, 0x4F, 6, 0x57, 0x02, 6}, 2,
                12)},
            {"SUM(LF(), 3)",
             Ok(TYFLOAT, {0x4F, 1, 0x16, 0x60, 0x01, 0x4F, 3, 0x57, 0x97, 0x00}, 8, 8)},
            {"SUM(XF(), 3)",
             Ok(TYFLOAT, {0x4F, 1, 0x1E, 0x00, 0x00, 0x4F, 3, 0x57, 0x97, 0x00}, 8, 8)},
            {"SUM(1, 2, 3)",
             Ok(TYFLOAT, {0x4F, 1, 0x7C, 0x4F, 2, 0x7C, 0x4F, 3, 0x7C, 0x57, 0x97, 0x03}, 8, 24)},
            {"MAX(LF(2), G)",
             Ok(TYFLOAT, {0x4F, 2, 0x12, 0x60, 0x01, 0x02, 0x20, 0x01, 0x57, 0x93, 0x02}, 8, 16)},
            {"ADDR(V$)", Ok(TYINT, {0x07, 0x40, 0x01, 0x57, 0x1F}, 2, 6)},
            {"ADDR(L%)", Ok(TYINT, {0x04, 0x12, 0x01, 0x57, 0x00}, 2, 6)},
            {"ADDR(LF())", Ok(TYINT, {0x4F, 1, 0x16, 0x60, 0x01, 0x57, 0x00}, 2, 6)},
            {"ADDR(LF(4))", Ok(TYINT, {0x4F, 4, 0x16, 0x60, 0x01, 0x57, 0x00}, 2, 6)},
            {"IOOPEN(L%, \"N\", 1)",
             Ok(TYINT, {0x04, 0x12, 0x01, 0x57, 0x00, 0x2B, 1, 'N', 0x4F, 1, 0x57, 0x0D}, 2, 8)},
            {"IOOPEN(L%, 70000, 1)",
             Ok(TYINT,
                {0x04, 0x12, 0x01, 0x57, 0x00, 0x29, 0x70, 0x11, 1, 0, 0x78, 0x4F, 1, 0x57, 0x25},
                2, 10)},
            {"IOOPEN(#2, \"N\", 1)", Ok(TYINT, {0x4F, 2, 0x2B, 1, 'N', 0x4F, 1, 0x57, 0x0D}, 2, 4)},
            {"GCREATE(1, 2, 3, 4, 5)",
             Ok(TYINT, {0x4F, 1, 0x4F, 2, 0x4F, 3, 0x4F, 4, 0x4F, 5, 0x57, 0x26}, 2, 10)},
            {"GCREATE(1, 2, 3, 4, 5, 6)",
             Ok(TYINT, {0x4F, 1, 0x4F, 2, 0x4F, 3, 0x4F, 4, 0x4F, 5, 0x4F, 6, 0x57, 0x39}, 2, 12)},
            {"MENU", Ok(TYINT, {0x57, 0x36}, 2, 2)},
            {"MENU(L%)", Ok(TYINT, {0x04, 0x12, 0x01, 0x57, 0x00, 0x57, 0x3A}, 2, 6)},
            {"MENU(#L%)", Ok(TYINT, {0x00, 0x12, 0x01, 0x57, 0x3A}, 2, 2)},
            {"IOSEEK(1, 2, X&)",
             Ok(TYINT, {0x4F, 1, 0x4F, 2, 0x0D, 0, 0, 0x57, 0x00, 0x57, 0x21}, 2, 10)},
            {"IOW(1, 2, V$, G)", Ok(TYINT,
                                    {0x4F, 1, 0x4F, 2, 0x07, 0x40, 0x01, 0x57, 0x1F, 0x06, 0x20,
                                     0x01, 0x57, 0x00, 0x57, 0x0C},
                                    2, 16)},
            {"PARSE$(\"A\", \"B\", L%)",
             Ok(TYSTRING, {0x2B, 1, 'A', 0x2B, 1, 'B', 0x04, 0x12, 0x01, 0x57, 0x00, 0x57, 0xD7}, 0,
                6)},
            {"ALERT(\"A\", \"B\")", Ok(TYINT, {0x2B, 1, 'A', 0x2B, 1, 'B', 0x57, 0x38, 2}, 2, 2)},
            {"LEN(\"A\") + DAYS(1, 2, 3)",
             Ok(TYLONG,
                {0x2B, 1, 'A', 0x57, 0x14, 0x7B, 0x4F, 1, 0x4F, 2, 0x4F, 3, 0x57, 0x40, 0x49}, 4,
                8)},
        },
        ExpressionToEnd);
    // A surplus argument is reported at the separator before it, as at column 21 of the
    // seven-argument CALL. An address argument must be a variable of the right type, or any
    // integer after #: IOSEEK wants a long, so L% is refused at its own column.
    RunErrors(
        {
            {"ASC(\"A\", \"B\")", EFUNCARG, 7},
            {"ASC(\"A\"", EFUNCARG, 7},
            {"ASC \"A\"", ESYNTAX, 4},
            {"ASC()", ESYNTAX, 4},
            {"LEN(1)", ETYPEMISMATCH, 5},
            {"LOC(\"A\")", ESYNTAX, 7},
            {"LOC(\"A\" \"B\")", ESYNTAX, 8},
            {"ADDR(1)", EFUNCARG, 5},
            {"ADDR(#1)", EFUNCARG, 5},
            {"ADDR(P&)", EBYVALUE, 5},
            {"IOSEEK(1, 2, L%)", EFUNCARG, 13},
            {"KEYC(LF(1))", EFUNCARG, 9},
            {"CALL(1, 2, 3, 4, 5, 6, 7)", EFUNCARG, 21},
            {"SUM(LF(), 3, 4)", EFUNCARG, 11},
            {"SUM(LF() 3)", ESYNTAX, 9},
            {"SUM(V$)", ETYPEMISMATCH, 6},
            {"SUM(LA%(), 3)", ESYNTAX, 8},
            {"MENU(1)", EFUNCARG, 5},
            {"GCREATE(1, 2, 3, 4, 5, 6, 7)", EFUNCARG, 24},
            {"GCREATE(1, 2, 3, 4, 5; 6)", EFUNCARG, 21},
        },
        ExpressionToEnd);
}

// The opcode that drops the result is 80 plus its type: 80 for an integer, 82 for a float, 83 for
// a string. The recorded depth still includes the dropped result, so GET ends at 2.
TEST(Statement, FunctionResultDiscarded) {
    RunCases(
        {
            {"GET", Ok(0, {0x57, 0x0A, 0x80}, 2, 2)},
            {"SUM(1)", Ok(0, {0x4F, 1, 0x7C, 0x57, 0x97, 0x01, 0x82}, 8, 8)},
            {"GET$", Ok(0, {0x57, 0xC7, 0x83}, 0, 0)},
            {"ALERT(\"A\")", Ok(0, {0x2B, 1, 'A', 0x57, 0x38, 1, 0x80}, 2, 2)},
        },
        FunctionStatement);
}

// An integer already serves as a word, so that pair emits nothing, but longs and floats use other
// opcodes for a word (7E, 7F) than for an integer (78, 79).
TEST(Cast, ConversionTable) {
    struct Cast {
        int FROM, TO;
        Bytes CODE;
        unsigned STACK;
    };
    const Cast casts[] = {
        {TYINT, TYINT, {}, 2},        {TYINT, TYLONG, {0x7B}, 4},  {TYINT, TYFLOAT, {0x7C}, 8},
        {TYINT, TYWORD, {}, 2},       {TYLONG, TYINT, {0x78}, 2},  {TYLONG, TYFLOAT, {0x7D}, 8},
        {TYLONG, TYWORD, {0x7E}, 2},  {TYFLOAT, TYINT, {0x79}, 2}, {TYFLOAT, TYLONG, {0x7A}, 4},
        {TYFLOAT, TYWORD, {0x7F}, 2}, {TYSTRING, TYSTRING, {}, 0},
    };
    for (const Cast& c : casts) {
        Outcome o = Compile("", [&] {
            // A cast adjusts the depth by the difference in size, so the operand it converts has
            // to be counted first. From integer to float it goes from 2 to 8.
            SETSTACKSIZE(SIZES[c.FROM]);
            CASTTOTYPE(c.FROM, c.TO);
            return 0;
        });
        EXPECT_EQ(o.RESULT, 0);
        EXPECT_EQ(o.CODE, c.CODE) << c.FROM << " to " << c.TO;
        EXPECT_EQ(o.STACK, c.STACK) << c.FROM << " to " << c.TO;
    }
    // Strings convert to nothing but themselves, and no number converts to a string.
    for (std::pair<int, int> bad :
         {std::pair{TYSTRING, TYINT}, {TYINT, TYSTRING}, {TYFLOAT, TYSTRING}, {TYSTRING, TYWORD}}) {
        Outcome o = Compile("", [bad] {
            CASTTOTYPE(bad.first, bad.second);
            return 0;
        });
        EXPECT_EQ(o.RESULT, ETYPEMISMATCH) << bad.first << " to " << bad.second;
    }
    // The getters convert what the expression left.
    EXPECT_EQ(Compile("32768", GETWORDEXPRESSION), Ok(TYLONG, {0x29, 0, 0x80, 0, 0, 0x78}, 2, 4));
    // The getters return the type the expression had before conversion: TYINT here, although 7B
    // has already made it a 4-byte long.
    EXPECT_EQ(Compile("1", GETLONGEXPRESSION), Ok(TYINT, {0x4F, 1, 0x7B}, 4, 4));
    EXPECT_EQ(Compile("1.5", [] { return GETEXPRESSIONOFTYPE(TYWORD); }),
              Ok(TYFLOAT, Float(1.5) + Bytes{0x7F}, 2, 8));
    EXPECT_EQ(Compile("1", GETSTRINGEXPRESSION).RESULT, ETYPEMISMATCH);
    // Nothing is emitted for the 1: compilation stops after the string and its comma.
    EXPECT_EQ(Compile("\"A\", 1", GETSTRINGEXPRESSIONCOMMA), Ok(TYSTRING, {0x2B, 1, 'A'}, 0, 0));
}

// The first pass only counts: an inserted conversion still adds its byte.
TEST(Expression, CountingPassCountsInsertions) {
    Outcome o = Compile("1 + 2.5", [] {
        T->WRITEENABLED = 0;
        DOEXPRESSION();
        return static_cast<int>(QCODEPOSITION());
    });
    // 2 bytes for the 1, 9 for the float and 1 for the addition make 12, and the inserted 7C makes
    // 13. The number comes back as the body's result because no QCode is stored to measure.
    EXPECT_EQ(o.RESULT, 13);
    EXPECT_EQ(o.MAXSTACK, 16u);
}

// COPYZEROTERMINATEDNAME writes a counted string and returns the byte after it.
TEST(Names, CountedCopies) {
    std::array<std::uint8_t, 12> out{};
    // One count byte and six characters, so the end lies 7 bytes on.
    std::uint8_t* end = COPYZEROTERMINATEDNAME(out.data(), "PROC1%");
    EXPECT_EQ(end - out.data(), 7);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), (Bytes{6, 'P', 'R', 'O', 'C', '1', '%', 0}));
}

} // namespace

// ---------------------------------------------------------------- modules

namespace {

// An empty QCODE or TABLES means that part is not compared, while the maximum depth is checked for
// every case.
struct ProcCase {
    std::vector<std::string> BODY; // between PROC t: and ENDP
    Bytes QCODE;
    Bytes TABLES; // record bytes from the parameter count up to the QCode
    unsigned MAXSTACK;
};

// A procedure with no tables: no parameters, globals, procedures, externals.
const Bytes NOTABLES = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

TEST(Module, ProcedureQCodeAndStackDepth) {
    // Calls and externals get their table offsets in the order they are met. In "p:(q:)" the inner
    // call comes first, so Q is at 0x12 and P at 0x15, three bytes on, the length of Q's entry: a
    // counted name and an argument count. "x = 1" peaks at 14, 6 for the reference and 8 for the
    // widened constant.
    const ProcCase cases[] = {
        {{"LOCAL x", "x = 1"}, {0x06, 0x12, 0x00, 0x4F, 1, 0x7C, 0x86, 0x76}, {}, 14},
        {{"PRINT 1 + 2.5"}, {}, NOTABLES, 16},
        {{"M3 = 2"}, {0xF7, 3, 0x4F, 2, 0x7C, 0x86, 0x76}, NOTABLES, 14},
        {{"P:"}, {0x53, 0x12, 0x00, 0x82, 0x76}, {0, 0, 0, 3, 0, 1, 'P', 0, 0, 0, 0, 0, 0}, 8},
        {{"p:(q:)"},
         {0x53, 0x12, 0x00, 0x4F, 2, 0x53, 0x15, 0x00, 0x82, 0x76},
         {0, 0, 0, 6, 0, 1, 'Q', 0, 1, 'P', 1, 0, 0, 0, 0, 0},
         10},
        {{"x% = a(b%)"},
         {0x0C, 0x12, 0x00, 0x08, 0x16, 0x00, 0x1A, 0x14, 0x00, 0x79, 0x84, 0x76},
         {0, 0, 0, 0, 0, 2, 'X', '%', 0, 1, 'A', 0x82, 2, 'B', '%', 0, 0, 0, 0, 0, 0},
         14},
        // A list function whose bracket ends a line goes on in the next one.
        {{"x = SUM(", "1, 2)"},
         {0x0E, 0x12, 0x00, 0x4F, 1, 0x7C, 0x4F, 2, 0x7C, 0x57, 0x97, 2, 0x86, 0x76},
         {0, 0, 0, 0, 0, 1, 'X', 2, 0, 0, 0, 0, 0},
         22},
        {{"@(\"n\"):(1)"}, {0x2B, 1, 'n', 0x4F, 1, 0x4F, 0, 0x6B, 1, 0, 0x82, 0x76}, NOTABLES, 8},
        {{"GCREATE(1, 2, 3, 4, 5, 6)"},
         {0x4F, 1, 0x4F, 2, 0x4F, 3, 0x4F, 4, 0x4F, 5, 0x4F, 6, 0x57, 0x39, 0x80, 0x76},
         NOTABLES,
         12},
    };
    for (const ProcCase& c : cases) {
        std::vector<std::string> lines{"PROC t:"};
        lines.insert(lines.end(), c.BODY.begin(), c.BODY.end());
        lines.push_back("ENDP");
        MODULERUN run = TranslateModule(lines);
        // Ends the test on a failure, since the checks below read an object that a failed
        // translation does not provide.
        ASSERT_EQ(run.RESULT, 0) << c.BODY[0] << " at " << run.LINE << ":" << run.OFFSET;
        PROCHEADER h = ProcHeader(run.OBJECT, 0);
        EXPECT_EQ(h.MAXSTACKSIZE, c.MAXSTACK) << c.BODY[0];
        if (!c.QCODE.empty()) {
            EXPECT_EQ(ProcQCode(run.OBJECT, 0), c.QCODE) << c.BODY[0];
        }
        if (!c.TABLES.empty()) {
            // The slice starts at byte 8 of the record, the parameter count, and ends where the
            // QCode begins. For NOTABLES that is ten bytes, 8 to 17.
            Bytes record = ProcRecord(run.OBJECT, 0);
            EXPECT_EQ(Bytes(record.begin() + 8, record.begin() + 2 + h.H), c.TABLES) << c.BODY[0];
        }
    }
}

// Argument counts are compared within one procedure only.
TEST(Module, InconsistentArguments) {
    MODULERUN one = TranslateModule({"PROC t:", "q:(1)", "q:(1, 2)", "ENDP"});
    EXPECT_EQ(one.RESULT, EINCONSISTENTARGS);
    EXPECT_EQ(one.LINE, 3u);
    EXPECT_EQ(one.OFFSET, 7u);
    // A failed translation leaves no output file behind.
    EXPECT_FALSE(one.FILEEXISTS);
    MODULERUN two = TranslateModule({"PROC a:", "q:(1)", "ENDP", "PROC b:", "q:(1, 2)", "ENDP"});
    EXPECT_EQ(two.RESULT, 0);
}

// Subscripts nested deeper than the core keeps operand buffers in one block
// of its own: every level still adds the same element reference after its
// subscript, innermost first, and the outer levels' bytes come out in order.
TEST(Module, NestedSubscriptsComeOutInnermostFirst) {
    // Builds the nested source in place: 3 characters to open and 1 to close each level, around a
    // single 1. Depth 2 starts as nine 1s and becomes a%(a%(1)), the openings written from the
    // front and the brackets from the back.
    auto qcode = [](unsigned depth) {
        std::string e(4 * depth + 1, '1');
        for (unsigned i = 0; i < depth; ++i) {
            e.replace(3 * i, 3, "a%(");
            e[e.size() - 1 - i] = ')';
        }
        MODULERUN run = TranslateModule({"PROC t:", "LOCAL a%(5), n%", "n% = " + e, "ENDP"});
        EXPECT_EQ(run.RESULT, 0) << depth;
        return run.RESULT == 0 ? ProcQCode(run.OBJECT, 0) : Bytes{};
    };
    // Depth 1 supplies the pieces for the other depths: everything up to and including the
    // constant 4F 01, the three bytes of the element reference, and the assignment that follows.
    // No bytes depend on where the variables were placed.
    Bytes one = qcode(1);
    const std::uint8_t constant[] = {0x4F, 1};
    auto at = std::search(one.begin(), one.end(), std::begin(constant), std::end(constant));
    ASSERT_LE(at + 5, one.end());
    Bytes prefix(one.begin(), at + 2);
    Bytes element(at + 2, at + 5);
    Bytes suffix(at + 5, one.end());
    for (unsigned depth : {2u, 30u, 60u}) {
        Bytes expected = prefix;
        // An element is an integer and so is a subscript, so one reference follows another with no
        // conversion between them.
        for (unsigned i = 0; i < depth; ++i)
            expected.insert(expected.end(), element.begin(), element.end());
        expected.insert(expected.end(), suffix.begin(), suffix.end());
        EXPECT_EQ(qcode(depth), expected) << depth;
    }
}

// Errors inside expressions stop the module at the token that caused them.
TEST(Module, ErrorPositions) {
    struct ErrorLine {
        const char* LINE;
        int ERROR;
        unsigned COLUMN;
    };
    // At module level the surplus bracket in "x = 1 + 2)" is an error at column 9, although
    // DOEXPRESSION itself stops before it without complaint.
    const ErrorLine cases[] = {
        {"x = 1 + \"A\"", ETYPEMISMATCH, 6},
        {"x = (1 + 2", EBRACKETS, 10},
        {"x = 1 + 2)", EBRACKETS, 9},
        {"x = +5", ESYNTAX, 4},
        {"x = PI()", ESYNTAX, 6},
    };
    for (const ErrorLine& c : cases) {
        MODULERUN run = TranslateModule({"PROC t:", c.LINE, "ENDP"}, 2);
        EXPECT_EQ(run.RESULT, c.ERROR) << c.LINE;
        EXPECT_EQ(run.LINE, 2u) << c.LINE;
        EXPECT_EQ(run.OFFSET, c.COLUMN) << c.LINE;
    }
}

} // namespace
