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
    // NINFO tells how many bytes of INFO are in use, from the front; the rest stay zero and are
    // not packed.
    std::uint8_t NINFO;
    std::uint8_t INFO[6];
};

// The packed entry of a statement keyword: number, statement byte, and the
// extended byte when the opcode has two bytes.
constexpr ROW KEYWORDROW(const STATEMENTROW& s) {
    std::uint8_t trap = s.TRAP ? STATEMENTTRAP : 0;
    // KEYWORDBYOPCODE takes a zero in this byte to mean "no opcode", so structure statements are
    // passed over in searches by opcode.
    if (s.ROUTINE == SROUTINE::STRUCTURE)
        return {s.NAME, 2, {s.NUMBER, 0}}; // the statement byte means nothing
    if (s.OPCODE == QC::EXTENDED)
        return {
            s.NAME, 3, {s.NUMBER, static_cast<std::uint8_t>(STATEMENTEXTENDED | trap), s.EXTENDED}};
    // Bit 7 can be dropped because KEYWORDROWS has already insisted on opcodes of 0x80 and up for
    // these statements: 0x85 is stored as 0x05, with the trap flag added.
    return {s.NAME, 2, {s.NUMBER, static_cast<std::uint8_t>((s.OPCODE & 0x7F) | trap)}};
}

// Statement keywords, then the structure words by code.
constexpr std::array<ROW, KEYWORDCOUNT> KEYWORDROWS = [] {
    std::array<ROW, KEYWORDCOUNT> rows{};
    // KEYWORDCOUNT must equal the rows of both sources together. One row too many writes past the
    // array, which a constant expression may not do; one too few leaves an empty name, which
    // cannot be packed.
    std::size_t n = 0;
    for (const STATEMENTROW& s : STATEMENTROWS) {
        // Reaching a throw during constant evaluation is a compile error, so a bad row stops the
        // build and nothing is thrown at run time.
        if ((s.OPCODE < 0x80) != (s.ROUTINE == SROUTINE::STRUCTURE))
            throw "a statement has an opcode 0x80..0xFF, a structure none";
        rows[n++] = KEYWORDROW(s);
    }
    for (const STRUCTUREWORDROW& w : STRUCTUREWORDS) {
        // Statement numbers and structure word codes share the first information byte, and
        // KEYWORDBYCODE searches by that byte alone. The two ranges must therefore stay apart.
        if (w.CODE < FIRSTSTRUCTUREWORD)
            throw "structure word codes lie above the statement numbers";
        rows[n++] = {w.NAME, 1, {w.CODE}};
    }
    return rows;
}();

// Built-in functions: number, result type, the signature bytes as stored.
constexpr std::array<ROW, FUNCTIONCOUNT> FUNCTIONPACKROWS = [] {
    std::array<ROW, FUNCTIONCOUNT> rows{};
    std::size_t n = 0;
    for (const FUNCTIONROW& f : FUNCTIONROWS) {
        // INFO has six bytes and two go to number and type, so a signature may take up to four; a
        // longer one fails to compile.
        ROW r{f.NAME, static_cast<std::uint8_t>(2 + f.NSIGNATURE), {f.NUMBER, f.TYPE}};
        for (unsigned i = 0; i < f.NSIGNATURE; ++i)
            r.INFO[2 + i] = f.SIGNATURE[i];
        rows[n++] = r;
    }
    return rows;
}();

// The first information byte is the token itself, not an offset from a token base as in the other
// two tables.
constexpr std::array<ROW, OPERATORWORDCOUNT> OPERATORROWS = {{
    {"AND", 2, {OPAND, 0}},
    {"OR", 2, {OPOR, 0}},
    {"NOT", 2, {OPNOT, 0}},
}};

// The token codes that VELT.h names for the parser: as the rows give them.
constexpr int STRUCTUREWORDTOKEN(std::string_view name) {
    for (const STRUCTUREWORDROW& w : STRUCTUREWORDS)
        if (w.NAME == name)
            return TKKEYWORD + w.CODE;
    throw "no such structure word";
}
// Ties the constants in the header to the rows: renumbering a structure word without changing its
// constant, or the reverse, stops the build.
static_assert(KWENDA == STRUCTUREWORDTOKEN("ENDA") && KWTYPE == STRUCTUREWORDTOKEN("TYPE") &&
              KWICON == STRUCTUREWORDTOKEN("ICON") && KWEXT == STRUCTUREWORDTOKEN("EXT") &&
              KWPATH == STRUCTUREWORDTOKEN("PATH") && KWAPP == STRUCTUREWORDTOKEN("APP") &&
              KWENDV == STRUCTUREWORDTOKEN("ENDV") && KWON == STRUCTUREWORDTOKEN("ON") &&
              KWPROC == STRUCTUREWORDTOKEN("PROC") && KWENDP == STRUCTUREWORDTOKEN("ENDP") &&
              KWGLOBAL == STRUCTUREWORDTOKEN("GLOBAL") && KWLOCAL == STRUCTUREWORDTOKEN("LOCAL") &&
              KWENDIF == STRUCTUREWORDTOKEN("ENDIF") && KWELSE == STRUCTUREWORDTOKEN("ELSE") &&
              KWELSEIF == STRUCTUREWORDTOKEN("ELSEIF") && KWENDWH == STRUCTUREWORDTOKEN("ENDWH") &&
              KWUNTIL == STRUCTUREWORDTOKEN("UNTIL") && KWREM == STRUCTUREWORDTOKEN("REM"));
// RETURN is a statement rather than a structure word, so its number comes from KEYWORDNUMBER.
static_assert(KWRETURN == TKKEYWORD + KEYWORDNUMBER("RETURN"));

// ------------------------------------------------------------ packing

constexpr int LETTEROF(const ROW& r) {
    return r.NAME[0] - 'A';
}

// Bytes of one packed entry; the initial is dropped in the indexed tables.
constexpr std::size_t ENTRYSIZE(const ROW& r, bool indexed) {
    // One header byte, the stored name and the information bytes. AND with two information bytes
    // takes 1 + 3 + 2 = 6 unindexed; ENDIF with one takes 1 + 4 + 1 = 6 indexed, its E being
    // implied by the group.
    return 1 + r.NAME.size() - (indexed ? 1 : 0) + r.NINFO;
}

template <std::size_t N>
constexpr std::size_t PACKEDSIZE(const std::array<ROW, N>& rows, bool indexed) {
    // An indexed table opens with its class byte and a two-byte offset per letter. This sum has to
    // follow the layout that PACKINDEXED writes, because it becomes the array size there.
    std::size_t size = indexed ? 1 + 2 * LETTERINDEXSIZE : 0;
    bool used[LETTERINDEXSIZE] = {};
    for (const ROW& r : rows) {
        size += ENTRYSIZE(r, indexed);
        used[LETTEROF(r)] = true;
    }
    // An unindexed table is one group, so it needs a single closing 0. The operator words come to
    // 6 + 5 + 6 + 1 = 18 bytes.
    if (!indexed)
        return size + 1;
    for (bool u : used)
        size += u ? 1 : 0; // each group's closing 0
    return size;
}

// Row numbers sorted by name, so that every group comes out alphabetical.
template <std::size_t N> constexpr std::array<int, N> BYNAME(const std::array<ROW, N>& rows) {
    std::array<int, N> order{};
    for (std::size_t i = 0; i < N; ++i)
        order[i] = static_cast<int>(i);
    // Insertion sort of row numbers, leaving the rows in place. The strict comparison keeps equal
    // names in row order, so of two rows with the same name the earlier one is packed, and later
    // indexed, first.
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
    // LETTEROF subtracts 'A' and uses the result as an index, so another first character would
    // point outside the letter tables.
    if (r.NAME.empty() || r.NAME[0] < 'A' || r.NAME[0] > 'Z')
        throw "a reserved word begins with a capital A..Z";
    for (char c : r.NAME)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '$'))
            throw "a reserved word holds capitals, digits and $ only";
    // Both lengths must fit in the header's four-bit halves, and the upper half counts name and
    // information together: with 5 information bytes, at most 10 characters can be stored.
    std::size_t stored = r.NAME.size() - (indexed ? 1 : 0);
    if (stored > 15 || stored + r.NINFO > 15)
        throw "an entry holds at most 15 bytes after its header";
}

template <std::size_t SIZE, std::size_t N>
constexpr std::array<std::uint8_t, SIZE> PACKINDEXED(const std::array<ROW, N>& rows,
                                                     std::uint8_t cls) {
    // The zero fill matters: a letter that opens no group keeps offset 0, which LETTERGROUP reads
    // as "no names". No real group can start at 0, where the class byte lies.
    std::array<std::uint8_t, SIZE> t{};
    std::array<int, N> order = BYNAME(rows);
    std::size_t at = 1 + 2 * LETTERINDEXSIZE;
    t[0] = cls;
    for (std::size_t k = 0; k < N; ++k) {
        const ROW& r = rows[order[k]];
        CHECKROW(r, true);
        int letter = LETTEROF(r);
        // The rows arrive sorted, so a change of initial marks the start of a new group and each
        // letter has its names in one run.
        bool opens = k == 0 || LETTEROF(rows[order[k - 1]]) != letter;
        if (opens && k != 0)
            t[at++] = 0; // close the previous group
        if (opens) {
            // Offsets are stored low byte first: 300 becomes 0x2C, 0x01. LETTERGROUP puts them
            // together in the same order.
            t[1 + 2 * letter] = static_cast<std::uint8_t>(at & 0xFF);
            t[2 + 2 * letter] = static_cast<std::uint8_t>(at >> 8);
        }
        std::size_t stored = r.NAME.size() - 1;
        // The upper half is the length of everything after the header, the lower half the length
        // of the name. ENDIF stores 4 characters and 1 information byte, giving 0x54. The
        // information bytes keep the header from being 0, which would read as the end of the
        // group.
        t[at++] = static_cast<std::uint8_t>(((stored + r.NINFO) << 4) | stored);
        for (std::size_t c = 1; c < r.NAME.size(); ++c)
            t[at++] = static_cast<std::uint8_t>(r.NAME[c]);
        for (std::size_t c = 0; c < r.NINFO; ++c)
            t[at++] = r.INFO[c];
    }
    t[at++] = 0;
    // Catches a PACKEDSIZE that no longer agrees with this layout; a table left too long would
    // otherwise end in stray zeros.
    if (at != SIZE)
        throw "packed size miscounted";
    return t;
}

template <std::size_t SIZE, std::size_t N>
constexpr std::array<std::uint8_t, SIZE> PACKGROUP(const std::array<ROW, N>& rows) {
    std::array<std::uint8_t, SIZE> t{};
    std::size_t at = 0;
    // Rows go in as written, unsorted, and with their initials, as there is no letter index to
    // supply them. AND gets the header 0x53: 3 characters, 5 bytes in all.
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

// The size is a template argument, so the table is measured first and then filled. The class byte
// is the high byte of the token base, by which DELIVER tells functions from keywords.
constexpr auto PACKEDKEYWORDS =
    PACKINDEXED<PACKEDSIZE(KEYWORDROWS, true)>(KEYWORDROWS, TKKEYWORD >> 8);
constexpr auto PACKEDFUNCTIONS =
    PACKINDEXED<PACKEDSIZE(FUNCTIONPACKROWS, true)>(FUNCTIONPACKROWS, TKFUNCTION >> 8);
constexpr auto PACKEDOPERATORS = PACKGROUP<PACKEDSIZE(OPERATORROWS, false)>(OPERATORROWS);

// ------------------------------------------------------------ reading

constexpr int HEADERNAMELENGTH(std::uint8_t header) {
    return header & 0x0F;
}
constexpr int HEADERBODYLENGTH(std::uint8_t header) {
    // Counts name and information together, so the next entry lies 1 + this many bytes further on.
    return header >> 4;
}

constexpr const std::uint8_t* LETTERGROUP(const std::uint8_t* table, int letter) {
    unsigned offset = table[1 + 2 * letter] | (table[2 + 2 * letter] << 8);
    return offset == 0 ? nullptr : table + offset;
}

// The token and information bytes that a name found in `table` receives.
constexpr void DELIVER(const std::uint8_t* table, const std::uint8_t* entry, RESERVED* out) {
    // The information bytes follow the header and the stored name; their count is the body length
    // less the name length.
    const std::uint8_t* info = entry + 1 + HEADERNAMELENGTH(*entry);
    int ninfo = HEADERBODYLENGTH(*entry) - HEADERNAMELENGTH(*entry);
    int skip = 0;
    out->TYPE = 0;
    // The operator table has no class byte and is known by its address. This test must come first,
    // since its byte 0 is an entry header and would be misread as a class.
    if (table == PACKEDOPERATORS.data()) {
        out->TOK = info[0];
        // Clearing the count makes the loop below fill INFO with zeros, so the second byte of an
        // operator row is not delivered.
        ninfo = 0;
    } else if (table[0] == (TKFUNCTION >> 8)) {
        out->TOK = TKFUNCTION + info[0];
        out->TYPE = info[1];
        skip = 2;
    } else {
        out->TOK = TKKEYWORD + info[0];
        skip = 1;
    }
    // The bytes already turned into token and type are skipped, so INFO[0] is the statement byte
    // of a keyword or the first signature byte of a function. A function with 3 information bytes
    // delivers one and three zeros.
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
    // Folds higher bits into the low ones that pick the slot. ISRESERVEDNAME applies the same fold
    // to the caller's hash; change both together or lookups will miss.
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
    // Indexed tables leave out the initial, so it is restored from the group's letter. A letter of
    // -1 means the entry holds the whole name.
    if (letter >= 0)
        name[length++] = static_cast<char>('A' + letter);
    for (int i = 0; i < HEADERNAMELENGTH(*entry); ++i)
        name[length++] = static_cast<char>(entry[1 + i]);
    unsigned at = NAMEHASH(name, length) & (NAMEINDEXSIZE - 1);
    while (index.SLOTS[at].LENGTH != 0) {
        if (SAMENAME(index.SLOTS[at], name, length))
            return; // an earlier entry of the search order keeps the name
        // Linear probing with wrap-around: after slot 1023 comes slot 0. The search ends because
        // the table has far more slots than names.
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
    // Steps from header to header until the closing 0 of the group.
    for (; *p != 0; p += 1 + HEADERBODYLENGTH(*p))
        ENTERNAME(index, table, p, letter);
}

constexpr NAMEINDEX BUILDNAMEINDEX() {
    NAMEINDEX index{};
    // The table order decides which meaning wins when a name is both a function and a keyword:
    // functions are entered first, so they keep it.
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
    // Each step overwrites *entry, so after a failed search it holds the last entry read, not what
    // the caller had there.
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
        // Tested before the next character is taken in, so a name of exactly RESERVEDNAMEMAX
        // characters still passes and a longer one is given up without reading to its end.
        if (length == RESERVEDNAMEMAX)
            return false; // longer than any reserved name
        h = RESERVEDHASHSTEP(h, static_cast<std::uint8_t>(name[length++]));
    }
    return ISRESERVEDNAME(name, length, h, out);
}

// The hash must be the plain result of RESERVEDHASHSTEP run over the name from 0, not yet folded.
// The length is given, so the name needs no closing NUL. When the answer is false, *out is left
// alone.
bool ISRESERVEDNAME(const char* name, unsigned length, unsigned hash, RESERVED* out) {
    if (length > static_cast<unsigned>(RESERVEDNAMEMAX))
        return false;
    hash ^= hash >> 7;
    for (unsigned at = hash & (NAMEINDEXSIZE - 1);; at = (at + 1) & (NAMEINDEXSIZE - 1)) {
        const NAMESLOT& slot = RESERVEDNAMES.SLOTS[at];
        // Names are not removed from the index, so a free slot on the probe path proves that the
        // name is absent. An empty name ends here too, as no used slot has length 0.
        if (slot.LENGTH == 0)
            return false;
        // Hash and length are compared first, so the characters are looked at only when both
        // agree.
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
    // For a lettered table the null pointer makes the first NEXTRESERVED load letter 0. The
    // operator words start directly at their single group, with LETTER already at the limit so
    // that no letter offsets are looked up in them.
    cursor->P = grouped ? table : nullptr;
    cursor->LETTER = grouped ? LETTERINDEXSIZE : -1;
}

bool NEXTRESERVED(RESERVEDCURSOR* cursor, RESERVEDENTRY* entry) {
    // Moves on past finished groups and letters without one. At the end the cursor stays as it is,
    // so further calls keep returning false.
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
    // Here INFO keeps all the information bytes, the number or code first, unlike RESERVED, where
    // DELIVER has skipped them. The searches by number below rely on INFO[0].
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
    // The code may be a statement number or a structure word code, as INFO[0] holds either one.
    return FINDIN(
        KEYWORDTABLE, [](const RESERVEDENTRY& e, int c, int) { return e.INFO[0] == c; }, code, 0,
        entry);
}

bool KEYWORDBYOPCODE(int opcode, int extended, RESERVEDENTRY* entry) {
    auto wanted = [](const RESERVEDENTRY& e, int op, int ext) {
        if (e.NINFO < 2 || e.INFO[1] == 0)
            return false; // structure word or structure statement
        // An extended statement is matched by its second byte and has to be sorted out before the
        // plain comparison. For other statements the extended argument is ignored.
        if (STATEMENTISEXTENDED(e))
            return op == 0xFF && e.INFO[2] == ext;
        return STATEMENTOPCODE(e) == op;
    };
    // Keywords that share an opcode: keep the one with the lowest number.
    RESERVEDENTRY candidate;
    RESERVEDCURSOR cursor;
    bool found = false;
    FIRSTRESERVED(&cursor, KEYWORDTABLE);
    // The table runs by name, not by number, so the first match need not be the lowest and the
    // whole table is read. Testing found first keeps entry->INFO[0] from being read before it is
    // set; with no match, *entry stays untouched.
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

// ------------------------------------------------------------ signatures

namespace {

// Argument code i (0-based) of a signature: the nibbles after the count code.
int SIGNATURENIBBLE(const FUNCTIONROW& f, int i) {
    // Nibble 0 is the count code, so argument 0 is the upper half of byte 0, argument 1 the lower
    // half of byte 1 and argument 2 its upper half.
    int nibble = i + 1;
    return (f.SIGNATURE[nibble / 2] >> ((nibble % 2) * 4)) & 0x0F;
}

const FUNCTIONROW* FUNCTIONROWOF(int number) {
    for (const FUNCTIONROW& f : FUNCTIONROWS)
        if (f.NUMBER == number)
            return &f;
    return nullptr;
}

// Indexed directly by type code, for arguments and results alike, so the order must follow the TY
// codes.
const char* const TYPEWORDS[] = {"int", "long", "float", "string", "word"};

const char* ARGUMENTWORD(const FUNCTIONSIGNATURE& sig, int code) {
    if (code <= TYWORD)
        return TYPEWORDS[code];
    if (code == FNARGSPECIAL) {
        for (const FUNCTIONVARIANT& v : FUNCTIONVARIANTS)
            if (v.NAMED == sig.NUMBER)
                return v.SPECIAL;
        return "?";
    }
    if (code == FNARGANYREF)
        return "var";
    static const char* const REFS[] = {"var int", "var long", "var float", "var string"};
    // Reference codes are FNARGREF plus a type code: FNARGREF + 2 gives "var float". Codes past
    // the four words give "?".
    return code - FNARGREF < 4 ? REFS[code - FNARGREF] : "?";
}

// Appends to a bounded text; the count of characters it would hold.
struct TEXTOUT {
    char* TEXT;
    unsigned SIZE;
    unsigned N;
    void ADD(const char* s) {
        // N goes on counting after the buffer is full, while the last byte is kept for the closing
        // NUL. With SIZE 4, adding "float" stores "flo" and leaves N at 5.
        for (; *s != 0; ++s, ++N)
            if (N + 1 < SIZE)
                TEXT[N] = *s;
    }
};

} // namespace

bool FUNCTIONSIGNATUREOF(int number, FUNCTIONSIGNATURE* out) {
    const FUNCTIONROW* f = FUNCTIONROWOF(number);
    if (f == nullptr)
        return false;
    FUNCTIONSIGNATURE sig{};
    sig.NAME = f->NAME.data(); // the rows' names are literals, NUL-terminated
    sig.NUMBER = f->NUMBER;
    sig.RESULT = f->TYPE;
    sig.COUNTCODE = f->SIGNATURE[0] & 0x0F;
    int c = sig.COUNTCODE;
    if (c == FNLIST) {
        sig.MINARGS = 1;
        // -1 stands for no upper limit. It also makes the argument loop below run zero times, so
        // ARGS stays zero for a list function.
        sig.MAXARGS = -1;
    } else {
        // FNOPTIONAL is tested ahead of the range from FNVARIABLE up. A code c in that range
        // allows 1 to c - 8 arguments, so 11 there would mean 1 to 3; a smaller code is the exact
        // count.
        sig.MINARGS = c == FNOPTIONAL ? 0 : c >= FNVARIABLE ? 1 : c;
        sig.MAXARGS = c == FNOPTIONAL ? 1 : c >= FNVARIABLE ? c - 8 : c;
    }
    for (int i = 0; i < sig.MAXARGS; ++i)
        sig.ARGS[i] = SIGNATURENIBBLE(*f, i);
    *out = sig;
    return true;
}

unsigned FUNCTIONFORM(int number, char* text, unsigned size) {
    FUNCTIONSIGNATURE sig;
    // A size of 0 must be turned away here, because the closing NUL below is written at size - 1
    // at the latest.
    if (!FUNCTIONSIGNATUREOF(number, &sig) || size == 0)
        return 0;
    TEXTOUT out{text, size, 0};
    out.ADD(sig.NAME);
    if (sig.COUNTCODE == FNLIST) {
        // A list function has no argument codes to spell out, so its form is a fixed text.
        out.ADD("(float array, int | float, ...)");
    } else if (sig.MAXARGS > 0) {
        out.ADD(sig.COUNTCODE == FNOPTIONAL ? "[(" : "(");
        for (int i = 0; i < sig.MAXARGS; ++i) {
            // Each argument beyond the required ones opens a bracket of its own. With 1 to 3
            // arguments the text grows as "(a [, b [, c".
            out.ADD(i == 0 ? "" : i < sig.MINARGS ? ", " : " [, ");
            out.ADD(ARGUMENTWORD(sig, sig.ARGS[i]));
        }
        // Closes one bracket for each one opened above: for 1 to 3 arguments i runs over 1 and 2,
        // giving "]]". It starts at 1 at the least, as the first argument opens none in that loop.
        for (int i = sig.MINARGS > 1 ? sig.MINARGS : 1; i < sig.MAXARGS; ++i)
            out.ADD("]");
        out.ADD(sig.COUNTCODE == FNOPTIONAL ? ")]" : ")");
    }
    out.ADD(" : ");
    out.ADD(TYPEWORDS[sig.RESULT]);
    // If the text was cut, N is past the end, so the NUL goes into the last byte. The result is
    // the length actually stored, not the length the full text would need.
    text[out.N < size ? out.N : size - 1] = 0;
    return out.N < size ? out.N : size - 1;
}
