// LSPCOMPLETION: the words that may be written at a place: the labels of
// the procedure after GOTO or ONERR, else the keywords, functions, the
// module's procedures and the names declared for the procedure.
#include "LSPFEAT.h"

#include "VELT.h"

namespace {
const LSPTOKEN* TOKENBEFORE(const LSPVIEW& view, unsigned line, unsigned column) {
    const LSPTOKEN* before = nullptr;
    for (const LSPTOKEN& t : view.RECORDS->TOKENS)
        if (t.AT.FULL == view.FULL && t.AT.LINE == line && t.CLASS != LSPCLASS::OTHER &&
            t.AT.COLUMN + t.AT.LENGTH <= column &&
            (before == nullptr || t.AT.COLUMN > before->AT.COLUMN))
            before = &t;
    return before;
}

// The cursor is in a string: nothing is offered there.
bool QUIET(const LSPVIEW& view, unsigned line, unsigned column) {
    for (const LSPTOKEN& t : view.RECORDS->TOKENS) {
        if (t.AT.FULL != view.FULL || t.AT.LINE != line || t.AT.COLUMN >= column)
            continue;
        if (t.CLASS == LSPCLASS::CONSTANT && t.TYPE == TYSTRING &&
            column < t.AT.COLUMN + t.AT.LENGTH)
            return true;
    }
    return false;
}

// A call of a procedure with its parameters to fill in.
std::string CALLSNIPPET(const LSPVIEW& view, const LSPPROC& p) {
    std::string s = LSPNAMEOF(view, p.AT) + ":";
    std::vector<const LSPSYMBOL*> params = LSPPARAMETERSOF(p);
    for (std::size_t i = 0; i < params.size(); ++i)
        s += std::string(i == 0 ? "(" : ", ") + "${" + std::to_string(i + 1) + ":" +
             LSPNAMEOF(view, params[i]->AT) + "}";
    return s + (params.empty() ? "" : ")");
}

// The structures, written whole.
struct STRUCTURESNIPPET {
    const char* LABEL;
    const char* TEXT;
};
constexpr STRUCTURESNIPPET STRUCTURES[] = {
    {"IF ... ENDIF", "IF ${1:cond}\n  $0\nENDIF"},
    {"WHILE ... ENDWH", "WHILE ${1:cond}\n  $0\nENDWH"},
    {"DO ... UNTIL", "DO\n  $0\nUNTIL ${1:cond}"},
    {"PROC ... ENDP", "PROC ${1:name}:\n  $0\nENDP"},
};

bool NAMESLABEL(const LSPVIEW& view, const LSPTOKEN* t) {
    if (t == nullptr || t->CLASS != LSPCLASS::STATEMENT)
        return false;
    std::string word = LSPUPPER(LSPWRITTEN(view, t->AT));
    return word == "GOTO" || word == "ONERR";
}
} // namespace

std::vector<LSPITEM> LSPCOMPLETION(const LSPVIEW& view, unsigned line, unsigned column) {
    std::vector<LSPITEM> items;
    if (QUIET(view, line, column))
        return items;
    const LSPPROC* here = view.RECORDS->PROCAT(view.FULL, line);
    const LSPTOKEN* before = TOKENBEFORE(view, line, column);
    if (const LSPTOKEN* at = view.RECORDS->TOKENAT(view.FULL, line, column);
        at != nullptr && at != before && at->AT.COLUMN < column)
        before = TOKENBEFORE(view, line, at->AT.COLUMN); // inside a word: the one before it
    if (NAMESLABEL(view, before)) {
        if (here != nullptr)
            for (const LSPSYMBOL& d : here->SYMBOLS)
                if (d.LABEL && !d.AT.FULL.empty())
                    items.push_back({LSPNAMEOF(view, d.AT) + "::", LSPITEMREFERENCE,
                                     "label, " + LSPWHERE(d.AT)});
        return items;
    }
    for (const auto& [name, e] : LSPRESERVEDWORDS().KEYWORDS) {
        const STATEMENTROW* row = e.NINFO == 1 ? nullptr : STATEMENTBYNAME(name);
        bool form = row != nullptr && row->FORM != nullptr && *row->FORM != 0;
        items.push_back({name, LSPITEMKEYWORD, form ? row->FORM : ""});
    }
    for (const auto& [name, e] : LSPRESERVEDWORDS().OPERATORS)
        items.push_back({name, LSPITEMKEYWORD, ""});
    for (const auto& [name, e] : LSPRESERVEDWORDS().FUNCTIONS)
        items.push_back({name, LSPITEMFUNCTION, LSPSIGNATURE(name.c_str())});
    for (const LSPPROC& p : view.RECORDS->PROCS)
        items.push_back({LSPNAMEOF(view, p.AT) + ":", LSPITEMMETHOD, LSPHEADER(view, p.AT),
                         CALLSNIPPET(view, p)});
    for (const STRUCTURESNIPPET& s : STRUCTURES)
        items.push_back({s.LABEL, LSPITEMSNIPPET, "", s.TEXT});
    std::map<std::string, bool> macros;
    for (const LSPMACRO& m : view.RECORDS->MACROS)
        if (!macros[m.NAME]) {
            macros[m.NAME] = true;
            items.push_back({m.NAME, LSPITEMCONSTANT, m.TEXT});
        }
    std::map<std::string, bool> seen;
    auto add = [&](const LSPSYMBOL& d) {
        if (d.LABEL || d.AT.FULL.empty() || seen[d.NAME])
            return;
        seen[d.NAME] = true;
        items.push_back(
            {LSPNAMEOF(view, d.AT), LSPITEMVARIABLE,
             std::string(LSPSCOPENAME(d.SCOPE)) + " " + LSPSHAPE(d) + ", " + LSPWHERE(d.AT)});
    };
    if (here != nullptr)
        for (const LSPSYMBOL& d : here->SYMBOLS)
            add(d);
    for (const LSPPROC& p : view.RECORDS->PROCS)
        for (const LSPSYMBOL& d : p.SYMBOLS)
            if (d.SCOPE == VELSCOPE::GLOBAL)
                add(d);
    return items;
}
