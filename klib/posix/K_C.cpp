// K_C: the host start-up. Takes the heap arena, hands the arguments to the
// library and runs MAIN, which ends the process itself.
#include "K_ALLOC.h"
#include "K_GETCOM.h"
#include "TRAN.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {
// Large enough that no module within the driver's limits runs out.
constexpr std::size_t ARENA_BYTES = 8u << 20;
constexpr std::size_t MINIMUM_HEAP = 4096; // the least the library works with
} // namespace

int main(int argc, char** argv) {
    std::size_t size = ARENA_BYTES;
    void* arena = size >= MINIMUM_HEAP ? std::malloc(size) : nullptr;
    if (arena == nullptr) {
        static const char text[] = "\r\nINSUFFICIENT MEMORY\r\n";
        (void)!write(1, text, sizeof text - 1);
        return 1;
    }
    K_AINIT(arena, static_cast<char*>(arena) + size);
    K_SETARGS(argc, argv);
    MAIN();
}
