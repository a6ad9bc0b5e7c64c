// K_C: the host start-up. Takes the heap arena, hands the arguments to the
// library and runs MAIN, which ends the process itself.
#include "K_GETCOM.h"
#include "K_HPROC.h"
#include "K_MAIN.h"
#include "K_START.h"

#include <sched.h>

namespace {
// The processors this process may run on.
int processors() {
    cpu_set_t cpus;
    return sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
}
} // namespace

int main(int argc, char** argv) {
    K_HBINARYSTDIO();
    K_HINTERRUPTS();
    K_STARTUP(processors);
    K_SETARGS(argc, argv);
    MAIN();
}
