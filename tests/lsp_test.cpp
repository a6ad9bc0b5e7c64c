// The language server: its text conversions, the overlay of open documents
// in the file service, the checks it runs (in-process, on scratch
// directories), and the program itself over pipes (framing faults, unknown
// methods, bad parameters, shutdown and exit).
#include "K_ALLOC.h"
#include "K_IO.h"
#include "K_OVER.h"
#include "K_PANIC.h"
#include "K_PRINTF.h"
#include "K_SEG.h"
#include "LSPCHECK.h"
#include "LSPFRAME.h"
#include "LSPSERVER.h"
#include "LSPTEXT.h"
#include "TRANRUN.h"
#include "support/RUNPROG.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// Hands the K_ALLOC allocator one block of 4u << 20 = 4,194,304 bytes on the first call and does
// nothing on later ones, so fixtures and test bodies can call it freely and a test run on its own
// still finds an arena. The vector is static and is not resized afterwards: pointers into it stay
// good from one test to the next.
void HEAP() {
    static std::vector<char> arena(4u << 20);
    static bool ready = false;
    if (!ready) {
        K_AINIT(arena.data(), arena.data() + arena.size());
        // The server side gets the same two bounds as K_AINIT. A change to the arena has to reach
        // both calls.
        LSPSETARENA(arena.data(), arena.data() + arena.size());
        ready = true;
    }
}

// ---------------------------------------------------------------- text

struct CP850CASE {
    const char* NAME;
    std::string UTF8;
    std::string BYTES;              // what the translator reads
    std::vector<std::string> BADAT; // "line:character:units" of each refused character
};

// Each row is converted whole and compared byte for byte. A refused character becomes one "?" and
// is placed in UTF-16 units: in the euro row the second line is x$="€", where x, $, = and the
// quote take 0 to 3, so the report is "1:4:1". The emoji takes two units, which puts the euro
// after it at 2 and not at 1. In the last row the literal is split after \xFF because the
// following f would otherwise be read as one more digit of the hexadecimal escape.
const CP850CASE CP850CASES[] = {
    {"Ascii", "PRINT 1\n", "PRINT 1\n", {}},
    {"AccentsAndBoxes", "n\xC3\xA9$ = \"\xE2\x95\x94\"", "n\x82$ = \"\xC9\"", {}},
    {"EuroHasNoPlace", "a\r\nx$=\"\xE2\x82\xAC\"", "a\r\nx$=\"?\"", {"1:4:1"}},
    {"AstralTakesTwoUnits", "\xF0\x9F\x98\x80\xE2\x82\xAC\n", "??\n", {"0:0:2", "0:2:1"}},
    {"LoneCarriageReturnEndsALine", "a\rb\xE2\x82\xAC", "a\rb?", {"1:1:1"}},
    {"AsciiRunsStopAtLineEndsAndStrayBytes",
     "ab\r\ncd\xE2\x82\xAC\ne\xFF"
     "f\rg\xFF",
     "ab\r\ncd?\ne?f\rg?",
     {"1:2:1", "2:1:1", "3:1:1"}},
};

class LspCp850 : public testing::TestWithParam<CP850CASE> {};

// The refused characters come back through the second argument, beside the converted text in the
// return value. A row with an empty BADAT therefore also proves that nothing was reported for text
// that converts in full.
TEST_P(LspCp850, EveryCharacterOneByteAndTheRefusedOnesPlaced) {
    const CP850CASE& c = GetParam();
    std::vector<LSPBADCHAR> bad;
    EXPECT_EQ(LSPTOCP850(c.UTF8, &bad), c.BYTES);
    std::vector<std::string> at;
    // The structs are turned into strings such as "0:2:1" so that one vector comparison checks
    // count, order and place together, and a failure prints readable values.
    for (const LSPBADCHAR& b : bad)
        at.push_back(std::to_string(b.AT.LINE) + ":" + std::to_string(b.AT.CHARACTER) + ":" +
                     std::to_string(b.UNITS));
    EXPECT_EQ(at, c.BADAT);
}

// The row's NAME becomes the end of the test's name. GoogleTest accepts letters, digits and
// underscores there and wants the names within a suite to differ, so a new row needs a NAME of
// that kind. The two suites further down are named in the same way.
INSTANTIATE_TEST_SUITE_P(Cases, LspCp850, testing::ValuesIn(CP850CASES),
                         [](const auto& info) { return std::string(info.param.NAME); });

TEST(LspText, PositionsCountUtf16UnitsAndEveryLineEnd) {
    // "é" is one unit in two bytes, the emoji two units in four bytes.
    const std::string text = "ab\r\n\xC3\xA9x\n\xF0\x9F\x98\x80y\rlast";
    // The bytes run: "ab" 0-1, CR LF 2-3, "é" 4-5, x 6, LF 7, the emoji 8-11, y 12, CR 13, "last"
    // 14-17, end 18. So {1,1} is 6, just after the two bytes of "é". A character past its line's
    // end stops before the line end ({0,9} gives 2), a position between the emoji's two units goes
    // back to its first byte ({2,1} gives 8), and a line past the last gives the end of the text
    // ({9,0} gives 18).
    struct {
        LSPPOS POS;
        std::size_t OFFSET;
    } cases[] = {
        {{0, 0}, 0},  {{0, 2}, 2}, {{0, 9}, 2},  {{1, 0}, 4},  {{1, 1}, 6},  {{1, 2}, 7},
        {{2, 2}, 12}, {{2, 1}, 8}, {{2, 3}, 13}, {{3, 4}, 18}, {{9, 0}, 18},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LSPOFFSETOF(text, c.POS), c.OFFSET) << c.POS.LINE << ":" << c.POS.CHARACTER;
    // A CR LF pair, a lone LF and a lone CR each end one line, and the text after the last of them
    // counts as a line though nothing ends it.
    EXPECT_EQ(LSPLINES(text),
              (std::vector<std::string>{"ab", "\xC3\xA9x", "\xF0\x9F\x98\x80y", "last"}));
    // The second argument counts whole characters here and the result counts units: one character,
    // the emoji, makes 2 units, and with the y it makes 3. LSPCHARINDEX below goes the other way,
    // from 3 units back to 2 characters.
    EXPECT_EQ(LSPUTF16COLUMN("\xF0\x9F\x98\x80y", 1), 2u);
    EXPECT_EQ(LSPUTF16COLUMN("\xF0\x9F\x98\x80y", 2), 3u);
    EXPECT_EQ(LSPCHARINDEX("\xF0\x9F\x98\x80y", 3), 2u);
}

// -------------------------------------------------------------- framing

TEST(LspFrame, MessagesHeadersAndFaults) {
    // One byte stream holds five messages in a row: a framed object, a body whose length header is
    // in lower case, has two spaces and comes second, a header block with no length at all, a
    // framed array, and a header that promises 5 bytes with 2 left. Reading them through one
    // reader shows that it finds the start of the next message after each of them.
    std::string input = LSPFRAMED("{\"a\":1}") + "Content-Type: x\r\ncontent-length:  2\r\n\r\n{}" +
                        "X-Nothing: 1\r\n\r\n" + LSPFRAMED("[]") + "Content-Length: 5\r\n\r\nab";
    LSPREADER reader(LSPBYTESOURCE(input));
    std::string body;
    // NEXT gives 1 for a message read, -1 for a fault and 0 at the end of the input. The body is
    // looked at after a 1 and not after the other two.
    EXPECT_EQ(reader.NEXT(&body), 1);
    EXPECT_EQ(body, "{\"a\":1}");
    EXPECT_EQ(reader.NEXT(&body), 1);
    EXPECT_EQ(body, "{}");
    EXPECT_EQ(reader.NEXT(&body), -1); // no length: reported, and the next message is read
    EXPECT_EQ(reader.NEXT(&body), 1);
    EXPECT_EQ(body, "[]");
    EXPECT_EQ(reader.NEXT(&body), -1); // the input ends inside a body
    // The cut-off message was reported once by the call before. This one finds the input used up
    // and says so, so a caller that goes on after a fault still comes to an end.
    EXPECT_EQ(reader.NEXT(&body), 0);
}

// -------------------------------------------------------------- overlay

class LspOverlay : public testing::Test {
  protected:
    // The arena has to be there first. K_FILE is then put in through K_INST, since the test below
    // calls K_OPEN, K_READ and K_DELETE itself and does not go through LSPCHECK.
    void SetUp() override {
        HEAP();
        K_INST(&K_FILE, 0);
    }
    // Held texts and the no-write switch belong to the process and not to the fixture. GoogleTest
    // runs TearDown even when an ASSERT leaves the test body early, so a failure between
    // K_OVNOWRITE(true) and its reset does not reach the tests that follow.
    void TearDown() override {
        K_OVCLEAR();
        K_OVNOWRITE(false);
    }
    // A member, so that each test of this fixture gets a fresh directory. It outlives TearDown:
    // the overlay is cleared while the directory is still there.
    SCRATCHDIR dir;
};

TEST_F(LspOverlay, HeldTextIsReadInPlaceOfTheDiskAndWritesGoNowhere) {
    dir.WRITE("A.VEL", "on disk\r\n");
    dir.WRITE("OLD.VEO", "old object");
    std::string full = dir.DOSDIR() + "A.VEL";
    // The text is held under the full DOS name that DOSDIR gives. It differs from the file on disk
    // in words and in line count, so the reads below show which of the two they got.
    K_OVSET(full.c_str(), "held 1\r\nheld 2");
    std::vector<std::string> lines;
    // The name is given in lower case while the text was held under "A.VEL": the lookup must not
    // depend on case. The held text has no line end after "held 2", and that line still has to be
    // returned.
    ASSERT_TRUE(LSPREADLINES(dir.DOSDIR() + "a.vel", &lines)); // any case
    EXPECT_EQ(lines, (std::vector<std::string>{"held 1", "held 2"}));
    // The text layer reads it too, as the preprocessor does.
    char name[130];
    std::snprintf(name, sizeof name, "%s", full.c_str());
    K_HANDLE h = nullptr;
    ASSERT_EQ(K_OPEN(&h, name, K_FMTEXT), 0);
    char buf[258];
    // In text mode a read gives one line without its line end, hence 6 for "held 1" although 256
    // bytes were offered. The buffer is not relied on to be ended by a zero, so the string is
    // built from the count.
    EXPECT_EQ(K_READ(h, buf, 256), 6);
    EXPECT_EQ(std::string(buf, 6), "held 1");
    K_CLOSE(h);
    K_FINFOREC info{};
    EXPECT_EQ(K_FINFO(name, &info), 0);
    // The size is that of the held text, 6 + 2 + 6 = 14, where the file on disk has 9 bytes ("on
    // disk" and CR LF).
    EXPECT_EQ(info.SIZE, 14u);

    // With the switch on, a file opened for writing still behaves like a file to the program that
    // has it open: the write succeeds and can be read back after a seek to position 0. The
    // directory listing further down shows that none of it reached the disk.
    K_OVNOWRITE(true);
    std::snprintf(name, sizeof name, "%sNEW.VEO", dir.DOSDIR().c_str());
    ASSERT_EQ(K_OPEN(&h, name, K_SVREPLACE | K_UPDATE), 0);
    // The results are not alike: K_WRITE answers 0 for success, while K_READ answers the number of
    // bytes it read, 4 here.
    EXPECT_EQ(K_WRITE(h, "abcd", 4), 0);
    std::uint32_t pos = 0;
    EXPECT_EQ(K_SEEK(h, K_SKSTART, &pos), 0);
    EXPECT_EQ(K_READ(h, buf, 4), 4); // what was written reads back while open
    EXPECT_EQ(std::string(buf, 4), "abcd");
    EXPECT_EQ(K_CLOSE(h), 0);
    std::snprintf(name, sizeof name, "%sOLD.VEO", dir.DOSDIR().c_str());
    // The deletion is reported as done, so a caller that clears away an old object file goes on as
    // usual, yet OLD.VEO is still listed below with its bytes as they were.
    EXPECT_EQ(K_DELETE(name), 0);
    K_OVNOWRITE(false);
    EXPECT_EQ(dir.LIST(), (std::vector<std::string>{"A.VEL", "OLD.VEO"}));
    EXPECT_EQ(dir.READ("OLD.VEO"), "old object");
}

TEST(LspCapture, ConsoleTextAndExitsGoWhereTheServerSays) {
    // Static, because the lambda handed to K_CONCAPTURE captures nothing and can still name a
    // variable of static storage. A local string would need a capture.
    static std::string seen;
    // The "|" marks where the console layer said a line ended. In the expected text it follows the
    // K_PRINTF message, while the panic text brings its own CR LF in front and ends without a
    // mark.
    K_CONCAPTURE([](const char* text, std::size_t length, bool lineend) {
        seen.append(text, length);
        if (lineend)
            seen += "|";
    });
    // Throwing from the trap is what brings control back out of K_PANIC: the exception carries the
    // exit status to the handler below and the test program goes on running.
    K_SETEXITTRAP([](int status) { throw status; });
    K_PRINTF("Error %s %u: %s", "X.VEL", 3u, "Syntax Error");
    // Starts at -1, a value the expected status of 1 cannot be confused with, so a panic that does
    // not come through the trap fails the check below.
    int status = -1;
    try {
        K_PANIC(0x8011);
    } catch (int s) {
        status = s;
    }
    // Both hooks are taken out before the results are checked. Left in place, they would go on
    // collecting console text and turning exits into exceptions in later tests of the same
    // process.
    K_SETEXITTRAP(nullptr);
    K_CONCAPTURE(nullptr);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(seen, "Error X.VEL 3: Syntax Error|\r\nKLIB UNRECOVERABLE ERROR 20 11");
}

// ---------------------------------------------------------------- checks

struct CHECKCASE {
    const char* NAME;
    std::vector<std::pair<std::string, std::string>> FILES; // on disk
    // An empty string leaves the overlay unset and the file on disk is checked, so an open
    // document without any text cannot be written as a row here.
    // ABlankModuleBeingEditedGetsNoReports covers that through the program.
    std::string HELD;                                       // the open document's text ("" none)
    const char* DOCUMENT;
    std::vector<std::string> FINDINGS; // "FILE LINE:COLUMN+LENGTH [W] MESSAGE", FILE bare
};

// Writes a finding in the form the tables use, for example "E.VEL 2:11+1 Syntax Error". LINE
// counts from 1 and COLUMN from 0; a finding without a token shows "line" in place of column and
// length. The name is what follows the last backslash or colon; with neither in FULL, find_last_of
// gives npos, npos + 1 wraps to 0 and the whole of FULL is kept. An empty name leaves the text
// starting with a space, as the refused name's row expects.
std::string SHOWN(const LSPFINDING& f) {
    std::string file = f.FULL.substr(f.FULL.find_last_of("\\:") + 1);
    std::string at =
        f.WHOLELINE ? "line" : std::to_string(f.COLUMN) + "+" + std::to_string(f.LENGTH);
    return file + " " + std::to_string(f.LINE) + ":" + at + (f.WARNING ? " W " : " ") + f.MESSAGE;
}

// Columns are those of the line as written, before macros or spacing are worked on. In PRINT "x
// y", CLOSE(1 + 2) with two leading spaces, the string starts at 8, the comma is at 14 and CLOSE
// at 16, and the call is 12 characters long: the bracket that comes out of the macro is reported
// as 16+12. The order of findings counts too: in the E.VEL row both errors come before the
// warning, though that warning is further left on the same line as the second error.
const CHECKCASE CHECKCASES[] = {
    {"CleanModule", {{"OK.VEL", "PROC a:\r\n  PRINT 1\r\nENDP\r\n"}}, "", "OK.VEL", {}},
    {"AnApplicationWritesNoObjectEither",
     {{"APP.VEL", "APP Painter\r\n  TYPE 1\r\nENDA\r\nPROC main:\r\n  PRINT 1\r\nENDP\r\n"}},
     "",
     "APP.VEL",
     {}},
    {"ErrorsInEveryProcedureAtTheirTokens",
     {{"E.VEL", "PROC a:\r\n  PRINT  1 +\r\nENDP\r\nPROC b:\r\n  x%  =   )\r\nENDP\r\n"},
      {"E.VEO", "an object file the check leaves alone"}},
     "",
     "E.VEL",
     {"E.VEL 2:11+1 Syntax Error", "E.VEL 5:10+1 Syntax Error",
      "E.VEL 5:2+2 W not declared in this module: an external"}},
    {"TheUnsavedTextCounts",
     {{"U.VEL", "PROC a:\r\n  PRINT 1\r\nENDP\r\n"}},
     "PROC a:\n  PRINT 1 2\nENDP\n",
     "U.VEL",
     {"U.VEL 2:10+1 Syntax Error"}},
    {"TheUnsavedTextClearsTheDisksError",
     {{"C.VEL", "PROC a:\r\n  PRINT )\r\nENDP\r\n"}},
     "PROC a:\n  PRINT 1\nENDP\n",
     "C.VEL",
     {}},
    {"ATokenOutOfAMacroTakesTheCall",
     {{"M.VEL", "#define CLOSE(a) a )\r\nPROC a:\r\n  PRINT \"x  y\", CLOSE(1 + 2)\r\nENDP\r\n"}},
     "",
     "M.VEL",
     {"M.VEL 3:16+12 Syntax Error"}},
    {"AnIncludeFilesErrorOnItAndOnTheIncludeLine",
     {{"I.VEL", "/* x */\r\n#include \"PART.INC\"\r\nPROC a:\r\nENDP\r\n"},
      {"PART.INC", "PROC p:\r\n  GOTO\r\nENDP\r\n"}},
     "",
     "I.VEL",
     {"PART.INC 2:2+4 Label Missing", "I.VEL 2:line In PART.INC line 2: Label Missing"}},
    {"PreprocessorMessagesTakeTheirLine",
     {{"P.VEL", "#undef NOTHING\r\n#include MISSING.INC\r\nPROC a:\r\nENDP\r\n"}},
     "",
     "P.VEL",
     {"P.VEL 1:line W Cannot #undef an undefined identifier NOTHING",
      "P.VEL 2:line Expected \" or < after #include "}},
    {"ANameTheTranslatorRefuses",
     {{"longname1.vel", "PROC a:\r\nENDP\r\n"}},
     "",
     "longname1.vel",
     {" 1:line FATAL ERROR Invalid file name - parsing input file name"}},
};

class LspCheck : public testing::TestWithParam<CHECKCASE> {
  protected:
    void SetUp() override { HEAP(); }
    // Rows with a HELD text leave it in the overlay. Clearing it here keeps it from being held on
    // into the next row, whether the body ran to its end or not.
    void TearDown() override { K_OVCLEAR(); }
};

TEST_P(LspCheck, ReportsAsTheTranslatorDoesAtTheTokenAndWritesNothing) {
    const CHECKCASE& c = GetParam();
    SCRATCHDIR dir;
    for (const auto& [name, bytes] : c.FILES)
        dir.WRITE(name, bytes);
    // LSPCHECK takes the host's path with its slashes, while the overlay is keyed by the full name
    // the file service uses. LSPFULLNAME makes that name from the path, and if it cannot, the row
    // stops there and does not go on to check the disk text by mistake.
    std::string path = dir.PATH() + "/" + c.DOCUMENT;
    std::string full;
    if (!c.HELD.empty()) {
        ASSERT_TRUE(LSPFULLNAME(path, &full));
        K_OVSET(full.c_str(), c.HELD);
    }
    LSPCHECKED checked = LSPCHECK(path, LSPSETTINGS{});
    std::vector<std::string> shown;
    for (const LSPFINDING& f : checked.FINDINGS)
        shown.push_back(SHOWN(f));
    EXPECT_EQ(shown, c.FINDINGS);
    // ENDED stays false even for the rows whose findings are fatal errors.
    // EveryAllocationOfACheckMayFail takes a true ENDED as one of the signs of a shortage.
    EXPECT_FALSE(checked.ENDED);
    // The directory must hold just the files the row wrote. For E.VEL this includes E.VEO, which
    // must still be there, and a row without an object file must not gain one.
    std::vector<std::string> files;
    for (const auto& [name, bytes] : c.FILES)
        files.push_back(name);
    // The table lists files in the order that reads best, and the listing is expected in sorted
    // order, so the names are sorted before the two are compared.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(dir.LIST(), files) << "a check writes no file";
}

INSTANTIATE_TEST_SUITE_P(Cases, LspCheck, testing::ValuesIn(CHECKCASES),
                         [](const auto& info) { return std::string(info.param.NAME); });

// An include file open in the editor is read as the editor holds it.
TEST(LspCheckOverlay, AnOpenIncludeFilesUnsavedTextCounts) {
    HEAP();
    SCRATCHDIR dir;
    // The directive names the file in lower case and the disk has it as H.INC. The findings below
    // are expected under the name H.INC, so finding the file and naming it are both covered.
    dir.WRITE("M.VEL", "#include \"h.inc\"\r\nPROC a:\r\n  PRINT ONE\r\nENDP\r\n");
    dir.WRITE("H.INC", "#define ONE )\r\n");
    const std::string path = dir.PATH() + "/M.VEL";
    // Runs a new check at each call. The three calls below use the same path and differ only in
    // what the overlay holds for the include file.
    auto shown = [&] {
        std::vector<std::string> v;
        for (const LSPFINDING& f : LSPCHECK(path, LSPSETTINGS{}).FINDINGS)
            v.push_back(SHOWN(f));
        return v;
    };
    // On disk ONE stands for a closing bracket, so the fault is found in the module where ONE is
    // used: column 8, and 3 characters for the macro's name.
    EXPECT_EQ(shown(), (std::vector<std::string>{"M.VEL 3:8+3 Syntax Error"}));
    std::string include;
    ASSERT_TRUE(LSPFULLNAME(dir.PATH() + "/h.inc", &include));
    K_OVSET(include.c_str(), "#define ONE 1\n");
    EXPECT_EQ(shown(), std::vector<std::string>{});
    // Now the fault lies in the include file itself, in its third line. It is reported twice: at
    // the GOTO in H.INC, and as a copy on the whole #include line of M.VEL, where someone with
    // just the module open will see it.
    K_OVSET(include.c_str(), "#define ONE 1\nPROC b:\n  GOTO\nENDP\n");
    EXPECT_EQ(shown(), (std::vector<std::string>{"H.INC 3:2+4 Label Missing",
                                                 "M.VEL 1:line In H.INC line 3: Label Missing"}));
    // Cleared by hand, since this test has no fixture with a TearDown. The line after it shows
    // that the unsaved text stayed out of the file on disk.
    K_OVCLEAR();
    EXPECT_EQ(dir.READ("H.INC"), "#define ONE )\r\n");
}

// Each allocation of a check may fail: the check still ends, reports the
// shortage (or what a clean check reports, when the failing allocation was
// one it could do without, or that report on its whole line when it was the
// placing's), writes nothing and leaves the server working.
TEST(LspCheckRobust, EveryAllocationOfACheckMayFail) {
    HEAP();
    SCRATCHDIR dir;
    dir.WRITE("R.VEL", "#include \"R.INC\"\r\nPROC a:\r\n  PRINT 1 +\r\nENDP\r\n"
                       "PROC b:\r\n  LOCAL x$(5)\r\n  x$ = \"ab\" + CHR$(65)\r\nENDP\r\n");
    dir.WRITE("R.INC", "#define ONE 1\r\n");
    const std::string path = dir.PATH() + "/R.VEL";
    auto shown = [](const LSPCHECKED& c) {
        std::vector<std::string> v;
        for (const LSPFINDING& f : c.FINDINGS)
            v.push_back(SHOWN(f));
        return v;
    };
    // The findings with no failure set are the yardstick for the loop. The expected text is
    // checked first with ASSERT, as a wrong yardstick would make the comparisons below worthless.
    const std::vector<std::string> clean = shown(LSPCHECK(path, LSPSETTINGS{}));
    ASSERT_EQ(clean, (std::vector<std::string>{"R.VEL 3:10+1 Syntax Error"}));
    unsigned differed = 0, same = 0;
    // n is the allocation that fails. A result like the clean one can mean that the check could do
    // without that allocation or that it made fewer than n, so one such result does not end the
    // loop; three do. The count starts again at 0 when a shortage changes the findings, but not
    // when a finding merely falls back to its whole line. 2000 bounds the loop if three are not
    // reached.
    for (unsigned long n = 1; same < 3 && n < 2000; ++n) {
        K_AFAILAT(n);
        LSPCHECKED c = LSPCHECK(path, LSPSETTINGS{});
        // Switched off straight after the check, so that a failure point beyond the last
        // allocation of this check does not fall into a later one.
        K_AFAILAT(0);
        std::vector<std::string> got = shown(c);
        if (got == clean) {
            ++same;
            continue;
        }
        // Short of memory while placing a report on its token (reading the
        // line as written), the report keeps its whole line.
        if (got == std::vector<std::string>{"R.VEL 3:line Syntax Error"})
            continue;
        same = 0;
        ++differed;
        // The shortage in the translator's own words.
        bool reported = c.ENDED;
        for (const std::string& g : got)
            for (const char* text : {"No system memory left", "FATAL ERROR - FAILED",
                                     "Couldn't open file", "Couldn't allocate"})
                reported = reported || g.find(text) != std::string::npos;
        EXPECT_TRUE(reported) << "allocation " << n << ": " << testing::PrintToString(got);
    }
    // Guards against a loop that proves nothing: if the failures were not reaching the check, the
    // results would equal the clean one and the loop would end after three rounds without testing
    // anything.
    EXPECT_GT(differed, 0u);
    EXPECT_EQ(dir.LIST(), (std::vector<std::string>{"R.INC", "R.VEL"}));
    // One more check with no failure set must give the clean findings again, so none of the failed
    // checks left the session in a state that spoils a later one.
    EXPECT_EQ(shown(LSPCHECK(path, LSPSETTINGS{})), clean);
}

// The server checks every open module after every edit: its session's
// segments are made once and serve every check, so checks never run out of
// segment handles (which are never given twice).
TEST(LspCheckSession, AHundredThousandChecksOfOneModule) {
    HEAP();
    SCRATCHDIR dir;
    dir.WRITE("S.VEL", "PROC a:\r\n  PRINT 1 +\r\nENDP\r\n");
    const std::string path = dir.PATH() + "/S.VEL";
    const std::vector<std::string> expected = {"S.VEL 2:10+1 Syntax Error"};
    // The module has an error on purpose: comparing a finding with its text and column in each
    // round shows that the check did its work, which an empty result would not.
    for (unsigned n = 1; n <= 100000; ++n) {
        std::vector<std::string> got;
        for (const LSPFINDING& f : LSPCHECK(path, LSPSETTINGS{}).FINDINGS)
            got.push_back(SHOWN(f));
        if (got != expected) {
            ADD_FAILURE() << "check " << n << ": " << testing::PrintToString(got);
            // Stops at the first wrong round. What spoiled it would most likely spoil the rest as
            // well, and the number of that round is what tells how long the session held.
            break;
        }
    }
}

// A set-up that fails names the part that could not be had; the next check,
// with nothing failing, is whole again.
TEST(LspCheckSession, AFailedSetUpNamesItsStep) {
    HEAP();
    SCRATCHDIR dir;
    dir.WRITE("F.VEL", "PROC a:\r\nENDP\r\n");
    const std::string path = dir.PATH() + "/F.VEL";
    struct CASE {
        // Which allocation and which segment request is to fail, counted from 1; 0 lets them
        // succeed. In each row one of the two is set, so the message expected can be put down to
        // that one step.
        unsigned long FAILALLOC, FAILSEG;
        std::vector<std::string> FINDINGS;
    };
    const CASE cases[] = {
        {1, 0, {"F.VEL 1:line FATAL ERROR - FAILED TO GET TRANSLATOR OBJECT"}},
        {0, 1, {"F.VEL 1:line FATAL ERROR - FAILED ALLOCATING SPACE FOR LOADED FILE"}},
        {0, 2, {"F.VEL 1:line FATAL ERROR - FAILED ALLOCATING SPACE FOR INDEX"}},
    };
    for (const CASE& c : cases) {
        // Needed in each round. The session's segments are made once and then kept, so without
        // closing it the check would ask for no new segment and the failure set for the first or
        // second one would find nothing to hit.
        TRANCLOSESESSION(); // the segments are made again at the next check
        K_AFAILAT(c.FAILALLOC);
        K_SGFAILAT(c.FAILSEG);
        std::vector<std::string> got;
        for (const LSPFINDING& f : LSPCHECK(path, LSPSETTINGS{}).FINDINGS)
            got.push_back(SHOWN(f));
        // Both switches go back to 0 before the second check below, which has to make whatever the
        // failed set-up did not get and then find nothing wrong in the module.
        K_AFAILAT(0);
        K_SGFAILAT(0);
        EXPECT_EQ(got, c.FINDINGS);
        EXPECT_EQ(LSPCHECK(path, LSPSETTINGS{}).FINDINGS.size(), 0u);
    }
}

// ------------------------------------------------------------- features

const char DIAGNOSTICS[] = "textDocument/publishDiagnostics";
// Not a method of the protocol: the words after the method's name make it differ from DIAGNOSTICS.
// FEATUREANSWER compares the whole string and then looks for what was published for INC.INC and
// not for T.VEL.
const char INCLUDEDIAGNOSTICS[] = "textDocument/publishDiagnostics of INC.INC";

// One request about a source, the cursor marked in it by "<?>", and the
// whole answer expected (as JSON text; "null" for none). The document is
// T.VEL in a scratch directory, with INC.INC beside it when given.
struct FEATURECASE {
    // The fields with defaults come last, so that most rows can stop after ANSWER. A row that
    // needs PARAMS has to write out INCLUDE and OPTIONS as well, usually as "" and "{}".
    const char* NAME;
    const char* METHOD;
    std::string SOURCE;
    std::string ANSWER;
    // Left empty, no INC.INC is written. An include file that exists but has no content needs at
    // least a line end here, as IncludeNamesOfferTheFilesWhereThePreprocessorSeeksThem passes.
    std::string INCLUDE = "";
    std::string OPTIONS = "{}"; // the initialize request's initializationOptions
    std::string PARAMS = "{}";  // more of the request's parameters
};

const FEATURECASE FEATURECASES[] = {
    {"HoverOnAHexadecimalConstant", "textDocument/hover", "PROC a:\n  PRINT $F<?>F\nENDP\n",
     R"({"contents":{"kind":"markdown","value":"```\n$FF\n```\n\ninteger constant"}})"},
    {"HoverOnAStringWithItsLength", "textDocument/hover",
     "PROC a:\n  GLOBAL name$(16)\n  PRINT na<?>me$\nENDP\n",
     R"({"contents":{"kind":"markdown","value":"```\nGLOBAL name$\n```\n\nstring of at most 16 characters, declared in T.VEL line 2"}})"},
    {"HoverOnAStringArray", "textDocument/hover",
     "PROC a:\n  LOCAL s$(3, 8)\n  PRINT s<?>$(1)\nENDP\n",
     R"({"contents":{"kind":"markdown","value":"```\nLOCAL s$()\n```\n\nstring array of 3 elements, each of at most 8 characters, declared in T.VEL line 2"}})"},
    {"HoverOnALabelOfAVectorList", "textDocument/hover",
     "PROC a:(n%)\n  VECTOR n%\n    th<?>ere\n  ENDV\nthere::\nENDP\n",
     R"({"contents":{"kind":"markdown","value":"```\nthere::\n```\n\nlabel, T.VEL line 5"}})"},
    {"DefinitionOfALabelOfAVectorList", "textDocument/definition",
     "PROC a:(n%)\n  VECTOR n%\n    th<?>ere\n  ENDV\nthere::\nENDP\n",
     R"({"range":{"end":{"character":5,"line":4},"start":{"character":0,"line":4}},"uri":"T"})"},
    {"HoverOnAnExternal", "textDocument/hover", "PROC a:\n  PRINT sc<?>ore%\nENDP\n",
     R"({"contents":{"kind":"markdown","value":"```\nscore%\n```\n\ninteger: not declared in this procedure, an external declared by a caller"}})"},
    {"HoverAfterAnErrorReadsOnInTheProcedure", "textDocument/hover",
     "PROC a:\n  LOCAL k&\n  PRINT )\n  k<?>& = 1\nENDP\n",
     R"({"contents":{"kind":"markdown","value":"```\nLOCAL k&\n```\n\nlong, declared in T.VEL line 2"}})"},
    {"HoverPastAMacroCall", "textDocument/hover",
     "#define TWICE(x) ((x) + (x))\nPROC a:\n  PRINT TWICE(2), LE<?>N(\"ab\")\nENDP\n",
     R"({"contents":{"kind":"markdown","value":"```\nLEN(string) : int\n```\n\nBuilt-in function"}})"},
    {"HoverOnAMacroCall", "textDocument/hover",
     "#define TWICE(x) ((x) + (x))\nPROC a:\n  PRINT TW<?>ICE(2)\nENDP\n",
     R"({"contents":{"kind":"markdown","value":"```\n#define TWICE(x) ((x) + (x))\n```\n\nmacro, T.VEL line 1"}})"},
    {"DefinitionOfAMacroInAnIncludeFile", "textDocument/definition",
     "#include \"INC.INC\"\nPROC a:\n  PRINT O<?>NE\nENDP\n",
     R"({"range":{"end":{"character":11,"line":1},"start":{"character":8,"line":1}},"uri":"I"})",
     "REM the include\r\n#define ONE 1\r\n"},
    {"DefinitionOfAnIncludeLine", "textDocument/definition",
     "#include \"IN<?>C.INC\"\nPROC a:\nENDP\n",
     R"({"range":{"end":{"character":0,"line":0},"start":{"character":0,"line":0}},"uri":"I"})",
     "#define ONE 1\r\n"},
    {"HoverAfterACommentAndAMacroOnBothSides", "textDocument/hover",
     "#define TWO 2\nPROC a:\n  LOCAL k&\n  PRINT TWO /* c */ + k<?>& + TWO\nENDP\n",
     R"({"contents":{"kind":"markdown","value":"```\nLOCAL k&\n```\n\nlong, declared in T.VEL line 3"}})"},
    {"HoverOnTheSecondLineOfAContinuation", "textDocument/hover",
     "PROC a:\n  LOCAL k&\n  PRINT 1, \\\n    k<?>&\nENDP\n",
     R"({"contents":{"kind":"markdown","value":"```\nLOCAL k&\n```\n\nlong, declared in T.VEL line 2"}})"},
    {"HoverAfterTabsCutBetweenMacros", "textDocument/hover",
     "#define TWO 2\nPROC a:\n  LOCAL k&\n\tPRINT TWO,\t\t \tk<?>&, TWO\nENDP\n",
     R"({"contents":{"kind":"markdown","value":"```\nLOCAL k&\n```\n\nlong, declared in T.VEL line 3"}})"},
    {"SymbolsLeaveOutWhatAnIfLeavesOut", "textDocument/documentSymbol",
     "<?>#if 0\nPROC hidden:\nENDP\n#endif\nPROC shown%:\nENDP\n",
     R"([{"children":[],"detail":"(): integer","kind":12,"name":"shown%","range":{"end":{"character":4,"line":5},"start":{"character":0,"line":4}},"selectionRange":{"end":{"character":11,"line":4},"start":{"character":5,"line":4}}}])"},
    {"AnUnknownStatementWordIsTheFault", DIAGNOSTICS, "<?>PROC a:\n  PRNT \"Hello\"\nENDP\n",
     R"J([{"code":-87,"message":"Syntax Error","range":{"end":{"character":6,"line":1},"start":{"character":2,"line":1}},"severity":1,"source":"zirivez"}])J"},
    {"AnErrorAtTheLinesEndTakesItsLastToken", DIAGNOSTICS, "<?>PROC a:\n  PRINT 1 +\nENDP\n",
     R"J([{"code":-87,"message":"Syntax Error","range":{"end":{"character":11,"line":1},"start":{"character":10,"line":1}},"severity":1,"source":"zirivez"}])J"},
    {"AStructureErrorPointsAtTheOpenStructure", DIAGNOSTICS,
     "<?>PROC a:\n  IF 1\n    WHILE 0\n    ENDWH\n  PRINT 2\nENDP\n",
     R"J([{"code":-85,"message":"Structure Error ","range":{"end":{"character":4,"line":5},"start":{"character":0,"line":5}},"relatedInformation":[{"location":{"range":{"end":{"character":4,"line":1},"start":{"character":2,"line":1}},"uri":"T"},"message":"IF opened here is not closed"}],"severity":1,"source":"zirivez"}])J"},
    {"AnErrorOnTheSecondLineOfAContinuation", DIAGNOSTICS,
     "<?>PROC a:\n  PRINT 1, \\\n    2 +\nENDP\n",
     R"J([{"code":-87,"message":"Syntax Error","range":{"end":{"character":7,"line":2},"start":{"character":6,"line":2}},"severity":1,"source":"zirivez"}])J"},
    {"AWarningAfterACommentAndAMacro", DIAGNOSTICS,
     "<?>#define TWO 2\nPROC a:\n  PRINT TWO /* c */ + PRNT, TWO\nENDP\n",
     R"J([{"message":"not declared in this module: an external","range":{"end":{"character":26,"line":2},"start":{"character":22,"line":2}},"severity":2,"source":"zirivez"}])J"},
    {"AnIncludeFilesErrorTellsTheIncludeChain", INCLUDEDIAGNOSTICS,
     "<?>PROC a:\n#include \"INC.INC\"\nENDP\n",
     R"J([{"code":-87,"message":"Syntax Error","range":{"end":{"character":9,"line":0},"start":{"character":8,"line":0}},"relatedInformation":[{"location":{"range":{"end":{"character":17,"line":1},"start":{"character":10,"line":1}},"uri":"T"},"message":"#include of INC.INC"}],"severity":1,"source":"zirivez"}])J",
     "  PRINT )\r\n"},
    {"TheIncludeLinesCopyPointsAtTheError", DIAGNOSTICS, "<?>PROC a:\n#include \"INC.INC\"\nENDP\n",
     R"J([{"code":-87,"message":"In INC.INC line 1: Syntax Error","range":{"end":{"character":18,"line":1},"start":{"character":0,"line":1}},"relatedInformation":[{"location":{"range":{"end":{"character":9,"line":0},"start":{"character":8,"line":0}},"uri":"I"},"message":"Syntax Error"}],"severity":1,"source":"zirivez"}])J",
     "  PRINT )\r\n"},
    {"SignatureOfAStatementAtItsSecondArgument", "textDocument/signatureHelp",
     "PROC a:\n  AT 1, <?>2\nENDP\n",
     R"J({"activeParameter":1,"activeSignature":0,"signatures":[{"documentation":"Statement keyword","label":"AT int, int","parameters":[{"label":[3,6]},{"label":[8,11]}]}]})J"},
    {"SignatureOfAFunctionPastANestedBracket", "textDocument/signatureHelp",
     "PROC a:\n  PRINT LEN((\"ab\")<?>)\nENDP\n",
     R"J({"activeParameter":0,"activeSignature":0,"signatures":[{"documentation":"Built-in function","label":"LEN(string) : int","parameters":[{"label":[4,10]}]}]})J"},
    {"SignatureOfAProcedureOfTheModule", "textDocument/signatureHelp",
     "PROC a:\n  PRINT add%:(1, LEN(\"x\"), <?>\nENDP\nPROC add%:(a%, B%, c$)\n  RETURN "
     "a%\nENDP\n",
     R"J({"activeParameter":2,"activeSignature":0,"signatures":[{"documentation":"integer procedure, T.VEL line 4","label":"add%:(a%, B%, c$)","parameters":[{"label":[6,8]},{"label":[10,12]},{"label":[14,16]}]}]})J"},
    {"SignatureOfARepeatedLastArgument", "textDocument/signatureHelp", "PROC a:\n  OPEN \"x\", A, f1, f2, <?>f3\nENDP\n", R"J({"activeParameter":2,"activeSignature":0,"signatures":[{"documentation":"Statement keyword","label":"OPEN string, device, field [, field ...]","parameters":[{"label":[5,11]},{"label":[13,19]},{"label":[21,40]}]}]})J"},
    {"NoSignatureOutsideArguments", "textDocument/signatureHelp",
     "PROC a:\n  LOCAL x%\n  x% = 1<?>\nENDP\n", "null"},
    {"ReferencesOfAGlobalInEveryProcedureAndTheIncludeFile", "textDocument/references",
     "PROC a:\n  GLOBAL n%\n  LOCAL m%\n  n<?>% = 1\n  b:\nENDP\nPROC b:\n  LOCAL m%\n "
     " PRINT n%, m%\n#include \"INC.INC\"\nENDP\nPROC c:\n  LOCAL n%\n  PRINT "
     "n%\nENDP\n",
     R"J([{"range":{"end":{"character":11,"line":1},"start":{"character":9,"line":1}},"uri":"T"},{"range":{"end":{"character":4,"line":3},"start":{"character":2,"line":3}},"uri":"T"},{"range":{"end":{"character":10,"line":8},"start":{"character":8,"line":8}},"uri":"T"},{"range":{"end":{"character":4,"line":0},"start":{"character":2,"line":0}},"uri":"I"},{"range":{"end":{"character":9,"line":0},"start":{"character":7,"line":0}},"uri":"I"}])J",
     "  n% = n% + 1\r\n"},
    {"ReferencesOfALocalInItsProcedureOnly", "textDocument/references",
     "PROC a:\n  LOCAL m%\n  m% = 1\nENDP\nPROC b:\n  LOCAL m%\n  PRINT m<?>%\nENDP\n",
     R"J([{"range":{"end":{"character":10,"line":5},"start":{"character":8,"line":5}},"uri":"T"},{"range":{"end":{"character":10,"line":6},"start":{"character":8,"line":6}},"uri":"T"}])J"},
    {"ReferencesOfAProcedure", "textDocument/references",
     "PROC a:\n  b<?>:\n  PRINT b:\nENDP\nPROC b:\nENDP\n",
     R"J([{"range":{"end":{"character":3,"line":1},"start":{"character":2,"line":1}},"uri":"T"},{"range":{"end":{"character":9,"line":2},"start":{"character":8,"line":2}},"uri":"T"},{"range":{"end":{"character":6,"line":4},"start":{"character":5,"line":4}},"uri":"T"}])J"},
    {"ReferencesOfAMacro", "textDocument/references",
     "#define ONE 1\nPROC a:\n  PRINT ONE + O<?>NE\nENDP\n",
     R"J([{"range":{"end":{"character":11,"line":0},"start":{"character":8,"line":0}},"uri":"T"},{"range":{"end":{"character":11,"line":2},"start":{"character":8,"line":2}},"uri":"T"},{"range":{"end":{"character":17,"line":2},"start":{"character":14,"line":2}},"uri":"T"}])J"},
    {"HighlightOfALabel", "textDocument/documentHighlight",
     "PROC a:\n  GOTO th<?>ere\nthere::\n  GOTO there::\nENDP\n",
     R"J([{"kind":1,"range":{"end":{"character":12,"line":1},"start":{"character":7,"line":1}}},{"kind":1,"range":{"end":{"character":5,"line":2},"start":{"character":0,"line":2}}},{"kind":1,"range":{"end":{"character":12,"line":3},"start":{"character":7,"line":3}}}])J"},
    {"RenameOfALocalInItsProcedure", "textDocument/rename",
     "PROC a:\n  LOCAL m%\n  m<?>% = 1\nENDP\nPROC b:\n  LOCAL m%\nENDP\n",
     R"J({"changes":{"<T>":[{"newText":"count%","range":{"end":{"character":10,"line":1},"start":{"character":8,"line":1}}},{"newText":"count%","range":{"end":{"character":4,"line":2},"start":{"character":2,"line":2}}}]}})J",
     "", "{}", R"({"newName":"count%"})"},
    {"RenameOfAGlobalWarnsOfOtherModules", "textDocument/rename",
     "PROC a:\n  GLOBAL n%\n  b:\nENDP\nPROC b:\n  PRINT n<?>%\nENDP\n",
     R"J({"answer":{"changes":{"<T>":[{"newText":"total%","range":{"end":{"character":11,"line":1},"start":{"character":9,"line":1}}},{"newText":"total%","range":{"end":{"character":10,"line":5},"start":{"character":8,"line":5}}}]}},"shown":["n% is a GLOBAL: other modules that use it by name at run time are not changed"]})J",
     "", "{}", R"({"newName":"total%"})"},
    {"RenameOfAProcedureAtItsCallsAndPROCLine",
     "textDocument/rename", "PROC a:\n  b<?>:\nENDP\nPROC b:\nENDP\n", R"J({"answer":{"changes":{"<T>":[{"newText":"show","range":{"end":{"character":3,"line":1},"start":{"character":2,"line":1}}},{"newText":"show","range":{"end":{"character":6,"line":3},"start":{"character":5,"line":3}}}]}},"shown":["b is a procedure: other modules that use it by name at run time are not changed"]})J",
     "", "{}", R"({"newName":"show"})"},
    {"RenameRefusesAnotherSuffix", "textDocument/rename",
     "PROC a:\n  LOCAL m%\n  m<?>% = 1\nENDP\n",
     R"J({"error":{"code":-32803,"message":"The name m& is refused: the name must keep its type: the suffix %"},"id":2,"jsonrpc":"2.0"})J",
     "", "{}", R"({"newName":"m&"})"},
    {"RenameRefusesALongName", "textDocument/rename", "PROC a:\n  LOCAL m%\n  m<?>% = 1\nENDP\n",
     R"J({"error":{"code":-32803,"message":"The name abcdefgh% is refused: a name has at most 8 characters with its suffix"},"id":2,"jsonrpc":"2.0"})J",
     "", "{}", R"({"newName":"abcdefgh%"})"},
    {"RenameRefusesAReservedWord", "textDocument/rename", "PROC a:\n  LOCAL m\n  m<?> = 1\nENDP\n",
     R"J({"error":{"code":-32803,"message":"The name PRINT is refused: PRINT is a reserved word"},"id":2,"jsonrpc":"2.0"})J",
     "", "{}", R"({"newName":"PRINT"})"},
    {"RenameRefusesAClashInTheProcedure", "textDocument/rename",
     "PROC a:(p%)\n  LOCAL m%\n  m<?>% = p%\nENDP\n",
     R"J({"error":{"code":-32803,"message":"The name P% is refused: a name P% is in a already"},"id":2,"jsonrpc":"2.0"})J",
     "", "{}", R"({"newName":"P%"})"},
    {"RenameRefusesAClashWithAGlobalOfTheModule", "textDocument/rename",
     "PROC a:\n  GLOBAL g%\n  b:\nENDP\nPROC b:\n  PRINT x<?>%\nENDP\nPROC c:\n  GLOBAL "
     "y%\nENDP\n",
     R"J({"error":{"code":-32803,"message":"The name y% is refused: a GLOBAL y% is declared in c already"},"id":2,"jsonrpc":"2.0"})J",
     "", "{}", R"({"newName":"y%"})"},
    {"PrepareRenameGivesTheNameAlone", "textDocument/prepareRename",
     "PROC a:\nthe<?>re::\n  GOTO there\nENDP\n",
     R"J({"placeholder":"there","range":{"end":{"character":5,"line":1},"start":{"character":0,"line":1}}})J"},
    {"FoldsOfProceduresStructuresAndLeftOutRegions", "textDocument/foldingRange",
     "<?>APP Tool\nENDA\nPROC a:\n  IF 1\n    WHILE 0\n    ENDWH\n  ELSE\n    DO\n    "
     "UNTIL 1\n  "
     "ENDIF\n#if 0\n  PRINT 1\n  PRINT 2\n#endif\nENDP\n",
     R"J([{"endLine":1,"startLine":0},{"endLine":14,"startLine":2},{"endLine":9,"startLine":3},{"endLine":5,"startLine":4},{"endLine":8,"startLine":7},{"endLine":13,"kind":"region","startLine":10}])J"},
    {"SemanticTokensOfTheWholeDocument", "textDocument/semanticTokens/full",
     "<?>#define TWO 2\nPROC a:(p%)\n  GLOBAL g%\n  PRINT p%, g%, ext%, LEN(\"x\"), TWO\n  "
     "b:\nthere::\n#if 0\n  old\n#endif\nENDP\nPROC b:\nENDP\n",
     R"J({"data":[0,8,3,4,1, 1,0,4,0,0, 0,5,1,1,1, 0,3,2,3,1, 1,2,6,0,0, 0,7,2,2,9, 1,2,5,0,0, 0,6,2,3,0, 0,4,2,2,8, 0,4,4,2,4, 0,6,3,1,2, 0,4,3,7,0, 0,6,3,4,0, 1,2,1,1,0, 1,0,5,5,1, 2,0,5,8,0, 2,0,4,0,0, 1,0,4,0,0, 0,5,1,1,1, 1,0,4,0,0]})J"},
    {"SemanticTokensOfARange", "textDocument/semanticTokens/range",
     "<?>PROC a:\n  LOCAL x%\n  x% = 1\n  GOTO there\nthere::\nENDP\n",
     R"J({"data":[2,2,2,2,0, 0,5,1,6,0, 1,2,4,0,0, 0,5,5,5,0]})J", "", "{}",
     R"({"range":{"start":{"line":2,"character":0},"end":{"line":3,"character":0}}})"},
    {"CodeActionsForANameNothingDeclares", "textDocument/codeAction",
     "PROC main:\n  LOCAL tries%\n  GLOBAL name$(8)\n  t<?>ires% = tries% + 1\nENDP\n",
     R"J([{"edit":{"changes":{"<T>":[{"newText":"tries%","range":{"end":{"character":8,"line":3},"start":{"character":2,"line":3}}}]}},"isPreferred":true,"kind":"quickfix","title":"Change to tries%"},{"edit":{"changes":{"<T>":[{"newText":"  LOCAL tires%\n","range":{"end":{"character":0,"line":3},"start":{"character":0,"line":3}}}]}},"kind":"quickfix","title":"Declare tires% as LOCAL in main"},{"edit":{"changes":{"<T>":[{"newText":"  GLOBAL tires%\n","range":{"end":{"character":0,"line":3},"start":{"character":0,"line":3}}}]}},"kind":"quickfix","title":"Declare tires% as GLOBAL in main"}])J",
     "", "{}",
     R"({"range":{"start":{"line":3,"character":2},"end":{"line":3,"character":2}},"context":{"diagnostics":[]}})"},
    {"CodeActionForAMisspelledStatementWord", "textDocument/codeAction",
     "PROC main:\n  P<?>RNT \"Hello\"\nENDP\n",
     R"J([{"edit":{"changes":{"<T>":[{"newText":"PRINT","range":{"end":{"character":6,"line":1},"start":{"character":2,"line":1}}}]}},"isPreferred":true,"kind":"quickfix","title":"Change to PRINT"}])J",
     "", "{}",
     R"({"range":{"start":{"line":1,"character":2},"end":{"line":1,"character":2}},"context":{"diagnostics":[]}})"},
    {"CodeActionForAMissingLabel", "textDocument/codeAction",
     "PROC main:\n  GOTO <?>thera\nthere::\nENDP\n",
     R"J([{"edit":{"changes":{"<T>":[{"newText":"there","range":{"end":{"character":12,"line":1},"start":{"character":7,"line":1}}}]}},"isPreferred":true,"kind":"quickfix","title":"Change to there"}])J",
     "", "{}",
     R"({"range":{"start":{"line":1,"character":7},"end":{"line":1,"character":7}},"context":{"diagnostics":[]}})"},
    {"WorkspaceSymbolsOfTheModuleAndItsInclude", "workspace/symbol",
     "<?>APP Tool\nENDA\n#define TOTAL 3\nPROC total%:\n  GLOBAL tot%, other%\nENDP\n#include "
     "\"INC.INC\"\n",
     R"J([{"kind":2,"location":{"range":{"end":{"character":8,"line":0},"start":{"character":4,"line":0}},"uri":"T"},"name":"Tool"},{"kind":12,"location":{"range":{"end":{"character":11,"line":3},"start":{"character":5,"line":3}},"uri":"T"},"name":"total%"},{"containerName":"total%","kind":13,"location":{"range":{"end":{"character":13,"line":4},"start":{"character":9,"line":4}},"uri":"T"},"name":"tot%"},{"kind":12,"location":{"range":{"end":{"character":9,"line":0},"start":{"character":5,"line":0}},"uri":"I"},"name":"stop"},{"kind":14,"location":{"range":{"end":{"character":13,"line":2},"start":{"character":8,"line":2}},"uri":"T"},"name":"TOTAL"}])J", "PROC stop:\r\nENDP\r\n",
     "{}", R"({"query":"tO"})"},
    {"NoCompletionInAString", "textDocument/completion", "PROC a:\n  PRINT \"ab<?>c\"\nENDP\n",
     "[]"},
    {"NoCompletionInABlockComment", "textDocument/completion",
     "PROC a:\n  PRINT 1 /* say <?>it */\nENDP\n", "[]"},
    {"NoCompletionInACommentOverLines", "textDocument/completion",
     "/* first\n  se<?>cond\n*/\nPROC a:\nENDP\n", "[]"},
    {"NoCompletionInAREMToItsLinesEnd", "textDocument/completion",
     "PROC a:\n  REM a note<?>\nENDP\n", "[]"},
    // The trigger characters are " and <, which open an include name;
    // elsewhere (a string, a comparison) they offer nothing.
    {"TriggerQuoteOutsideAnIncludeOffersNothing", "textDocument/completion",
     "PROC a:\n  PRINT \"<?>\nENDP\n", "[]", "", "{}",
     R"({"context":{"triggerKind":2,"triggerCharacter":"\""}})"},
    {"TriggerLessThanOutsideAnIncludeOffersNothing", "textDocument/completion",
     "PROC a:(x%)\n  IF x% <<?>\nENDP\n", "[]", "", "{}",
     R"({"context":{"triggerKind":2,"triggerCharacter":"<"}})"},
    {"IncludeNameOffersTheFilesOfTheModulesDirectory", "textDocument/completion",
     "#include \"<?>\nPROC a:\nENDP\n",
     R"J([{"detail":"in the module's directory","kind":17,"label":"INC.INC"}])J",
     "PROC stop:\r\nENDP\r\n", "{}", R"({"context":{"triggerKind":2,"triggerCharacter":"\""}})"},
    {"IncludeNameThatDoesNotOpenStillOffersFiles", "textDocument/completion",
     "#include \"NO<?>PE.INC\"\nPROC a:\nENDP\n",
     R"J([{"detail":"in the module's directory","kind":17,"label":"INC.INC"}])J",
     "PROC stop:\r\nENDP\r\n"},
    {"WarningOnANameNothingDeclaresWithTheClosestNames", DIAGNOSTICS,
     "<?>PROC main:\n  LOCAL tries%\n  tires% = tries% + 1\n  PRINT scroe%, "
     "far%\nENDP\nPROC b:\n  GLOBAL score%\n  PRINT score%\nENDP\n",
     R"J([{"message":"not declared in this module: an external (closest declared: tries%)","range":{"end":{"character":8,"line":2},"start":{"character":2,"line":2}},"severity":2,"source":"zirivez"},{"message":"not declared in this module: an external (closest declared: score%)","range":{"end":{"character":14,"line":3},"start":{"character":8,"line":3}},"severity":2,"source":"zirivez"},{"message":"not declared in this module: an external","range":{"end":{"character":20,"line":3},"start":{"character":16,"line":3}},"severity":2,"source":"zirivez"}])J"},
    {"ArrayAndSimpleNameAreApart", DIAGNOSTICS,
     "<?>PROC a:\n  GLOBAL x%(3)\n  PRINT x%(1), x%\nENDP\n",
     R"J([{"message":"not declared in this module: an external","range":{"end":{"character":17,"line":2},"start":{"character":15,"line":2}},"severity":2,"source":"zirivez"}])J"},
    {"WarningOnCallsOfTheModulesProceduresThatDoNotFit", DIAGNOSTICS,
     "<?>PROC main:\n  add%:(1, 2, 3)\n  other:(1)\nENDP\nPROC two:\n  PRINT add%:(1, "
     "2) + "
     "add%:(1.5, \"x\")\nENDP\nPROC add%:(a%, b%)\n  RETURN a% + b%\nENDP\n",
     R"J([{"message":"add%: called with 3 arguments, but PROC add%:(a%, b%) takes 2","range":{"end":{"character":7,"line":1},"start":{"character":2,"line":1}},"severity":2,"source":"zirivez"},{"message":"add%: argument 1 is a float, but a% of PROC add%:(a%, b%) is an integer","range":{"end":{"character":27,"line":5},"start":{"character":22,"line":5}},"severity":2,"source":"zirivez"},{"message":"add%: argument 2 is a string, but b% of PROC add%:(a%, b%) is an integer","range":{"end":{"character":27,"line":5},"start":{"character":22,"line":5}},"severity":2,"source":"zirivez"}])J"},
    {"ACommentSilencesTheWarnings", DIAGNOSTICS,
     "<?>REM zirivez-ls: quiet\nPROC main:\n  PRINT nowhere%, f:(1)\nENDP\nPROC "
     "f:\nENDP\n",
     R"([])"},
    {"ACommentSilencesOneKind", DIAGNOSTICS,
     "<?>/* zirivez-ls: quiet externals */\nPROC main:\n  PRINT nowhere%, "
     "f:(1)\nENDP\nPROC f:\nENDP\n",
     R"J([{"message":"f: called with 1 argument, but PROC f: takes 0","range":{"end":{"character":20,"line":2},"start":{"character":18,"line":2}},"severity":2,"source":"zirivez"}])J"},
    {"ASettingSilencesTheModule", DIAGNOSTICS,
     "<?>PROC main:\n  PRINT nowhere%, f:(1)\nENDP\nPROC f:\nENDP\n", R"([])", "",
     R"({"quietModules":["t.vel"]})"},
};

// GoogleTest finds this by its name and argument type when it prints a parameter. A failing row
// then shows its NAME alone and not the contents of the struct.
void PrintTo(const FEATURECASE& c, std::ostream* os) {
    *os << c.NAME;
}

// The answer of one request, in-process: the source opened, the request made.
json FEATUREANSWER(const FEATURECASE& c, const SCRATCHDIR& dir, std::string* uri) {
    // A copy, since the mark has to be cut out and the row is const. The position is worked out
    // before the cut: the text in front of the mark is the same with and without it.
    std::string source = c.SOURCE;
    std::size_t mark = source.find("<?>");
    std::string before = source.substr(0, mark);
    unsigned line = static_cast<unsigned>(std::count(before.begin(), before.end(), '\n'));
    unsigned character = static_cast<unsigned>(mark - (before.rfind('\n') + 1));
    // On the first line no line end comes before the mark, and its own offset is the character:
    // #include "IN<?>C.INC" gives 12.
    if (before.rfind('\n') == std::string::npos)
        character = static_cast<unsigned>(mark);
    // Cuts the three characters of "<?>". With no mark in the source, find gives npos and this
    // call throws, so the rows about diagnostics carry one too, at the very start, though their
    // answer does not depend on the cursor.
    source.erase(mark, 3);
    if (!c.INCLUDE.empty())
        dir.WRITE("INC.INC", c.INCLUDE);
    *uri = LSPURIOFPATH(dir.PATH() + "/T.VEL");
    // Declared outside the block below, because the server's callback writes into it until the
    // server is destroyed at the end of that block. The messages are read after that, in the order
    // they were sent.
    std::vector<json> out;
    {
        LSPSERVER server([&](const std::string& body) { out.push_back(json::parse(body)); });
        // Messages go in as JSON text, as they would arrive over a pipe, but without the length
        // header: framing is the concern of LSPREADER and not of HANDLE.
        auto send = [&](const json& m) { server.HANDLE(m.dump()); };
        send({{"jsonrpc", "2.0"},
              {"id", 1},
              {"method", "initialize"},
              {"params", {{"initializationOptions", json::parse(c.OPTIONS)}}}});
        // The text reaches the server through this message alone. T.VEL is not written to the
        // scratch directory, so a right answer shows that the open document was read and not the
        // disk.
        send({{"jsonrpc", "2.0"},
              {"method", "textDocument/didOpen"},
              {"params", {{"textDocument", {{"uri", *uri}, {"text", source}}}}}});
        // Every request gets the document and the cursor, whether its method uses a position or
        // not. update then adds the row's own keys, such as newName or range, and would replace a
        // key of the same name as a whole, without merging what is inside it.
        json params = {{"textDocument", {{"uri", *uri}}},
                       {"position", {{"line", line}, {"character", character}}}};
        params.update(json::parse(c.PARAMS));
        // For the rows about diagnostics this sends the name of a notification as a request. The
        // server's reply to it is passed over below, because those rows ask for what was published
        // when the document was opened.
        send({{"jsonrpc", "2.0"}, {"id", 2}, {"method", c.METHOD}, {"params", params}});
        send({{"jsonrpc", "2.0"},
              {"method", "textDocument/didClose"},
              {"params", {{"textDocument", {{"uri", *uri}}}}}});
    }
    // DIAGNOSTICS stands for the diagnostics the server published for the
    // document after it was opened, INCLUDEDIAGNOSTICS for its include file.
    bool diagnostics = c.METHOD == std::string(DIAGNOSTICS);
    // The two flags choose which URI to listen for. Both being false means that the answer to
    // request 2 is wanted.
    bool included = c.METHOD == std::string(INCLUDEDIAGNOSTICS);
    std::string of = included ? LSPURIOFPATH(dir.PATH() + "/INC.INC") : *uri;
    // A string to begin with, while published diagnostics are an array. The loop uses that
    // difference to tell whether it has found a publication, and a row for which there was none
    // fails with this text as its result.
    json published = "nothing published";
    // Messages the request showed come with its answer: {"answer", "shown"}.
    json shown = json::array();
    for (const json& m : out) {
        // Shown messages are gathered as they come and the function returns at the answer, so the
        // ones sent before the answer are seen. The rename warnings are expected there.
        if (m.value("method", "") == "window/showMessage")
            shown.push_back(m["params"]["message"]);
        if (m.contains("id") && m["id"] == 2 && !diagnostics && !included) {
            // An error answer has no "result", so the whole message is returned. This is why the
            // refused renames expect an object with "error", "id" and "jsonrpc".
            json answer = m.contains("result") ? m["result"] : m;
            return shown.empty() ? answer : json{{"answer", answer}, {"shown", shown}};
        }
        // Keeps the first publication for the URI. Once it is stored, published is no longer a
        // string, and anything sent later, for instance after the close, leaves it as it is.
        if (m.value("method", "") == DIAGNOSTICS && m["params"]["uri"] == of &&
            published.is_string())
            published = m["params"]["diagnostics"];
    }
    return diagnostics || included ? published : json("no answer");
}

class LspFeature : public testing::TestWithParam<FEATURECASE> {
  protected:
    void SetUp() override { HEAP(); }
    // The open document and any include text the server put into the overlay must not be seen by
    // the next row, which uses the same file names in another directory.
    void TearDown() override { K_OVCLEAR(); }
};

TEST_P(LspFeature, AnswersWhatTheTranslatorRead) {
    const FEATURECASE& c = GetParam();
    SCRATCHDIR dir;
    std::string uri;
    json got = FEATUREANSWER(c, dir, &uri);
    // "uri":"T" in an expected answer stands for the document's URI, "I"
    // for the include file's.
    std::string expected = c.ANSWER;
    // The directory is new for each run, so its URIs cannot stand in the table and are put in
    // here. The 9 is the length of "uri":"T" with its quotes and colon. The loop ends because the
    // full URI put in does not match the short form again. The "<T>" key below has 5 characters
    // with its quotes.
    for (std::size_t at; (at = expected.find("\"uri\":\"T\"")) != std::string::npos;)
        expected.replace(at, 9, "\"uri\":\"" + uri + "\"");
    const std::string include = LSPURIOFPATH(dir.PATH() + "/INC.INC");
    for (std::size_t at; (at = expected.find("\"uri\":\"I\"")) != std::string::npos;)
        expected.replace(at, 9, "\"uri\":\"" + include + "\"");
    // "<T>" (a key of a rename's changes) stands for the document's URI too.
    for (std::size_t at; (at = expected.find("\"<T>\"")) != std::string::npos;)
        expected.replace(at, 5, "\"" + uri + "\"");
    // Both sides are dumped by the same library after parsing, which leaves out spacing and puts
    // object keys in sorted order, so a row may be laid out freely. The order within arrays still
    // counts.
    EXPECT_EQ(got.dump(), json::parse(expected).dump());
}

INSTANTIATE_TEST_SUITE_P(Cases, LspFeature, testing::ValuesIn(FEATURECASES),
                         [](const auto& info) { return std::string(info.param.NAME); });

// Completion offers the module's procedures as calls to fill in, its
// macros and the structures written whole; resolve gives an item its form.
TEST(LspFeatures, CompletionOffersSnippetsMacrosAndResolvesTheForm) {
    HEAP();
    SCRATCHDIR dir;
    // The first and fourth fields, NAME and ANSWER, are not read by FEATUREANSWER and stay empty
    // here. The cursor stands on an empty line inside PROC a, where a statement could begin.
    FEATURECASE c{"", "textDocument/completion",
                  "#define LIMIT 10\nPROC a:\n  <?>\nENDP\nPROC add%:(x%, y%)\nENDP\n", ""};
    std::string uri;
    json items = FEATUREANSWER(c, dir, &uri);
    K_OVCLEAR();
    // The items are keyed by label, so their order in the list does not matter. The list holds
    // more than is checked: the four labels below have to be there, each with just the expected
    // fields, and others are let pass.
    std::map<std::string, std::string> got;
    for (const json& i : items)
        got[i["label"].get<std::string>()] = i.dump();
    const std::pair<const char*, const char*> expected[] = {
        {"add%:",
         R"J({"detail":"PROC add%:(x%, y%)","insertText":"add%:(${1:x%}, ${2:y%})","insertTextFormat":2,"kind":2,"label":"add%:"})J"},
        {"LIMIT", R"J({"detail":"#define LIMIT 10","kind":21,"label":"LIMIT"})J"},
        {"IF ... ENDIF",
         R"J({"insertText":"IF ${1:cond}\n  $0\nENDIF","insertTextFormat":2,"kind":15,"label":"IF ... ENDIF"})J"},
        {"DO ... UNTIL",
         R"J({"insertText":"DO\n  $0\nUNTIL ${1:cond}","insertTextFormat":2,"kind":15,"label":"DO ... UNTIL"})J"},
    };
    // An expected label that was not offered makes got[label] an empty string, so the comparison
    // fails and names the label.
    for (const auto& [label, item] : expected)
        EXPECT_EQ(got[label], json::parse(item).dump()) << label;
    // Overwritten by each message the server sends. After the two calls below it holds the answer
    // to the resolve request, as that of initialize came earlier.
    json resolved;
    LSPSERVER server([&](const std::string& body) { resolved = json::parse(body); });
    // No document is opened: the item sent back with its label and detail is all that the server
    // has to go by when it fills in the documentation.
    server.HANDLE(R"J({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})J");
    server.HANDLE(
        R"J({"jsonrpc":"2.0","id":2,"method":"completionItem/resolve","params":{"label":"AT","kind":14,"detail":"AT int, int"}})J");
    EXPECT_EQ(
        resolved["result"].dump(),
        json::parse(
            R"J({"detail":"AT int, int","documentation":{"kind":"markdown","value":"```\nAT int, int\n```"},"kind":14,"label":"AT"})J")
            .dump());
}

// An include name is offered the include files, modules and headers where
// the preprocessor seeks it: a quoted name in the module's directory, then on
// the include path (a directory named without a trailing slash is that
// directory); <name> on the include path only. Other files, the module
// itself and a name found in both places twice are not offered.
TEST(LspFeatures, IncludeNamesOfferTheFilesWhereThePreprocessorSeeksThem) {
    // Shared by both cases as the include path. A.INC is here and in the module's directory too,
    // and NOTES.TXT is a kind of file that must not be offered.
    SCRATCHDIR inc;
    for (const char* f : {"LIB.INC", "SHARED.H", "NOTES.TXT", "A.INC"})
        inc.WRITE(f, "\r\n");
    // The path is passed as PATH gives it, and the files in that directory have to be found and
    // not files whose names merely begin with the path.
    std::string options = json{{"includePath", inc.PATH()}}.dump();
    // For the quoted name A.INC comes once, from the module's directory, which is searched first;
    // for <...> the same name comes from the include path. The letters LI already typed do not
    // narrow the answer: A.INC and SHARED.H are still in it, and picking from the list is left to
    // the editor.
    const std::pair<const char*, const char*> cases[] = {
        {"#include \"<?>\"\n",
         R"J([{"detail":"in the module's directory","kind":17,"label":"A.INC"},
              {"detail":"in the module's directory","kind":17,"label":"B.VEL"},
              {"detail":"in the module's directory","kind":17,"label":"INC.INC"},
              {"detail":"on the include path","kind":17,"label":"LIB.INC"},
              {"detail":"on the include path","kind":17,"label":"SHARED.H"}])J"},
        {"#include <LI<?>>\n",
         R"J([{"detail":"on the include path","kind":17,"label":"A.INC"},
              {"detail":"on the include path","kind":17,"label":"LIB.INC"},
              {"detail":"on the include path","kind":17,"label":"SHARED.H"}])J"},
    };
    for (const auto& [source, answer] : cases) {
        HEAP();
        // A fresh directory for each source. C.OBJ is put in to be left out of the answer, and
        // INC.INC is there because FEATUREANSWER writes it for the INCLUDE text of "\r\n".
        SCRATCHDIR dir;
        dir.WRITE("A.INC", "\r\n");
        dir.WRITE("B.VEL", "\r\n");
        dir.WRITE("C.OBJ", "\r\n");
        FEATURECASE c{"", "textDocument/completion", source, "", "\r\n", options};
        std::string uri;
        json got = FEATUREANSWER(c, dir, &uri);
        K_OVCLEAR();
        EXPECT_EQ(got.dump(), json::parse(answer).dump()) << source;
    }
}

// Just before a comment and just after one that closes, completion offers
// what it offers where no comment stands.
TEST(LspFeatures, CompletionBesideACommentIsAsWithoutIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"PROC a:\n  LOCAL x%\n  /* c */ <?>\nENDP\n", "PROC a:\n  LOCAL x%\n  <?>\nENDP\n"},
        {"PROC a:\n  LOCAL x%\n  x% = <?>REM c\nENDP\n", "PROC a:\n  LOCAL x%\n  x% = <?>\nENDP\n"},
    };
    for (const auto& [commented, plain] : cases) {
        json answers[2];
        for (int i = 0; i < 2; ++i) {
            // Arena, directory and overlay are set up afresh for each of the two, so the second
            // answer owes nothing to the first.
            HEAP();
            SCRATCHDIR dir;
            FEATURECASE c{"", "textDocument/completion", i == 0 ? commented : plain, ""};
            std::string uri;
            answers[i] = FEATUREANSWER(c, dir, &uri);
            K_OVCLEAR();
        }
        // Without this, two empty lists would compare equal and the test would pass with
        // completion switched off on both sides.
        EXPECT_FALSE(answers[1].empty()) << plain;
        EXPECT_EQ(answers[0].dump(), answers[1].dump()) << commented;
    }
}

// Each feature is advertised in the initialize answer, with its options.
TEST(LspFeatures, TheInitializeAnswerAdvertisesEachFeature) {
    json answer;
    LSPSERVER server([&](const std::string& body) { answer = json::parse(body); });
    server.HANDLE(
        json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", json::object()}}
            .dump());
    // The whole object is compared, so a feature added to the server fails here until it is
    // listed. The order of tokenTypes and tokenModifiers has a meaning of its own: the numbers in
    // the semantic token answers are places in these lists. Value 2 for "change" tells the editor
    // to send edited ranges and not whole texts.
    EXPECT_EQ(answer["result"]["capabilities"].dump(),
              json::parse(
                  R"J({"completionProvider":{"resolveProvider":true,"triggerCharacters":["\"","<"]},
                  "codeActionProvider":{"codeActionKinds":["quickfix"]},"definitionProvider":true,"documentHighlightProvider":true,
                  "documentSymbolProvider":true,"foldingRangeProvider":true,"hoverProvider":true,
                  "positionEncoding":"utf-16","referencesProvider":true,
                  "renameProvider":{"prepareProvider":true},
                  "semanticTokensProvider":{"full":true,"legend":{
                      "tokenModifiers":["declaration","defaultLibrary","external","global"],
                      "tokenTypes":["keyword","function","variable","parameter","macro","label",
                                    "number","string","comment"]},"range":true},
                  "workspaceSymbolProvider":true,
                  "signatureHelpProvider":{"retriggerCharacters":[")"],"triggerCharacters":["(",","]},
                  "textDocumentSync":{"change":2,"openClose":true,"save":{"includeText":false}}})J")
                  .dump());
}

// -------------------------------------------------------- the program

// Runs zirivez-ls on `input` (bounded by a timeout); its frames and status.
struct SESSIONRESULT {
    std::vector<json> OUT;
    // The exit status the shell printed, or -1 when it could not be started or printed no number.
    int STATUS;
};

SESSIONRESULT RUNSERVER(const SCRATCHDIR& dir, const std::string& input) {
    // The whole input is laid down in a file first. The program thus meets the end of its input by
    // itself, and neither side can block waiting for the other as two live pipes could.
    dir.WRITE("in", input);
    // The shell runs the program in the scratch directory, with its frames going to "out" and the
    // exit status to the pipe read below. A program that hangs is stopped after 20 seconds;
    // timeout then gives a status of its own, 124, which differs from the 0 and 1 the tests
    // expect.
    std::string cmd = "cd '" + dir.PATH() + "' && timeout 20 " +
                      PROGRAMCOMMAND(ZIRIVEZ_BUILD_DIR "/zirivez-ls") + " < in > out; echo $?";
    FILE* p = popen(cmd.c_str(), "r");
    int status = -1;
    if (p != nullptr) {
        if (std::fscanf(p, "%d", &status) != 1)
            status = -1;
        // Waits for the shell to finish, so "out" is complete before it is read below.
        pclose(p);
    }
    SESSIONRESULT r{{}, status};
    // The program's output goes through the same reader that is tested on its own above. Reading
    // stops at the end or at the first bad frame; whatever the server sent after a bad one is
    // missing from OUT, and the tests that count answers notice it.
    LSPREADER reader(LSPBYTESOURCE(dir.READ("out")));
    std::string body;
    while (reader.NEXT(&body) == 1)
        r.OUT.push_back(json::parse(body));
    return r;
}

// A request carries an id and must be answered; NOTE below builds a notification, which has none
// and gets no response. nullptr as params becomes a JSON null.
std::string REQ(int id, const std::string& method, const json& params) {
    return LSPFRAMED(
        json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump());
}
std::string NOTE(const std::string& method, const json& params) {
    return LSPFRAMED(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}.dump());
}

// The responses, by id (null for those without one), in order.
std::vector<std::string> ANSWERS(const SESSIONRESULT& r) {
    // A message with a "method" comes from the server on its own account, such as diagnostics or a
    // log line, and is left out. The rest are shown as "1 ok" or "3 error -32602". An error for a
    // message whose id could not be read has the id null and shows as "null error -32700".
    std::vector<std::string> a;
    for (const json& m : r.OUT) {
        if (m.contains("method"))
            continue;
        std::string id = m["id"].dump();
        a.push_back(id + (m.contains("error") ? " error " + m["error"]["code"].dump() : " ok"));
    }
    return a;
}

TEST(LspProgram, BadInputGetsErrorsAndTheServerGoesOn) {
    SCRATCHDIR dir;
    dir.WRITE("A.VEL", "PROC a:\r\n  LOCAL x%\r\n  x% = 1\r\nENDP\r\n");
    std::string uri = LSPURIOFPATH(dir.PATH() + "/A.VEL");
    json doc = {{"uri", uri}};
    json at = {{"textDocument", doc}, {"position", {{"line", 2}, {"character", 2}}}};
    // Everything is sent in one go, and the faults stand between good messages. Request 5 near the
    // end shows that the document opened at the start is still known after all of them.
    std::string input =
        REQ(0, "textDocument/hover", at) + // before initialize
        REQ(1, "initialize", {{"capabilities", json::object()}}) +
        NOTE("initialized", json::object()) +
        NOTE("textDocument/didOpen", {{"textDocument",
                                       {{"uri", uri},
                                        {"languageId", "vel"},
                                        {"version", 1},
                                        {"text", "PROC a:\n  LOCAL x%\n  x% = 1\nENDP\n"}}}}) +
        LSPFRAMED("this is no JSON {") +                        // parse error, no id
        "Content-Type: text/plain\r\n\r\n" +                    // a header without a length
        LSPFRAMED("[1, 2]") +                                   // JSON, but no request
        REQ(2, "textDocument/noSuchThing", json::object()) +    // unknown request
        NOTE("$/noSuchNotification", json::object()) +          // ignored
        REQ(3, "textDocument/hover", {{"textDocument", doc}}) + // no position
        REQ(4, "textDocument/hover", {{"textDocument", doc}, {"position", {{"line", "x"}}}}) +
        NOTE("textDocument/didChange", {{"textDocument", doc}, {"contentChanges", 5}}) + // logged
        NOTE("textDocument/didSave", {{"textDocument", doc}}) +
        REQ(5, "textDocument/hover", at) + // still answered
        REQ(6, "shutdown", nullptr) + REQ(7, "textDocument/hover", at) + NOTE("exit", nullptr);
    SESSIONRESULT r = RUNSERVER(dir, input);
    EXPECT_EQ(r.STATUS, 0);
    // The codes are those of JSON-RPC and the protocol: -32002 not initialized, -32700 not parsed,
    // -32600 no valid request, -32601 unknown method, -32602 bad parameters. The two -32700 are
    // the broken JSON and the header without a length. The notifications, known or not, leave no
    // line here, and a request after shutdown is refused as -32600.
    EXPECT_EQ(ANSWERS(r), (std::vector<std::string>{
                              "0 error -32002", "1 ok", "null error -32700", "null error -32700",
                              "null error -32600", "2 error -32601", "3 error -32602",
                              "4 error -32602", "5 ok", "6 ok", "7 error -32600"}));
    std::string hover;
    for (const json& m : r.OUT)
        if (m.contains("id") && m["id"] == 5)
            hover = m["result"]["contents"]["value"].get<std::string>();
    EXPECT_NE(hover.find("LOCAL x%"), std::string::npos) << hover;
    // Diagnostics after the open and after the save (the bad change changed nothing).
    int published = 0;
    // The comparison gives 0 or 1, so the sum counts the publications.
    for (const json& m : r.OUT)
        published += m.value("method", "") == "textDocument/publishDiagnostics";
    EXPECT_EQ(published, 2);
}

TEST(LspProgram, LabelsAfterGotoAnswerHoverAndDefinition) {
    SCRATCHDIR dir;
    std::string text = "PROC a:\n  GOTO there::\n  PRINT 1\nthere::\nENDP\n";
    dir.WRITE("L.VEL", text);
    std::string uri = LSPURIOFPATH(dir.PATH() + "/L.VEL");
    // Character 8 is inside the name after GOTO, which starts at 7. Hover and definition are asked
    // at the use of the label, and both must lead to the line where it stands.
    json at = {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 1}, {"character", 8}}}};
    SESSIONRESULT r = RUNSERVER(
        dir, REQ(1, "initialize", json::object()) +
                 NOTE("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"text", text}}}}) +
                 REQ(2, "textDocument/hover", at) + REQ(3, "textDocument/definition", at) +
                 REQ(4, "shutdown", nullptr) + NOTE("exit", nullptr));
    EXPECT_EQ(r.STATUS, 0);
    std::string hover, definition;
    for (const json& m : r.OUT) {
        if (m.contains("id") && m["id"] == 2)
            hover = m["result"].dump();
        if (m.contains("id") && m["id"] == 3)
            definition = m["result"].dump();
    }
    EXPECT_NE(hover.find("label, L.VEL line 4"), std::string::npos) << hover;
    EXPECT_EQ(definition, json({{"uri", uri},
                                {"range",
                                 {{"start", {{"line", 3}, {"character", 0}}},
                                  {"end", {{"line", 3}, {"character", 5}}}}}})
                              .dump());
}

// The diagnostics of each publication for `uri`: "line:start-end message".
std::vector<std::vector<std::string>> PUBLISHED(const SESSIONRESULT& r, const std::string& uri) {
    // One entry for each time the server published for this URI, an empty one when it reported
    // nothing. The tests can thus tell "published with no findings" from "not published".
    std::vector<std::vector<std::string>> all;
    for (const json& m : r.OUT) {
        if (m.value("method", "") != "textDocument/publishDiagnostics" || m["params"]["uri"] != uri)
            continue;
        std::vector<std::string> one;
        // A message is cut to 20 characters, enough to tell it apart: "The character U+20AC" is
        // just that long, and the emoji's loses its last digit and shows as U+1F60. The end is
        // given without its line, so a range is taken to stay on one line.
        for (const json& d : m["params"]["diagnostics"])
            one.push_back(d["range"]["start"]["line"].dump() + ":" +
                          d["range"]["start"]["character"].dump() + "-" +
                          d["range"]["end"]["character"].dump() + " " +
                          d["message"].get<std::string>().substr(0, 20));
        all.push_back(one);
    }
    return all;
}

TEST(LspProgram, SettingsFoldedAsTheCommandLineAndCharactersWithoutACodePage850Form) {
    SCRATCHDIR dir;
    std::string text = "#ifdef BIG\nPROC a:\n  PRINT )\nENDP\n#endif\nPROC b:\n"
                       "  PRINT \"\xF0\x9F\x98\x80\xE2\x82\xAC\"\nENDP\n";
    std::string uri = LSPURIOFPATH(dir.PATH() + "/S.VEL");
    // The define is sent as "big" and has to satisfy #ifdef BIG. The change of configuration then
    // empties the list, and the open document has to be checked again without a further edit: the
    // syntax error goes away and the two character reports stay. A number in place of the list of
    // defines is refused as bad parameters.
    SESSIONRESULT r = RUNSERVER(
        dir, REQ(1, "initialize", {{"initializationOptions", {{"defines", {"big"}}}}}) +
                 NOTE("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"text", text}}}}) +
                 NOTE("workspace/didChangeConfiguration",
                      {{"settings", {{"zirivez", {{"defines", json::array()}}}}}}) +
                 REQ(2, "initialize", {{"initializationOptions", {{"defines", 7}}}}) +
                 REQ(3, "shutdown", nullptr) + NOTE("exit", nullptr));
    const std::vector<std::string> characters = {"6:9-11 The character U+1F60",
                                                 "6:11-12 The character U+20AC"};
    std::vector<std::string> first = {"2:8-9 Syntax Error"};
    first.insert(first.end(), characters.begin(), characters.end());
    EXPECT_EQ(PUBLISHED(r, uri), (std::vector<std::vector<std::string>>{first, characters}));
    EXPECT_EQ(ANSWERS(r), (std::vector<std::string>{"1 ok", "2 error -32602", "3 ok"}));
}

TEST(LspProgram, SymbolsNameTheAppSectionAndTheProcedures) {
    SCRATCHDIR dir;
    // The procedure's name has no suffix, so its detail says float. The parameters appear in that
    // detail, and the GLOBAL and the LOCAL come as its children.
    std::string text = "APP Painter\n  TYPE 1\nENDA\n\nPROC main:(a%, b$)\n  GLOBAL g&\n"
                       "  LOCAL l$(4)\nENDP\n";
    std::string uri = LSPURIOFPATH(dir.PATH() + "/P.VEL");
    SESSIONRESULT r = RUNSERVER(
        dir, REQ(1, "initialize", json::object()) +
                 NOTE("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"text", text}}}}) +
                 REQ(2, "textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}}) +
                 REQ(3, "shutdown", nullptr) + NOTE("exit", nullptr));
    std::vector<std::string> symbols;
    for (const json& m : r.OUT)
        if (m.contains("id") && m["id"] == 2)
            for (const json& s : m["result"]) {
                // The line numbers are those of the protocol, counted from 0, and the last line,
                // ENDA or ENDP, belongs to the range. Children are indented by two spaces to show
                // the nesting in a flat list.
                symbols.push_back(s["name"].get<std::string>() + " " +
                                  s["detail"].get<std::string>() + " lines " +
                                  s["range"]["start"]["line"].dump() + "-" +
                                  s["range"]["end"]["line"].dump());
                // A symbol without a "children" key is treated as having none, where a plain
                // lookup on the const object would not be allowed to fail.
                for (const json& c : s.value("children", json::array()))
                    symbols.push_back("  " + c["name"].get<std::string>() + " " +
                                      c["detail"].get<std::string>());
            }
    EXPECT_EQ(symbols, (std::vector<std::string>{
                           "Painter APP lines 0-2", "main (a%, b$): float lines 4-7",
                           "  g& GLOBAL long", "  l$ LOCAL string of at most 4 characters"}));
}

// A module being written from nothing gets no reports until it holds a word;
// its first word gets the translator's verdict again.
TEST(LspProgram, ABlankModuleBeingEditedGetsNoReports) {
    SCRATCHDIR dir;
    std::string uri = LSPURIOFPATH(dir.PATH() + "/NEW.VEL");
    json doc = {{"uri", uri}, {"version", 1}};
    // A change without a range replaces the whole text of the document, so each call says what the
    // module holds from then on.
    auto change = [&](const std::string& text) {
        return NOTE("textDocument/didChange",
                    {{"textDocument", doc}, {"contentChanges", {{{"text", text}}}}});
    };
    SESSIONRESULT r = RUNSERVER(
        dir, REQ(1, "initialize", json::object()) +
                 NOTE("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"text", ""}}}}) +
                 change(" \r\n\t\n") + change("P") + change("") + REQ(2, "shutdown", nullptr) +
                 NOTE("exit", nullptr));
    // One entry each for the open, the blank text, the single letter and the text emptied again.
    // The server publishes an empty list for a blank module and does not keep silent, which is
    // what removes the earlier error from the editor.
    EXPECT_EQ(PUBLISHED(r, uri),
              (std::vector<std::vector<std::string>>{{}, {}, {"0:0-1 Syntax Error"}, {}}));
}

// includePath naming a directory without a separator is that directory, for
// the checks and for the definition and hover of an #include line.
TEST(LspProgram, AnIncludePathNamingADirectoryIsThatDirectory) {
    SCRATCHDIR dir;
    // The two files of the same name differ on purpose: the one in INC has a fault at the = in
    // column 8 and the one beside the module has none. An error published for INC/DEFS.INC
    // therefore shows which of them was read.
    dir.WRITE("INC/DEFS.INC", "  PRINT = 1\r\n");
    dir.WRITE("DEFS.INC", "  PRINT 1\r\n");
    std::string text = "PROC m:\n#include <defs.inc>\n  GUPDATE ON\nENDP\n";
    std::string uri = LSPURIOFPATH(dir.PATH() + "/M.VEL");
    std::string included = LSPURIOFPATH(dir.PATH() + "/INC/DEFS.INC");
    // Character 12 of the second line lies inside <defs.inc>. The name there and the "/inc" in the
    // option are in lower case, and the answers have to give the names as they are on disk,
    // INC/DEFS.INC.
    json at = {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 1}, {"character", 12}}}};
    SESSIONRESULT r = RUNSERVER(
        dir,
        REQ(1, "initialize", {{"initializationOptions", {{"includePath", dir.PATH() + "/inc"}}}}) +
            NOTE("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"text", text}}}}) +
            REQ(2, "textDocument/definition", at) + REQ(3, "textDocument/hover", at) +
            REQ(4, "textDocument/hover",
                {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 2}, {"character", 3}}}}) +
            REQ(5, "shutdown", nullptr) + NOTE("exit", nullptr));
    // The error belongs to the include file, so it is looked up under that file's URI and not
    // under the module's.
    EXPECT_EQ(PUBLISHED(r, included),
              (std::vector<std::vector<std::string>>{{"0:8-9 Syntax Error"}}));
    std::string target, hover, keyword;
    for (const json& m : r.OUT) {
        if (m.contains("id") && m["id"] == 2)
            target = m["result"].dump();
        if (m.contains("id") && m["id"] == 3)
            hover = m["result"]["contents"]["value"].get<std::string>();
        if (m.contains("id") && m["id"] == 4)
            keyword = m["result"]["contents"]["value"].get<std::string>();
    }
    EXPECT_NE(target.find(included), std::string::npos) << target;
    // The host's path, in a block of its own; a statement's form, no code.
    EXPECT_EQ(hover, "Include file\n\n```\n" + dir.PATH() + "/INC/DEFS.INC\n```");
    EXPECT_EQ(keyword, "```\nGUPDATE [ON | OFF]\n```\n\nStatement keyword");
}

// A request whose params nest `levels` arrays deep (the message itself
// one level more).
std::string DEEPREQ(int id, std::size_t levels) {
    // Put together as text, since building a million nested json values to dump them would itself
    // need the depth that is being tested. The method is one the server does not know: a message
    // that is read gets -32601, and one refused for its depth gets something else.
    std::string body =
        "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) + ",\"method\":\"$/deep\",\"params\":";
    body += std::string(levels, '[') + std::string(levels, ']') + "}";
    return LSPFRAMED(body);
}

TEST(LspProgram, NestingDeeperThanTheBoundIsRefusedAndTheServerGoesOn) {
    SCRATCHDIR dir;
    // With the message object as one more level, 255 arrays make 256 levels and 256 arrays make
    // 257, so requests 2 and 3 stand on the two sides of the bound. The 60,000 and 1,000,000 show
    // that far deeper input is turned down in the same way and does not end the process.
    SESSIONRESULT r = RUNSERVER(dir, REQ(1, "initialize", json::object()) + DEEPREQ(2, 255) +
                                         DEEPREQ(3, 256) + DEEPREQ(4, 60000) + DEEPREQ(5, 1000000) +
                                         REQ(6, "shutdown", nullptr) + NOTE("exit", nullptr));
    EXPECT_EQ(r.STATUS, 0);
    // 256 levels are read (and the method is unknown); more are refused.
    EXPECT_EQ(ANSWERS(r),
              (std::vector<std::string>{"1 ok", "2 error -32601", "null error -32600",
                                        "null error -32600", "null error -32600", "6 ok"}));
}

// Positions up to 2^31 - 1 are read: a character past a line's end is that
// end, a line past the last is the document's end, for changes and requests.
TEST(LspProgram, PositionsPastTheTextAreClampedNeverDropped) {
    SCRATCHDIR dir;
    const std::string uri = LSPURIOFPATH(dir.PATH() + "/C.VEL");
    const std::string text = "PROC a:\n  LOCAL x%\n  PRINT x%\nENDP\n";
    // 2^31 - 1 = 2,147,483,647, the largest number a position may hold.
    const unsigned big = 0x7FFFFFFF;
    struct CASE {
        const char* NAME;
        unsigned LINE, CHARACTER; // where the piece is put
        const char* PIECE;
        std::vector<std::string> DIAGNOSTICS; // after the change
    };
    const CASE cases[] = {
        {"CharacterPastTheLine", 2, 1u << 28, " +", {"2:11-12 Syntax Error"}},
        {"CharacterAtTheBound", 2, big, " )", {"2:11-12 Syntax Error"}},
        {"LinePastTheLast", 1u << 28, 0, "PROC b:\n  PRINT )\nENDP\n", {"5:8-9 Syntax Error"}},
        {"LineAtTheBound", big, big, "PROC b:\n  PRINT )\nENDP\n", {"5:8-9 Syntax Error"}},
    };
    for (const CASE& c : cases) {
        // Adds the case's name to any failure in this round; the checks below are the same for the
        // four cases.
        SCOPED_TRACE(c.NAME);
        json at = {{"line", c.LINE}, {"character", c.CHARACTER}};
        json hover = {{"textDocument", {{"uri", uri}}},
                      {"position", {{"line", 2}, {"character", big}}}};
        SESSIONRESULT r = RUNSERVER(
            dir,
            REQ(1, "initialize", json::object()) +
                NOTE("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"text", text}}}}) +
                REQ(2, "textDocument/hover", hover) +
                NOTE("textDocument/didChange",
                     {{"textDocument", {{"uri", uri}, {"version", 2}}},
                      {"contentChanges",
                       {{{"range", {{"start", at}, {"end", at}}}, {"text", c.PIECE}}}}}) +
                REQ(3, "shutdown", nullptr) + NOTE("exit", nullptr));
        // The first entry, empty, belongs to the open and the second to the change. A change that
        // was dropped would leave one entry, and one put in the wrong place would show other
        // columns.
        EXPECT_EQ(PUBLISHED(r, uri), (std::vector<std::vector<std::string>>{{}, c.DIAGNOSTICS}));
        std::string shown;
        for (const json& m : r.OUT)
            if (m.contains("id") && m["id"] == 2)
                shown = m.contains("result") ? m["result"].dump() : m.dump();
        EXPECT_NE(shown.find("LOCAL x%"), std::string::npos) << shown;
    }
    // A number past 2^31 - 1 is no position: the change is refused, and said so.
    json past = {{"line", 1}, {"character", 1ll << 31}};
    SESSIONRESULT r = RUNSERVER(
        dir, REQ(1, "initialize", json::object()) +
                 NOTE("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"text", text}}}}) +
                 NOTE("textDocument/didChange",
                      {{"textDocument", {{"uri", uri}}},
                       {"contentChanges",
                        {{{"range", {{"start", past}, {"end", past}}}, {"text", ")"}}}}}) +
                 REQ(2, "shutdown", nullptr) + NOTE("exit", nullptr));
    // A notification has no answer in which to say that it was refused, so the one log message is
    // the sign that the change was noticed. The {{}} below is a single publication without
    // findings, that of the open: the refused change led to no new check.
    unsigned logged = 0;
    for (const json& m : r.OUT)
        logged += m.value("method", "") == "window/logMessage";
    EXPECT_EQ(logged, 1u);
    EXPECT_EQ(PUBLISHED(r, uri), (std::vector<std::vector<std::string>>{{}}));
}

TEST(LspProgram, ExitWithoutShutdownAndTheEndOfInputEndTheProcess) {
    SCRATCHDIR dir;
    // The protocol gives an exit that no shutdown came before the status 1, where the sessions
    // above that send both end with 0.
    EXPECT_EQ(RUNSERVER(dir, REQ(1, "initialize", json::object()) + NOTE("exit", nullptr)).STATUS,
              1);
    // Here the input just stops, with neither shutdown nor exit. The process must end by itself
    // with 1; one that went on waiting would be stopped by the timeout and give another status.
    EXPECT_EQ(RUNSERVER(dir, REQ(1, "initialize", json::object())).STATUS, 1);
    // The header announces 99,999,999,999 bytes and two follow. The server has to come to the end
    // of the input and leave with its ordinary status of 1, which a crash on the announced size
    // would not give.
    EXPECT_EQ(RUNSERVER(dir, "Content-Length: 99999999999\r\n\r\n{}").STATUS, 1);
}

} // namespace
