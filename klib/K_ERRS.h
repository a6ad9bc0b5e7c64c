// K_ERRS: the texts of the library's error numbers.
#pragma once
#include <cstdint>

// Writes the text for `number` (zero-terminated) into `buffer` (64 bytes).
void K_ERRS(char* buffer, int number);

// The last host error: set by the file layer when a host call fails, and
// left as it is by calls that succeed, so that the message of a failure
// still names its error when other calls (closing the files) come between.
extern std::uint32_t K_HOSTERR;
