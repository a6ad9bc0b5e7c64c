// End-to-end runs of the built program: command line, batch, loading,
// reports and exit status, compared as whole console output.
#include "support/RUNPROG.h"
#include "support/VEDUMPCHECK.h"
#include "support/VELTEST.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
const std::string BANNER = "ZIRIVEZ 1.0 (c) the ZIRIVEZ developers";
const std::vector<std::string> USAGE = {
    "Usage: ZIRIVEZ infile [-p] [-ipath] [-dDefine]*",
    "      infile may include wild cards e.g. *.vel",
    "      -ipath specifies include path for preprocessor includes",
    "      -p outputs preprocessed file infile.PRP",
    "      -dXXXX is equivalent to #define XXXX at the start of file ",
    "      -dXXXX=YYYYY  is the same as #define XXXX YYYYY",
    "      (maximum 9 defines)",
};

PROGRESULT RUN(const SCRATCHDIR& dir, const std::vector<std::string>& args) {
    return RUNPROGRAM(ZIRIVEZ_BINARY, args, dir.PATH());
}

// An object file the program wrote must read back whole in the dumper.
void EXPECTVALIDOBJECT(const SCRATCHDIR& dir, const std::string& name) {
    std::string msg;
    EXPECT_TRUE(VEDUMPVALIDATES(dir.PATH() + "/" + name, &msg)) << name << ": " << msg;
}

std::vector<std::string> WITHBANNER(std::vector<std::string> lines) {
    lines.insert(lines.begin(), BANNER);
    return lines;
}

// Writes the files into the directory, runs the program there with the
// arguments and checks its whole console text (the banner, then the lines,
// in which "@" stands for the directory) and its exit status.
void EXPECTRUN(const SCRATCHDIR& dir, const char* what,
               const std::vector<std::pair<std::string, std::string>>& files,
               const std::vector<std::string>& args, const std::vector<std::string>& expected,
               int status) {
    for (const auto& [name, text] : files)
        dir.WRITE(name, text);
    std::vector<std::string> lines = {BANNER};
    for (std::string line : expected) {
        for (std::size_t at; (at = line.find('@')) != std::string::npos;)
            line.replace(at, 1, dir.DOSDIR());
        lines.push_back(line);
    }
    PROGRESULT r = RUN(dir, args);
    EXPECT_EQ(r.OUT, CRLF(lines)) << what;
    EXPECT_EQ(r.STATUS, status) << what;
}
} // namespace

TEST(DriverCommandLine, BadCommandLinesGetTheUsageText) {
    SCRATCHDIR dir;
    const std::vector<std::vector<std::string>> cases = {
        {},                     // no input
        {"-p"},                 // only flags
        {"A.VEL", "B.VEL"},     // two input words
        {"A.VEL", "-px"},       // switch with trailing letters
        {"A.VEL", "-i", "INC"}, // blank after -i: the path becomes an input word
        {"A.VEL", "-q"},        // unknown flag
        {"A.VEL", "-d1", "-d2", "-d3", "-d4", "-d5", "-d6", "-d7", "-d8", "-d9", "-d10"},
        {std::string(140, 'X')}, // command tail past 127 characters
    };
    for (const auto& args : cases) {
        PROGRESULT r = RUN(dir, args);
        EXPECT_EQ(r.OUT, CRLF(WITHBANNER(USAGE))) << ::testing::PrintToString(args);
        EXPECT_EQ(r.STATUS, 1);
    }
}

// A file that could not be translated fails the run: its error number goes
// into the exit status as a reported error's does (low 8 bits of the OR),
// and the console says what it always said.
TEST(DriverExitStatus, FilesThatCannotBeTranslatedFailTheRun) {
    struct CASE {
        const char* WHAT;
        std::vector<std::pair<std::string, std::string>> FILES;
        std::vector<std::string> ARGS;
        std::vector<std::string> LINES; // after the banner; "@" stands for the directory
        int STATUS;
    };
    // Written in 255 characters, preprocessed into 256: one too many.
    const std::string overlong =
        "#define X 1\nPROC a:\nPRINT \"" + std::string(246, 'x') + "\",X\nENDP\n";
    const CASE cases[] = {
        {"missing input",
         {},
         {"missing"},
         {"Loading File @MISSING.VEL", "Failed to load file - File does not exist"},
         0xDF}, // -33
        {"line too long once its macro is expanded",
         {{"LONG.VEL", overlong}},
         {"long"},
         {"Loading File @LONG.VEL", "Failed to load file - Record too large"},
         0xD5}, // -43
        {"name that breaks the 8.3 limits",
         {},
         {"NINELETTER.VEL"},
         {"FATAL ERROR Invalid file name - parsing input file name"},
         0xDA}, // -38
        {"listed name that breaks the 8.3 limits",
         {{"SRC/MY_GAME_X.VEL", "PROC a:\nENDP\n"}},
         {"src/*.vel"},
         {"Failed parsing output file name - -38", ""},
         0xDA},
        {"pattern in a missing directory",
         {},
         {"none/*.vel"},
         {"FATAL ERROR Directory does not exist - opening directory file"},
         0xD6}, // -42
        {"failed file among good ones",
         {{"A.VEL", "PROC a:\nENDP\n"}, {"B.VEL", overlong}},
         {"*.vel"},
         {"Loading File @A.VEL", "Translating file", "@A.VEL translated ok", "",
          "Loading File @B.VEL", "Failed to load file - Record too large", ""},
         0xD5},
    };
    for (const CASE& c : cases) {
        SCRATCHDIR dir;
        EXPECTRUN(dir, c.WHAT, c.FILES, c.ARGS, c.LINES, c.STATUS);
    }
}

TEST(DriverBatch, PatternThatMatchesNothingPrintsNothing) {
    SCRATCHDIR dir;
    dir.WRITE("NOTE.TXT", "x\r\n");
    PROGRESULT r = RUN(dir, {"*.vel"});
    EXPECT_EQ(r.OUT, CRLF({BANNER}));
    EXPECT_EQ(r.STATUS, 0);
}

namespace {
std::vector<std::string> ONEFILE(const std::string& full, std::vector<std::string> reports) {
    std::vector<std::string> lines = {BANNER, "Loading File " + full, "Translating file"};
    lines.insert(lines.end(), reports.begin(), reports.end());
    return lines;
}

// One translated module: the files written first, the whole console (after
// the banner, with "@" for the directory as full names write it), the exit
// status, and what the run leaves.
struct TRANSLATECASE {
    const char* WHAT;
    std::vector<std::pair<std::string, std::string>> FILES;
    std::vector<std::string> ARGS;
    std::vector<std::string> LINES;
    int STATUS;
    const char* OBJECT;                       // a valid object file the run leaves, or ""
    std::vector<std::string> ABSENT;          // files the run must not leave
    std::pair<std::string, std::string> COPY; // a file and its whole text, if any
};

const TRANSLATECASE TRANSLATECASES[] = {
    {"a good file writes its object",
     {{"hello.vel", "PROC hello:\r\n  PRINT \"hi\"\r\nENDP\r\n"}},
     {"hello"},
     {"Loading File @HELLO.VEL", "Translating file", "@HELLO.VEL translated ok"},
     0,
     "HELLO.VEO",
     {},
     {}},
    {"errors in three procedures come in file order, one per procedure",
     {{"BAD.VEL", "PROC a:\n  x = = 1\nENDP\n"      // line 2: syntax error
                  "PROC b:\n  PRINT 1\n  y = 2 +\n" // line 6
                  "  z = )\nENDP\n"                 // second error in b: not reported
                  "PROC c:\n  RETURN\nENDP\n"
                  "PROC d:\n  GOTO nowhere\nENDP\n"}}, // line 13: label missing
     {"bad"},
     {"Loading File @BAD.VEL", "Translating file", "Error @BAD.VEL 2: Syntax Error",
      "Error @BAD.VEL 6: Syntax Error", "Error @BAD.VEL 13: Label Missing"},
     18 | 12, // 87 -> 18, 81 -> 12
     "",
     {"BAD.VEO"},
     {}},
    {"an error in an included file names that file",
     {{"MAIN.VEL", "PROC main:\n#include \"PART.INC\"\nENDP\n"},
      {"PART.INC", "  PRINT 1\n\n  PRINT = 2\n"}},
     {"main"},
     {"Loading File @MAIN.VEL", "Translating file", "Error @PART.INC 3: Syntax Error"},
     18,
     "",
     {"MAIN.VEO"},
     {}},
    {"an application is written with the extension VEA",
     {{"APP.VEL", "APP Demo\nENDA\nPROC main:\nENDP\n"}},
     {"app.vel"},
     {"Loading File @APP.VEL", "Translating file", "@APP.VEL translated ok"},
     0,
     "APP.VEA",
     {"APP.VEO"},
     {}},
    {"a preprocessor warning alone still translates, with status 1",
     {{"WARN.VEL", "/* one /* two */\nPROC w:\nENDP\n"}},
     {"warn"},
     {"Loading File @WARN.VEL", "Warning @WARN.VEL 1: Preprocessor - /* found in comment",
      "Translating file", "@WARN.VEL translated ok"},
     1,
     "WARN.VEO",
     {},
     {}},
    {"the flags reach the preprocessor",
     {{"INC/DEFS.H", "#define GREETING \"hi\"\n"},
      {"FLAGS.VEL", "#include <DEFS.H>\n#ifdef LOUD\nPROC f:\n  PRINT GREETING, LEVEL\n"
                    "ENDP\n#endif\n"}},
     {"flags", "-p", "-iinc/", "-dLOUD", "-dLEVEL=3"},
     {"Loading File @FLAGS.VEL", "Translating file", "@FLAGS.VEL translated ok"},
     0,
     "FLAGS.VEO",
     {},
     {"FLAGS.PRP", "PROC f:\r\n PRINT \"hi\", 3\r\nENDP\r\n"}},
    {"an include path naming a directory without a separator is that directory",
     {{"INC/DEFS.H", "#define WHERE \"inc\"\n"},
      {"DEFS.H", "#define WHERE \"here\"\n"},
      {"PATH.VEL", "#include <DEFS.H>\nPROC p:\n  PRINT WHERE\nENDP\n"}},
     {"path", "-p", "-iinc"},
     {"Loading File @PATH.VEL", "Translating file", "@PATH.VEL translated ok"},
     0,
     "PATH.VEO",
     {},
     {"PATH.PRP", "PROC p:\r\n PRINT \"inc\"\r\nENDP\r\n"}},
    {"an include path naming no directory names a file in its directory",
     {{"INC/DEFS.H", "#define WHERE \"inc\"\n"},
      {"DEFS.H", "#define WHERE \"here\"\n"},
      {"PATH.VEL", "#include <DEFS.H>\nPROC p:\n  PRINT WHERE\nENDP\n"}},
     {"path", "-p", "-inone"},
     {"Loading File @PATH.VEL", "Translating file", "@PATH.VEL translated ok"},
     0,
     "PATH.VEO",
     {},
     {"PATH.PRP", "PROC p:\r\n PRINT \"here\"\r\nENDP\r\n"}},
};
} // namespace

TEST(DriverTranslate, EachModuleGivesItsConsoleStatusAndFiles) {
    for (const TRANSLATECASE& c : TRANSLATECASES) {
        SCRATCHDIR dir;
        EXPECTRUN(dir, c.WHAT, c.FILES, c.ARGS, c.LINES, c.STATUS);
        if (*c.OBJECT) {
            EXPECTVALIDOBJECT(dir, c.OBJECT);
        }
        for (const std::string& name : c.ABSENT)
            EXPECT_FALSE(dir.EXISTS(name)) << c.WHAT << ": " << name;
        if (!c.COPY.first.empty()) {
            EXPECT_EQ(dir.READ(c.COPY.first), c.COPY.second) << c.WHAT;
        }
    }
}

// Each procedure has its own symbols: a procedure whose first symbol is a
// label of its own structure (no parameters, no declarations) sees none of
// the procedure before it, in its labels or in its fix-up lists.
TEST(DriverTranslate, EachProcedureStartsWithoutTheSymbolsBefore) {
    const BYTES retzero = {0x76};
    struct CASE {
        const char* WHAT;
        std::string TEXT;
        BYTES FIRST; // procedure a's record, b's after it
        BYTES SECOND;
    } cases[] = {
        {"an IF after an integer", "PROC a:\nLOCAL s%\nENDP\nPROC b:\nIF 1\nENDIF\nENDP\n",
         EmptyRecord(20, retzero),
         EmptyRecord(18, {0x4F, 1, 0x5B, 3, 0, 0x76}, 2)}, // CONST.I 1, BRFALSE +3
        {"a DO after a string", "PROC a:\nLOCAL s$(10)\nENDP\nPROC b:\nDO\nUNTIL 1\nENDP\n",
         EmptyRecord(30, retzero, 0, Cat({Word(18), {10}})),     // frame 18, at most 10
         EmptyRecord(18, {0x4F, 1, 0x5B, 0xFE, 0xFF, 0x76}, 2)}, // BRFALSE -2
        {"a WHILE after an array", "PROC a:\nLOCAL x(3)\nENDP\nPROC b:\nWHILE 0\nENDWH\nENDP\n",
         EmptyRecord(44, retzero, 0, {}, Cat({Word(18), Word(3)})),          // frame 18, 3 floats
         EmptyRecord(18, {0x4F, 0, 0x5B, 6, 0, 0xBF, 0xFB, 0xFF, 0x76}, 2)}, // GOTO -5
    };
    for (const CASE& c : cases) {
        SCRATCHDIR dir;
        EXPECTRUN(dir, c.WHAT, {{"TWO.VEL", c.TEXT}}, {"two"},
                  {"Loading File @TWO.VEL", "Translating file", "@TWO.VEL translated ok"}, 0);
        std::string object = dir.READ("TWO.VEO");
        EXPECT_EQ(BYTES(object.begin(), object.end()),
                  ModuleObject(dir.DOSDIR() + "TWO.VEL", {{"A", 0, c.FIRST}, {"B", 3, c.SECOND}}))
            << c.WHAT;
    }
}

TEST(DriverBatch, PatternInAnotherDirectoryTranslatesEachMatchThere) {
    SCRATCHDIR dir;
    dir.WRITE("SRC/ONE.VEL", "PROC one:\nENDP\n");
    dir.WRITE("SRC/two.vel", "PROC two:\n  x = \nENDP\n");
    dir.WRITE("SRC/NOTE.TXT", "");
    PROGRESULT r = RUN(dir, {"src/*.vel"});
    // A relative directory stays relative in the full names.
    const std::string one = "LOC::C:SRC\\ONE.VEL";
    const std::string two = "LOC::C:SRC\\TWO.VEL";
    EXPECT_EQ(r.OUT, CRLF({BANNER, "Loading File " + one, "Translating file",
                           one + " translated ok", "", "Loading File " + two, "Translating file",
                           "Error " + two + " 2: Syntax Error", ""}));
    EXPECT_TRUE(dir.EXISTS("SRC/ONE.VEO"));
    EXPECTVALIDOBJECT(dir, "SRC/ONE.VEO");
    EXPECT_FALSE(dir.EXISTS("SRC/TWO.VEO"));
    EXPECT_EQ(r.STATUS, 18);
}

TEST(DriverLoad, LineAndByteLimits) {
    SCRATCHDIR dir;
    auto lines = [](unsigned n) {
        std::string s = "PROC big:\n";
        for (unsigned i = 2; i < n; ++i)
            s += "x = 1\n";
        return s + "ENDP\n";
    };
    // Each stored line takes its characters plus one zero byte; a line
    // PRINT "..." with k characters in the string is stored in k + 9 bytes.
    auto bytes = [](unsigned total) {
        std::string s = "PROC big:\n";
        unsigned used = 10 + 5; // "PROC big:" and "ENDP"
        auto print = [](unsigned stored) {
            return "PRINT \"" + std::string(stored - 9, 'X') + "\"\n";
        };
        while (used + 255 + 9 <= total) {
            s += print(255);
            used += 255;
        }
        if (used < total)
            s += print(total - used);
        return s + "ENDP\n";
    };
    struct CASE {
        std::string TEXT;
        bool LOADS;
    } cases[] = {
        {lines(5455), true}, {lines(5456), false}, {bytes(65536), true}, {bytes(65537), false}};
    for (const CASE& c : cases) {
        dir.WRITE("BIG.VEL", c.TEXT);
        PROGRESULT r = RUN(dir, {"big"});
        const std::string full = dir.DOSDIR() + "BIG.VEL";
        std::vector<std::string> expect =
            c.LOADS ? ONEFILE(full, {full + " translated ok"})
                    : std::vector<std::string>{BANNER, "Loading File " + full,
                                               "Failed to load file - No system memory left"};
        EXPECT_EQ(r.OUT, CRLF(expect)) << c.TEXT.size();
        EXPECT_EQ(r.STATUS, c.LOADS ? 0 : 0xF6) << c.TEXT.size(); // -10
        if (c.LOADS)
            EXPECTVALIDOBJECT(dir, "BIG.VEO");
    }
}

// Driver runs that check the noting of procedure starts, reports without a
// line, include-file names met again, and the preprocessed copy on failure.
namespace runs {
namespace {
const std::string BANNER = "ZIRIVEZ 1.0 (c) the ZIRIVEZ developers";

PROGRESULT RUN(const SCRATCHDIR& dir, const std::vector<std::string>& args) {
    return RUNPROGRAM(ZIRIVEZ_BINARY, args, dir.PATH());
}

// Banner, the loading and translating lines of one file, then its reports.
std::string REPORTS(const std::string& full, const std::vector<std::string>& reports) {
    std::vector<std::string> lines = {BANNER, "Loading File " + full, "Translating file"};
    lines.insert(lines.end(), reports.begin(), reports.end());
    return CRLF(lines);
}
} // namespace

// 70 procedures of three lines each; procedure i starts on line 3i - 2.
// Errors in procedures 1, 2, 65 and 66. Procedure 2 starts with blanks and
// a lower-case "proc", which still counts. Only 64 starts are noted, so
// after the error in procedure 65 no later start is known and the error in
// procedure 66 is never looked for.
TEST(DriverRuns, OnlyTheFirst64ProcedureStartsAreNoted) {
    SCRATCHDIR dir;
    std::string text;
    for (int i = 1; i <= 70; ++i) {
        bool bad = i == 1 || i == 2 || i == 65 || i == 66;
        text += (i == 2 ? "  proc p" : "PROC p") + std::to_string(i) + ":\n";
        text += bad ? "  x = =\n" : "  PRINT 1\n";
        text += "ENDP\n";
    }
    dir.WRITE("MANY.VEL", text);
    PROGRESULT r = RUN(dir, {"many"});
    const std::string full = dir.DOSDIR() + "MANY.VEL";
    EXPECT_EQ(r.OUT, REPORTS(full, {"Error " + full + " 2: Syntax Error",
                                    "Error " + full + " 5: Syntax Error",
                                    "Error " + full + " 194: Syntax Error"}));
    EXPECT_EQ(r.STATUS, 18); // -87 is translator error 18
}

// An error before the core read any line names the input file with line 0.
// On the first attempt nothing was checked yet, so the check restarts at the
// first procedure start.
TEST(DriverRuns, ReportsWithoutALineNameTheInputFile) {
    struct CASE {
        std::string NAME;
        std::string TEXT;
        bool VEODIRECTORY;                // the object file's name is taken by a directory
        std::vector<std::string> REPORTS; // "@" stands for the full input name
        int STATUS;
    };
    const CASE cases[] = {
        {"EMPTY", "", false, {"Error @ 0: Syntax Error"}, 18},
        {"BLANKS", "\n   \n\n", false, {"Error @ 0: Syntax Error"}, 18},
        // -39 has the low byte 0xD9; OR 18 gives 0xDB.
        {"TAKEN",
         "PROC a:\n  x = = 1\nENDP\nPROC b:\n  PRINT 1\nENDP\n",
         true,
         {"Error @ 0: Access to file denied", "Error @ 2: Syntax Error"},
         0xDB},
    };
    for (const CASE& c : cases) {
        SCRATCHDIR dir;
        dir.WRITE(c.NAME + ".VEL", c.TEXT);
        if (c.VEODIRECTORY)
            dir.WRITE(c.NAME + ".VEO/KEEP", "");
        PROGRESULT r = RUN(dir, {c.NAME});
        const std::string full = dir.DOSDIR() + c.NAME + ".VEL";
        std::vector<std::string> reports;
        for (std::string line : c.REPORTS)
            reports.push_back(line.replace(line.find('@'), 1, full));
        EXPECT_EQ(r.OUT, REPORTS(full, reports)) << c.NAME;
        EXPECT_EQ(r.STATUS, c.STATUS) << c.NAME;
    }
}

// The include file's name is found again for its second inclusion, and the
// main file's name again after each include.
TEST(DriverRuns, AFileIncludedTwiceKeepsItsNameForBothRuns) {
    SCRATCHDIR dir;
    dir.WRITE("TWICE.VEL", "PROC a:\n#include \"PART.INC\"\nENDP\n"
                           "PROC b:\n#include \"PART.INC\"\nENDP\n"
                           "PROC c:\n  y = )\nENDP\n");
    dir.WRITE("PART.INC", "  PRINT 1\n  PRINT = 2\n");
    PROGRESULT r = RUN(dir, {"twice"});
    const std::string full = dir.DOSDIR() + "TWICE.VEL";
    const std::string part = dir.DOSDIR() + "PART.INC";
    EXPECT_EQ(r.OUT, REPORTS(full, {"Error " + part + " 2: Syntax Error",
                                    "Error " + part + " 2: Syntax Error",
                                    "Error " + full + " 8: Syntax Error"}));
    EXPECT_EQ(r.STATUS, 18);
}

// 256 lines of 255 characters fill the text segment exactly (256 bytes
// each with the zero); the next line does not fit. The copy holds it all the
// same, and nothing after it, since loading stops there.
TEST(DriverRuns, PreprocessedCopyHoldsTheLineThatDidNotFit) {
    SCRATCHDIR dir;
    const std::string full255(255, 'X');
    std::string text, copy;
    for (int i = 0; i < 256; ++i) {
        text += full255 + "\n";
        copy += full255 + "\r\n";
    }
    text += "Y\nZ\n";
    copy += "Y\r\n";
    dir.WRITE("FULL.VEL", text);
    PROGRESULT r = RUN(dir, {"full", "-p"});
    EXPECT_EQ(r.OUT, CRLF({BANNER, "Loading File " + dir.DOSDIR() + "FULL.VEL",
                           "Failed to load file - No system memory left"}));
    EXPECT_EQ(r.STATUS, 0xF6); // -10
    EXPECT_EQ(dir.READ("FULL.PRP"), copy);
}

// A copy that cannot be written is reported with its name, and the load
// fails with the write's error.
TEST(DriverRuns, PreprocessedCopyThatCannotBeWritten) {
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full on this host";
    SCRATCHDIR dir;
    dir.WRITE("X.VEL", "PROC a:\nENDP\n");
    ASSERT_EQ(symlink("/dev/full", (dir.PATH() + "/X.PRP").c_str()), 0);
    PROGRESULT r = RUN(dir, {"x", "-p"});
    EXPECT_EQ(r.OUT, CRLF({BANNER, "Loading File " + dir.DOSDIR() + "X.VEL",
                           "Failed writing to preprocessed file " + dir.DOSDIR() + "X.PRP",
                           "Failed to load file - Disk full"}));
    EXPECT_EQ(r.STATUS, 0xDB); // -37
    EXPECT_FALSE(dir.EXISTS("X.VEO"));
}
} // namespace runs

namespace batchjobs {
const std::string BANNER = "ZIRIVEZ 1.0 (c) the ZIRIVEZ developers";

// What a run leaves: the console, the status and every file of the directory.
struct OUTCOME {
    PROGRESULT RESULT;
    std::vector<std::pair<std::string, std::string>> FILES;
};

// Runs the program with ZIRIVEZ_JOBS set to `jobs`, then takes back every
// file the run added, so that the next run starts from the same directory.
OUTCOME RUNWITHJOBS(const SCRATCHDIR& dir, const std::vector<std::string>& args, const char* jobs) {
    std::vector<std::string> before = dir.LIST();
    setenv("ZIRIVEZ_JOBS", jobs, 1);
    OUTCOME o{RUNPROGRAM(ZIRIVEZ_BINARY, args, dir.PATH()), {}};
    unsetenv("ZIRIVEZ_JOBS");
    for (const std::string& name : dir.LIST()) {
        o.FILES.emplace_back(name, dir.READ(name));
        if (std::find(before.begin(), before.end(), name) == before.end())
            std::remove((dir.PATH() + "/" + name).c_str());
    }
    return o;
}

void EXPECTSAMEOUTCOME(const OUTCOME& one, const OUTCOME& many, const char* what) {
    EXPECT_EQ(one.RESULT.OUT, many.RESULT.OUT) << what;
    EXPECT_EQ(one.RESULT.STATUS, many.RESULT.STATUS) << what;
    EXPECT_EQ(one.FILES, many.FILES) << what;
}

// Files translated side by side give the console text, exit status and files
// of one file after another: good files, faulty ones, a warning, a file whose
// include is missing, a shared include, with the preprocessed copies.
TEST(DriverBatchJobs, SideBySideGivesWhatOneAfterAnotherGives) {
    SCRATCHDIR dir;
    dir.WRITE("SHARED.INC", "#define TWICE(v) ((v) + (v))\n");
    for (int i = 0; i < 14; ++i) {
        std::string name = "F" + std::to_string(10 + i) + ".VEL";
        std::string text = "#include \"SHARED.INC\"\nPROC p" + std::to_string(i) + ":\n";
        for (int k = 0; k < 40 * (i % 4 + 1); ++k)
            text += "  PRINT TWICE(" + std::to_string(k) + "), \"line\"\n";
        if (i % 5 == 1)
            text += "  x = \n"; // a syntax error
        if (i % 5 == 2)
            text += "#warning look\n"; // a preprocessor warning alone
        if (i % 5 == 3)
            text += "#include \"NONE.INC\"\n"; // the load fails
        text += "ENDP\n";
        dir.WRITE(name, text);
    }
    OUTCOME one = RUNWITHJOBS(dir, {"*", "-p"}, "1");
    ASSERT_NE(one.RESULT.OUT.find("translated ok"), std::string::npos);
    ASSERT_NE(one.RESULT.OUT.find("Error "), std::string::npos);
    ASSERT_NE(one.RESULT.OUT.find("Failed to load file"), std::string::npos);
    EXPECTSAMEOUTCOME(one, RUNWITHJOBS(dir, {"*", "-p"}, "4"), "4 at once");
    EXPECTSAMEOUTCOME(one, RUNWITHJOBS(dir, {"*", "-p"}, "64"), "more workers than files");
}

// Two matches with one name before the extension write the same object file:
// they are translated one after the other, in the listing's order, so the
// last one's object is what remains. (The first is much longer, so that side
// by side it would finish last.)
TEST(DriverBatchJobs, MatchesSharingAStemRunOneAfterAnother) {
    SCRATCHDIR dir;
    std::string longer = "PROC a:\n";
    for (int k = 0; k < 2000; ++k)
        longer += "  PRINT " + std::to_string(k) + "\n";
    dir.WRITE("A.TXT", longer + "ENDP\n");
    dir.WRITE("A.VEL", "PROC a:\n  PRINT 1\nENDP\n");
    dir.WRITE("B.VEL", "PROC b:\nENDP\n");
    OUTCOME one = RUNWITHJOBS(dir, {"*.*"}, "1");
    EXPECT_EQ(std::count(one.RESULT.OUT.begin(), one.RESULT.OUT.end(), '\n'), 1 + 3 * 4);
    EXPECTSAMEOUTCOME(one, RUNWITHJOBS(dir, {"*.*"}, "3"), "shared stem");
}
// Two entries that differ only by case fold to one name and would write one
// object file: the first in the listing's order (byte order of the host
// names) is translated, each later one is refused as a load that fails, so
// the run fails and no file is taken for translated that was not. One file
// at a time and side by side alike.
TEST(DriverBatchJobs, CaseTwinsAfterTheFirstAreRefused) {
    struct CASE {
        const char* NAME;
        std::vector<std::string> TWINS; // in byte order
    };
    const CASE cases[] = {
        {"an upper-case and a lower-case name", {"GAME.VEL", "game.vel"}},
        {"three mixed-case names", {"Game.vel", "gAME.VEL", "game.vel"}},
    };
    for (const CASE& c : cases) {
        SCRATCHDIR dir;
        dir.WRITE("B.VEL", "PROC b:\nENDP\n");
        // Each twin's own procedure, so its object shows which one it is.
        for (std::size_t i = 0; i < c.TWINS.size(); ++i)
            dir.WRITE(c.TWINS[i], "PROC twin" + std::to_string(i) + ":\nENDP\n");
        const std::string game = dir.DOSDIR() + "GAME.VEL";
        std::vector<std::string> lines = {BANNER,
                                          "Loading File " + dir.DOSDIR() + "B.VEL",
                                          "Translating file",
                                          dir.DOSDIR() + "B.VEL translated ok",
                                          "",
                                          "Loading File " + game,
                                          "Translating file",
                                          game + " translated ok",
                                          ""};
        for (std::size_t i = 1; i < c.TWINS.size(); ++i)
            lines.insert(lines.end(),
                         {"Loading File " + game, "Failed to load file - Invalid file name", ""});
        for (const char* jobs : {"1", "4"}) {
            OUTCOME o = RUNWITHJOBS(dir, {"*.vel"}, jobs);
            EXPECT_EQ(o.RESULT.OUT, CRLF(lines)) << c.NAME << ", jobs " << jobs;
            EXPECT_EQ(o.RESULT.STATUS, 0xDA) << c.NAME << ", jobs " << jobs; // -38
            auto object = std::find_if(o.FILES.begin(), o.FILES.end(),
                                       [](const auto& f) { return f.first == "GAME.VEO"; });
            ASSERT_NE(object, o.FILES.end()) << c.NAME;
            // Its procedure is the first twin's.
            EXPECT_NE(object->second.find("TWIN0"), std::string::npos) << c.NAME;
            for (std::size_t i = 1; i < c.TWINS.size(); ++i)
                EXPECT_EQ(object->second.find("TWIN" + std::to_string(i)), std::string::npos)
                    << c.NAME;
        }
    }
}
} // namespace batchjobs
