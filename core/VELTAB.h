// VELTAB: VEL's reserved words: the keyword table, the function table and the
// operator words, held in their packed form, with readers for the lexer and
// for tools that print keyword and function names.
//
// Packed form of the two letter-indexed tables:
//   byte 0        class byte: 3 keywords, 4 functions (the high byte of the token)
//   bytes 1..52   letter index: for A..Z the offset of the letter's group from
//                 the start of the table, low byte first; 0 when no name begins
//                 with the letter
//   groups        entries in alphabetical order, each group ended by a byte 0
// An entry is a header byte (bits 7..4: bytes after the header, bits 3..0: name
// characters stored), the name without its initial (the group gives it), then
// the information bytes. The operator words form one group without index whose
// entries store the whole name.
//
// Information bytes:
//   statement keyword  number, statement byte (bit 7 trap flag, bits 6..0 the low
//                      bits of the opcode; 0x7F: extended), extended opcode byte
//   structure word     its code 0xEE..0xFF
//   function           number, result type, 1 to 4 signature bytes
//   operator word      operator code, 0
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr int KEYWORDCOUNT = 150; // 132 statement keywords, 18 structure words
inline constexpr int FUNCTIONCOUNT = 131;
inline constexpr int OPERATORWORDCOUNT = 3;
inline constexpr int LETTERINDEXSIZE = 26;
inline constexpr int RESERVEDNAMEMAX = 16; // initial + at most 15 stored characters

// First structure-word code; statement keyword numbers lie below it.
inline constexpr int FIRSTSTRUCTUREWORD = 0xEE;
// Statement byte: trap flag and the marker of an extended (two-byte) opcode.
inline constexpr std::uint8_t STATEMENTTRAP = 0x80;
inline constexpr std::uint8_t STATEMENTEXTENDED = 0x7F;

extern const std::uint8_t* const KEYWORDTABLE;
extern const std::uint8_t* const FUNCTIONTABLE;
extern const std::uint8_t* const OPERATORWORDS;

// One entry of a packed table, decoded.
struct RESERVEDENTRY {
    char NAME[RESERVEDNAMEMAX + 1]; // the whole name, NUL-terminated
    int TOK;                        // the token a name found here receives
    int TYPE;                       // a function's result type, else 0
    std::uint8_t NINFO;             // information bytes stored
    std::uint8_t INFO[6];           // the stored information bytes
};

// Walks every entry of one packed table, group after group. Start with
// FIRSTRESERVED; each NEXTRESERVED delivers one entry until it returns false.
struct RESERVEDCURSOR {
    const std::uint8_t* TABLE;
    const std::uint8_t* P; // next header byte; null before the first group
    int LETTER;            // current group 0..25 (-1 before A; 26 for the operator words)
};
void FIRSTRESERVED(RESERVEDCURSOR* cursor, const std::uint8_t* table);
bool NEXTRESERVED(RESERVEDCURSOR* cursor, RESERVEDENTRY* entry);

// Bit n of RESERVEDLENGTHS[i] is set when some reserved word of n characters
// begins with the letter 'A' + i: a name outside them needs no search.
extern const std::array<std::uint32_t, LETTERINDEXSIZE> RESERVEDLENGTHS;
inline bool MAYBERESERVEDWORD(const char* name, unsigned length) {
    unsigned letter = static_cast<unsigned char>(name[0]) - 'A';
    return letter < LETTERINDEXSIZE && length < 32 &&
           ((RESERVEDLENGTHS[letter] >> length) & 1) != 0;
}

// Keyword by its number (statements, 0x00..0x83) or code (structure words).
bool KEYWORDBYCODE(int code, RESERVEDENTRY* entry);
// The lowest-numbered statement keyword whose opcode is `opcode` (0x80..0xFE),
// or 0xFF followed by `extended`. The structure statements DO, WHILE and IF
// have no opcode and are never found.
bool KEYWORDBYOPCODE(int opcode, int extended, RESERVEDENTRY* entry);
// Built-in function by its number (the byte after 0x57 in QCode).
bool FUNCTIONBYNUMBER(int number, RESERVEDENTRY* entry);

// Parts of a keyword entry.
inline int STATEMENTOPCODE(const RESERVEDENTRY& e) {
    return e.INFO[1] | 0x80;
}
inline bool STATEMENTISEXTENDED(const RESERVEDENTRY& e) {
    return e.NINFO == 3 && (e.INFO[1] & STATEMENTEXTENDED) == STATEMENTEXTENDED;
}
inline bool STATEMENTMAYBETRAPPED(const RESERVEDENTRY& e) {
    return e.NINFO >= 2 && (e.INFO[1] & STATEMENTTRAP) != 0;
}
