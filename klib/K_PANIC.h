// K_PANIC: the unrecoverable-error exit, the exit queue and process end.
#pragma once
#include "K_TYPES.h"

struct K_ONEXITREC {
    K_QUE LINK;
    void (*ROUTINE)();
};

[[noreturn]] void K_PANIC(unsigned code);
void K_ONEXIT(K_ONEXITREC* record, void (*routine)());
[[noreturn]] void K_EXIT(int status);
[[noreturn]] void K_ABORT(const char* text, int status);

// While set, K_EXIT (and so every panic and abort) calls `trap` with the
// status first; a trap that does not return (it throws) ends only the work
// in progress instead of the process, as a language server needs for one
// document's translation. A trap that returns lets the process end.
void K_SETEXITTRAP(void (*trap)(int status));
