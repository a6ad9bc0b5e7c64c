// K_FPARSE: completing and splitting full file names (LOC::C:\DIR\NAME.EXT).
#pragma once
#include <cstdint>

struct K_FPARSEREC {
    std::uint8_t SYSTEM; // node length, always 5
    std::uint8_t DEVICE; // drive
    std::uint8_t PATH;   // directory
    std::uint8_t NAME;
    std::uint8_t EXT;   // dot included
    std::uint8_t FLAGS; // bit 0 wild card, bit 1 in name, bit 2 in extension
};

// `out` must hold 130 bytes; `spec` may be `out` itself; `related` and `rec`
// may be null. Returns 0 or -19, -38, -41, -42.
int K_FPARSE(const char* spec, const char* related, char* out, K_FPARSEREC* rec);

// request 8: write the current drive ("C:", 3 bytes) / directory (at most 64
// characters, 65 bytes) into buf; request 7: make the given drive / directory
// current. Else -2.
int K_DEFDEV(char* buf, int request);
int K_DEFDIR(char* buf, int request);
