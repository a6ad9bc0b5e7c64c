// VEOBJ: an object file read into records and checked: header, source name,
// application section, module block, procedure table, and for each
// procedure its header, tables and the QCode decoded into instructions.
// Reading stops at the first inconsistency; what was read until then stays
// in the records, and the error names its byte offset in the file.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using VEBYTES = std::vector<std::uint8_t>;

// One decoded operand. KIND says which fields carry meaning.
enum class VEKIND : std::uint8_t {
    INT,      // VALUE: integer constant
    LONG,     // VALUE: long constant
    FLOAT,    // REAL
    STRING,   // TEXT: the constant's bytes
    FRAME,    // VALUE: data-frame offset; NAME: what the tables call it, if anything
    PROC,     // VALUE: frame offset; NAME: called procedure; COUNT: its arguments
    FUNCTION, // VALUE: function number; NAME; COUNT: arguments passed
    TARGET,   // VALUE: absolute QCode offset of a branch target
    OFF,      // ONERR OFF
    DEVICE,   // VALUE: 0..3 (A..D)
    MEMORY,   // VALUE: 0..9
    BYTE,     // VALUE: a form or mode byte
    ONOFF,    // VALUE: 1 ON, 0 OFF
    COUNT,    // VALUE: number of arguments
    FIELD,    // NAME: field name; VALUE: type code
    ITEM,     // VALUE: dialog item type
    SUFFIX,   // TEXT: result type suffix of a call by name ("" for float)
};

struct VEOPERAND {
    VEKIND KIND;
    std::int64_t VALUE = 0;
    double REAL = 0;
    std::string TEXT{};
    std::string NAME{};
    unsigned COUNT = 0;
};

struct VEINSN {
    std::uint32_t OFFSET; // within the QCode
    std::uint32_t LENGTH;
    std::string MNEMONIC;
    std::vector<VEOPERAND> OPERANDS;
};

struct VEGLOBAL {
    std::string NAME{};
    int TYPE;
    bool ARRAY;
    unsigned OFFSET;
    std::uint32_t AT = 0; // file offset of the entry
};
struct VECALLED {
    std::string NAME{};
    unsigned ARGS;
    unsigned FRAME; // 18 + G + position in the table
};
struct VEEXTERNAL {
    std::string NAME{};
    int TYPE;
    bool ARRAY;
    unsigned SLOT; // frame offset of its indirection slot
};
struct VESTRING {
    unsigned OFFSET; // frame offset of the maximum-length byte
    unsigned MAX;
    std::uint32_t AT = 0; // file offset of the entry
};
struct VEARRAY {
    unsigned OFFSET; // frame offset of the element-count word
    unsigned COUNT;
    std::uint32_t AT = 0;
};

struct VEPROC {
    std::uint32_t AT = 0; // file offset of the record
    bool HEADERREAD = false;
    unsigned H = 0, DATASIZE = 0, Q = 0, MAXSTACKSIZE = 0;
    std::vector<int> PARAMS; // as stored: the last parameter first
    unsigned G = 0, P = 0;
    std::vector<VEGLOBAL> GLOBALS;
    std::vector<VECALLED> CALLED;
    std::vector<VEEXTERNAL> EXTERNALS;
    std::vector<VESTRING> STRINGS;
    std::vector<VEARRAY> ARRAYS;
    bool TABLESREAD = false;
    std::uint32_t QCODEAT = 0; // file offset of the first QCode byte
    std::vector<VEINSN> CODE;
};

struct VETABLEENTRY {
    std::uint32_t AT = 0; // file offset of the entry
    std::string NAME{};
    std::uint32_t OFFSET;
    unsigned LINE;
};

struct VEAPP {
    unsigned ICONLENGTH = 0;
    std::uint32_t ICONAT = 0;
    unsigned RECORDLENGTH = 0;
    std::string NAME, PATH;
    int TYPE = 0;
};

struct VEMODULE {
    std::uint32_t LENGTH;
    unsigned WORD1, WORD2;
    std::uint32_t TABLE;
};

struct VEOBJECT {
    std::string FILE;
    VEBYTES BYTES;
    bool HEADERREAD = false;
    std::string TEXT; // the header text without its NUL
    unsigned VERSION = 0;
    unsigned M = 0;
    std::optional<std::string> SOURCE;
    std::optional<VEAPP> APP;
    std::optional<VEMODULE> MODULE;
    bool TABLEREAD = false;
    std::vector<VETABLEENTRY> TABLE;
    std::vector<VEPROC> PROCS;
    bool VALID = false;
    std::uint32_t ERRORAT = 0;
    std::string ERROR;
};

// Reads and checks `bytes` as the object file `file`.
VEOBJECT VEREADOBJECT(const std::string& file, VEBYTES bytes);

// What the procedure's tables call frame offset `offset`, or "".
std::string VEFRAMENAME(const VEPROC& proc, unsigned offset);

// Type names and suffixes by type code 0..3.
const char* VETYPENAME(int type);
