// Host I/O faults: the n-th open, read, write, close, rename or status query of a batch
// fails with ENOSPC, EIO or EACCES, for every such call the batch makes; each
// failure is reported with its text, the object file being written goes with
// its temporary file, objects written before stay intact and the batch goes
// on.
#include "support/ROBUST.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {
ROBUSTBATCH BATCH() {
    return {"batch",
            {{"HELLO.VEL", EXAMPLESOURCE("HELLO.VEL")},
             {"GAME.VEL", EXAMPLESOURCE("GAME.VEL")},
             {"GAME.INC", EXAMPLESOURCE("GAME.INC")},
             {"APPDEMO.VEL", EXAMPLESOURCE("APPDEMO.VEL")},
             {"BAD.VEL", "PROC a:\r\n  PRINT 1 +\r\nENDP\r\nPROC b:\r\n  PRINT \"b\"\r\nENDP\r\n"}},
            {"*.vel"}};
}

// The texts of the library's errors that host I/O faults map to.
const std::vector<std::string> IOTEXTS = {"Disk full", "Write to file failed",
                                          "Read from file failed", "Access to file denied"};

struct IOCASE {
    const char* OP;
    const char* ERR;
    unsigned LEAST; // faulted runs the walk must at least make
};
const IOCASE IOCASES[] = {
    {"write", "ENOSPC", 4},  {"write", "EIO", 4},  {"write", "EACCES", 4},  {"read", "EIO", 4},
    {"read", "EACCES", 4},   {"close", "EIO", 4},  {"open", "EACCES", 4},   {"open", "ENOSPC", 4},
    {"rename", "EACCES", 3}, {"rename", "EIO", 3}, {"rename", "ENOSPC", 3}, {"stat", "EACCES", 4},
};
} // namespace

TEST(RobustIO, EveryHostCallOfABatchMayFail) {
    for (const IOCASE& c : IOCASES) {
        ROBUSTFAULT fault = {"ZIRIVEZ_TEST_FAILIO", std::string(c.OP) + ":%n:" + c.ERR, IOTEXTS};
        EXPECT_GE(ROBUSTWALK(BATCH(), fault), c.LEAST) << c.OP << " " << c.ERR;
    }
}

TEST(RobustIO, WritesOfTheListingMayFail) {
    ROBUSTBATCH batch = {
        "listing",
        {{"GAME.VEL", EXAMPLESOURCE("GAME.VEL")}, {"GAME.INC", EXAMPLESOURCE("GAME.INC")}},
        {"game", "-p"}};
    ROBUSTFAULT fault = {"ZIRIVEZ_TEST_FAILIO", "write:%n:ENOSPC", IOTEXTS};
    EXPECT_GT(ROBUSTWALK(batch, fault), 10u);
}

// Whole console output of single faults at known places.
TEST(RobustIO, FaultsAreReportedWithTheirTexts) {
    SCRATCHDIR dir;
    dir.WRITE("HELLO.VEL", EXAMPLESOURCE("HELLO.VEL"));
    const std::string full = dir.DOSDIR() + "HELLO.VEL";
    struct CASE {
        const char* SPEC;
        std::string REPORT;
        int STATUS;
    };
    const CASE cases[] = {
        {"write:1:ENOSPC", "Error " + full + " 2: Disk full", 0xDB},
        {"write:1:EIO", "Error " + full + " 2: Write to file failed", 0xDE},
        {"open:2:EACCES", "Error " + full + " 0: Access to file denied", 0xD9},
        {"open:1:EACCES", "Failed to load file - Access to file denied", 0xD9},
        {"rename:1:EACCES", "Error " + full + " 11: Access to file denied", 0xD9},
    };
    for (const CASE& c : cases) {
        unlink((dir.PATH() + "/HELLO.VEO").c_str());
        PROGRESULT r = RUNWITHENV({"hello"}, dir.PATH(), "ZIRIVEZ_TEST_FAILIO", c.SPEC);
        std::vector<std::string> lines = {"ZIRIVEZ 1.0 (c) the ZIRIVEZ developers",
                                          "Loading File " + full};
        if (c.REPORT.rfind("Failed to load file", 0) != 0)
            lines.push_back("Translating file");
        lines.push_back(c.REPORT);
        EXPECT_EQ(r.OUT, CRLF(lines)) << c.SPEC;
        EXPECT_EQ(r.STATUS, c.STATUS) << c.SPEC;
        EXPECT_FALSE(dir.EXISTS("HELLO.VEO")) << c.SPEC;
    }
}
