// Interrupted batches, the way a build tool or a hurried user interrupts a
// compiler: SIGINT, SIGTERM or SIGHUP at a random moment of a batch run one
// file at a time or side by side, sent to the program or to its whole
// process group (as a terminal's Ctrl+C is). Afterwards no temporary file
// is left, the run ended by the signal, and every object file is the old
// one or the new one, whole. After SIGKILL the next run clears what the
// killed one left. ZIRIVEZ_TEST_INTERRUPTS sets the rounds (1 by default).
#include "support/RUNPROG.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
constexpr int FILES = 60;
const char* const JOBS[] = {"1", "4"}; // one at a time, side by side
const int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGKILL};
constexpr int DELAYS = 4; // random moments of each kind of interrupt in a round

std::string NAME(int i) {
    return "F" + std::to_string(i);
}

// A module whose translation takes a while and whose object file is large
// (33 KB): the temporary file lives long enough to be met.
std::string MODULE() {
    std::string text;
    for (int p = 0; p < 25; ++p) {
        text += "PROC p" + std::to_string(p) + ":\r\n  LOCAL a%, b$(20)\r\n";
        for (int i = 0; i < 40; ++i)
            text += "  a% = a% + " + std::to_string(i) + " : b$ = \"line " + std::to_string(i) +
                    "\" : PRINT a%, b$\r\n";
        text += "ENDP\r\n";
    }
    return text;
}

// Starts the program on the batch in its own process group.
pid_t START(const SCRATCHDIR& dir, const char* jobs) {
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        if (chdir(dir.PATH().c_str()) != 0)
            _exit(127);
        setenv("ZIRIVEZ_JOBS", jobs, 1);
        EXECPROGRAM(TESTEDPROGRAM(), {"*.vel"});
        _exit(127);
    }
    setpgid(pid, pid); // either side may come first
    return pid;
}

int WAIT(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// What an interrupted batch left behind.
struct LEFT {
    unsigned TEMPORARIES = 0;
    unsigned TORN = 0; // objects neither the old nor the new one
};

LEFT COUNT(const SCRATCHDIR& dir, const std::map<std::string, std::string>& fresh) {
    LEFT left;
    for (const std::string& n : dir.LIST())
        if (n.rfind(".zvtmp.", 0) == 0)
            ++left.TEMPORARIES;
    for (const auto& [name, bytes] : fresh) {
        std::string now = dir.READ(name);
        if (now != "old" && now != bytes)
            ++left.TORN;
    }
    return left;
}

unsigned ROUNDS() {
    const char* text = std::getenv("ZIRIVEZ_TEST_INTERRUPTS");
    int n = text != nullptr ? std::atoi(text) : 1;
    return n > 0 ? static_cast<unsigned>(n) : 1;
}
} // namespace

TEST(Interrupts, NothingIsLeftBehindAndNoObjectIsTorn) {
    SCRATCHDIR dir;
    const std::string source = MODULE();
    for (int i = 0; i < FILES; ++i)
        dir.WRITE(NAME(i) + ".VEL", source);
    // The new objects, and how long a whole batch takes.
    std::map<std::string, std::string> fresh;
    std::map<std::string, double> seconds;
    for (const char* jobs : JOBS) {
        auto begin = std::chrono::steady_clock::now();
        ASSERT_EQ(WAIT(START(dir, jobs)), 0);
        seconds[jobs] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    for (int i = 0; i < FILES; ++i)
        fresh[NAME(i) + ".VEO"] = dir.READ(NAME(i) + ".VEO");

    std::mt19937 random(30);
    std::map<int, LEFT> after;    // by signal: what the interrupted runs left
    std::map<int, unsigned> runs; // by signal
    unsigned wrongstatus = 0;     // runs that did not end by their signal
    unsigned outlived = 0;        // runs whose workers lived on after them
    unsigned ended = 0;           // runs the signal ended (the others had ended already)
    unsigned leftafternext = 0;   // temporaries after the run that follows a SIGKILL
    for (unsigned round = 0; round < ROUNDS(); ++round)
        for (const char* jobs : JOBS)
            for (int sig : SIGNALS)
                for (int d = 0; d < DELAYS; ++d) {
                    for (const auto& [name, bytes] : fresh)
                        std::ofstream(dir.PATH() + "/" + name, std::ios::binary) << "old";
                    std::uniform_int_distribution<long> at(
                        0, static_cast<long>(seconds[jobs] * 1.2e6));
                    pid_t pid = START(dir, jobs);
                    std::this_thread::sleep_for(std::chrono::microseconds(at(random)));
                    kill(d % 2 == 0 ? pid : -pid, sig);
                    int status = WAIT(pid);
                    // A run that ended before the signal came ends with 0.
                    if (WIFSIGNALED(status) && WTERMSIG(status) == sig)
                        ++ended;
                    else if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0))
                        ++wrongstatus;
                    // The program waited for its workers: none is left.
                    if (sig != SIGKILL && kill(-pid, 0) == 0) {
                        ++outlived;
                        kill(-pid, SIGKILL);
                    }
                    LEFT left = COUNT(dir, fresh);
                    after[sig].TEMPORARIES += left.TEMPORARIES;
                    after[sig].TORN += left.TORN;
                    ++runs[sig];
                    if (sig == SIGKILL) {
                        kill(-pid, SIGKILL); // its workers too, as a power loss would
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        EXPECT_EQ(WAIT(START(dir, jobs)), 0);
                        leftafternext += COUNT(dir, fresh).TEMPORARIES;
                    }
                }
    for (int sig : SIGNALS) {
        std::cout << strsignal(sig) << ": " << runs[sig] << " interrupted batches, "
                  << after[sig].TEMPORARIES << " temporaries left, " << after[sig].TORN
                  << " objects neither old nor new\n";
        EXPECT_EQ(after[sig].TORN, 0u) << strsignal(sig);
        if (sig != SIGKILL) {
            EXPECT_EQ(after[sig].TEMPORARIES, 0u) << strsignal(sig);
        }
    }
    std::cout << ended << " runs ended by the signal; after SIGKILL, the next run left "
              << leftafternext << " temporaries\n";
    EXPECT_EQ(leftafternext, 0u);
    EXPECT_EQ(wrongstatus, 0u);
    EXPECT_EQ(outlived, 0u);
}
