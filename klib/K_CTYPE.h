// K_CTYPE: character classes and case maps of code page 850.
#pragma once
#include <cstdint>

// One byte of class bits per character code.
enum : std::uint8_t {
    K_CUPPER = 0x01,
    K_CLOWER = 0x02,
    K_CDIGIT = 0x04,
    K_CSPACE = 0x08,
    K_CPUNCT = 0x10,
    K_CCNTRL = 0x20,
    K_CXDIGIT = 0x40,
    K_CBLANK = 0x80,
};
extern const std::uint8_t K_CTYPETAB[256];
extern const std::uint8_t K_FOLDTAB[256];
extern const std::uint8_t K_UPPERTAB[256];

// Every test answers false for a value of 256 or more (and for negatives).
inline bool K_CTYPEIS(int c, std::uint8_t bits) {
    return c >= 0 && c < 256 && (K_CTYPETAB[c] & bits) != 0;
}
inline bool K_ISUPPER(int c) {
    return K_CTYPEIS(c, K_CUPPER);
}
inline bool K_ISLOWER(int c) {
    return K_CTYPEIS(c, K_CLOWER);
}
inline bool K_ISALPHA(int c) {
    return K_CTYPEIS(c, K_CUPPER | K_CLOWER);
}
inline bool K_ISDIGIT(int c) {
    return K_CTYPEIS(c, K_CDIGIT);
}
inline bool K_ISALNUM(int c) {
    return K_CTYPEIS(c, K_CUPPER | K_CLOWER | K_CDIGIT);
}
inline bool K_ISXDIGIT(int c) {
    return K_CTYPEIS(c, K_CXDIGIT);
}
inline bool K_ISSPACE(int c) {
    return K_CTYPEIS(c, K_CSPACE);
}
inline bool K_ISPUNCT(int c) {
    return K_CTYPEIS(c, K_CPUNCT);
}
inline bool K_ISCNTRL(int c) {
    return K_CTYPEIS(c, K_CCNTRL);
}

// Values outside 0..255 pass unchanged.
inline int K_TOFOLD(int c) {
    return c >= 0 && c < 256 ? K_FOLDTAB[c] : c;
}
inline int K_TOUPPER(int c) {
    return c >= 0 && c < 256 ? K_UPPERTAB[c] : c;
}
