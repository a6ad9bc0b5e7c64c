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

// The lowest-numbered statement keyword with this one-byte opcode.
constexpr const STATEMENTROW* FIRSTWITHOPCODE(unsigned opcode) {
    const STATEMENTROW* first = nullptr;
    for (const STATEMENTROW& s : STATEMENTROWS)
        if (s.ROUTINE != SROUTINE::STRUCTURE && s.OPCODE == opcode &&
            (first == nullptr || s.NUMBER < first->NUMBER))
            first = &s;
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
        const STATEMENTROW* s = FIRSTWITHOPCODE(op);
        if (s == nullptr)
            continue;
        for (const STATEMENTROW& other : STATEMENTROWS)
            if (other.OPCODE == op && other.OPERANDS != s->OPERANDS && op != QC::DIALOG)
                throw "statements that share an opcode share its operand layout";
        table[op] = {s->NAME.data(), s->OPERANDS, QKEYWORD, static_cast<std::uint8_t>(op)};
    }
    bool listed[256] = {};
    for (const QROW& row : QROWS)
        for (unsigned op = row.FIRST; op <= row.LAST; ++op) {
            if (listed[op])
                throw "the opcode list names each byte once";
            listed[op] = true;
            const char* name = row.NAME;
            if (name == nullptr) // named by its keyword
                name = FIRSTWITHOPCODE(op) ? FIRSTWITHOPCODE(op)->NAME.data() : nullptr;
            table[op] = {name, row.LAYOUT, row.NAMING, row.FIRST};
        }
    return table;
}

constexpr std::array<QSTATEMENTOP, 256> EXPANDEXTENDED() {
    std::array<QSTATEMENTOP, 256> table{};
    for (const STATEMENTROW& s : STATEMENTROWS)
        if (s.OPCODE == QC::EXTENDED) {
            if (table[s.EXTENDED].NAME != nullptr)
                throw "an extended opcode belongs to one statement";
            table[s.EXTENDED] = {s.NAME.data(), s.OPERANDS};
        }
    return table;
}

constexpr std::array<QSTATEMENTOP, 256> EXPANDDIALOGITEMS() {
    std::array<QSTATEMENTOP, 256> table{};
    for (const STATEMENTROW& s : STATEMENTROWS)
        if (s.OPCODE == QC::DIALOG)
            for (unsigned item = s.ITEM; item <= s.ITEM2; ++item) {
                if (table[item].NAME != nullptr)
                    throw "a dialog item type belongs to one statement";
                table[item] = {s.NAME.data(), s.OPERANDS};
            }
    return table;
}

} // namespace

constinit const std::array<QOP, 256> QOPCODES = EXPANDOPCODES();
constinit const std::array<QSTATEMENTOP, 256> QEXTENDEDOPS = EXPANDEXTENDED();
constinit const std::array<QSTATEMENTOP, 256> QDIALOGITEMS = EXPANDDIALOGITEMS();
