// K_JOBS on the Windows host: jobs run in worker processes that are this
// test program started afresh, each job handed over as data; their console
// text comes in job order, and a job that ends the process (a panic, or a
// worker that dies) ends the batch for all of them.
#include "K_JOBS.h"
#include "K_PANIC.h"
#include "K_PRINTF.h"
#include "win32/K_HJOBS.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr int JOBCOUNT = 8;

// A job's data: "index,failing"; job `failing` panics when it is 3 and ends
// its worker at once when it is 5. Later jobs finish first.
int RUNJOB(const char* data, std::uint32_t length) {
    if (length == 0 || std::strlen(data) + 1 != length)
        return 1 << 30; // a bit no right batch sets
    int index = std::atoi(data);
    int failing = std::atoi(std::strchr(data, ',') + 1);
    Sleep(static_cast<DWORD>((JOBCOUNT - index) * 5));
    K_PRINT("job %d", index);
    if (index == failing && failing == 3)
        K_PANIC(0x8410);
    if (index == failing && failing == 5)
        TerminateProcess(GetCurrentProcess(), 9);
    K_PRINTF(" done");
    return 1 << index;
}

// In a worker this serves the jobs and never returns; in the test itself it
// names the routine the batch runs.
const bool SERVING = [] {
    K_HJOBSTART();
    K_JOBSERVE(RUNJOB);
    return true;
}();

struct JOBLIST {
    std::vector<std::string> TEXTS;
    std::vector<K_JOB> JOBS;
    explicit JOBLIST(int failing) {
        for (int i = 0; i < JOBCOUNT; ++i)
            TEXTS.push_back(std::to_string(i) + "," + std::to_string(failing));
        for (const std::string& t : TEXTS)
            JOBS.push_back(K_JOB{t.c_str(), static_cast<std::uint32_t>(t.size() + 1)});
    }
};

std::string CONSOLETEXT(std::FILE* file) {
    std::string text;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;)
        text += static_cast<char>(c);
    return text;
}

TEST(Win32Jobs, TextComesInJobOrderAndResultsAreCombined) {
    ASSERT_TRUE(SERVING);
    JOBLIST list(-1);
    std::string expected;
    for (int i = 0; i < JOBCOUNT; ++i)
        expected += "job " + std::to_string(i) + " done\r\n";
    for (int workers : {2, 3, JOBCOUNT}) {
        K_JOBSLIMIT(workers);
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        K_SETCONSOLE(_fileno(file));
        int status = 0;
        EXPECT_EQ(K_JOBSRUN(JOBCOUNT, list.JOBS.data(), &status), 0);
        K_SETCONSOLE(1);
        EXPECT_EQ(status, (1 << JOBCOUNT) - 1) << workers;
        EXPECT_EQ(CONSOLETEXT(file), expected) << workers;
        std::fclose(file);
    }
    K_JOBSLIMIT(1);
}

void RUNFAILING(int failing) {
    K_SETCONSOLE(2); // the death test reads standard error
    K_JOBSLIMIT(4);
    JOBLIST list(failing);
    int status = 0;
    K_JOBSRUN(JOBCOUNT, list.JOBS.data(), &status);
    std::fprintf(stderr, "batch went on");
    std::exit(0);
}

// The text of the jobs before the panic and the panic's own text appear, in
// order, nothing of later jobs, and the batch ends with the panic's status.
TEST(Win32JobsDeathTest, APanicInAJobEndsTheBatchAfterItsText) {
    EXPECT_EXIT(RUNFAILING(3), testing::ExitedWithCode(1),
                "^job 0 done\r?\njob 1 done\r?\njob 2 done\r?\njob 3\r?\nKLIB UNRECOVERABLE "
                "ERROR 21 10$");
}

// (The death test reads standard error in text mode on Windows: whether a
// line ends in CR LF is checked by Win32Jobs above and by the comparison with
// the Linux build.)

// A worker that dies in a job ends the batch with the worker's status, after
// the text of the jobs before it.
TEST(Win32JobsDeathTest, AWorkerThatDiesEndsTheBatchTheSameWay) {
    EXPECT_EXIT(RUNFAILING(5), testing::ExitedWithCode(9),
                "^job 0 done\r?\njob 1 done\r?\njob 2 done\r?\njob 3 done\r?\njob 4 done\r?\n$");
}
} // namespace
