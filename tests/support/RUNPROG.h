// RUNPROG: running the built program in a scratch directory for end-to-end tests.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

struct PROGRESULT {
    std::string OUT; // everything written to standard output
    int STATUS;      // exit status, or -1 when the program did not exit normally
};

// A scratch directory below /tmp with a short path, removed on destruction.
class SCRATCHDIR {
  public:
    SCRATCHDIR();
    ~SCRATCHDIR();
    const std::string& PATH() const { return path; }
    // The directory as the program writes it in full names: LOC::C:\TMP\ZV....\ .
    std::string DOSDIR() const;
    void WRITE(const std::string& name, const std::string& bytes) const;
    std::string READ(const std::string& name) const;
    bool EXISTS(const std::string& name) const;
    std::vector<std::string> LIST() const; // entries in byte order
    // A copy of the host file `program` as `name` here, executable by every
    // user: what runs as another user must not depend on where the build
    // tree lives (a clone below a 0700 home). Returns its path.
    std::string COPYPROGRAM(const std::string& program, const std::string& name) const;

  private:
    std::string path;
};

// How a run is made, beyond its program, arguments and directory.
struct RUNHOW {
    unsigned SECONDS = 0; // not 0: a run still going after that long is ended by SIGALRM
    uid_t ASUSER = 0;     // not 0: the run is made as that user (and the group of that number)
    int ERRFD = -1;       // not -1: standard error goes to this descriptor
};

// Runs `program` with `args` in directory `cwd`, capturing standard output
// (started as EXECPROGRAM starts it).
PROGRESULT RUNPROGRAM(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd, const RUNHOW& how = {});

// Replaces this (child) process by `program` with `args`: a Windows program
// (NAME.exe) runs through wine, a cross-built one through its emulator.
// Returns only when the program cannot be started.
void EXECPROGRAM(const std::string& program, const std::vector<std::string>& args);

// The words that start `program` as EXECPROGRAM starts it: the runner, if
// any, and the program.
std::vector<std::string> PROGRAMWORDS(const std::string& program);

// The same as the start of a shell command, each word quoted.
std::string PROGRAMCOMMAND(const std::string& program);

// The program under test: ZIRIVEZ_TEST_PROGRAM when set (the Windows build's
// zirivez.exe, say), else the program of this build.
std::string TESTEDPROGRAM();

// The bytes of a bundled example, examples/<name> of the source tree.
std::string EXAMPLESOURCE(const std::string& name);

// Joins lines, each ended by CR LF.
std::string CRLF(const std::vector<std::string>& lines);
