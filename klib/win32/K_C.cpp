// K_C: the host start-up on Windows. Takes the heap arena, hands the
// arguments as typed to the library and runs MAIN, which ends the process
// itself.
#include "K_CP850.h"
#include "K_GETCOM.h"
#include "K_HPROC.h"
#include "K_MAIN.h"
#include "K_START.h"
#include "win32/K_HJOBS.h"

#include <windows.h>

#include <shellapi.h>
#include <string>
#include <vector>

// The C runtime expands no wild cards: `zirivez *.vel` hands `*.vel` to the
// program's own listing.
int _dowildcard = 0;

namespace {
// The processors this process may run on.
int processors() {
    DWORD_PTR mine = 0, all = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &mine, &all))
        return 0;
    int count = 0;
    for (; mine != 0; mine &= mine - 1)
        ++count;
    return count;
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
    K_HINTERRUPTS();
    K_STARTUP(processors);
    setarguments();
    MAIN();
}
