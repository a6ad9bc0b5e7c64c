// LSPFEAT: hover, definition, completion and document symbols.
#include "LSPFEAT.h"

#include "LSPCHECK.h"
#include "LSPSERVER.h"
#include "VELTAB.h"

#include <map>

using nlohmann::json;

namespace {

// The reserved words, by name.
struct RESERVEDWORDS {
    // Ordered maps, so completion lists each group in the order of its names.
    std::map<std::string, RESERVEDENTRY> KEYWORDS, FUNCTIONS, OPERATORS;
    RESERVEDWORDS() {
        READ(KEYWORDTABLE, &KEYWORDS);
        READ(FUNCTIONTABLE, &FUNCTIONS);
        READ(OPERATORWORDS, &OPERATORS);
    }
    // Walks one packed table from its first entry until the cursor reports no more. emplace keeps
    // the entry already there, so of two entries with one name the earlier in the table wins.
    static void READ(const std::uint8_t* table, std::map<std::string, RESERVEDENTRY>* into) {
        RESERVEDCURSOR cursor;
        RESERVEDENTRY e;
        FIRSTRESERVED(&cursor, table);
        while (NEXTRESERVED(&cursor, &e))
            into->emplace(e.NAME, e);
    }
};
// The maps are built at the first call and shared by the later ones. They are not changed
// afterwards, so references and iterators into them stay good while the program runs.
const RESERVEDWORDS& WORDS() {
    static const RESERVEDWORDS words;
    return words;
}

// Folds a to z and leaves other bytes alone, so the accented letters of code page 850 pass through
// unchanged and the host's locale has no say.
std::string UPPER(const std::string& s) {
    std::string u = s;
    for (char& c : u)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return u;
}

// Cuts after the last backslash or colon: C:\SRC\A.INC and C:A.INC both give A.INC, and a name
// with neither comes back whole.
std::string BARENAME(const std::string& full) {
    std::size_t at = full.find_last_of("\\:");
    return at == std::string::npos ? full : full.substr(at + 1);
}

std::string WHERE(const LSPPLACE& at) {
    return BARENAME(at.FULL) + " line " + std::to_string(at.LINE);
}

// The text at a place as the user wrote it (code page 850).
std::string WRITTEN(const LSPVIEW& view, const LSPPLACE& at) {
    std::vector<std::string> lines;
    const std::vector<std::string>* from = &view.LINES;
    // A place in another file has its lines read again at each call, which counts when this runs
    // in a loop. If nothing is read the list stays empty, and the line test below turns that into
    // an empty string.
    if (at.FULL != view.FULL) {
        LSPREADLINES(at.FULL, &lines);
        from = &lines;
    }
    // Lines count from 1, so 0 must be refused before 1 is taken off for the index.
    if (at.LINE == 0 || at.LINE > from->size())
        return "";
    const std::string& line = (*from)[at.LINE - 1];
    // substr cuts a length that runs past the end of the line, so only the column needs a test;
    // HEADER relies on this.
    return at.COLUMN < line.size() ? line.substr(at.COLUMN, at.LENGTH) : "";
}

std::string TRIMMED(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t");
    // A line of nothing but blanks and tabs has no first character to keep, and must leave here
    // before the subtraction below.
    if (a == std::string::npos)
        return "";
    std::size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// The whole line of a place, trimmed: a procedure's PROC line.
std::string HEADER(const LSPVIEW& view, const LSPPLACE& at) {
    // The largest unsigned length stands for the rest of the line, as WRITTEN cuts it to what is
    // there.
    LSPPLACE line{at.FULL, at.LINE, 0, ~0u};
    return TRIMMED(WRITTEN(view, line));
}

// A name as the user wrote it, without the colons of a call or a label.
std::string NAMEOF(const LSPVIEW& view, const LSPPLACE& at) {
    std::string s = WRITTEN(view, at);
    // A loop, because a label carries two colons: DONE:: and DONE: both give DONE.
    while (!s.empty() && s.back() == ':')
        s.pop_back();
    return s;
}

const char* SCOPENAME(VELSCOPE scope) {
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

// What a declared name is: its type, an array's elements, a string's length.
std::string SHAPE(const LSPSYMBOL& s) {
    // The parts add up in order: an array of 10 strings of length 20 reads as the type name, then
    // " array of 10 elements, each of at most 20 characters". A count or length of 0 is left out
    // of the text.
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

// The symbol a name token stands for in its procedure.
const LSPSYMBOL* SYMBOLAT(const LSPVIEW& view, const LSPTOKEN& t, const LSPPROC** proc) {
    *proc = t.PROC >= 0 ? &view.RECORDS->PROCS[static_cast<std::size_t>(t.PROC)] : nullptr;
    // *proc is null for a token outside any procedure, and SYMBOLOF is then asked with that null.
    // The last argument tells whether a label is sought, as opposed to a variable.
    return view.RECORDS->SYMBOLOF(*proc, t.NAME, t.CLASS == LSPCLASS::LABEL);
}

// The token just before byte `column` of the line, on the same line.
const LSPTOKEN* TOKENBEFORE(const LSPVIEW& view, unsigned line, unsigned column) {
    // The whole list is searched for the greatest column, so the order of the records does not
    // matter. A token that ends exactly at the column counts: one at column 2 with length 4 is
    // found from column 6 on, but not from 5.
    const LSPTOKEN* before = nullptr;
    for (const LSPTOKEN& t : view.RECORDS->TOKENS)
        if (t.AT.FULL == view.FULL && t.AT.LINE == line && t.CLASS != LSPCLASS::OTHER &&
            t.AT.COLUMN + t.AT.LENGTH <= column &&
            (before == nullptr || t.AT.COLUMN > before->AT.COLUMN))
            before = &t;
    return before;
}

// Whether a keyword token is GOTO or ONERR, which name a label.
bool NAMESLABEL(const LSPVIEW& view, const LSPTOKEN* t) {
    if (t == nullptr || t->CLASS != LSPCLASS::STATEMENT)
        return false;
    // Folded first, since the user may have written the word in small letters.
    std::string word = UPPER(WRITTEN(view, t->AT));
    return word == "GOTO" || word == "ONERR";
}

json MARKDOWN(const std::string& text) {
    // The shape of the protocol's Hover result: contents holding a kind and a value.
    return {{"contents", {{"kind", "markdown"}, {"value", text}}}};
}

std::string CODE(const std::string& text) {
    // Inside a fence the client shows the text as it stands, so characters such as * and _ in
    // source text are not taken for markup.
    return "```\n" + text + "\n```";
}

std::string KEYWORDHOVER(const RESERVEDENTRY& e) {
    // An entry with one info byte is a structure word. It has no statement row to look up, and the
    // test on INFO[1] below is skipped for it.
    bool structure = e.NINFO == 1;
    const STATEMENTROW* row = structure ? nullptr : STATEMENTBYNAME(e.NAME);
    std::string s =
        CODE(row != nullptr && row->FORM != nullptr && *row->FORM != 0 ? row->FORM : e.NAME) +
        "\n\n";
    s += structure ? "Structure word" : "Statement keyword";
    // DO, WHILE and IF have no code of their own, and so no TRAP form.
    if (!structure && e.INFO[1] != 0 && STATEMENTMAYBETRAPPED(e))
        s += ", may follow TRAP";
    return s;
}

bool INCLUDEAT(const LSPVIEW& view, unsigned line, unsigned column, std::string* target) {
    // *target is written only when an include is found, so callers may read it after true alone.
    const LSPINCLUDE* i = view.RECORDS->INCLUDEAT(view.FULL, line, column);
    if (i == nullptr)
        return false;
    *target = i->TARGET;
    return true;
}

// The macro whose call or definition holds byte `column` of `line`.
const LSPMACRO* MACROAT(const LSPVIEW& view, unsigned line, unsigned column) {
    // A call settles the answer even when no macro of its name is found: the definitions below are
    // not tried then. For a definition the column just past its end still counts as inside.
    if (const LSPMACROUSE* use = view.RECORDS->CALLAT(view.FULL, line, column))
        return view.RECORDS->MACRONAMED(use->NAME);
    for (const LSPMACRO& m : view.RECORDS->MACROS)
        if (m.AT.FULL == view.FULL && m.AT.LINE == line && column >= m.AT.COLUMN &&
            column <= m.AT.COLUMN + m.AT.LENGTH)
            return &m;
    return nullptr;
}

json DECLHOVER(const LSPVIEW& view, const LSPSYMBOL& d) {
    return MARKDOWN(
        CODE(std::string(SCOPENAME(d.SCOPE)) + " " + NAMEOF(view, d.AT) + (d.ARRAY ? "()" : "")) +
        "\n\n" + SHAPE(d) + ", declared in " + WHERE(d.AT));
}

json EXTERNALHOVER(const LSPVIEW& view, const LSPTOKEN& t) {
    // Names each procedure of the module that has a GLOBAL of this name, one paragraph apiece,
    // since any of them may be the one that supplies it. With none, the general sentence stands
    // alone.
    std::string s = CODE(NAMEOF(view, t.AT)) + "\n\n" + LSPTYPENAME(t.TYPE) +
                    ": not declared in this procedure, an external declared by a caller";
    for (const LSPPROC& p : view.RECORDS->PROCS)
        if (const LSPSYMBOL* d = view.RECORDS->SYMBOLOF(&p, t.NAME, false);
            d != nullptr && d->SCOPE == VELSCOPE::GLOBAL)
            s += "\n\nGLOBAL in " + NAMEOF(view, p.AT) + ": (" + WHERE(d->AT) + ")";
    return MARKDOWN(s);
}

json PROCHOVER(const LSPVIEW& view, const LSPPROC& p) {
    // Shows the PROC line as written, so the parameters appear along with the name.
    return MARKDOWN(CODE(view.TEXT(HEADER(view, p.AT))) + "\n\n" + LSPTYPENAME(p.TYPE) +
                    " procedure, " + WHERE(p.AT));
}

json WORDHOVER(const LSPVIEW& view, const LSPTOKEN& t) {
    // The maps are searched with capitals, so the word is folded once for all three lookups. A
    // word found in none of them gives a JSON null, which the protocol takes as no hover.
    std::string upper = UPPER(WRITTEN(view, t.AT));
    if (t.CLASS == LSPCLASS::FUNCTION)
        return MARKDOWN(CODE(LSPSIGNATURE(upper.c_str())) + "\n\nBuilt-in function");
    if (auto k = WORDS().KEYWORDS.find(upper); k != WORDS().KEYWORDS.end())
        return MARKDOWN(KEYWORDHOVER(k->second));
    if (WORDS().OPERATORS.count(upper) != 0)
        return MARKDOWN(CODE(upper) + "\n\nOperator");
    return nullptr;
}

} // namespace

std::string LSPSIGNATURE(const char* name) {
    // The name must match the table's spelling exactly: WORDHOVER folds it first, and completion
    // passes the table's own key. An unknown name, or one that FUNCTIONFORM writes no form for,
    // gives an empty string.
    auto it = WORDS().FUNCTIONS.find(name);
    if (it == WORDS().FUNCTIONS.end())
        return "";
    char text[128];
    return FUNCTIONFORM(it->second.INFO[0], text, sizeof text) != 0 ? text : "";
}

// Include lines and macros are tried before tokens, so they win where they overlap one. A JSON
// null means there is nothing to show.
json LSPHOVER(const LSPVIEW& view, unsigned line, unsigned column) {
    std::string target;
    if (INCLUDEAT(view, line, column, &target))
        return MARKDOWN("Include file\n\n" + CODE(LSPPATHOFFULL(target)));
    if (const LSPMACRO* m = MACROAT(view, line, column))
        return MARKDOWN(CODE(view.TEXT(m->TEXT)) + "\n\nmacro, " + WHERE(m->AT));
    const LSPTOKEN* t = view.RECORDS->TOKENAT(view.FULL, line, column);
    if (t == nullptr)
        return nullptr;
    const LSPPROC* proc = nullptr;
    const LSPSYMBOL* sym = nullptr;
    switch (t->CLASS) {
    case LSPCLASS::CALL:
        if (const LSPPROC* p = view.RECORDS->PROCNAMED(t->NAME))
            return PROCHOVER(view, *p);
        return MARKDOWN(CODE(NAMEOF(view, t->AT) + ":") + "\n\nprocedure of another module");
    case LSPCLASS::PROCNAME:
        return MARKDOWN(CODE(view.TEXT(HEADER(view, t->AT))));
    case LSPCLASS::LABEL:
        // An empty FULL marks a symbol with no declaration on record, so a label that is used but
        // not defined gets no hover.
        if ((sym = SYMBOLAT(view, *t, &proc)) != nullptr && !sym->AT.FULL.empty())
            return MARKDOWN(CODE(NAMEOF(view, sym->AT) + "::") + "\n\nlabel, " + WHERE(sym->AT));
        return nullptr;
    case LSPCLASS::NAME:
        sym = SYMBOLAT(view, *t, &proc);
        // A symbol may be on record and still be external to its procedure; such a name, like one
        // with no symbol at all, goes to EXTERNALHOVER.
        if (sym != nullptr && sym->SCOPE != VELSCOPE::EXTERNAL && !sym->AT.FULL.empty())
            return DECLHOVER(view, *sym);
        return EXTERNALHOVER(view, *t);
    case LSPCLASS::CONSTANT:
        return MARKDOWN(CODE(view.TEXT(WRITTEN(view, t->AT))) + "\n\n" + LSPTYPENAME(t->TYPE) +
                        " constant");
    case LSPCLASS::FIELD:
        return MARKDOWN(CODE(view.TEXT(WRITTEN(view, t->AT))) + "\n\nfield of a logical file");
    default:
        return WORDHOVER(view, *t);
    }
}

// Follows the same order as LSPHOVER, so both speak of the same thing at a given place. The result
// is a protocol Location or a JSON null.
json LSPDEFINITION(const LSPVIEW& view, unsigned line, unsigned column) {
    std::string target;
    if (INCLUDEAT(view, line, column, &target))
        return view.LOCATION({target, 1, 0, 0});
    if (const LSPMACRO* m = MACROAT(view, line, column))
        return view.LOCATION(m->AT);
    const LSPTOKEN* t = view.RECORDS->TOKENAT(view.FULL, line, column);
    if (t == nullptr)
        return nullptr;
    const LSPPROC* proc = nullptr;
    switch (t->CLASS) {
    case LSPCLASS::CALL:
    case LSPCLASS::PROCNAME:
        if (const LSPPROC* p = view.RECORDS->PROCNAMED(t->NAME)) {
            LSPPLACE at = p->AT;
            // The range is to cover the name without its colon, so the length is taken from the
            // stripped text.
            at.LENGTH = static_cast<unsigned>(NAMEOF(view, at).size());
            return view.LOCATION(at);
        }
        return nullptr;
    case LSPCLASS::LABEL:
    case LSPCLASS::NAME: {
        const LSPSYMBOL* sym = SYMBOLAT(view, *t, &proc);
        if (sym != nullptr && !sym->AT.FULL.empty()) {
            LSPPLACE at = sym->AT;
            at.LENGTH = static_cast<unsigned>(NAMEOF(view, at).size());
            return view.LOCATION(at);
        }
        // An external: the GLOBAL of a procedure of the module that declares it.
        const LSPPROC* in = nullptr;
        // GLOBALNAMED is asked for labels too, but the class test drops that answer: a label is
        // not to lead to a variable.
        if (const LSPSYMBOL* g = view.RECORDS->GLOBALNAMED(t->NAME, &in);
            g != nullptr && t->CLASS == LSPCLASS::NAME)
            return view.LOCATION(g->AT);
        return nullptr;
    }
    default:
        return nullptr;
    }
}

json LSPCOMPLETION(const LSPVIEW& view, unsigned line, unsigned column) {
    // The protocol's CompletionItemKind numbers, sent to the client as they are, so they cannot be
    // renumbered.
    enum { FUNCTION = 3, VARIABLE = 6, KEYWORD = 14, REFERENCE = 18, METHOD = 2 };
    json items = json::array();
    const LSPPROC* here = view.RECORDS->PROCAT(view.FULL, line);
    const LSPTOKEN* before = TOKENBEFORE(view, line, column);
    if (const LSPTOKEN* at = view.RECORDS->TOKENAT(view.FULL, line, column);
        at != nullptr && at != before && at->AT.COLUMN < column)
        before = TOKENBEFORE(view, line, at->AT.COLUMN); // inside a word: the one before it
    // After GOTO or ONERR the labels are the whole answer; outside a procedure that is an empty
    // list, not the general one.
    if (NAMESLABEL(view, before)) {
        if (here != nullptr)
            for (const LSPSYMBOL& d : here->SYMBOLS)
                if (d.LABEL && !d.AT.FULL.empty())
                    items.push_back({{"label", view.TEXT(NAMEOF(view, d.AT)) + "::"},
                                     {"kind", REFERENCE},
                                     {"detail", "label, " + WHERE(d.AT)}});
        return items;
    }
    for (const auto& [name, e] : WORDS().KEYWORDS) {
        const STATEMENTROW* row = e.NINFO == 1 ? nullptr : STATEMENTBYNAME(name);
        json item = {{"label", name}, {"kind", KEYWORD}};
        // The detail is left out altogether when a keyword has no form to show.
        if (row != nullptr && row->FORM != nullptr && *row->FORM != 0)
            item["detail"] = row->FORM;
        items.push_back(item);
    }
    for (const auto& [name, e] : WORDS().OPERATORS)
        items.push_back({{"label", name}, {"kind", KEYWORD}});
    for (const auto& [name, e] : WORDS().FUNCTIONS)
        items.push_back(
            {{"label", name}, {"kind", FUNCTION}, {"detail", LSPSIGNATURE(name.c_str())}});
    for (const LSPPROC& p : view.RECORDS->PROCS)
        items.push_back({{"label", view.TEXT(NAMEOF(view, p.AT)) + ":"},
                         {"kind", METHOD},
                         {"detail", view.TEXT(HEADER(view, p.AT))}});
    std::map<std::string, bool> seen;
    auto add = [&](const LSPSYMBOL& d) {
        // Reading seen[d.NAME] adds the name as false when it is new, and the next line turns it
        // true. Labels and symbols without a place return before that, so they do not block a
        // later symbol of the same name.
        if (d.LABEL || d.AT.FULL.empty() || seen[d.NAME])
            return;
        seen[d.NAME] = true;
        items.push_back(
            {{"label", view.TEXT(NAMEOF(view, d.AT))},
             {"kind", VARIABLE},
             {"detail", std::string(SCOPENAME(d.SCOPE)) + " " + SHAPE(d) + ", " + WHERE(d.AT)}});
    };
    // The procedure at the cursor goes first, so its own declaration of a name is listed in place
    // of a GLOBAL of that name from another procedure.
    if (here != nullptr)
        for (const LSPSYMBOL& d : here->SYMBOLS)
            add(d);
    for (const LSPPROC& p : view.RECORDS->PROCS)
        for (const LSPSYMBOL& d : p.SYMBOLS)
            if (d.SCOPE == VELSCOPE::GLOBAL)
                add(d);
    return items;
}

json LSPSYMBOLS(const LSPVIEW& view) {
    // SymbolKind numbers of the protocol, a different list from the completion kinds: FUNCTION is
    // 12 here and 3 there.
    enum { MODULE = 2, FUNCTION = 12, VARIABLE = 13 };
    json symbols = json::array();
    auto symbol = [&](const std::string& name, int kind, const std::string& detail,
                      const LSPPLACE& at, unsigned endline) {
        LSPPLACE whole{at.FULL, at.LINE, 0, 0};
        LSPPLACE last{at.FULL, endline, 0,
                      endline <= view.LINES.size() && endline > 0
                          ? static_cast<unsigned>(view.LINES[endline - 1].size())
                          : 0};
        json range = view.RANGE(whole);
        // The protocol wants selectionRange to lie within range, so the range starts at column 0
        // and takes its end from the last line.
        range["end"] = view.RANGE(last)["end"];
        return json{{"name", view.TEXT(name)},
                    {"kind", kind},
                    {"detail", detail},
                    {"range", range},
                    {"selectionRange", view.RANGE(at)}};
    };
    for (const LSPAPP& a : view.RECORDS->APPS)
        if (a.AT.FULL == view.FULL)
            symbols.push_back(symbol(WRITTEN(view, a.AT), MODULE, "APP", a.AT, a.ENDLINE));
    for (const LSPPROC& p : view.RECORDS->PROCS) {
        // Procedures from included files are left out, as the ranges sent belong to this document.
        if (p.AT.FULL != view.FULL)
            continue;
        std::string params;
        json children = json::array();
        for (const LSPSYMBOL& d : p.SYMBOLS) {
            if (d.AT.FULL.empty() || d.LABEL)
                continue;
            // Parameters go into the detail text, as in "(A, B): " before the type, and the other
            // declared names become children. The order is that of SYMBOLS.
            if (d.SCOPE == VELSCOPE::PARAMETER)
                params += (params.empty() ? "" : ", ") + NAMEOF(view, d.AT);
            else
                children.push_back(symbol(NAMEOF(view, d.AT), VARIABLE,
                                          std::string(SCOPENAME(d.SCOPE)) + " " + SHAPE(d), d.AT,
                                          d.AT.LINE));
        }
        LSPPLACE name = p.AT;
        name.LENGTH = static_cast<unsigned>(NAMEOF(view, p.AT).size());
        json s = symbol(NAMEOF(view, p.AT), FUNCTION, "(" + params + "): " + LSPTYPENAME(p.TYPE),
                        name, p.ENDLINE);
        // Set even when empty, so each procedure carries an array.
        s["children"] = children;
        symbols.push_back(s);
    }
    return symbols;
}
