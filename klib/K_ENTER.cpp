// K_ENTER: the trap that deep code leaves through with an error number.
// K_LEAVE throws K_LEAVECODE; only K_ENTERCALL catches it, so everything
// called since the trap was opened is abandoned on the way back.
#include "K_ENTER.h"

#include "K_OBJECT.h"
#include "K_PANIC.h"

namespace {

// Traps may nest this deep; one more is a runaway and ends the process.
constexpr int MAXTRAPS = 256;

int TRAPDEPTH = 0;

// Closes one trap frame on every way out of K_ENTERCALL: the depth drops
// and the running class is put back as it was when the trap was opened.
struct TRAPFRAME {
    const K_CLASS* RUNNING;
    TRAPFRAME() : RUNNING(K_RUNNINGCLASS()) { ++TRAPDEPTH; }
    ~TRAPFRAME() {
        --TRAPDEPTH;
        K_SETRUNNINGCLASS(RUNNING);
    }
    TRAPFRAME(const TRAPFRAME&) = delete;
    TRAPFRAME& operator=(const TRAPFRAME&) = delete;
};

} // namespace

void K_LEAVE(int code) {
    if (TRAPDEPTH == 0)
        K_PANIC(0x8011);
    throw K_LEAVECODE{code};
}

int K_TRAPDEPTH() {
    return TRAPDEPTH;
}

int K_ENTERCALL(int (*thunk)(void*), void* ctx) {
    if (TRAPDEPTH >= MAXTRAPS)
        K_PANIC(0x8010);
    TRAPFRAME frame;
    try {
        return thunk(ctx);
    } catch (const K_LEAVECODE& leave) {
        return leave.CODE;
    }
}
