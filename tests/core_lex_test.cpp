// Tests of the lexer and of the reserved-word tables.
#include "VELT.h"
#include "VELTAB.h"

#include "K_ENTER.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// An owner that serves lines from a list (method 5) and, in calculator mode,
// the values of the names it knows (method 4).
struct LINEOWNER {
    // START points HEAD.PC at C_LINEOWNER, which leads to the two methods below. They cast the
    // object pointer straight back to LINEOWNER, so SELF must hold the address of a LINEOWNER.
    K_OBJHEAD HEAD;
    std::vector<std::string> LINES;
    // Keys are upper case, because the lexer folds names before it asks: the source x is looked up
    // as X.
    std::map<std::string, double> NAMES;
    // Counts calls of OWNERGETLINE, including those refused past the last line, so tests can see
    // when a fetch was tried.
    int FETCHES = 0;
};

// The name comes in and its value goes out through the same VALUE, so the lookup is finished
// before DOUBLEVAL is written. An unknown name returns 1 with VALUE untouched, and the calculator
// test then expects an ordinary name token.
int OWNERCALCNAME(void* object, K_ARG value, K_ARG, K_ARG) {
    auto* o = static_cast<LINEOWNER*>(object);
    auto* v = K_FROMARG<decltype(TOKEN::VALUE)*>(value);
    auto it = o->NAMES.find(reinterpret_cast<const char*>(v->STRING));
    if (it == o->NAMES.end())
        return 1;
    v->DOUBLEVAL = it->second;
    return 0;
}

// Lines are numbered from 0, and a number past the list gives -36, which the tests expect to see
// as end of file. The line is copied with its closing zero byte and no length is passed, so the
// buffer must have room for both.
int OWNERGETLINE(void* object, K_ARG buffer, K_ARG n, K_ARG) {
    auto* o = static_cast<LINEOWNER*>(object);
    o->FETCHES++;
    if (static_cast<std::size_t>(n) >= o->LINES.size())
        return -36;
    const std::string& line = o->LINES[n];
    std::memcpy(K_FROMARG<char*>(buffer), line.c_str(), line.size() + 1);
    return 0;
}

// The order counts: the calculator method is number 4 and the line method number 5, so the entries
// cannot be swapped.
const K_METHOD OWNERMETHODS[] = {OWNERCALCNAME, OWNERGETLINE};
const K_CLASS C_LINEOWNER = {0, nullptr, sizeof(LINEOWNER), 4, K_SIGNATURE, 2, 0, OWNERMETHODS};

// Puts a blank before each byte, so the result can be appended directly to other text. The four
// characters of x hold exactly the blank, two digits and the closing zero.
std::string HEX(const std::uint8_t* b, int n) {
    std::string s;
    char x[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(x, sizeof x, " %02X", b[i]);
        s += x;
    }
    return s;
}

// The current token as text: kind, type and value.
std::string DESCRIBE(int tok) {
    const TOKEN& k = T->TOKEN;
    // Names are read as zero-terminated text. String constants are laid out differently and are
    // handled in the default case below.
    const char* name = reinterpret_cast<const char*>(k.VALUE.STRING);
    char b[400];
    switch (tok) {
    case TKCONSTANT:
        switch (k.TOKENTYPE) {
        case TYINT:
            std::snprintf(b, sizeof b, "int %d", k.VALUE.WORDVAL);
            break;
        case TYLONG:
            std::snprintf(b, sizeof b, "long %ld", long(k.VALUE.LONGVAL));
            break;
        case TYFLOAT:
            std::snprintf(b, sizeof b, "float %.17g", k.VALUE.DOUBLEVAL);
            break;
        default:
            // A string constant starts with its length byte and the text follows from index 1, so
            // it may contain any byte. Returning here leaves b unused, which spares a 255-byte
            // string from formatting.
            return "str\"" + std::string(name + 1, k.VALUE.STRING[0]) + "\"";
        }
        return b;
    case TKNAME:
        std::snprintf(b, sizeof b, "name%d %s", k.TOKENTYPE, name);
        return b;
    case TKARRAY:
        std::snprintf(b, sizeof b, "array%d %s", k.TOKENTYPE, name);
        return b;
    case TKPROC:
        std::snprintf(b, sizeof b, "proc%d %s", k.TOKENTYPE, name);
        return b;
    case TKLABEL:
        std::snprintf(b, sizeof b, "label%d %s", k.TOKENTYPE, name);
        return b;
    case TKFIELD:
        // The file letter's number comes before the dot and the type after it: b.name$ gives
        // field1.3 NAME$.
        std::snprintf(b, sizeof b, "field%d.%d %s", k.LOGICALDEVICE, k.TOKENTYPE, name);
        return b;
    case TKCALLBYNAME:
        return "@" + std::to_string(k.TOKENTYPE);
    case TKMEMORY:
        return "mem" + std::to_string(k.VALUE.WORDVAL) + " t" + std::to_string(k.TOKENTYPE);
    case TKEOS:
        // A colon and the end of a line give the same token. NEWLINENEEDED tells them apart, so
        // this text must be made before another LEX changes the flag.
        return T->NEWLINENEEDED ? "eol" : "eos";
    case TKEOF:
        return "eof";
    case TKSEMICOLON:
        return ";";
    case TKCOMMA:
        return ",";
    case TKHASH:
        return "#";
    }
    // Keywords and functions show the low byte of their token, then type and four info bytes.
    // PRINT, token 0325, becomes "kw25 t0 08 00 00 00".
    if (TOKCLASS(tok) == 3 || TOKCLASS(tok) == 4) {
        std::snprintf(b, sizeof b, "%s%02X t%d", TOKCLASS(tok) == 3 ? "kw" : "fn", tok & 0xFF,
                      k.TOKENTYPE);
        return b + HEX(k.VALUE.STRING, 4);
    }
    // Operators land here. Signs show t9 because they leave the preset type alone, while the words
    // AND, OR and NOT show t0 because they set it.
    std::snprintf(b, sizeof b, "op%02X t%d", tok, k.TOKENTYPE);
    return b;
}

// A fresh translator state over an owner's lines, as a translation starts.
class LexTest : public ::testing::Test {
  protected:
    // Builds a new owner and a new state on every call, so nothing carries over between cases. T
    // is a plain pointer into the state and has to be set again once the state has been replaced.
    void START(std::vector<std::string> lines, bool operand = false, bool calculator = false) {
        owner = std::make_unique<LINEOWNER>();
        owner->HEAD.PC = &C_LINEOWNER;
        owner->LINES = std::move(lines);
        owner->NAMES = {{"X", 2.5}};
        state = std::make_unique<VELTSTATE>();
        T = state.get();
        T->SELF = owner.get();
        T->NEWLINENEEDED = 1;
        T->DECPOINT = '.';
        T->CALCULATOR = calculator;
        eval = {4, 0, 0};
        // With EVAL set the lexer reads at an operand position: "-" becomes op0F instead of op08,
        // and %A becomes the constant 65 instead of op10 followed by a name.
        T->EVAL = operand ? &eval : nullptr;
        T->TOKEN.TOKENTYPE = 9; // shows where a token leaves the type alone
    }
    // Counts from 0 at the start of the line buffer. It goes through T, so it describes whichever
    // record T points to at the moment.
    int COLUMN() const { return static_cast<int>(T->PTOKENSTART - T->CURRENTLINE); }
    // Runs `body` inside a trap; an error comes back as "error N @column".
    template <class F> std::string TRAPPED(F body) {
        // Declared outside the trap so that tokens gathered before an error survive it: "  x 2E"
        // gives "name2 X | error -76 @4". Bodies return 0 because any other result is reported as
        // an error.
        std::string out;
        int rc = K_ENTER([&] { return body(out); });
        if (rc != 0)
            out += (out.empty() ? "" : " | ") + std::string("error ") + std::to_string(rc) + " @" +
                   std::to_string(COLUMN());
        return out;
    }
    // Every token of the first line.
    std::string LEXLINE() {
        return TRAPPED([](std::string& out) {
            for (;;) {
                int tok = LEX();
                out += (out.empty() ? "" : " | ") + DESCRIBE(tok);
                // A colon does not stop the loop, since NEWLINENEEDED is then clear. The end of
                // the line does, so a second line would never be fetched here.
                if (tok == TKEOF || (tok == TKEOS && T->NEWLINENEEDED))
                    return 0;
                // Puts the marker back, otherwise an operator after a typed token would show that
                // token's type instead of t9.
                T->TOKEN.TOKENTYPE = 9;
            }
        });
    }
    std::unique_ptr<LINEOWNER> owner;
    std::unique_ptr<VELTSTATE> state;
    // A member rather than a local of START, because T->EVAL keeps pointing to it while the test
    // reads tokens.
    EVAL eval{};
};

// One source line and the text LEXLINE must give for it, with tokens joined by " | ".
struct LEXCASE {
    std::string SOURCE;
    std::string TOKENS;
};

} // namespace

// ------------------------------------------------------------------ tokens

class LexTokens : public LexTest {
  public:
    // The expectation does not stop the loop, so one failing case still lets the rest of the table
    // run, and the message names the source.
    void RUN(const std::vector<LEXCASE>& cases, bool operand = false, bool calculator = false) {
        for (const LEXCASE& c : cases) {
            START({c.SOURCE}, operand, calculator);
            EXPECT_EQ(LEXLINE(), c.TOKENS) << "source: " << c.SOURCE;
        }
    }
};

// The value picks the type, not the number of digits: up to 32767 is int, up to 2147483647 long,
// beyond that float, and leading zeros do not count. A point or an exponent makes a float at any
// size.
TEST_F(LexTokens, Numbers) {
    // Hex constants are bit patterns: $ fills 16 bits, so $FFFF is -1, and & fills 32. An E after
    // digits commits to an exponent, so 12EB is an error while 12AB is 12 followed by a name.
    // Errors report the column where the number starts.
    RUN({
        {"32767", "int 32767 | eol"},
        {"32768", "long 32768 | eol"},
        {"2147483647", "long 2147483647 | eol"},
        {"2147483648", "float 2147483648 | eol"},
        {".5", "float 0.5 | eol"},
        {"5.", "float 5 | eol"},
        {"1E3 1e3", "float 1000 | float 1000 | eol"},
        {"1.5e2 25E-1", "float 150 | float 2.5 | eol"},
        {"0007", "int 7 | eol"},
        {"9999 10000 00001 12.", "int 9999 | int 10000 | int 1 | float 12 | eol"},
        {"65535 65536 999999999 54321x", "long 65535 | long 65536 | long 999999999 | long 54321 | "
                                         "name2 X | eol"},
        {"0000032768 000000032767 0000000000", "long 32768 | int 32767 | int 0 | eol"},
        {"12345.5 70000e1 3276.5E1", "float 12345.5 | float 700000 | float 32765 | eol"},
        {"1234E1 1234e 5,6", "float 12340 | error -76 @7"},
        {"2E", "error -76 @0"},
        {"  x 2E", "name2 X | error -76 @4"},
        {"12AB", "int 12 | name2 AB | eol"},
        {"12EB", "error -76 @0"},
        {"1E-121", "error -76 @0"},
        {"$FFFF", "int -1 | eol"},
        {"$7fff $0", "int 32767 | int 0 | eol"},
        {"&FFFFFFFF", "long -1 | eol"},
        {"&10000", "long 65536 | eol"},
        {"$1G", "int 1 | name2 G | eol"},
        {"$10000", "error -76 @0"},
        {"&100000000", "error -76 @0"},
        {"$", "error -76 @0"},
        {"a &", "name2 A | error -76 @2"},
        {"$G", "error -76 @0"},
    });
}

// A doubled quote stands for one quote, so four quotes in a row are a string of one character. In
// "ab"" the last two quotes form such a pair, which leaves the string open. The length byte limits
// the text to 255 characters, and errors point to the opening quote.
TEST_F(LexTokens, Strings) {
    RUN({
        {"\"abc\"", "str\"abc\" | eol"},
        {"\"a\"\"b\"", "str\"a\"b\" | eol"},
        {"\"\"", "str\"\" | eol"},
        {"\"\"\"\"", "str\"\"\" | eol"},
        {"\"a b\"x", "str\"a b\" | name2 X | eol"},
        {"\"" + std::string(255, 'q') + "\"", "str\"" + std::string(255, 'q') + "\" | eol"},
        {"\"" + std::string(256, 'q') + "\"", "error -71 @0"},
        {"\"abc", "error -70 @0"},
        {"x \"ab\"\"", "name2 X | error -70 @2"},
    });
}

// The suffix gives the type: % is 0, & is 1, none is 2 and $ is 3. The limit of eight characters
// includes the suffix but not colons or a bracket, so abcdefg% passes, abcdefgh% fails and
// abcdefgh:: passes.
TEST_F(LexTokens, Names) {
    // A bracket or colon changes the kind only when it touches the name: "x(" is an array while "x
    // (" is a name and a bracket, and "a%=1 :b%" needs its blank to keep the colon a separator. M
    // with a single digit is a memory, unless a suffix or bracket follows, and M10 is a plain
    // name.
    RUN({
        {"abc", "name2 ABC | eol"},
        {"a1% b& c$", "name0 A1% | name1 B& | name3 C$ | eol"},
        {"abcdefg%", "name0 ABCDEFG% | eol"},
        {"abcdefgh", "name2 ABCDEFGH | eol"},
        {"abcdefgh%", "error -73 @0"},
        {"x abcdefghi", "name2 X | error -73 @2"},
        {"abcdefgh::", "label0 ABCDEFGH | eol"},
        {"p: p%: p&: p$:", "proc2 P | proc0 P% | proc1 P& | proc3 P$ | eol"},
        {"a%$", "error -77 @0"},
        {"a:%", "error -77 @0"},
        {"a%::", "error -77 @0"},
        {"a$%", "error -77 @0"},
        {"x(1) x%( x (", "array2 X | int 1 | op12 t9 | array0 X% | name2 X | op11 t9 | eol"},
        {"M5 m0", "mem5 t2 | mem0 t2 | eol"},
        {"M5% M10 MX M5(", "name0 M5% | name2 M10 | name2 MX | array2 M5 | eol"},
        {"a_b", "name2 A | error -78 @1"},
        {"ANDY PRINTER IFS", "name2 ANDY | name2 PRINTER | name2 IFS | eol"},
        {"a%=1 :b%=2", "name0 A% | op05 t9 | int 1 | eos | name0 B% | op05 t9 | int 2 | eol"},
        {"x: y", "proc2 X | name2 Y | eol"},
    });
}

// Words match in any case, but a touching colon turns PRINT: into a procedure. GET, GET$ and GET%
// show that the suffix belongs to the word: two are functions and the third is an ordinary name.
// REM gives the end of the line at once, so the unclosed quote behind it raises no error.
TEST_F(LexTokens, ReservedWords) {
    RUN({
        {"print", "kw25 t0 08 00 00 00 | eol"},
        {"PRINT:", "proc2 PRINT | eol"},
        {"GET GET$ GET%", "fn0A t0 00 00 00 00 | fnC7 t3 00 00 00 00 | name0 GET% | eol"},
        {"AppendSprite", "kw7E t0 7F 07 00 00 | eol"},
        {"cache else", "kw77 t0 FF 0E 00 00 | kwFB t0 00 00 00 00 | eol"},
        {"datetosecs", "fn45 t1 06 00 00 00 | eol"},
        {"menu", "fn36 t0 59 00 00 00 | eol"},
        {"a and b Or not c", "name2 A | op0C t0 | name2 B | op0D t0 | op0E t0 | name2 C | eol"},
        {"x = 1 REM comment \"", "name2 X | op05 t9 | int 1 | eol"},
        {"rem", "eol"},
        {"REM:", "proc2 REM | eol"},
    });
}

// Only the single letters A to D may stand before the dot, giving 0 to 3. A bad letter is reported
// at its own column, a bad field name at the column after the dot. Memories, arrays, procedures
// and reserved words are refused as field names.
TEST_F(LexTokens, Fields) {
    RUN({
        {"b.name$", "field1.3 NAME$ | eol"},
        {"A.X d.f%", "field0.2 X | field3.0 F% | eol"},
        {"e.x", "error -74 @0"},
        {"ab.x", "error -74 @0"},
        {"a.m1", "error -75 @2"},
        {"a.x(", "error -75 @2"},
        {"a.b.c", "error -75 @2"},
        {"a.5", "error -75 @2"},
        {"a. x", "error -75 @2"},
        {"a.print", "error -75 @2"},
        {"a.x:", "error -75 @2"},
        {"a.abcdefghi", "error -73 @2"},
    });
}

// The longest sign wins, so "<=" is one token, but "=<" is no sign and splits into op05 and op01.
// "@(" takes its bracket with it and carries the type, which is why "@ (" fails. Control
// characters and the byte FF are passed over like blanks.
TEST_F(LexTokens, OperatorsAndSeparators) {
    RUN({
        {"<> < > <= >= ** * *", "op06 t9 | op01 t9 | op03 t9 | op02 t9 | op04 t9 | op0B t9 | "
                                "op09 t9 | op09 t9 | eol"},
        {"=< +-/", "op05 t9 | op01 t9 | op07 t9 | op08 t9 | op0A t9 | eol"},
        {"(%)", "op11 t9 | op10 t9 | op12 t9 | eol"},
        {"%A", "op10 t9 | name2 A | eol"},
        {", ; # :", ", | ; | # | eos | eol"},
        {"@( @%( @&( @$(", "@2 | @0 | @1 | @3 | eol"},
        {"@ (", "error -87 @0"},
        {"x @x", "name2 X | error -87 @2"},
        {"!", "error -78 @0"},
        {"?", "error -78 @0"},
        {"_", "error -78 @0"},
        {"'", "error -78 @0"},
        {"[", "error -78 @0"},
        {"\\", "error -78 @0"},
        {"x ?", "name2 X | error -78 @2"},
        {"\t\v\f\r\xff x", "name2 X | eol"},
        {"", "eol"},
    });
}

// The character after % is taken whatever it is: in "%A %a %% % " the last one is the blank,
// giving 32. The byte E9 gives 233, so it is not sign-extended. A % with nothing behind it is an
// error.
TEST_F(LexTokens, OperandPosition) {
    RUN(
        {
            {"-5", "op0F t9 | int 5 | eol"},
            {"%A %a %% % ", "int 65 | int 97 | int 37 | int 32 | eol"},
            {"-%\xe9", "op0F t9 | int 233 | eol"},
            {"%", "error -78 @0"},
            {"<>", "op06 t9 | eol"},
        },
        true);
}

// Decimal numbers turn into floats here, while hex and character constants stay int or long. Only
// a bare name is replaced by its value: x gives 2.5, but x% and x( remain a name and an array
// although X is known, and the unknown y stays a name.
TEST_F(LexTokens, CalculatorMode) {
    RUN(
        {
            {"1 32767 .5", "float 1 | float 32767 | float 0.5 | eol"},
            {"$10 &10 %A", "int 16 | long 16 | int 65 | eol"},
            {"x y x% x( m1", "float 2.5 | name2 Y | name0 X% | array2 X | mem1 t2 | eol"},
            {"2 rem x", "float 2 | eol"},
        },
        true, true);
}

// ------------------------------------------------------- lines and going back

TEST_F(LexTest, LinesAreFetchedLazilyAndGivenBack) {
    START({"a", "  b"});
    std::string out = TRAPPED([&](std::string& s) {
        // LEX has already run when step receives its token, so the line number and fetch count
        // belong to the state right after that token.
        auto step = [&](int tok) {
            s += DESCRIBE(tok) + " L" + std::to_string(T->LINENUMBER) + " F" +
                 std::to_string(owner->FETCHES) + "; ";
        };
        step(LEX());
        step(LEX());
        UNLEX(); // the end of line is read again, no line is fetched
        step(LEX());
        step(LEX());
        step(LEX());
        // Past the last line each further read asks the owner again, so the count goes to 3 and
        // then 4, while the line number stays at 2.
        step(LEX());
        step(LEX());
        return 0;
    });
    EXPECT_EQ(out, "name2 A L1 F1; eol L1 F1; eol L1 F1; name2 B L2 F2; eol L2 F2; "
                   "eof L2 F3; eof L2 F4; ");
}

TEST_F(LexTest, EmptySourceGivesEndOfFileThatCanBeGivenBack) {
    START({});
    // An end of file that was given back comes round as an end of line first, and only the read
    // after that gives the end of file again. Code that gives back this token must expect both.
    EXPECT_EQ(TRAPPED([](std::string& s) {
                  s += DESCRIBE(LEX());
                  UNLEX();
                  s += " " + DESCRIBE(LEX());
                  s += " " + DESCRIBE(LEX());
                  return 0;
              }),
              "eof eol eof");
}

TEST_F(LexTest, FieldTokenStartsWhereTheCallBegan) {
    // After x the scan stands at column 1 and b.x$ begins at column 3. The field reports column 1,
    // where its LEX call began, so UNLEX goes back over the blanks too. The + shows t3 because it
    // leaves the field's type in place; this body does not reset it.
    START({"x  b.x$ + 1"});
    std::string out = TRAPPED([&](std::string& s) {
        LEX();
        s += DESCRIBE(LEX());
        s += " @" + std::to_string(COLUMN());
        UNLEX();
        s += " " + DESCRIBE(LEX());
        s += " " + DESCRIBE(LEX());
        return 0;
    });
    EXPECT_EQ(out, "field1.3 X$ @1 field1.3 X$ op07 t3");
}

TEST_F(LexTest, SavedPositionAndNextIs) {
    // A NEXTIS test that fails leaves the token for the next one, and one that succeeds consumes
    // it: hash and bracket give 0, the comma gives 1, and LEX then reads b. RESTOREPOSLEX goes
    // back to the saved place and reads the comma again, after which b and the semicolon both
    // match.
    START({"a , b ;"});
    std::string out = TRAPPED([&](std::string& s) {
        LEX();
        SAVELEXPOS();
        s += std::to_string(NEXTISHASH());
        s += std::to_string(NEXTISOPENBRACKET());
        s += std::to_string(NEXTISCOMMA());
        s += " " + DESCRIBE(LEX());
        s += " " + DESCRIBE(RESTOREPOSLEX());
        s += " " + std::to_string(NEXTIS(TKNAME));
        s += std::to_string(NEXTIS(TKSEMICOLON));
        return 0;
    });
    EXPECT_EQ(out, "001 name2 B , 11");
}

TEST_F(LexTest, Checks) {
    struct CHECKCASE {
        const char* SOURCE;
        // A plain function pointer. Checks that need arguments are wrapped in lambdas without
        // captures, which convert to it.
        void (*CHECK)();
        const char* RESULT;
    };
    // The error depends on what is found: a stray bracket at the end of a statement gives -88 and
    // any other token tried here -87. A missing comma has its own error, and IFNEXTISNTTHEN raises
    // the one it is given.
    const CHECKCASE cases[] = {
        {"", CHECKENDOFSTATEMENT, "eof"},
        {": x", CHECKENDOFSTATEMENT, "name2 X"},
        {"  )", CHECKENDOFSTATEMENT, "error -88 @2"},
        {" x", CHECKENDOFSTATEMENT, "error -87 @1"},
        {", x", CHECKCOMMA, "name2 X"},
        {" ;", CHECKCOMMA, "error -91 @1"},
        {"# x", [] { CHECKNEXTIS(TKHASH); }, "name2 X"},
        {",", [] { CHECKNEXTIS(TKHASH); }, "error -87 @0"},
        {";", [] { IFNEXTISNTTHEN(TKHASH, ELABELMISSING); }, "error -81 @0"},
    };
    for (const CHECKCASE& c : cases) {
        START({c.SOURCE});
        // After a passing check, the token that follows it.
        std::string out = TRAPPED([&](std::string& s) {
            // A check that fails leaves the trap before s is assigned, so the result is then the
            // error text alone.
            c.CHECK();
            s = DESCRIBE(LEX());
            return 0;
        });
        EXPECT_EQ(out, c.RESULT) << "source: " << c.SOURCE;
    }
}

// A token read again (given back, or in the second pass over the same lines)
// must leave exactly what a first reading leaves: token, type, every byte of
// VALUE, where the scan goes on and where the token starts. VALUE is filled
// before each reading so that bytes a reading does not set show.
class LexRereading : public LexTest {
  public:
    // Every token of every line, each read twice when `twice` (given back in
    // between), VALUE filled with `fill` before each reading.
    std::vector<std::string> READALL(std::uint8_t fill, bool twice) {
        std::vector<std::string> out;
        auto one = [&] {
            // Bytes a reading does not set keep the fill and appear in the dump, so two lists can
            // be compared byte for byte only when they were read with the same fill.
            std::memset(T->TOKEN.VALUE.STRING, fill, sizeof T->TOKEN.VALUE.STRING);
            T->TOKEN.TOKENTYPE = 9;
            int tok = LEX();
            out.push_back(DESCRIBE(tok) + " t" + std::to_string(T->TOKEN.TOKENTYPE) + " L" +
                          std::to_string(T->LINENUMBER) + " @" + std::to_string(COLUMN()) + " end" +
                          std::to_string(T->PB - T->CURRENTLINE) + HEX(T->TOKEN.VALUE.STRING, 24));
            return tok;
        };
        int rc = K_ENTER([&] {
            for (;;) {
                // The end of file is recorded once even when tokens are read twice. Giving it back
                // would bring an end of line first.
                if (one() == TKEOF)
                    return 0;
                if (twice) {
                    UNLEX();
                    one();
                }
            }
        });
        // The last entry is the trap's result. After an error it follows directly on the last good
        // token, without an end-of-file entry.
        out.push_back("rc " + std::to_string(rc));
        return out;
    }
};

TEST_F(LexRereading, SecondReadingsEqualFirstReadings) {
    const std::vector<std::string> lines = {
        "IF a%=1 OR b$=\"xy\" AT 1,2 :RANDOMIZE 7",
        "  c&=&7FFFFFFF+$FF-70000*1.5E3 :x=M1+m9(2)",
        "GOTO lab:: :p%:(a.b$,\"a string of many bytes\") REM c=1",
        "PROC q$: :d.x=LEN(e$)+%a :abcdefgh=.5",
        "x(1)=2 :LOCAL ab1cd2ef",
    };
    START(lines);
    std::vector<std::string> first = READALL(0xEE, false);
    START(lines); // a fresh record at perhaps the same place: nothing of the last one shows
    std::vector<std::string> fresh = READALL(0x11, false);
    // The same record, both passes, each token given back once.
    START(lines);
    READALL(0xEE, false);
    // Sends the same record back to its first line for a second pass. START would build a new
    // record and lose whatever the first pass left in it.
    T->LINENUMBER = 0;
    T->NEWLINENEEDED = 1;
    std::vector<std::string> again = READALL(0x11, true);
    std::vector<std::string> expected;
    // The last two entries, end of file and rc, are left out of the doubling and added once below,
    // since READALL does not repeat them.
    for (std::size_t i = 0; i + 2 < fresh.size(); ++i) {
        expected.push_back(fresh[i]);
        expected.push_back(fresh[i]);
    }
    expected.insert(expected.end(), fresh.end() - 2, fresh.end()); // the end of the source, rc
    // Only the lengths are compared, because these two lists were read with different fills.
    EXPECT_EQ(first.size(), fresh.size());
    EXPECT_EQ(again, expected);
}

TEST_F(LexRereading, AnotherRecordOverOtherLinesReadsItsOwn) {
    // The later sources reuse alpha and 12 at other columns and in another order, so a result
    // remembered by position from this record would show up as a wrong token.
    START({"alpha beta 12 \"s\""});
    READALL(0, true);
    for (const LEXCASE& c : std::vector<LEXCASE>{
             {"gamma 34 \"t\" delta", "name2 GAMMA | int 34 | str\"t\" | name2 DELTA | eol"},
             {"12 alpha", "int 12 | name2 ALPHA | eol"}}) {
        START({c.SOURCE});
        EXPECT_EQ(LEXLINE(), c.TOKENS);
    }
}

TEST_F(LexRereading, ARecordResumedAfterAnotherReadsItsOwnLine) {
    START({"aaa bbb ccc"});
    // Moving the pointers keeps the first record alive when START replaces owner and state. The
    // objects themselves stay where they are, so T and its SELF remain valid for the read that
    // follows.
    std::unique_ptr<LINEOWNER> outerowner = std::move(owner);
    std::unique_ptr<VELTSTATE> outer = std::move(state);
    std::string out = TRAPPED([](std::string& s) {
        s += DESCRIBE(LEX());
        return 0;
    });
    START({"xxx yyy zzz"}); // another record reads its line in between
    out += " / " + LEXLINE() + " / ";
    // From here the first record is read again. It must go on behind aaa in its own line, although
    // another line was read in between.
    T = outer.get();
    out += TRAPPED([](std::string& s) {
        s += DESCRIBE(LEX());
        s += " " + DESCRIBE(LEX());
        return 0;
    });
    EXPECT_EQ(out, "name2 AAA / name2 XXX | name2 YYY | name2 ZZZ | eol / name2 BBB name2 CCC");
}

// A name read once and met again elsewhere, in the same line or another,
// gives what its first reading gave: each spelling below stands three times
// in its line, at different columns, and all three readings must agree to the
// byte (the first reading of a new spelling is a reading in full).
TEST_F(LexRereading, ANameMetAgainGivesWhatItsReadingGave) {
    for (const char* name : {"QZW1", "QZW2(", "qzw3%", "QZW4&(", "QZW5$:", "QZW6::", "QZW7%:",
                             "QZW8$", "M7", "print", "LEFT$", "qzw9AB", "Z", "ab2c4e6g"}) {
        // One blank and then three separate the spellings, so the three readings start at
        // different columns.
        START({std::string(name) + " " + name + "   " + name});
        std::vector<std::string> all = READALL(0xEE, false);
        // An assertion, because the loop below indexes three entries and an early error would
        // leave fewer.
        ASSERT_GE(all.size(), 3u) << name;
        std::vector<std::string> cut; // the readings without their columns
        for (std::size_t i = 0; i < 3; ++i) {
            const std::string& r = all[i];
            std::size_t at = r.find(" @");
            // Skips the blank in front of "end" and finds the next one, where the byte dump
            // begins. Cutting from " @" to there drops the start and end columns but keeps token,
            // type, line and bytes.
            std::size_t hex = r.find(' ', r.find(" end") + 1);
            cut.push_back(r.substr(0, at) + r.substr(hex));
        }
        EXPECT_EQ(cut[1], cut[0]) << name;
        EXPECT_EQ(cut[2], cut[0]) << name;
    }
}

TEST_F(LexTokens, NamesMetAgainInOtherSurroundings) {
    // Each line repeats one word with changing suffixes, brackets or colons. A result remembered
    // for the word alone would give the wrong kind, for example M1 as a memory where M1( is an
    // array.
    RUN({
        {"QZX1 QZX1( QZX1% QZX1 QZX1(",
         "name2 QZX1 | array2 QZX1 | name0 QZX1% | name2 QZX1 | array2 QZX1 | eol"},
        {"QZX2: QZX2:: QZX2 QZX2$:", "proc2 QZX2 | label0 QZX2 | name2 QZX2 | proc3 QZX2$ | eol"},
        {"QZX3 QZX3%%", "name2 QZX3 | error -77 @5"},
        {"M1 M1( M1% m1", "mem1 t2 | array2 M1 | name0 M1% | mem1 t2 | eol"},
    });
}

// With the translation's name memo, every name is what a reading in full gives
// to the byte: at its first reading (when it is kept) and at every later one
// (when it is handed out from the memo), whatever bytes surround it. Each
// source is read without the memo, then twice with one, VALUE filled
// differently each time so that a byte copied too many shows.
TEST_F(LexRereading, NamesFromTheMemoAreNamesReadInFull) {
    const std::string nearend(240, ' '); // names within the last 16 bytes of the line buffer
    const std::vector<std::string> sources = {
        "ab AB( ab% AB%( ab$: AB%: ab:: ab ab( ab&: ab$( ab",
        "qz qz\x82 qz qz\x82t qz \x82t\x82 \x82t\x82",      // letters beyond ASCII end no key
        "Abcdefgh=abcdefg%(ab cd$(ef)) abcdefg$:",          // up to 8 bytes with the suffix
        "m1 M1( m1% m9 M10 m1",                             // memories, not kept as names
        "print PRINT len(x$) LEN%(1) left$(a$,1) REM rest", // reserved words, then a remark
        "a.b$ A.B% b.c(1) a.b$ ab.cd",                      // fields, never kept
        "x$$ y",                                            // two suffix characters: an error
        "x%%% y",                                           // three: read in full
        "abcdefghijklm abcdefghijklm",                      // 13 letters: too long a name
        "abcdefghijklmn%( abcdefghijklmn",                  // 14: not keyable at all
        "abcdefg$: abcdefghi:",                             // the colon is not counted
        nearend + "ab ab( ab$ ab ab",
        nearend + "abcdefgh ab%:",
        "go::\tgo:: go: go",
    };
    // Elements of max_align_t give the memo suitable alignment. The division rounds down, so one
    // more element covers the rest: 100 bytes in elements of 16 would give 6 + 1, which is 112
    // bytes.
    std::vector<std::max_align_t> block(LEXMEMOBYTES / sizeof(std::max_align_t) + 1);
    for (const std::string& source : sources) {
        START({source});
        // The two plain lists use the two fills of the memo passes below, so each is compared with
        // a list of its own fill. Sources with an error are compared up to the error and its rc.
        std::vector<std::string> plainfirst = READALL(0xEE, false);
        START({source});
        std::vector<std::string> plainagain = READALL(0x11, false);
        START({source});
        // Has to follow START, which replaces the state that holds the pointer. The same block
        // serves each source in turn, so it is started afresh here.
        T->LEXMEMO = STARTLEXMEMO(block.data());
        EXPECT_EQ(READALL(0xEE, false), plainfirst) << source;
        // Rewinds without START so that the memo stays filled, and the second pass meets names
        // that the first one kept.
        T->LINENUMBER = 0;
        T->NEWLINENEEDED = 1;
        EXPECT_EQ(READALL(0x11, false), plainagain) << source;
    }
}

TEST_F(LexTest, LogicalNames) {
    // Only a bare letter from A to D counts, in either case. A second letter, a suffix, a bracket
    // or a digit gives the same error as a bad letter before a field's dot.
    const std::pair<const char*, const char*> cases[] = {
        {"a", "0"},
        {"B", "1"},
        {"c", "2"},
        {"d", "3"},
        {"e", "error -74 @0"},
        {"cc", "error -74 @0"},
        {"c%", "error -74 @0"},
        {"c(", "error -74 @0"},
        {" 1", "error -74 @1"},
    };
    for (const auto& [source, result] : cases) {
        START({source});
        EXPECT_EQ(TRAPPED([](std::string& s) {
                      s = std::to_string(CHECKLOGICALNAME(LEX()));
                      return 0;
                  }),
                  result)
            << "source: " << source;
    }
}

// ------------------------------------------------------------ reserved words

namespace {

std::string LOOKUP(const char* name) {
    RESERVED r;
    // Fills the record first, so a byte that ISRESERVED leaves unset shows as 55. The expected
    // zeros therefore also check that all four info bytes are written.
    std::memset(&r, 0x55, sizeof r);
    if (!ISRESERVED(name, &r))
        return "-";
    char b[40];
    std::snprintf(b, sizeof b, "%04X t%d", r.TOK, r.TYPE);
    return b + HEX(r.INFO, 4);
}

std::string DESCRIBEENTRY(const RESERVEDENTRY& e) {
    char b[60];
    std::snprintf(b, sizeof b, "%s %04X t%d", e.NAME, e.TOK, e.TYPE);
    // Prints the NINFO bytes the entry holds, without the padding to four that LOOKUP shows.
    return b + HEX(e.INFO, e.NINFO);
}

std::vector<RESERVEDENTRY> WALK(const std::uint8_t* table) {
    std::vector<RESERVEDENTRY> all;
    RESERVEDCURSOR cursor;
    RESERVEDENTRY e;
    // Sets the cursor to the start of the table and must come before the first NEXTRESERVED, which
    // returns false at the end.
    FIRSTRESERVED(&cursor, table);
    while (NEXTRESERVED(&cursor, &e))
        all.push_back(e);
    return all;
}

} // namespace

TEST(ReservedWords, Lookup) {
    // The name must match whole and in upper case: PRIN, PRINTER and print are all unknown. The
    // odd first bytes, the empty name and the lone letter cover lookups for which no group of
    // names exists or no name is left to match.
    const std::pair<const char*, const char*> cases[] = {
        {"GET", "040A t0 00 00 00 00"},
        {"GET$", "04C7 t3 00 00 00 00"},
        {"GET%", "-"},
        {"MENU", "0436 t0 59 00 00 00"},
        {"CALL", "0402 t0 0E 00 00 00"},
        {"DATETOSECS", "0445 t1 06 00 00 00"},
        {"PARSE$", "04D7 t3 33 63 00 00"},
        {"STATWININFO", "0453 t0 02 06 00 00"},
        {"ELSE", "03FB t0 00 00 00 00"},
        {"REM", "03FF t0 00 00 00 00"},
        {"CACHE", "0377 t0 FF 0E 00 00"},
        {"APPEND", "0303 t0 9D 00 00 00"},
        {"PRINT", "0325 t0 08 00 00 00"},
        {"POKE$", "0323 t0 1B 00 00 00"},
        {"IF", "0302 t0 00 00 00 00"},
        {"APPENDSPRITE", "037E t0 7F 07 00 00"},
        {"AND", "000C t0 00 00 00 00"},
        {"OR", "000D t0 00 00 00 00"},
        {"NOT", "000E t0 00 00 00 00"},
        {"ANDY", "-"},
        {"PRINTER", "-"},
        {"IFS", "-"},
        {"PRINT:", "-"},
        {"A.", "-"},
        {"PRIN", "-"},
        {"print", "-"},
        {"\x90LSE", "-"},
        {"1PRINT", "-"},
        {"", "-"},
        {"H", "-"},
    };
    for (const auto& [name, result] : cases)
        EXPECT_EQ(LOOKUP(name), result) << "name: " << name;
}

TEST(ReservedWords, EveryEntryDecodesAndIsFound) {
    std::vector<RESERVEDENTRY> keywords = WALK(KEYWORDTABLE);
    std::vector<RESERVEDENTRY> functions = WALK(FUNCTIONTABLE);
    std::vector<RESERVEDENTRY> operators = WALK(OPERATORWORDS);
    ASSERT_EQ(keywords.size(), 150u);
    ASSERT_EQ(functions.size(), 131u);
    ASSERT_EQ(operators.size(), 3u);
    // The first byte of each of these tables equals the high byte of its tokens: 3 for PRINT,
    // 0325, and 4 for GET, 040A.
    EXPECT_EQ(KEYWORDTABLE[0], 3);
    EXPECT_EQ(FUNCTIONTABLE[0], 4);

    std::set<std::string> names;
    std::set<int> tokens;
    std::string statements, structures;
    for (const auto* list : {&keywords, &functions, &operators})
        for (const RESERVEDENTRY& e : *list) {
            names.insert(e.NAME);
            tokens.insert(e.TOK);
            // The lookup gives what the walk decodes.
            RESERVED r;
            ASSERT_TRUE(ISRESERVED(e.NAME, &r)) << e.NAME;
            EXPECT_EQ(r.TOK, e.TOK) << e.NAME;
            EXPECT_EQ(r.TYPE, e.TYPE) << e.NAME;
        }
    // 150 keywords, 131 functions and 3 operators make 284, so a name or token shared between two
    // tables would lower the count.
    EXPECT_EQ(names.size(), 284u); // no name stands twice
    EXPECT_EQ(tokens.size(), 284u);

    // Groups are alphabetical and a letter's group holds only its names.
    for (const auto* list : {&keywords, &functions})
        for (std::size_t i = 1; i < list->size(); ++i)
            EXPECT_LT(std::string((*list)[i - 1].NAME), std::string((*list)[i].NAME));
    // Letters are collected in the order they first appear, so the strings below check the order
    // of the groups as well as which letters have one.
    std::string kwletters, fnletters;
    for (const RESERVEDENTRY& e : keywords)
        if (kwletters.find(e.NAME[0]) == std::string::npos)
            kwletters += e.NAME[0];
    for (const RESERVEDENTRY& e : functions)
        if (fnletters.find(e.NAME[0]) == std::string::npos)
            fnletters += e.NAME[0];
    EXPECT_EQ(kwletters, "ABCDEFGILMNOPRSTUVW");
    EXPECT_EQ(fnletters, "ACDEFGHIKLMNOPRSTUVWY");

    // A few rows of each kind, with every stored byte.
    auto find = [](const std::vector<RESERVEDENTRY>& list, const char* name) {
        // A missing name comes back as text, so the failed comparison itself says which one was
        // not found.
        for (const RESERVEDENTRY& e : list)
            if (std::strcmp(e.NAME, name) == 0)
                return DESCRIBEENTRY(e);
        return std::string("missing ") + name;
    };
    // A keyword's first stored byte repeats the low byte of its token, and LOOKUP's info is what
    // follows: CACHE, 0377, stores 77 FF 0E and is looked up as FF 0E 00 00.
    EXPECT_EQ(find(keywords, "DO"), "DO 0300 t0 00 00");
    EXPECT_EQ(find(keywords, "BREAK"), "BREAK 0307 t0 07 3F");
    EXPECT_EQ(find(keywords, "INPUT"), "INPUT 0314 t0 14 94");
    EXPECT_EQ(find(keywords, "GBUTTON"), "GBUTTON 0356 t0 56 7F 0F");
    EXPECT_EQ(find(keywords, "CACHE"), "CACHE 0377 t0 77 FF 0E");
    EXPECT_EQ(find(keywords, "SCREENINFO"), "SCREENINFO 0383 t0 83 7F 14");
    EXPECT_EQ(find(keywords, "ENDA"), "ENDA 03EE t0 EE");
    EXPECT_EQ(find(keywords, "LOCAL"), "LOCAL 03F9 t0 F9");
    // A function stores its type as a second byte, so its info starts at the third: DATETOSECS
    // stores 45 01 and then 06 00 00 00, the four bytes that LOOKUP shows.
    EXPECT_EQ(find(functions, "ADDR"), "ADDR 0400 t0 00 00 51");
    EXPECT_EQ(find(functions, "IOA"), "IOA 040B t0 0B 00 05 60 AA");
    EXPECT_EQ(find(functions, "DATETOSECS"), "DATETOSECS 0445 t1 45 01 06 00 00 00");
    EXPECT_EQ(find(functions, "SUM"), "SUM 0497 t2 97 02 08");
    EXPECT_EQ(find(functions, "USR$"), "USR$ 04D4 t3 D4 03 45 44 44");
    EXPECT_EQ(find(operators, "NOT"), "NOT 000E t0 0E 00");
}

// Names one byte away from a reserved name (longer, shorter, last byte
// changed, past the longest name) are found exactly when they are reserved
// themselves, and then with their own token.
TEST(ReservedWords, NearNamesAreFoundOnlyWhenReserved) {
    std::map<std::string, int> tokens;
    for (const std::uint8_t* table : {FUNCTIONTABLE, KEYWORDTABLE, OPERATORWORDS})
        for (const RESERVEDENTRY& e : WALK(table))
            tokens.emplace(e.NAME, e.TOK);
    std::size_t reserved = 0;
    for (const auto& [name, tok] : tokens) {
        std::string last = name;
        // Raises the last byte by one, so GET is tried as GEU and GET$ as GET%.
        last.back() = static_cast<char>(last.back() + 1);
        for (const std::string& near : {name + "X", name + "$", name.substr(0, name.size() - 1),
                                        last, name + std::string(17, 'A')}) {
            RESERVED r;
            bool found = ISRESERVED(near.c_str(), &r);
            auto it = tokens.find(near);
            // The map built from the tables decides what should be found, so a near name that
            // happens to be reserved is no failure but must bring its own token.
            ASSERT_EQ(found, it != tokens.end()) << near;
            if (found) {
                EXPECT_EQ(r.TOK, it->second) << near;
                ++reserved;
            }
        }
    }
    EXPECT_GT(reserved, 0u); // some near names are reserved (GET and GET$)
}

TEST(ReservedWords, TrapFlagsAndExtendedOpcodes) {
    std::string trapped, extended;
    for (int n = 0; n <= 0x83; ++n) {
        RESERVEDENTRY e;
        // Codes 0 to 83 hex must all exist without a gap. The next test expects 84 to find
        // nothing.
        ASSERT_TRUE(KEYWORDBYCODE(n, &e)) << n;
        // In the rows checked above, the trapped statements have the top bit set in their second
        // byte, as INPUT with 94 and CACHE with FF. BREAK with 3F and GBUTTON with 7F do not, and
        // are missing from the list.
        if (STATEMENTMAYBETRAPPED(e))
            trapped += std::string(e.NAME) + " ";
        if (STATEMENTISEXTENDED(e))
            extended += HEX(&e.INFO[2], 1);
    }
    EXPECT_EQ(trapped, "APPEND BACK CLOSE COMPRESS COPY CREATE DELETE ERASE FIRST INPUT LAST "
                       "LCLOSE LOADM LOPEN NEXT OPEN POSITION RENAME UPDATE USE UNLOADM EDIT "
                       "OPENR GSAVEBIT GCLOSE GUSE GFONT GUNLOADFONT GPATT GCOPY MKDIR RMDIR "
                       "CACHE ");
    EXPECT_EQ(extended, " 0F 10 11 02 03 04 05 0C 0D 12 0E 13 15 16 00 01 06 07 08 09 0A 0B 14");
}

TEST(ReservedWords, FindByNumberAndOpcode) {
    RESERVEDENTRY e;
    std::string out;
    // The entry is filled while the argument is evaluated, before this body reads it. After a
    // failed search e is not looked at.
    auto add = [&](bool found) { out += found ? std::string(e.NAME) + " " : "- "; };
    add(KEYWORDBYCODE(0x25, &e));
    add(KEYWORDBYCODE(0xFB, &e));
    add(KEYWORDBYCODE(0x84, &e));
    // The opcode is given with its top bit set whether or not the table has it: 88 finds PRINT,
    // stored as 08, and BF finds BREAK, stored as 3F.
    add(KEYWORDBYOPCODE(0x88, 0, &e));
    add(KEYWORDBYOPCODE(0xBF, 0, &e));
    add(KEYWORDBYOPCODE(0xED, 0, &e));
    // With FF the second argument decides: 0E is CACHE and 17, one past the highest in use, finds
    // nothing. The 80 below finds nothing either, although DO stores 00.
    add(KEYWORDBYOPCODE(0xFF, 0x0E, &e));
    add(KEYWORDBYOPCODE(0xFF, 0x17, &e));
    add(KEYWORDBYOPCODE(0x80, 0, &e));
    add(FUNCTIONBYNUMBER(0x36, &e));
    add(FUNCTIONBYNUMBER(0xD7, &e));
    add(FUNCTIONBYNUMBER(0x1F, &e));
    EXPECT_EQ(out, "PRINT ELSE - PRINT BREAK DTEXT CACHE - - MENU PARSE$ - ");
}

// The lexer finds every reserved word, in any case, and nothing one byte
// longer or shorter unless that too is reserved.
TEST_F(LexTest, EveryReservedWordIsReadAsItsToken) {
    std::set<std::string> reserved;
    std::vector<RESERVEDENTRY> all;
    for (const std::uint8_t* table : {KEYWORDTABLE, FUNCTIONTABLE, OPERATORWORDS})
        for (const RESERVEDENTRY& e : WALK(table)) {
            reserved.insert(e.NAME);
            all.push_back(e);
        }
    for (const RESERVEDENTRY& e : all) {
        std::string lower = e.NAME;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        START({lower + " " + e.NAME});
        // REM swallows its line, so LEX gives the end of a statement and never the keyword's own
        // token.
        int want = e.TOK == KWREM ? TKEOS : e.TOK;
        EXPECT_EQ(TRAPPED([](std::string& s) {
                      s = std::to_string(LEX());
                      return 0;
                  }),
                  std::to_string(want))
            << e.NAME;
        std::string name = e.NAME;
        bool dollar = name.back() == '$';
        // The extra letter goes in front of a closing $, which has to stay last in a name: GET$
        // becomes GETQ$ and PRINT becomes PRINTQ. The shorter name drops the first letter, so
        // PRINT is also tried as RINT.
        std::string longer = name.substr(0, name.size() - (dollar ? 1 : 0)) + (dollar ? "Q$" : "Q");
        for (const std::string& near : {longer, std::string(e.NAME).substr(1)}) {
            if (near.empty() || reserved.count(near) != 0 || !std::isalpha(near[0]))
                continue;
            START({near});
            // Stays 0 when LEX raises an error, as for a word that grows past eight characters
            // without being reserved. That passes the check below, which only asks that no
            // reserved word was read.
            int tok = 0;
            TRAPPED([&](std::string&) {
                tok = LEX();
                return 0;
            });
            EXPECT_LT(TOKCLASS(tok), TOKCLASS(TKKEYWORD)) << near;
        }
    }
}
