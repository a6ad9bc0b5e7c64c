// K_START: the start-up that every host's main runs before handing the
// arguments to the library and running MAIN.
#include "K_START.h"

#include "K_ALLOC.h"
#include "K_HFILE.h"
#include "K_HPROC.h"
#include "K_JOBS.h"

#include <cstdint>
#include <cstdlib>

namespace {
// Large enough that no module within the driver's limits runs out.
constexpr std::size_t ARENA_BYTES = 8u << 20;
constexpr std::size_t MINIMUM_HEAP = 4096; // the least the library works with

// Whether `text` is a plain decimal number (digits only, at least one, not
// past SIZE_MAX); its value goes to *value.
bool decimal(const char* text, std::size_t* value) {
    std::size_t n = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9' || n > (SIZE_MAX - 9) / 10)
            return false;
        n = n * 10 + static_cast<std::size_t>(*p - '0');
    }
    *value = n;
    return *text != '\0';
}

// The arena size: the default, or (for robustness tests) the number of bytes
// in ZIRIVEZ_TEST_ARENA. A value that is not a plain decimal number gives 0,
// which fails like an arena too small.
std::size_t arenasize() {
    const char* text = std::getenv("ZIRIVEZ_TEST_ARENA");
    if (text == nullptr)
        return ARENA_BYTES;
    std::size_t size = 0;
    return decimal(text, &size) ? size : 0;
}

// Test hooks, off unless set: ZIRIVEZ_TEST_FAILALLOC=n makes the n-th heap
// allocation fail; ZIRIVEZ_TEST_FAILIO="op:n:err" makes the n-th host call of
// one kind fail (see K_HFAILSPEC); ZIRIVEZ_TEST_WRITETHROUGH sends every write
// of an object file to the host at once. Values that do not parse are ignored.
void testfaults() {
    std::size_t n = 0;
    if (const char* text = std::getenv("ZIRIVEZ_TEST_FAILALLOC");
        text != nullptr && decimal(text, &n))
        K_AFAILAT(n);
    if (const char* spec = std::getenv("ZIRIVEZ_TEST_FAILIO"))
        K_HFAILSPEC(spec);
    if (std::getenv("ZIRIVEZ_TEST_WRITETHROUGH") != nullptr)
        K_BWRITETHROUGH();
}

// How many files of a batch are translated at once: ZIRIVEZ_JOBS when it is
// a positive decimal number, else one for each processor this process may
// run on. The fault hooks count events of one process, so with any of them
// set the default is one file at a time.
void batchworkers(int (*processors)()) {
    std::size_t n = 0;
    if (const char* text = std::getenv("ZIRIVEZ_JOBS");
        text != nullptr && decimal(text, &n) && n > 0) {
        K_JOBSLIMIT(n > 1000 ? 1000 : static_cast<int>(n));
        return;
    }
    if (std::getenv("ZIRIVEZ_TEST_FAILALLOC") != nullptr ||
        std::getenv("ZIRIVEZ_TEST_FAILIO") != nullptr ||
        std::getenv("ZIRIVEZ_TEST_ARENA") != nullptr)
        return;
    if (int count = processors(); count > 0)
        K_JOBSLIMIT(count);
}

[[noreturn]] void insufficientmemory() {
    static const char text[] = "\r\nINSUFFICIENT MEMORY\r\n";
    K_HCONWRITE(text, sizeof text - 1);
    K_HEXIT(1);
}
} // namespace

void K_STARTUP(int (*processors)()) {
    std::size_t size = arenasize();
    if (size < MINIMUM_HEAP)
        insufficientmemory();
    void* arena = std::malloc(size);
    if (arena == nullptr)
        insufficientmemory();
    K_AINIT(arena, static_cast<char*>(arena) + size);
    testfaults();
    batchworkers(processors);
}
