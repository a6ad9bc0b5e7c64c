// K_JOBS: jobs side by side in worker processes, their console text in job
// order, and a job that ends the process ending it for the whole batch.
#include "K_JOBS.h"
#include "K_PANIC.h"
#include "K_PRINTF.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
constexpr int JOBCOUNT = 8;

// Each job's data is its number in decimal, a zero byte after it; data that
// arrives otherwise gives job 30, whose bit no right batch sets.
int JOBINDEX(const char* data, std::uint32_t length) {
    bool whole = length > 0 && std::strlen(data) + 1 == length;
    return whole ? std::atoi(data) : 30;
}

struct JOBLIST {
    std::vector<std::string> TEXTS;
    std::vector<K_JOB> JOBS;
    JOBLIST() {
        for (int i = 0; i < JOBCOUNT; ++i)
            TEXTS.push_back(std::to_string(i));
        for (const std::string& t : TEXTS)
            JOBS.push_back(K_JOB{t.c_str(), static_cast<std::uint32_t>(t.size() + 1)});
    }
};

// Later jobs finish first: each waits less than the one before it.
int SAYSOMETHING(const char* data, std::uint32_t length) {
    int index = JOBINDEX(data, length);
    usleep(static_cast<useconds_t>((JOBCOUNT - index) * 3000));
    K_PRINT("job %d", index);
    K_PRINTF(" done");
    return 1 << index;
}

std::string EXPECTEDTEXT(int jobs) {
    std::string text;
    for (int i = 0; i < jobs; ++i)
        text += "job " + std::to_string(i) + " done\r\n";
    return text;
}

// Console output to a temporary file, read back whole.
class CONSOLEFILE {
  public:
    CONSOLEFILE() : file(std::tmpfile()) { K_SETCONSOLE(fileno(file)); }
    ~CONSOLEFILE() {
        K_SETCONSOLE(1);
        std::fclose(file);
    }
    std::string TEXT() {
        std::string text;
        std::rewind(file);
        for (int c; (c = std::fgetc(file)) != EOF;)
            text += static_cast<char>(c);
        return text;
    }

  private:
    std::FILE* file;
};

TEST(KlibJobs, TextComesInJobOrderAndResultsAreCombined) {
    JOBLIST list;
    K_JOBSERVE(SAYSOMETHING);
    for (int workers : {2, 3, JOBCOUNT, 20}) {
        K_JOBSLIMIT(workers);
        EXPECT_EQ(K_JOBSWORKERS(JOBCOUNT), workers < JOBCOUNT ? workers : JOBCOUNT);
        CONSOLEFILE console;
        int status = 0;
        ASSERT_EQ(K_JOBSRUN(JOBCOUNT, list.JOBS.data(), &status), 0);
        EXPECT_EQ(status, (1 << JOBCOUNT) - 1) << workers;
        EXPECT_EQ(console.TEXT(), EXPECTEDTEXT(JOBCOUNT)) << workers;
    }
    K_JOBSLIMIT(1);
}

TEST(KlibJobs, OneWorkerLeavesTheJobsToTheCaller) {
    JOBLIST list;
    K_JOBSERVE(SAYSOMETHING);
    K_JOBSLIMIT(1);
    EXPECT_EQ(K_JOBSWORKERS(JOBCOUNT), 1);
    int status = 0;
    EXPECT_EQ(K_JOBSRUN(JOBCOUNT, list.JOBS.data(), &status), -1);
    EXPECT_EQ(status, 0);
}

// Job 3 panics, job 5 dies of a signal; the others speak and wait a little.
int FAILING = -1;
int FAILINGJOB(const char* data, std::uint32_t length) {
    int index = JOBINDEX(data, length);
    int failing = FAILING;
    K_PRINTF("job %d", index);
    if (index == failing && failing == 3)
        K_PANIC(0x8410);
    if (index == failing && failing == 5)
        raise(SIGKILL);
    usleep(2000);
    return 0;
}

// The death tests' child starts the test program again, with nothing of the
// parent's threads; under an emulator, which a program started again would
// not have, it is forked alone (ctest gives each test its own process, so
// there are no other threads to lose).
#ifdef ZIRIVEZ_EMULATOR
constexpr const char* DEATHSTYLE = "fast";
#else
constexpr const char* DEATHSTYLE = "threadsafe";
#endif

void RUNFAILING(int failing) {
    K_SETCONSOLE(2); // the death test reads standard error
    K_JOBSLIMIT(4);
    FAILING = failing;
    K_JOBSERVE(FAILINGJOB);
    JOBLIST list;
    int status = 0;
    K_JOBSRUN(JOBCOUNT, list.JOBS.data(), &status);
    std::fprintf(stderr, "batch went on");
    _exit(0);
}

// The text of the jobs before the panic and the panic's own text appear, in
// order, nothing of later jobs, and the batch ends with the panic's status.
TEST(KlibJobsDeathTest, APanicInAJobEndsTheBatchAfterItsText) {
    GTEST_FLAG_SET(death_test_style, DEATHSTYLE);
    EXPECT_EXIT(RUNFAILING(3), testing::ExitedWithCode(1),
                "^job 0\r\njob 1\r\njob 2\r\njob 3\r\n\r\nKLIB UNRECOVERABLE ERROR 21 10$");
}

// A job that dies of a signal ends the batch by the same signal, after the
// text of the jobs before it.
TEST(KlibJobsDeathTest, AJobKilledByASignalEndsTheBatchTheSameWay) {
    GTEST_FLAG_SET(death_test_style, DEATHSTYLE);
    EXPECT_EXIT(RUNFAILING(5), testing::KilledBySignal(SIGKILL),
                "^job 0\r\njob 1\r\njob 2\r\njob 3\r\njob 4\r\n$");
}
} // namespace
