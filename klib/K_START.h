// K_START: the program's start-up, the same on every host: the heap arena,
// the test hooks and the number of files a batch translates at once.
#pragma once

// Takes the heap arena (8 MiB, or ZIRIVEZ_TEST_ARENA bytes for robustness
// tests) and ends the process with "INSUFFICIENT MEMORY" when it cannot be
// had; then sets the test hooks and the batch's workers. `processors` tells
// how many processors the process may run on (0 when the host cannot say);
// it is asked only when nothing else sets the number of workers.
void K_STARTUP(int (*processors)());
