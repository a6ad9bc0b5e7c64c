// LSPVIEW: the words and places the features' answers are made of.
#include "LSPVIEW.h"

#include "LSPCHECK.h"

namespace {
// emplace does not replace, so of two entries with one name the first in the table stays.
void READ(const std::uint8_t* table, std::map<std::string, RESERVEDENTRY>* into) {
    RESERVEDCURSOR cursor;
    RESERVEDENTRY e;
    FIRSTRESERVED(&cursor, table);
    while (NEXTRESERVED(&cursor, &e))
        into->emplace(e.NAME, e);
}

// Cuts after the last backslash or colon, so a name with a drive but no directory is shortened
// too.
std::string BARENAME(const std::string& full) {
    std::size_t at = full.find_last_of("\\:");
    return at == std::string::npos ? full : full.substr(at + 1);
}

std::string TRIMMED(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t");
    // A blank line has no first character to cut from.
    if (a == std::string::npos)
        return "";
    std::size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}
} // namespace

// The maps are built on the first call and kept until the program ends, so callers may hold the
// reference.
const LSPRESERVED& LSPRESERVEDWORDS() {
    static const LSPRESERVED words = [] {
        LSPRESERVED w;
        READ(KEYWORDTABLE, &w.KEYWORDS);
        READ(FUNCTIONTABLE, &w.FUNCTIONS);
        READ(OPERATORWORDS, &w.OPERATORS);
        return w;
    }();
    return words;
}

// Changes only a to z; code page 850 letters above 7F stay as they are, and the length does not
// change.
std::string LSPUPPER(const std::string& s) {
    std::string u = s;
    for (char& c : u)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return u;
}

std::string LSPWHERE(const LSPPLACE& at) {
    return BARENAME(at.FULL) + " line " + std::to_string(at.LINE);
}

std::string LSPWRITTEN(const LSPVIEW& view, const LSPPLACE& at) {
    std::vector<std::string> lines;
    const std::vector<std::string>* from = &view.LINES;
    // A place in another file has its lines read again on each call; the view's own lines are used
    // without a copy.
    if (at.FULL != view.FULL) {
        LSPREADLINES(at.FULL, &lines);
        from = &lines;
    }
    // Lines count from 1, and 0 stands for no line.
    if (at.LINE == 0 || at.LINE > from->size())
        return "";
    const std::string& line = (*from)[at.LINE - 1];
    // substr throws when the start is past the end, hence the test; a length that is too great is
    // just cut at the line's end.
    return at.COLUMN < line.size() ? line.substr(at.COLUMN, at.LENGTH) : "";
}

std::string LSPHEADER(const LSPVIEW& view, const LSPPLACE& at) {
    // The greatest length takes in the line to its end.
    LSPPLACE line{at.FULL, at.LINE, 0, ~0u};
    return TRIMMED(LSPWRITTEN(view, line));
}

// Takes off every colon at the end, so a call and a declaration of one name compare and show
// alike.
std::string LSPNAMEOF(const LSPVIEW& view, const LSPPLACE& at) {
    std::string s = LSPWRITTEN(view, at);
    while (!s.empty() && s.back() == ':')
        s.pop_back();
    return s;
}

const char* LSPSCOPENAME(VELSCOPE scope) {
    switch (scope) {
    case VELSCOPE::PARAMETER:
        return "parameter";
    case VELSCOPE::GLOBAL:
        return "GLOBAL";
    case VELSCOPE::LOCAL:
        return "LOCAL";
    case VELSCOPE::EXTERNAL:
        return "external";
    default:
        return "";
    }
}

// A count of 0 is left out. A string array with 10 elements and length 20 reads as its type name
// and " array of 10 elements, each of at most 20 characters".
std::string LSPSHAPE(const LSPSYMBOL& s) {
    std::string shape = LSPTYPENAME(s.TYPE);
    if (s.ARRAY)
        shape += " array";
    if (s.ARRAY && s.ELEMENTS != 0)
        shape += " of " + std::to_string(s.ELEMENTS) + " elements";
    if (s.TYPE == TYSTRING && s.MAXLEN != 0)
        shape += (s.ARRAY ? ", each" : "") + std::string(" of at most ") +
                 std::to_string(s.MAXLEN) + " characters";
    return shape;
}

// A negative PROC means the token is in no procedure; `*proc` is then null and is passed on to the
// lookup as such. Both pointers lead into the view's records.
const LSPSYMBOL* LSPSYMBOLAT(const LSPVIEW& view, const LSPTOKEN& t, const LSPPROC** proc) {
    *proc = t.PROC >= 0 ? &view.RECORDS->PROCS[static_cast<std::size_t>(t.PROC)] : nullptr;
    return view.RECORDS->SYMBOLOF(*proc, t.NAME, t.CLASS == LSPCLASS::LABEL);
}

// `target` is written only when an #include is found.
bool LSPINCLUDEAT(const LSPVIEW& view, unsigned line, unsigned column, std::string* target) {
    const LSPINCLUDE* i = view.RECORDS->INCLUDEAT(view.FULL, line, column);
    if (i == nullptr)
        return false;
    *target = i->TARGET;
    return true;
}

// Calls are looked up before definitions, and a call found settles the answer, even if no macro of
// its name is recorded.
const LSPMACRO* LSPMACROAT(const LSPVIEW& view, unsigned line, unsigned column) {
    if (const LSPMACROUSE* use = view.RECORDS->CALLAT(view.FULL, line, column))
        return view.RECORDS->MACRONAMED(use->NAME);
    // The end is included, so a cursor directly behind the name still finds the definition.
    for (const LSPMACRO& m : view.RECORDS->MACROS)
        if (m.AT.FULL == view.FULL && m.AT.LINE == line && column >= m.AT.COLUMN &&
            column <= m.AT.COLUMN + m.AT.LENGTH)
            return &m;
    return nullptr;
}

// The lookup is by exact spelling, so the name must come in the table's case. An unknown name and
// a function without a form both give "".
std::string LSPSIGNATURE(const char* name) {
    auto it = LSPRESERVEDWORDS().FUNCTIONS.find(name);
    if (it == LSPRESERVEDWORDS().FUNCTIONS.end())
        return "";
    char text[128];
    return FUNCTIONFORM(it->second.INFO[0], text, sizeof text) != 0 ? text : "";
}

std::string LSPCODE(const std::string& text) {
    return "```\n" + text + "\n```";
}
