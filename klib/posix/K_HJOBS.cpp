// K_HJOBS: batch jobs in forked worker processes on a POSIX host.
//
// The workers take job numbers from a counter in memory shared with the
// parent, and run each job from its data, which they share with the parent
// as it was when they were forked. A worker holds the console text of its current job in memory
// and, when the job is done, sends it to the parent through its own pipe as one record: the job
// number, what became of the job, its result and the text. The parent collects every pipe and shows
// the texts in job order.
#include "K_JOBS.h"

#include "K_HFILE.h"
#include "K_HPROC.h"
#include "K_HSIG.h"
#include "K_PRINTF.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

void (*K_HCONCAPTURE)(const char* text, std::size_t length) = nullptr;
void (*K_HEXITHOOK)(int status) = nullptr;

namespace {
int LIMIT = 1;
constexpr int MOSTWORKERS = 64;
K_JOBRUNNER RUNNER = nullptr;

// What a record says of its job.
enum : std::int32_t { JOBSTARTED = 0, JOBDONE = 1, JOBENDEDPROCESS = 2 };

struct RECORDHEAD {
    std::int32_t JOB;
    std::int32_t KIND;
    std::int32_t VALUE; // the job's result, or the status the process ended with
    std::uint32_t LENGTH;
};

// Shared by the parent and every worker.
struct SHARED {
    std::atomic<int> NEXT; // the next job to take
    std::atomic<int> STOP; // take no more jobs (a job ended the process)
};

// The worker's side.
struct WORKER {
    int PIPE = -1;
    int JOB = -1;
    std::vector<char> TEXT;
};
WORKER* THISWORKER = nullptr;

bool writeall(int fd, const void* data, std::size_t length) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = write(fd, p, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

void CAPTURE(const char* text, std::size_t length) {
    THISWORKER->TEXT.insert(THISWORKER->TEXT.end(), text, text + length);
}

void SENDRECORD(std::int32_t kind, std::int32_t value) {
    WORKER& w = *THISWORKER;
    RECORDHEAD head{w.JOB, kind, value, static_cast<std::uint32_t>(w.TEXT.size())};
    if (!writeall(w.PIPE, &head, sizeof head) || !writeall(w.PIPE, w.TEXT.data(), w.TEXT.size()))
        _exit(1); // the parent is gone: nobody is left to show anything to
    w.TEXT.clear();
}

// A job ended the process: its text goes to the parent, which ends too.
[[noreturn]] void ENDINJOB(int status) {
    SENDRECORD(JOBENDEDPROCESS, status);
    _exit(0);
}

[[noreturn]] void WORKERLOOP(SHARED* shared, int count, const K_JOB* jobs, int pipe) {
    static WORKER w;
    w.PIPE = pipe;
    THISWORKER = &w;
    K_HCONCAPTURE = CAPTURE;
    K_HEXITHOOK = ENDINJOB;
    while (shared->STOP.load() == 0) {
        int index = shared->NEXT.fetch_add(1);
        if (index >= count)
            break;
        w.JOB = index;
        SENDRECORD(JOBSTARTED, 0);
        int result = RUNNER(jobs[index].DATA, jobs[index].LENGTH);
        SENDRECORD(JOBDONE, result);
    }
    _exit(0);
}

// The parent's view of one job.
struct JOBSTATE {
    bool DONE = false;
    bool ENDED = false; // the job ended the process
    int VALUE = 0;
    std::vector<char> TEXT;
};

// The parent's view of one worker: its pipe and the bytes not yet parsed.
struct CHANNEL {
    pid_t PID = -1;
    int FD = -1;
    int CURRENT = -1; // the job it is doing, -1 between jobs
    std::vector<char> IN;
};

// Takes every whole record out of the channel's bytes.
void PARSE(CHANNEL& c, std::vector<JOBSTATE>& jobs) {
    std::size_t at = 0;
    while (c.IN.size() - at >= sizeof(RECORDHEAD)) {
        RECORDHEAD head;
        std::memcpy(&head, c.IN.data() + at, sizeof head);
        if (c.IN.size() - at - sizeof head < head.LENGTH)
            break;
        const char* text = c.IN.data() + at + sizeof head;
        if (head.JOB >= 0 && static_cast<std::size_t>(head.JOB) < jobs.size()) {
            JOBSTATE& j = jobs[static_cast<std::size_t>(head.JOB)];
            c.CURRENT = head.JOB;
            j.TEXT.insert(j.TEXT.end(), text, text + head.LENGTH);
            if (head.KIND == JOBDONE || head.KIND == JOBENDEDPROCESS) {
                c.CURRENT = -1;
                j.DONE = true;
                j.ENDED = head.KIND == JOBENDEDPROCESS;
                j.VALUE = head.VALUE;
            }
        }
        at += sizeof head + head.LENGTH;
    }
    c.IN.erase(c.IN.begin(), c.IN.begin() + static_cast<std::ptrdiff_t>(at));
}

void SHOW(const std::vector<char>& text) {
    if (!text.empty())
        K_HCONWRITE(text.data(), text.size(), false);
}

// Forks up to `want` workers, each with a pipe to the parent.
std::vector<CHANNEL> STARTWORKERS(int want, SHARED* shared, int count, const K_JOB* jobs) {
    std::vector<CHANNEL> channels;
    for (int i = 0; i < want; ++i) {
        int fds[2];
        if (pipe(fds) != 0)
            break;
        // An interrupt waits until the new worker is known, so that it is
        // passed on to every worker there is.
        K_HSIG::HOLD();
        pid_t pid = fork();
        if (pid < 0) {
            K_HSIG::RELEASE();
            close(fds[0]);
            close(fds[1]);
            break;
        }
        if (pid == 0) {
            K_HSIG::NOWORKERS();
            K_HSIG::RELEASE();
            close(fds[0]);
            for (CHANNEL& c : channels)
                close(c.FD);
            WORKERLOOP(shared, count, jobs, fds[1]);
        }
        K_HSIG::WORKERSTARTED(pid);
        K_HSIG::RELEASE();
        close(fds[1]);
        channels.push_back(CHANNEL{pid, fds[0], -1, {}});
    }
    return channels;
}

// What the parent knows of the batch while it runs.
struct BATCHSTATE {
    std::vector<JOBSTATE> JOBS;
    std::size_t SHOWN = 0; // jobs whose text is out
    int ENDSTATUS = -1;    // a job ended the process with this status
};

// Takes what channel `c` has to say; false when it has closed.
bool READCHANNEL(CHANNEL& c, SHARED* shared, BATCHSTATE& b) {
    char buffer[65536];
    ssize_t n = read(c.FD, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
        return true;
    if (n <= 0) {
        // A worker gone in the middle of a job: no later job starts.
        if (c.CURRENT >= 0)
            shared->STOP.store(1);
        close(c.FD);
        c.FD = -1;
        return false;
    }
    c.IN.insert(c.IN.end(), buffer, buffer + n);
    PARSE(c, b.JOBS);
    return true;
}

// Shows every job whose turn has come, up to one that ended the process.
void SHOWDONE(SHARED* shared, BATCHSTATE& b, int* status) {
    while (b.ENDSTATUS < 0 && b.SHOWN < b.JOBS.size() && b.JOBS[b.SHOWN].DONE) {
        JOBSTATE& j = b.JOBS[b.SHOWN];
        SHOW(j.TEXT);
        if (j.ENDED) {
            b.ENDSTATUS = j.VALUE;
            shared->STOP.store(1);
        } else {
            *status |= j.VALUE;
        }
        std::vector<char>().swap(j.TEXT);
        ++b.SHOWN;
    }
}

// Collects every pipe until all have closed (or polling fails).
void COLLECT(std::vector<CHANNEL>& channels, SHARED* shared, BATCHSTATE& b, int* status) {
    std::size_t open = channels.size();
    // One poll entry a channel, in the same order; a closed one is skipped
    // by its negative descriptor.
    std::vector<pollfd> polls(channels.size());
    while (open > 0) {
        for (std::size_t i = 0; i < channels.size(); ++i)
            polls[i] = pollfd{channels[i].FD, POLLIN, 0};
        if (poll(polls.data(), polls.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (std::size_t i = 0; i < channels.size(); ++i)
            if (channels[i].FD >= 0 && polls[i].revents != 0 &&
                !READCHANNEL(channels[i], shared, b))
                --open;
        SHOWDONE(shared, b, status);
    }
}

// Waits for every worker; gives the signal that killed the first one that
// died of one (0 when none did).
int WAITWORKERS(std::vector<CHANNEL>& channels) {
    int killedby = 0;
    for (CHANNEL& c : channels) {
        if (c.FD >= 0) // only when polling failed: a worker still writing must not wait for it
            close(c.FD);
        int ws = 0;
        while (waitpid(c.PID, &ws, 0) < 0 && errno == EINTR) {
        }
        if (WIFSIGNALED(ws) && killedby == 0)
            killedby = WTERMSIG(ws);
    }
    return killedby;
}
} // namespace

void K_JOBSERVE(K_JOBRUNNER run) {
    RUNNER = run; // a POSIX worker is forked: it never starts afresh
}

void K_JOBSLIMIT(int workers) {
    LIMIT = workers < 1 ? 1 : workers > MOSTWORKERS ? MOSTWORKERS : workers;
}

int K_JOBSWORKERS(int count) {
    return count < LIMIT ? count : LIMIT;
}

int K_JOBSRUN(int count, const K_JOB* jobs, int* status) {
    int want = K_JOBSWORKERS(count);
    if (want < 2 || RUNNER == nullptr)
        return -1;
    void* map =
        mmap(nullptr, sizeof(SHARED), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED)
        return -1;
    auto* shared = new (map) SHARED{};
    K_HBATCHBEGIN(); // the workers share their directory changes
    std::vector<CHANNEL> channels = STARTWORKERS(want, shared, count, jobs);
    if (channels.empty()) {
        K_HBATCHEND();
        munmap(map, sizeof(SHARED));
        return -1;
    }
    BATCHSTATE b;
    b.JOBS.resize(static_cast<std::size_t>(count));
    COLLECT(channels, shared, b, status);
    int killedby = WAITWORKERS(channels);
    K_HSIG::NOWORKERS();
    K_HBATCHEND();
    munmap(map, sizeof(SHARED));
    if (b.ENDSTATUS >= 0)
        K_HEXIT(b.ENDSTATUS);
    if (b.SHOWN < b.JOBS.size()) {
        // A worker died inside job `shown`: what it had said is lost with it,
        // and the program ends as that job ended it.
        SHOW(b.JOBS[b.SHOWN].TEXT);
        signal(killedby != 0 ? killedby : SIGABRT, SIG_DFL);
        raise(killedby != 0 ? killedby : SIGABRT);
        K_HEXIT(1);
    }
    return 0;
}
