// K_C: the host start-up. Takes the heap arena, hands the arguments to the
// library and runs MAIN, which ends the process itself.
#include "K_GETCOM.h"
#include "K_HPOSIX.h"
#include "K_HPROC.h"
#include "K_MAIN.h"
#include "K_START.h"

int main(int argc, char** argv) {
    K_HBINARYSTDIO();
    K_HINTERRUPTS();
    K_STARTUP(K_HPOSIX::PROCESSORS);
    K_SETARGS(argc, argv);
    MAIN();
}
