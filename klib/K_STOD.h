// K_STOD and its sisters: numbers read from text and written as text.
#pragma once
#include <cstdint>

// Text to number: `cursor` moves past the number only on success; no white
// space is skipped.
int K_STOG(const char** cursor, std::uint16_t* value, int radix);
int K_STOGL(const char** cursor, std::uint32_t* value, int radix);
int K_STOI(const char** cursor, std::int16_t* value);
int K_STOL(const char** cursor, std::int32_t* value);
int K_STOD(const char** cursor, double* value, char decpoint);

// Number to text: no terminating zero; returns the characters written.
int K_GTOB(char* buf, std::uint16_t value, int radix);
int K_GLTOB(char* buf, std::uint32_t value, int radix);
int K_ITOB(char* buf, std::int16_t value);
int K_LTOB(char* buf, std::int32_t value);

// A finite double as the shortest text that reads back as the same double:
// the fewest significant digits (the nearest such when there are several),
// written plain ("0.001", "1234.5", "100") or with an exponent ("1e+22",
// "1.5e-07"), whichever is shorter, plain on a tie; a whole number written
// plain shows all its digits. At most K_DTOS_MAX characters.
constexpr int K_DTOS_MAX = 32;
int K_DTOS(char* buf, double value);

int K_FPOW10(int exponent, double* value);
int K_BLDFLT(int negative, int exp2, std::uint64_t mantissa, double* value);
