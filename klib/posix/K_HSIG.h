// K_HSIG: interrupted runs on a POSIX host (klib/posix only). SIGINT,
// SIGTERM and SIGHUP remove the temporary files recorded here, pass the
// signal to the batch's workers and wait for them, then end the process
// by the signal's default action. What changes a record runs with the
// signals held, so a handler never meets a record half made.
#pragma once
#include <sys/types.h>

namespace K_HSIG {

// Holds the handled signals back (calls nest); RELEASE lets them through
// again after the outermost HOLD, and one that came meanwhile acts then.
void HOLD();
void RELEASE();

// Records a temporary file to remove on an interrupt (a relative path is
// taken from the working directory now): its slot, or -1 when none is free.
// Called while the signals are held.
int RECORD(const char* path);
// The temporary of `slot` is gone or in place (-1: none). While held.
void FORGET(int slot);

// The workers of a side-by-side batch, forked by this process.
void WORKERSTARTED(pid_t pid);
// In a worker just forked, and in the parent once its workers have ended.
void NOWORKERS();

} // namespace K_HSIG
