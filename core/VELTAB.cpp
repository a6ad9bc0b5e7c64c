// VELTAB: the reserved words of VEL, written as rows by number and packed at
// compile time into the letter-indexed tables that ISRESERVED searches.
#include "VELTAB.h"

#include "VELT.h"

#include <array>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

// A row as written below: the whole name and the information bytes.
struct ROW {
    std::string_view NAME;
    std::uint8_t NINFO;
    std::uint8_t INFO[6];
};

constexpr bool T_ = true;  // the statement may follow TRAP
constexpr bool N_ = false; // it may not

// DO, WHILE and IF: parsed as structures; the statement byte means nothing.
constexpr ROW STRUCTURESTATEMENT(std::string_view name, std::uint8_t number) {
    return {name, 2, {number, 0}};
}
// A statement with the one-byte opcode `opcode` (bit 7 set).
constexpr ROW STATEMENT(std::string_view name, std::uint8_t number, std::uint8_t opcode,
                        bool trap) {
    return {
        name, 2, {number, static_cast<std::uint8_t>((opcode & 0x7F) | (trap ? STATEMENTTRAP : 0))}};
}
// A statement with the extended opcode FF `second`.
constexpr ROW EXTENDED(std::string_view name, std::uint8_t number, std::uint8_t second, bool trap) {
    return {name,
            3,
            {number, static_cast<std::uint8_t>(STATEMENTEXTENDED | (trap ? STATEMENTTRAP : 0)),
             second}};
}
constexpr ROW STRUCTUREWORD(std::string_view name, std::uint8_t code) {
    return {name, 1, {code}};
}

// A built-in function: number, result type, the signature bytes as stored.
constexpr ROW FUNCTION(std::string_view name, std::uint8_t number, std::uint8_t type,
                       std::uint8_t s1) {
    return {name, 3, {number, type, s1}};
}
constexpr ROW FUNCTION(std::string_view name, std::uint8_t number, std::uint8_t type,
                       std::uint8_t s1, std::uint8_t s2) {
    return {name, 4, {number, type, s1, s2}};
}
constexpr ROW FUNCTION(std::string_view name, std::uint8_t number, std::uint8_t type,
                       std::uint8_t s1, std::uint8_t s2, std::uint8_t s3) {
    return {name, 5, {number, type, s1, s2, s3}};
}
constexpr ROW FUNCTION(std::string_view name, std::uint8_t number, std::uint8_t type,
                       std::uint8_t s1, std::uint8_t s2, std::uint8_t s3, std::uint8_t s4) {
    return {name, 6, {number, type, s1, s2, s3, s4}};
}

constexpr std::uint8_t I = TYINT, L = TYLONG, F = TYFLOAT, S = TYSTRING;

// Statement keywords by number, then the structure words by code.
constexpr ROW KEYWORDROWS[] = {
    STRUCTURESTATEMENT("DO", 0x00),
    STRUCTURESTATEMENT("WHILE", 0x01),
    STRUCTURESTATEMENT("IF", 0x02),
    STATEMENT("APPEND", 0x03, 0x9D, T_),
    STATEMENT("AT", 0x04, 0x9E, N_),
    STATEMENT("BACK", 0x05, 0x9F, T_),
    STATEMENT("BEEP", 0x06, 0xA0, N_),
    STATEMENT("BREAK", 0x07, 0xBF, N_),
    STATEMENT("CLOSE", 0x08, 0xA1, T_),
    STATEMENT("CLS", 0x09, 0xA2, N_),
    STATEMENT("COMPRESS", 0x0A, 0xA3, T_),
    STATEMENT("CONTINUE", 0x0B, 0xBF, N_),
    STATEMENT("COPY", 0x0C, 0xA4, T_),
    STATEMENT("CREATE", 0x0D, 0xA5, T_),
    STATEMENT("CURSOR", 0x0E, 0xA6, N_),
    STATEMENT("DELETE", 0x0F, 0xA7, T_),
    STATEMENT("ERASE", 0x10, 0xA8, T_),
    STATEMENT("ESCAPE", 0x11, 0xA9, N_),
    STATEMENT("FIRST", 0x12, 0xAA, T_),
    STATEMENT("GOTO", 0x13, 0xBF, N_),
    STATEMENT("INPUT", 0x14, 0x94, T_),
    STATEMENT("LAST", 0x15, 0xAC, T_),
    STATEMENT("LCLOSE", 0x16, 0xAD, T_),
    STATEMENT("LOADM", 0x17, 0xAE, T_),
    STATEMENT("LOPEN", 0x18, 0xAF, T_),
    STATEMENT("LPRINT", 0x19, 0x8C, N_),
    STATEMENT("NEXT", 0x1A, 0xB0, T_),
    STATEMENT("OFF", 0x1B, 0xB2, N_),
    STATEMENT("ONERR", 0x1C, 0xB1, N_),
    STATEMENT("OPEN", 0x1D, 0xB4, T_),
    STATEMENT("PAUSE", 0x1E, 0xB5, N_),
    STATEMENT("POKEB", 0x1F, 0x9C, N_),
    STATEMENT("POKEW", 0x20, 0x98, N_),
    STATEMENT("POKEL", 0x21, 0x99, N_),
    STATEMENT("POKEF", 0x22, 0x9A, N_),
    STATEMENT("POKE$", 0x23, 0x9B, N_),
    STATEMENT("POSITION", 0x24, 0xB6, T_),
    STATEMENT("PRINT", 0x25, 0x88, N_),
    STATEMENT("RAISE", 0x26, 0xB8, N_),
    STATEMENT("RANDOMIZE", 0x27, 0xB9, N_),
    STATEMENT("RENAME", 0x28, 0xBA, T_),
    STATEMENT("RETURN", 0x29, 0xC0, N_),
    STATEMENT("STOP", 0x2A, 0xBB, N_),
    STATEMENT("TRAP", 0x2B, 0xBC, N_),
    STATEMENT("UPDATE", 0x2C, 0xBD, T_),
    STATEMENT("USE", 0x2D, 0xBE, T_),
    STATEMENT("UNLOADM", 0x2E, 0xC1, T_),
    STATEMENT("EDIT", 0x2F, 0xC2, T_),
    STATEMENT("SCREEN", 0x30, 0xC3, N_),
    STATEMENT("OPENR", 0x31, 0xC4, T_),
    STATEMENT("IOSIGNAL", 0x32, 0xB7, N_),
    STATEMENT("GSAVEBIT", 0x33, 0xC5, T_),
    STATEMENT("GCLOSE", 0x34, 0xC6, T_),
    STATEMENT("GUSE", 0x35, 0xC7, T_),
    STATEMENT("GSETWIN", 0x36, 0xC8, N_),
    STATEMENT("GVISIBLE", 0x37, 0xC9, N_),
    STATEMENT("GFONT", 0x38, 0xCA, T_),
    STATEMENT("GUNLOADFONT", 0x39, 0xCB, T_),
    STATEMENT("GGMODE", 0x3A, 0xCC, N_),
    STATEMENT("GTMODE", 0x3B, 0xCD, N_),
    STATEMENT("GSTYLE", 0x3C, 0xCE, N_),
    STATEMENT("GORDER", 0x3D, 0xCF, N_),
    STATEMENT("GINFO", 0x3E, 0xD0, N_),
    STATEMENT("GCLS", 0x3F, 0xD1, N_),
    STATEMENT("GAT", 0x40, 0xD2, N_),
    STATEMENT("GMOVE", 0x41, 0xD3, N_),
    STATEMENT("GPRINT", 0x42, 0xD4, N_),
    STATEMENT("GPRINTB", 0x43, 0xD9, N_),
    STATEMENT("GLINEBY", 0x44, 0xDA, N_),
    STATEMENT("GBOX", 0x45, 0xDB, N_),
    STATEMENT("GPOLY", 0x46, 0xDE, N_),
    STATEMENT("GFILL", 0x47, 0xDF, N_),
    STATEMENT("GPATT", 0x48, 0xE0, T_),
    STATEMENT("GCOPY", 0x49, 0xE1, T_),
    STATEMENT("GSCROLL", 0x4A, 0xE2, N_),
    STATEMENT("GUPDATE", 0x4B, 0xE3, N_),
    STATEMENT("GLINETO", 0x4C, 0xE5, N_),
    STATEMENT("GPEEKLINE", 0x4D, 0xE6, N_),
    STATEMENT("GETEVENT", 0x4E, 0xE4, N_),
    STATEMENT("VECTOR", 0x4F, 0xAB, N_),
    STATEMENT("IOWAITSTAT", 0x50, 0xE8, N_),
    STATEMENT("IOYIELD", 0x51, 0xE9, N_),
    STATEMENT("GINVERT", 0x52, 0xF2, N_),
    STATEMENT("GXPRINT", 0x53, 0xF3, N_),
    STATEMENT("GBORDER", 0x54, 0xF4, N_),
    STATEMENT("GCLOCK", 0x55, 0xF5, N_),
    EXTENDED("GBUTTON", 0x56, 0x0F, N_),
    EXTENDED("GXBORDER", 0x57, 0x10, N_),
    EXTENDED("GDRAWOBJECT", 0x58, 0x11, N_),
    STATEMENT("MINIT", 0x59, 0xEA, N_),
    STATEMENT("MCARD", 0x5A, 0xEB, N_),
    STATEMENT("DINIT", 0x5B, 0xEC, N_),
    STATEMENT("DTEXT", 0x5C, 0xED, N_),
    STATEMENT("DCHOICE", 0x5D, 0xED, N_),
    STATEMENT("DLONG", 0x5E, 0xED, N_),
    STATEMENT("DTIME", 0x5F, 0xED, N_),
    STATEMENT("DDATE", 0x60, 0xED, N_),
    STATEMENT("DEDIT", 0x61, 0xED, N_),
    STATEMENT("DXINPUT", 0x62, 0xED, N_),
    STATEMENT("DFILE", 0x63, 0xED, N_),
    STATEMENT("DBUTTONS", 0x64, 0xED, N_),
    STATEMENT("DFLOAT", 0x65, 0xED, N_),
    STATEMENT("DPOSITION", 0x66, 0xED, N_),
    STATEMENT("SETNAME", 0x67, 0xEE, N_),
    STATEMENT("STATUSWIN", 0x68, 0xEF, N_),
    STATEMENT("BUSY", 0x69, 0xF0, N_),
    STATEMENT("LOCK", 0x6A, 0xF1, N_),
    STATEMENT("MKDIR", 0x6B, 0xF8, T_),
    STATEMENT("RMDIR", 0x6C, 0xF9, T_),
    STATEMENT("SETPATH", 0x6D, 0xFA, N_),
    STATEMENT("SECSTODATE", 0x6E, 0xFB, N_),
    STATEMENT("GIPRINT", 0x6F, 0xFC, N_),
    EXTENDED("DIAMINIT", 0x70, 0x02, N_),
    EXTENDED("DIAMPOS", 0x71, 0x03, N_),
    EXTENDED("FONT", 0x72, 0x04, N_),
    EXTENDED("STYLE", 0x73, 0x05, N_),
    EXTENDED("FREEALLOC", 0x74, 0x0C, N_),
    EXTENDED("LINKLIB", 0x75, 0x0D, N_),
    EXTENDED("VEBINFO", 0x76, 0x12, N_),
    EXTENDED("CACHE", 0x77, 0x0E, T_),
    EXTENDED("CACHETIDY", 0x78, 0x13, N_),
    EXTENDED("CACHEHDR", 0x79, 0x15, N_),
    EXTENDED("CACHEREC", 0x7A, 0x16, N_),
    EXTENDED("GGREY", 0x7B, 0x00, N_),
    EXTENDED("DEFAULTWIN", 0x7C, 0x01, N_),
    EXTENDED("USESPRITE", 0x7D, 0x06, N_),
    EXTENDED("APPENDSPRITE", 0x7E, 0x07, N_),
    EXTENDED("DRAWSPRITE", 0x7F, 0x08, N_),
    EXTENDED("CHANGESPRITE", 0x80, 0x09, N_),
    EXTENDED("POSSPRITE", 0x81, 0x0A, N_),
    EXTENDED("CLOSESPRITE", 0x82, 0x0B, N_),
    EXTENDED("SCREENINFO", 0x83, 0x14, N_),

    STRUCTUREWORD("ENDA", 0xEE),
    STRUCTUREWORD("TYPE", 0xEF),
    STRUCTUREWORD("ICON", 0xF0),
    STRUCTUREWORD("EXT", 0xF1),
    STRUCTUREWORD("PATH", 0xF2),
    STRUCTUREWORD("APP", 0xF3),
    STRUCTUREWORD("ENDV", 0xF4),
    STRUCTUREWORD("ON", 0xF5),
    STRUCTUREWORD("PROC", 0xF6),
    STRUCTUREWORD("ENDP", 0xF7),
    STRUCTUREWORD("GLOBAL", 0xF8),
    STRUCTUREWORD("LOCAL", 0xF9),
    STRUCTUREWORD("ENDIF", 0xFA),
    STRUCTUREWORD("ELSE", 0xFB),
    STRUCTUREWORD("ELSEIF", 0xFC),
    STRUCTUREWORD("ENDWH", 0xFD),
    STRUCTUREWORD("UNTIL", 0xFE),
    STRUCTUREWORD("REM", 0xFF),
};

// Built-in functions by number. Signature: count code in the low nibble of
// the first byte, argument types nibble by nibble from its high nibble on.
constexpr ROW FUNCTIONROWS[] = {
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

constexpr ROW OPERATORROWS[] = {
    {"AND", 2, {OPAND, 0}},
    {"OR", 2, {OPOR, 0}},
    {"NOT", 2, {OPNOT, 0}},
};

static_assert(std::size(KEYWORDROWS) == KEYWORDCOUNT);
static_assert(std::size(FUNCTIONROWS) == FUNCTIONCOUNT);
static_assert(std::size(OPERATORROWS) == OPERATORWORDCOUNT);

// ------------------------------------------------------------ packing

constexpr int LETTEROF(const ROW& r) {
    return r.NAME[0] - 'A';
}

// Bytes of one packed entry; the initial is dropped in the indexed tables.
constexpr std::size_t ENTRYSIZE(const ROW& r, bool indexed) {
    return 1 + r.NAME.size() - (indexed ? 1 : 0) + r.NINFO;
}

template <std::size_t N> constexpr std::size_t PACKEDSIZE(const ROW (&rows)[N], bool indexed) {
    std::size_t size = indexed ? 1 + 2 * LETTERINDEXSIZE : 0;
    bool used[LETTERINDEXSIZE] = {};
    for (const ROW& r : rows) {
        size += ENTRYSIZE(r, indexed);
        used[LETTEROF(r)] = true;
    }
    if (!indexed)
        return size + 1;
    for (bool u : used)
        size += u ? 1 : 0; // each group's closing 0
    return size;
}

// Row numbers sorted by name, so that every group comes out alphabetical.
template <std::size_t N> constexpr std::array<int, N> BYNAME(const ROW (&rows)[N]) {
    std::array<int, N> order{};
    for (std::size_t i = 0; i < N; ++i)
        order[i] = static_cast<int>(i);
    for (std::size_t i = 1; i < N; ++i)
        for (std::size_t j = i; j > 0 && rows[order[j]].NAME < rows[order[j - 1]].NAME; --j) {
            int t = order[j];
            order[j] = order[j - 1];
            order[j - 1] = t;
        }
    return order;
}

// Refuses, at compile time, a row that the packed form cannot hold.
constexpr void CHECKROW(const ROW& r, bool indexed) {
    if (r.NAME.empty() || r.NAME[0] < 'A' || r.NAME[0] > 'Z')
        throw "a reserved word begins with a capital A..Z";
    for (char c : r.NAME)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '$'))
            throw "a reserved word holds capitals, digits and $ only";
    std::size_t stored = r.NAME.size() - (indexed ? 1 : 0);
    if (stored > 15 || stored + r.NINFO > 15)
        throw "an entry holds at most 15 bytes after its header";
}

template <std::size_t SIZE, std::size_t N>
constexpr std::array<std::uint8_t, SIZE> PACKINDEXED(const ROW (&rows)[N], std::uint8_t cls) {
    std::array<std::uint8_t, SIZE> t{};
    std::array<int, N> order = BYNAME(rows);
    std::size_t at = 1 + 2 * LETTERINDEXSIZE;
    t[0] = cls;
    for (std::size_t k = 0; k < N; ++k) {
        const ROW& r = rows[order[k]];
        CHECKROW(r, true);
        int letter = LETTEROF(r);
        bool opens = k == 0 || LETTEROF(rows[order[k - 1]]) != letter;
        if (opens && k != 0)
            t[at++] = 0; // close the previous group
        if (opens) {
            t[1 + 2 * letter] = static_cast<std::uint8_t>(at & 0xFF);
            t[2 + 2 * letter] = static_cast<std::uint8_t>(at >> 8);
        }
        std::size_t stored = r.NAME.size() - 1;
        t[at++] = static_cast<std::uint8_t>(((stored + r.NINFO) << 4) | stored);
        for (std::size_t c = 1; c < r.NAME.size(); ++c)
            t[at++] = static_cast<std::uint8_t>(r.NAME[c]);
        for (std::size_t c = 0; c < r.NINFO; ++c)
            t[at++] = r.INFO[c];
    }
    t[at++] = 0;
    if (at != SIZE)
        throw "packed size miscounted";
    return t;
}

template <std::size_t SIZE, std::size_t N>
constexpr std::array<std::uint8_t, SIZE> PACKGROUP(const ROW (&rows)[N]) {
    std::array<std::uint8_t, SIZE> t{};
    std::size_t at = 0;
    for (const ROW& r : rows) {
        CHECKROW(r, false);
        t[at++] = static_cast<std::uint8_t>(((r.NAME.size() + r.NINFO) << 4) | r.NAME.size());
        for (char c : r.NAME)
            t[at++] = static_cast<std::uint8_t>(c);
        for (std::size_t c = 0; c < r.NINFO; ++c)
            t[at++] = r.INFO[c];
    }
    t[at++] = 0;
    return t;
}

constexpr auto PACKEDKEYWORDS =
    PACKINDEXED<PACKEDSIZE(KEYWORDROWS, true)>(KEYWORDROWS, TKKEYWORD >> 8);
constexpr auto PACKEDFUNCTIONS =
    PACKINDEXED<PACKEDSIZE(FUNCTIONROWS, true)>(FUNCTIONROWS, TKFUNCTION >> 8);
constexpr auto PACKEDOPERATORS = PACKGROUP<PACKEDSIZE(OPERATORROWS, false)>(OPERATORROWS);

// ------------------------------------------------------------ reading

constexpr int HEADERNAMELENGTH(std::uint8_t header) {
    return header & 0x0F;
}
constexpr int HEADERBODYLENGTH(std::uint8_t header) {
    return header >> 4;
}

constexpr const std::uint8_t* LETTERGROUP(const std::uint8_t* table, int letter) {
    unsigned offset = table[1 + 2 * letter] | (table[2 + 2 * letter] << 8);
    return offset == 0 ? nullptr : table + offset;
}

// The token and information bytes that a name found in `table` receives.
constexpr void DELIVER(const std::uint8_t* table, const std::uint8_t* entry, RESERVED* out) {
    const std::uint8_t* info = entry + 1 + HEADERNAMELENGTH(*entry);
    int ninfo = HEADERBODYLENGTH(*entry) - HEADERNAMELENGTH(*entry);
    int skip = 0;
    out->TYPE = 0;
    if (table == PACKEDOPERATORS.data()) {
        out->TOK = info[0];
        ninfo = 0;
    } else if (table[0] == (TKFUNCTION >> 8)) {
        out->TOK = TKFUNCTION + info[0];
        out->TYPE = info[1];
        skip = 2;
    } else {
        out->TOK = TKKEYWORD + info[0];
        skip = 1;
    }
    for (int i = 0; i < 4; ++i)
        out->INFO[i] = skip + i < ninfo ? info[skip + i] : 0;
}

// ------------------------------------------------------------ name index
// Every reserved name hashed into one open-addressed table, built at compile
// time by walking the packed tables in search order (functions, keywords,
// operator words; group by group, entry by entry). A name already entered is
// not entered again, so a lookup finds what the first matching entry of that
// order gives. Each slot holds the whole name and the result it delivers.

constexpr unsigned NAMEINDEXSIZE = 1024; // a power of two, well above the 284 names

struct NAMESLOT {
    char NAME[RESERVEDNAMEMAX]; // the whole name, zero-padded
    std::uint8_t LENGTH;        // 0: the slot is free
    unsigned HASH;              // NAMEHASH of the name, before it is cut to the index
    RESERVED RESULT;
};

constexpr unsigned NAMEHASH(const char* name, unsigned length) {
    unsigned h = 0;
    for (unsigned i = 0; i < length; ++i)
        h = RESERVEDHASHSTEP(h, static_cast<std::uint8_t>(name[i]));
    return h ^ (h >> 7);
}

struct NAMEINDEX {
    NAMESLOT SLOTS[NAMEINDEXSIZE];
};

constexpr bool SAMENAME(const NAMESLOT& slot, const char* name, unsigned length) {
    if (slot.LENGTH != length)
        return false;
    for (unsigned i = 0; i < length; ++i)
        if (slot.NAME[i] != name[i])
            return false;
    return true;
}

constexpr void ENTERNAME(NAMEINDEX& index, const std::uint8_t* table, const std::uint8_t* entry,
                         int letter) {
    char name[RESERVEDNAMEMAX] = {};
    unsigned length = 0;
    if (letter >= 0)
        name[length++] = static_cast<char>('A' + letter);
    for (int i = 0; i < HEADERNAMELENGTH(*entry); ++i)
        name[length++] = static_cast<char>(entry[1 + i]);
    unsigned at = NAMEHASH(name, length) & (NAMEINDEXSIZE - 1);
    while (index.SLOTS[at].LENGTH != 0) {
        if (SAMENAME(index.SLOTS[at], name, length))
            return; // an earlier entry of the search order keeps the name
        at = (at + 1) & (NAMEINDEXSIZE - 1);
    }
    NAMESLOT& slot = index.SLOTS[at];
    for (unsigned i = 0; i < length; ++i)
        slot.NAME[i] = name[i];
    slot.LENGTH = static_cast<std::uint8_t>(length);
    slot.HASH = NAMEHASH(name, length);
    DELIVER(table, entry, &slot.RESULT);
}

constexpr void ENTERGROUP(NAMEINDEX& index, const std::uint8_t* table, const std::uint8_t* p,
                          int letter) {
    for (; *p != 0; p += 1 + HEADERBODYLENGTH(*p))
        ENTERNAME(index, table, p, letter);
}

constexpr NAMEINDEX BUILDNAMEINDEX() {
    NAMEINDEX index{};
    for (const std::uint8_t* table : {PACKEDFUNCTIONS.data(), PACKEDKEYWORDS.data()})
        for (int letter = 0; letter < LETTERINDEXSIZE; ++letter)
            if (const std::uint8_t* group = LETTERGROUP(table, letter))
                ENTERGROUP(index, table, group, letter);
    ENTERGROUP(index, PACKEDOPERATORS.data(), PACKEDOPERATORS.data(), -1);
    return index;
}

constexpr NAMEINDEX RESERVEDNAMES = BUILDNAMEINDEX();

constexpr std::array<std::uint32_t, LETTERINDEXSIZE> LENGTHSBYLETTER = [] {
    std::array<std::uint32_t, LETTERINDEXSIZE> lengths{};
    for (const NAMESLOT& slot : RESERVEDNAMES.SLOTS)
        if (slot.LENGTH != 0)
            lengths[slot.NAME[0] - 'A'] |= std::uint32_t{1} << slot.LENGTH;
    return lengths;
}();

bool FINDIN(const std::uint8_t* table, bool (*wanted)(const RESERVEDENTRY&, int, int), int a, int b,
            RESERVEDENTRY* entry) {
    RESERVEDCURSOR cursor;
    FIRSTRESERVED(&cursor, table);
    while (NEXTRESERVED(&cursor, entry))
        if (wanted(*entry, a, b))
            return true;
    return false;
}

} // namespace

const std::array<std::uint32_t, LETTERINDEXSIZE> RESERVEDLENGTHS = LENGTHSBYLETTER;
const std::uint8_t* const KEYWORDTABLE = PACKEDKEYWORDS.data();
const std::uint8_t* const FUNCTIONTABLE = PACKEDFUNCTIONS.data();
const std::uint8_t* const OPERATORWORDS = PACKEDOPERATORS.data();

// Function table first, then keywords, then the operator words; the name is
// compared whole, suffix characters included.
bool ISRESERVED(const char* name, RESERVED* out) {
    unsigned length = 0;
    unsigned h = 0;
    while (name[length] != 0) {
        if (length == RESERVEDNAMEMAX)
            return false; // longer than any reserved name
        h = RESERVEDHASHSTEP(h, static_cast<std::uint8_t>(name[length++]));
    }
    return ISRESERVEDNAME(name, length, h, out);
}

bool ISRESERVEDNAME(const char* name, unsigned length, unsigned hash, RESERVED* out) {
    if (length > static_cast<unsigned>(RESERVEDNAMEMAX))
        return false;
    hash ^= hash >> 7;
    for (unsigned at = hash & (NAMEINDEXSIZE - 1);; at = (at + 1) & (NAMEINDEXSIZE - 1)) {
        const NAMESLOT& slot = RESERVEDNAMES.SLOTS[at];
        if (slot.LENGTH == 0)
            return false;
        if (slot.HASH == hash && slot.LENGTH == length && SAMENAME(slot, name, length)) {
            if (out)
                *out = slot.RESULT;
            return true;
        }
    }
}

void FIRSTRESERVED(RESERVEDCURSOR* cursor, const std::uint8_t* table) {
    bool grouped = table == OPERATORWORDS;
    cursor->TABLE = table;
    cursor->P = grouped ? table : nullptr;
    cursor->LETTER = grouped ? LETTERINDEXSIZE : -1;
}

bool NEXTRESERVED(RESERVEDCURSOR* cursor, RESERVEDENTRY* entry) {
    while (cursor->P == nullptr || *cursor->P == 0) {
        if (cursor->LETTER + 1 >= LETTERINDEXSIZE)
            return false;
        cursor->P = LETTERGROUP(cursor->TABLE, ++cursor->LETTER);
    }
    const std::uint8_t* p = cursor->P;
    int namelength = HEADERNAMELENGTH(*p);
    int n = 0;
    if (cursor->TABLE != OPERATORWORDS)
        entry->NAME[n++] = static_cast<char>('A' + cursor->LETTER);
    for (int i = 0; i < namelength; ++i)
        entry->NAME[n++] = static_cast<char>(p[1 + i]);
    entry->NAME[n] = 0;
    entry->NINFO = static_cast<std::uint8_t>(HEADERBODYLENGTH(*p) - namelength);
    for (int i = 0; i < 6; ++i)
        entry->INFO[i] = i < entry->NINFO ? p[1 + namelength + i] : 0;
    RESERVED r;
    DELIVER(cursor->TABLE, p, &r);
    entry->TOK = r.TOK;
    entry->TYPE = r.TYPE;
    cursor->P = p + 1 + HEADERBODYLENGTH(*p);
    return true;
}

bool KEYWORDBYCODE(int code, RESERVEDENTRY* entry) {
    return FINDIN(
        KEYWORDTABLE, [](const RESERVEDENTRY& e, int c, int) { return e.INFO[0] == c; }, code, 0,
        entry);
}

bool KEYWORDBYOPCODE(int opcode, int extended, RESERVEDENTRY* entry) {
    auto wanted = [](const RESERVEDENTRY& e, int op, int ext) {
        if (e.NINFO < 2 || e.INFO[1] == 0)
            return false; // structure word or structure statement
        if (STATEMENTISEXTENDED(e))
            return op == 0xFF && e.INFO[2] == ext;
        return STATEMENTOPCODE(e) == op;
    };
    // Keywords that share an opcode: keep the one with the lowest number.
    RESERVEDENTRY candidate;
    RESERVEDCURSOR cursor;
    bool found = false;
    FIRSTRESERVED(&cursor, KEYWORDTABLE);
    while (NEXTRESERVED(&cursor, &candidate))
        if (wanted(candidate, opcode, extended) && (!found || candidate.INFO[0] < entry->INFO[0])) {
            *entry = candidate;
            found = true;
        }
    return found;
}

bool FUNCTIONBYNUMBER(int number, RESERVEDENTRY* entry) {
    return FINDIN(
        FUNCTIONTABLE, [](const RESERVEDENTRY& e, int n, int) { return e.INFO[0] == n; }, number, 0,
        entry);
}
