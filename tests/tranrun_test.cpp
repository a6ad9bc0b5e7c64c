// The driver's interface for programs that embed it: one run over one file
// heard as typed events (the include chain of an error, the procedures read,
// a preprocessor message, the whole-file verdicts), the loaded lines read
// back, and the console's lines made from the same events.
#include "support/RUNPROG.h"
#include "support/VELTEST.h"

#include "K_ALLOC.h"
#include "K_IO.h"
#include "TRANRUN.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// A name without its node, drive and directory.
std::string BARE(const char* full) {
    std::string s = full;
    return s.substr(s.find_last_of("\\:") + 1);
}

std::vector<std::string>* HEARD = nullptr;

// Each event as one line: its kind and the fields it carries.
void NOTE(void*, const TRANEVENT& e) {
    std::string line;
    switch (e.KIND) {
    case TRANEVENTKIND::LOADING:
        line = "LOADING " + BARE(e.FILE);
        break;
    case TRANEVENTKIND::TRANSLATING:
        line = "TRANSLATING " + std::to_string(e.LOADEDLINE) + " lines";
        break;
    case TRANEVENTKIND::PROCEDURE:
        line = "PROCEDURE at " + std::to_string(e.LOADEDLINE) + " " + std::to_string(e.ERR);
        break;
    case TRANEVENTKIND::ERROR: {
        line = "ERROR " + BARE(e.FILE) + " " + std::to_string(e.LINE) + ":" +
               std::to_string(e.COLUMN) + (e.PLACED ? "" : "?") + " loaded " +
               std::to_string(e.LOADEDLINE) + ":" + std::to_string(e.LOADEDCOLUMN) + " " +
               std::to_string(e.ERR) + " " + e.TEXT;
        for (unsigned i = 0; i < e.CHAINLENGTH; ++i)
            line += " < " + BARE(e.CHAIN[i].FILE) + " " + std::to_string(e.CHAIN[i].LINE);
        break;
    }
    default: {
        char text[1025];
        line = TRANEVENTLINE(e, text, sizeof text) ? text : "?";
    }
    }
    HEARD->push_back(line);
}

struct RUNCASE {
    const char* NAME;
    std::vector<std::pair<std::string, std::string>> FILES;
    const char* RUN;
    std::vector<std::string> EVENTS; // the TRANSLATED and LOADING lines name files bare
};

const RUNCASE RUNCASES[] = {
    {"Clean",
     {{"OK.VEL", "PROC a:\r\n  PRINT 1\r\nENDP\r\nPROC b:\r\nENDP\r\n"}},
     "OK.VEL",
     {"LOADING OK.VEL", "TRANSLATING 5 lines", "PROCEDURE at 1 0", "PROCEDURE at 4 0",
      "TRANSLATED"}},
    {"ErrorsInTwoProceduresAndTheOneBetweenRead",
     {{"E.VEL", "PROC a:\r\n  PRINT  1 +\r\nENDP\r\nPROC b:\r\nENDP\r\nPROC c:\r\n  x%  =   )\r\n"
                "ENDP\r\n"}},
     "E.VEL",
     {"LOADING E.VEL", "TRANSLATING 8 lines", "ERROR E.VEL 2:12 loaded 2:10 -87 Syntax Error",
      "PROCEDURE at 1 -87", "PROCEDURE at 4 0", "ERROR E.VEL 7:10 loaded 7:6 -87 Syntax Error",
      "PROCEDURE at 6 -87"}},
    {"AnErrorTwoIncludesDownNamesItsChain",
     {{"I.VEL", "/* x */\r\n#include \"A.INC\"\r\nPROC a:\r\nENDP\r\n"},
      {"A.INC", "\r\n\r\n#include \"B.INC\"\r\n"},
      {"B.INC", "PROC p:\r\n  GOTO\r\nENDP\r\n"}},
     "I.VEL",
     {"LOADING I.VEL", "TRANSLATING 5 lines",
      "ERROR B.INC 2:6 loaded 2:5 -81 Label Missing < A.INC 3 < I.VEL 2", "PROCEDURE at 1 -81",
      "PROCEDURE at 4 0"}},
    {"PreprocessorMessagesAndAFailedLoad",
     {{"P.VEL", "#undef NOTHING\r\n#include MISSING.INC\r\nPROC a:\r\nENDP\r\n"}},
     "P.VEL",
     {"LOADING P.VEL",
      "Warning P.VEL 1: Preprocessor - Cannot #undef an undefined identifier NOTHING",
      "Error P.VEL 2: Preprocessor - Expected \" or < after #include ",
      "Failed to load file - Read from file failed"}},
    {"ANameRefused",
     {},
     "longname1.vel",
     {"FATAL ERROR Invalid file name - parsing input file name"}},
};

class TranRun : public testing::TestWithParam<RUNCASE> {};

TEST_P(TranRun, EventsOfOneRunInOrder) {
    const RUNCASE& c = GetParam();
    EnsureHeap();
    SCRATCHDIR dir;
    for (const auto& [name, bytes] : c.FILES)
        dir.WRITE(name, bytes);
    ASSERT_EQ(TRANOPENRUN(), SESSIONOPEN);
    std::vector<std::string> heard;
    HEARD = &heard;
    const TRANLISTENER listener = {NOTE, nullptr, true};
    TRANLISTEN(&listener);
    TRANSETTINGS settings;
    TRANSETTINGSOF(&settings, "", nullptr, 0);
    TRANRUNFILE((dir.PATH() + "/" + c.RUN).c_str(), settings);
    TRANLISTEN(nullptr);
    TRANCLOSERUN();
    HEARD = nullptr;
    // Names in console lines are full names: compared without their directory.
    for (std::string& h : heard) {
        std::size_t at = h.find(dir.DOSDIR());
        if (at != std::string::npos)
            h.erase(at, dir.DOSDIR().size());
        if (h.find(" translated ok") != std::string::npos)
            h = "TRANSLATED";
    }
    EXPECT_EQ(heard, c.EVENTS);
}

INSTANTIATE_TEST_SUITE_P(Cases, TranRun, testing::ValuesIn(RUNCASES),
                         [](const auto& info) { return std::string(info.param.NAME); });

TEST(TranRunSettings, FoldedAsTheCommandLineAndNineDefinesAtMost) {
    const char* defines[] = {"a", "b=\"x y\"", "c", "d", "e", "f", "g", "h", "i", "j"};
    TRANSETTINGS s;
    TRANSETTINGSOF(&s, "inc/", defines, 10);
    EXPECT_STREQ(s.IPATH, "INC/");
    std::vector<std::string> got;
    for (char** d = s.DEFINES; *d != nullptr; ++d)
        got.push_back(*d);
    EXPECT_EQ(got, (std::vector<std::string>{"A", "B=\"X Y\"", "C", "D", "E", "F", "G", "H", "I"}));
}

TEST(TranRunLines, TheLoadedLinesWithTheirFilesAndTheUsersColumns) {
    EnsureHeap();
    SCRATCHDIR dir;
    dir.WRITE("L.VEL", "#include \"H.INC\"\r\nPROC a:\r\n  PRINT   \"a  b\",    x%\r\nENDP\r\n");
    dir.WRITE("H.INC", "REM nothing\r\n");
    ASSERT_EQ(TRANOPENRUN(), SESSIONOPEN);
    TRANSETTINGS settings;
    TRANSETTINGSOF(&settings, "", nullptr, 0);
    ASSERT_EQ(TRANLOAD((dir.DOSDIR() + "L.VEL").c_str(), settings), 0);
    std::vector<std::string> lines;
    TRANLINE line;
    for (unsigned n = 1; TRANLOADEDLINE(n, &line); ++n)
        lines.push_back(BARE(line.FILE) + " " + std::to_string(line.LINE) + " " + line.TEXT);
    EXPECT_EQ(TRANLOADEDLINES(), lines.size());
    EXPECT_EQ(lines, (std::vector<std::string>{"H.INC 1  ", "L.VEL 2 PROC a:",
                                               "L.VEL 3  PRINT \"a  b\", x%", "L.VEL 4 ENDP"}));
    EXPECT_FALSE(TRANLOADEDLINE(0, &line));
    EXPECT_FALSE(TRANLOADEDLINE(5, &line));
    // The x% of the loaded line at byte 15 stands at byte 21 of the user's.
    unsigned column = 0;
    EXPECT_TRUE(TRANUSERCOLUMN(3, 15, &column));
    EXPECT_EQ(column, 21u);
    const std::uint16_t* starts = nullptr;
    ASSERT_EQ(TRANPROCSTARTS(&starts), 1u);
    EXPECT_EQ(starts[0], 1u);
    TRANCLOSERUN();
}

// Where a token of a loaded line came from, from the preprocessor's record
// of the line: "FILE LINE:COLUMN" for a token copied from the user's text,
// "macro at COLUMN" for one a macro made (placed at the call).
std::string PLACEOF(unsigned n, const std::string& token) {
    TRANLINE loaded;
    if (!TRANLOADEDLINE(n, &loaded))
        return "no line";
    std::size_t at = std::string(loaded.TEXT).find(token);
    if (at == std::string::npos)
        return "no token in \"" + std::string(loaded.TEXT) + "\"";
    unsigned column = 0;
    const TRANLINE* line = nullptr;
    if (TRANUSERTOKEN(n, static_cast<unsigned>(at), static_cast<unsigned>(token.size()), &column,
                      &line))
        return BARE(line->FILE) + " " + std::to_string(line->LINE) + ":" + std::to_string(column);
    if (!TRANUSERCOLUMN(n, static_cast<unsigned>(at), &column))
        return "not placed";
    return "macro at " + std::to_string(column);
}

TEST(TranRunLines, TokensPlacedOnTheirOwnPhysicalLineAndColumn) {
    struct CASE {
        const char* WHY;
        const char* MAIN;
        const char* INC; // H.INC, or null
        unsigned LOADED;
        const char* TOKEN;
        const char* WANT;
    };
    // TWO on both sides of a token: the line as written and the loaded one
    // differ from either end up to the token.
    const char* const COMMENTANDMACRO =
        "#define TWO 2\r\nPROC a:\r\n  x% = TWO /* two */ + y% + TWO\r\n"
        "ENDP\r\n";
    const char* const CONTINUED = "PROC a:\r\n  PRINT 1, \\\r\n      z%, \\\r\n  3\r\nENDP\r\n";
    const char* const TABS = "#define TWO 2\r\nPROC a:\r\n\tPRINT TWO,\t\t \tw%, TWO\r\nENDP\r\n";
    const char* const INCLUDER = "#define TWO 2\r\n#include \"H.INC\"\r\n";
    const char* const INCLUDED = "PROC h:\r\n  PRINT /* a */ 1, /* b */ v%, TWO\r\nENDP\r\n";
    // More macro calls on a line than are kept: what follows them is not
    // placed, what comes before is.
    std::string calls = "#define TWO 2\r\nPROC a:\r\n  PRINT w%";
    for (int i = 0; i < 40; ++i)
        calls += ", TWO";
    calls += ", v%\r\nENDP\r\n";
    const CASE cases[] = {
        {"before many macro calls", calls.c_str(), nullptr, 2, "w%", "L.VEL 3:8"},
        {"after many macro calls", calls.c_str(), nullptr, 2, "v%", "not placed"},
        {"after a comment and a macro", COMMENTANDMACRO, nullptr, 2, "y%", "L.VEL 3:23"},
        {"made by a macro", COMMENTANDMACRO, nullptr, 2, "2", "macro at 7"},
        {"first line of a continuation", CONTINUED, nullptr, 2, "PRINT", "L.VEL 2:2"},
        {"second line of a continuation", CONTINUED, nullptr, 2, "z%", "L.VEL 3:6"},
        {"third line of a continuation", CONTINUED, nullptr, 2, "3", "L.VEL 4:2"},
        {"after tabs and blanks cut", TABS, nullptr, 2, "w%", "L.VEL 3:15"},
        {"where a comment over two lines ends",
         "PROC a:\r\n  PRINT /* one\r\n two */ u%\r\nENDP\r\n", nullptr, 3, "u%", "L.VEL 3:8"},
        {"in an include file", INCLUDER, INCLUDED, 2, "PRINT", "H.INC 2:2"},
        {"in an include file after comments", INCLUDER, INCLUDED, 2, "v%", "H.INC 2:27"},
    };
    EnsureHeap();
    for (const CASE& c : cases) {
        SCRATCHDIR dir;
        dir.WRITE("L.VEL", c.MAIN);
        if (c.INC != nullptr)
            dir.WRITE("H.INC", c.INC);
        ASSERT_EQ(TRANOPENRUN(), SESSIONOPEN);
        TRANSETTINGS settings;
        TRANSETTINGSOF(&settings, "", nullptr, 0);
        ASSERT_EQ(TRANLOAD((dir.DOSDIR() + "L.VEL").c_str(), settings), 0) << c.WHY;
        EXPECT_EQ(PLACEOF(c.LOADED, c.TOKEN), c.WANT) << c.WHY;
        TRANCLOSERUN();
    }
}

// Each allocation of a load may fail: the load then fails, or it keeps no
// places and places nothing; a place given is always the right one.
TEST(TranRunLines, EveryAllocationOfALoadWithItsPlacesMayFail) {
    EnsureHeap();
    SCRATCHDIR dir;
    std::string source = "#define TWO 2\r\nPROC a:\r\n";
    for (int i = 0; i < 300; ++i) // lines enough for the places to grow
        source += "  x% = TWO /* two */ + y% + TWO\r\n";
    dir.WRITE("L.VEL", source + "ENDP\r\n");
    TRANSETTINGS settings;
    TRANSETTINGSOF(&settings, "", nullptr, 0);
    unsigned unplaced = 0, n = 1;
    for (bool failed = true; failed; ++n) {
        ASSERT_EQ(TRANOPENRUN(), SESSIONOPEN);
        K_AFAILAT(n);
        int err = TRANLOAD((dir.DOSDIR() + "L.VEL").c_str(), settings);
        failed = !K_AFAILPENDING();
        K_AFAILAT(0);
        if (err == 0) {
            std::string last = PLACEOF(TRANLOADEDLINES() - 1, "y%");
            EXPECT_TRUE(last == "L.VEL 302:23" || (failed && last == "not placed"))
                << "allocation " << n << ": " << last;
            unplaced += last == "not placed" ? 1 : 0;
        }
        TRANCLOSERUN();
    }
    EXPECT_GT(unplaced, 0u); // the places' own allocations were among those failed
}
} // namespace

namespace {
const char* const KINDS[] = {"TOKEN", "DECL", "LABEL", "LABELREF", "PROC", "SYMBOL"};
const char* const SCOPES[] = {"", " parameter", " external", " GLOBAL", " LOCAL"};

// Each note once (the passes and restarts read the same tokens again): its
// kind, loaded place, token code or name and what the core made of it.
void NOTEOF(void* context, const TRANNOTE& n) {
    auto* seen = static_cast<std::vector<std::string>*>(context);
    const VELNOTE& v = n.NOTE;
    std::string line = std::string(KINDS[static_cast<int>(v.KIND)]) + " ";
    if (v.KIND != VELNOTEKIND::SYMBOL)
        line += std::to_string(n.LOADEDLINE) + ":" + std::to_string(v.COLUMN) + "+" +
                std::to_string(v.LENGTH) + " ";
    char tok[8];
    std::snprintf(tok, sizeof tok, "%04X", v.TOK);
    line += *v.NAME != 0 ? std::string(v.NAME) : std::string(tok);
    line += SCOPES[static_cast<int>(v.SCOPE)];
    if (v.KIND == VELNOTEKIND::SYMBOL)
        line += " type " + std::to_string(v.TYPE) + (v.ARRAY ? " array " : " ") +
                std::to_string(v.ELEMENTS) + " " + std::to_string(v.MAXLEN);
    for (const std::string& s : *seen)
        if (s == line)
            return;
    seen->push_back(line);
}
} // namespace

TEST(TranObserve, EveryTokenAndWhatTheCoreMadeOfIt) {
    EnsureHeap();
    SCRATCHDIR dir;
    dir.WRITE("O.VEL", "PROC p%:(a%)\r\n  GLOBAL g$(16), v(3)\r\n  LOCAL l\r\n  PRINT $FF, e\r\n"
                       "  VECTOR a%\r\n    x\r\n  ENDV\r\n  x:: GOTO x::\r\nENDP\r\n");
    std::vector<std::string> seen;
    const TRANOBSERVER observer = {NOTEOF, &seen, [](void*, const K_PPNOTE&, unsigned) {}};
    TRANOBSERVE(&observer);
    ASSERT_EQ(TRANOPENRUN(), SESSIONOPEN);
    TRANSETTINGS settings;
    TRANSETTINGSOF(&settings, "", nullptr, 0);
    TRANRUNFILE((dir.PATH() + "/O.VEL").c_str(), settings);
    TRANOBSERVE(nullptr);
    TRANCLOSERUN();
    std::string all;
    for (const std::string& s : seen)
        all += s + "\n";
    // $FF is a constant; g$(16) a string of at most 16 characters, v(3) an
    // array; the label of the VECTOR list a label; e an external.
    EXPECT_EQ(all, "TOKEN 1:0+4 03F6\n"
                   "TOKEN 1:5+3 P%\n"
                   "TOKEN 1:8+1 0011\n"
                   "TOKEN 1:9+2 A%\n"
                   "TOKEN 1:11+1 0012\n"
                   "TOKEN 1:12+0 0200\n"
                   "PROC 1:5+3 P%\n"
                   "DECL 1:9+2 A% parameter\n"
                   "TOKEN 2:1+6 03F8\n"
                   "TOKEN 2:8+3 G$\n"
                   "TOKEN 2:11+2 0100\n"
                   "TOKEN 2:13+1 0012\n"
                   "TOKEN 2:14+1 0203\n"
                   "TOKEN 2:16+2 V\n"
                   "TOKEN 2:18+1 0100\n"
                   "TOKEN 2:19+1 0012\n"
                   "TOKEN 2:20+0 0200\n"
                   "DECL 2:8+3 G$ GLOBAL\n"
                   "DECL 2:16+2 V GLOBAL\n"
                   "TOKEN 3:1+5 03F9\n"
                   "TOKEN 3:7+1 L\n"
                   "TOKEN 3:8+0 0200\n"
                   "DECL 3:7+1 L LOCAL\n"
                   "TOKEN 4:1+5 0325\n"
                   "TOKEN 4:7+3 0100\n"
                   "TOKEN 4:10+1 0203\n"
                   "TOKEN 4:12+1 E\n"
                   "TOKEN 4:13+0 0200\n"
                   "TOKEN 5:1+6 034F\n"
                   "TOKEN 5:8+2 A%\n"
                   "TOKEN 5:10+0 0200\n"
                   "TOKEN 6:1+1 X\n"
                   "TOKEN 6:2+0 0200\n"
                   "LABELREF 6:1+1 X\n"
                   "TOKEN 7:1+4 03F4\n"
                   "TOKEN 7:5+0 0200\n"
                   "TOKEN 8:1+3 X\n"
                   "TOKEN 8:5+4 0313\n"
                   "TOKEN 8:10+3 X\n"
                   "TOKEN 8:13+0 0200\n"
                   "LABEL 8:1+3 X\n"
                   "LABELREF 8:10+3 X\n"
                   "TOKEN 9:0+4 03F7\n"
                   "TOKEN 9:4+0 0200\n"
                   "SYMBOL A% parameter type 0 0 0\n"
                   "SYMBOL G$ GLOBAL type 3 0 16\n"
                   "SYMBOL V GLOBAL type 2 array 3 0\n"
                   "SYMBOL L LOCAL type 2 0 0\n"
                   "SYMBOL E external type 2 0 0\n"
                   "SYMBOL X type 0 0 0\n");
}
