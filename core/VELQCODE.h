// VELQCODE: the QCode instruction set, one row per opcode or family of
// opcodes: the byte, the mnemonic, the layout of the operand bytes that follow
// it, and whether the operation's type is added to the byte. Every routine
// that emits QCode names its opcodes from this list (QC::VAL + type), and
// vedump's disassembler reads the same rows. The opcodes of keyword statements
// are given by their keyword's row (VELTAB) and join this list there.
#pragma once
#include <array>
#include <cstdint>

// What follows an opcode in the QCode stream.
enum class QOPND : std::uint8_t {
    INVALID,  // not an opcode
    NONE,     // nothing
    FRAME,    // 16-bit data-frame offset of a variable or indirection slot
    FIELD,    // logical device byte 0..3 (the field name is the string pushed before)
    INT8,     // signed byte, an integer constant
    INT16,    // 16-bit integer constant
    LONG8,    // signed byte, a long constant
    LONG16,   // signed 16-bit word, a long constant
    LONG32,   // 32-bit long constant
    FLOAT64,  // 8-byte double
    STRING,   // counted string constant
    PROC,     // 16-bit frame offset of a called-procedure entry
    FUNC,     // function number, then a count byte for list and variable forms
    BRANCH,   // 16-bit offset from the opcode to the target
    CALLNAME, // argument count, suffix character of the result type
    MEMORY,   // calculator memory 0..9
    BYTE,     // a form or mode byte
    ONOFF,    // 1 ON, 0 OFF
    COUNT,    // number of arguments given
    DEVICE,   // logical device byte 0..3
    FIELDS,   // device byte, then (type, counted name) per field, then FF
    VECTOR,   // 16-bit count, then one 16-bit offset from the opcode per label
    ONERR,    // 16-bit offset from the opcode to the handler, 0 for OFF
    DIALOG,   // item type, then what the item's statement row gives
    EXTENDED, // second opcode byte, then the extended statement's operands
};

// How the mnemonic is formed.
enum QNAMING : std::uint8_t {
    QNAMED = 0,   // as written
    QTYPED = 1,   // plus the type added to the family's first byte: .I .L .F .S
    QKEYWORD = 2, // the name of the lowest-numbered keyword with this opcode
};

// X(NAME, FIRST, LAST, MNEMONIC, LAYOUT, NAMING): the bytes FIRST..LAST; a
// typed family is FIRST + type (0 integer, 1 long, 2 float, 3 string). NAME
// is the code's name of FIRST: QC::NAME.
#define VELQCODES(X)                                                                               \
    /* Operands: variables, array elements, fields, constants. The variable */                     \
    /* opcodes add 4 for a reference, 8 through a slot, 16 for an element.  */                     \
    X(VAL, 0x00, 0x03, "VAL", FRAME, QTYPED)         /* local or global variable */                \
    X(REF, 0x04, 0x07, "REF", FRAME, QTYPED)         /* reference to one */                        \
    X(IVAL, 0x08, 0x0B, "IVAL", FRAME, QTYPED)       /* parameter or external, via its slot */     \
    X(IREF, 0x0C, 0x0F, "IREF", FRAME, QTYPED)       /* reference to an external */                \
    X(ELT, 0x10, 0x13, "ELT", FRAME, QTYPED)         /* element of a local or global array */      \
    X(ELTREF, 0x14, 0x17, "ELTREF", FRAME, QTYPED)   /* reference to one */                        \
    X(IELT, 0x18, 0x1B, "IELT", FRAME, QTYPED)       /* element of an external array */            \
    X(IELTREF, 0x1C, 0x1F, "IELTREF", FRAME, QTYPED) /* reference to one */                        \
    X(FLD, 0x20, 0x23, "FLD", FIELD, QTYPED)                                                       \
    X(FLDREF, 0x24, 0x27, "FLDREF", FIELD, QTYPED)                                                 \
    X(CONSTI, 0x28, 0x28, "CONST.I", INT16, QNAMED)                                                \
    X(CONSTL, 0x29, 0x29, "CONST.L", LONG32, QNAMED)                                               \
    X(CONSTF, 0x2A, 0x2A, "CONST.F", FLOAT64, QNAMED)                                              \
    X(CONSTS, 0x2B, 0x2B, "CONST.S", STRING, QNAMED)                                               \
    /* Operators: LT + 4 x (operator - 1) + type; the string places of the */                      \
    /* arithmetic operators hold other instructions.                       */                      \
    X(LT, 0x30, 0x33, "LT", NONE, QTYPED)                                                          \
    X(LE, 0x34, 0x37, "LE", NONE, QTYPED)                                                          \
    X(GT, 0x38, 0x3B, "GT", NONE, QTYPED)                                                          \
    X(GE, 0x3C, 0x3F, "GE", NONE, QTYPED)                                                          \
    X(EQ, 0x40, 0x43, "EQ", NONE, QTYPED)                                                          \
    X(NE, 0x44, 0x47, "NE", NONE, QTYPED)                                                          \
    X(ADD, 0x48, 0x4B, "ADD", NONE, QTYPED)                                                        \
    X(SUB, 0x4C, 0x4E, "SUB", NONE, QTYPED)                                                        \
    X(CONSTIBYTE, 0x4F, 0x4F, "CONST.I", INT8, QNAMED)                                             \
    X(MUL, 0x50, 0x52, "MUL", NONE, QTYPED)                                                        \
    X(CALL, 0x53, 0x53, "CALL", PROC, QNAMED)                                                      \
    X(DIV, 0x54, 0x56, "DIV", NONE, QTYPED)                                                        \
    X(FUNC, 0x57, 0x57, "FUNC", FUNC, QNAMED)                                                      \
    X(POW, 0x58, 0x5A, "POW", NONE, QTYPED)                                                        \
    X(BRFALSE, 0x5B, 0x5B, "BRFALSE", BRANCH, QNAMED) /* pop an integer; branch when zero */       \
    X(AND, 0x5C, 0x5E, "AND", NONE, QTYPED)                                                        \
    X(CONSTLBYTE, 0x5F, 0x5F, "CONST.L", LONG8, QNAMED)                                            \
    X(OR, 0x60, 0x62, "OR", NONE, QTYPED)                                                          \
    X(CONSTLWORD, 0x63, 0x63, "CONST.L", LONG16, QNAMED)                                           \
    X(NOT, 0x64, 0x66, "NOT", NONE, QTYPED)                                                        \
    X(NEG, 0x68, 0x6A, "NEG", NONE, QTYPED)                                                        \
    X(CALLNAME, 0x6B, 0x6B, "CALLNAME", CALLNAME, QNAMED)                                          \
    /* Percentage operators: PCTLT + their place among <% >% +% -% *% /%. */                       \
    X(PCTLT, 0x6C, 0x6C, "PCTLT", NONE, QNAMED)                                                    \
    X(PCTGT, 0x6D, 0x6D, "PCTGT", NONE, QNAMED)                                                    \
    X(PCTADD, 0x6E, 0x6E, "PCTADD", NONE, QNAMED)                                                  \
    X(PCTSUB, 0x6F, 0x6F, "PCTSUB", NONE, QNAMED)                                                  \
    X(PCTMUL, 0x70, 0x70, "PCTMUL", NONE, QNAMED)                                                  \
    X(PCTDIV, 0x71, 0x71, "PCTDIV", NONE, QNAMED)                                                  \
    X(RETZERO, 0x74, 0x77, "RETZERO", NONE, QTYPED) /* return the type's zero (empty) value */     \
    /* Conversions. */                                                                             \
    X(LTOI, 0x78, 0x78, "LTOI", NONE, QNAMED)                                                      \
    X(FTOI, 0x79, 0x79, "FTOI", NONE, QNAMED)                                                      \
    X(FTOL, 0x7A, 0x7A, "FTOL", NONE, QNAMED)                                                      \
    X(ITOL, 0x7B, 0x7B, "ITOL", NONE, QNAMED)                                                      \
    X(ITOF, 0x7C, 0x7C, "ITOF", NONE, QNAMED)                                                      \
    X(LTOF, 0x7D, 0x7D, "LTOF", NONE, QNAMED)                                                      \
    X(LTOW, 0x7E, 0x7E, "LTOW", NONE, QNAMED)                                                      \
    X(FTOW, 0x7F, 0x7F, "FTOW", NONE, QNAMED)                                                      \
    /* Statements whose opcode carries a type or a variant. */                                     \
    X(DROP, 0x80, 0x83, "DROP", NONE, QTYPED)                                                      \
    X(ASSIGN, 0x84, 0x87, "ASSIGN", NONE, QTYPED)                                                  \
    X(PRINT, 0x88, 0x8B, "PRINT", NONE, QTYPED)                                                    \
    X(LPRINT, 0x8C, 0x8F, "LPRINT", NONE, QTYPED)                                                  \
    X(PRINTSEP, 0x90, 0x90, "PRINTSEP", NONE, QNAMED)                                              \
    X(LPRINTSEP, 0x91, 0x91, "LPRINTSEP", NONE, QNAMED)                                            \
    X(PRINTNL, 0x92, 0x92, "PRINTNL", NONE, QNAMED)                                                \
    X(LPRINTNL, 0x93, 0x93, "LPRINTNL", NONE, QNAMED)                                              \
    X(INPUT, 0x94, 0x97, "INPUT", NONE, QTYPED)                                                    \
    X(OFFN, 0xB3, 0xB3, "OFF.N", NONE, QNAMED)                                                     \
    X(TRAP, 0xBC, 0xBC, nullptr, NONE, QKEYWORD) /* prefix of a trapped statement */               \
    X(GOTO, 0xBF, 0xBF, "GOTO", BRANCH, QNAMED)  /* branch always; also BREAK, CONTINUE */         \
    X(GPRINT, 0xD4, 0xD7, "GPRINT", NONE, QTYPED)                                                  \
    X(GPRINTSEP, 0xD8, 0xD8, "GPRINTSEP", NONE, QNAMED)                                            \
    X(SCREEN4, 0xE7, 0xE7, "SCREEN.4", NONE, QNAMED)                                               \
    X(DIALOG, 0xED, 0xED, nullptr, DIALOG, QKEYWORD) /* every dialog item statement */             \
    X(MEM, 0xF6, 0xF6, "MEM", MEMORY, QNAMED)                                                      \
    X(MEMREF, 0xF7, 0xF7, "MEMREF", MEMORY, QNAMED)                                                \
    X(EXTENDED, 0xFF, 0xFF, "FF", EXTENDED, QNAMED) /* named by the extended keyword */

namespace QC {
#define VELQCODENAME(name, first, last, mnemonic, layout, naming) name = first,
enum : std::uint8_t { VELQCODES(VELQCODENAME) };
#undef VELQCODENAME
} // namespace QC

// One opcode as the disassembler sees it.
struct QOP {
    const char* NAME; // the mnemonic (a typed family's without its suffix)
    QOPND LAYOUT;
    std::uint8_t NAMING;
    std::uint8_t FAMILY; // first opcode of a QTYPED family
};

// One extended statement (the byte after FF), or one dialog item type (the
// byte after DIALOG): the keyword's name and what follows.
struct QSTATEMENTOP {
    const char* NAME; // null: no statement emits it
    QOPND LAYOUT;
};

// Every byte 0x00..0xFF, built from the rows above and the keyword rows.
extern const std::array<QOP, 256> QOPCODES;
extern const std::array<QSTATEMENTOP, 256> QEXTENDEDOPS;
extern const std::array<QSTATEMENTOP, 256> QDIALOGITEMS;
