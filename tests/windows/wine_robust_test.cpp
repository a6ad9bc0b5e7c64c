// The Windows host's calls may fail: run from Linux against the Windows
// build's zirivez.exe under wine (ZIRIVEZ_TEST_PROGRAM), the n-th open, read,
// write, close or rename of one file's translation fails, for every such
// call it makes. Each failure must be reported with its text and leave no
// object file, and no temporary file, behind. The full walks over whole batches run on Linux
// (robust_io_test); under wine one file keeps the walk within CI's time.
#include "support/ROBUST.h"

#include <gtest/gtest.h>

namespace {
const std::vector<std::string> IOTEXTS = {"Disk full", "Write to file failed",
                                          "Read from file failed", "Access to file denied"};

struct IOCASE {
    const char* OP;
    const char* ERR;
    unsigned LEAST; // faulted runs the walk must at least make
};
// Windows errors by their own names map to the texts above; EIO stands for
// the I/O fault of the call itself (a read fault on closing a file only read).
const IOCASE IOCASES[] = {
    {"open", "ERROR_ACCESS_DENIED", 2},
    {"read", "ERROR_READ_FAULT", 2},
    {"write", "ERROR_DISK_FULL", 2},
    {"write", "ERROR_WRITE_FAULT", 2},
    {"close", "EIO", 1},
    {"rename", "ERROR_ACCESS_DENIED", 1},
    {"rename", "ERROR_DISK_FULL", 1},
};
} // namespace

TEST(WineRobustIO, EveryHostCallOfOneFilesTranslationMayFail) {
    ROBUSTBATCH batch = {
        "game",
        {{"GAME.VEL", EXAMPLESOURCE("GAME.VEL")}, {"GAME.INC", EXAMPLESOURCE("GAME.INC")}},
        {"game"}};
    for (const IOCASE& c : IOCASES) {
        ROBUSTFAULT fault = {"ZIRIVEZ_TEST_FAILIO", std::string(c.OP) + ":%n:" + c.ERR, IOTEXTS};
        EXPECT_GE(ROBUSTWALK(batch, fault), c.LEAST) << c.OP << " " << c.ERR;
    }
}
