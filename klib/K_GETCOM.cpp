// K_GETCOM: the command tail and the string services that read it.
#include "K_GETCOM.h"
#include "K_CTYPE.h"

#include <cstring>

namespace {
// The host's arguments, as the start-up handed them over.
int ARGCOUNT = 0;
char** ARGVECTOR = nullptr;

// The longest tail the program accepts; a longer one is refused, not cut.
constexpr std::size_t TAIL_MAX = 127;

int foldbyte(const void* p, int i) {
    return K_TOFOLD(static_cast<const unsigned char*>(p)[i]);
}
int rawbyte(const void* p, int i) {
    return static_cast<const unsigned char*>(p)[i];
}

// Compares the common part byte by byte through `get`, then the lengths.
int compare(const void* a, int alen, const void* b, int blen, int (*get)(const void*, int)) {
    int common = alen < blen ? alen : blen;
    for (int i = 0; i < common; i++) {
        int diff = get(a, i) - get(b, i);
        if (diff != 0)
            return diff;
    }
    return alen - blen;
}
} // namespace

void K_SETARGS(int argc, char** argv) {
    ARGCOUNT = argc;
    ARGVECTOR = argv;
}

int K_GETCOM(char* buffer) {
    std::size_t used = 0;
    buffer[0] = '\0';
    for (int i = 1; i < ARGCOUNT; i++) {
        std::size_t length = std::strlen(ARGVECTOR[i]);
        if (length + 1 > TAIL_MAX - used) {
            buffer[0] = '\0';
            return -6;
        }
        buffer[used++] = ' ';
        std::memcpy(buffer + used, ARGVECTOR[i], length);
        used += length;
    }
    buffer[used] = '\0';
    return 0;
}

void K_SCONF(char* s) {
    for (; *s != '\0'; s++)
        *s = static_cast<char>(K_TOFOLD(static_cast<unsigned char>(*s)));
}

void K_SCPYF(char* dest, const char* source) {
    for (; *source != '\0'; source++)
        *dest++ = static_cast<char>(K_TOFOLD(static_cast<unsigned char>(*source)));
    *dest = '\0';
}

char* K_SKIPWH(const char* s) {
    while (*s != '\0' && K_ISSPACE(static_cast<unsigned char>(*s)))
        s++;
    return const_cast<char*>(s);
}

char* K_SKIPCH(const char* s) {
    while (*s != '\0' && !K_ISSPACE(static_cast<unsigned char>(*s)))
        s++;
    return const_cast<char*>(s);
}

int K_BCMPI(const void* a, int alen, const void* b, int blen) {
    return compare(a, alen, b, blen, foldbyte);
}

int K_BCMP(const void* a, int alen, const void* b, int blen) {
    return compare(a, alen, b, blen, rawbyte);
}
