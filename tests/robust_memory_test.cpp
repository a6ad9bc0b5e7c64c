// Memory faults: the n-th heap allocation fails, for every allocation that a
// batch of end-to-end runs makes, and for every allocation of the core's
// translation of a module in each mode; plus a heap arena too small.
#include "support/ROBUST.h"
#include "support/VELTEST.h"

#include "K_ALLOC.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {
// A batch that reaches every kind of work: a plain module, one with an
// include file, an application, and one with errors in two procedures.
ROBUSTBATCH BATCH() {
    return {"batch",
            {{"HELLO.VEL", EXAMPLESOURCE("HELLO.VEL")},
             {"GAME.VEL", EXAMPLESOURCE("GAME.VEL")},
             {"GAME.INC", EXAMPLESOURCE("GAME.INC")},
             {"APPDEMO.VEL", EXAMPLESOURCE("APPDEMO.VEL")},
             {"BAD.VEL", "PROC a:\r\n  PRINT 1 +\r\nENDP\r\nPROC b:\r\n  x = \r\nENDP\r\n"
                         "PROC c:\r\n  PRINT \"c\"\r\nENDP\r\n"}},
            {"*.vel"}};
}

// The preprocessor reports shortages in its own words: an include file it
// cannot open (for want of memory too) as "Couldn't open file", an argument
// macro it cannot read as "Bad macro definition for".
const ROBUSTFAULT NOMEMORY = {
    "ZIRIVEZ_TEST_FAILALLOC",
    "%n",
    {"No system memory left", "FATAL ERROR - FAILED", "Preprocessor - Couldn't open file",
     "Preprocessor - Couldn't allocate", "Preprocessor - Bad macro definition for"}};
} // namespace

TEST(RobustMemory, EveryAllocationOfABatchMayFail) {
    unsigned runs = ROBUSTWALK(BATCH(), NOMEMORY);
    EXPECT_GT(runs, 20u);
}

TEST(RobustMemory, EveryAllocationOfAListedFileWithDefinesMayFail) {
    ROBUSTBATCH batch = {
        "listing",
        {{"GAME.VEL", EXAMPLESOURCE("GAME.VEL")}, {"GAME.INC", EXAMPLESOURCE("GAME.INC")}},
        {"game", "-p", "-dLIVES=5", "-dEXTRA"}};
    EXPECT_GT(ROBUSTWALK(batch, NOMEMORY), 5u);
}

TEST(RobustMemory, FailedSetUpEndsWithItsFatalMessage) {
    SCRATCHDIR dir;
    dir.WRITE("HELLO.VEL", EXAMPLESOURCE("HELLO.VEL"));
    PROGRESULT r = RUNWITHENV({"hello"}, dir.PATH(), "ZIRIVEZ_TEST_FAILALLOC", "1");
    EXPECT_EQ(r.OUT, CRLF({"ZIRIVEZ 1.0 (c) the ZIRIVEZ developers",
                           "FATAL ERROR - FAILED TO GET TRANSLATOR OBJECT"}));
    EXPECT_EQ(r.STATUS, 246);
    EXPECT_EQ(dir.LIST(), std::vector<std::string>{"HELLO.VEL"});
}

TEST(RobustMemory, ArenasTooSmallForTheProgram) {
    SCRATCHDIR dir;
    dir.WRITE("HELLO.VEL", EXAMPLESOURCE("HELLO.VEL"));
    for (const char* bytes : {"0", "4095", "junk"}) {
        PROGRESULT r = RUNWITHENV({"hello"}, dir.PATH(), "ZIRIVEZ_TEST_ARENA", bytes);
        EXPECT_EQ(r.OUT, "\r\nINSUFFICIENT MEMORY\r\n") << bytes;
        EXPECT_EQ(r.STATUS, 1) << bytes;
    }
}

namespace {
// The game example (with its include file) in the directory, translated
// with the whole heap: the console text; its object is GAME.VEO.
PROGRESULT GAMECLEAN(const SCRATCHDIR& dir) {
    dir.WRITE("GAME.VEL", EXAMPLESOURCE("GAME.VEL"));
    dir.WRITE("GAME.INC", EXAMPLESOURCE("GAME.INC"));
    return RUNPROGRAM(ZIRIVEZ_BINARY, {"game"}, dir.PATH());
}

// The game translated again, with no object left from before, in a heap
// arena of `bytes`.
PROGRESULT GAMEINARENA(const SCRATCHDIR& dir, std::size_t bytes) {
    unlink((dir.PATH() + "/GAME.VEO").c_str());
    return RUNWITHENV({"game"}, dir.PATH(), "ZIRIVEZ_TEST_ARENA", std::to_string(bytes));
}
} // namespace

// Arenas from the least the program starts with upward: every run ends
// normally, and a file either translates to the clean run's object or
// reports the shortage and leaves none.
TEST(RobustMemory, SmallArenasEndNormally) {
    SCRATCHDIR dir;
    PROGRESULT clean = GAMECLEAN(dir);
    std::string object = dir.READ("GAME.VEO");
    ASSERT_FALSE(object.empty());
    for (unsigned kib = 4; kib <= 64; kib += 2) {
        PROGRESULT r = GAMEINARENA(dir, kib * 1024);
        SCOPED_TRACE(kib);
        ASSERT_GE(r.STATUS, 0);
        if (r.OUT == clean.OUT) {
            EXPECT_EQ(dir.READ("GAME.VEO"), object);
        } else {
            bool reported = false;
            for (const std::string& text : NOMEMORY.TEXTS)
                reported = reported || r.OUT.find(text) != std::string::npos;
            EXPECT_TRUE(reported) << r.OUT;
            EXPECT_FALSE(dir.EXISTS("GAME.VEO"));
        }
    }
}

// A file that translates in a small arena translates in every larger one,
// also where the arena has just room for the core's memos and hardly more:
// the translation then does without them, or has them and room enough.
TEST(RobustMemory, ArenasAroundTheMemosTranslateAsTheSmallOnes) {
    SCRATCHDIR dir;
    PROGRESULT clean = GAMECLEAN(dir);
    std::string object = dir.READ("GAME.VEO");
    const std::size_t small = 64 * 1024;
    PROGRESULT r = GAMEINARENA(dir, small);
    ASSERT_EQ(r.OUT, clean.OUT) << "the example no longer translates in " << small << " bytes";
    const std::size_t memos = LEXMEMOBYTES + DRAFTMEMOBYTES + SYMBOLINDEXBYTES + WRITEMEMOBYTES;
    for (std::size_t bytes = memos - 8192; bytes <= memos + small; bytes += 4096) {
        SCOPED_TRACE(bytes);
        r = GAMEINARENA(dir, bytes);
        EXPECT_EQ(r.OUT, clean.OUT);
        EXPECT_EQ(dir.READ("GAME.VEO"), object);
    }
}

// ------------------------------------------------------------ in the core
namespace {

std::vector<std::string> SOURCELINES(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.compare(0, 2, "/*") != 0) // the examples' one-line heading comments
            lines.push_back(line);
    }
    return lines;
}
} // namespace

// Method 2 with the n-th allocation failing gives -10, or the clean result
// where the failed allocation was one the translation can do without, or
// past the last allocation; no object file stays after -10, and every run
// gives all its memory back.
TEST(RobustMemory, CoreReleasesEverythingWhenAnAllocationFails) {
    EnsureHeap();
    TESTDIR dir;
    auto removeobjects = [&dir] {
        std::remove((dir.Path() + "/TEST.VEO").c_str());
        std::remove((dir.Path() + "/TEST.VEA").c_str());
    };
    std::vector<std::pair<std::string, std::vector<std::string>>> modules;
    for (const char* example : {"HELLO.VEL", "DIALOG.VEL", "FILES.VEL", "APPDEMO.VEL"})
        modules.emplace_back(example, SOURCELINES(EXAMPLESOURCE(example)));
    // Operand buffers nested past the room the core keeps for them: some
    // are stacked in that room, the deeper ones are heap blocks.
    std::string nested = "n% = ";
    for (unsigned i = 0; i < 50; ++i)
        nested += "a%(";
    nested += "1" + std::string(50, ')');
    modules.push_back({"nested subscripts", {"PROC t:", "LOCAL a%(5), n%", nested, "ENDP"}});
    for (const auto& [example, lines] : modules) {
        for (int mode : {0, 2}) {
            if (mode == 2 && example == "APPDEMO.VEL")
                continue; // an application section is read in mode 0 only
            removeobjects();
            MODULERUN clean = TranslateModuleIn(dir, lines, mode);
            ASSERT_EQ(clean.RESULT, 0) << example;
            std::size_t whole = LargestFreeBlock(64u << 20);
            unsigned n = 1;
            unsigned spared = 0; // failed allocations that left the result as it was
            for (; n < 5000; ++n) {
                SCOPED_TRACE(example + " mode " + std::to_string(mode) + " n " + std::to_string(n));
                removeobjects();
                K_AFAILAT(n);
                MODULERUN r = TranslateModuleIn(dir, lines, mode);
                bool failed = !K_AFAILPENDING();
                K_AFAILAT(0);
                EXPECT_EQ(LargestFreeBlock(64u << 20), whole) << "memory not given back";
                if (r.RESULT == 0) {
                    EXPECT_EQ(r.OBJECT, clean.OBJECT);
                    if (!failed)
                        break; // past the last allocation
                    ++spared;
                    continue;
                }
                EXPECT_TRUE(failed);
                EXPECT_EQ(r.RESULT, -10);
                EXPECT_FALSE(r.FILEEXISTS);
            }
            EXPECT_GT(n, 3u) << example;
            // Most allocations are needed: a walk that found the result
            // unchanged at every step would not have reached the core.
            EXPECT_LT(spared * 2, n) << example;
        }
    }
}
