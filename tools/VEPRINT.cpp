// VEPRINT: listing and JSON forms of an object file.
#include "VEPRINT.h"

#include "K_CP850.h"
#include "K_STOD.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

namespace {

// Widening to 64 bits first lets signed, unsigned and 32-bit fields share one conversion, with no
// value changing sign.
std::string NUM(std::int64_t v) {
    return std::to_string(v);
}

// The mask keeps the result to two digits, so digits and NUL fit the buffer: 0x0A gives "0A".
std::string HEX2(unsigned b) {
    char s[4];
    std::snprintf(s, sizeof s, "%02X", b & 0xFF);
    return s;
}

// Text at or over the width comes back whole: nothing is cut off, but the columns after it shift
// right.
std::string PAD(std::string s, std::size_t width) {
    if (s.size() < width)
        s.append(width - s.size(), ' ');
    return s;
}

// The shortest text that reads back as the same double; always with a point
// or exponent so that it reads as a float.
std::string REALTEXT(double v) {
    // The words for NaN and the infinities contain neither a point nor an "e", so they must return
    // before the step that appends ".0".
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v < 0 ? "-inf" : "inf";
    char buf[K_DTOS_MAX];
    // K_DTOS returns the length, which bounds the string; the call has finished filling buf before
    // the constructor reads it.
    std::string s(buf, static_cast<std::size_t>(K_DTOS(buf, v)));
    // "3" becomes "3.0", while "0.5" and "1e30" stay as they are.
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return s;
}

// A string constant in double quotes; bytes outside printable ASCII as \xNN.
std::string QUOTED(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        // The backslash is escaped too, so a constant that really contains the characters \x41 is
        // told apart from an escaped byte.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            out += "\\x" + HEX2(c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// A name as it stands; bytes outside printable ASCII as \xNN.
std::string PRINTABLE(const std::string& s) {
    // Unlike QUOTED, this leaves quotes and backslashes alone, so the text is for reading and
    // cannot always be turned back into bytes.
    std::string out;
    for (unsigned char c : s)
        out += c < 0x20 || c >= 0x7F ? "\\x" + HEX2(c) : std::string(1, static_cast<char>(c));
    return out;
}

std::string PLURAL(unsigned n, const char* word) {
    return NUM(n) + " " + word + (n == 1 ? "" : "s");
}

std::string OPERANDTEXT(const VEOPERAND& op) {
    switch (op.KIND) {
    case VEKIND::INT:
    case VEKIND::LONG:
    case VEKIND::BYTE:
    case VEKIND::COUNT:
        return NUM(op.VALUE);
    case VEKIND::FLOAT:
        return REALTEXT(op.REAL);
    case VEKIND::STRING:
        return QUOTED(op.TEXT);
    case VEKIND::FRAME:
        return NUM(op.VALUE) + (op.NAME.empty() ? "" : " (" + op.NAME + ")");
    case VEKIND::PROC:
        return NUM(op.VALUE) + " (" + op.NAME + ", " + PLURAL(op.COUNT, "argument") + ")";
    case VEKIND::FUNCTION:
        // TEXT "array" marks the call form that takes an array and a count; the number of
        // arguments is not shown for it.
        if (op.TEXT == "array")
            return op.NAME + " (array and count)";
        return op.NAME + " (" + PLURAL(op.COUNT, "argument") + ")";
    case VEKIND::TARGET:
        // The target is absolute within the QCode, so it can be looked up in the offset column,
        // where 12 stands padded as 0012.
        return "-> " + NUM(op.VALUE);
    case VEKIND::OFF:
        return "OFF";
    case VEKIND::DEVICE:
        // 0..3 become A..D, so 2 prints as "C".
        return std::string(1, static_cast<char>('A' + op.VALUE));
    case VEKIND::MEMORY:
        return "M" + NUM(op.VALUE);
    case VEKIND::ONOFF:
        return op.VALUE != 0 ? "ON" : "OFF";
    case VEKIND::FIELD:
        return op.NAME + " (" + VETYPENAME(static_cast<int>(op.VALUE)) + ")";
    case VEKIND::ITEM:
        return "item " + NUM(op.VALUE);
    case VEKIND::SUFFIX:
        return "result " + (op.TEXT.empty() ? std::string("float") : op.TEXT);
    }
    // Reached only by a KIND outside the enumeration; the switch has no default, so compilers can
    // warn when a new kind lacks a case.
    return "";
}

std::string TYPEWORD(int type, bool array) {
    return std::string(VETYPENAME(type)) + (array ? " array" : "");
}

// Appends to `out`. Headings are written even for empty tables, so the layout is the same for
// every procedure.
void LISTTABLES(std::string& out, const VEPROC& p) {
    out += "  parameters (last first):";
    if (p.PARAMS.empty())
        out += " none";
    for (int t : p.PARAMS)
        out += std::string(" ") + VETYPENAME(t);
    // G here and P below are table sizes in bytes, not numbers of entries.
    out += "\n  globals (" + NUM(p.G) + " bytes)\n";
    for (const VEGLOBAL& g : p.GLOBALS)
        out += "    " + PAD(g.NAME, 10) + PAD(TYPEWORD(g.TYPE, g.ARRAY), 15) + "frame " +
               NUM(g.OFFSET) + "\n";
    out += "  called procedures (" + NUM(p.P) + " bytes)\n";
    for (const VECALLED& c : p.CALLED)
        out += "    " + PAD(c.NAME, 10) + PAD(PLURAL(c.ARGS, "argument"), 15) + "frame " +
               NUM(c.FRAME) + "\n";
    out += "  externals\n";
    for (const VEEXTERNAL& x : p.EXTERNALS)
        out += "    " + PAD(x.NAME, 10) + PAD(TYPEWORD(x.TYPE, x.ARRAY), 15) + "slot " +
               NUM(x.SLOT) + "\n";
    out += "  strings\n";
    for (const VESTRING& s : p.STRINGS)
        out += "    frame " + NUM(s.OFFSET) + " max " + NUM(s.MAX) + "\n";
    out += "  arrays\n";
    for (const VEARRAY& a : p.ARRAYS)
        out += "    frame " + NUM(a.OFFSET) + " count " + NUM(a.COUNT) + "\n";
}

// ------------------------------------------------------------------ JSON

using JSON = nlohmann::ordered_json; // fields in the order the listing shows them

// Text of the object file (names, strings, the header), code page 850, as
// Unicode: the JSON library takes UTF-8 only.
JSON JTEXT(const std::string& bytes) {
    // dump() in VEJSON throws on ill-formed UTF-8, so bytes taken from the object file must pass
    // through here before entering a JSON value.
    return K_CP850TOUTF8(bytes);
}

// Whether `s` is well-formed UTF-8 (shortest forms, no surrogates).
bool ISUTF8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        // The lead byte gives the sequence length. 0 rejects 80..BF (continuation bytes), C0 and
        // C1 (only overlong forms) and F5 upwards (past U+10FFFF).
        std::size_t n = b < 0x80   ? 1
                        : b < 0xC2 ? 0
                        : b < 0xE0 ? 2
                        : b < 0xF0 ? 3
                        : b < 0xF5 ? 4
                                   : 0;
        // The second test catches a sequence cut off by the end of the string, before the loop
        // below reads its bytes.
        if (n == 0 || i + n > s.size())
            return false;
        // The mask strips the length bits: 1F for two bytes, 0F for three, 07 for four. C3 A9
        // gives 03, then 03 << 6 | 29 = E9.
        char32_t c = n == 1 ? b : b & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) {
            auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80)
                return false;
            c = c << 6 | (t & 0x3F);
        }
        // Two-byte forms need no minimum check, since a lead of C2 or more already gives at least
        // 0x80. E0 80 80 fails as overlong, ED A0 80 as the surrogate D800.
        if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
            (c >= 0xD800 && c <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

// The file's name as given: kept where it is UTF-8 (a name typed in a
// UTF-8 terminal), else read as code page 850, as the translator names files.
JSON JHOSTNAME(const std::string& name) {
    // A lone byte 82 is no UTF-8 sequence and is converted; a code page 850 name that happens to
    // form valid UTF-8 is kept unchanged.
    return ISUTF8(name) ? name : K_CP850TOUTF8(name);
}

const char* KINDNAME(VEKIND k) {
    // Indexed by the enumerator's value, so the order must follow VEKIND exactly; a kind added
    // there needs its name at the same place here.
    static const char* const names[] = {"int",      "long",   "float", "string", "frame",  "proc",
                                        "function", "target", "off",   "device", "memory", "byte",
                                        "onoff",    "count",  "field", "item",   "suffix"};
    return names[static_cast<int>(k)];
}

JSON JOPERAND(const VEOPERAND& op) {
    // The doubled braces make an object with one key; a single pair would make an array of two
    // strings.
    JSON j = {{"kind", KINDNAME(op.KIND)}};
    switch (op.KIND) {
    case VEKIND::FLOAT:
        // JSON has no infinities or NaN: they stand as the listing's words.
        j["value"] = std::isfinite(op.REAL) ? JSON(op.REAL) : JSON(REALTEXT(op.REAL));
        break;
    case VEKIND::STRING:
    case VEKIND::SUFFIX:
        j["value"] = JTEXT(op.TEXT);
        break;
    case VEKIND::OFF:
        break;
    default:
        // Numbers stay raw for scripts: device C is 2 and ON is 1, where the listing prints the
        // words.
        j["value"] = op.VALUE;
    }
    // For these kinds the name is written even when empty, as for a frame offset that the tables
    // do not name.
    if (op.KIND == VEKIND::FRAME || op.KIND == VEKIND::PROC || op.KIND == VEKIND::FUNCTION ||
        op.KIND == VEKIND::FIELD)
        j["name"] = JTEXT(op.NAME);
    if (op.KIND == VEKIND::PROC || op.KIND == VEKIND::FUNCTION)
        j["args"] = op.COUNT;
    if (op.KIND == VEKIND::FUNCTION && !op.TEXT.empty())
        j["form"] = JTEXT(op.TEXT);
    return j;
}

// The range must lie inside BYTES, as indexing does not check it. `sep` goes between bytes only,
// and n = 0 gives "".
std::string HEXBYTES(const VEOBJECT& obj, std::uint32_t at, std::uint32_t n, const char* sep) {
    std::string s;
    for (std::uint32_t i = 0; i < n; ++i)
        s += (i ? sep : "") + HEX2(obj.BYTES[at + i]);
    return s;
}

template <class T, class F> JSON JLIST(const std::vector<T>& items, F each) {
    // Starting from an explicit array makes an empty table come out as [] and not null.
    JSON list = JSON::array();
    for (const T& item : items)
        list.push_back(each(item));
    return list;
}

// The tables of a procedure record, each a list of entries.
void JTABLES(JSON& j, const VEPROC& p) {
    j["params"] = p.PARAMS;
    // Types stay as codes here, unlike the listing, which prints their names.
    j["globals"] = JLIST(p.GLOBALS, [](const VEGLOBAL& g) {
        return JSON{
            {"name", JTEXT(g.NAME)}, {"type", g.TYPE}, {"array", g.ARRAY}, {"offset", g.OFFSET}};
    });
    j["called"] = JLIST(p.CALLED, [](const VECALLED& c) {
        return JSON{{"name", JTEXT(c.NAME)}, {"args", c.ARGS}, {"frame", c.FRAME}};
    });
    j["externals"] = JLIST(p.EXTERNALS, [](const VEEXTERNAL& x) {
        return JSON{
            {"name", JTEXT(x.NAME)}, {"type", x.TYPE}, {"array", x.ARRAY}, {"slot", x.SLOT}};
    });
    j["strings"] = JLIST(p.STRINGS, [](const VESTRING& s) {
        return JSON{{"offset", s.OFFSET}, {"max", s.MAX}};
    });
    j["arrays"] = JLIST(p.ARRAYS, [](const VEARRAY& a) {
        return JSON{{"offset", a.OFFSET}, {"count", a.COUNT}};
    });
}

JSON JPROC(const VEOBJECT& obj, const VEPROC& p) {
    JSON j = {{"record", p.AT}};
    // A record whose header could not be read has only its "record" offset.
    if (!p.HEADERREAD)
        return j;
    j["H"] = p.H;
    j["datasize"] = p.DATASIZE;
    j["Q"] = p.Q;
    j["maxstacksize"] = p.MAXSTACKSIZE;
    // TABLESREAD is not consulted: if reading stopped inside the tables, the entries held so far
    // appear here, while the listing leaves the tables out.
    JTABLES(j, p);
    j["qcodeat"] = p.QCODEAT;
    j["qcode"] = JLIST(p.CODE, [&](const VEINSN& i) {
        // "offset" counts from the first QCode byte, but the bytes are fetched by file offset:
        // with QCODEAT 200, offset 12 reads from byte 212.
        return JSON{{"offset", i.OFFSET},
                    {"bytes", HEXBYTES(obj, p.QCODEAT + i.OFFSET, i.LENGTH, "")},
                    {"mnemonic", i.MNEMONIC},
                    {"operands", JLIST(i.OPERANDS, JOPERAND)}};
    });
    return j;
}

} // namespace

std::string VEERRORLINE(const VEOBJECT& obj) {
    return obj.FILE + ": offset " + NUM(obj.ERRORAT) + ": " + obj.ERROR;
}

std::string VEINSNLINE(const VEOBJECT& obj, const VEPROC& p, const VEINSN& i) {
    std::string ops;
    for (const VEOPERAND& op : i.OPERANDS)
        ops += (ops.empty() ? "" : ", ") + OPERANDTEXT(op);
    char off[16];
    // Four digits are a minimum; the buffer has room for the ten of the largest 32-bit offset.
    std::snprintf(off, sizeof off, "%04u", static_cast<unsigned>(i.OFFSET));
    // The byte column of 24 holds eight bytes (8 x 2 digits and 7 blanks make 23); a longer
    // instruction pushes its mnemonic to the right.
    std::string line = std::string("    ") + off + "  " +
                       PAD(HEXBYTES(obj, p.QCODEAT + i.OFFSET, i.LENGTH, " "), 24) + " " +
                       (ops.empty() ? i.MNEMONIC : PAD(i.MNEMONIC, 11) + " " + ops);
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

std::string VELISTING(const VEOBJECT& obj, const VEANNOTATE& annotate) {
    std::string out = "file " + obj.FILE + "\n";
    if (obj.HEADERREAD)
        out += "header \"" + obj.TEXT + "\" version " + NUM(obj.VERSION) + ", module block at " +
               NUM(obj.M) + "\n";
    if (obj.SOURCE)
        out += "source " + PRINTABLE(*obj.SOURCE) + "\n";
    if (obj.APP)
        out += "application " + PRINTABLE(obj.APP->NAME) + " path " + PRINTABLE(obj.APP->PATH) +
               " type " + NUM(obj.APP->TYPE) + ", icon " + NUM(obj.APP->ICONLENGTH) + " bytes at " +
               NUM(obj.APP->ICONAT) + "\n";
    if (obj.MODULE) {
        char words[32];
        std::snprintf(words, sizeof words, "0x%04X 0x%04X", obj.MODULE->WORD1, obj.MODULE->WORD2);
        out += "module file length " + NUM(obj.MODULE->LENGTH) + ", words " + words +
               ", procedure table at " + NUM(obj.MODULE->TABLE) + "\n";
    }
    if (obj.TABLEREAD) {
        out += "procedures\n";
        for (const VETABLEENTRY& e : obj.TABLE)
            out += "  " + PAD(e.NAME, 10) + "record " + PAD(NUM(e.OFFSET), 8) + "line " +
                   NUM(e.LINE) + "\n";
    }
    // PROCS and TABLE are paired by index. PROCS may be shorter when reading stopped early, but
    // must not be longer, since TABLE[n] is read unchecked.
    for (std::size_t n = 0; n < obj.PROCS.size(); ++n) {
        const VEPROC& p = obj.PROCS[n];
        out += "procedure " + obj.TABLE[n].NAME + " at " + NUM(p.AT) + "\n";
        if (!p.HEADERREAD)
            continue;
        out += "  H " + NUM(p.H) + ", DATASIZE " + NUM(p.DATASIZE) + ", Q " + NUM(p.Q) +
               ", MAXSTACKSIZE " + NUM(p.MAXSTACKSIZE) + "\n";
        if (!p.TABLESREAD)
            continue;
        LISTTABLES(out, p);
        out += "  qcode at " + NUM(p.QCODEAT) + "\n";
        for (const VEINSN& i : p.CODE) {
            // An empty std::function throws when called, hence the test. The returned text goes in
            // as is, so it must bring its own line ends; VESOURCELISTING also relies on one call
            // per instruction, in listing order.
            if (annotate)
                out += annotate(n, i);
            out += VEINSNLINE(obj, p, i) + "\n";
        }
    }
    if (!obj.VALID)
        out += VEERRORLINE(obj) + "\n";
    return out;
}

// Sections that were not read are left out, not set to null, so scripts must test for the key.
std::string VEJSON(const VEOBJECT& obj) {
    JSON j = {{"file", JHOSTNAME(obj.FILE)}, {"size", obj.BYTES.size()}};
    if (obj.HEADERREAD)
        j["header"] = {{"text", JTEXT(obj.TEXT)}, {"version", obj.VERSION}, {"module", obj.M}};
    if (obj.SOURCE)
        j["source"] = JTEXT(*obj.SOURCE);
    if (obj.APP)
        j["application"] = {{"iconlength", obj.APP->ICONLENGTH},
                            {"iconat", obj.APP->ICONAT},
                            {"name", JTEXT(obj.APP->NAME)},
                            {"path", JTEXT(obj.APP->PATH)},
                            {"type", obj.APP->TYPE}};
    if (obj.MODULE)
        j["module"] = {{"length", obj.MODULE->LENGTH},
                       {"word1", obj.MODULE->WORD1},
                       {"word2", obj.MODULE->WORD2},
                       {"table", obj.MODULE->TABLE}};
    if (obj.TABLEREAD)
        j["procedures"] = JLIST(obj.TABLE, [](const VETABLEENTRY& e) {
            return JSON{{"name", JTEXT(e.NAME)}, {"offset", e.OFFSET}, {"line", e.LINE}};
        });
    // Records carry no name: the entry at the same index in "procedures" has it. The list is
    // present even when empty.
    j["records"] = JLIST(obj.PROCS, [&](const VEPROC& p) { return JPROC(obj, p); });
    j["valid"] = obj.VALID;
    if (!obj.VALID)
        j["error"] = {{"offset", obj.ERRORAT}, {"message", JTEXT(obj.ERROR)}};
    // Without an indent argument, dump() puts the whole document on one line.
    return j.dump() + "\n";
}
