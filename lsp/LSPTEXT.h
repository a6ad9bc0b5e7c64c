// LSPTEXT: the text of documents: the editor's UTF-8 with positions in UTF-16
// units, the translator's code page 850 bytes, lines and edits.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// A position as the protocol counts it: line from 0, character in UTF-16 units.
struct LSPPOS {
    unsigned LINE;
    unsigned CHARACTER;
};

// A character that code page 850 cannot hold, where the editor shows it.
struct LSPBADCHAR {
    LSPPOS AT;
    unsigned UNITS; // its UTF-16 units (1 or 2)
    char32_t CH;
};

// The code page 850 bytes of UTF-8 text, one byte for each character: a
// character the code page cannot hold (or a malformed byte) becomes '?' and
// is listed in `bad`.
std::string LSPTOCP850(const std::string& utf8, std::vector<LSPBADCHAR>* bad);

// The byte offset in `utf8` of a protocol position; a character past the
// line's end gives the line's end, a line past the last gives the text's end.
std::size_t LSPOFFSETOF(const std::string& utf8, LSPPOS pos);

// The lines of a text (ended by CR LF, LF or CR), without their ends.
std::vector<std::string> LSPLINES(const std::string& text);

// The UTF-16 column of character number `index` (from 0) of a UTF-8 line:
// the column of code page byte `index` when the line was converted.
unsigned LSPUTF16COLUMN(const std::string& utf8line, std::size_t index);
// The character index of a UTF-16 column of a UTF-8 line.
std::size_t LSPCHARINDEX(const std::string& utf8line, unsigned column);
