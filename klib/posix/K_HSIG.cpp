// K_HSIG: interrupted runs on a POSIX host: the handlers of SIGINT, SIGTERM
// and SIGHUP, and what they need to know (temporary files, workers).
#include "K_HSIG.h"

#include "K_HPROC.h"

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> HANDLED = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t TEMPSLOTS = 16; // replacements open at once are fewer
constexpr std::size_t MOSTWORKERS = 1000;

// Everything the handler reads: plain arrays and flags, changed only while
// the signals are held, so it is whole whenever a handler runs.
struct SIGSTATE {
    std::array<std::array<char, PATH_MAX>, TEMPSLOTS> TEMPS{};
    std::array<volatile sig_atomic_t, TEMPSLOTS> USED{};
    std::array<pid_t, MOSTWORKERS> WORKERS{};
    volatile sig_atomic_t NWORKERS = 0;
    int HELD = 0;      // HOLD calls not yet released
    sigset_t BEFORE{}; // the mask the outermost HOLD replaced
};
SIGSTATE SIGS;

sigset_t HANDLEDSET() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : HANDLED)
        sigaddset(&set, sig);
    return set;
}

// Only async-signal-safe calls: unlink, kill, waitpid, sigaction,
// sigprocmask and raise.
void ONSIGNAL(int sig) {
    for (std::size_t i = 0; i < TEMPSLOTS; ++i)
        if (SIGS.USED[i] != 0)
            unlink(SIGS.TEMPS[i].data());
    int workers = SIGS.NWORKERS;
    for (int i = 0; i < workers; ++i)
        kill(SIGS.WORKERS[static_cast<std::size_t>(i)], sig);
    for (int i = 0; i < workers; ++i)
        while (waitpid(SIGS.WORKERS[static_cast<std::size_t>(i)], nullptr, 0) < 0 &&
               errno == EINTR) {
        }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    sigprocmask(SIG_UNBLOCK, &one, nullptr);
    raise(sig);
    _exit(128 + sig); // only if the default action let the process live
}

} // namespace

void K_HINTERRUPTS() {
    struct sigaction act {};
    act.sa_handler = ONSIGNAL;
    act.sa_mask = HANDLEDSET(); // one handler at a time
    for (int sig : HANDLED) {
        struct sigaction old {};
        // A signal ignored when the program started (nohup, a background
        // job of a shell without job control) stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        sigaction(sig, &act, nullptr);
    }
}

namespace K_HSIG {

void HOLD() {
    if (SIGS.HELD++ == 0) {
        sigset_t set = HANDLEDSET();
        sigprocmask(SIG_BLOCK, &set, &SIGS.BEFORE);
    }
}

void RELEASE() {
    if (SIGS.HELD > 0 && --SIGS.HELD == 0)
        sigprocmask(SIG_SETMASK, &SIGS.BEFORE, nullptr);
}

int RECORD(const char* path) {
    for (std::size_t i = 0; i < TEMPSLOTS; ++i) {
        if (SIGS.USED[i] != 0)
            continue;
        std::array<char, PATH_MAX>& slot = SIGS.TEMPS[i];
        std::size_t at = 0;
        if (path[0] != '/') {
            if (getcwd(slot.data(), slot.size()) == nullptr)
                return -1;
            at = std::strlen(slot.data());
            slot[at++] = '/';
        }
        std::size_t n = std::strlen(path);
        if (at + n >= slot.size())
            return -1;
        std::memcpy(slot.data() + at, path, n + 1);
        SIGS.USED[i] = 1;
        return static_cast<int>(i);
    }
    return -1;
}

void FORGET(int slot) {
    if (slot >= 0 && static_cast<std::size_t>(slot) < TEMPSLOTS)
        SIGS.USED[static_cast<std::size_t>(slot)] = 0;
}

void WORKERSTARTED(pid_t pid) {
    HOLD();
    int n = SIGS.NWORKERS;
    if (static_cast<std::size_t>(n) < MOSTWORKERS) {
        SIGS.WORKERS[static_cast<std::size_t>(n)] = pid;
        SIGS.NWORKERS = n + 1;
    }
    RELEASE();
}

void NOWORKERS() {
    SIGS.NWORKERS = 0;
}

} // namespace K_HSIG
