// K_ENTER: the trap through which deep code abandons an operation and hands
// an error number back to where the operation began.
#pragma once
#include "K_OBJECT.h"

// What K_LEAVE throws; only K_ENTER catches it.
struct K_LEAVECODE {
    int CODE;
};

// Never returns: makes the innermost active K_ENTER return `code`.
// With no trap active the process ends with panic 0x8011.
[[noreturn]] void K_LEAVE(int code);

// Number of active trap frames (0 outside every K_ENTER).
int K_TRAPDEPTH();

// Runs thunk(ctx) inside a new trap frame; returns its result, or the code of
// a K_LEAVE made inside it. The running class is restored in both cases.
int K_ENTERCALL(int (*thunk)(void*), void* ctx);

// K_ENTER(function, arguments...): call the function with the arguments
// inside a trap. K_ENTER1..K_ENTER6 are the same operation.
template <class F, class... A> int K_ENTER(F&& f, A&&... args) {
    auto call = [&]() -> int { return static_cast<int>(f(static_cast<A&&>(args)...)); };
    return K_ENTERCALL([](void* p) { return (*static_cast<decltype(call)*>(p))(); }, &call);
}
#define K_ENTER1 K_ENTER
#define K_ENTER2 K_ENTER
#define K_ENTER3 K_ENTER
#define K_ENTER4 K_ENTER
#define K_ENTER5 K_ENTER
#define K_ENTER6 K_ENTER
