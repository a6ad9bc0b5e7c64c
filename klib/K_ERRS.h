// K_ERRS: the texts of the library's error numbers.
#pragma once
#include <cstdint>

// Writes the text for `number` (zero-terminated) into `buffer` (64 bytes).
void K_ERRS(char* buffer, int number);

// The last host error: set by the file layer when a host call fails,
// cleared before each host call.
extern std::uint32_t K_HOSTERR;
