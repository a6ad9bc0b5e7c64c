// Object files are replaced whole: two runs on one object file never mix
// their bytes, a failed run removes only what it found under the name, the
// protection of an existing object file holds, links are followed, and no
// temporary file is left behind. Sources and include files must be regular
// files.
#include "support/RUNPROG.h"
#include "support/VEDUMPCHECK.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr uid_t NOBODY = 65534;

// A program run in the background, its standard output going to a file.
struct RUNNING {
    pid_t PID = -1;
};

// Starts the program in `cwd`; with `asuser` it runs as that user.
RUNNING START(const std::vector<std::string>& args, const std::string& cwd, uid_t asuser = 0) {
    RUNNING r;
    r.PID = fork();
    if (r.PID == 0) {
        int out = open("/dev/null", O_WRONLY);
        dup2(out, 1);
        if (chdir(cwd.c_str()) != 0 ||
            (asuser != 0 && (setgid(asuser) != 0 || setuid(asuser) != 0)))
            _exit(127);
        EXECPROGRAM(ZIRIVEZ_BINARY, args);
        _exit(127);
    }
    return r;
}

// Waits for a run at most `seconds`, killing it after that: its exit
// status, or -1 when it did not end by itself.
int FINISH(RUNNING r, int seconds = 20) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(r.PID, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(r.PID, SIGKILL);
            waitpid(r.PID, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the program and gives its console text and status, or status -1
// when it had not ended within `seconds`.
PROGRESULT RUNTIMED(const std::vector<std::string>& args, const std::string& cwd, int seconds = 5) {
    RUNHOW how;
    how.SECONDS = static_cast<unsigned>(seconds);
    return RUNPROGRAM(ZIRIVEZ_BINARY, args, cwd, how);
}

// The temporary files in a directory (names that begin with a dot and are
// not the program's own inputs).
std::vector<std::string> TEMPORARIES(const SCRATCHDIR& dir, const std::string& sub = "") {
    std::vector<std::string> temps;
    std::string path = dir.PATH() + (sub.empty() ? "" : "/" + sub);
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != ".." && n[0] == '.')
                temps.push_back(n);
        }
        closedir(d);
    }
    return temps;
}

// A module whose object differs with V (1 or 2) in size and bytes: every
// procedure prints another text, so that mixed bytes of two runs show.
std::string VARIANTSOURCE(bool withfailure) {
    std::string s;
    for (int p = 0; p < 60; ++p) {
        s += "PROC p" + std::to_string(p) + ":\r\n";
        s += "#if V == 1\r\n  PRINT \"one\", " + std::to_string(p) + "\r\n#else\r\n";
        s += "  PRINT \"two two two two two\", " + std::to_string(p) + ", " +
             std::to_string(p * 7) + "\r\n  PRINT \"more\"\r\n#endif\r\nENDP\r\n";
    }
    if (withfailure)
        s += "#ifdef FAIL\r\nPROC broken:\r\n  PRINT 1 +\r\nENDP\r\n#endif\r\n";
    return s;
}

// The object bytes of a run alone with `args`.
std::string ALONE(const SCRATCHDIR& dir, const std::vector<std::string>& args) {
    unlink((dir.PATH() + "/M.VEO").c_str());
    PROGRESULT r = RUNPROGRAM(ZIRIVEZ_BINARY, args, dir.PATH());
    EXPECT_EQ(r.STATUS, 0) << r.OUT;
    return dir.READ("M.VEO");
}

} // namespace

// Two runs of one source with different defines, at the same moment, leave
// the object of one of them, whole, every time.
TEST(ObjectFile, ConcurrentRunsLeaveOneWholeObject) {
    SCRATCHDIR dir;
    dir.WRITE("M.VEL", VARIANTSOURCE(false));
    const std::vector<std::string> one = {"m", "-dV=1"}, two = {"m", "-dV=2"};
    const std::string a = ALONE(dir, one), b = ALONE(dir, two);
    ASSERT_NE(a, b);
    ASSERT_FALSE(a.empty());
    unsigned seena = 0, seenb = 0;
    for (int round = 0; round < 100; ++round) {
        RUNNING x = START(one, dir.PATH());
        RUNNING y = START(two, dir.PATH());
        EXPECT_EQ(FINISH(x), 0);
        EXPECT_EQ(FINISH(y), 0);
        std::string got = dir.READ("M.VEO");
        bool whole = got == a || got == b;
        EXPECT_TRUE(whole) << "round " << round << ": " << got.size() << " bytes, neither result";
        seena += got == a;
        seenb += got == b;
        if (!whole)
            break;
    }
    EXPECT_EQ(seena + seenb, 100u);
    std::string msg;
    EXPECT_TRUE(VEDUMPVALIDATES(dir.PATH() + "/M.VEO", &msg)) << msg;
    EXPECT_EQ(TEMPORARIES(dir), std::vector<std::string>{});
}

// A run that fails after it opened its object file, while another run
// writes that object file meanwhile, leaves the other run's object alone;
// the failing run is held (stopped) while its object file is open, so that
// the other run's object is in place before the failure is reached.
TEST(ObjectFile, AFailingRunNeverRemovesAnotherRunsObject) {
    SCRATCHDIR dir;
    dir.WRITE("M.VEL", VARIANTSOURCE(true));
    const std::vector<std::string> good = {"m", "-dV=2"}, failing = {"m", "-dV=1", "-dFAIL"};
    const std::string want = ALONE(dir, good);
    const std::string old = ALONE(dir, {"m", "-dV=1"});
    unsigned held = 0;
    for (int round = 0; round < 30 && held < 5; ++round) {
        dir.WRITE("M.VEO", old); // the object that stood there when the failing run began
        RUNNING f = START(failing, dir.PATH());
        bool open = false;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        siginfo_t info{};
        while (!open && std::chrono::steady_clock::now() < until &&
               waitid(P_PID, static_cast<id_t>(f.PID), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0)
            open = !TEMPORARIES(dir).empty();
        kill(f.PID, SIGSTOP);
        bool stillopen = !TEMPORARIES(dir).empty();
        PROGRESULT g = RUNPROGRAM(ZIRIVEZ_BINARY, good, dir.PATH());
        EXPECT_EQ(g.STATUS, 0) << g.OUT;
        kill(f.PID, SIGCONT);
        EXPECT_NE(FINISH(f), 0);
        if (!stillopen)
            continue; // it ended before it could be held: no proof either way
        ++held;
        EXPECT_EQ(dir.READ("M.VEO"), want) << "round " << round;
        EXPECT_EQ(TEMPORARIES(dir), std::vector<std::string>{});
    }
    EXPECT_GT(held, 0u) << "the failing run was never held with its object file open";
    // Alone, the failing run removes the object it found.
    PROGRESULT r = RUNPROGRAM(ZIRIVEZ_BINARY, failing, dir.PATH());
    EXPECT_NE(r.STATUS, 0);
    EXPECT_FALSE(dir.EXISTS("M.VEO")) << r.OUT;
}

// A new object takes the name of the one before as a rename over it would:
// the name holds the new bytes with the old file's mode, another link to the
// old file and a reader that has it open keep the old bytes, and no
// temporary file stays beside it.
TEST(ObjectFile, ANewObjectTakesTheOldOnesName) {
    SCRATCHDIR dir;
    dir.WRITE("X.VEL", EXAMPLESOURCE("HELLO.VEL"));
    ASSERT_EQ(RUNPROGRAM(ZIRIVEZ_BINARY, {"x"}, dir.PATH()).STATUS, 0);
    const std::string object = dir.READ("X.VEO");
    dir.WRITE("X.VEO", "earlier object");
    const std::string obj = dir.PATH() + "/X.VEO", other = dir.PATH() + "/OTHER";
    ASSERT_EQ(chmod(obj.c_str(), 0640), 0);
    ASSERT_EQ(link(obj.c_str(), other.c_str()), 0);
    int reader = open(obj.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    PROGRESULT r = RUNPROGRAM(ZIRIVEZ_BINARY, {"x"}, dir.PATH());
    EXPECT_EQ(r.STATUS, 0) << r.OUT;
    EXPECT_EQ(dir.READ("X.VEO"), object);
    EXPECT_EQ(dir.READ("OTHER"), "earlier object");
    char held[32] = {};
    EXPECT_EQ(pread(reader, held, sizeof held - 1, 0), 14);
    EXPECT_STREQ(held, "earlier object");
    close(reader);
    struct stat st;
    ASSERT_EQ(stat(obj.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(TEMPORARIES(dir), std::vector<std::string>{});
}

// What a run leaves under the object file's name when one stood there before.
TEST(ObjectFile, WhatAnErrorLeavesOfAnExistingObject) {
    struct CASE {
        const char* WHAT;
        std::string SOURCE;
        bool KEPT; // the earlier object stays
    };
    const CASE cases[] = {
        {"error on the module's first line", "&\r\nPROC a:\r\nENDP\r\n", true},
        {"error in a later procedure", "PROC a:\r\nENDP\r\nPROC b:\r\n  PRINT 1 +\r\nENDP\r\n",
         false},
        {"error in the first procedure's body", "PROC a:\r\n  PRINT )\r\nENDP\r\n", false},
        {"source that cannot be loaded", "\"unended\r\nPROC a:\r\nENDP\r\n", true},
    };
    for (const CASE& c : cases) {
        SCRATCHDIR dir;
        dir.WRITE("X.VEL", c.SOURCE);
        dir.WRITE("X.VEO", "earlier object");
        PROGRESULT r = RUNPROGRAM(ZIRIVEZ_BINARY, {"x"}, dir.PATH());
        EXPECT_NE(r.OUT.find("Error "), std::string::npos) << c.WHAT << "\n" << r.OUT;
        if (c.KEPT) {
            EXPECT_EQ(dir.READ("X.VEO"), "earlier object") << c.WHAT;
        } else {
            EXPECT_FALSE(dir.EXISTS("X.VEO")) << c.WHAT;
        }
        EXPECT_EQ(TEMPORARIES(dir), std::vector<std::string>{}) << c.WHAT;
    }
}

// An object file that may not be written is refused, and stays as it was;
// as the super-user the run is made as an ordinary user, for whom the
// protection counts.
TEST(ObjectFile, AProtectedObjectIsRefusedAndUntouched) {
    SCRATCHDIR dir;
    dir.WRITE("X.VEL", EXAMPLESOURCE("HELLO.VEL"));
    dir.WRITE("X.VEO", "protected");
    const std::string obj = dir.PATH() + "/X.VEO";
    ASSERT_EQ(chmod(obj.c_str(), 0444), 0);
    uid_t as = 0;
    std::string program = ZIRIVEZ_BINARY;
    if (geteuid() == 0) { // root may write anything: the run is made as nobody
        as = NOBODY;
        ASSERT_EQ(chmod(dir.PATH().c_str(), 0777), 0);
        ASSERT_EQ(chmod((dir.PATH() + "/X.VEL").c_str(), 0644), 0);
        program = dir.COPYPROGRAM(ZIRIVEZ_BINARY, "BIN/zirivez");
    }
    RUNHOW how;
    how.ASUSER = as;
    const std::string out = RUNPROGRAM(program, {"x"}, dir.PATH(), how).OUT;
    EXPECT_NE(out.find("X.VEL 0: Access to file denied"), std::string::npos) << out;
    EXPECT_EQ(out.find("translated ok"), std::string::npos) << out;
    EXPECT_EQ(dir.READ("X.VEO"), "protected");
    struct stat st;
    ASSERT_EQ(stat(obj.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(TEMPORARIES(dir), std::vector<std::string>{});
}

// A symbolic link as the object file: the object goes to the link's target,
// made beside it, and the link stays a link; a failed run removes the target.
TEST(ObjectFile, ALinkedObjectReplacesItsTarget) {
    SCRATCHDIR dir;
    dir.WRITE("X.VEL", EXAMPLESOURCE("HELLO.VEL"));
    dir.WRITE("OUT/REAL.VEO", "old");
    ASSERT_EQ(chmod((dir.PATH() + "/OUT/REAL.VEO").c_str(), 0640), 0);
    ASSERT_EQ(symlink("OUT/REAL.VEO", (dir.PATH() + "/X.VEO").c_str()), 0);
    PROGRESULT r = RUNPROGRAM(ZIRIVEZ_BINARY, {"x"}, dir.PATH());
    EXPECT_EQ(r.STATUS, 0) << r.OUT;
    struct stat st;
    ASSERT_EQ(lstat((dir.PATH() + "/X.VEO").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat((dir.PATH() + "/OUT/REAL.VEO").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replacement keeps the permissions";
    std::string object = dir.READ("OUT/REAL.VEO");
    EXPECT_NE(object, "old");
    std::string msg;
    EXPECT_TRUE(VEDUMPVALIDATES(dir.PATH() + "/OUT/REAL.VEO", &msg)) << msg;
    EXPECT_EQ(TEMPORARIES(dir), std::vector<std::string>{});
    EXPECT_EQ(TEMPORARIES(dir, "OUT"), std::vector<std::string>{});

    dir.WRITE("X.VEL", "PROC a:\r\n  PRINT 1 +\r\nENDP\r\n");
    r = RUNPROGRAM(ZIRIVEZ_BINARY, {"x"}, dir.PATH());
    EXPECT_NE(r.STATUS, 0) << r.OUT;
    EXPECT_FALSE(dir.EXISTS("OUT/REAL.VEO"));
    EXPECT_EQ(lstat((dir.PATH() + "/X.VEO").c_str(), &st), 0) << "the link itself stays";
    EXPECT_EQ(TEMPORARIES(dir, "OUT"), std::vector<std::string>{});
}

// A batch over * never meets another run's temporary file, and the -p copy
// is written in place, whole up to where the preprocessor stopped.
TEST(ObjectFile, TemporaryFilesAreNoPartOfAListing) {
    SCRATCHDIR dir;
    dir.WRITE("A.VEL", EXAMPLESOURCE("HELLO.VEL"));
    dir.WRITE(".zvtmp.abcdef", "another run's object, half written");
    PROGRESULT r = RUNPROGRAM(ZIRIVEZ_BINARY, {"*"}, dir.PATH());
    EXPECT_EQ(r.STATUS, 0) << r.OUT;
    EXPECT_EQ(r.OUT.find("ZVTMP"), std::string::npos) << r.OUT;
    EXPECT_NE(r.OUT.find("A.VEL translated ok"), std::string::npos) << r.OUT;
}

// A wild-card batch in a directory that has only just been changed (sources
// written, old objects removed, as a script does before it runs the batch)
// finds each object file as the name rules say, one file at a time and side
// by side: an object that exists under a lower-case name is replaced under
// it, a new one gets the upper-case name, and a removed one is made anew.
TEST(ObjectFile, BatchesInAJustChangedDirectoryKeepTheNameRules) {
    constexpr int FILES = 60;
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(std::string("ZIRIVEZ_JOBS=") + jobs);
        SCRATCHDIR dir;
        for (int i = 0; i < FILES; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "F%02d.VEL", i);
            dir.WRITE(name, "PROC f:\r\n  PRINT " + std::to_string(i) + "\r\nENDP\r\n");
            std::snprintf(name, sizeof name, i % 3 == 0 ? "f%02d.veo" : "F%02d.VEO", i);
            if (i % 3 != 2)
                dir.WRITE(name, "old");
        }
        for (int i = 1; i < FILES; i += 3) {
            char name[16];
            std::snprintf(name, sizeof name, "/F%02d.VEO", i);
            ASSERT_EQ(unlink((dir.PATH() + name).c_str()), 0);
        }
        setenv("ZIRIVEZ_JOBS", jobs, 1);
        PROGRESULT r = RUNPROGRAM(ZIRIVEZ_BINARY, {"*"}, dir.PATH());
        unsetenv("ZIRIVEZ_JOBS");
        EXPECT_EQ(r.STATUS, 0) << r.OUT;
        std::vector<std::string> want;
        for (int i = 0; i < FILES; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "F%02d.VEL", i);
            want.emplace_back(name);
            std::snprintf(name, sizeof name, i % 3 == 0 ? "f%02d.veo" : "F%02d.VEO", i);
            want.emplace_back(name);
        }
        std::sort(want.begin(), want.end());
        EXPECT_EQ(dir.LIST(), want);
        for (int i = 0; i < FILES; i += 7) {
            char name[16];
            std::snprintf(name, sizeof name, i % 3 == 0 ? "f%02d.veo" : "F%02d.VEO", i);
            std::string msg;
            EXPECT_NE(dir.READ(name), "old") << name;
            EXPECT_TRUE(VEDUMPVALIDATES(dir.PATH() + "/" + name, &msg)) << name << msg;
        }
    }
}

// The working directory stands for itself: its components are not looked up
// in their parents, so neither a twin of it that differs only by case beside
// it nor a parent that cannot be listed changes where its files are found.
// What lies below it is looked up as ever, and a directory beside it whose
// name begins with its name is no part of it.
TEST(ObjectFile, TheWorkingDirectoryIsNotLookedUpInItsParents) {
    struct CASE {
        const char* WHAT;
        const char* CWD;
        const char* ARG; // a leading backslash: a full name from the scratch directory down
        const char* OBJECT;
    };
    const CASE cases[] = {
        {"a twin by case beside it", "twin/abc", "x", "twin/abc/X.VEO"},
        {"a parent that cannot be listed", "shut/abc", "x", "shut/abc/X.VEO"},
        {"a directory below it", "twin/abc", "\\TWIN\\ABC\\SUB\\X", "twin/abc/sub/X.VEO"},
        {"a directory beside it named after it", "twin/abc", "\\TWIN\\ABC2\\X", "twin/abc2/X.VEO"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.WHAT);
        SCRATCHDIR dir;
        for (const char* d :
             {"twin", "twin/abc", "twin/abc/sub", "twin/ABC", "twin/abc2", "shut", "shut/abc"})
            ASSERT_EQ(mkdir((dir.PATH() + "/" + d).c_str(), 0777), 0) << d;
        for (const char* f :
             {"twin/abc/X.VEL", "twin/abc/sub/X.VEL", "twin/abc2/X.VEL", "shut/abc/X.VEL"})
            dir.WRITE(f, EXAMPLESOURCE("HELLO.VEL"));
        // "shut" may be passed through but not listed; root lists anything,
        // so the runs are made as nobody then.
        RUNHOW how;
        std::string program = ZIRIVEZ_BINARY;
        if (geteuid() == 0) {
            how.ASUSER = NOBODY;
            program = dir.COPYPROGRAM(ZIRIVEZ_BINARY, "BIN/zirivez");
            for (const char* d :
                 {"", "/twin", "/twin/abc", "/twin/abc/sub", "/twin/abc2", "/shut/abc"})
                ASSERT_EQ(chmod((dir.PATH() + d).c_str(), 0777), 0) << d;
        }
        ASSERT_EQ(chmod((dir.PATH() + "/shut").c_str(), 0711), 0);
        std::string arg = c.ARG;
        if (arg[0] == '\\')
            arg = dir.DOSDIR().substr(std::strlen("LOC::")) + arg.substr(1);
        const std::string out = RUNPROGRAM(program, {arg}, dir.PATH() + "/" + c.CWD, how).OUT;
        EXPECT_NE(out.find("translated ok"), std::string::npos) << out;
        EXPECT_TRUE(dir.EXISTS(c.OBJECT)) << out;
        EXPECT_FALSE(dir.EXISTS("twin/ABC/X.VEO"));
        ASSERT_EQ(chmod((dir.PATH() + "/shut").c_str(), 0755), 0);
    }
}

// Sources and include files that are no regular files are refused at once,
// before any read: a FIFO without a writer, a directory, a device, a socket.
TEST(SourceFile, OnlyRegularFilesAreRead) {
    enum ODDKIND { FIFO, DIRECTORY, DEVICE, SOCKET };
    struct CASE {
        const char* WHAT;
        ODDKIND KIND;
        bool INCLUDED; // the include file is the odd one, not the source
    };
    const CASE cases[] = {
        {"FIFO source", FIFO, false},      {"directory source", DIRECTORY, false},
        {"device source", DEVICE, false},  {"socket source", SOCKET, false},
        {"FIFO include file", FIFO, true}, {"directory include file", DIRECTORY, true},
    };
    for (const CASE& c : cases) {
        SCRATCHDIR dir;
        std::string odd = dir.PATH() + (c.INCLUDED ? "/X.INC" : "/X.VEL");
        if (c.INCLUDED)
            dir.WRITE("X.VEL", "#include \"x.inc\"\r\nPROC a:\r\nENDP\r\n");
        switch (c.KIND) {
        case FIFO:
            ASSERT_EQ(mkfifo(odd.c_str(), 0644), 0);
            break;
        case DIRECTORY:
            ASSERT_EQ(mkdir(odd.c_str(), 0755), 0);
            break;
        case DEVICE:
            ASSERT_EQ(symlink("/dev/zero", odd.c_str()), 0);
            break;
        case SOCKET: {
            int s = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::strncpy(addr.sun_path, odd.c_str(), sizeof addr.sun_path - 1);
            ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
            close(s);
            break;
        }
        }
        auto began = std::chrono::steady_clock::now();
        PROGRESULT r = RUNTIMED({"x"}, dir.PATH());
        auto took = std::chrono::steady_clock::now() - began;
        EXPECT_GE(r.STATUS, 0) << c.WHAT << ": the run did not end\n" << r.OUT;
        EXPECT_NE(r.STATUS, 0) << c.WHAT << ": a file not translated fails the run";
        EXPECT_LT(took, std::chrono::seconds(4)) << c.WHAT;
        const char* report = c.INCLUDED ? "Couldn't open file" : "Access to file denied";
        EXPECT_NE(r.OUT.find(report), std::string::npos) << c.WHAT << "\n" << r.OUT;
        EXPECT_EQ(r.OUT.find("translated ok"), std::string::npos) << c.WHAT << "\n" << r.OUT;
        EXPECT_FALSE(dir.EXISTS("X.VEO")) << c.WHAT;
    }
}
