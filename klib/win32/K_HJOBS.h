// K_HJOBS: the start of a batch's worker process on the Windows host.
#pragma once

// Called first at start-up: in a process started as a batch's worker, the
// console text goes to the job being run from now on, and ending the
// process tells the parent so.
void K_HJOBSTART();

// On an interrupt: waits (a few seconds at most) for the batch's workers,
// which the console's event reaches as it reaches their parent.
void K_HJOBSWAIT();
