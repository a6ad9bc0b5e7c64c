// VEQCODE: the QCode instruction set as data: for every opcode its mnemonic
// and the layout of the operand bytes that follow it. The disassembler is
// driven by this table; statement opcodes take their mnemonic from the
// keyword table (VELTAB), so a keyword's name is written down once.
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
    DIALOG,   // item type, and a further byte for DTEXT and DBUTTONS
    EXTENDED, // second opcode byte, then the extended statement's operands
};

// How the mnemonic is formed.
enum QNAMING : std::uint8_t {
    QNAMED = 0,   // as written
    QTYPED = 1,   // plus the type of the opcode's place in its family: .I .L .F .S
    QKEYWORD = 2, // the keyword whose statement opcode this is
};

struct QOP {
    const char* NAME; // null for QKEYWORD entries
    QOPND LAYOUT;
    std::uint8_t NAMING;
    std::uint8_t FAMILY; // first opcode of a QTYPED family
};

// One QOP per opcode 0x00..0xFF, and per extended byte after 0xFF.
extern const std::array<QOP, 256> QOPCODES;
inline constexpr int QEXTENDEDCOUNT = 0x17;
extern const std::array<QOPND, QEXTENDEDCOUNT> QEXTENDEDLAYOUT;

// Dialog item types 0x00..0x0B (the byte after 0xED): the keyword number of
// the statement that emits the item, and whether a further byte follows.
struct QDIALOGITEM {
    std::uint8_t KEYWORD;
    bool FURTHERBYTE;
};
inline constexpr int QDIALOGITEMCOUNT = 12;
extern const std::array<QDIALOGITEM, QDIALOGITEMCOUNT> QDIALOGITEMS;

// Function numbers without a name of their own: the variant the call parser
// substitutes, the named function it stands for and its argument count
// (-1: as the named function's signature says).
struct QFUNCVARIANT {
    std::uint8_t NUMBER;
    std::uint8_t NAMED;
    int ARGS;
};
inline constexpr int QFUNCVARIANTCOUNT = 4;
extern const std::array<QFUNCVARIANT, QFUNCVARIANTCOUNT> QFUNCVARIANTS;

inline constexpr std::uint8_t QOPBRANCHFALSE = 0x5B;
inline constexpr std::uint8_t QOPGOTO = 0xBF;
inline constexpr std::uint8_t QOPEXTENDED = 0xFF;
