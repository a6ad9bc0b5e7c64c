// VEOBJ: reading an object file. Every read goes through a reader that knows
// the end of the part it may read, so no file, however cut or damaged, makes
// it look outside its bytes.
#include "VEOBJ.h"

#include "VELFILE.h"
#include "VELQCODE.h"
#include "VELTAB.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

constexpr unsigned MAXPROCNAME = 8;
// MEMORIES and DEVICES are exclusive limits handed to CHECKED: memory numbers run from 0 to 9,
// logical devices from 0 to 3.
constexpr unsigned MEMORIES = 10;
constexpr unsigned DEVICES = 4;

// The first inconsistency: where it is and what is wrong.
struct VEFAIL {
    // A file offset. VEREADOBJECT copies it to ERRORAT, so every FAIL must pass a position in the
    // file, not one in the frame or in the QCode.
    std::uint32_t AT;
    std::string WHAT;
};

// Ends the reading by exception. VEREADOBJECT turns it into ERRORAT and ERROR; DECODEQCODE also
// catches it on the way, to drop a half-decoded instruction, and throws it on.
[[noreturn]] void FAIL(std::uint32_t at, std::string what) {
    throw VEFAIL{at, std::move(what)};
}

// Reads little-endian values from [POS, END) of the file.
struct READER {
    // Not owned. Copying a READER copies the position but shares the bytes, which is how
    // READTABLES makes readers for single tables.
    const VEBYTES* B;
    std::uint32_t POS;
    // NEED compares with END alone and not with the size of the file, so whoever sets END must
    // first know that it lies inside the bytes.
    std::uint32_t END;
    const char* PART; // what is being read, for the message when it runs out

    void NEED(std::uint32_t n) const {
        // The order matters: these are unsigned, so END - POS would wrap if POS were already past
        // END. Subtracting, rather than adding n to POS, also keeps a huge n from overflowing.
        if (POS > END || END - POS < n)
            FAIL(std::min(POS, END), std::string(PART) + " runs past " + ENDNAME());
    }
    std::string ENDNAME() const {
        return END == B->size() ? "the end of the file"
                                : "its end at offset " + std::to_string(END);
    }
    unsigned U8() {
        NEED(1);
        return (*B)[POS++];
    }
    // Both bytes are asked for before either is read, so a failure leaves POS at the start of the
    // value. The bytes 34 12 give 0x1234.
    unsigned U16() {
        NEED(2);
        unsigned v = (*B)[POS] | (*B)[POS + 1] << 8;
        POS += 2;
        return v;
    }
    // The low half is read in a statement of its own because the operands of | have no fixed order
    // of evaluation; two U16 calls in one expression could swap the halves. U64 does the same.
    std::uint32_t U32() {
        std::uint32_t lo = U16();
        return lo | static_cast<std::uint32_t>(U16()) << 16;
    }
    std::uint64_t U64() {
        std::uint64_t lo = U32();
        return lo | static_cast<std::uint64_t>(U32()) << 32;
    }
    std::string BYTES(std::uint32_t n) {
        NEED(n);
        std::string s(reinterpret_cast<const char*>(B->data() + POS), n);
        POS += n;
        return s;
    }
    // A length byte, then that many characters. Length 0 gives an empty string, which callers must
    // refuse themselves where a name is required.
    std::string COUNTED() { return BYTES(U8()); }
};

std::string NUM(std::uint32_t v) {
    return std::to_string(v);
}

// ------------------------------------------------------------ file parts

void READHEADER(VEOBJECT& obj) {
    READER r{&obj.BYTES, 0, static_cast<std::uint32_t>(obj.BYTES.size()), "the header"};
    // The size of OBJECTFILEMAGIC includes its closing NUL, so the NUL is read and compared too;
    // the text kept in TEXT leaves it out.
    std::string text = r.BYTES(sizeof OBJECTFILEMAGIC);
    if (std::memcmp(text.data(), OBJECTFILEMAGIC, sizeof OBJECTFILEMAGIC) != 0)
        FAIL(0, "the header text is not \"VELObjectFile**\" followed by a NUL");
    obj.TEXT = text.substr(0, sizeof OBJECTFILEMAGIC - 1);
    obj.VERSION = r.U16();
    if (obj.VERSION != OBJECTFILEVERSION)
        FAIL(16, "version word " + NUM(obj.VERSION) + ", expected 1");
    obj.M = r.U16();
    // Set before the source name is read, so a file cut inside the name still shows its text,
    // version and M as read.
    obj.HEADERREAD = true;
    r.PART = "the source name";
    obj.SOURCE = r.COUNTED();
}

// The application section fills the bytes between the source name and M.
void READAPP(VEOBJECT& obj, std::uint32_t start) {
    // The reader stops at M. VEREADOBJECT has already checked that M lies inside the file and
    // after the source name.
    READER r{&obj.BYTES, start, obj.M, "the application section"};
    VEAPP app;
    app.ICONLENGTH = r.U16();
    app.ICONAT = r.POS;
    // The icon's bytes are skipped, with just their place and length kept. Moving POS by hand
    // checks nothing, so NEED has to come first.
    r.NEED(app.ICONLENGTH);
    r.POS += app.ICONLENGTH;
    std::uint32_t at = r.POS;
    app.RECORDLENGTH = r.U16();
    // The 36 bytes are the 14 of the name, the 20 of the path and the 2 of the type read below.
    if (app.RECORDLENGTH != APPRECORDSIZE)
        FAIL(at, "application record length " + NUM(app.RECORDLENGTH) + ", expected 36");
    std::string name = r.BYTES(14);
    std::string path = r.BYTES(20);
    // A name that fills its field has no NUL: find then returns npos, and the minimum takes all 14
    // bytes. The path is cut the same way.
    app.NAME = name.substr(0, std::min(name.find('\0'), name.size()));
    app.PATH = path.substr(0, std::min(path.find('\0'), path.size()));
    app.TYPE = static_cast<std::int16_t>(r.U16());
    // Stored before the end check, so the fields stay available when the section does not stop
    // exactly at M.
    obj.APP = app;
    if (r.POS != obj.M)
        FAIL(r.POS, "the application section ends at " + NUM(r.POS) + ", the module block is at " +
                        NUM(obj.M));
}

void READMODULE(VEOBJECT& obj) {
    const auto size = static_cast<std::uint32_t>(obj.BYTES.size());
    READER r{&obj.BYTES, obj.M, size, "the module block"};
    VEMODULE m;
    m.LENGTH = r.U32();
    m.WORD1 = r.U16();
    m.WORD2 = r.U16();
    m.TABLE = r.U32();
    // Stored before the checks, so the values that fail them can still be shown. READTABLE and
    // READPROC use MODULE and may run only after this function has returned.
    obj.MODULE = m;
    if (m.LENGTH != size)
        FAIL(obj.M, "the module block gives the file length " + NUM(m.LENGTH) + ", the file has " +
                        NUM(size) + " bytes");
    if (m.WORD1 != MODULEMARK || m.WORD2 != MODULEMARK)
        FAIL(obj.M + 4, "the module block words are not 0x111F");
    // A table offset equal to the file size passes here; READTABLE then fails on its first byte.
    if (m.TABLE < obj.M + MODULEBLOCKSIZE || m.TABLE > size)
        FAIL(obj.M + 8, "the procedure table offset " + NUM(m.TABLE) + " lies outside " +
                            NUM(obj.M + MODULEBLOCKSIZE) + ".." + NUM(size));
}

// Reads entries of a counted name, a 4-byte record offset and a 2-byte line until a name length of
// 0. An entry for MAIN takes 1 + 4 + 4 + 2 = 11 bytes.
void READTABLE(VEOBJECT& obj) {
    const auto size = static_cast<std::uint32_t>(obj.BYTES.size());
    READER r{&obj.BYTES, obj.MODULE->TABLE, size, "the procedure table"};
    for (;;) {
        std::uint32_t at = r.POS;
        unsigned n = r.U8();
        if (n == 0) {
            // The closing mark is a word: its first byte was just read as a name length of 0, and
            // this is the second.
            if (r.U8() != 0)
                FAIL(at, "the procedure table's closing word is not 0");
            break;
        }
        if (n > MAXPROCNAME)
            FAIL(at, "procedure name of " + NUM(n) + " characters (at most 8)");
        VETABLEENTRY e;
        e.AT = at;
        e.NAME = r.BYTES(n);
        e.OFFSET = r.U32();
        e.LINE = r.U16();
        // Checks the range only. That the records follow one another without gap or overlap is
        // checked by READPROC.
        if (e.OFFSET < obj.M + MODULEBLOCKSIZE || e.OFFSET >= obj.MODULE->TABLE)
            FAIL(at + 1 + n, "the record of " + e.NAME + " at " + NUM(e.OFFSET) +
                                 " lies outside the records (" + NUM(obj.M + MODULEBLOCKSIZE) +
                                 ".." + NUM(obj.MODULE->TABLE) + ")");
        obj.TABLE.push_back(e);
    }
    if (r.POS != size)
        FAIL(r.POS, "the procedure table ends at " + NUM(r.POS) + ", before the end of the file");
    if (obj.TABLE.empty())
        FAIL(obj.MODULE->TABLE, "the procedure table lists no procedure");
    obj.TABLEREAD = true;
}

// ------------------------------------------------------- procedure record

int TYPEBYTE(READER& r, bool* array) {
    std::uint32_t at = r.POS;
    unsigned t = r.U8();
    *array = (t & TYPEBYTEARRAY) != 0;
    if ((t & ~TYPEBYTEARRAY) > 3)
        FAIL(
            at, "type byte 0x" + [&] {
                char b[3];
                std::snprintf(b, sizeof b, "%02X", t);
                return std::string(b);
            }() + " is not a type");
    return static_cast<int>(t & ~TYPEBYTEARRAY);
}

// The string and array tables name the procedure's declared variables: each
// entry's data block lies among the variables (after the indirection slots,
// inside DATASIZE), no two blocks overlap, and every global string or array
// has its entries. A numeric array's block is counted with the smallest
// elements, two bytes, since the tables do not say its type.
struct FIXUPBLOCK {
    // Frame offsets, with END just past the last byte, so blocks that merely touch do not overlap.
    // AT is the file offset of the table entry, for the message.
    unsigned START, END;
    std::uint32_t AT;
    std::string WHAT;
};

// Finds the entry whose block starts at this frame offset, or null. The pointer leads into
// p.STRINGS and is good until that vector changes.
const VESTRING* STRINGAT(const VEPROC& p, unsigned offset) {
    for (const VESTRING& s : p.STRINGS)
        if (s.OFFSET == offset)
            return &s;
    return nullptr;
}

const VEARRAY* ARRAYAT(const VEPROC& p, unsigned offset) {
    for (const VEARRAY& a : p.ARRAYS)
        if (a.OFFSET == offset)
            return &a;
    return nullptr;
}

void CHECKFIXUPS(const VEPROC& p) {
    // The first frame offset open to variables: behind the copies of the global and
    // called-procedure tables come a 2-byte slot per parameter and one per external. With G = 10,
    // P = 6, one parameter and two externals it is FRAMESTART + 22.
    unsigned first = FRAMESTART + p.G + p.P + 2 * static_cast<unsigned>(p.PARAMS.size()) +
                     2 * static_cast<unsigned>(p.EXTERNALS.size());
    std::vector<FIXUPBLOCK> blocks;
    auto place = [&](FIXUPBLOCK b) {
        if (b.START < first || b.END > p.DATASIZE)
            FAIL(b.AT, b.WHAT + " lies outside the variables at frame " + NUM(first) + " to " +
                           NUM(p.DATASIZE));
        blocks.push_back(std::move(b));
    };
    for (const VEARRAY& a : p.ARRAYS) {
        std::string what =
            "array-table entry (frame " + NUM(a.OFFSET) + ", count " + NUM(a.COUNT) + ")";
        if (a.COUNT == 0)
            FAIL(a.AT, what + " names no array: a count is at least 1");
        // A string array has its count word at OFFSET and its maximum length at OFFSET + 2, so a
        // string entry two bytes on marks the array as one of strings.
        const VESTRING* s = STRINGAT(p, a.OFFSET + 2); // an array of strings
        // A string element takes a length byte and MAX characters. Three strings of at most 5 take
        // 2 + 1 + 3 * 6 = 21 bytes; four numbers are counted as 2 + 4 * 2 = 10.
        unsigned element = s == nullptr ? 2 : s->MAX + 1;
        place({a.OFFSET, a.OFFSET + 2 + (s != nullptr) + a.COUNT * element, a.AT, what});
    }
    for (const VESTRING& s : p.STRINGS) {
        std::string what =
            "string-table entry (frame " + NUM(s.OFFSET) + ", max " + NUM(s.MAX) + ")";
        if (s.MAX == 0)
            FAIL(s.AT, what + " names no string: a maximum length is 1 to 255");
        // A string entry two bytes behind an array entry belongs to that array, whose block is
        // already placed; placing it again would report an overlap. The test for less than 2 keeps
        // the subtraction from wrapping. A single string takes its maximum byte, its length byte
        // and MAX characters.
        if (s.OFFSET < 2 || ARRAYAT(p, s.OFFSET - 2) == nullptr)
            place({s.OFFSET, s.OFFSET + 2 + s.MAX, s.AT, what});
    }
    // Once the blocks are sorted by start, comparing neighbours is enough: if each one starts at
    // or after the end of the one before, no two can overlap. Two blocks with the same start fail
    // too, as none is empty.
    std::sort(blocks.begin(), blocks.end(),
              [](const FIXUPBLOCK& x, const FIXUPBLOCK& y) { return x.START < y.START; });
    for (std::size_t i = 1; i < blocks.size(); ++i)
        if (blocks[i].START < blocks[i - 1].END)
            FAIL(std::max(blocks[i].AT, blocks[i - 1].AT),
                 blocks[i].WHAT + " overlaps the " + blocks[i - 1].WHAT);
    for (const VEGLOBAL& g : p.GLOBALS) {
        bool string = g.TYPE == 3;
        // A global's offset points at its data, behind the count word and the maximum byte. For a
        // string array at 103 the string entry must be at 102 and the array entry at 100. A plain
        // number needs neither entry and passes.
        unsigned block = g.OFFSET - (g.ARRAY ? 2 : 0) - (string ? 1 : 0);
        bool ok = (!string || STRINGAT(p, g.OFFSET - 1) != nullptr) &&
                  (!g.ARRAY || ARRAYAT(p, block) != nullptr);
        const char* entries = !string   ? "array-table entry"
                              : g.ARRAY ? "string-table and array-table entries"
                                        : "string-table entry";
        if (!ok)
            FAIL(g.AT, "the global " + g.NAME + (g.ARRAY ? "()" : "") + " at frame " +
                           NUM(g.OFFSET) + " has no " + entries + " for its block at frame " +
                           NUM(block));
    }
}

// Reads the tables between the procedure header and the QCode in file order. The order cannot
// change: the frame positions of called procedures need G, and the external slots need G, P and
// the number of parameters.
void READTABLES(VEPROC& p, READER& r) {
    unsigned a = r.U8();
    for (unsigned i = 0; i < a; ++i) {
        std::uint32_t at = r.POS;
        unsigned t = r.U8();
        if (t > 3)
            FAIL(at, "parameter type " + NUM(t) + " is not a type");
        p.PARAMS.push_back(static_cast<int>(t));
    }
    p.G = r.U16();
    // A second reader confined to the table, so an entry that overruns it fails instead of taking
    // bytes of the next table. Its END is checked against r.END before anything is read through
    // it.
    READER g = r;
    g.END = r.POS + p.G;
    g.PART = "the global table";
    if (g.END > r.END)
        FAIL(r.POS - 2, "the global table of " + NUM(p.G) + " bytes runs past the tables");
    while (g.POS < g.END) {
        VEGLOBAL e;
        e.AT = g.POS;
        e.NAME = g.COUNTED();
        e.TYPE = TYPEBYTE(g, &e.ARRAY);
        e.OFFSET = g.U16();
        p.GLOBALS.push_back(e);
    }
    // The copy moved on its own, so r must be taken past the table here.
    r.POS = g.END;
    p.P = r.U16();
    READER c = r;
    c.END = r.POS + p.P;
    c.PART = "the called-procedure table";
    if (c.END > r.END)
        FAIL(r.POS - 2,
             "the called-procedure table of " + NUM(p.P) + " bytes runs past the tables");
    while (c.POS < c.END) {
        VECALLED e;
        // The frame holds this table as it stands in the file, after the globals, so an entry's
        // frame offset follows from its place in the table. r.POS still marks the table's start.
        // After an entry for FOO, 1 + 3 + 1 bytes, the next FRAME is 5 higher.
        e.FRAME = FRAMESTART + p.G + (c.POS - r.POS);
        e.NAME = c.COUNTED();
        e.ARGS = c.U8();
        p.CALLED.push_back(e);
    }
    r.POS = c.END;
    r.PART = "the external table";
    // External slots follow the parameter slots and are given out in table order, two bytes each.
    unsigned slot = FRAMESTART + p.G + p.P + 2 * a;
    for (unsigned n = r.U8(); n != 0; n = r.U8()) {
        VEEXTERNAL e;
        e.NAME = r.BYTES(n);
        e.TYPE = TYPEBYTE(r, &e.ARRAY);
        e.SLOT = slot;
        slot += 2;
        p.EXTERNALS.push_back(e);
    }
    r.PART = "the string table";
    // The declarators run from left to right, so `at` holds the entry's start before U16 moves on.
    // An offset of 0 closes the table; the array table works alike.
    for (std::uint32_t at = r.POS, off = r.U16(); off != 0; at = r.POS, off = r.U16())
        p.STRINGS.push_back({off, r.U8(), at});
    r.PART = "the array table";
    for (std::uint32_t at = r.POS, off = r.U16(); off != 0; at = r.POS, off = r.U16())
        p.ARRAYS.push_back({off, r.U16(), at});
    if (r.POS != r.END)
        FAIL(r.POS, "the tables end at " + NUM(r.POS) + ", the QCode starts at " + NUM(r.END));
    // Can run only now, as it needs the parameter and external counts and both fixup tables
    // complete.
    CHECKFIXUPS(p);
    p.TABLESREAD = true;
}

// ------------------------------------------------------- QCode decoding

struct DECODER {
    // Decodes the operands of one instruction at a time. DECODEQCODE points INSN at the
    // instruction being filled, and the methods append operands to it in the order they are read.
    const VEPROC* PROC;
    READER R;
    std::uint32_t START; // file offset of QCode offset 0
    VEINSN* INSN;

    std::uint32_t QPOS() const { return R.POS - START; }
    [[noreturn]] void BAD(std::uint32_t at, const std::string& what) const {
        FAIL(at, what + " (instruction at QCode offset " + NUM(INSN->OFFSET) + ")");
    }
    void ADD(VEOPERAND op) { INSN->OPERANDS.push_back(std::move(op)); }
    void VALUE(VEKIND kind, std::int64_t v) {
        VEOPERAND op{kind};
        op.VALUE = v;
        ADD(op);
    }
    // A 16-bit offset relative to the opcode becomes an absolute QCode offset.
    void TARGET() {
        auto rel = static_cast<std::int16_t>(R.U16());
        VALUE(VEKIND::TARGET, static_cast<std::int64_t>(INSN->OFFSET) + rel);
    }
    // `limit` is exclusive. The error position is taken before the read, so it names the bad byte
    // itself.
    void CHECKED(VEKIND kind, unsigned limit, const char* what) {
        std::uint32_t at = R.POS;
        unsigned v = R.U8();
        if (v >= limit)
            BAD(at, std::string(what) + " " + NUM(v) + " out of range");
        VALUE(kind, v);
    }
    void FRAME() {
        std::uint32_t at = R.POS;
        VEOPERAND op{VEKIND::FRAME};
        op.VALUE = R.U16();
        if (op.VALUE >= PROC->DATASIZE)
            BAD(at, "frame offset " + NUM(op.VALUE) + " outside the data frame of " +
                        NUM(PROC->DATASIZE) + " bytes");
        // The name is empty when the offset matches no known variable; that is no error.
        op.NAME = VEFRAMENAME(*PROC, static_cast<unsigned>(op.VALUE));
        ADD(op);
    }
    void CALLEDPROC() {
        std::uint32_t at = R.POS;
        VEOPERAND op{VEKIND::PROC};
        op.VALUE = R.U16();
        for (const VECALLED& c : PROC->CALLED)
            if (c.FRAME == op.VALUE) {
                op.NAME = c.NAME;
                op.COUNT = c.ARGS;
            }
        // An offset that matches no entry leaves the name empty, and so does an entry with an
        // empty name; both are refused.
        if (op.NAME.empty())
            BAD(at, "frame offset " + NUM(op.VALUE) + " is no entry of the called-procedure table");
        ADD(op);
    }
    void FUNCTION();
    void FIELDS();
    void VECTOR();
    void LAYOUT(QOPND layout);
};

// Settles how many arguments the call takes: from a count byte in the QCode for list and variable
// functions, otherwise from the variant table or from the function's own entry.
void DECODER::FUNCTION() {
    std::uint32_t at = R.POS;
    unsigned number = R.U8();
    int args = -1;
    // A variant number has no entry of its own to look up: it borrows the name and codes of NAMED,
    // while VALUE keeps the number found in the file.
    unsigned named = number;
    for (const FUNCTIONVARIANT& v : FUNCTIONVARIANTS)
        if (v.NUMBER == number) {
            named = v.NAMED;
            args = v.ARGS;
        }
    RESERVEDENTRY e;
    if (!FUNCTIONBYNUMBER(static_cast<int>(named), &e))
        BAD(at, "function number " + NUM(number) + " is no built-in function");
    int code = e.INFO[2] & 0x0F;
    VEOPERAND op{VEKIND::FUNCTION};
    op.VALUE = number;
    op.NAME = e.NAME;
    if (code == FNLIST || code >= FNVARIABLE) {
        std::uint32_t cat = R.POS;
        op.COUNT = R.U8();
        // Used just for codes from FNVARIABLE up: code 10 allows 1 or 2 arguments, code 12 up to
        // 4. For FNLIST the value means nothing, hence the guard in the next test.
        unsigned most = static_cast<unsigned>(code - 8); // FNVARIABLE + n: up to n + 2
        if (code >= FNVARIABLE && (op.COUNT < 1 || op.COUNT > most))
            BAD(cat,
                "argument count " + NUM(op.COUNT) + " outside 1.." + NUM(most) + " for " + e.NAME);
        // For a list function the count byte 0 means that an array is passed.
        if (code == FNLIST)
            op.TEXT = op.COUNT == 0 ? "array" : "list";
    } else if (args >= 0) {
        op.COUNT = static_cast<unsigned>(args);
    } else {
        op.COUNT = code == FNOPTIONAL ? 0 : static_cast<unsigned>(code);
    }
    ADD(op);
}

void DECODER::FIELDS() {
    CHECKED(VEKIND::DEVICE, DEVICES, "logical device");
    for (unsigned n = 0;; ++n) {
        std::uint32_t at = R.POS;
        unsigned t = R.U8();
        // The end mark is tested before the number of fields, so 32 fields followed by 0xFF are
        // accepted and a 33rd type byte is not.
        if (t == 0xFF)
            return;
        if (t > 3)
            BAD(at, "field type " + NUM(t) + " is not a type");
        if (n == MAXFIELDS)
            BAD(at, "more than 32 fields");
        VEOPERAND op{VEKIND::FIELD};
        op.VALUE = t;
        std::uint32_t nat = R.POS;
        op.NAME = R.COUNTED();
        if (op.NAME.empty())
            BAD(nat, "empty field name");
        ADD(op);
    }
}

// Each label is relative to the VECTOR opcode, not to its own place in the list, because TARGET
// counts from the instruction's start.
void DECODER::VECTOR() {
    std::uint32_t at = R.POS;
    unsigned count = R.U16();
    if (count == 0 || count > MAXVECTORLABELS)
        BAD(at, "VECTOR of " + NUM(count) + " labels (1 to 256)");
    VALUE(VEKIND::COUNT, count);
    for (unsigned i = 0; i < count; ++i)
        TARGET();
}

// Reads the operands that a layout calls for. DIALOG and EXTENDED read one more byte, take a new
// mnemonic from their table and call LAYOUT again with the layout found there.
void DECODER::LAYOUT(QOPND layout) {
    switch (layout) {
    case QOPND::INVALID:
    case QOPND::NONE:
        return;
    case QOPND::FRAME:
        return FRAME();
    case QOPND::FIELD:
    case QOPND::DEVICE:
        return CHECKED(VEKIND::DEVICE, DEVICES, "logical device");
    case QOPND::INT8:
        // The signed cast makes the byte 0xFF read as -1; the other integer and long cases extend
        // the sign likewise.
        return VALUE(VEKIND::INT, static_cast<std::int8_t>(R.U8()));
    case QOPND::INT16:
        return VALUE(VEKIND::INT, static_cast<std::int16_t>(R.U16()));
    case QOPND::LONG8:
        return VALUE(VEKIND::LONG, static_cast<std::int8_t>(R.U8()));
    case QOPND::LONG16:
        return VALUE(VEKIND::LONG, static_cast<std::int16_t>(R.U16()));
    case QOPND::LONG32:
        return VALUE(VEKIND::LONG, static_cast<std::int32_t>(R.U32()));
    case QOPND::FLOAT64: {
        VEOPERAND op{VEKIND::FLOAT};
        std::uint64_t bits = R.U64();
        // Copies the bit pattern unchanged; a cast would convert the integer's value instead.
        std::memcpy(&op.REAL, &bits, sizeof op.REAL);
        return ADD(op);
    }
    case QOPND::STRING: {
        VEOPERAND op{VEKIND::STRING};
        op.TEXT = R.COUNTED();
        return ADD(op);
    }
    case QOPND::PROC:
        return CALLEDPROC();
    case QOPND::FUNC:
        return FUNCTION();
    case QOPND::BRANCH:
        return TARGET();
    case QOPND::CALLNAME: {
        VALUE(VEKIND::COUNT, R.U8());
        std::uint32_t at = R.POS;
        unsigned s = R.U8();
        if (s != '%' && s != '&' && s != 0 && s != '$')
            BAD(at, "result suffix " + NUM(s) + " is not %, &, 0 or $");
        VEOPERAND op{VEKIND::SUFFIX};
        op.TEXT = s == 0 ? "" : std::string(1, static_cast<char>(s));
        return ADD(op);
    }
    case QOPND::MEMORY:
        return CHECKED(VEKIND::MEMORY, MEMORIES, "calculator memory");
    case QOPND::BYTE:
        return VALUE(VEKIND::BYTE, R.U8());
    case QOPND::ONOFF:
        return CHECKED(VEKIND::ONOFF, 2, "ON/OFF byte");
    case QOPND::COUNT:
        return VALUE(VEKIND::COUNT, R.U8());
    case QOPND::FIELDS:
        return FIELDS();
    case QOPND::VECTOR:
        return VECTOR();
    case QOPND::ONERR: {
        auto rel = static_cast<std::int16_t>(R.U16());
        // Offset 0 would be a jump to the instruction itself; here it stands for OFF and gives no
        // target for CHECKTARGETS to test.
        if (rel == 0)
            return ADD(VEOPERAND{VEKIND::OFF});
        return VALUE(VEKIND::TARGET, static_cast<std::int64_t>(INSN->OFFSET) + rel);
    }
    case QOPND::DIALOG: {
        std::uint32_t at = R.POS;
        unsigned item = R.U8();
        const QSTATEMENTOP& d = QDIALOGITEMS[item];
        if (d.NAME == nullptr)
            BAD(at, "dialog item type " + NUM(item) + " out of range");
        // Replaces the mnemonic that DECODEQCODE took from the main opcode table.
        INSN->MNEMONIC = d.NAME;
        VALUE(VEKIND::ITEM, item);
        return LAYOUT(d.LAYOUT);
    }
    case QOPND::EXTENDED: {
        std::uint32_t at = R.POS;
        unsigned x = R.U8();
        const QSTATEMENTOP& e = QEXTENDEDOPS[x];
        if (e.NAME == nullptr)
            BAD(at, "extended opcode FF " + NUM(x) + " is unknown");
        INSN->MNEMONIC = e.NAME;
        return LAYOUT(e.LAYOUT);
    }
    }
}

const char* const TYPESUFFIX[4] = {".I", ".L", ".F", ".S"};

// The mnemonic of an opcode; empty when the byte is no opcode.
std::string MNEMONIC(unsigned opcode) {
    const QOP& op = QOPCODES[opcode];
    if (op.LAYOUT == QOPND::INVALID)
        return "";
    if (op.NAME == nullptr)
        return "";
    // Opcodes of a typed family follow the type order, so the distance from FAMILY picks the
    // suffix: an opcode 2 above it gets \".F\".
    if (op.NAMING == QTYPED)
        return std::string(op.NAME) + TYPESUFFIX[(opcode - op.FAMILY) & 3];
    return op.NAME;
}

// Needs the complete code, since branches may go forward. It first collects the instruction starts
// and then looks up each target among them.
void CHECKTARGETS(const VEPROC& p) {
    std::set<std::uint32_t> starts;
    for (const VEINSN& i : p.CODE)
        starts.insert(i.OFFSET);
    starts.insert(p.Q); // a label after a final RETURN marks the end
    for (const VEINSN& i : p.CODE)
        for (const VEOPERAND& op : i.OPERANDS)
            if (op.KIND == VEKIND::TARGET &&
                (op.VALUE < 0 || !starts.contains(static_cast<std::uint32_t>(op.VALUE))))
                FAIL(p.QCODEAT + i.OFFSET, "branch at QCode offset " + NUM(i.OFFSET) + " to " +
                                               std::to_string(op.VALUE) +
                                               ", which is no instruction start");
}

void DECODEQCODE(VEPROC& p, const VEBYTES& bytes) {
    DECODER d{&p, READER{&bytes, p.QCODEAT, p.QCODEAT + p.Q, "the instruction"}, p.QCODEAT,
              nullptr};
    while (d.R.POS < d.R.END) {
        // The instruction is added first and filled in place. Both failure paths below remove it
        // again, so CODE holds complete instructions only.
        p.CODE.push_back(VEINSN{d.QPOS(), 0, "", {}});
        // Set anew each time round, because push_back may move the instructions already stored.
        d.INSN = &p.CODE.back();
        std::uint32_t at = d.R.POS;
        unsigned opcode = d.R.U8();
        d.INSN->MNEMONIC = MNEMONIC(opcode);
        if (d.INSN->MNEMONIC.empty()) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02X", opcode);
            p.CODE.pop_back();
            FAIL(at, std::string("byte ") + hex + " at QCode offset " + NUM(at - p.QCODEAT) +
                         " is no opcode");
        }
        d.R.PART = "the instruction";
        try {
            d.LAYOUT(QOPCODES[opcode].LAYOUT);
        } catch (VEFAIL&) {
            p.CODE.pop_back();
            throw;
        }
        // Counts the opcode and its operands: an opcode with one 16-bit operand has length 3.
        d.INSN->LENGTH = d.QPOS() - d.INSN->OFFSET;
    }
    CHECKTARGETS(p);
}

void READPROC(VEOBJECT& obj, const VETABLEENTRY& e, std::uint32_t expected) {
    // Added before any check, so a damaged record stays in PROCS with what could be read;
    // HEADERREAD and TABLESREAD tell how far it got.
    obj.PROCS.push_back(VEPROC{});
    VEPROC& p = obj.PROCS.back();
    p.AT = e.OFFSET;
    if (e.OFFSET != expected)
        FAIL(e.AT + 1 + static_cast<std::uint32_t>(e.NAME.size()),
             "the record of " + e.NAME + " is at " + NUM(e.OFFSET) +
                 ", the previous record ends at " + NUM(expected));
    READER r{&obj.BYTES, e.OFFSET, obj.MODULE->TABLE, "the procedure header"};
    p.H = r.U16();
    p.DATASIZE = r.U16();
    p.Q = r.U16();
    p.MAXSTACKSIZE = r.U16();
    p.HEADERREAD = true;
    // H counts from the byte after its own word: a record at 100 with H = 30 has its QCode at 132.
    // The header ends at 108, and at least one more byte is needed, the number of parameters.
    p.QCODEAT = e.OFFSET + 2 + p.H;
    if (p.QCODEAT < r.POS + 1 || p.QCODEAT > obj.MODULE->TABLE)
        FAIL(e.OFFSET, "H = " + NUM(p.H) + " puts the QCode of " + e.NAME + " outside its record");
    if (p.QCODEAT + p.Q > obj.MODULE->TABLE)
        FAIL(e.OFFSET + 4, "the " + NUM(p.Q) + " QCode bytes of " + e.NAME +
                               " run past the procedure table at " + NUM(obj.MODULE->TABLE));
    // Narrows the reader from the procedure table to the QCode, so the tables cannot run into the
    // code.
    r.END = p.QCODEAT;
    r.PART = "the procedure's tables";
    READTABLES(p, r);
    DECODEQCODE(p, obj.BYTES);
}

} // namespace

const char* VETYPENAME(int type) {
    static const char* const names[4] = {"integer", "long", "float", "string"};
    return type >= 0 && type < 4 ? names[type] : "?";
}

// Names the variable whose data starts at a frame offset, or returns an empty string.
// DECODER::FRAME calls it while decoding, so the tables must have been read before.
std::string VEFRAMENAME(const VEPROC& p, unsigned offset) {
    for (const VEGLOBAL& g : p.GLOBALS)
        if (g.OFFSET == offset)
            return g.NAME;
    for (const VEEXTERNAL& x : p.EXTERNALS)
        if (x.SLOT == offset)
            return x.NAME;
    unsigned first = FRAMESTART + p.G + p.P;
    // Just the start of a 2-byte slot counts: `first` is parameter 1, first + 2 is parameter 2,
    // first + 1 is none.
    if (offset >= first && offset < first + 2 * p.PARAMS.size() && (offset - first) % 2 == 0)
        return "parameter " + NUM((offset - first) / 2 + 1);
    for (const VEARRAY& a : p.ARRAYS)
        if (a.OFFSET + 2 == offset || a.OFFSET + 3 == offset) {
            bool strings = std::any_of(p.STRINGS.begin(), p.STRINGS.end(),
                                       [&](const VESTRING& s) { return s.OFFSET == a.OFFSET + 2; });
            // Numbers start at OFFSET + 2, strings at OFFSET + 3 behind the maximum byte; the
            // offset must be the one that fits the kind of array. Arrays come before strings
            // because a string array's own string entry would match the loop below.
            if ((a.OFFSET + 3 == offset) == strings)
                return "local array(" + NUM(a.COUNT) + ")";
        }
    for (const VESTRING& s : p.STRINGS)
        if (s.OFFSET + 1 == offset)
            return "local string(" + NUM(s.MAX) + ")";
    return "";
}

// Reads the parts in file order, each step relying on the checks before it. An inconsistency does
// not reach the caller as an exception: the object comes back with the parts read so far, ERRORAT
// and ERROR, and VALID is set only at the very end.
VEOBJECT VEREADOBJECT(const std::string& file, VEBYTES bytes) {
    VEOBJECT obj;
    obj.FILE = file;
    // Moved into the object before any reading, as the readers hold a pointer to obj.BYTES.
    obj.BYTES = std::move(bytes);
    try {
        READHEADER(obj);
        std::uint32_t afterName =
            OBJECTFILEHEADERSIZE + 1 + static_cast<std::uint32_t>(obj.SOURCE->size());
        if (obj.M < afterName)
            FAIL(18, "the module block offset " + NUM(obj.M) + " lies inside the source name");
        // Must come before READAPP, whose reader takes M as its end without comparing it with the
        // file size.
        if (obj.M + MODULEBLOCKSIZE > obj.BYTES.size())
            FAIL(18, "the module block offset " + NUM(obj.M) + " lies past the end of the file");
        // M directly after the name means that there is no application section.
        if (obj.M > afterName)
            READAPP(obj, afterName);
        READMODULE(obj);
        READTABLE(obj);
        std::uint32_t expected = obj.M + MODULEBLOCKSIZE;
        // The table must list the procedures in the order of their records: each has to start
        // where the one before ended, and the last must end at the procedure table.
        for (const VETABLEENTRY& e : obj.TABLE) {
            READPROC(obj, e, expected);
            expected = obj.PROCS.back().QCODEAT + obj.PROCS.back().Q;
        }
        if (expected != obj.MODULE->TABLE)
            FAIL(expected, "the last record ends at " + NUM(expected) +
                               ", the procedure table is at " + NUM(obj.MODULE->TABLE));
        obj.VALID = true;
    } catch (VEFAIL& f) {
        obj.ERRORAT = f.AT;
        obj.ERROR = f.WHAT;
    }
    return obj;
}
