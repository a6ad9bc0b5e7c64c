// VEDUMPCHECK: running build/vedump on object files.
#include "VEDUMPCHECK.h"
#include "RUNPROG.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#if !defined(VEDUMP_BINARY) && defined(ZIRIVEZ_BUILD_DIR)
#define VEDUMP_BINARY ZIRIVEZ_BUILD_DIR "/vedump"
#elif !defined(VEDUMP_BINARY)
#define VEDUMP_BINARY ""
#endif

VEDUMPRESULT VEDUMPRUN(const std::vector<std::string>& args, const std::string& cwd) {
    VEDUMPRESULT result{"", "", -1};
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
    std::ifstream in(errname, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    result.ERR = s.str();
    std::remove(errname);
    return result;
}

bool VEDUMPVALIDATES(const std::string& path, std::string* msg) {
    if (*VEDUMP_BINARY == '\0') {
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
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        std::size_t nl = out.rfind('\n');
        *msg = (nl == std::string::npos ? out : out.substr(nl + 1)) + r.ERR;
        if (r.STATUS != 1)
            *msg += " (exit status " + std::to_string(r.STATUS) + ")";
    }
    return false;
}
