// VEDUMPCHECK: running build/vedump on object files.
#include "VEDUMPCHECK.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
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
    int fds[2];
    if (errfd < 0 || pipe(fds) != 0) {
        result.ERR = "cannot run vedump";
        return result;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(errfd, 2);
        close(fds[0]);
        close(fds[1]);
        if (chdir(cwd.c_str()) != 0)
            _exit(127);
        alarm(60); // a run that hangs is killed and fails its test
        std::vector<char*> argv{const_cast<char*>(VEDUMP_BINARY)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(VEDUMP_BINARY, argv.data());
        _exit(127);
    }
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        result.OUT.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.STATUS = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
