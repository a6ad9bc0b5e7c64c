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
    std::map<std::string, RESERVEDENTRY> KEYWORDS, FUNCTIONS, OPERATORS;
    RESERVEDWORDS() {
        READ(KEYWORDTABLE, &KEYWORDS);
        READ(FUNCTIONTABLE, &FUNCTIONS);
        READ(OPERATORWORDS, &OPERATORS);
    }
    static void READ(const std::uint8_t* table, std::map<std::string, RESERVEDENTRY>* into) {
        RESERVEDCURSOR cursor;
        RESERVEDENTRY e;
        FIRSTRESERVED(&cursor, table);
        while (NEXTRESERVED(&cursor, &e))
            into->emplace(e.NAME, e);
    }
};
const RESERVEDWORDS& WORDS() {
    static const RESERVEDWORDS words;
    return words;
}

std::string UPPER(const std::string& s) {
    std::string u = s;
    for (char& c : u)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return u;
}

// The procedure whose lines hold `line` of `full`.
const LSPPROC* PROCAT(const LSPVIEW& view, unsigned line) {
    for (const LSPPROC& p : view.MODULE->PROCS)
        if (LSPSAMENAME(p.AT.FULL, view.FULL) && p.AT.LINE <= line && line <= p.ENDLINE)
            return &p;
    return nullptr;
}

const LSPPROC* PROCNAMED(const LSPVIEW& view, const std::string& name) {
    for (const LSPPROC& p : view.MODULE->PROCS)
        if (LSPSAMENAME(p.NAME, name))
            return &p;
    return nullptr;
}

const LSPMACRO* MACRONAMED(const LSPVIEW& view, const std::string& name) {
    for (const LSPMACRO& m : view.MODULE->MACROS)
        if (LSPSAMENAME(m.NAME, name) && m.NAME.size() == name.size())
            return &m;
    return nullptr;
}

const LSPDECL* DECLIN(const std::vector<LSPDECL>& list, const std::string& name) {
    for (const LSPDECL& d : list)
        if (LSPSAMENAME(d.NAME, name))
            return &d;
    return nullptr;
}

// The declaration a name in procedure `p` stands for.
const LSPDECL* DECLOF(const LSPPROC* p, const std::string& name) {
    if (p == nullptr)
        return nullptr;
    if (const LSPDECL* d = DECLIN(p->PARAMS, name))
        return d;
    return DECLIN(p->DECLS, name);
}

std::string BARENAME(const std::string& full) {
    std::size_t at = full.find_last_of("\\:");
    return at == std::string::npos ? full : full.substr(at + 1);
}

std::string WHERE(const LSPPLACE& at) {
    return BARENAME(at.FULL) + " line " + std::to_string(at.LINE);
}

// The word of the line under `column`, and whether the line is an include line.
bool WORDAT(const std::string& line, unsigned column, LSPWORD* word) {
    const std::vector<LSPWORD> words = LSPWORDS(line);
    for (const LSPWORD& w : words)
        if (column >= w.START && column < w.START + w.LENGTH) {
            *word = w;
            return true;
        }
    // Just past a name (the cursor after its last character) counts too.
    for (const LSPWORD& w : words)
        if (column == w.START + w.LENGTH && w.KIND == LSPWORD::NAME) {
            *word = w;
            return true;
        }
    return false;
}

// Whether the word before `word` on the line is GOTO (or ONERR): a label
// reference.
bool AFTERGOTO(const std::string& line, const LSPWORD& word) {
    const std::vector<LSPWORD> words = LSPWORDS(line);
    const LSPWORD* before = nullptr;
    for (const LSPWORD& w : words) {
        if (w.START >= word.START)
            break;
        before = &w;
    }
    return before != nullptr && before->KIND == LSPWORD::NAME &&
           (LSPSAMENAME(before->TEXT, "GOTO") || LSPSAMENAME(before->TEXT, "ONERR"));
}

json MARKDOWN(const std::string& text) {
    return {{"contents", {{"kind", "markdown"}, {"value", text}}}};
}

std::string CODE(const std::string& text) {
    return "```\n" + text + "\n```";
}

std::string KEYWORDHOVER(const RESERVEDENTRY& e) {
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
    std::string name;
    bool quoted;
    unsigned a, b;
    if (line == 0 || line > view.LINES.size() ||
        !LSPINCLUDENAME(view.LINES[line - 1], &name, &quoted, &a, &b) || column < a || column > b)
        return false;
    *target = LSPINCLUDETARGET(
        name, quoted, view.MODULE->FILES.empty() ? view.FULL : view.MODULE->FILES[0], view.IPATH);
    return !target->empty();
}

json DECLHOVER(const LSPDECL& d) {
    std::string what = d.KIND == "parameter" ? "parameter" : d.KIND;
    return MARKDOWN(CODE(what + " " + d.NAME + (d.ARRAY ? "()" : "")) + "\n\n" + LSPTYPEOF(d.NAME) +
                    (d.ARRAY ? " array" : "") + ", declared in " + WHERE(d.AT));
}

json EXTERNALHOVER(const LSPVIEW& view, const std::string& name) {
    std::string s = CODE(name) + "\n\n" + LSPTYPEOF(name) +
                    ": not declared in this procedure, an external declared by a caller";
    for (const LSPPROC& p : view.MODULE->PROCS)
        if (const LSPDECL* d = DECLIN(p.DECLS, name); d != nullptr && d->KIND == "GLOBAL")
            s += "\n\nGLOBAL in " + p.NAME + ": (" + WHERE(d->AT) + ")";
    return MARKDOWN(s);
}

} // namespace

std::string LSPSIGNATURE(const char* name) {
    auto it = WORDS().FUNCTIONS.find(name);
    if (it == WORDS().FUNCTIONS.end())
        return "";
    char text[128];
    return FUNCTIONFORM(it->second.INFO[0], text, sizeof text) != 0 ? text : "";
}

json LSPHOVER(const LSPVIEW& view, unsigned line, unsigned column) {
    std::string target;
    if (INCLUDEAT(view, line, column, &target))
        return MARKDOWN("Include file\n\n" + CODE(LSPPATHOFFULL(target)));
    LSPWORD w;
    if (line == 0 || line > view.LINES.size() || !WORDAT(view.LINES[line - 1], column, &w) ||
        w.KIND != LSPWORD::NAME)
        return nullptr;
    const std::string& text = view.LINES[line - 1];
    const LSPPROC* here = PROCAT(view, line);
    if (w.COLONS == 1) {
        const LSPPROC* p = PROCNAMED(view, w.TEXT);
        if (p == nullptr)
            return MARKDOWN(CODE(w.TEXT + ":") + "\n\nprocedure of another module");
        return MARKDOWN(CODE(view.TEXT(p->HEADER)) + "\n\n" + LSPTYPEOF(p->NAME) + " procedure, " +
                        WHERE(p->AT));
    }
    if (w.COLONS == 2 || AFTERGOTO(text, w)) {
        if (here != nullptr)
            if (const LSPDECL* d = DECLIN(here->LABELS, w.TEXT))
                return MARKDOWN(CODE(d->NAME + "::") + "\n\nlabel, " + WHERE(d->AT));
        return nullptr;
    }
    std::string upper = UPPER(w.TEXT);
    if (auto f = WORDS().FUNCTIONS.find(upper); f != WORDS().FUNCTIONS.end())
        return MARKDOWN(CODE(LSPSIGNATURE(upper.c_str())) + "\n\nBuilt-in function");
    if (auto k = WORDS().KEYWORDS.find(upper); k != WORDS().KEYWORDS.end())
        return MARKDOWN(KEYWORDHOVER(k->second));
    if (WORDS().OPERATORS.count(upper) != 0)
        return MARKDOWN(CODE(upper) + "\n\nOperator");
    if (const LSPMACRO* m = MACRONAMED(view, w.TEXT))
        return MARKDOWN(CODE(view.TEXT(m->TEXT)) + "\n\nmacro, " + WHERE(m->AT));
    if (here != nullptr && LSPSAMENAME(here->NAME, w.TEXT) && here->AT.LINE == line)
        return MARKDOWN(CODE(view.TEXT(here->HEADER)));
    if (const LSPDECL* d = DECLOF(here, w.TEXT))
        return DECLHOVER(*d);
    if (here == nullptr)
        return nullptr;
    return EXTERNALHOVER(view, w.TEXT);
}

json LSPDEFINITION(const LSPVIEW& view, unsigned line, unsigned column) {
    std::string target;
    if (INCLUDEAT(view, line, column, &target))
        return view.LOCATION({target, 1, 0, 0});
    LSPWORD w;
    if (line == 0 || line > view.LINES.size() || !WORDAT(view.LINES[line - 1], column, &w) ||
        w.KIND != LSPWORD::NAME)
        return nullptr;
    const LSPPROC* here = PROCAT(view, line);
    if (w.COLONS == 1) {
        const LSPPROC* p = PROCNAMED(view, w.TEXT);
        return p != nullptr ? view.LOCATION(p->AT) : json(nullptr);
    }
    if (const LSPMACRO* m = MACRONAMED(view, w.TEXT); m != nullptr && w.COLONS == 0)
        return view.LOCATION(m->AT);
    if (here == nullptr)
        return nullptr;
    if (w.COLONS == 2 || AFTERGOTO(view.LINES[line - 1], w)) {
        const LSPDECL* d = DECLIN(here->LABELS, w.TEXT);
        return d != nullptr ? view.LOCATION(d->AT) : json(nullptr);
    }
    if (const LSPDECL* d = DECLOF(here, w.TEXT))
        return view.LOCATION(d->AT);
    // An external: the GLOBAL of a procedure of the module that declares it.
    for (const LSPPROC& p : view.MODULE->PROCS)
        if (const LSPDECL* d = DECLIN(p.DECLS, w.TEXT); d != nullptr && d->KIND == "GLOBAL")
            return view.LOCATION(d->AT);
    return nullptr;
}

json LSPCOMPLETION(const LSPVIEW& view, unsigned line, unsigned column) {
    enum { FUNCTION = 3, VARIABLE = 6, KEYWORD = 14, REFERENCE = 18, METHOD = 2 };
    json items = json::array();
    const LSPPROC* here = PROCAT(view, line);
    std::string before = line >= 1 && line <= view.LINES.size()
                             ? view.LINES[line - 1].substr(
                                   0, std::min<std::size_t>(column, view.LINES[line - 1].size()))
                             : "";
    std::vector<LSPWORD> words = LSPWORDS(before);
    bool partial = !words.empty() && words.back().KIND == LSPWORD::NAME &&
                   words.back().START + words.back().LENGTH == before.size();
    std::size_t last = words.size() - (partial ? 1 : 0);
    bool label =
        last > 0 && words[last - 1].KIND == LSPWORD::NAME &&
        (LSPSAMENAME(words[last - 1].TEXT, "GOTO") || LSPSAMENAME(words[last - 1].TEXT, "ONERR"));
    if (label) {
        if (here != nullptr)
            for (const LSPDECL& d : here->LABELS)
                items.push_back({{"label", view.TEXT(d.NAME) + "::"},
                                 {"kind", REFERENCE},
                                 {"detail", "label, " + WHERE(d.AT)}});
        return items;
    }
    for (const auto& [name, e] : WORDS().KEYWORDS) {
        const STATEMENTROW* row = e.NINFO == 1 ? nullptr : STATEMENTBYNAME(name);
        json item = {{"label", name}, {"kind", KEYWORD}};
        if (row != nullptr && row->FORM != nullptr && *row->FORM != 0)
            item["detail"] = row->FORM;
        items.push_back(item);
    }
    for (const auto& [name, e] : WORDS().OPERATORS)
        items.push_back({{"label", name}, {"kind", KEYWORD}});
    for (const auto& [name, e] : WORDS().FUNCTIONS)
        items.push_back(
            {{"label", name}, {"kind", FUNCTION}, {"detail", LSPSIGNATURE(name.c_str())}});
    for (const LSPPROC& p : view.MODULE->PROCS)
        items.push_back({{"label", view.TEXT(p.NAME) + ":"},
                         {"kind", METHOD},
                         {"detail", view.TEXT(p.HEADER)}});
    std::map<std::string, bool> seen;
    auto add = [&](const LSPDECL& d) {
        if (seen[UPPER(d.NAME)])
            return;
        seen[UPPER(d.NAME)] = true;
        items.push_back({{"label", view.TEXT(d.NAME)},
                         {"kind", VARIABLE},
                         {"detail", d.KIND + " " + LSPTYPEOF(d.NAME) + (d.ARRAY ? " array" : "") +
                                        ", " + WHERE(d.AT)}});
    };
    if (here != nullptr) {
        for (const LSPDECL& d : here->PARAMS)
            add(d);
        for (const LSPDECL& d : here->DECLS)
            add(d);
    }
    for (const LSPPROC& p : view.MODULE->PROCS)
        for (const LSPDECL& d : p.DECLS)
            if (d.KIND == "GLOBAL")
                add(d);
    return items;
}

json LSPSYMBOLS(const LSPVIEW& view) {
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
        range["end"] = view.RANGE(last)["end"];
        return json{{"name", view.TEXT(name)},
                    {"kind", kind},
                    {"detail", detail},
                    {"range", range},
                    {"selectionRange", view.RANGE(at)}};
    };
    for (const LSPAPP& a : view.MODULE->APPS)
        if (LSPSAMENAME(a.AT.FULL, view.FULL))
            symbols.push_back(symbol(a.NAME, MODULE, "APP", a.AT, a.ENDLINE));
    for (const LSPPROC& p : view.MODULE->PROCS) {
        if (!LSPSAMENAME(p.AT.FULL, view.FULL))
            continue;
        std::string params;
        for (const LSPDECL& d : p.PARAMS)
            params += (params.empty() ? "" : ", ") + d.NAME;
        json s =
            symbol(p.NAME, FUNCTION, "(" + params + "): " + LSPTYPEOF(p.NAME), p.AT, p.ENDLINE);
        json children = json::array();
        for (const LSPDECL& d : p.DECLS)
            children.push_back(symbol(d.NAME, VARIABLE,
                                      d.KIND + " " + LSPTYPEOF(d.NAME) + (d.ARRAY ? " array" : ""),
                                      d.AT, d.AT.LINE));
        s["children"] = children;
        symbols.push_back(s);
    }
    return symbols;
}
