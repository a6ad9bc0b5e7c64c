// K_HCON: the console on the POSIX host, a file descriptor (standard output by default).
#include "K_HPROC.h"
#include "K_PRINTF.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <sys/uio.h>
#include <unistd.h>

namespace {
int CONSOLE = 1;

constexpr char LINEEND[] = "\r\n";
constexpr std::size_t LINEEND_LEN = sizeof LINEEND - 1;

// Writes all of `data`, resuming after a partial write; gives up on an error.
void writeall(const char* data, std::size_t length) {
    while (length > 0) {
        ssize_t n = write(CONSOLE, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        length -= static_cast<std::size_t>(n);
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
    // A text longer than any message: one gathered write, then whatever it left.
    iovec parts[2] = {{const_cast<char*>(text), length}, {const_cast<char*>(LINEEND), tail}};
    ssize_t n;
    do
        n = writev(CONSOLE, parts, 2);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return;
    std::size_t done = static_cast<std::size_t>(n);
    if (done < length) {
        writeall(text + done, length - done);
        done = length;
    }
    writeall(LINEEND + (done - length), tail - (done - length));
}
