// FUZZSUPPORT: what the fuzz targets share: the heap, the check that a run
// left every heap byte free, cutting inputs into parts, a scratch directory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A failed check ends the run with the message, so the fuzzer keeps the input.
[[noreturn]] void FUZZFAIL(const char* what);
#define FUZZCHECK(cond)                                                                            \
    do {                                                                                           \
        if (!(cond))                                                                               \
            FUZZFAIL(#cond);                                                                       \
    } while (0)

// Gives the library its heap (once) and notes how much of it is free.
void FUZZHEAP();
// Fails unless the heap holds again, in one block, all it held free at the
// first call after FUZZHEAP: a run that loses a block (or splits the free
// space around a block it keeps) fails.
void FUZZHEAPWHOLE();

// `data` cut at every byte `sep` into at most `most` parts (the last part
// keeps the separators that follow).
std::vector<std::string> FUZZSPLIT(const std::uint8_t* data, std::size_t size, char sep,
                                   std::size_t most);
// Lines of `text` cut at line feeds, a carriage return before one dropped,
// each cut at its first zero byte and to at most `width` bytes.
std::vector<std::string> FUZZLINES(const std::string& text, std::size_t width, std::size_t most);

// A scratch directory below /tmp for the whole fuzzing process.
struct FUZZDIR {
    std::string HOST; // host path, no trailing slash
    std::string DOS;  // the same as the library's full-name prefix: LOC::C:\TMP\ZV...\ .
};
const FUZZDIR& FUZZSCRATCH();
void FUZZWRITE(const std::string& name, const std::string& bytes);
bool FUZZEXISTS(const std::string& name);
std::string FUZZREAD(const std::string& name);
void FUZZREMOVE(const std::string& name);

// FUZZFILESMARK notes the lowest free file descriptor as a run begins;
// FUZZFILESCLOSED fails unless it is the same at the end: a run that leaves
// a file open fails.
void FUZZFILESMARK();
void FUZZFILESCLOSED();
