// K_HPROC: raw console output and process end on the Windows host.
#include "K_HPROC.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>

void K_HCONWRITE(const char* text, std::size_t length) {
    if (K_HCONCAPTURE != nullptr) {
        K_HCONCAPTURE(text, length);
        return;
    }
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    while (length > 0) {
        DWORD n = 0;
        if (h == nullptr || h == INVALID_HANDLE_VALUE ||
            !WriteFile(h, text, static_cast<DWORD>(length), &n, nullptr) || n == 0)
            return; // a console that takes nothing cannot be reported to
        text += n;
        length -= n;
    }
}

void K_HBINARYSTDIO() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

void K_HEXIT(int status) {
    if (K_HEXITHOOK != nullptr)
        K_HEXITHOOK(status);
    std::_Exit(status); // nothing is flushed, no exit routine of the runtime runs
}
