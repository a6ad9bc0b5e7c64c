// K_HJOBS: batch jobs where no process can be started: there are no workers,
// so the caller runs every job itself, one after another, and its console
// text goes straight out.
#include "K_JOBS.h"

#include "K_HPROC.h"

void (*K_HCONCAPTURE)(const char* text, std::size_t length) = nullptr;
void (*K_HEXITHOOK)(int status) = nullptr;

void K_JOBSERVE(K_JOBRUNNER) {} // nothing is ever started as a worker

void K_JOBSLIMIT(int) {}

int K_JOBSWORKERS(int count) {
    return count < 1 ? count : 1;
}

int K_JOBSRUN(int, const K_JOB*, int*) {
    return -1;
}
