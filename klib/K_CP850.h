// K_CP850: code page 850, the character set of sources, names and listings,
// and Unicode, which JSON documents and editors speak.
#pragma once
#include <string>
#include <string_view>

// The Unicode character of a code page 850 byte (every one lies in the
// Basic Multilingual Plane; the control codes 0-31 and 127 map to themselves).
char16_t K_CP850UNICODE(unsigned char byte);

// The code page 850 byte of a Unicode character, or -1 when the code page has none.
int K_UNICODECP850(char32_t ch);

// Code page 850 bytes as UTF-8 text.
std::string K_CP850TOUTF8(std::string_view bytes);
