// K_C: the host start-up on Windows. Takes the heap arena, hands the
// arguments as typed to the library and runs MAIN, which ends the process
// itself.
#include "K_ALLOC.h"
#include "K_CP850.h"
#include "K_GETCOM.h"
#include "K_HFILE.h"
#include "K_HPROC.h"
#include "K_JOBS.h"
#include "K_MAIN.h"
#include "win32/K_HJOBS.h"

#include <windows.h>

#include <cstdlib>
#include <shellapi.h>
#include <string>
#include <vector>

// The C runtime expands no wild cards: `zirivez *.vel` hands `*.vel` to the
// program's own listing.
int _dowildcard = 0;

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
// one kind fail (see K_HFAILSPEC). Values that do not parse are ignored.
void testfaults() {
    std::size_t n = 0;
    if (const char* text = std::getenv("ZIRIVEZ_TEST_FAILALLOC");
        text != nullptr && decimal(text, &n))
        K_AFAILAT(n);
    if (const char* spec = std::getenv("ZIRIVEZ_TEST_FAILIO"))
        K_HFAILSPEC(spec);
}

// How many files of a batch are translated at once: ZIRIVEZ_JOBS when it is
// a positive decimal number, else one for each processor this process may
// run on. The fault hooks count events of one process, so with any of them
// set the default is one file at a time.
void batchworkers() {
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
    DWORD_PTR mine = 0, all = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &mine, &all)) {
        int count = 0;
        for (; mine != 0; mine &= mine - 1)
            ++count;
        K_JOBSLIMIT(count);
    }
}

[[noreturn]] void insufficientmemory() {
    static const char text[] = "\r\nINSUFFICIENT MEMORY\r\n";
    K_HCONWRITE(text, sizeof text - 1);
    K_HEXIT(1);
}

// A character as code page 850 writes it; one it cannot write becomes `?`,
// which no name may hold.
char cp850(wchar_t ch) {
    int byte = ch >= 0xD800 && ch < 0xE000 ? -1 : K_UNICODECP850(static_cast<char16_t>(ch));
    return byte < 0 ? '?' : static_cast<char>(byte);
}

// The arguments as typed, from the wide command line through code page 850
// (the narrow ones the runtime offers are in the ANSI code page). They live
// as long as the process.
void setarguments() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    static std::vector<std::string> texts;
    static std::vector<char*> pointers;
    for (int i = 0; wide != nullptr && i < count; ++i) {
        std::string text;
        for (const wchar_t* p = wide[i]; *p != 0; ++p)
            text += cp850(*p);
        texts.push_back(text);
    }
    for (std::string& t : texts)
        pointers.push_back(t.data());
    pointers.push_back(nullptr);
    LocalFree(wide);
    K_SETARGS(static_cast<int>(texts.size()), pointers.data());
}
} // namespace

int main() {
    K_HJOBSTART();
    K_HBINARYSTDIO();
    std::size_t size = arenasize();
    if (size < MINIMUM_HEAP)
        insufficientmemory();
    void* arena = std::malloc(size);
    if (arena == nullptr)
        insufficientmemory();
    K_AINIT(arena, static_cast<char*>(arena) + size);
    testfaults();
    batchworkers();
    setarguments();
    MAIN();
}
