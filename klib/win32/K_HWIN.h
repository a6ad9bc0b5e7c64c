// K_HWIN: what the Win32 host modules share: names between code page 850
// and UTF-16, and the mapping of Windows errors to the library's numbers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// What a host call was doing, which decides how an I/O error maps.
enum class K_HOP { OPEN, READ, WRITE };

// Library error number of a failed host call with Windows error `err`; keeps
// `err` as the last host error.
int K_HWINERR(unsigned long err, K_HOP op);

// Code page 850 bytes as UTF-16 (every byte has a character).
std::wstring K_HWIDE(const char* bytes, std::size_t length);
// UTF-16 as code page 850 bytes; false when a character has no byte there.
bool K_HNARROW(const wchar_t* text, std::string* bytes);

// On an interrupt, from the console's handler thread: every temporary file
// open goes when the process ends, and no replacement is made or put in
// place from now on.
void K_HWHOLEINTERRUPTED();
