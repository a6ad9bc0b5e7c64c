// The driver's interface for programs that embed it: one run over one file
// heard as typed events (the include chain of an error, the procedures read,
// a preprocessor message, the whole-file verdicts), the loaded lines read
// back, and the console's lines made from the same events.
#include "support/RUNPROG.h"
#include "support/VELTEST.h"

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
} // namespace
