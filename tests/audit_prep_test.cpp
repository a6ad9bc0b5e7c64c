// The preprocessor's less travelled paths, each checked against whole
// output: a continued last line that closes a conditional, arguments that are
// calls themselves, pasting before blanks, REM inside bodies, #line names at
// their length limit, escapes at their digit limits, and #if operators by
// their binding strength.
#include "K_ALLOC.h"
#include "K_PPEVAL.h"
#include "K_PREP.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Gives the library's allocator its 4 MB before the first test runs. The arena is static because
// the allocator goes on using it long after SetUp has returned.
class HeapEnv : public ::testing::Environment {
  public:
    void SetUp() override {
        static std::vector<unsigned char> arena(4u << 20);
        K_AINIT(arena.data(), arena.data() + arena.size());
    }
};
// Registered while the globals are set up, which is before the tests start; the test framework
// takes ownership of the object.
const auto* const heapenv = ::testing::AddGlobalTestEnvironment(new HeapEnv);

// "MAIN.VEL 3: text" per output line, "E MAIN.VEL 3: message" per error and
// "W ..." per warning, with the test directory cut off the names.
std::vector<std::string> SEEN;
std::string PREFIX;

// A name outside the test directory is left whole, as the one that a #line directive sets.
std::string shortname(const char* name) {
    std::string n = name;
    if (n.compare(0, PREFIX.size(), PREFIX) == 0) n.erase(0, PREFIX.size());
    return n;
}

int answerflag(int flag, const char* mess, int line, const char* fname) {
    SEEN.push_back(std::string(flag ? "E " : "W ") + shortname(fname) + " " + std::to_string(line) + ": " + mess);
    return flag; // errors stop, warnings go on
}

// `end` is the last result of K_PPREAD: -36 at the end of the input, -35 once a reported error has
// stopped it. `vel` goes to K_PPVEL and `blank` to K_PPOPEN.
struct Case {
    const char* what;
    std::string main;
    std::vector<std::string> seen;
    int end = -36;
    int vel = 1;
    int blank = 1;
};

class AuditPrep : public ::testing::Test {
  protected:
    std::string dir;

    void SetUp() override {
        // A writable array, since mkdtemp replaces the six X in place.
        char tmpl[] = "/tmp/zvXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = std::string(tmpl) + "/";
        PREFIX = "LOC::C:";
        // The library gets the name in its own form, so /tmp/zvAb12Cd/ becomes
        // LOC::C:\TMP\ZVAB12CD\. The same text is what shortname cuts off the reports.
        for (char c : dir) PREFIX += c == '/' ? '\\' : static_cast<char>(std::toupper(c));
    }
    // The negation uses the result of system(), which a cast to void alone does not do for every
    // compiler that warns of an unused one.
    void TearDown() override { (void)!std::system(("rm -rf " + dir).c_str()); }

    int run(const Case& c) {
        // The stream is a temporary, closed at the end of this statement, so the whole text is on
        // disk before K_PPOPEN reads it.
        std::ofstream(dir + "main.vel", std::ios::binary) << c.main;
        SEEN.clear();
        PPTAB* pt = nullptr;
        int r = K_PPOPEN(&pt, (PREFIX + "MAIN.VEL").c_str(), "", c.blank, 0, answerflag);
        if (r != 0) return r;
        K_PPVEL(pt, c.vel);
        std::array<char, 257> buf;
        // Ends a preprocessor that would give lines for ever. The result is then a length and not
        // a negative number, so the comparison with `end` fails.
        for (int guard = 0; guard < 1000; ++guard) {
            r = K_PPREAD(pt, buf.data(), 256);
            if (r < 0) break;
            SEEN.push_back(shortname((PREFIX + "MAIN.VEL").c_str()) + " " + std::to_string(K_PPLINE(pt)) + ": " +
                           std::string(buf.data(), static_cast<std::size_t>(r)));
        }
        // The close is called only when reading stopped before the end of the input; after -36 the
        // table is not touched again.
        if (r != -36) {
            EXPECT_EQ(K_PPCLOSE(pt), 0);
        }
        return r;
    }

    void check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(run(c), c.end);
            EXPECT_EQ(SEEN, c.seen);
        }
    }
};

// The backslash asks for a line that does not exist, yet the text before it must still take
// effect. In the third case "c " comes out first and the missing #endif is reported after it.
TEST_F(AuditPrep, ContinuedLastLineIsReadBeforeTheEndIsJudged) {
    check({
        {"#endif on a continued last line ends a skipped part",
         "#ifdef X\na\n#endif \\\n", {}},
        {"#endif on a continued last line closes its level",
         "#if 1\nb\n#endif \\", {"MAIN.VEL 2: b"}},
        {"a continued last line that closes nothing still misses its #endif",
         "#if 1\nc \\\n", {"MAIN.VEL 2: c ", "E MAIN.VEL 2: Unexpected end of file - missing #endif"}, -35},
    });
}

// In the first case F(2) becomes [2] before it goes into G, whose body F(b) puts a second pair of
// brackets around it. In H only the ## goes, so the blanks on both sides of it stay and "a  b" has
// two. Parameter names are accepted up to 32 characters.
TEST_F(AuditPrep, MacroCallsAndBodies) {
    check({
        {"an argument that is itself a call",
         "#define F(a) [a]\n#define G(b) F(b)\nG(F(2))\n", {"MAIN.VEL 3: [[2]]"}},
        {"an empty argument and an unused one",
         "#define F(a,b) a+b\n#define U(a) x\nF(,2) U(y)\n", {"MAIN.VEL 3: +2 x"}},
        {"a string with a doubled quote and a comma is one argument",
         "#define F(a,b) a+b\nF(\"a\"\",b\",c)\n", {"MAIN.VEL 2: \"a\"\",b\"+c"}},
        {"a function-like name reached through an object-like body has no bracket",
         "#define X(a) a\n#define Y X\nY(3)\nok\n", {"E MAIN.VEL 3: Expected ( after macro call"}, -35},
        {"a function-like macro that calls itself is circular",
         "#define F(a) F(a)\nF\n", {"E MAIN.VEL 1: Circular definition ignored -- F"}, -35},
        {"## before a blank copies the blank",
         "#define H a ## b\nH\n", {"MAIN.VEL 2: a  b"}},
        {"## at the start of a line is no directive",
         "##define x\n", {"MAIN.VEL 1: define x"}},
        {"REM inside a body ends the body",
         "#define R 1 REM x\nR+\n", {"MAIN.VEL 2: 1 +"}},
        {"a body continued over two lines; trailing blanks of a body kept",
         "#define X \\\n 5\n#define T a   \nX T;\n", {"MAIN.VEL 4: 5 a   ;"}, -36, 1, 0},
        {"a parameter name of 33 characters",
         "#define F(" + std::string(33, 'p') + ") 1\n", {"E MAIN.VEL 1: Bad macro definition for F"}, -35},
        {"a parameter name of 32 characters",
         "#define F(" + std::string(32, 'p') + ") <" + std::string(32, 'p') + ">\nF(1)\n", {"MAIN.VEL 2: <1>"}},
    });
}

TEST_F(AuditPrep, LineNamesAndEscapes) {
    check({
        {"#line takes at most 128 characters of a name",
         "#line 7 " + std::string(130, 'n') + "\n#else\n",
         {"E " + std::string(128, 'n') + " 8: No matching #if for #else"}, -35},
        {"single-quoted text does not hide a comment",
         "x '/*' y */ z\n", {"MAIN.VEL 1: x ' z"}},
        {"octal and hexadecimal escapes stop at three and two digits",
         "\"\\1234\" \"\\x414\" \"\\7a\" '\\\\'\n", {"MAIN.VEL 1: \"S4\" \"A4\" \"\aa\" '\\\\'"}, -36, 0},
    });
}

// A warning does not end the input: "10 L" is reported, its condition still holds, and the line
// inside comes out.
TEST_F(AuditPrep, IfLines) {
    check({
        {"an empty name is 1 in a sum", "#define E\n#if E + 1 == 2\nt\n#endif\n", {"MAIN.VEL 3: t"}},
        {"REM ends an #if expression", "#if 0 REM 1\nt\n#else\nf\n#endif\n", {"MAIN.VEL 4: f"}},
        {"a long suffix apart from its number is a name",
         "#if 10 L\nt\n#endif\n", {"W MAIN.VEL 1: Bad expression or missing identfier", "MAIN.VEL 2: t"}},
    });
}

TEST(AuditPP_EVAL, OperatorsBindByTheirClasses) {
    struct Eval {
        const char* text;
        int result;
        std::int32_t value;
    };
    // A true comparison gives -1, a true || gives 1. So 3 > 2 > 1 is -1 > 1, which is 0. In 1 | 2
    // ^ 3 & 1 the & comes first, then ^, then |, which gives 3; strictly from left to right it
    // would be 0. Sums wrap at 32 bits, and 4294967296 is refused as too large.
    const Eval evals[] = {
        {"1 == 1 == -1", 0, -1},      {"3 > 2 > 1", 0, 0},        {"6 / 3 * 2", 0, 4},
        {"1 | 2 ^ 3 & 1", 0, 3},      {"0 || 0 && 1", 0, 0},      {"1 || 0 && 0", 0, 1},
        {"2 * -3", 0, -6},            {"1 - -1", 0, 2},           {"--1", 0, 1},
        {"~5", 0, -6},                {"!5", 0, 0},               {"1 != 2 == -1", 0, -1},
        {"0x7fffffff + 1", 0, -2147483647 - 1},                   {"4294967295", 0, -1},
        {"037777777777", 0, -1},      {"0xFFFFFFFF", 0, -1},      {"4294967296", -1, 0},
        {"1 < = 2", -1, 0},           {"0x1g", -1, 0},            {"(1)(2)", PP_ENOOP, 0},
        {"1 <\t2", 0, -1},            {"! 1 + 1", 0, 1},          {"-7 / 2", 0, -3},
    };
    for (const Eval& e : evals) {
        SCOPED_TRACE(e.text);
        const char* pos = e.text;
        // A value that no case expects, so a success that stores nothing is noticed.
        std::int32_t v = 12345;
        int r = PP_EVAL(&pos, &v);
        EXPECT_EQ(r, e.result);
        // The value is compared only after a success; for a failed expression just the result
        // counts.
        if (r == 0 && e.result == 0) {
            EXPECT_EQ(v, e.value);
        }
    }
}

} // namespace
