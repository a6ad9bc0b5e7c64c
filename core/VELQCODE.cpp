// VELQCODE: the opcode list and the statement rows expanded at compile time
// into one entry per byte, as the disassembler reads them.
#include "VELQCODE.h"

#include "VELTAB.h"

namespace {

struct QROW {
    std::uint8_t FIRST;
    std::uint8_t LAST;
    const char* NAME;
    QOPND LAYOUT;
    std::uint8_t NAMING;
};

constexpr QROW QROWS[] = {
#define VELQCODEROW(name, first, last, mnemonic, layout, naming)                                   \
    {first, last, mnemonic, QOPND::layout, naming},
    VELQCODES(VELQCODEROW)
#undef VELQCODEROW
};

// The row index of the lowest-numbered statement keyword with this one-byte
// opcode, or -1. (Indices, not pointers: a constant expression compiled with
// the sanitizers may not compare pointers.)
constexpr int FIRSTWITHOPCODE(unsigned opcode) {
    int first = -1;
    for (std::size_t i = 0; i < std::size(STATEMENTROWS); ++i) {
        const STATEMENTROW& s = STATEMENTROWS[i];
        if (s.ROUTINE != SROUTINE::STRUCTURE && s.OPCODE == opcode &&
            (first < 0 || s.NUMBER < STATEMENTROWS[first].NUMBER))
            first = static_cast<int>(i);
    }
    return first;
}

// The statement opcodes first, as their rows give them; the opcode list then
// overrides the bytes it names (typed families, shared branch and dialog
// opcodes).
constexpr std::array<QOP, 256> EXPANDOPCODES() {
    std::array<QOP, 256> table{};
    for (auto& op : table)
        op = {nullptr, QOPND::INVALID, QNAMED, 0};
    for (unsigned op = 0x80; op < QC::EXTENDED; ++op) {
        int first = FIRSTWITHOPCODE(op);
        if (first < 0)
            continue;
        const STATEMENTROW& s = STATEMENTROWS[first];
        for (const STATEMENTROW& other : STATEMENTROWS)
            if (other.OPCODE == op && other.OPERANDS != s.OPERANDS && op != QC::DIALOG)
                throw "statements that share an opcode share its operand layout";
        table[op] = {s.NAME.data(), s.OPERANDS, QKEYWORD, static_cast<std::uint8_t>(op)};
    }
    bool listed[256] = {};
    for (const QROW& row : QROWS)
        for (unsigned op = row.FIRST; op <= row.LAST; ++op) {
            if (listed[op])
                throw "the opcode list names each byte once";
            listed[op] = true;
            const char* name = row.NAME;
            bool bykeyword = row.NAMING == QKEYWORD;
            if (bykeyword && FIRSTWITHOPCODE(op) < 0)
                throw "an opcode named by its keyword has a keyword";
            if (bykeyword)
                name = STATEMENTROWS[FIRSTWITHOPCODE(op)].NAME.data();
            table[op] = {name, row.LAYOUT, row.NAMING, row.FIRST};
        }
    return table;
}

// Extended bytes or dialog item types: the statement that emits each.
constexpr std::array<QSTATEMENTOP, 256> EXPANDSECOND(bool dialog) {
    std::array<QSTATEMENTOP, 256> table{};
    bool taken[256] = {};
    for (const STATEMENTROW& s : STATEMENTROWS) {
        if (s.OPCODE != (dialog ? QC::DIALOG : QC::EXTENDED))
            continue;
        unsigned first = dialog ? s.ITEM : s.EXTENDED;
        unsigned last = dialog ? s.ITEM2 : s.EXTENDED;
        for (unsigned b = first; b <= last; ++b) {
            if (taken[b])
                throw "an extended byte or dialog item type belongs to one statement";
            taken[b] = true;
            table[b] = {s.NAME.data(), s.OPERANDS};
        }
    }
    return table;
}

} // namespace

constinit const std::array<QOP, 256> QOPCODES = EXPANDOPCODES();
constinit const std::array<QSTATEMENTOP, 256> QEXTENDEDOPS = EXPANDSECOND(false);
constinit const std::array<QSTATEMENTOP, 256> QDIALOGITEMS = EXPANDSECOND(true);
