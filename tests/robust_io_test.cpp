// Host I/O faults: the n-th open, read, write, close, rename or status query of a batch
// fails with ENOSPC, EIO or EACCES, for every such call the batch makes; each
// failure is reported with its text, the object file being written goes with
// its temporary file, objects written before stay intact and the batch goes
// on.
#include "support/ROBUST.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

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

// A disk that really fills up while an object file several blocks long is
// written (a small file system of the program's own, where one can be
// mounted without privileges): for every amount of room the object does not
// fit in, the console, the status and what is left are those of a run whose
// writes each go to the host at once, which a full disk fails at the write
// (and the source line) where it runs out: "Disk full" when it took nothing
// of that write, "Write to file failed" when it took part of it.
TEST(RobustIO, AFullDiskFailsTheSameWriteAsWritesSentOneByOne) {
    const std::string program = TESTEDPROGRAM();
    if (program.size() > 4 && program.compare(program.size() - 4, 4, ".exe") == 0)
        GTEST_SKIP() << "a POSIX file system of the test's own";
    SCRATCHDIR dir;
    if (RUNPROGRAM("/usr/bin/unshare", {"-rm", "mount", "-t", "tmpfs", "tmpfs", dir.PATH()},
                   dir.PATH())
            .STATUS != 0)
        GTEST_SKIP() << "no file system can be mounted here";
    std::string source;
    for (int p = 0; p < 40; ++p) {
        source += "PROC p" + std::to_string(p) + ":\r\n  LOCAL a%, b$(20)\r\n";
        for (int i = 0; i < 12; ++i)
            source += "  a% = a% * " + std::to_string(p * 100 + i) + " + 1 : b$ = \"text " +
                      std::to_string(i) + "\" : PRINT a%, b$\r\n";
        source += "ENDP\r\n";
    }
    dir.WRITE("BIG.VEL", source);
    // Mounts a file system with `room` blocks free after the source, runs the
    // program there, and gives its console, its status and what is left.
    const char* script =
        "set -e; mkdir -p m; mount -t tmpfs -o size=1m tmpfs m; cp BIG.VEL m; cd m\n"
        "avail=$(df -B1 --output=avail . | tail -n 1)\n"
        "head -c $((avail - $1 * 4096)) /dev/zero > FILL\n"
        "[ \"$2\" = through ] && export ZIRIVEZ_TEST_WRITETHROUGH=1\n"
        "shift 2; set +e; \"$@\" big; echo \"status $?\"; ls -A; cksum BIG.VEO 2>/dev/null; true\n";
    auto run = [&](unsigned room, const char* how) {
        std::vector<std::string> args = {"-rm", "sh", "-c", script, "sh", std::to_string(room),
                                         how};
        for (const std::string& word : PROGRAMWORDS(program))
            args.push_back(word);
        return RUNPROGRAM("/usr/bin/unshare", args, dir.PATH()).OUT;
    };
    std::string fits = run(64, "held");
    ASSERT_NE(fits.find("translated ok"), std::string::npos) << fits;
    EXPECT_EQ(fits, run(64, "through"));
    unsigned blocks = 0, full = 0, partial = 0;
    for (unsigned room = 0; room < 64; ++room) {
        std::string held = run(room, "held");
        if (held.find("translated ok") != std::string::npos) {
            blocks = room;
            break;
        }
        EXPECT_EQ(held, run(room, "through")) << room << " blocks free";
        EXPECT_NE(held.find("status 0"), 0u);
        EXPECT_EQ(held.find("BIG.VEO"), std::string::npos) << held;
        EXPECT_EQ(held.find(".zvtmp."), std::string::npos) << held;
        full += held.find(": Disk full\r\n") != std::string::npos;
        partial += held.find(": Write to file failed\r\n") != std::string::npos;
    }
    EXPECT_GE(blocks, 3u) << "the object file fits in too few blocks to fill the disk midway";
    EXPECT_GE(full, 1u);    // no room at all: the first write takes nothing
    EXPECT_GE(partial, 1u); // a write that crosses into the block there is no room for
}

// A failure's message names the host error that caused it, even when the
// files are closed before it is printed; a loop of symbolic links is a name
// that names nothing; a source or include file of 2^32 bytes or more, past
// what a byte stream's 32-bit positions reach, is refused when it is opened.
TEST(RobustIO, HostFailuresAreNamedInTheirMessages) {
    auto sparse = [](const std::string& path, off_t size) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        bool made = fd >= 0 && ftruncate(fd, size) == 0;
        close(fd);
        return made;
    };
    struct CASE {
        const char* NAME;
        std::function<bool(const SCRATCHDIR&)> SETUP; // false: the host cannot
        std::vector<std::string> ARGS;
        const char* FAULT;             // ZIRIVEZ_TEST_FAILIO, or ""
        std::vector<std::string> TAIL; // the lines after "Loading File"; @ the directory
        int STATUS;
    };
    const CASE cases[] = {
        {"a close that fails among others",
         [](const SCRATCHDIR& d) {
             d.WRITE("X.VEL", EXAMPLESOURCE("GAME.VEL"));
             d.WRITE("GAME.INC", EXAMPLESOURCE("GAME.INC"));
             return true;
         },
         {"x"},
         "close:1:6",
         {"Failed to load file - operating system error [6]"},
         0xFD},
        {"a copy that cannot be written at its position",
         [](const SCRATCHDIR& d) {
             d.WRITE("X.VEL", "PROC a:\r\nENDP\r\n");
             return mkfifo((d.PATH() + "/X.PRP").c_str(), 0644) == 0;
         },
         {"x", "-p"},
         "",
         {"Failed writing to preprocessed file @X.PRP",
          "Failed to load file - operating system error [1D]"},
         0xFD},
        {"a symbolic link to itself",
         [](const SCRATCHDIR& d) { return symlink("X.VEL", (d.PATH() + "/X.VEL").c_str()) == 0; },
         {"x"},
         "",
         {"Failed to load file - Invalid file name"},
         0xDA},
        {"a main file of 2^32 bytes",
         [&](const SCRATCHDIR& d) { return sparse(d.PATH() + "/X.VEL", 0x100000000LL); },
         {"x"},
         "",
         {"Failed to load file - Overflow"},
         0xFA},
        {"an include file past 2^32 bytes",
         [&](const SCRATCHDIR& d) {
             d.WRITE("X.VEL", "PROC a:\r\n#include \"BIG.INC\"\r\nENDP\r\n");
             return sparse(d.PATH() + "/BIG.INC", 0x100000001LL);
         },
         {"x"},
         "",
         {"Error @X.VEL 2: Preprocessor - Couldn't open file @BIG.INC",
          "Failed to load file - Read from file failed"},
         0xDD},
    };
    for (const CASE& c : cases) {
        SCRATCHDIR dir;
        if (!c.SETUP(dir)) {
            ADD_FAILURE() << c.NAME << ": this host cannot set the case up";
            continue;
        }
        if (*c.FAULT != 0)
            setenv("ZIRIVEZ_TEST_FAILIO", c.FAULT, 1);
        RUNHOW how;
        how.SECONDS = 60; // a file read round and round for ever fails, not hangs
        PROGRESULT r = RUNPROGRAM(TESTEDPROGRAM(), c.ARGS, dir.PATH(), how);
        unsetenv("ZIRIVEZ_TEST_FAILIO");
        std::vector<std::string> lines = {"ZIRIVEZ 1.0 (c) the ZIRIVEZ developers",
                                          "Loading File @X.VEL"};
        lines.insert(lines.end(), c.TAIL.begin(), c.TAIL.end());
        std::string want = CRLF(lines);
        for (std::size_t at; (at = want.find('@')) != std::string::npos;)
            want.replace(at, 1, dir.DOSDIR());
        EXPECT_EQ(r.OUT, want) << c.NAME;
        EXPECT_EQ(r.STATUS, c.STATUS) << c.NAME;
    }
}
