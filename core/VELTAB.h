// VELTAB: VEL's reserved words as rows: one row per statement keyword with
// everything the lexer, the statement routines and vedump need (number,
// opcode, trap flag, argument letters, operand layout, the form as the user
// writes it), the structure words, the built-in functions with their
// signatures, and the operator words. VELTAB.cpp packs the rows at compile
// time into the letter-indexed tables that the lexer searches.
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
#include "VELQCODE.h"
#include "VELT.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr int LETTERINDEXSIZE = 26;
inline constexpr int RESERVEDNAMEMAX = 16; // initial + at most 15 stored characters

// First structure-word code; statement keyword numbers lie below it.
inline constexpr int FIRSTSTRUCTUREWORD = 0xEE;
// Statement byte: trap flag and the marker of an extended (two-byte) opcode.
inline constexpr std::uint8_t STATEMENTTRAP = 0x80;
inline constexpr std::uint8_t STATEMENTEXTENDED = 0x7F;

// ------------------------------------------------------------ statements
// The routines of VELKYWDM that compile a statement: each SROUTINE with the
// routine that VELKYWDM runs for it.
#define SROUTINES(X)                                                                               \
    X(STRUCTURE, STRUCTURE) /* DO, WHILE, IF */                                                    \
    X(LOOPEXIT, LOOPEXIT)   /* BREAK, CONTINUE */                                                  \
    X(FIXED, FIXED)         /* the arguments of ARGS, commas between them */                       \
    X(PRINTLIST, PRINTLIST) /* expressions, separators; ITEM separator, ITEM2 newline (0 none) */  \
    X(RETURN, RETURNSTATEMENT)                                                                     \
    X(OFF, OFFSTATEMENT)                                                                           \
    X(USE, USESTATEMENT)                                                                           \
    X(GOTO, GOTOSTATEMENT)                                                                         \
    X(ONERR, ONERRSTATEMENT)                                                                       \
    X(ONOFF, ONOFFSTATEMENT) /* ON or OFF, as the operand byte 1 or 0 */                           \
    X(GUPDATE, GUPDATESTATEMENT)                                                                   \
    X(CACHE, CACHESTATEMENT)                                                                       \
    X(CURSOR, CURSORSTATEMENT)                                                                     \
    X(BUSY, BUSYSTATEMENT)                                                                         \
    X(STATUSWIN, STATUSWINSTATEMENT)                                                               \
    X(GCLOCK, GCLOCKSTATEMENT)                                                                     \
    X(SCREEN, SCREENSTATEMENT)                                                                     \
    X(COUNTED, COUNTEDSTATEMENT) /* integers; ARGS lists the counts allowed, as digits */          \
    X(GPRINTB, GPRINTBSTATEMENT)                                                                   \
    X(GSAVEBIT, GSAVEBITSTATEMENT)                                                                 \
    X(GIPRINT, GIPRINTSTATEMENT)                                                                   \
    X(DINIT, DINITSTATEMENT)                                                                       \
    X(DIAMINIT, DIAMINITSTATEMENT)                                                                 \
    X(MCARD, MCARDSTATEMENT)                                                                       \
    X(SPRITE, SPRITESTATEMENT) /* the integers of ARGS, a string array, optionally two integers */ \
    X(INPUT, INPUTSTATEMENT)                                                                       \
    X(EDIT, EDITSTATEMENT)                                                                         \
    X(FIELDLIST, FIELDLISTSTATEMENT)                                                               \
    X(VECTOR, VECTORSTATEMENT)                                                                     \
    X(TRAP, TRAPSTATEMENT)                                                                         \
    X(DIALOG, DIALOGSTATEMENT) /* the item byte ITEM, then the arguments of ARGS */                \
    X(DTEXT, DTEXTSTATEMENT)                                                                       \
    X(DEDIT, DEDITSTATEMENT)                                                                       \
    X(DBUTTONS, DBUTTONSSTATEMENT)

enum class SROUTINE : std::uint8_t {
#define SROUTINENAME(name, routine) name,
    SROUTINES(SROUTINENAME)
#undef SROUTINENAME
};

// One statement keyword. Argument letters (ARGS): i int, w word, l long,
// f float, s string, v var int or # int, a integer array or # int (both with
// the address function), I L F S a reference to a variable of that type.
struct STATEMENTROW {
    std::string_view NAME;
    std::uint8_t NUMBER;   // the keyword number, the low byte of its token
    std::uint8_t OPCODE;   // 0x80..0xFE, QC::EXTENDED, or 0 for a structure
    std::uint8_t EXTENDED; // the byte after QC::EXTENDED
    bool TRAP;             // may follow TRAP
    SROUTINE ROUTINE;
    const char* ARGS;
    // Routine parameters: the dialog item types ITEM..ITEM2 a dialog statement
    // emits; PRINTLIST's separator and newline opcodes (ITEM2 0: no newline).
    std::uint8_t ITEM, ITEM2;
    QOPND OPERANDS;   // what follows the opcode (for a dialog item: after the item byte)
    const char* FORM; // the statement as it is written, for help texts
};

namespace VELROWS {
using enum SROUTINE;
inline constexpr bool T_ = true;  // the statement may follow TRAP
inline constexpr bool N_ = false; // it may not

constexpr STATEMENTROW OPERANDSTATEMENT(std::string_view name, std::uint8_t number,
                                        std::uint8_t opcode, bool trap, SROUTINE routine,
                                        const char* args, QOPND operands, const char* form) {
    return {name, number, opcode, 0, trap, routine, args, 0, 0, operands, form};
}
constexpr STATEMENTROW STATEMENT(std::string_view name, std::uint8_t number, std::uint8_t opcode,
                                 bool trap, SROUTINE routine, const char* args, const char* form) {
    return OPERANDSTATEMENT(name, number, opcode, trap, routine, args, QOPND::NONE, form);
}
constexpr STATEMENTROW EXTENDEDSTATEMENT(std::string_view name, std::uint8_t number,
                                         std::uint8_t second, bool trap, SROUTINE routine,
                                         const char* args, QOPND operands, const char* form) {
    return {name, number, QC::EXTENDED, second, trap, routine, args, 0, 0, operands, form};
}
// DO, WHILE and IF: parsed as structures; they have no opcode.
constexpr STATEMENTROW STRUCTURESTATEMENT(std::string_view name, std::uint8_t number,
                                          const char* form) {
    return {name, number, 0, 0, N_, STRUCTURE, "", 0, 0, QOPND::NONE, form};
}
constexpr STATEMENTROW LOOPEXITSTATEMENT(std::string_view name, std::uint8_t number,
                                         const char* form) {
    return {name, number, QC::GOTO, 0, N_, SROUTINE::LOOPEXIT, "", 0, 0, QOPND::BRANCH, form};
}
constexpr STATEMENTROW PRINTSTATEMENT(std::string_view name, std::uint8_t number,
                                      std::uint8_t opcode, std::uint8_t separator,
                                      std::uint8_t newline, const char* form) {
    return {name, number, opcode, 0, N_, PRINTLIST, "", separator, newline, QOPND::NONE, form};
}
// A dialog item: QC::DIALOG, the item byte (first..last), then `after`.
constexpr STATEMENTROW DIALOGSTATEMENT(std::string_view name, std::uint8_t number, SROUTINE routine,
                                       const char* args, std::uint8_t first, std::uint8_t last,
                                       QOPND after, const char* form) {
    return {name, number, QC::DIALOG, 0, N_, routine, args, first, last, after, form};
}

// clang-format off
// Statement keywords, by number (the order is the lexer's token order only).
inline constexpr STATEMENTROW STATEMENTROWS[] = {
    STRUCTURESTATEMENT("DO", 0x00, "DO / ... UNTIL cond"),
    STRUCTURESTATEMENT("WHILE", 0x01, "WHILE cond / ... ENDWH"),
    STRUCTURESTATEMENT("IF", 0x02, "IF cond / ... [ELSEIF cond / ...]... [ELSE / ...] ENDIF"),
    STATEMENT("APPEND", 0x03, 0x9D, T_, FIXED, "", "APPEND"),
    STATEMENT("AT", 0x04, 0x9E, N_, FIXED, "ii", "AT int, int"),
    STATEMENT("BACK", 0x05, 0x9F, T_, FIXED, "", "BACK"),
    STATEMENT("BEEP", 0x06, 0xA0, N_, FIXED, "ii", "BEEP int, int"),
    LOOPEXITSTATEMENT("BREAK", 0x07, "BREAK"),
    STATEMENT("CLOSE", 0x08, 0xA1, T_, FIXED, "", "CLOSE"),
    STATEMENT("CLS", 0x09, 0xA2, N_, FIXED, "", "CLS"),
    STATEMENT("COMPRESS", 0x0A, 0xA3, T_, FIXED, "ss", "COMPRESS string, string"),
    LOOPEXITSTATEMENT("CONTINUE", 0x0B, "CONTINUE"),
    STATEMENT("COPY", 0x0C, 0xA4, T_, FIXED, "ss", "COPY string, string"),
    OPERANDSTATEMENT("CREATE", 0x0D, 0xA5, T_, FIELDLIST, "", QOPND::FIELDS, "CREATE string, device, field [, field ...]"),
    OPERANDSTATEMENT("CURSOR", 0x0E, 0xA6, N_, CURSOR, "", QOPND::BYTE, "CURSOR ON | OFF | int | int, int, int, int [, int]"),
    STATEMENT("DELETE", 0x0F, 0xA7, T_, FIXED, "s", "DELETE string"),
    STATEMENT("ERASE", 0x10, 0xA8, T_, FIXED, "", "ERASE"),
    OPERANDSTATEMENT("ESCAPE", 0x11, 0xA9, N_, ONOFF, "", QOPND::ONOFF, "ESCAPE ON | OFF"),
    STATEMENT("FIRST", 0x12, 0xAA, T_, FIXED, "", "FIRST"),
    OPERANDSTATEMENT("GOTO", 0x13, QC::GOTO, N_, GOTO, "", QOPND::BRANCH, "GOTO label"),
    STATEMENT("INPUT", 0x14, QC::INPUT, T_, INPUT, "", "INPUT variable | array element | field | memory"),
    STATEMENT("LAST", 0x15, 0xAC, T_, FIXED, "", "LAST"),
    STATEMENT("LCLOSE", 0x16, 0xAD, T_, FIXED, "", "LCLOSE"),
    STATEMENT("LOADM", 0x17, 0xAE, T_, FIXED, "s", "LOADM string"),
    STATEMENT("LOPEN", 0x18, 0xAF, T_, FIXED, "s", "LOPEN string"),
    PRINTSTATEMENT("LPRINT", 0x19, QC::LPRINT, QC::LPRINTSEP, QC::LPRINTNL, "LPRINT [expr [; | , expr] ... [; | ,]]"),
    STATEMENT("NEXT", 0x1A, 0xB0, T_, FIXED, "", "NEXT"),
    STATEMENT("OFF", 0x1B, 0xB2, N_, OFF, "", "OFF [int]"),
    OPERANDSTATEMENT("ONERR", 0x1C, 0xB1, N_, ONERR, "", QOPND::ONERR, "ONERR label | ONERR OFF"),
    OPERANDSTATEMENT("OPEN", 0x1D, 0xB4, T_, FIELDLIST, "", QOPND::FIELDS, "OPEN string, device, field [, field ...]"),
    STATEMENT("PAUSE", 0x1E, 0xB5, N_, FIXED, "i", "PAUSE int"),
    STATEMENT("POKEB", 0x1F, 0x9C, N_, FIXED, "wi", "POKEB word, int"),
    STATEMENT("POKEW", 0x20, 0x98, N_, FIXED, "wi", "POKEW word, int"),
    STATEMENT("POKEL", 0x21, 0x99, N_, FIXED, "wl", "POKEL word, long"),
    STATEMENT("POKEF", 0x22, 0x9A, N_, FIXED, "wf", "POKEF word, float"),
    STATEMENT("POKE$", 0x23, 0x9B, N_, FIXED, "ws", "POKE$ word, string"),
    STATEMENT("POSITION", 0x24, 0xB6, T_, FIXED, "i", "POSITION int"),
    PRINTSTATEMENT("PRINT", 0x25, QC::PRINT, QC::PRINTSEP, QC::PRINTNL, "PRINT [expr [; | , expr] ... [; | ,]]"),
    STATEMENT("RAISE", 0x26, 0xB8, N_, FIXED, "i", "RAISE int"),
    STATEMENT("RANDOMIZE", 0x27, 0xB9, N_, FIXED, "l", "RANDOMIZE long"),
    STATEMENT("RENAME", 0x28, 0xBA, T_, FIXED, "ss", "RENAME string, string"),
    STATEMENT("RETURN", 0x29, 0xC0, N_, RETURN, "", "RETURN [expr]"),
    STATEMENT("STOP", 0x2A, 0xBB, N_, FIXED, "", "STOP"),
    STATEMENT("TRAP", 0x2B, QC::TRAP, N_, TRAP, "", "TRAP statement"),
    STATEMENT("UPDATE", 0x2C, 0xBD, T_, FIXED, "", "UPDATE"),
    OPERANDSTATEMENT("USE", 0x2D, 0xBE, T_, USE, "", QOPND::DEVICE, "USE device"),
    STATEMENT("UNLOADM", 0x2E, 0xC1, T_, FIXED, "s", "UNLOADM string"),
    STATEMENT("EDIT", 0x2F, 0xC2, T_, EDIT, "", "EDIT string variable | string array element | string field"),
    STATEMENT("SCREEN", 0x30, 0xC3, N_, SCREEN, "", "SCREEN int, int [, int, int]"),
    OPERANDSTATEMENT("OPENR", 0x31, 0xC4, T_, FIELDLIST, "", QOPND::FIELDS, "OPENR string, device, field [, field ...]"),
    STATEMENT("IOSIGNAL", 0x32, 0xB7, N_, FIXED, "", "IOSIGNAL"),
    OPERANDSTATEMENT("GSAVEBIT", 0x33, 0xC5, T_, GSAVEBIT, "", QOPND::BYTE, "GSAVEBIT string [, int, int]"),
    STATEMENT("GCLOSE", 0x34, 0xC6, T_, FIXED, "i", "GCLOSE int"),
    STATEMENT("GUSE", 0x35, 0xC7, T_, FIXED, "i", "GUSE int"),
    OPERANDSTATEMENT("GSETWIN", 0x36, 0xC8, N_, COUNTED, "24", QOPND::COUNT, "GSETWIN int, int [, int, int]"),
    OPERANDSTATEMENT("GVISIBLE", 0x37, 0xC9, N_, ONOFF, "", QOPND::ONOFF, "GVISIBLE ON | OFF"),
    STATEMENT("GFONT", 0x38, 0xCA, T_, FIXED, "i", "GFONT int"),
    STATEMENT("GUNLOADFONT", 0x39, 0xCB, T_, FIXED, "i", "GUNLOADFONT int"),
    STATEMENT("GGMODE", 0x3A, 0xCC, N_, FIXED, "i", "GGMODE int"),
    STATEMENT("GTMODE", 0x3B, 0xCD, N_, FIXED, "i", "GTMODE int"),
    STATEMENT("GSTYLE", 0x3C, 0xCE, N_, FIXED, "i", "GSTYLE int"),
    STATEMENT("GORDER", 0x3D, 0xCF, N_, FIXED, "ii", "GORDER int, int"),
    STATEMENT("GINFO", 0x3E, 0xD0, N_, FIXED, "a", "GINFO int array | # int"),
    STATEMENT("GCLS", 0x3F, 0xD1, N_, FIXED, "", "GCLS"),
    STATEMENT("GAT", 0x40, 0xD2, N_, FIXED, "ii", "GAT int, int"),
    STATEMENT("GMOVE", 0x41, 0xD3, N_, FIXED, "ii", "GMOVE int, int"),
    PRINTSTATEMENT("GPRINT", 0x42, QC::GPRINT, QC::GPRINTSEP, 0, "GPRINT [expr [; | , expr] ... [; | ,]]"),
    OPERANDSTATEMENT("GPRINTB", 0x43, 0xD9, N_, GPRINTB, "", QOPND::COUNT, "GPRINTB string, int [, int [, int [, int [, int]]]]"),
    STATEMENT("GLINEBY", 0x44, 0xDA, N_, FIXED, "ii", "GLINEBY int, int"),
    STATEMENT("GBOX", 0x45, 0xDB, N_, FIXED, "ii", "GBOX int, int"),
    STATEMENT("GPOLY", 0x46, 0xDE, N_, FIXED, "a", "GPOLY int array | # int"),
    STATEMENT("GFILL", 0x47, 0xDF, N_, FIXED, "iii", "GFILL int, int, int"),
    STATEMENT("GPATT", 0x48, 0xE0, T_, FIXED, "iiii", "GPATT int, int, int, int"),
    STATEMENT("GCOPY", 0x49, 0xE1, T_, FIXED, "iiiiii", "GCOPY int, int, int, int, int, int"),
    OPERANDSTATEMENT("GSCROLL", 0x4A, 0xE2, N_, COUNTED, "26", QOPND::COUNT, "GSCROLL int, int [, int, int, int, int]"),
    OPERANDSTATEMENT("GUPDATE", 0x4B, 0xE3, N_, GUPDATE, "", QOPND::BYTE, "GUPDATE [ON | OFF]"),
    STATEMENT("GLINETO", 0x4C, 0xE5, N_, FIXED, "ii", "GLINETO int, int"),
    STATEMENT("GPEEKLINE", 0x4D, 0xE6, N_, FIXED, "iiiai", "GPEEKLINE int, int, int, (int array | # int), int"),
    STATEMENT("GETEVENT", 0x4E, 0xE4, N_, FIXED, "a", "GETEVENT int array | # int"),
    OPERANDSTATEMENT("VECTOR", 0x4F, 0xAB, N_, VECTOR, "", QOPND::VECTOR, "VECTOR int / label [, label ...] / ENDV"),
    STATEMENT("IOWAITSTAT", 0x50, 0xE8, N_, FIXED, "v", "IOWAITSTAT var int | # int"),
    STATEMENT("IOYIELD", 0x51, 0xE9, N_, FIXED, "", "IOYIELD"),
    STATEMENT("GINVERT", 0x52, 0xF2, N_, FIXED, "ii", "GINVERT int, int"),
    STATEMENT("GXPRINT", 0x53, 0xF3, N_, FIXED, "si", "GXPRINT string, int"),
    OPERANDSTATEMENT("GBORDER", 0x54, 0xF4, N_, COUNTED, "13", QOPND::COUNT, "GBORDER int [, int, int]"),
    OPERANDSTATEMENT("GCLOCK", 0x55, 0xF5, N_, GCLOCK, "", QOPND::BYTE, "GCLOCK OFF | GCLOCK ON [, int [, int [, string [, int [, int]]]]]"),
    EXTENDEDSTATEMENT("GBUTTON", 0x56, 0x0F, N_, FIXED, "siiii", QOPND::NONE, "GBUTTON string, int, int, int, int"),
    EXTENDEDSTATEMENT("GXBORDER", 0x57, 0x10, N_, COUNTED, "24", QOPND::COUNT, "GXBORDER int, int [, int, int]"),
    EXTENDEDSTATEMENT("GDRAWOBJECT", 0x58, 0x11, N_, FIXED, "iiii", QOPND::NONE, "GDRAWOBJECT int, int, int, int"),
    STATEMENT("MINIT", 0x59, 0xEA, N_, FIXED, "", "MINIT"),
    OPERANDSTATEMENT("MCARD", 0x5A, 0xEB, N_, MCARD, "", QOPND::COUNT, "MCARD string, string, int [, string, int ...]"),
    OPERANDSTATEMENT("DINIT", 0x5B, 0xEC, N_, DINIT, "", QOPND::BYTE, "DINIT [string]"),
    DIALOGSTATEMENT("DTEXT", 0x5C, DTEXT, "", 0x00, 0x00, QOPND::BYTE, "DTEXT string, string [, int]"),
    DIALOGSTATEMENT("DCHOICE", 0x5D, DIALOG, "Iss", 0x01, 0x01, QOPND::NONE, "DCHOICE var int, string, string"),
    DIALOGSTATEMENT("DLONG", 0x5E, DIALOG, "Lsll", 0x02, 0x02, QOPND::NONE, "DLONG var long, string, long, long"),
    DIALOGSTATEMENT("DTIME", 0x5F, DIALOG, "Lsill", 0x04, 0x04, QOPND::NONE, "DTIME var long, string, int, long, long"),
    DIALOGSTATEMENT("DDATE", 0x60, DIALOG, "Lsll", 0x05, 0x05, QOPND::NONE, "DDATE var long, string, long, long"),
    DIALOGSTATEMENT("DEDIT", 0x61, DEDIT, "", 0x06, 0x07, QOPND::NONE, "DEDIT var string, string [, int]"),
    DIALOGSTATEMENT("DXINPUT", 0x62, DIALOG, "Ss", 0x08, 0x08, QOPND::NONE, "DXINPUT var string, string"),
    DIALOGSTATEMENT("DFILE", 0x63, DIALOG, "Ssi", 0x09, 0x09, QOPND::NONE, "DFILE var string, string, int"),
    DIALOGSTATEMENT("DBUTTONS", 0x64, DBUTTONS, "", 0x0A, 0x0A, QOPND::COUNT, "DBUTTONS string, int [, string, int ...]"),
    DIALOGSTATEMENT("DFLOAT", 0x65, DIALOG, "Fsff", 0x03, 0x03, QOPND::NONE, "DFLOAT var float, string, float, float"),
    DIALOGSTATEMENT("DPOSITION", 0x66, DIALOG, "ii", 0x0B, 0x0B, QOPND::NONE, "DPOSITION int, int"),
    STATEMENT("SETNAME", 0x67, 0xEE, N_, FIXED, "s", "SETNAME string"),
    OPERANDSTATEMENT("STATUSWIN", 0x68, 0xEF, N_, STATUSWIN, "", QOPND::BYTE, "STATUSWIN OFF | STATUSWIN ON [, int]"),
    OPERANDSTATEMENT("BUSY", 0x69, 0xF0, N_, BUSY, "", QOPND::BYTE, "BUSY OFF | BUSY string [, int [, int]]"),
    OPERANDSTATEMENT("LOCK", 0x6A, 0xF1, N_, ONOFF, "", QOPND::ONOFF, "LOCK ON | OFF"),
    STATEMENT("MKDIR", 0x6B, 0xF8, T_, FIXED, "s", "MKDIR string"),
    STATEMENT("RMDIR", 0x6C, 0xF9, T_, FIXED, "s", "RMDIR string"),
    STATEMENT("SETPATH", 0x6D, 0xFA, N_, FIXED, "s", "SETPATH string"),
    STATEMENT("SECSTODATE", 0x6E, 0xFB, N_, FIXED, "lvvvvvvv", "SECSTODATE long, var int, var int, var int, var int, var int, var int, var int"),
    OPERANDSTATEMENT("GIPRINT", 0x6F, 0xFC, N_, GIPRINT, "", QOPND::BYTE, "GIPRINT string [, int]"),
    EXTENDEDSTATEMENT("DIAMINIT", 0x70, 0x02, N_, DIAMINIT, "", QOPND::BYTE, "DIAMINIT [int [, string ...]]"),
    EXTENDEDSTATEMENT("DIAMPOS", 0x71, 0x03, N_, FIXED, "i", QOPND::NONE, "DIAMPOS int"),
    EXTENDEDSTATEMENT("FONT", 0x72, 0x04, N_, FIXED, "ii", QOPND::NONE, "FONT int, int"),
    EXTENDEDSTATEMENT("STYLE", 0x73, 0x05, N_, FIXED, "i", QOPND::NONE, "STYLE int"),
    EXTENDEDSTATEMENT("FREEALLOC", 0x74, 0x0C, N_, FIXED, "i", QOPND::NONE, "FREEALLOC int"),
    EXTENDEDSTATEMENT("LINKLIB", 0x75, 0x0D, N_, FIXED, "i", QOPND::NONE, "LINKLIB int"),
    EXTENDEDSTATEMENT("VEBINFO", 0x76, 0x12, N_, FIXED, "a", QOPND::NONE, "VEBINFO int array | # int"),
    EXTENDEDSTATEMENT("CACHE", 0x77, 0x0E, T_, CACHE, "", QOPND::BYTE, "CACHE ON | OFF | CACHE int, int"),
    EXTENDEDSTATEMENT("CACHETIDY", 0x78, 0x13, N_, FIXED, "", QOPND::NONE, "CACHETIDY"),
    EXTENDEDSTATEMENT("CACHEHDR", 0x79, 0x15, N_, FIXED, "i", QOPND::NONE, "CACHEHDR int"),
    EXTENDEDSTATEMENT("CACHEREC", 0x7A, 0x16, N_, FIXED, "ii", QOPND::NONE, "CACHEREC int, int"),
    EXTENDEDSTATEMENT("GGREY", 0x7B, 0x00, N_, FIXED, "i", QOPND::NONE, "GGREY int"),
    EXTENDEDSTATEMENT("DEFAULTWIN", 0x7C, 0x01, N_, FIXED, "i", QOPND::NONE, "DEFAULTWIN int"),
    EXTENDEDSTATEMENT("USESPRITE", 0x7D, 0x06, N_, FIXED, "i", QOPND::NONE, "USESPRITE int"),
    EXTENDEDSTATEMENT("APPENDSPRITE", 0x7E, 0x07, N_, SPRITE, "i", QOPND::BYTE, "APPENDSPRITE int, string array [, int, int]"),
    EXTENDEDSTATEMENT("DRAWSPRITE", 0x7F, 0x08, N_, FIXED, "ii", QOPND::NONE, "DRAWSPRITE int, int"),
    EXTENDEDSTATEMENT("CHANGESPRITE", 0x80, 0x09, N_, SPRITE, "ii", QOPND::BYTE, "CHANGESPRITE int, int, string array [, int, int]"),
    EXTENDEDSTATEMENT("POSSPRITE", 0x81, 0x0A, N_, FIXED, "ii", QOPND::NONE, "POSSPRITE int, int"),
    EXTENDEDSTATEMENT("CLOSESPRITE", 0x82, 0x0B, N_, FIXED, "i", QOPND::NONE, "CLOSESPRITE int"),
    EXTENDEDSTATEMENT("SCREENINFO", 0x83, 0x14, N_, FIXED, "a", QOPND::NONE, "SCREENINFO int array | # int"),
};
// clang-format on

// The structure words: name and code (the low byte of the token).
struct STRUCTUREWORDROW {
    std::string_view NAME;
    std::uint8_t CODE;
};
inline constexpr STRUCTUREWORDROW STRUCTUREWORDS[] = {
    {"ENDA", 0xEE},   {"TYPE", 0xEF},  {"ICON", 0xF0},  {"EXT", 0xF1},  {"PATH", 0xF2},
    {"APP", 0xF3},    {"ENDV", 0xF4},  {"ON", 0xF5},    {"PROC", 0xF6}, {"ENDP", 0xF7},
    {"GLOBAL", 0xF8}, {"LOCAL", 0xF9}, {"ENDIF", 0xFA}, {"ELSE", 0xFB}, {"ELSEIF", 0xFC},
    {"ENDWH", 0xFD},  {"UNTIL", 0xFE}, {"REM", 0xFF},
};

// ------------------------------------------------------------ functions
// A built-in function: number (the byte after QC::FUNC), result type and
// signature: the count code in the low nibble of the first byte, the
// argument codes nibble by nibble from its high nibble on.
struct FUNCTIONROW {
    std::string_view NAME;
    std::uint8_t NUMBER;
    std::uint8_t TYPE;
    std::uint8_t NSIGNATURE;
    std::uint8_t SIGNATURE[4];
};

constexpr FUNCTIONROW FUNCTION(std::string_view name, std::uint8_t number, std::uint8_t type,
                               std::uint8_t s1) {
    return {name, number, type, 1, {s1, 0, 0, 0}};
}
constexpr FUNCTIONROW FUNCTION(std::string_view name, std::uint8_t number, std::uint8_t type,
                               std::uint8_t s1, std::uint8_t s2) {
    return {name, number, type, 2, {s1, s2, 0, 0}};
}
constexpr FUNCTIONROW FUNCTION(std::string_view name, std::uint8_t number, std::uint8_t type,
                               std::uint8_t s1, std::uint8_t s2, std::uint8_t s3) {
    return {name, number, type, 3, {s1, s2, s3, 0}};
}
constexpr FUNCTIONROW FUNCTION(std::string_view name, std::uint8_t number, std::uint8_t type,
                               std::uint8_t s1, std::uint8_t s2, std::uint8_t s3, std::uint8_t s4) {
    return {name, number, type, 4, {s1, s2, s3, s4}};
}

inline constexpr std::uint8_t I = TYINT, L = TYLONG, F = TYFLOAT, S = TYSTRING;

// Built-in functions by number.
inline constexpr FUNCTIONROW FUNCTIONROWS[] = {
    FUNCTION("ADDR", 0x00, I, 0x51),
    FUNCTION("ASC", 0x01, I, 0x31),
    FUNCTION("CALL", 0x02, I, 0x0E, 0x00, 0x00, 0x00),
    FUNCTION("COUNT", 0x03, I, 0x00),
    FUNCTION("DAY", 0x04, I, 0x00),
    FUNCTION("DOW", 0x05, I, 0x03, 0x00),
    FUNCTION("EOF", 0x06, I, 0x00),
    FUNCTION("ERR", 0x07, I, 0x00),
    FUNCTION("EXIST", 0x08, I, 0x31),
    FUNCTION("FIND", 0x09, I, 0x31),
    FUNCTION("GET", 0x0A, I, 0x00),
    FUNCTION("IOA", 0x0B, I, 0x05, 0x60, 0xAA),
    FUNCTION("IOW", 0x0C, I, 0x04, 0xA0, 0x0A),
    FUNCTION("IOOPEN", 0x0D, I, 0x63, 0x05),
    FUNCTION("IOWRITE", 0x0E, I, 0x03, 0x04),
    FUNCTION("IOREAD", 0x0F, I, 0x03, 0x04),
    FUNCTION("IOCLOSE", 0x10, I, 0x01),
    FUNCTION("IOWAIT", 0x11, I, 0x00),
    FUNCTION("HOUR", 0x12, I, 0x00),
    FUNCTION("KEY", 0x13, I, 0x00),
    FUNCTION("LEN", 0x14, I, 0x31),
    FUNCTION("LOC", 0x15, I, 0x32, 0x03),
    FUNCTION("MINUTE", 0x16, I, 0x00),
    FUNCTION("MONTH", 0x17, I, 0x00),
    FUNCTION("PEEKB", 0x18, I, 0x41),
    FUNCTION("PEEKW", 0x19, I, 0x41),
    FUNCTION("POS", 0x1A, I, 0x00),
    FUNCTION("RECSIZE", 0x1B, I, 0x00),
    FUNCTION("SECOND", 0x1C, I, 0x00),
    FUNCTION("USR", 0x1D, I, 0x45, 0x44, 0x44),
    FUNCTION("YEAR", 0x1E, I, 0x00),
    FUNCTION("WEEK", 0x20, I, 0x03, 0x00),
    FUNCTION("IOSEEK", 0x21, I, 0x03, 0x70),
    FUNCTION("KMOD", 0x22, I, 0x00),
    FUNCTION("KEYA", 0x23, I, 0x62, 0x06),
    FUNCTION("KEYC", 0x24, I, 0x61),
    FUNCTION("GCREATE", 0x26, I, 0x05, 0x00, 0x50),
    FUNCTION("GCREATEBIT", 0x27, I, 0x02, 0x00),
    FUNCTION("GLOADBIT", 0x28, I, 0x3B, 0x00),
    FUNCTION("GLOADFONT", 0x29, I, 0x31),
    FUNCTION("GRANK", 0x2A, I, 0x00),
    FUNCTION("GIDENTITY", 0x2B, I, 0x00),
    FUNCTION("GX", 0x2C, I, 0x00),
    FUNCTION("GY", 0x2D, I, 0x00),
    FUNCTION("GWIDTH", 0x2E, I, 0x00),
    FUNCTION("GHEIGHT", 0x2F, I, 0x00),
    FUNCTION("GORIGINX", 0x30, I, 0x00),
    FUNCTION("GORIGINY", 0x31, I, 0x00),
    FUNCTION("GTWIDTH", 0x32, I, 0x31),
    FUNCTION("GPRINTCLIP", 0x33, I, 0x32, 0x00),
    FUNCTION("TESTEVENT", 0x34, I, 0x00),
    FUNCTION("OS", 0x35, I, 0x0B, 0x00),
    FUNCTION("MENU", 0x36, I, 0x59),
    FUNCTION("DIALOG", 0x37, I, 0x00),
    FUNCTION("ALERT", 0x38, I, 0x3D, 0x33, 0x33),
    FUNCTION("CREATESPRITE", 0x3B, I, 0x00),
    FUNCTION("LOADLIB", 0x3C, I, 0x63, 0x03),
    FUNCTION("UNLOADLIB", 0x3D, I, 0x01),
    FUNCTION("FINDLIB", 0x3E, I, 0x62, 0x03),
    FUNCTION("GETLIBH", 0x3F, I, 0x01),
    FUNCTION("DAYS", 0x40, L, 0x03, 0x00),
    FUNCTION("IABS", 0x41, L, 0x11),
    FUNCTION("INT", 0x42, L, 0x21),
    FUNCTION("PEEKL", 0x43, L, 0x41),
    FUNCTION("SPACE", 0x44, L, 0x00),
    FUNCTION("DATETOSECS", 0x45, L, 0x06, 0x00, 0x00, 0x00),
    FUNCTION("NEWOBJ", 0x46, I, 0x02, 0x00),
    FUNCTION("NEWOBJH", 0x47, I, 0x02, 0x00),
    FUNCTION("SEND", 0x48, I, 0x0D, 0xA0, 0xAA),
    FUNCTION("ENTERSEND", 0x49, I, 0x0D, 0xA0, 0xAA),
    FUNCTION("ENTERSEND0", 0x4A, I, 0x0D, 0xA0, 0xAA),
    FUNCTION("ALLOC", 0x4B, I, 0x41),
    FUNCTION("REALLOC", 0x4C, I, 0x02, 0x04),
    FUNCTION("ADJUSTALLOC", 0x4D, I, 0x03, 0x00),
    FUNCTION("LENALLOC", 0x4E, I, 0x01),
    FUNCTION("IOC", 0x4F, I, 0x0D, 0xA0, 0xAA),
    FUNCTION("UADD", 0x50, I, 0x42, 0x00),
    FUNCTION("USUB", 0x51, I, 0x42, 0x00),
    FUNCTION("IOCANCEL", 0x52, I, 0x01),
    FUNCTION("STATWININFO", 0x53, I, 0x02, 0x06),
    FUNCTION("FINDFIELD", 0x54, I, 0x34, 0x00, 0x00),
    FUNCTION("ABS", 0x80, F, 0x21),
    FUNCTION("ACOS", 0x81, F, 0x21),
    FUNCTION("ASIN", 0x82, F, 0x21),
    FUNCTION("ATAN", 0x83, F, 0x21),
    FUNCTION("COS", 0x84, F, 0x21),
    FUNCTION("DEG", 0x85, F, 0x21),
    FUNCTION("EXP", 0x86, F, 0x21),
    FUNCTION("FLT", 0x87, F, 0x11),
    FUNCTION("INTF", 0x88, F, 0x21),
    FUNCTION("LN", 0x89, F, 0x21),
    FUNCTION("LOG", 0x8A, F, 0x21),
    FUNCTION("PEEKF", 0x8B, F, 0x41),
    FUNCTION("PI", 0x8C, F, 0x00),
    FUNCTION("RAD", 0x8D, F, 0x21),
    FUNCTION("RND", 0x8E, F, 0x00),
    FUNCTION("SIN", 0x8F, F, 0x21),
    FUNCTION("SQR", 0x90, F, 0x21),
    FUNCTION("TAN", 0x91, F, 0x21),
    FUNCTION("VAL", 0x92, F, 0x31),
    FUNCTION("MAX", 0x93, F, 0x08),
    FUNCTION("MEAN", 0x94, F, 0x08),
    FUNCTION("MIN", 0x95, F, 0x08),
    FUNCTION("STD", 0x96, F, 0x08),
    FUNCTION("SUM", 0x97, F, 0x08),
    FUNCTION("VAR", 0x98, F, 0x08),
    FUNCTION("EVAL", 0x99, F, 0x31),
    FUNCTION("CHR$", 0xC0, S, 0x01),
    FUNCTION("DATIM$", 0xC1, S, 0x00),
    FUNCTION("DAYNAME$", 0xC2, S, 0x01),
    FUNCTION("DIR$", 0xC3, S, 0x31),
    FUNCTION("ERR$", 0xC4, S, 0x01),
    FUNCTION("FIX$", 0xC5, S, 0x23, 0x00),
    FUNCTION("GEN$", 0xC6, S, 0x22, 0x00),
    FUNCTION("GET$", 0xC7, S, 0x00),
    FUNCTION("HEX$", 0xC8, S, 0x11),
    FUNCTION("KEY$", 0xC9, S, 0x00),
    FUNCTION("LEFT$", 0xCA, S, 0x32, 0x00),
    FUNCTION("LOWER$", 0xCB, S, 0x31),
    FUNCTION("MID$", 0xCC, S, 0x33, 0x00),
    FUNCTION("MONTH$", 0xCD, S, 0x01),
    FUNCTION("NUM$", 0xCE, S, 0x22, 0x00),
    FUNCTION("PEEK$", 0xCF, S, 0x41),
    FUNCTION("REPT$", 0xD0, S, 0x32, 0x00),
    FUNCTION("RIGHT$", 0xD1, S, 0x32, 0x00),
    FUNCTION("SCI$", 0xD2, S, 0x23, 0x00),
    FUNCTION("UPPER$", 0xD3, S, 0x31),
    FUNCTION("USR$", 0xD4, S, 0x45, 0x44, 0x44),
    FUNCTION("GETCMD$", 0xD5, S, 0x00),
    FUNCTION("CMD$", 0xD6, S, 0x01),
    FUNCTION("PARSE$", 0xD7, S, 0x33, 0x63),
};

// Function numbers without a name of their own: the variant the call parser
// substitutes, the named function it stands for, and its argument count
// (-1: as the named function's signature says).
// SPECIAL is what the named function's special argument (FNARGSPECIAL) takes.
struct FUNCTIONVARIANT {
    std::uint8_t NUMBER;
    std::uint8_t NAMED;
    int ARGS;
    const char* SPECIAL;
};
constexpr std::uint8_t FUNCTIONNUMBER(std::string_view name) {
    for (const FUNCTIONROW& r : FUNCTIONROWS)
        if (r.NAME == name)
            return r.NUMBER;
    throw "no such function";
}
inline constexpr FUNCTIONVARIANT ADDRSTRING{0x1F, FUNCTIONNUMBER("ADDR"), 1, "var"}; // of a string
inline constexpr FUNCTIONVARIANT IOOPENADDRESS{0x25, FUNCTIONNUMBER("IOOPEN"), -1,
                                               "string | int"}; // an address, not a name
inline constexpr FUNCTIONVARIANT GCREATESIX{0x39, FUNCTIONNUMBER("GCREATE"), 6,
                                            "int [, int]"}; // with the sixth argument
inline constexpr FUNCTIONVARIANT MENUWITHARG{0x3A, FUNCTIONNUMBER("MENU"), 1,
                                             "var int"}; // with its argument
inline constexpr FUNCTIONVARIANT FUNCTIONVARIANTS[] = {ADDRSTRING, IOOPENADDRESS, GCREATESIX,
                                                       MENUWITHARG};
} // namespace VELROWS

using VELROWS::ADDRSTRING;
using VELROWS::FUNCTIONNUMBER;
using VELROWS::FUNCTIONROW;
using VELROWS::FUNCTIONROWS;
using VELROWS::FUNCTIONVARIANT;
using VELROWS::FUNCTIONVARIANTS;
using VELROWS::GCREATESIX;
using VELROWS::IOOPENADDRESS;
using VELROWS::MENUWITHARG;
using VELROWS::STATEMENTROWS;
using VELROWS::STRUCTUREWORDROW;
using VELROWS::STRUCTUREWORDS;

inline constexpr int STATEMENTCOUNT = static_cast<int>(std::size(STATEMENTROWS));
inline constexpr int KEYWORDCOUNT = STATEMENTCOUNT + static_cast<int>(std::size(STRUCTUREWORDS));
inline constexpr int FUNCTIONCOUNT = static_cast<int>(std::size(FUNCTIONROWS));
inline constexpr int OPERATORWORDCOUNT = 3;

// The number of the statement keyword `name` (at compile time).
constexpr int KEYWORDNUMBER(std::string_view name) {
    for (const STATEMENTROW& r : STATEMENTROWS)
        if (r.NAME == name)
            return r.NUMBER;
    throw "no such statement keyword";
}

// Row index by keyword number; -1 where no statement has the number.
inline constexpr std::array<std::int16_t, 256> STATEMENTINDEX = [] {
    std::array<std::int16_t, 256> index{};
    index.fill(-1);
    for (std::size_t i = 0; i < std::size(STATEMENTROWS); ++i) {
        if (STATEMENTROWS[i].NUMBER >= FIRSTSTRUCTUREWORD || index[STATEMENTROWS[i].NUMBER] >= 0)
            throw "keyword numbers are unique and below the structure words";
        index[STATEMENTROWS[i].NUMBER] = static_cast<std::int16_t>(i);
    }
    return index;
}();

// The row of statement keyword `number` (the low byte of its token), or null.
constexpr const STATEMENTROW* STATEMENTBYNUMBER(int number) {
    if (number < 0 || number > 0xFF || STATEMENTINDEX[static_cast<unsigned>(number)] < 0)
        return nullptr;
    return &STATEMENTROWS[STATEMENTINDEX[static_cast<unsigned>(number)]];
}

// The row of the statement keyword spelt `name` (capitals, as the rows
// write it), or null. A structure word is no statement keyword.
constexpr const STATEMENTROW* STATEMENTBYNAME(std::string_view name) {
    for (const STATEMENTROW& r : STATEMENTROWS)
        if (r.NAME == name)
            return &r;
    return nullptr;
}

// The form of statement keyword `number` as it is written ("GUPDATE [ON | OFF]"),
// or null when no statement has the number. For an editor's hover text.
constexpr const char* STATEMENTFORM(int number) {
    const STATEMENTROW* row = STATEMENTBYNUMBER(number);
    return row ? row->FORM : nullptr;
}

// ------------------------------------------------------------ signatures
// Count codes (the low nibble of a signature's first byte).
inline constexpr int FNNOARGS = 0;    // no brackets
inline constexpr int FNLIST = 8;      // float-array(), count  |  float { sep float }
inline constexpr int FNOPTIONAL = 9;  // no brackets, or one argument in them
inline constexpr int FNVARIABLE = 10; // 10 + n: one to n + 2 arguments
// Argument codes: 0..4 the types (TYINT .. TYWORD), FNARGSPECIAL the
// function's own (FUNCTIONVARIANT::SPECIAL says what it takes),
// FNARGREF + type a variable of that type by reference (or # address),
// FNARGANYREF a variable of any type by reference.
inline constexpr int FNARGSPECIAL = 5, FNARGREF = 6, FNARGANYREF = 10;

// A built-in function's signature, as an editor shows it.
struct FUNCTIONSIGNATURE {
    const char* NAME;
    int NUMBER;
    int RESULT;    // TYINT, TYLONG, TYFLOAT or TYSTRING
    int COUNTCODE; // FNNOARGS, 1..7 fixed arguments, FNLIST, FNOPTIONAL, FNVARIABLE + n
    int MINARGS;   // arguments that must be given (FNLIST: 1)
    int MAXARGS;   // at most (FNLIST: -1, any number)
    int ARGS[8];   // argument codes of the first MAXARGS arguments (FNLIST: none)
};
// The signature of function `number` (FUNCTIONROWS); false when none has it.
bool FUNCTIONSIGNATUREOF(int number, FUNCTIONSIGNATURE* out);
// The signature as text, "LEFT$(string, int) : string"; the number of
// characters written (at most size - 1), 0 when no function has the number.
unsigned FUNCTIONFORM(int number, char* text, unsigned size);

// ------------------------------------------------------------ packed tables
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

// Keyword by its number (statements) or code (structure words).
bool KEYWORDBYCODE(int code, RESERVEDENTRY* entry);
// The lowest-numbered statement keyword whose opcode is `opcode` (0x80..0xFE),
// or 0xFF followed by `extended`. The structure statements DO, WHILE and IF
// have no opcode and are never found.
bool KEYWORDBYOPCODE(int opcode, int extended, RESERVEDENTRY* entry);
// Built-in function by its number (the byte after QC::FUNC in QCode).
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
