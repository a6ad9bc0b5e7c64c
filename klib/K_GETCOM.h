// K_GETCOM: the command tail and the string services of the command line.
#pragma once
#include <cstddef>
#include <cstring>

// Hand the host's arguments to the library (called once by the start-up).
void K_SETARGS(int argc, char** argv);

// Copies the command tail (the arguments joined by single blanks, with one
// leading blank) into `buffer` (258 bytes) and adds a zero byte. Returns 0,
// or -6 when the tail would pass 127 characters (the buffer then holds "").
int K_GETCOM(char* buffer);

void K_SCONF(char* s);                        // fold in place
void K_SCPYF(char* dest, const char* source); // copy folding
char* K_SKIPWH(const char* s);                // first non-white-space character
char* K_SKIPCH(const char* s);                // first white-space character
int K_BCMPI(const void* a, int alen, const void* b, int blen);
int K_BCMP(const void* a, int alen, const void* b, int blen);

// The first character c (not zero) of the string s, or else its terminating
// zero: one search where a string is looked through for c and measured.
inline char* K_SCHRNUL(char* s, int c) {
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    return strchrnul(s, c);
#else
    char* p = std::strchr(s, c);
    return p != nullptr ? p : s + std::strlen(s);
#endif
}
