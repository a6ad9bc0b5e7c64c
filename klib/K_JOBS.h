// K_JOBS: a batch of independent jobs run side by side where the host can,
// each in a worker process of its own. A job is described by data alone,
// bytes that a process started afresh can be handed, and run from them by
// the routine the program names with K_JOBSERVE. The console text of every
// job is held until the jobs before it are done and then shown whole, so the
// console reads exactly as if the jobs had run one after another.
#pragma once
#include <cstdint>

struct K_JOB {
    const char* DATA;
    std::uint32_t LENGTH;
};

// Runs one job from its data; the result is ORed into the batch's status.
using K_JOBRUNNER = int (*)(const char* data, std::uint32_t length);

// Names the routine that runs a job, once the process is ready to run one.
// In a process the host started as a worker of a batch, it runs every job it
// is handed and ends the process there; anywhere else it returns at once.
void K_JOBSERVE(K_JOBRUNNER run);

// How many jobs may run at once (set at start-up; 1, the default, runs every
// job in the calling process, one after another).
void K_JOBSLIMIT(int workers);

// The workers a batch of `count` jobs gets; below 2 the caller runs the jobs
// itself.
int K_JOBSWORKERS(int count);

// Runs the jobs 0 .. count-1, at most K_JOBSWORKERS(count) at a time, each by
// the routine of K_JOBSERVE; each result is ORed into *status. Returns 0 when
// every job ran, or -1 when no worker could be started or no routine was
// named (no job ran). A job that ends the process (a panic) ends it here too,
// with the same status, once the console text of the jobs before it and its
// own has been shown; jobs after it that had already started are let finish,
// and their text is not shown.
int K_JOBSRUN(int count, const K_JOB* jobs, int* status);
