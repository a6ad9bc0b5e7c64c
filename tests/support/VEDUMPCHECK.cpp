// VEDUMPCHECK: running build/vedump on object files.
#include "VEDUMPCHECK.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#ifdef _WIN32
#include <windows.h>
#undef OUT // an annotation of windows.h, and a field of the results here
#else
#include "RUNPROG.h"
#include <unistd.h>
#endif

#if !defined(VEDUMP_BINARY) && defined(ZIRIVEZ_BUILD_DIR)
// The literals on both sides join into one path, so ZIRIVEZ_BUILD_DIR has to be a quoted string. A
// VEDUMP_BINARY given from outside takes precedence over this one.
#define VEDUMP_BINARY ZIRIVEZ_BUILD_DIR "/vedump"
#elif !defined(VEDUMP_BINARY)
// An empty name means there is no dumper; VEDUMPVALIDATES tests for it before it runs anything.
#define VEDUMP_BINARY ""
#endif

namespace {
// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string READWHOLE(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace

#ifdef _WIN32
// The Windows build's vedump.exe stands beside the test program; its
// outputs are gathered in files.
std::string VEDUMPPROGRAM() {
    char self[MAX_PATH + 1];
    DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
    std::string path(self, n);
    // Without a separator find_last_of gives npos, and npos + 1 is 0, which leaves the bare name.
    // C:\b\t.exe gives C:\b\vedump.exe.
    return path.substr(0, path.find_last_of("\\/") + 1) + "vedump.exe";
}

// A file the started program writes one of its outputs to.
HANDLE OUTPUTFILE(const std::string& name) {
    // TRUE makes the handle inheritable; without it the child could not write to the file.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

VEDUMPRESULT VEDUMPRUN(const std::vector<std::string>& args, const std::string& cwd) {
    VEDUMPRESULT result{"", "", -1};
    char temp[MAX_PATH + 1];
    if (GetTempPathA(sizeof temp, temp) == 0)
        return result;
    // The process id keeps test programs running at the same time apart. Runs within one process
    // reuse the names, which CREATE_ALWAYS empties.
    std::string base = std::string(temp) + "zvdump" + std::to_string(GetCurrentProcessId());
    std::string out = base + ".out", err = base + ".err";
    std::string command = "\"" + VEDUMPPROGRAM() + "\"";
    for (const auto& a : args)
        command += " \"" + a + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = OUTPUTFILE(out);
    si.hStdError = OUTPUTFILE(err);
    PROCESS_INFORMATION pi{};
    bool started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  cwd.c_str(), &si, &pi);
    CloseHandle(si.hStdOutput);
    CloseHandle(si.hStdError);
    if (started) {
        // The outputs are read only after the child has ended, so they are complete.
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(pi.hProcess, &code))
            result.STATUS = static_cast<int>(code);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    } else {
        // STATUS stays -1 here, and the += below keeps this text in front of whatever the error
        // file holds.
        result.ERR = "cannot run vedump";
    }
    result.OUT = READWHOLE(out);
    result.ERR += READWHOLE(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return result;
}
#else
std::string VEDUMPPROGRAM() {
    return VEDUMP_BINARY;
}

VEDUMPRESULT VEDUMPRUN(const std::vector<std::string>& args, const std::string& cwd) {
    VEDUMPRESULT result{"", "", -1};
    // A writable array, because mkstemp puts the name it chose in place of the X's.
    char errname[] = "/tmp/zvdumpXXXXXX";
    int errfd = mkstemp(errname);
    if (errfd < 0) {
        result.ERR = "cannot run vedump";
        return result;
    }
    RUNHOW how;
    how.SECONDS = 60; // a run that hangs is killed and fails its test
    how.ERRFD = errfd;
    PROGRESULT r = RUNPROGRAM(VEDUMP_BINARY, args, cwd, how);
    result.OUT = r.OUT;
    result.STATUS = r.STATUS;
    close(errfd);
    // Read by name through a new stream, which starts at the first byte wherever the writes left
    // errfd.
    result.ERR = READWHOLE(errname);
    std::remove(errname);
    return result;
}
#endif

// On success `msg` is left untouched.
bool VEDUMPVALIDATES(const std::string& path, std::string* msg) {
    if (VEDUMPPROGRAM().empty()) {
        if (msg)
            *msg = "vedump is not built";
        return false;
    }
    VEDUMPRESULT r = VEDUMPRUN({path}, ".");
    if (r.STATUS == 0)
        return true;
    if (msg) {
        // The message is the listing's last line.
        std::string out = r.OUT;
        // The newlines at the end go first, or rfind would find the last of them and the message
        // would be empty: "a\nb\n" gives "b".
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        std::size_t nl = out.rfind('\n');
        *msg = (nl == std::string::npos ? out : out.substr(nl + 1)) + r.ERR;
        // Status 1 is reported by the message alone; another one is added to it, as in " (exit
        // status -1)".
        if (r.STATUS != 1)
            *msg += " (exit status " + std::to_string(r.STATUS) + ")";
    }
    return false;
}
