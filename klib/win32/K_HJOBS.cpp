// K_HJOBS: batch jobs in worker processes on the Windows host.
//
// A worker is the same program started afresh with the same command line and
// ZIRIVEZ_JOBWORKER in its environment; it comes to K_JOBSERVE as the parent
// came to its batch, set up the same way. Its standard input and output are
// pipes to the parent. The parent hands it one job at a time as one record
// (the job number, its data); the worker runs the job from the data, holding
// its console text, and answers with one record: the job number, what became
// of the job, its result and the text. One thread of the parent talks to each
// worker, taking the next job number from a shared counter; the parent shows
// the texts in job order.
#include "K_JOBS.h"

#include "K_HPROC.h"
#include "K_PRINTF.h"
#include "win32/K_HJOBS.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

void (*K_HCONCAPTURE)(const char* text, std::size_t length) = nullptr;
void (*K_HEXITHOOK)(int status) = nullptr;

namespace {
int LIMIT = 1;
constexpr int MOSTWORKERS = 64;
constexpr DWORD WORKERWAIT = 5000; // milliseconds an interrupt waits for the workers
const wchar_t WORKERVAR[] = L"ZIRIVEZ_JOBWORKER";

// What a worker's record says of its job.
enum : std::int32_t { JOBDONE = 1, JOBENDEDPROCESS = 2 };

struct JOBHEAD { // parent to worker
    std::int32_t JOB;
    std::uint32_t LENGTH;
};
struct RECORDHEAD { // worker to parent
    std::int32_t JOB;
    std::int32_t KIND;
    std::int32_t VALUE; // the job's result, or the status the process ended with
    std::uint32_t LENGTH;
};

bool WRITEALL(HANDLE h, const void* data, std::size_t length) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        DWORD n = 0;
        if (!WriteFile(h, p, static_cast<DWORD>(length), &n, nullptr) || n == 0)
            return false;
        p += n;
        length -= n;
    }
    return true;
}

bool READALL(HANDLE h, void* data, std::size_t length) {
    char* p = static_cast<char*>(data);
    while (length > 0) {
        DWORD n = 0;
        if (!ReadFile(h, p, static_cast<DWORD>(length), &n, nullptr) || n == 0)
            return false;
        p += n;
        length -= n;
    }
    return true;
}

// ---- the worker's side.
struct WORKER {
    HANDLE INPUT = nullptr;
    HANDLE OUTPUT = nullptr;
    std::int32_t JOB = -1;
    std::vector<char> TEXT;
};
WORKER THISWORKER;

void CAPTURE(const char* text, std::size_t length) {
    THISWORKER.TEXT.insert(THISWORKER.TEXT.end(), text, text + length);
}

void SENDRECORD(std::int32_t kind, std::int32_t value) {
    WORKER& w = THISWORKER;
    RECORDHEAD head{w.JOB, kind, value, static_cast<std::uint32_t>(w.TEXT.size())};
    if (!WRITEALL(w.OUTPUT, &head, sizeof head) ||
        !WRITEALL(w.OUTPUT, w.TEXT.data(), w.TEXT.size()))
        std::_Exit(1); // the parent is gone: nobody is left to show anything to
    w.TEXT.clear();
}

// A job ended the process: its text goes to the parent, which ends too.
void ENDINJOB(int status) {
    SENDRECORD(JOBENDEDPROCESS, status);
    std::_Exit(0);
}

[[noreturn]] void WORKERLOOP(K_JOBRUNNER run) {
    WORKER& w = THISWORKER;
    std::vector<char> data;
    for (JOBHEAD head; READALL(w.INPUT, &head, sizeof head);) {
        data.assign(head.LENGTH, 0);
        if (!READALL(w.INPUT, data.data(), data.size()))
            break;
        w.JOB = head.JOB;
        w.TEXT.clear(); // what set-up said is the parent's, already shown
        int result = run(data.data(), head.LENGTH);
        SENDRECORD(JOBDONE, result);
    }
    std::_Exit(0);
}

// A worker has the mark in its environment and pipes for its standard input
// and output; the mark goes at once, so that nothing the worker starts
// inherits it.
bool ISWORKER() {
    if (GetEnvironmentVariableW(WORKERVAR, nullptr, 0) == 0)
        return false;
    SetEnvironmentVariableW(WORKERVAR, nullptr);
    return GetFileType(GetStdHandle(STD_INPUT_HANDLE)) == FILE_TYPE_PIPE &&
           GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_PIPE;
}

// ---- the parent's side.
K_JOBRUNNER RUNNER = nullptr;

struct JOBSTATE {
    bool DONE = false;
    bool ENDED = false; // the job ended the process
    int VALUE = 0;
    int WORKER = -1; // the worker that had it
    std::vector<char> TEXT;
};

struct CHILD {
    HANDLE PROCESS = nullptr;
    HANDLE TOCHILD = nullptr;
    HANDLE FROMCHILD = nullptr;
};

struct BATCHSTATE {
    const K_JOB* JOBS;
    std::vector<JOBSTATE> STATES;
    std::atomic<int> NEXT{0};
    std::atomic<int> STOP{0};
    std::mutex LOCK;
    std::condition_variable CHANGED;
    int RUNNING = 0; // threads still talking to a worker
};

// A pipe whose `childend` the next worker inherits; the other end is the parent's.
bool MAKEPIPE(HANDLE* read, HANDLE* write, bool childreads) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    if (!CreatePipe(read, write, &sa, 0))
        return false;
    SetHandleInformation(childreads ? *write : *read, HANDLE_FLAG_INHERIT, 0);
    return true;
}

// Starts one worker: this program with this command line and the worker mark.
bool STARTCHILD(CHILD* c) {
    HANDLE childin = nullptr, childout = nullptr;
    if (!MAKEPIPE(&childin, &c->TOCHILD, true))
        return false;
    if (!MAKEPIPE(&c->FROMCHILD, &childout, false)) {
        CloseHandle(childin);
        CloseHandle(c->TOCHILD);
        return false;
    }
    wchar_t program[MAX_PATH + 1];
    DWORD n = GetModuleFileNameW(nullptr, program, MAX_PATH + 1);
    std::wstring command = GetCommandLineW();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = childin;
    si.hStdOutput = childout;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    bool started = n > 0 && n <= MAX_PATH &&
                   CreateProcessW(program, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  nullptr, &si, &pi);
    CloseHandle(childin);
    CloseHandle(childout);
    if (!started) {
        CloseHandle(c->TOCHILD);
        CloseHandle(c->FROMCHILD);
        return false;
    }
    CloseHandle(pi.hThread);
    c->PROCESS = pi.hProcess;
    return true;
}

// The workers running now, for an interrupt to wait for.
struct RUNNINGSTATE {
    std::mutex LOCK;
    std::vector<HANDLE> PROCESSES;
};
RUNNINGSTATE RUNNING;

void WORKERGONE(HANDLE process) {
    std::lock_guard<std::mutex> hold(RUNNING.LOCK);
    std::erase(RUNNING.PROCESSES, process);
}

std::vector<CHILD> STARTCHILDREN(int want) {
    std::vector<CHILD> children;
    SetEnvironmentVariableW(WORKERVAR, L"1");
    for (int i = 0; i < want; ++i) {
        CHILD c;
        if (!STARTCHILD(&c))
            break;
        children.push_back(c);
        std::lock_guard<std::mutex> hold(RUNNING.LOCK);
        RUNNING.PROCESSES.push_back(c.PROCESS);
    }
    SetEnvironmentVariableW(WORKERVAR, nullptr);
    return children;
}

// Hands job `index` to a worker and takes its answer; false when the worker
// is gone.
bool DOJOB(const CHILD& c, int index, int worker, BATCHSTATE& b) {
    const K_JOB& job = b.JOBS[index];
    JOBHEAD head{index, job.LENGTH};
    RECORDHEAD answer{};
    std::vector<char> text;
    bool answered = WRITEALL(c.TOCHILD, &head, sizeof head) &&
                    WRITEALL(c.TOCHILD, job.DATA, job.LENGTH) &&
                    READALL(c.FROMCHILD, &answer, sizeof answer) && answer.JOB == index;
    if (answered) {
        text.resize(answer.LENGTH);
        answered = READALL(c.FROMCHILD, text.data(), text.size());
    }
    std::lock_guard<std::mutex> hold(b.LOCK);
    JOBSTATE& j = b.STATES[static_cast<std::size_t>(index)];
    j.WORKER = worker;
    if (!answered) {
        b.STOP.store(1); // a worker gone in the middle of a job: no later job starts
        return false;
    }
    j.DONE = true;
    j.ENDED = answer.KIND == JOBENDEDPROCESS;
    j.VALUE = answer.VALUE;
    j.TEXT = std::move(text);
    b.CHANGED.notify_all();
    return !j.ENDED;
}

// One thread of the parent a worker: jobs until none is left.
void TALKTO(const CHILD& c, int worker, int count, BATCHSTATE& b) {
    while (b.STOP.load() == 0) {
        int index = b.NEXT.fetch_add(1);
        if (index >= count || !DOJOB(c, index, worker, b))
            break;
    }
    CloseHandle(c.TOCHILD); // the worker reads the end and ends
    std::lock_guard<std::mutex> hold(b.LOCK);
    --b.RUNNING;
    b.CHANGED.notify_all();
}

void SHOW(const std::vector<char>& text) {
    if (!text.empty())
        K_HCONWRITE(text.data(), text.size(), false);
}

// Shows the jobs in order as they are done, until every thread is through.
// Gives the status a job ended the process with, or -1.
int SHOWINORDER(BATCHSTATE& b, std::size_t* shown, int* status) {
    std::unique_lock<std::mutex> hold(b.LOCK);
    int endstatus = -1;
    for (;;) {
        while (endstatus < 0 && *shown < b.STATES.size() && b.STATES[*shown].DONE) {
            JOBSTATE& j = b.STATES[*shown];
            SHOW(j.TEXT);
            if (j.ENDED) {
                endstatus = j.VALUE;
                b.STOP.store(1);
            } else {
                *status |= j.VALUE;
            }
            std::vector<char>().swap(j.TEXT);
            ++*shown;
        }
        if (b.RUNNING == 0)
            return endstatus;
        b.CHANGED.wait(hold);
    }
}

// Waits for every worker; gives the exit status of worker `which`.
DWORD WAITCHILDREN(std::vector<CHILD>& children, int which) {
    DWORD code = 1;
    for (std::size_t i = 0; i < children.size(); ++i) {
        CHILD& c = children[i];
        CloseHandle(c.FROMCHILD);
        WaitForSingleObject(c.PROCESS, INFINITE);
        DWORD ended = 1;
        if (static_cast<int>(i) == which && GetExitCodeProcess(c.PROCESS, &ended))
            code = ended;
        WORKERGONE(c.PROCESS);
        CloseHandle(c.PROCESS);
    }
    return code;
}
} // namespace

void K_HJOBSWAIT() {
    std::lock_guard<std::mutex> hold(RUNNING.LOCK);
    std::vector<HANDLE>& p = RUNNING.PROCESSES;
    for (std::size_t at = 0; at < p.size(); at += MAXIMUM_WAIT_OBJECTS)
        WaitForMultipleObjects(
            static_cast<DWORD>(std::min<std::size_t>(p.size() - at, MAXIMUM_WAIT_OBJECTS)),
            p.data() + at, TRUE, WORKERWAIT);
}

void K_HJOBSTART() {
    if (!ISWORKER())
        return;
    THISWORKER.INPUT = GetStdHandle(STD_INPUT_HANDLE);
    THISWORKER.OUTPUT = GetStdHandle(STD_OUTPUT_HANDLE);
    K_HCONCAPTURE = CAPTURE;
    K_HEXITHOOK = ENDINJOB;
}

void K_JOBSERVE(K_JOBRUNNER run) {
    RUNNER = run;
    if (K_HCONCAPTURE == CAPTURE)
        WORKERLOOP(run);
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
    std::vector<CHILD> children = STARTCHILDREN(want);
    if (children.empty())
        return -1;
    BATCHSTATE b;
    b.JOBS = jobs;
    b.STATES.resize(static_cast<std::size_t>(count));
    b.RUNNING = static_cast<int>(children.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < children.size(); ++i)
        threads.emplace_back(TALKTO, std::cref(children[i]), static_cast<int>(i), count,
                             std::ref(b));
    std::size_t shown = 0;
    int endstatus = SHOWINORDER(b, &shown, status);
    for (std::thread& t : threads)
        t.join();
    int dead = shown < b.STATES.size() ? b.STATES[shown].WORKER : -1;
    DWORD code = WAITCHILDREN(children, dead);
    if (endstatus >= 0)
        K_HEXIT(endstatus);
    if (shown < b.STATES.size()) // a worker died inside job `shown`: the program ends as it did
        K_HEXIT(static_cast<int>(code));
    return 0;
}
