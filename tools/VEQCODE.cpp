// VEQCODE: the opcode table, written as ranges of opcodes that share a
// mnemonic and an operand layout, and expanded at compile time into one
// entry per opcode.
#include "VEQCODE.h"

namespace {

struct QROW {
    std::uint8_t FIRST;
    std::uint8_t LAST;
    const char* NAME;
    QOPND LAYOUT;
    std::uint8_t NAMING;
};

using enum QOPND;

// Later rows override earlier ones: the statement range is laid down first.
constexpr QROW QROWS[] = {
    {0x98, 0xFE, nullptr, NONE, QKEYWORD},
    // Operands: variables, array elements, fields, constants.
    {0x00, 0x03, "VAL", FRAME, QTYPED},     // local or global variable
    {0x04, 0x07, "REF", FRAME, QTYPED},     // reference to one
    {0x08, 0x0B, "IVAL", FRAME, QTYPED},    // parameter or external, through its slot
    {0x0C, 0x0F, "IREF", FRAME, QTYPED},    // reference to an external
    {0x10, 0x13, "ELT", FRAME, QTYPED},     // element of a local or global array
    {0x14, 0x17, "ELTREF", FRAME, QTYPED},  // reference to one
    {0x18, 0x1B, "IELT", FRAME, QTYPED},    // element of an external array
    {0x1C, 0x1F, "IELTREF", FRAME, QTYPED}, // reference to one
    {0x20, 0x23, "FLD", FIELD, QTYPED},
    {0x24, 0x27, "FLDREF", FIELD, QTYPED},
    {0x28, 0x28, "CONST.I", INT16, QNAMED},
    {0x29, 0x29, "CONST.L", LONG32, QNAMED},
    {0x2A, 0x2A, "CONST.F", FLOAT64, QNAMED},
    {0x2B, 0x2B, "CONST.S", STRING, QNAMED},
    // Operators: 0x30 + 4 x (operator - 1) + type; the string places of the
    // arithmetic operators hold other instructions.
    {0x30, 0x33, "LT", NONE, QTYPED},
    {0x34, 0x37, "LE", NONE, QTYPED},
    {0x38, 0x3B, "GT", NONE, QTYPED},
    {0x3C, 0x3F, "GE", NONE, QTYPED},
    {0x40, 0x43, "EQ", NONE, QTYPED},
    {0x44, 0x47, "NE", NONE, QTYPED},
    {0x48, 0x4B, "ADD", NONE, QTYPED},
    {0x4C, 0x4E, "SUB", NONE, QTYPED},
    {0x4F, 0x4F, "CONST.I", INT8, QNAMED},
    {0x50, 0x52, "MUL", NONE, QTYPED},
    {0x53, 0x53, "CALL", PROC, QNAMED},
    {0x54, 0x56, "DIV", NONE, QTYPED},
    {0x57, 0x57, "FUNC", FUNC, QNAMED},
    {0x58, 0x5A, "POW", NONE, QTYPED},
    {0x5B, 0x5B, "BRFALSE", BRANCH, QNAMED},
    {0x5C, 0x5E, "AND", NONE, QTYPED},
    {0x5F, 0x5F, "CONST.L", LONG8, QNAMED},
    {0x60, 0x62, "OR", NONE, QTYPED},
    {0x63, 0x63, "CONST.L", LONG16, QNAMED},
    {0x64, 0x66, "NOT", NONE, QTYPED},
    {0x68, 0x6A, "NEG", NONE, QTYPED},
    {0x6B, 0x6B, "CALLNAME", CALLNAME, QNAMED},
    {0x6C, 0x6C, "PCTLT", NONE, QNAMED},
    {0x6D, 0x6D, "PCTGT", NONE, QNAMED},
    {0x6E, 0x6E, "PCTADD", NONE, QNAMED},
    {0x6F, 0x6F, "PCTSUB", NONE, QNAMED},
    {0x70, 0x70, "PCTMUL", NONE, QNAMED},
    {0x71, 0x71, "PCTDIV", NONE, QNAMED},
    {0x74, 0x77, "RETZERO", NONE, QTYPED}, // return the zero (empty) value of the type
    // Conversions.
    {0x78, 0x78, "LTOI", NONE, QNAMED},
    {0x79, 0x79, "FTOI", NONE, QNAMED},
    {0x7A, 0x7A, "FTOL", NONE, QNAMED},
    {0x7B, 0x7B, "ITOL", NONE, QNAMED},
    {0x7C, 0x7C, "ITOF", NONE, QNAMED},
    {0x7D, 0x7D, "LTOF", NONE, QNAMED},
    {0x7E, 0x7E, "LTOW", NONE, QNAMED},
    {0x7F, 0x7F, "FTOW", NONE, QNAMED},
    // Statements whose opcode carries a type or a variant.
    {0x80, 0x83, "DROP", NONE, QTYPED},
    {0x84, 0x87, "ASSIGN", NONE, QTYPED},
    {0x88, 0x8B, "PRINT", NONE, QTYPED},
    {0x8C, 0x8F, "LPRINT", NONE, QTYPED},
    {0x90, 0x90, "PRINTSEP", NONE, QNAMED},
    {0x91, 0x91, "LPRINTSEP", NONE, QNAMED},
    {0x92, 0x92, "PRINTNL", NONE, QNAMED},
    {0x93, 0x93, "LPRINTNL", NONE, QNAMED},
    {0x94, 0x97, "INPUT", NONE, QTYPED},
    {0xB3, 0xB3, "OFF.N", NONE, QNAMED},
    {0xBF, 0xBF, "GOTO", BRANCH, QNAMED},
    {0xD4, 0xD7, "GPRINT", NONE, QTYPED},
    {0xD8, 0xD8, "GPRINTSEP", NONE, QNAMED},
    {0xE7, 0xE7, "SCREEN.4", NONE, QNAMED},
    {0xF6, 0xF6, "MEM", MEMORY, QNAMED},
    {0xF7, 0xF7, "MEMREF", MEMORY, QNAMED},
    // Keyword statements with operand bytes.
    {0xA5, 0xA5, nullptr, FIELDS, QKEYWORD}, // CREATE
    {0xA6, 0xA6, nullptr, BYTE, QKEYWORD},   // CURSOR
    {0xA9, 0xA9, nullptr, ONOFF, QKEYWORD},  // ESCAPE
    {0xAB, 0xAB, nullptr, VECTOR, QKEYWORD},
    {0xB1, 0xB1, nullptr, ONERR, QKEYWORD},
    {0xB4, 0xB4, nullptr, FIELDS, QKEYWORD}, // OPEN
    {0xBE, 0xBE, nullptr, DEVICE, QKEYWORD}, // USE
    {0xC4, 0xC4, nullptr, FIELDS, QKEYWORD}, // OPENR
    {0xC5, 0xC5, nullptr, BYTE, QKEYWORD},   // GSAVEBIT
    {0xC8, 0xC8, nullptr, COUNT, QKEYWORD},  // GSETWIN
    {0xC9, 0xC9, nullptr, ONOFF, QKEYWORD},  // GVISIBLE
    {0xD9, 0xD9, nullptr, COUNT, QKEYWORD},  // GPRINTB
    {0xE2, 0xE2, nullptr, COUNT, QKEYWORD},  // GSCROLL
    {0xE3, 0xE3, nullptr, BYTE, QKEYWORD},   // GUPDATE
    {0xEB, 0xEB, nullptr, COUNT, QKEYWORD},  // MCARD
    {0xEC, 0xEC, nullptr, BYTE, QKEYWORD},   // DINIT
    {0xED, 0xED, nullptr, DIALOG, QKEYWORD},
    {0xEF, 0xEF, nullptr, BYTE, QKEYWORD},  // STATUSWIN
    {0xF0, 0xF0, nullptr, BYTE, QKEYWORD},  // BUSY
    {0xF1, 0xF1, nullptr, ONOFF, QKEYWORD}, // LOCK
    {0xF4, 0xF4, nullptr, COUNT, QKEYWORD}, // GBORDER
    {0xF5, 0xF5, nullptr, BYTE, QKEYWORD},  // GCLOCK
    {0xFC, 0xFC, nullptr, BYTE, QKEYWORD},  // GIPRINT
    {0xFF, 0xFF, nullptr, EXTENDED, QKEYWORD},
    // Opcodes that no statement emits.
    {0xDC, 0xDD, nullptr, INVALID, QNAMED},
    {0xFD, 0xFE, nullptr, INVALID, QNAMED},
};

constexpr std::array<QOP, 256> EXPAND() {
    std::array<QOP, 256> table{};
    for (auto& op : table)
        op = {nullptr, INVALID, QNAMED, 0};
    for (const QROW& row : QROWS)
        for (int op = row.FIRST; op <= row.LAST; ++op)
            table[static_cast<std::size_t>(op)] = {row.NAME, row.LAYOUT, row.NAMING, row.FIRST};
    return table;
}

} // namespace

constinit const std::array<QOP, 256> QOPCODES = EXPAND();

// After FF: the operand layout per extended byte; names come from the keywords.
constinit const std::array<QOPND, QEXTENDEDCOUNT> QEXTENDEDLAYOUT = {
    NONE,  // 00 GGREY
    NONE,  // 01 DEFAULTWIN
    BYTE,  // 02 DIAMINIT: 0, or 1 + the number of strings
    NONE,  // 03 DIAMPOS
    NONE,  // 04 FONT
    NONE,  // 05 STYLE
    NONE,  // 06 USESPRITE
    BYTE,  // 07 APPENDSPRITE: 0 or 1
    NONE,  // 08 DRAWSPRITE
    BYTE,  // 09 CHANGESPRITE: 0 or 1
    NONE,  // 0A POSSPRITE
    NONE,  // 0B CLOSESPRITE
    NONE,  // 0C FREEALLOC
    NONE,  // 0D LINKLIB
    BYTE,  // 0E CACHE: 1 ON, 0 OFF, 2 with two integers
    NONE,  // 0F GBUTTON
    COUNT, // 10 GXBORDER
    NONE,  // 11 GDRAWOBJECT
    NONE,  // 12 VEBINFO
    NONE,  // 13 CACHETIDY
    NONE,  // 14 SCREENINFO
    NONE,  // 15 CACHEHDR
    NONE,  // 16 CACHEREC
};

constinit const std::array<QDIALOGITEM, QDIALOGITEMCOUNT> QDIALOGITEMS = {{
    {0x5C, true},  // 00 DTEXT, then 0 or 1 (alignment given)
    {0x5D, false}, // 01 DCHOICE
    {0x5E, false}, // 02 DLONG
    {0x65, false}, // 03 DFLOAT
    {0x5F, false}, // 04 DTIME
    {0x60, false}, // 05 DDATE
    {0x61, false}, // 06 DEDIT
    {0x61, false}, // 07 DEDIT with a width
    {0x62, false}, // 08 DXINPUT
    {0x63, false}, // 09 DFILE
    {0x64, true},  // 0A DBUTTONS, then the number of pairs
    {0x66, false}, // 0B DPOSITION
}};

constinit const std::array<QFUNCVARIANT, QFUNCVARIANTCOUNT> QFUNCVARIANTS = {{
    {0x1F, 0x00, 1},  // ADDR of a string
    {0x25, 0x0D, -1}, // IOOPEN with an address
    {0x39, 0x26, 6},  // GCREATE with six arguments
    {0x3A, 0x36, 1},  // MENU with an argument
}};
