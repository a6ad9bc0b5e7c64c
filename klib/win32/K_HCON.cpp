// K_HCON: the console on the Windows host, a C runtime descriptor (standard
// output by default) written through its host handle, in binary: every line
// ends in exactly one carriage return and line feed.
#include "K_HPROC.h"
#include "K_PRINTF.h"

#include <windows.h>

#include <array>
#include <cstring>
#include <io.h>

namespace {
int CONSOLE = 1;

constexpr char LINEEND[] = "\r\n";
constexpr std::size_t LINEEND_LEN = sizeof LINEEND - 1;

// Writes all of `data`, resuming after a partial write; gives up on an error.
void writeall(const char* data, std::size_t length) {
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(CONSOLE));
    while (length > 0) {
        DWORD part = length > 0x10000000u ? 0x10000000u : static_cast<DWORD>(length);
        DWORD n = 0;
        if (h == INVALID_HANDLE_VALUE || !WriteFile(h, data, part, &n, nullptr) || n == 0)
            return; // a console that takes nothing cannot be reported to
        data += n;
        length -= n;
    }
}
} // namespace

void K_SETCONSOLE(int fd) {
    CONSOLE = fd;
}

void K_HCONWRITE(const char* text, std::size_t length, bool lineend) {
    std::size_t tail = lineend ? LINEEND_LEN : 0;
    if (K_HCONCAPTURE != nullptr) { // a batch worker: the job's text is held
        K_HCONCAPTURE(text, length);
        K_HCONCAPTURE(LINEEND, tail);
        return;
    }
    std::array<char, K_PRINTF_MAX + LINEEND_LEN> line;
    if (length + tail <= line.size()) {
        std::memcpy(line.data(), text, length);
        std::memcpy(line.data() + length, LINEEND, tail);
        writeall(line.data(), length + tail);
        return;
    }
    writeall(text, length);
    writeall(LINEEND, tail);
}
