// K_JOBS: a batch of independent jobs run side by side where the host can,
// each in a worker process of its own. The console text of every job is held
// until the jobs before it are done and then shown whole, so the console reads
// exactly as if the jobs had run one after another.
#pragma once

// How many jobs may run at once (set at start-up; 1, the default, runs every
// job in the calling process, one after another).
void K_JOBSLIMIT(int workers);

// The workers a batch of `count` jobs gets; below 2 the caller runs the jobs
// itself.
int K_JOBSWORKERS(int count);

// Runs the jobs 0 .. count-1, at most K_JOBSWORKERS(count) at a time, each job
// by `job(index, context)`, whose result is ORed into *status. Returns 0 when
// every job ran, or -1 when no worker could be started (no job ran). A job that
// ends the process (a panic) ends it here too, with the same status, once the
// console text of the jobs before it and its own has been shown; jobs after it
// that had already started are let finish, and their text is not shown.
int K_JOBSRUN(int count, int (*job)(int index, void* context), void* context, int* status);
