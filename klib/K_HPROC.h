// K_HPROC: the host's process services that the library's exit paths use.
#pragma once
#include <cstddef>

// Writes the bytes straight to the console (standard output), whole.
void K_HCONWRITE(const char* text, std::size_t length);

// Standard input, output and error carry bytes as they are (no line ends
// added or taken away); every program calls it first.
void K_HBINARYSTDIO();

// Ends the process at once with the exit status; nothing is flushed.
[[noreturn]] void K_HEXIT(int status);

// Once at start: an interrupt (SIGINT, SIGTERM, SIGHUP; Ctrl+C, Ctrl+Break
// or the console's close on Windows) removes the temporary files the
// process holds, passes itself on to the batch's workers and waits for
// them, then ends the process as it would have ended it unhandled.
void K_HINTERRUPTS();

// Set only in a batch worker (K_HJOBS): where console bytes go instead of the
// console, and what ends the process instead (it hands the job's text and the
// status to the parent).
extern void (*K_HCONCAPTURE)(const char* text, std::size_t length);
extern void (*K_HEXITHOOK)(int status);
