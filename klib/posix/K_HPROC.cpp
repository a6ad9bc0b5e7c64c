// K_HPROC: raw console output and process end on a POSIX host.
#include "K_HPROC.h"

#include <cerrno>
#include <unistd.h>

void K_HCONWRITE(const char* text, std::size_t length) {
    if (K_HCONCAPTURE != nullptr) {
        K_HCONCAPTURE(text, length);
        return;
    }
    while (length > 0) {
        ssize_t n = write(1, text, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return; // a console that takes nothing cannot be reported to
        }
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

void K_HBINARYSTDIO() {} // a POSIX stream is bytes already

void K_HEXIT(int status) {
    if (K_HEXITHOOK != nullptr)
        K_HEXITHOOK(status);
    _exit(status);
}
