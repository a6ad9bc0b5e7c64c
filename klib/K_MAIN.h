// K_MAIN: the program's entry. The host start-up sizes the heap, hands the
// arguments to the library and calls MAIN, which the program linked with the
// library defines and which ends the process itself.
#pragma once

[[noreturn]] void MAIN();
