// FUZZEXIT: the library's raw console and process end, replaced for the fuzz
// targets: a panic's text goes to standard error and ending the process
// aborts, so that the fuzzer keeps the input that led there. (Nothing a
// target calls may end the process: the driver's MAIN is not one of them.)
#include "K_HPROC.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

void K_HCONWRITE(const char* text, std::size_t length) {
    (void)!write(2, text, length);
}

void K_HEXIT(int status) {
    std::fprintf(stderr, "\nfuzz check failed: the process was ended with status %d\n", status);
    std::abort();
}
