// K_PRINTF: the library's formatter and console output.
#pragma once
#include <cstdarg>
#include <cstddef>

// Justification of a field placed by K_JTOB: the characters of the directives.
enum : int { K_JLEFT = '-', K_JRIGHT = '+', K_JCENTRE = '=' };

// The longest line K_PRINTF and K_PRINT format; every message of the program fits.
constexpr std::size_t K_PRINTF_MAX = 1024;

// Arguments: d u x o b c w m are read as int (16 bits used), D U X O B C W M
// as int32_t/uint32_t, s S as const char*.
// Formats into `out`, writing at most `capacity` characters; returns the count
// written (no terminating zero).
int K_ATOB(char* out, std::size_t capacity, const char* format, va_list args);
// K_ATOB plus a terminating zero; `capacity` is the size of `out`, zero included.
int K_ATOS(char* out, std::size_t capacity, const char* format, ...);
// Places `length` characters of `text` in a field of `width` (none when 0 or less),
// cut to the width, filled with `fill`; `out` must hold the field. Returns the end.
char* K_JTOB(char* out, int width, const char* text, int length, int justification, int fill);
void K_PRINTF(const char* format, ...); // one line, ended by CR LF
void K_PRINT(const char* format, ...);  // no line end
void K_PUTS(const char* s);             // the string, then CR LF, in one write
void K_PUTCH(int c);

// While set, every console text of the library (K_PRINTF and the others, and
// the text of a panic) goes to `sink` instead of the console: a program
// whose standard output carries something else keeps the texts for itself.
// Null gives the console back.
using K_CONSINK = void (*)(const char* text, std::size_t length, bool lineend);
void K_CONCAPTURE(K_CONSINK sink);
K_CONSINK K_CONCAPTURED();

// Console output goes to this host descriptor (1 by default; tests redirect it).
void K_SETCONSOLE(int fd);
// The host side of the console: writes `length` bytes, then CR LF when `lineend`,
// in one write. Write errors are ignored.
void K_HCONWRITE(const char* text, std::size_t length, bool lineend);
