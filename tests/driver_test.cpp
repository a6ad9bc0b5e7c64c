// End-to-end runs of the built program: command line, batch, loading,
// reports and exit status, compared as whole console output.
#include "support/RUNPROG.h"

#include <gtest/gtest.h>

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

std::vector<std::string> WITHBANNER(std::vector<std::string> lines) {
    lines.insert(lines.begin(), BANNER);
    return lines;
}
} // namespace

TEST(DriverCommandLine, BadCommandLinesGetTheUsageText) {
    SCRATCHDIR dir;
    const std::vector<std::vector<std::string>> cases = {
        {},                                   // no input
        {"-p"},                               // only flags
        {"A.VEL", "B.VEL"},                   // two input words
        {"A.VEL", "-px"},                     // switch with trailing letters
        {"A.VEL", "-i", "INC"},               // blank after -i: the path becomes an input word
        {"A.VEL", "-q"},                      // unknown flag
        {"A.VEL", "-d1", "-d2", "-d3", "-d4", "-d5", "-d6", "-d7", "-d8", "-d9", "-d10"},
        {std::string(140, 'X')},              // command tail past 127 characters
    };
    for (const auto& args : cases) {
        PROGRESULT r = RUN(dir, args);
        EXPECT_EQ(r.OUT, CRLF(WITHBANNER(USAGE))) << ::testing::PrintToString(args);
        EXPECT_EQ(r.STATUS, 1);
    }
}

TEST(DriverCommandLine, MissingInputIsReportedAndTheRunEndsNormally) {
    SCRATCHDIR dir;
    PROGRESULT r = RUN(dir, {"missing"});
    EXPECT_EQ(r.OUT, CRLF(WITHBANNER({"Loading File " + dir.DOSDIR() + "MISSING.VEL",
                                      "Failed to load file - File does not exist"})));
    EXPECT_EQ(r.STATUS, 0);
}

TEST(DriverCommandLine, BadNamesAreFatalBatchErrors) {
    SCRATCHDIR dir;
    PROGRESULT r = RUN(dir, {"NINELETTER.VEL"});
    EXPECT_EQ(r.OUT, CRLF(WITHBANNER({"FATAL ERROR Invalid file name - parsing input file name"})));
    EXPECT_EQ(r.STATUS, 0);
}

TEST(DriverBatch, PatternThatMatchesNothingPrintsNothing) {
    SCRATCHDIR dir;
    dir.WRITE("NOTE.TXT", "x\r\n");
    PROGRESULT r = RUN(dir, {"*.vel"});
    EXPECT_EQ(r.OUT, CRLF({BANNER}));
    EXPECT_EQ(r.STATUS, 0);
}
