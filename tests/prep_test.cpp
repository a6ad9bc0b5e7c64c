// The preprocessor read through its interface on files written to a
// temporary directory: every output line with its file and line, and every
// message given to the error function, in order.
#include "K_ALLOC.h"
#include "K_PPEVAL.h"
#include "K_PREP.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The library heap for every test of this program.
class HeapEnv : public ::testing::Environment {
  public:
    // The arena is static because K_AINIT is handed pointers into it, so it has to outlive this
    // call. Its size of 8 MiB is a rule shared with the leak checks further down, which ask for 8
    // MiB less 4096 bytes in one block. Changing one means changing the others.
    void SetUp() override {
        static std::vector<unsigned char> arena(8u << 20);
        K_AINIT(arena.data(), arena.data() + arena.size());
    }
};
// The initializer runs before main, so the environment is registered before the tests start, and
// GoogleTest calls SetUp once ahead of the first of them. GoogleTest owns the object from here on,
// so it must not be deleted.
const auto* const heapenv = ::testing::AddGlobalTestEnvironment(new HeapEnv);

// ------------------------------------------------------------ the test run

// What the error function saw and what the reads gave, one entry each:
// "NAME 3: text" for an output line, "E NAME 3: message" for an error and
// "W NAME 3: message" for a warning. NAME is the file name without the test
// directory.
std::vector<std::string> TRANSCRIPT;
// Set anew by the fixture's SetUp for its own directory. full() puts it in front of names and
// shortname() cuts it off again, so the expected texts hold no random directory name.
std::string PREFIX;      // full-name prefix of the test directory
int ERRRESULT = 0;       // what the error function answers: 0, or 1 for FLAG
bool ANSWERFLAG = false; // answer with FLAG, as the driver does

// Cuts the prefix only where the name begins with it. A file below the directory keeps its path,
// as in INC\DEFS, and a name made up by #line, such as foo, comes through unchanged.
std::string shortname(const char* name) {
    std::string n = name;
    if (n.compare(0, PREFIX.size(), PREFIX) == 0)
        n.erase(0, PREFIX.size());
    return n;
}

// The answer steers the preprocessor: nonzero ends the read with -35, 0 lets it go on after the
// message. With ANSWERFLAG set a warning (flag 0) therefore goes on and an error stops. Without it
// errors go on too, which lets one case collect several messages.
int errfn(int flag, const char* mess, int line, const char* fname) {
    TRANSCRIPT.push_back(std::string(flag ? "E " : "W ") + shortname(fname) + " " +
                         std::to_string(line) + ": " + mess);
    return ANSWERFLAG ? flag : ERRRESULT;
}

// The defaults are what most cases run with. Each field goes to one call in run(), so a case that
// needs another setting changes one field of a copy.
struct Options {
    // With 1, blank source lines are dropped and a run of blanks shrinks to one. With 0 both are
    // kept as written.
    int blank = 1;
    // With 1, a second #define of a name is accepted as before but also gives the warning "already
    // defined".
    int copies = 0;
    // With 1, REM ends a line's text and a doubled quote stands inside a string. With 0, REM is
    // ordinary text and octal and hexadecimal escapes in double-quoted strings are replaced by
    // their characters.
    int vel = 1;
    // The limit handed to K_PPREAD. The longest line that fits has dlen - 1 characters, so 255
    // with this default, and a longer one ends the read with -43.
    int dlen = 256;
    bool driver = false; // the error function answers with FLAG
    std::vector<std::string> defines;
    std::string path;   // include path below the test directory ("" none)
    bool notes = false; // the notes of K_PPNOTES go to the transcript too
};

// Indexed by K_PPNOTE::KIND, so the order here has to follow the values of the K_PP constants. A
// kind without an entry would read past the end of the array.
const char* const NOTEKINDS[] = {"DEFINE", "USE", "INCLUDE", "SKIPPED", "INCNAME", "COMMENT"};

// A note as a transcript line: "N KIND NAME LINE:COLUMN+LENGTH" and what
// its kind adds.
void notefn(void*, const K_PPNOTE& n) {
    // A note goes into the same list as messages and output lines, so the order in which they
    // arrive is tested as well. FILE is shortened like the names in the other entries.
    std::string line = std::string("N ") + NOTEKINDS[n.KIND] + " " + shortname(n.FILE) + " " +
                       std::to_string(n.LINE);
    // A skipped region is told as a range of whole lines without a column. For "#if 0", a, "#if
    // 1", b, "#endif", "#else" the range is 2-5: the directives that open and close the region are
    // not part of it, the nested ones are.
    if (n.KIND == K_PPSKIPPED) {
        line += "-" + std::to_string(n.ENDLINE);
    } else {
        line += ":" + std::to_string(n.COLUMN) + "+" + std::to_string(n.LENGTH) + " " + n.NAME;
    }
    if (n.KIND == K_PPDEFINE)
        line += std::string(" [") + n.TEXT + "]";
    // OUT and OUTLENGTH are measured in the output line, COLUMN and LENGTH in the source line. In
    // "x = F(2) +  ONE" the call F(2) stands at 4+4 and gives "(2 + 1)" at 4+7. That moves ONE
    // from column 12 to column 14 of the output.
    if (n.KIND == K_PPUSE)
        line += " out " + std::to_string(n.OUT) + "+" + std::to_string(n.OUTLENGTH);
    if (n.KIND == K_PPINCLUDE)
        line += std::string(" -> ") + shortname(n.TARGET);
    // For this kind TEXT is the opening quote or bracket, and TARGET is the main file when the
    // name is quoted and empty when it stands in angle brackets. PATH is the include path that was
    // given to K_PPOPEN.
    if (n.KIND == K_PPINCNAME)
        line += std::string(" ") + n.TEXT + " " + shortname(n.TARGET) + " | " + shortname(n.PATH);
    TRANSCRIPT.push_back(line);
}

// The keys of files are names relative to the test directory, and main.vel is the one that gets
// opened. The transcript has to match whole, so an unexpected extra message fails a case as surely
// as a missing one.
struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    std::vector<std::string> transcript;
    // -36 is the result of a read at the end of the input. A case whose read breaks off says so
    // here: -43 for a line that cannot be given, -35 for an error that the error function did not
    // let pass.
    int end = -36;
};

class Prep : public ::testing::Test {
  protected:
    std::string dir; // host path of the test directory, with a trailing /

    void SetUp() override {
        // mkdtemp writes the chosen name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/zvXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = std::string(tmpl) + "/";
        TRANSCRIPT.clear();
        ERRRESULT = 0;
        ANSWERFLAG = false;
        PREFIX = "LOC::C:";
        // Builds the full name as the library expects it, in upper case with backslashes. A
        // directory /tmp/zvAb12Cd/ becomes LOC::C:\TMP\ZVAB12CD\. The trailing slash of dir is
        // turned too, so a file name can be appended directly.
        for (char c : dir)
            PREFIX += c == '/' ? '\\' : static_cast<char>(std::toupper(c));
    }
    void TearDown() override { (void)!std::system(("rm -rf " + dir).c_str()); }

    // Makes the directories above the file first, so a case may name "inc/defs" without creating
    // inc itself. An existing file of that name is replaced.
    void write(const std::string& name, const std::string& text) {
        std::string path = dir + name;
        // A slash is always found, because dir ends with one.
        auto slash = path.rfind('/');
        (void)!std::system(("mkdir -p " + path.substr(0, slash)).c_str());
        // Binary mode keeps carriage returns, zero bytes and other control characters exactly as
        // the case gives them. The stream is a temporary, so the file is closed and its text
        // written out by the end of this statement.
        std::ofstream(path, std::ios::binary) << text;
    }

    // The full name of a file of the test directory (upper case, backslashes).
    std::string full(const std::string& name) {
        // Turns "inc/none.h" into the prefix followed by INC\NONE.H. A trailing slash becomes a
        // trailing backslash, which is how the include path "inc/" is passed on.
        std::string n = PREFIX;
        for (char c : name)
            n += c == '/' ? '\\' : static_cast<char>(std::toupper(c));
        return n;
    }

    // Opens MAIN.VEL, reads it to the end and returns the last result.
    int run(const std::map<std::string, std::string>& files, const Options& o = {}) {
        // Files of earlier runs in the same test are not removed, so a case that needs a file to
        // be missing has to use a name no earlier case wrote. It also means that an empty map runs
        // main.vel as it already stands, which the allocation test relies on.
        for (auto& [name, text] : files)
            write(name, text);
        TRANSCRIPT.clear();
        ERRRESULT = 0;
        ANSWERFLAG = o.driver;
        PPTAB* pt = nullptr;
        std::string path = o.path.empty() ? "" : full(o.path);
        // When the open fails there is nothing to close: K_PPOPEN leaves a null pointer in pt, as
        // MemoryShortage and OpenAndClose check.
        int r = K_PPOPEN(&pt, full("main.vel").c_str(), path.c_str(), o.blank, o.copies, errfn);
        if (r != 0)
            return r;
        K_PPVEL(pt, o.vel);
        if (o.notes)
            K_PPNOTES(pt, notefn, nullptr);
        for (auto& d : o.defines)
            EXPECT_EQ(K_PPINS(pt, d.c_str()), 0);
        std::vector<char> buf(static_cast<std::size_t>(o.dlen) + 1);
        std::string lastname; // the name of the line before, and its number
        unsigned lastno = 0;
        // The bound keeps a preprocessor that never reaches the end from hanging the test. If it
        // is hit, r is still a line length of 0 or more, which matches no expected end, so the
        // case fails.
        for (int guard = 0; guard < 10000; ++guard) {
            // A result of 0 or more is the length of the line in buf, so an empty line is a valid
            // result. Only a negative result ends the loop.
            r = K_PPREAD(pt, buf.data(), o.dlen);
            if (r < 0)
                break;
            // The length returned must agree with the terminating zero, which also shows that no
            // zero byte stands inside the line.
            EXPECT_EQ(static_cast<std::size_t>(r), std::string(buf.data()).size());
            std::array<char, 130> name{};
            std::uint16_t line = 0;
            K_PPINFO(pt, name.data(), &line);
            // K_PPINFO gives name and number together, K_PPLINE and K_PPNAME give them singly.
            // Both ways must agree after each read.
            EXPECT_EQ(K_PPLINE(pt), line);
            EXPECT_STREQ(K_PPNAME(pt), name.data());
            // The name's number changes whenever the name does.
            if (!lastname.empty() && lastname != name.data()) {
                // Checked in one direction only: another name must bring another number, while a
                // changed number under an unchanged name is not taken as an error.
                EXPECT_NE(K_PPNAMENO(pt), lastno) << name.data();
            }
            lastname = name.data();
            lastno = K_PPNAMENO(pt);
            TRANSCRIPT.push_back(shortname(name.data()) + " " + std::to_string(line) + ": " +
                                 std::string(buf.data(), static_cast<std::size_t>(r)));
        }
        // At -36 the preprocessor has already released itself, so closing it here would free it
        // twice. After any other result pt still belongs to the caller, including when a read
        // failed or the guard ran out.
        if (r != -36) {
            EXPECT_EQ(K_PPCLOSE(pt), 0);
        }
        return r;
    }

    // Runs every case and compares its whole transcript and its last result.
    void check(const std::vector<Case>& cases, const Options& o) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // run() has to come first, since it clears and refills TRANSCRIPT, which the next
            // comparison reads. Both are EXPECT, so one failing case does not hide the ones after
            // it.
            EXPECT_EQ(run(c.files, o), c.end);
            EXPECT_EQ(TRANSCRIPT, c.transcript);
        }
    }
};

// ------------------------------------------------------------ reading

TEST_F(Prep, ReadsLinesCommentsAndContinuations) {
    std::vector<Case> cases = {
        {"empty file", {{"main.vel", ""}}, {}},
        {"lines keep their numbers; blank lines dropped",
         {{"main.vel", "a\n\n   \nb\r\nc"}},
         {"MAIN.VEL 1: a", "MAIN.VEL 4: b", "MAIN.VEL 5: c"}},
        {"comment in a line is one blank", {{"main.vel", "a/*x*/b\n"}}, {"MAIN.VEL 1: a b"}},
        {"comment over lines",
         {{"main.vel", "a /* one\ntwo\nthree */b\nc\n"}},
         {"MAIN.VEL 1: a ", "MAIN.VEL 3: b", "MAIN.VEL 4: c"}},
        {"/* inside a comment warns; /*/ closes",
         {{"main.vel", "x /* a /* b */ y\nz /* c /*/ w\n"}},
         {"W MAIN.VEL 1: /* found in comment", "MAIN.VEL 1: x y", "MAIN.VEL 2: z w"}},
        {"/* inside a string survives; directly after it begins a comment",
         {{"main.vel", "p \"a/*b\" q\np \"s\"/*c*/q\n"}},
         {"MAIN.VEL 1: p \"a/*b\" q", "MAIN.VEL 2: p \"s\" q"}},
        {"a slash alone opens nothing; a string from a continued part hides /*",
         {{"main.vel", "a/b/ c/\np \"a\\\n/*b\" q\n"}},
         {"MAIN.VEL 1: a/b/ c/", "MAIN.VEL 3: p \"a/*b\" q"}},
        {"a line ends at a zero byte; a /* after it opens nothing",
         {{"main.vel", std::string("a\0/* b\nc\n", 10)}},
         {"MAIN.VEL 1: a", "MAIN.VEL 2: c"}},
        {"continuation replaces the backslash and the spaces after it",
         {{"main.vel", "ab\\  \ncd\nx\\\t\ny\n"}},
         {"MAIN.VEL 2: abcd", "MAIN.VEL 3: x\\\t", "MAIN.VEL 4: y"}},
        {"continued last line of the main file is kept",
         {{"main.vel", "a\nPRINT 1 \\  "}},
         {"MAIN.VEL 1: a", "MAIN.VEL 2: PRINT 1 "}},
        {"main file ends inside a comment",
         {{"main.vel", "a /* never closed\nb\n"}},
         {"MAIN.VEL 1: a ", "E MAIN.VEL 2: Unexpected end of file - missing */"}},
        {"main file ends with a conditional open",
         {{"main.vel", "#ifdef X\na\n"}},
         {"E MAIN.VEL 2: Unexpected end of file - missing #endif"}},
        {"line of 257 characters cannot be read; the next one can",
         {{"main.vel", "a\n" + std::string(257, 'x') + "\nb\n"}},
         {"MAIN.VEL 1: a", "E MAIN.VEL 2: Couldn't read from " + full("main.vel"),
          "MAIN.VEL 3: b"}},
    };
    check(cases, Options{});
}

TEST_F(Prep, RemAndStringRules) {
    // REM counts only as a whole word, so REM:, REM$ and REMARK stay text. A removed comment
    // leaves one blank beside the one that stood before it, hence the two blanks after "x = 1". A
    // block comment opened after REM still opens, and the next line is inside it until the closing
    // mark.
    std::vector<Case> vel = {
        {"REM ends the text; runs of blanks meet",
         {{"main.vel", "x = 1 REM c\nrem all\nREM:\nA$=REM$\nREMARK x\n"}},
         {"MAIN.VEL 1: x = 1  ", "MAIN.VEL 2:  ", "MAIN.VEL 3: REM:", "MAIN.VEL 4: A$=REM$",
          "MAIN.VEL 5: REMARK x"}},
        {"/* in a REM comment starts a block comment",
         {{"main.vel", "a REM /* x\ny */ b\n"}},
         {"MAIN.VEL 1: a  ", "MAIN.VEL 2:  b"}},
        {"doubled quotes: one string",
         {{"main.vel", "P \"a\"\"b\" 'c'\n"}},
         {"MAIN.VEL 1: P \"a\"\"b\" 'c'"}},
        {"string without closing quote",
         {{"main.vel", "P \"abc\nQ\n"}},
         {"E MAIN.VEL 1: Mismatched \" or '"},
         -43},
    };
    check(vel, Options{});
    std::vector<Case> c = {
        {"escapes under C rules",
         {{"main.vel", "\"\\101\\x41\\n\" '\\x' \"\\xg\" \"a\"\"b\"\nREM x\n"}},
         {"MAIN.VEL 1: \"AA\\n\" '\\x' \"\\xg\" \"a\"\"b\"", "MAIN.VEL 2: REM x"}},
    };
    Options o;
    // Under these rules the escapes \101 and \x41 both become A, while \n, \xg and anything in
    // single quotes stay as written. The REM line comes through as text.
    o.vel = 0;
    check(c, o);
}

TEST_F(Prep, BlankOptionAndLineLength) {
    Options keep;
    keep.blank = 0;
    std::vector<Case> cases = {
        {"blank lines and blank runs kept",
         {{"main.vel", "a    b\n   \n\n"}},
         {"MAIN.VEL 1: a    b", "MAIN.VEL 2:    ", "MAIN.VEL 3: "}},
    };
    check(cases, keep);
    // Two limits meet here. A physical line of 256 characters can be read but its text does not
    // fit into DLEN 256, so the read ends with -43, whereas the line of 257 in the test above is
    // reported as unreadable and skipped. The last case shows that a line emptied by a macro is
    // still given, although blank source lines are dropped.
    std::vector<Case> lengths = {
        {"255 characters fit",
         {{"main.vel", std::string(255, 'y') + "\n"}},
         {"MAIN.VEL 1: " + std::string(255, 'y')}},
        {"256 characters do not", {{"main.vel", std::string(256, 'y') + "\n"}}, {}, -43},
        {"a macro with an empty body gives an empty line",
         {{"main.vel", "#define E\nE\n"}},
         {"MAIN.VEL 2: "}},
    };
    check(lengths, Options{});
}

// Every kind of object, as the last of a line, fits when the line takes
// DLEN - 1 characters and ends the read when it takes DLEN.
TEST_F(Prep, ObjectsThatEndAtTheLimit) {
    Options o;
    o.dlen = 8;
    std::vector<Case> cases = {
        {"a run of single characters", {{"main.vel", "+-*/()=\n"}}, {"MAIN.VEL 1: +-*/()="}},
        {"a run of single characters one too long", {{"main.vel", "+-*/()=<\n"}}, {}, -43},
        {"a name", {{"main.vel", "a abcde\n"}}, {"MAIN.VEL 1: a abcde"}},
        {"a name one too long", {{"main.vel", "a abcdef\n"}}, {}, -43},
        {"a number", {{"main.vel", "+ 0x1F2\n"}}, {"MAIN.VEL 1: + 0x1F2"}},
        {"a number one too long", {{"main.vel", "+ 0x1F2A\n"}}, {}, -43},
        {"a string", {{"main.vel", "a\"b\"\"c\"\n"}}, {"MAIN.VEL 1: a\"b\"\"c\""}},
        {"a string one too long", {{"main.vel", "a \"b\"\"c\"\n"}}, {}, -43},
        {"a cut blank run", {{"main.vel", "abcdef     \n"}}, {"MAIN.VEL 1: abcdef "}},
        {"a REM", {{"main.vel", "abcde REM x\n"}}, {"MAIN.VEL 1: abcde  "}},
        {"a REM one too long", {{"main.vel", "abcdef REM x\n"}}, {}, -43},
        {"a string ending in a doubled quote",
         {{"main.vel", "\"ab\"\"\"\n"}},
         {"MAIN.VEL 1: \"ab\"\"\""}},
        {"a macro's expansion",
         {{"main.vel", "#define M xyz\nM+M\nM+M+\n"}},
         {"MAIN.VEL 2: xyz+xyz"},
         -43},
        {"a string without its closing quote reports it where it fits",
         {{"main.vel", "a \"bcd\n"}},
         {"E MAIN.VEL 1: Mismatched \" or '"},
         -43},
        {"a string without its closing quote that does not fit is only too long",
         {{"main.vel", "a \"bcdefgh\n"}},
         {},
         -43},
    };
    check(cases, o);
    // Copied from o so that the limit of 8 stays in force and just the treatment of blanks
    // differs.
    Options keep = o;
    keep.blank = 0;
    std::vector<Case> kept = {
        {"a kept blank run", {{"main.vel", "a      \n"}}, {"MAIN.VEL 1: a      "}},
        {"a kept blank run one too long", {{"main.vel", "a       \n"}}, {}, -43},
    };
    check(kept, keep);
}

// ------------------------------------------------------------ directives

TEST_F(Prep, LineDirective) {
    std::vector<Case> cases = {
        {"#line renumbers and renames",
         {{"main.vel", "# line 10\na\n#line 20 foo.vel\nb\n"}},
         {"MAIN.VEL 11: a", "foo 21: b"}},
        {"bad #line forms",
         {{"main.vel", "#line\n#line x\n#line 32768\n#line 10x\n#line 5 .x\nz\n#LINE 3\n"}},
         {"E MAIN.VEL 1: Bad line number after #line", "E MAIN.VEL 2: Bad line number after #line",
          "E MAIN.VEL 3: Line number overflow in #line",
          "E MAIN.VEL 4: Expecting space after line number in #line",
          "E MAIN.VEL 5:  is not a valid filename for #line", "MAIN.VEL 6: z",
          "E MAIN.VEL 7: Unrecognised #command --#LINE"}},
        {"unrecognised words",
         {{"main.vel", "  #define(x)\n#\n"}},
         {"E MAIN.VEL 1: Unrecognised #command --#define(x)",
          "E MAIN.VEL 2: Unrecognised #command --#"}},
    };
    check(cases, Options{});
}

TEST_F(Prep, IncludeFiles) {
    Options o;
    o.path = "inc/";
    // A quoted name without an extension takes that of the main file, a name in angle brackets is
    // used as it stands. Quoted names are tried beside the main file first, even from within an
    // include file, and then on the path, so the error for a missing one names the place tried
    // last. Conditionals and continued lines run across the end of an include file: the "a\"
    // ending c.h joins the next line of main.vel.
    std::vector<Case> cases = {
        {"quoted name beside the main file, extension of the main file",
         {{"main.vel", "a\n#include \"defs\"\nb\n"}, {"defs.vel", "d1\nd2\n"}},
         {"MAIN.VEL 1: a", "DEFS.VEL 1: d1", "DEFS.VEL 2: d2", "MAIN.VEL 3: b"}},
        {"angle brackets use the include path",
         {{"main.vel", "#include <defs>\n"}, {"inc/defs", "x\n"}, {"defs.vel", "no\n"}},
         {"INC\\DEFS 1: x"}},
        {"quoted name missing beside the main file is looked for on the path",
         {{"main.vel", "#include \"only.h\"\n"}, {"inc/only.h", "y\n"}},
         {"INC\\ONLY.H 1: y"}},
        {"nested include is looked for beside the main file",
         {{"main.vel", "#include <one.h>\n"},
          {"inc/one.h", "#include \"two.h\"\n"},
          {"two.h", "t\n"}},
         {"TWO.H 1: t"}},
        {"continuation, comment and conditional carry into the including file",
         {{"main.vel", "#include \"c.h\"\nb /* c */ x\n#endif\nz\n"},
          {"c.h", "#ifdef NO\n#else\na\\\n"}},
         {"MAIN.VEL 2: ab x", "MAIN.VEL 4: z"}},
        {"the main file's continued last line, an include of the main file, brings it in once",
         {{"main.vel", "a\n#include \"main.vel\"\\"}},
         {"MAIN.VEL 1: a", "MAIN.VEL 1: a"}},
        {"missing file and bad forms",
         {{"main.vel", "#include \"none.h\"\n#include none\n#include \"abc\n#include <a b\nq\n"}},
         {"E MAIN.VEL 1: Couldn't open file " + full("inc/none.h"),
          "E MAIN.VEL 2: Expected \" or < after #include ",
          "E MAIN.VEL 3: Mismatched < or \" round filename abc",
          "E MAIN.VEL 4: Mismatched < or \" round filename a b", "MAIN.VEL 5: q"}},
    };
    check(cases, o);
}

TEST_F(Prep, IncludeThatExistsButCannotBeOpenedIsAnErrorAtOnce) {
    Options o;
    o.path = "inc/";
    (void)!std::system(("mkdir -p " + dir + "sub.vel").c_str());
    // The path is searched only when nothing of that name exists beside the main file. Here a
    // directory does, so the error names it and the readable inc/sub.vel is not tried.
    std::vector<Case> cases = {
        {"a directory beside the main file",
         {{"main.vel", "#include \"sub\"\n"}, {"inc/sub.vel", "no\n"}},
         {"E MAIN.VEL 1: Couldn't open file " + full("sub.vel")}},
    };
    check(cases, o);
}

TEST_F(Prep, IncludeOfItselfStopsAtSixteenFiles) {
    std::vector<std::string> expect;
    // The main file and 15 openings of self.h give the 16 first lines. The sixteenth file is
    // refused its own include and reads on, because the error function answers 0. Each level then
    // gives its third line while the files are left again.
    for (int i = 0; i < 16; ++i)
        expect.push_back((i == 0 ? "MAIN.VEL" : "SELF.H") + std::string(" 1: s"));
    expect.push_back("E SELF.H 2: Nesting level for #includes too deep at \"self.h\"");
    for (int i = 0; i < 15; ++i)
        expect.push_back("SELF.H 3: e");
    expect.push_back("MAIN.VEL 3: e");
    std::vector<Case> cases = {
        {"main file includes a file that includes itself",
         {{"main.vel", "s\n#include \"self.h\"\ne\n"}, {"self.h", "s\n#include \"self.h\"\ne\n"}},
         expect},
    };
    check(cases, Options{});
}

TEST_F(Prep, Conditionals) {
    // In a skipped part nothing takes effect: D stays undefined and comes out as itself, and the
    // missing include file gives no message. After a refused second #else the part being read
    // stays in use, so c is given. A bad #if expression is a warning and counts as true, which is
    // why c follows "#if 1 +".
    std::vector<Case> cases = {
        {"#if 0 uses the #else part; a second #else is refused",
         {{"main.vel", "#if 0\na\n#else\nb\n#else\nc\n#endif\nd\n"}},
         {"MAIN.VEL 4: b", "E MAIN.VEL 5: No matching #if for #else", "MAIN.VEL 6: c",
          "MAIN.VEL 8: d"}},
        {"skipped parts hold nested conditionals and directives without effect",
         {{"main.vel",
           "#ifdef NO\n#define D 1\n#if 1\nx\n#else\ny\n#endif\n#include \"nothing\"\n#else\nD\n"
           "#endif\n#ifndef NO\nyes\n#endif\n"}},
         {"MAIN.VEL 10: D", "MAIN.VEL 13: yes"}},
        {"true part then #else part skipped",
         {{"main.vel", "#define X\n#ifdef X\na\n#else\nb\n#endif\n#endif\n"}},
         {"MAIN.VEL 3: a", "E MAIN.VEL 7: No matching #if for #endif"}},
        {"#ifdef without a name warns and tests the empty name",
         {{"main.vel", "#ifdef\na\n#endif\n#ifndef 12\nb\n#endif\n#if 1 +\nc\n#endif\n"}},
         {"W MAIN.VEL 1: Bad expression or missing identfier",
          "W MAIN.VEL 4: Bad expression or missing identfier", "MAIN.VEL 5: b",
          "W MAIN.VEL 7: Bad expression or missing identfier", "MAIN.VEL 8: c"}},
        {"false part running to the end of the input",
         {{"main.vel", "#if 0\na\n"}},
         {"E MAIN.VEL 2: Unexpected end of file - missing #endif"}},
    };
    check(cases, Options{});
}

// What the preprocessor tells a listener: each definition with its place,
// each macro called on an output line with the bytes it gave there (not the
// calls inside other macros), each include line, each region left out.
TEST_F(Prep, NotesOfDefinitionsUsesIncludesAndSkippedRegions) {
    std::vector<Case> cases = {
        {"definitions, a command-line define without a place, and the uses of a line",
         {{"main.vel", "#define ONE 1\n#  define  F(a) (a + ONE)\nx = F(2) +  ONE\n"}},
         {"N DEFINE MAIN.VEL 0:0+3 CMD [#define CMD 7]",
          "N DEFINE MAIN.VEL 1:8+3 ONE [#define ONE 1]",
          "N DEFINE MAIN.VEL 2:11+1 F [#define F(a) (a + ONE)]", "N USE MAIN.VEL 3:4+4 F out 4+7",
          "N USE MAIN.VEL 3:12+3 ONE out 14+1", "MAIN.VEL 3: x = (2 + 1) + 1"}},
        {"an include line and the file it opened",
         {{"main.vel", "a\n#include \"part.inc\"\nb\n"}, {"part.inc", "p\n"}},
         {"N DEFINE MAIN.VEL 0:0+3 CMD [#define CMD 7]", "MAIN.VEL 1: a",
          "N INCNAME MAIN.VEL 2:10+8 part.inc \" MAIN.VEL | INC\\",
          "N INCLUDE MAIN.VEL 2:10+8 part.inc -> PART.INC", "PART.INC 1: p", "MAIN.VEL 3: b"}},
        {"include lines whose files do not open, or whose names are not closed, are told too",
         {{"main.vel", "#include <none.inc>\n#include \"half\n#include <\n"}},
         {"N DEFINE MAIN.VEL 0:0+3 CMD [#define CMD 7]",
          "N INCNAME MAIN.VEL 1:10+8 none.inc <  | INC\\",
          "E MAIN.VEL 1: Couldn't open file " + full("inc/none.inc"),
          "N INCNAME MAIN.VEL 2:10+4 half \" MAIN.VEL | INC\\",
          "E MAIN.VEL 2: Mismatched < or \" round filename half",
          "N INCNAME MAIN.VEL 3:10+0  <  | INC\\",
          "E MAIN.VEL 3: Mismatched < or \" round filename "}},
        {"comments removed: each physical line's bytes, a REM to its line's end",
         {{"main.vel", "a /* one */ b /**/\nc /* two\nthree\n four */ d\n  REM five\ne REM six\n"}},
         {"N DEFINE MAIN.VEL 0:0+3 CMD [#define CMD 7]", "N COMMENT MAIN.VEL 1:2+9 ",
          "N COMMENT MAIN.VEL 1:14+4 ", "MAIN.VEL 1: a b ", "N COMMENT MAIN.VEL 2:2+6 ",
          "MAIN.VEL 2: c ", "N COMMENT MAIN.VEL 3:0+5 ", "N COMMENT MAIN.VEL 4:0+8 ",
          "MAIN.VEL 4:  d", "N COMMENT MAIN.VEL 5:2+8 ",
          "MAIN.VEL 5:   ", "N COMMENT MAIN.VEL 6:2+7 ", "MAIN.VEL 6: e  "}},
        {"a REM whose columns a comment or a continuation moved, or of a macro, has no note",
         {{"main.vel", "#define R REM x\na /* c */ REM y\nb \\\n REM z\nR\n"}},
         {"N DEFINE MAIN.VEL 0:0+3 CMD [#define CMD 7]",
          "N DEFINE MAIN.VEL 1:8+1 R [#define R REM x]", "N COMMENT MAIN.VEL 2:2+7 ",
          "MAIN.VEL 2: a  ", "MAIN.VEL 4: b  ", "N USE MAIN.VEL 5:0+1 R out 0+1", "MAIN.VEL 5:  "}},
        {"regions left out: a false part, the part after a true one, one to the end",
         {{"main.vel", "#if 0\na\n#if 1\nb\n#endif\n#else\nc\n#endif\n#ifndef CMD\nd\n#endif\n"
                       "#if 0\ne\n"}},
         {"N DEFINE MAIN.VEL 0:0+3 CMD [#define CMD 7]", "N SKIPPED MAIN.VEL 2-5", "MAIN.VEL 7: c",
          "N SKIPPED MAIN.VEL 10-10", "E MAIN.VEL 13: Unexpected end of file - missing #endif",
          "N SKIPPED MAIN.VEL 13-13"}},
    };
    Options o;
    o.notes = true;
    o.path = "inc/";
    // Goes into every case of this test, so each expected transcript has to begin with the note of
    // this define.
    o.defines = {"CMD 7"};
    check(cases, o);
}

TEST_F(Prep, ThirtySecondNestedIfIsRefused) {
    std::string text;
    for (int i = 0; i < 32; ++i)
        text += "#if 1\n";
    text += "x\n";
    for (int i = 0; i < 32; ++i)
        text += "#endif\n";
    std::vector<Case> cases = {
        {"32 levels",
         {{"main.vel", text}},
         {"E MAIN.VEL 32: #if nesting too deep at 1", "MAIN.VEL 33: x",
          "E MAIN.VEL 65: No matching #if for #endif"}},
    };
    check(cases, Options{});
}

TEST_F(Prep, IfExpressions) {
    struct Expr {
        const char* text;
        bool value;
    };
    // An undefined name is 0 and a name with an empty body is 1. Macros are replaced as text
    // before the evaluation. == binds tighter than &, so "2 & 1 == 0" is 2 & 0 and false, where
    // grouping from the left would make it true. A comparison gives -1 for true, but ! gives 1,
    // hence !0 + 1 is 2.
    const Expr exprs[] = {
        {"1 < 2", true},
        {"2147483647 > -1", true},
        {"2 + 3 * 4 == 14", true},
        {"(2 + 3) * 4 == 20", true},
        {"10 - 4 - 3 == 3", true},
        {"-2 * 3 == -6", true},
        {"!0 + 1 == 2", true},
        {"~0 == -1", true},
        {"010 == 8 && 0x10 == 16", true},
        {"10L == 10l", true},
        {"0X10", false},
        {"UNDEFINED", false},
        {"EMPTY", true},
        {"TWO == 2", true},
        {"0xffffffff == -1", true},
        {"7 / 2 == 3 && -7 / 2 == -3", true},
        {"2 & 1 == 0", false},
        {"(1 & 3 ^ 2 | 4) == 7", true},
    };
    for (const Expr& e : exprs) {
        SCOPED_TRACE(e.text);
        std::string text = std::string("#define EMPTY\n#define TWO 1 + 1\n#if ") + e.text +
                           "\nT\n#else\nF\n#endif\n";
        EXPECT_EQ(run({{"main.vel", text}}), -36);
        EXPECT_EQ(TRANSCRIPT,
                  std::vector<std::string>{e.value ? "MAIN.VEL 4: T" : "MAIN.VEL 6: F"});
    }
    // Each of these gives one warning, and the part below is then read as if the condition were
    // true. "1 || 1 / 0" belongs here because the right side is evaluated even though the left one
    // has settled the result.
    const char* bad[] = {"",   "1 +", "(1, 1)", "=",     "1 || 1 / 0", "defined(X)",
                         "(1", "1)",  "\"s\"",  "5 % 2", "0x",         "99999999999"};
    for (const char* b : bad) {
        SCOPED_TRACE(b);
        EXPECT_EQ(run({{"main.vel", std::string("#if ") + b + "\nT\n#endif\n"}}), -36);
        EXPECT_EQ(TRANSCRIPT,
                  (std::vector<std::string>{"W MAIN.VEL 1: Bad expression or missing identfier",
                                            "MAIN.VEL 2: T"}));
    }
}

TEST(PP_EVAL, ResultsAndFailureCodes) {
    struct Eval {
        const char* text;
        int result;
        std::int32_t value;
    };
    const std::string open62(62, '('), close62(62, ')');
    // The table below stores plain pointers into these strings, so they have to live as long as
    // the loop over it. Brackets nested 62 deep are evaluated, and one level more gives PP_EFULL.
    const std::string deep62 = open62 + "1" + close62, deep63 = "(" + deep62 + ")";
    // Values wrap at 32 bits without trapping. 65536 * 65536 gives 0, and dividing the smallest
    // value by -1 gives that value again. It is written as -2147483647 - 1 because 2147483648
    // alone does not fit an int. An entry's second column is the result of the call, so a -1 there
    // is a failure and not a value.
    const Eval evals[] = {
        {"1 < 2", 0, -1},
        {"1 && 2", 0, 1},
        {"2 + 3 * 4", 0, 14},
        {"-2147483647 - 1 - 1", 0, 2147483647},
        {"65536 * 65536", 0, 0},
        {"-(2147483647 + 1) / -1", 0, -2147483647 - 1},
        {"1 / 0", PP_EDIVZERO, 0},
        {"", PP_EEMPTY, 0},
        {"1 +", PP_ENOARG, 0},
        {"(1", PP_EOPEN, 0},
        {"1 2", PP_ENOOP, 0},
        {"1 (", PP_ENOOP, 0},
        {"1)", -1, 0},
        {"x", -1, 0},
        {deep62.c_str(), 0, 1},
        {deep63.c_str(), PP_EFULL, 0},
    };
    for (const Eval& e : evals) {
        SCOPED_TRACE(e.text);
        const char* pos = e.text;
        // No entry expects this number, so a call that returns success without storing a value
        // shows up in the comparison.
        std::int32_t v = 12345;
        int r = PP_EVAL(&pos, &v);
        EXPECT_EQ(r, e.result);
        if (r == 0) {
            EXPECT_EQ(v, e.value);
        }
    }
}

// ------------------------------------------------------------ macros

TEST_F(Prep, DefineUndefAndStacking) {
    Options o;
    o.defines = {"CMD", "VAL=42", "F(a)=[a]", "=X"};
    // Each #undef takes away the newest definition: X goes from 2 to 1 to undefined and then comes
    // out as itself, and one #undef more is a warning. CMD without a value has an empty body, so
    // the last line begins with the blank that followed it.
    std::vector<Case> stacking = {
        {"definitions stack; #undef restores the previous one",
         {{"main.vel",
           "#define X 1\n#define X 2\nX\n#undef X\nX\n#undef X\nX\n#undef X\nCMD VAL F(7)\n"}},
         {"E MAIN.VEL 0: Bad identifier in #define", "MAIN.VEL 3: 2", "MAIN.VEL 5: 1",
          "MAIN.VEL 7: X", "W MAIN.VEL 8: Cannot #undef an undefined identifier X",
          "MAIN.VEL 9:  42 [7]"}},
    };
    check(stacking, o);
    // A definition is refused when following names from it leads back to it, and a refused one
    // leaves the name as it was. Removal is checked too: with A as B below A as 1, and B as A,
    // undoing the newer A would close the circle, so that #undef is refused and A and B both still
    // give 1. A macro name may have 31 characters, and 32 are refused.
    std::vector<Case> cases = {
        {"circular definitions are refused",
         {{"main.vel",
           "#define A B\n#define B A\n#define C C\nA B C\n#define B 1\n#define A 2\n#undef A\n"
           "#define A B\n#undef B\nA\n"}},
         {"E MAIN.VEL 2: Circular definition ignored -- B",
          "E MAIN.VEL 3: Circular definition ignored -- C", "MAIN.VEL 4: B B C", "MAIN.VEL 10: B"}},
        {"a number ends where its digits do; the name after it is looked up",
         {{"main.vel", "#define e5 E\n#define x1 H\n#define _ U\n1e5 0xe5 07e5 08e5 0x1 0X1 0x_ 9_ "
                       "e5x1 _x1 e5_\n"}},
         {"MAIN.VEL 4: 1E 0xe5 07E 08E 0x1 0X1 0xU 9U e5x1 _x1 e5_"}},
        {"#undef that would make a cycle is refused",
         {{"main.vel", "#define A B\n#define A 1\n#define B A\n#undef A\n#define Q Z\n#define Z "
                       "9\n#undef Z\nA B Q\n"}},
         {"E MAIN.VEL 4: #undef ignored -- circular definition of A", "MAIN.VEL 8: 1 1 Z"}},
        {"bad #define and #undef forms",
         {{"main.vel", "#define\n#define 1x\n#define " + std::string(32, 'N') + " 1\n#define " +
                           std::string(31, 'N') + " ok\n" + std::string(31, 'N') +
                           "\n#undef\n#undef 7\n"
                           "#define G(a,a\n#define H(a b) a\n"}},
         {"E MAIN.VEL 1: Bad identifier in #define", "E MAIN.VEL 2: Bad identifier in #define",
          "E MAIN.VEL 3: Bad identifier in #define", "MAIN.VEL 5: ok",
          "E MAIN.VEL 6: Missing identifier after #undef",
          "E MAIN.VEL 7: Bad identifier in #undef 7", "E MAIN.VEL 8: Bad macro definition for G",
          "E MAIN.VEL 9: Bad macro definition for H"}},
    };
    check(cases, Options{});
    Options copies;
    // The warning does not stop the redefinition: X still becomes 2.
    copies.copies = 1;
    std::vector<Case> warn = {
        {"redefinition warns with COPIES",
         {{"main.vel", "#define X 1\n#define X 2\nX\n"}},
         {"W MAIN.VEL 2: X already defined", "MAIN.VEL 3: 2"}},
    };
    check(warn, copies);
}

// A call of L whose argument of n characters runs over three physical lines.
std::string longcall(int n) {
    // Split because a physical line of 257 characters cannot be read. The pieces have 200, 200 and
    // n - 400 characters, so n must be at least 400, or the cast to size_t would turn a negative
    // count into a huge one. The call takes three source lines, and its result is reported at the
    // third.
    return "L(" + std::string(200, 'w') + "\\\n" + std::string(200, 'w') + "\\\n" +
           std::string(static_cast<std::size_t>(n - 400), 'w') + ")\n";
}

TEST_F(Prep, FunctionMacros) {
    // One parameter more than the 16 that are allowed. The string after it has just 16 but ends
    // its list with a comma, and it is refused as well.
    std::string seventeen = "#define M(a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q) a\n";
    std::string sixteencomma = "#define N(a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,) a\n";
    // Blanks before an argument are dropped and one after it is kept, so F(  1 ,2 ) gives "1 +2 ".
    // A comma inside brackets or a string does not part arguments. A trailing comma in a parameter
    // list adds no parameter: F(a,) takes one argument and refuses two. A rejected call yields no
    // output line, only its message.
    std::vector<Case> cases = {
        {"arguments",
         {{"main.vel", "#define F(a,b) a+b\nF(1,2)\nF((1,2),3)\nF(\"x,)\",y)\nF(  1 ,2 )\n"}},
         {"MAIN.VEL 2: 1+2", "MAIN.VEL 3: (1,2)+3", "MAIN.VEL 4: \"x,)\"+y", "MAIN.VEL 5: 1 +2 "}},
        {"bad argument lists",
         {{"main.vel", "#define F(a,b) a+b\nF(1)\nF(1,2,3)\nF (1,2)\nF(1) y)\nok\n"}},
         {"E MAIN.VEL 2: Bad macro argument list (1)",
          "E MAIN.VEL 3: Bad macro argument list (1,2,3)",
          "E MAIN.VEL 4: Expected ( after macro call",
          "E MAIN.VEL 5: Bad macro argument list (1) y)", "MAIN.VEL 6: ok"}},
        {"no parameters",
         {{"main.vel", "#define G() 7\nG()\nG( )\n"}},
         {"MAIN.VEL 2: 7", "E MAIN.VEL 3: Bad macro argument list ( )"}},
        {"arguments passed along to inner calls",
         {{"main.vel", "#define P(z) z\n#define TWICE(y) P(y)P(y)\nTWICE(b)\nP(TWICE(c))\n"}},
         {"MAIN.VEL 3: bb", "MAIN.VEL 4: cc"}},
        {"parameter inside a string is not replaced; blanks shortened",
         {{"main.vel", "#define S(a) \"a\"   a\nS(1)\n"}},
         {"MAIN.VEL 2: \"a\" 1"}},
        {"pasting",
         {{"main.vel", "#define CAT(a,b) a##b\nCAT(x,1) CAT(p,q)\n#define H x##+y\nH\n"}},
         {"MAIN.VEL 2: x1 pq", "MAIN.VEL 4: x+y"}},
        {"17 parameters", {{"main.vel", seventeen}}, {"E MAIN.VEL 1: Bad macro definition for M"}},
        {"a ) straight after a comma ends the parameter list",
         {{"main.vel", "#define F(a,) a\nF(7)\nF(7,8)\n#define T(a,b,) b\nT(1,2)\n"
                       "#define G(a, ) a\n#define H( ) 1\n#define K() 1\nK()\n" +
                           sixteencomma + "N\n"}},
         {"MAIN.VEL 2: 7", "E MAIN.VEL 3: Bad macro argument list (7,8)", "MAIN.VEL 5: 2",
          "E MAIN.VEL 6: Bad macro definition for G", "E MAIN.VEL 7: Bad macro definition for H",
          "MAIN.VEL 9: 1", "E MAIN.VEL 10: Bad macro definition for N", "MAIN.VEL 11: N"}},
        {"argument of 507 characters is refused, 506 is taken",
         {{"main.vel", "#define L(a) 1\n" + longcall(506) + longcall(507)}},
         {"MAIN.VEL 4: 1", "E MAIN.VEL 7: Bad macro argument list (" + std::string(230, 'w')}},
    };
    check(cases, Options{});
}

TEST_F(Prep, ExpansionLimits) {
    std::string chain; // M0 -> M1 -> ... -> M201, defined from the end
    for (int i = 200; i >= 0; --i)
        chain += "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) + "\n";
    // Each level calls the one below twice, so A39() stands for 2 to the power of 40 calls of Z.
    // All of them give nothing, so the length of the output line would never stop the expansion.
    // The read has to end through a limit on the work itself, or this test would not finish.
    std::string fan = "#define Z()\n#define A0() Z()Z()\n";
    for (int i = 1; i < 40; ++i)
        fan += "#define A" + std::to_string(i) + "() A" + std::to_string(i - 1) + "()A" +
               std::to_string(i - 1) + "()\n";
    std::vector<Case> cases = {
        {"a chain of 200 names is taken, 201 are refused; 202 nested macros end the read",
         {{"main.vel", chain + "M1\n#define F(a) a\nF(M1)\n"}},
         {"E MAIN.VEL 201: Circular definition ignored -- M0", "MAIN.VEL 202: M201"},
         -43},
        {"a fan of calls that doubles at each level ends the read",
         {{"main.vel", fan + "A39()\n"}},
         {},
         -43},
    };
    check(cases, Options{});
}

TEST_F(Prep, DriverErrorFunctionStopsAtErrors) {
    Options o;
    o.driver = true;
    // The warning is answered with 0 and reading goes on. The error is answered with a nonzero
    // flag and ends the read with -35, so b is never reached.
    std::vector<Case> cases = {
        {"warnings go on, errors stop",
         {{"main.vel", "#undef X\na\n#else\nb\n"}},
         {"W MAIN.VEL 1: Cannot #undef an undefined identifier X", "MAIN.VEL 2: a",
          "E MAIN.VEL 3: No matching #if for #else"},
         -35},
    };
    check(cases, o);
}

TEST_F(Prep, MemoryShortage) {
    write("main.vel", "#ifdef X\nx\n#endif\n#ifdef Y\ny\n#endif\n");
    // A value that is not null, so that the check after the failed open proves that K_PPOPEN
    // itself stored the null pointer.
    PPTAB* pt = reinterpret_cast<PPTAB*>(1);
    // K_AFAILAT(k) makes the k-th allocation from here on fail, and 0 switches this off. It acts
    // once: the second open below succeeds without being switched back.
    K_AFAILAT(1);
    EXPECT_EQ(K_PPOPEN(&pt, full("main.vel").c_str(), "", 1, 0, errfn), -10);
    EXPECT_EQ(pt, nullptr);
    ASSERT_EQ(K_PPOPEN(&pt, full("main.vel").c_str(), "", 1, 0, errfn), 0);
    K_AFAILAT(1); // the first name needs a block of records
    EXPECT_EQ(K_PPINS(pt, "X"), 0);
    K_AFAILAT(2); // the record is had, its definition is not
    EXPECT_EQ(K_PPINS(pt, "Y=1"), 0);
    K_AFAILAT(0);
    std::array<char, 257> buf;
    // Neither name was stored, so both #ifdef parts are skipped and the first read already reaches
    // the end. That result also releases pt, so no close follows.
    EXPECT_EQ(K_PPREAD(pt, buf.data(), 256), -36);
    EXPECT_EQ(TRANSCRIPT,
              (std::vector<std::string>{"E MAIN.VEL 0: Couldn't allocate space for X",
                                        "E MAIN.VEL 0: Couldn't allocate space for Y"}));
}

// Definitions of n names N0 .. N(n-1), each standing for its number.
std::string manydefines(int n) {
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "#define N" + std::to_string(i) + " " + std::to_string(i) + "\n";
    return text;
}

// Many more names than the macro table's first buckets: it grows while they
// are defined, and every name is then found, stacked, removed, used as an
// argument and followed by the circularity check as with a few.
TEST_F(Prep, ManyDefinitions) {
    const int n = 3000;
    // Twelve lines at n + 1 to n + 12. N1500 is redefined, restored and removed. N3000 is then
    // defined as N2999, which makes the reverse definition circular, and its refusal leaves N2999
    // at its number, so N3000 gives 2999 in the last line.
    std::string uses = "N0 N1500 N2999 N3000\n#define F(a,b) b a\nF(N7,N8)\n"
                       "#define N1500 x\nN1500\n#undef N1500\nN1500\n#undef N1500\nN1500\n"
                       "#define N3000 N2999\n#define N2999 N3000\nN3000\n";
    std::string at = "MAIN.VEL ";
    auto line = [&](int k) { return at + std::to_string(n + k) + ": "; };
    EXPECT_EQ(run({{"main.vel", manydefines(n) + uses}}), -36);
    EXPECT_EQ(TRANSCRIPT,
              (std::vector<std::string>{line(1) + "0 1500 2999 N3000", line(3) + "8 7",
                                        line(5) + "x", line(7) + "1500", line(9) + "N1500",
                                        "E " + line(11) + "Circular definition ignored -- N2999",
                                        line(12) + "2999"}));
    // A block of nearly the whole arena can be had only when no block of the run is left in it, so
    // this one request stands for a count of all allocations. run() returned -36, so the
    // preprocessor is expected to have released everything by itself.
    void* all = K_ALLOC((8u << 20) - 4096); // everything was given back
    ASSERT_NE(all, nullptr);
    K_FREE(all);
}

// Each allocation of a run whose macro table grows fails in turn: a name
// or body that cannot be had is reported as a shortage, an argument macro
// that cannot be had ends the read with -10, a growth of the table that
// cannot be had goes unseen, and everything is given back.
TEST_F(Prep, ManyDefinitionsWithEveryAllocationFailing) {
    write("main.vel", manydefines(1100) + "N0 N1099\n#define F(a) a\nF(N5)\n");
    // The empty map writes nothing, so this run and all those in the loop read the main.vel
    // written once above. The result without any failure is what later runs without messages are
    // compared with.
    ASSERT_EQ(run({}), -36);
    const std::vector<std::string> clean = TRANSCRIPT;
    ASSERT_EQ(clean, (std::vector<std::string>{"MAIN.VEL 1101: 0 1099", "MAIN.VEL 1103: 5"}));
    unsigned k = 1, cleanruns = 0;
    // One run without a message does not prove that k lies past the last allocation, because a
    // failed growth of the table goes unseen as well. The loop therefore wants 20 such runs, and a
    // reported shortage sets the count back to 0. The bound on k ends the loop if that never
    // happens, and the check after it then fails.
    for (; k < 2000 && cleanruns < 20; ++k) {
        SCOPED_TRACE(k);
        K_AFAILAT(k);
        int r = run({});
        // Switched off before the leak check. When k lies past the run's last allocation the
        // failure is still pending and would strike the K_ALLOC below instead.
        K_AFAILAT(0);
        void* all = K_ALLOC((8u << 20) - 4096);
        ASSERT_NE(all, nullptr);
        K_FREE(all);
        std::vector<std::string> errors;
        for (const std::string& t : TRANSCRIPT)
            if (t[0] == 'E')
                errors.push_back(t);
        // A shortage of this kind reaches the caller as the result and not through the error
        // function, so the list of errors has to be empty.
        if (r == -10) { // at the open, or in the call of F
            EXPECT_TRUE(errors.empty());
            continue;
        }
        EXPECT_EQ(r, -36);
        if (errors.empty()) {
            EXPECT_EQ(TRANSCRIPT, clean);
            ++cleanruns; // past the last allocation once they follow each other
            continue;
        }
        cleanruns = 0;
        // One failed allocation may give one message and no more. The output is not compared with
        // the clean one here, because a name whose definition was lost comes out as itself.
        ASSERT_EQ(errors.size(), 1u);
        bool shortage = errors[0].find(": Couldn't allocate space for N") != std::string::npos ||
                        errors[0] == "E MAIN.VEL 1102: Bad macro definition for F";
        EXPECT_TRUE(shortage) << errors[0];
    }
    EXPECT_EQ(cleanruns, 20u);
}

TEST_F(Prep, OpenAndClose) {
    PPTAB* pt = reinterpret_cast<PPTAB*>(1);
    EXPECT_EQ(K_PPOPEN(&pt, full("missing.vel").c_str(), "", 1, 0, errfn), -33);
    // A failed open has to clear the pointer, which was set to a value that is not null for this
    // purpose. The close of a null pointer that follows must be accepted and answer 0.
    EXPECT_EQ(pt, nullptr);
    EXPECT_EQ(K_PPCLOSE(nullptr), 0);
    write("main.vel", "a\n#include \"b.h\"\n");
    write("b.h", "b1\nb2\n");
    ASSERT_EQ(K_PPOPEN(&pt, full("main.vel").c_str(), "", 1, 0, errfn), 0);
    std::array<char, 257> buf;
    // The results are line lengths: 1 for "a" of the main file, then 2 for "b1", the first line of
    // b.h. The include file is thus still open when the close comes, and both files have to be
    // released by it.
    EXPECT_EQ(K_PPREAD(pt, buf.data(), 256), 1);
    EXPECT_EQ(K_PPREAD(pt, buf.data(), 256), 2);
    EXPECT_EQ(K_PPCLOSE(pt), 0); // two files open
}

} // namespace

namespace {

// Random sources built from pieces of directives, macros, strings, comments
// and markers: every read ends, every line fits, and everything is released.
TEST_F(Prep, RandomSourcesEndAndReleaseEverything) {
    // Complete and half-finished directives, lone quotes, brackets and comment marks, so that
    // joined at random they give both valid and broken input. One literal is split in two because
    // the A would otherwise be read as another hexadecimal digit of the escape before it.
    const char* atoms[] = {"#define ",
                           "#undef ",
                           "#if ",
                           "#ifdef ",
                           "#else",
                           "#endif",
                           "#include \"b.h\"",
                           "#include \"main.vel\"",
                           "#line ",
                           "A",
                           "B",
                           "F",
                           "G",
                           "(",
                           ")",
                           ",",
                           "\"",
                           "'",
                           "/*",
                           "*/",
                           "\\",
                           "\n",
                           " ",
                           "##",
                           "\x03\x03",
                           ("\x03\x03"
                            "A\x03"),
                           "REM",
                           "1",
                           "0x",
                           "+",
                           "-",
                           "||",
                           "!",
                           "=",
                           "\t",
                           "\xff",
                           "F(a,b) a##b b",
                           "G(x) F(x,x)",
                           "A B",
                           "B A",
                           "\r"};
    // A fixed start value gives the same 300 sources on each run, so a failure can be repeated
    // from the iteration number in the trace.
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t n) {
        // Unsigned arithmetic wraps by definition, so the sequence does not depend on the
        // platform. The low 8 bits are dropped before the remainder is taken, since the low bits
        // of such a generator repeat after few steps. n must not be 0.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int iter = 0; iter < 300; ++iter) {
        SCOPED_TRACE(iter);
        for (const char* name : {"main.vel", "b.h"}) {
            std::string text;
            for (std::uint32_t i = 0, n = next(200); i < n; ++i)
                text += atoms[next(std::size(atoms))];
            // About one text in ten ends with a run of up to 599 characters, which can pass the
            // length limits of a physical line and of an output line.
            if (next(10) == 0)
                text += std::string(next(600), 'q');
            write(name, text);
        }
        TRANSCRIPT.clear();
        PPTAB* pt = nullptr;
        // The options change with the iteration and repeat after 12 rounds. K_PPVEL below gets 0
        // at multiples of 4, which are even, so the C rules are tried only together with kept
        // blanks. Errors do not end these reads, because SetUp leaves the error function answering
        // 0.
        ASSERT_EQ(K_PPOPEN(&pt, full("main.vel").c_str(), "", iter % 2, iter % 3 == 0, errfn), 0);
        K_PPVEL(pt, iter % 4 != 0);
        K_PPINS(pt, "F(a)=a a");
        std::array<char, 257> buf;
        int r = 0;
        // A file that includes itself twice is read 2^15 times: stop early.
        for (int lines = 0; lines < 6000 && r >= 0; ++lines) {
            r = K_PPREAD(pt, buf.data(), 256);
            ASSERT_LT(r, 256);
        }
        // Reached after a failed read and also when the line bound stopped the loop early. In both
        // cases pt and the files it holds open are still to be released.
        if (r != -36)
            K_PPCLOSE(pt);
        void* all = K_ALLOC((8u << 20) - 4096);
        ASSERT_NE(all, nullptr);
        K_FREE(all);
    }
}

} // namespace

// The preprocessor's less travelled paths, each checked against whole
// output: a continued last line that closes a conditional, arguments that are
// calls themselves, pasting before blanks, REM inside bodies, #line names at
// their length limit, escapes at their digit limits, and #if operators by
// their binding strength.
namespace paths {
namespace {

// "MAIN.VEL 3: text" per output line, "E MAIN.VEL 3: message" per error and
// "W ..." per warning, with the test directory cut off the names.
std::vector<std::string> SEEN;
// This name, like shortname and Case, hides the one of the same name outside namespace paths. The
// fixture here has to set this copy itself, while the heap set up at the top of the program serves
// these tests too.
std::string PREFIX;

std::string shortname(const char* name) {
    std::string n = name;
    if (n.compare(0, PREFIX.size(), PREFIX) == 0)
        n.erase(0, PREFIX.size());
    return n;
}

int answerflag(int flag, const char* mess, int line, const char* fname) {
    SEEN.push_back(std::string(flag ? "E " : "W ") + shortname(fname) + " " + std::to_string(line) +
                   ": " + mess);
    return flag; // errors stop, warnings go on
}

// Options stand in the case itself and are given by position. A case that changes just blank
// therefore has to spell out end and vel as well, as in -36, 1, 0.
struct Case {
    const char* what;
    std::string main;
    std::vector<std::string> seen;
    int end = -36;
    int vel = 1;
    int blank = 1;
};

class PrepPaths : public ::testing::Test {
  protected:
    std::string dir;

    void SetUp() override {
        char tmpl[] = "/tmp/zvXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = std::string(tmpl) + "/";
        PREFIX = "LOC::C:";
        for (char c : dir)
            PREFIX += c == '/' ? '\\' : static_cast<char>(std::toupper(c));
    }
    void TearDown() override { (void)!std::system(("rm -rf " + dir).c_str()); }

    int run(const Case& c) {
        // There is a single source file and no include path here. The stream is closed at the end
        // of the statement, before K_PPOPEN reads the file.
        std::ofstream(dir + "main.vel", std::ios::binary) << c.main;
        SEEN.clear();
        PPTAB* pt = nullptr;
        int r = K_PPOPEN(&pt, (PREFIX + "MAIN.VEL").c_str(), "", c.blank, 0, answerflag);
        if (r != 0)
            return r;
        K_PPVEL(pt, c.vel);
        std::array<char, 257> buf;
        for (int guard = 0; guard < 1000; ++guard) {
            r = K_PPREAD(pt, buf.data(), 256);
            if (r < 0)
                break;
            // The name is fixed and not asked from the preprocessor, so a renaming by #line shows
            // in the messages and not in the output entries.
            SEEN.push_back(shortname((PREFIX + "MAIN.VEL").c_str()) + " " +
                           std::to_string(K_PPLINE(pt)) + ": " +
                           std::string(buf.data(), static_cast<std::size_t>(r)));
        }
        // The same rule of ownership as in the other fixture: -36 has released pt, any other
        // result leaves the close to the caller.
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

TEST_F(PrepPaths, ContinuedLastLineIsReadBeforeTheEndIsJudged) {
    // A backslash at the end of the last line leaves that line waiting for a continuation that
    // does not come. It has to be carried out before open conditionals are counted, or the #endif
    // on it would be reported as missing. The last case shows that the check is still made after
    // it: "c " is given first and the error follows.
    check({
        {"#endif on a continued last line ends a skipped part", "#ifdef X\na\n#endif \\\n", {}},
        {"#endif on a continued last line closes its level",
         "#if 1\nb\n#endif \\",
         {"MAIN.VEL 2: b"}},
        {"a continued last line that closes nothing still misses its #endif",
         "#if 1\nc \\\n",
         {"MAIN.VEL 2: c ", "E MAIN.VEL 2: Unexpected end of file - missing #endif"},
         -35},
    });
}

TEST_F(PrepPaths, MacroCallsAndBodies) {
    // Arguments are expanded where they are used: G(F(2)) becomes F(F(2)) and then [[2]]. A
    // function-like name at the end of another macro's body does not take its bracket from the
    // text after the call, so Y(3) is an error. Pasting removes just the ## itself, which leaves
    // both blanks in "a ## b". A parameter name may have 32 characters, one more than the name of
    // a macro.
    check({
        {"an argument that is itself a call",
         "#define F(a) [a]\n#define G(b) F(b)\nG(F(2))\n",
         {"MAIN.VEL 3: [[2]]"}},
        {"an empty argument and an unused one",
         "#define F(a,b) a+b\n#define U(a) x\nF(,2) U(y)\n",
         {"MAIN.VEL 3: +2 x"}},
        {"a string with a doubled quote and a comma is one argument",
         "#define F(a,b) a+b\nF(\"a\"\",b\",c)\n",
         {"MAIN.VEL 2: \"a\"\",b\"+c"}},
        {"a function-like name reached through an object-like body has no bracket",
         "#define X(a) a\n#define Y X\nY(3)\nok\n",
         {"E MAIN.VEL 3: Expected ( after macro call"},
         -35},
        {"a function-like macro that calls itself is circular",
         "#define F(a) F(a)\nF\n",
         {"E MAIN.VEL 1: Circular definition ignored -- F"},
         -35},
        {"## before a blank copies the blank", "#define H a ## b\nH\n", {"MAIN.VEL 2: a  b"}},
        {"## at the start of a line is no directive", "##define x\n", {"MAIN.VEL 1: define x"}},
        {"REM inside a body ends the body", "#define R 1 REM x\nR+\n", {"MAIN.VEL 2: 1 +"}},
        {"a body continued over two lines; trailing blanks of a body kept",
         "#define X \\\n 5\n#define T a   \nX T;\n",
         {"MAIN.VEL 4: 5 a   ;"},
         -36,
         1,
         0},
        {"a parameter name of 33 characters",
         "#define F(" + std::string(33, 'p') + ") 1\n",
         {"E MAIN.VEL 1: Bad macro definition for F"},
         -35},
        {"a parameter name of 32 characters",
         "#define F(" + std::string(32, 'p') + ") <" + std::string(32, 'p') + ">\nF(1)\n",
         {"MAIN.VEL 2: <1>"}},
    });
}

TEST_F(PrepPaths, LineNamesAndEscapes) {
    check({
        {"#line takes at most 128 characters of a name",
         "#line 7 " + std::string(130, 'n') + "\n#else\n",
         {"E " + std::string(128, 'n') + " 8: No matching #if for #else"},
         -35},
        {"single-quoted text does not hide a comment", "x '/*' y */ z\n", {"MAIN.VEL 1: x ' z"}},
        {"octal and hexadecimal escapes stop at three and two digits",
         "\"\\1234\" \"\\x414\" \"\\7a\" '\\\\'\n",
         {"MAIN.VEL 1: \"S4\" \"A4\" \"\aa\" '\\\\'"},
         -36,
         0},
    });
}

TEST_F(PrepPaths, IfLines) {
    // The empty name counts as 1, so E + 1 is 2. REM cuts the expression down to 0, which leaves
    // the #else part. 10L would be a number, but with a blank between them L is a name after a
    // complete value, so the expression is bad and counts as true.
    check({
        {"an empty name is 1 in a sum",
         "#define E\n#if E + 1 == 2\nt\n#endif\n",
         {"MAIN.VEL 3: t"}},
        {"REM ends an #if expression", "#if 0 REM 1\nt\n#else\nf\n#endif\n", {"MAIN.VEL 4: f"}},
        {"a long suffix apart from its number is a name",
         "#if 10 L\nt\n#endif\n",
         {"W MAIN.VEL 1: Bad expression or missing identfier", "MAIN.VEL 2: t"}},
    });
}

TEST(PPEvalBinding, OperatorsBindByTheirClasses) {
    struct Eval {
        const char* text;
        int result;
        std::int32_t value;
    };
    // Operators of one class group from the left and a true comparison is -1: 3 > 2 > 1 becomes -1
    // > 1 and gives 0, and 1 == 1 == -1 gives -1. In 1 | 2 ^ 3 & 1 the & comes first (1), then ^
    // (3), then | (3). Numbers up to 4294967295 are taken and kept as signed 32-bit values, so
    // that one is -1, and the next higher one fails.
    const Eval evals[] = {
        {"1 == 1 == -1", 0, -1},
        {"3 > 2 > 1", 0, 0},
        {"6 / 3 * 2", 0, 4},
        {"1 | 2 ^ 3 & 1", 0, 3},
        {"0 || 0 && 1", 0, 0},
        {"1 || 0 && 0", 0, 1},
        {"2 * -3", 0, -6},
        {"1 - -1", 0, 2},
        {"--1", 0, 1},
        {"~5", 0, -6},
        {"!5", 0, 0},
        {"1 != 2 == -1", 0, -1},
        {"0x7fffffff + 1", 0, -2147483647 - 1},
        {"4294967295", 0, -1},
        {"037777777777", 0, -1},
        {"0xFFFFFFFF", 0, -1},
        {"4294967296", -1, 0},
        {"1 < = 2", -1, 0},
        {"0x1g", -1, 0},
        {"(1)(2)", PP_ENOOP, 0},
        {"1 <\t2", 0, -1},
        {"! 1 + 1", 0, 1},
        {"-7 / 2", 0, -3},
    };
    for (const Eval& e : evals) {
        SCOPED_TRACE(e.text);
        const char* pos = e.text;
        std::int32_t v = 12345;
        int r = PP_EVAL(&pos, &v);
        EXPECT_EQ(r, e.result);
        // The values are compared only where success was both expected and returned. Any mismatch
        // of the results has already been reported by the check before.
        if (r == 0 && e.result == 0) {
            EXPECT_EQ(v, e.value);
        }
    }
}

} // namespace
} // namespace paths
