// K_PANIC: the unrecoverable-error exit, the exit queue and the end of the
// process.
#include "K_PANIC.h"

#include "K_HPROC.h"
#include "K_PRINTF.h"
#include "K_STOD.h"

#include <array>
#include <cstring>

namespace {

// Routines to run at exit, in the order of their registration.
K_QUE EXITQUEUE = {&EXITQUEUE, &EXITQUEUE};

void (*EXITTRAP)(int status) = nullptr;

constexpr char PANICTEXT[] = "\r\nKLIB UNRECOVERABLE ERROR ";

// Appends the hexadecimal digits of `value` at `out`; returns the new end.
char* puthex(char* out, unsigned value) {
    return out + K_GTOB(out, static_cast<std::uint16_t>(value), 16);
}

} // namespace

void K_PANIC(unsigned code) {
    // The text, the top 6 and the low 10 bits of the code, each at most 4 digits.
    std::array<char, sizeof PANICTEXT + 12> text{};
    char* p = text.data();
    std::memcpy(p, PANICTEXT, sizeof PANICTEXT - 1);
    p += sizeof PANICTEXT - 1;
    p = puthex(p, (code >> 10) & 0x3Fu);
    *p++ = ' ';
    p = puthex(p, code & 0x3FFu);
    *p = '\0';
    K_ABORT(text.data(), 1);
}

void K_ONEXIT(K_ONEXITREC* record, void (*routine)()) {
    record->ROUTINE = routine;
    K_QADDTAIL(&EXITQUEUE, &record->LINK);
}

void K_SETEXITTRAP(void (*trap)(int status)) {
    EXITTRAP = trap;
}

void K_EXIT(int status) {
    if (EXITTRAP != nullptr)
        EXITTRAP(status);
    // Each record leaves the queue before its routine runs, so a routine that
    // ends the process itself (a panic inside it) does not run again.
    while (!K_QEMPTY(&EXITQUEUE)) {
        auto* record = reinterpret_cast<K_ONEXITREC*>(EXITQUEUE.NEXT);
        K_QREMOVE(&record->LINK);
        record->ROUTINE();
    }
    K_HEXIT(status & 0xFF);
}

void K_ABORT(const char* text, int status) {
    if (K_CONSINK sink = K_CONCAPTURED())
        sink(text, std::strlen(text), false);
    else
        K_HCONWRITE(text, std::strlen(text));
    K_EXIT(status);
}
