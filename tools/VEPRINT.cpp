// VEPRINT: listing and JSON forms of an object file.
#include "VEPRINT.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

std::string NUM(std::int64_t v) {
    return std::to_string(v);
}

std::string HEX2(unsigned b) {
    char s[4];
    std::snprintf(s, sizeof s, "%02X", b & 0xFF);
    return s;
}

std::string PAD(std::string s, std::size_t width) {
    if (s.size() < width)
        s.append(width - s.size(), ' ');
    return s;
}

// The shortest text that reads back as the same double; always with a point
// or exponent so that it reads as a float.
std::string REALTEXT(double v) {
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v < 0 ? "-inf" : "inf";
    char buf[40];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, res.ptr);
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return s;
}

// A string constant in double quotes; bytes outside printable ASCII as \xNN.
std::string QUOTED(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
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
        if (op.TEXT == "array")
            return op.NAME + " (array and count)";
        return op.NAME + " (" + PLURAL(op.COUNT, "argument") + ")";
    case VEKIND::TARGET:
        return "-> " + NUM(op.VALUE);
    case VEKIND::OFF:
        return "OFF";
    case VEKIND::DEVICE:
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
    return "";
}

std::string TYPEWORD(int type, bool array) {
    return std::string(VETYPENAME(type)) + (array ? " array" : "");
}

void LISTTABLES(std::string& out, const VEPROC& p) {
    out += "  parameters (last first):";
    if (p.PARAMS.empty())
        out += " none";
    for (int t : p.PARAMS)
        out += std::string(" ") + VETYPENAME(t);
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

std::string JSTR(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            // Bytes are code page 850; each one stands as the code point of its value.
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04X", c);
            out += u;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Builds one JSON object field by field.
struct JOBJ {
    std::string S = "{";
    JOBJ& F(const char* key, const std::string& raw) {
        if (S.size() > 1)
            S += ",";
        S += JSTR(key) + ":" + raw;
        return *this;
    }
    JOBJ& N(const char* key, std::int64_t v) { return F(key, NUM(v)); }
    JOBJ& T(const char* key, const std::string& v) { return F(key, JSTR(v)); }
    std::string END() { return S + "}"; }
};

template <class T, class F> std::string JLIST(const std::vector<T>& items, F each) {
    std::string s = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        s += (i ? "," : "") + each(items[i]);
    return s + "]";
}

const char* KINDNAME(VEKIND k) {
    static const char* const names[] = {"int",      "long",   "float", "string", "frame",  "proc",
                                        "function", "target", "off",   "device", "memory", "byte",
                                        "onoff",    "count",  "field", "item",   "suffix"};
    return names[static_cast<int>(k)];
}

std::string JOPERAND(const VEOPERAND& op) {
    JOBJ j;
    j.T("kind", KINDNAME(op.KIND));
    switch (op.KIND) {
    case VEKIND::FLOAT:
        if (std::isfinite(op.REAL))
            j.F("value", REALTEXT(op.REAL));
        else
            j.T("value", REALTEXT(op.REAL));
        break;
    case VEKIND::STRING:
        j.T("value", op.TEXT);
        break;
    case VEKIND::OFF:
        break;
    case VEKIND::SUFFIX:
        j.T("value", op.TEXT);
        break;
    default:
        j.N("value", op.VALUE);
    }
    if (op.KIND == VEKIND::FRAME || op.KIND == VEKIND::PROC || op.KIND == VEKIND::FUNCTION ||
        op.KIND == VEKIND::FIELD)
        j.T("name", op.NAME);
    if (op.KIND == VEKIND::PROC || op.KIND == VEKIND::FUNCTION)
        j.N("args", op.COUNT);
    if (op.KIND == VEKIND::FUNCTION && !op.TEXT.empty())
        j.T("form", op.TEXT);
    return j.END();
}

std::string HEXBYTES(const VEOBJECT& obj, std::uint32_t at, std::uint32_t n, const char* sep) {
    std::string s;
    for (std::uint32_t i = 0; i < n; ++i)
        s += (i ? sep : "") + HEX2(obj.BYTES[at + i]);
    return s;
}

std::string JPROC(const VEOBJECT& obj, const VEPROC& p) {
    JOBJ j;
    j.N("record", p.AT);
    if (!p.HEADERREAD)
        return j.END();
    j.N("H", p.H).N("datasize", p.DATASIZE).N("Q", p.Q).N("maxstacksize", p.MAXSTACKSIZE);
    j.F("params", JLIST(p.PARAMS, [](int t) { return NUM(t); }));
    j.F("globals", JLIST(p.GLOBALS, [](const VEGLOBAL& g) {
            return JOBJ()
                .T("name", g.NAME)
                .N("type", g.TYPE)
                .F("array", g.ARRAY ? "true" : "false")
                .N("offset", g.OFFSET)
                .END();
        }));
    j.F("called", JLIST(p.CALLED, [](const VECALLED& c) {
            return JOBJ().T("name", c.NAME).N("args", c.ARGS).N("frame", c.FRAME).END();
        }));
    j.F("externals", JLIST(p.EXTERNALS, [](const VEEXTERNAL& x) {
            return JOBJ()
                .T("name", x.NAME)
                .N("type", x.TYPE)
                .F("array", x.ARRAY ? "true" : "false")
                .N("slot", x.SLOT)
                .END();
        }));
    j.F("strings", JLIST(p.STRINGS, [](const VESTRING& s) {
            return JOBJ().N("offset", s.OFFSET).N("max", s.MAX).END();
        }));
    j.F("arrays", JLIST(p.ARRAYS, [](const VEARRAY& a) {
            return JOBJ().N("offset", a.OFFSET).N("count", a.COUNT).END();
        }));
    j.N("qcodeat", p.QCODEAT);
    j.F("qcode", JLIST(p.CODE, [&](const VEINSN& i) {
            return JOBJ()
                .N("offset", i.OFFSET)
                .T("bytes", HEXBYTES(obj, p.QCODEAT + i.OFFSET, i.LENGTH, ""))
                .T("mnemonic", i.MNEMONIC)
                .F("operands", JLIST(i.OPERANDS, JOPERAND))
                .END();
        }));
    return j.END();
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
    std::snprintf(off, sizeof off, "%04u", static_cast<unsigned>(i.OFFSET));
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
            if (annotate)
                out += annotate(n, i);
            out += VEINSNLINE(obj, p, i) + "\n";
        }
    }
    if (!obj.VALID)
        out += VEERRORLINE(obj) + "\n";
    return out;
}

std::string VEJSON(const VEOBJECT& obj) {
    JOBJ j;
    j.T("file", obj.FILE).N("size", static_cast<std::int64_t>(obj.BYTES.size()));
    if (obj.HEADERREAD)
        j.F("header",
            JOBJ().T("text", obj.TEXT).N("version", obj.VERSION).N("module", obj.M).END());
    if (obj.SOURCE)
        j.T("source", *obj.SOURCE);
    if (obj.APP)
        j.F("application", JOBJ()
                               .N("iconlength", obj.APP->ICONLENGTH)
                               .N("iconat", obj.APP->ICONAT)
                               .T("name", obj.APP->NAME)
                               .T("path", obj.APP->PATH)
                               .N("type", obj.APP->TYPE)
                               .END());
    if (obj.MODULE)
        j.F("module", JOBJ()
                          .N("length", obj.MODULE->LENGTH)
                          .N("word1", obj.MODULE->WORD1)
                          .N("word2", obj.MODULE->WORD2)
                          .N("table", obj.MODULE->TABLE)
                          .END());
    if (obj.TABLEREAD)
        j.F("procedures", JLIST(obj.TABLE, [](const VETABLEENTRY& e) {
                return JOBJ().T("name", e.NAME).N("offset", e.OFFSET).N("line", e.LINE).END();
            }));
    j.F("records", JLIST(obj.PROCS, [&](const VEPROC& p) { return JPROC(obj, p); }));
    j.F("valid", obj.VALID ? "true" : "false");
    if (!obj.VALID)
        j.F("error", JOBJ().N("offset", obj.ERRORAT).T("message", obj.ERROR).END());
    return j.END() + "\n";
}
