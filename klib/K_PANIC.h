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
