// Driver runs that check the noting of procedure starts, reports without a
// line, include-file names met again, and the preprocessed copy on failure.
#include "support/RUNPROG.h"

#include <gtest/gtest.h>

#include <unistd.h>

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
TEST(AuditDriver, OnlyTheFirst64ProcedureStartsAreNoted) {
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
TEST(AuditDriver, ReportsWithoutALineNameTheInputFile) {
    struct CASE {
        std::string NAME;
        std::string TEXT;
        bool VEODIRECTORY; // the object file's name is taken by a directory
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
TEST(AuditDriver, AFileIncludedTwiceKeepsItsNameForBothRuns) {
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
TEST(AuditDriver, PreprocessedCopyHoldsTheLineThatDidNotFit) {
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
    EXPECT_EQ(r.STATUS, 0);
    EXPECT_EQ(dir.READ("FULL.PRP"), copy);
}

// A copy that cannot be written is reported with its name, and the load
// fails with the write's error.
TEST(AuditDriver, PreprocessedCopyThatCannotBeWritten) {
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full on this host";
    SCRATCHDIR dir;
    dir.WRITE("X.VEL", "PROC a:\nENDP\n");
    ASSERT_EQ(symlink("/dev/full", (dir.PATH() + "/X.PRP").c_str()), 0);
    PROGRESULT r = RUN(dir, {"x", "-p"});
    EXPECT_EQ(r.OUT, CRLF({BANNER, "Loading File " + dir.DOSDIR() + "X.VEL",
                           "Failed writing to preprocessed file " + dir.DOSDIR() + "X.PRP",
                           "Failed to load file - Disk full"}));
    EXPECT_EQ(r.STATUS, 0);
    EXPECT_FALSE(dir.EXISTS("X.VEO"));
}
