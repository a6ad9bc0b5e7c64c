// LSPCOMPLETION: the words that may be written at a place: the files an
// #include line's name may open, the labels of the procedure after GOTO or
// ONERR, else the keywords, functions, the module's procedures and the
// names declared for the procedure.
#include "LSPFEAT.h"

#include "K_FPARSE.h"
#include "K_HFILE.h"
#include "VELT.h"

#include <cstring>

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

// The cursor is in a string or a comment: nothing is offered there. A
// comment holds the cursor past its first byte up to its last, and at its
// end when it runs to the end of the line (a REM).
bool QUIET(const LSPVIEW& view, unsigned line, unsigned column) {
    for (const LSPPLACE& c : view.RECORDS->COMMENTS)
        if (c.FULL == view.FULL && c.LINE == line && column > c.COLUMN &&
            (column < c.COLUMN + c.LENGTH ||
             (column == c.COLUMN + c.LENGTH && line <= view.LINES.size() &&
              column >= view.LINES[line - 1].size())))
            return true;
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

// The #include line whose name holds the cursor (its end included).
const LSPINCNAME* INCNAMEAT(const LSPVIEW& view, unsigned line, unsigned column) {
    for (const LSPINCNAME& n : view.RECORDS->INCNAMES)
        if (n.AT.FULL == view.FULL && n.AT.LINE == line && column >= n.AT.COLUMN &&
            column <= n.AT.COLUMN + n.AT.LENGTH)
            return &n;
    return nullptr;
}

// The files an include name may open, where the preprocessor seeks it: a
// quoted name in the module's directory first, then on the include path.
// Include files, modules and headers; the module itself is left out.
void INCLUDEFILES(const LSPINCNAME& n, std::vector<LSPITEM>* items) {
    std::string self = n.RELATED.substr(n.RELATED.find_last_of(":\\") + 1);
    std::map<std::string, bool> seen;
    const std::pair<const std::string*, const char*> dirs[] = {
        {&n.RELATED, "in the module's directory"}, {&n.PATH, "on the include path"}};
    for (const auto& [dir, where] : dirs) {
        // A name completed against the directory as the preprocessor completes
        // one: its directory part is the directory sought.
        char full[130];
        K_HDIR* d = nullptr;
        if (dir->empty() || K_FPARSE("X", dir->c_str(), full, nullptr) != 0 ||
            K_HDIROPEN(full, &d) != 0)
            continue;
        char name[256];
        while (K_HDIRNEXT(d, name, sizeof name) == 0) {
            const char* dot = std::strrchr(name, '.');
            bool include =
                dot != nullptr && (std::strcmp(dot, ".INC") == 0 || std::strcmp(dot, ".VEL") == 0 ||
                                   std::strcmp(dot, ".H") == 0);
            if (include && !seen[name] && !LSPSAMENAME(name, self)) {
                seen[name] = true;
                items->push_back({name, LSPITEMFILE, where});
            }
        }
        K_HDIRCLOSE(d);
    }
}

bool NAMESLABEL(const LSPVIEW& view, const LSPTOKEN* t) {
    if (t == nullptr || t->CLASS != LSPCLASS::STATEMENT)
        return false;
    std::string word = LSPUPPER(LSPWRITTEN(view, t->AT));
    return word == "GOTO" || word == "ONERR";
}
} // namespace

std::vector<LSPITEM> LSPCOMPLETION(const LSPVIEW& view, unsigned line, unsigned column,
                                   bool triggered) {
    std::vector<LSPITEM> items;
    if (const LSPINCNAME* n = INCNAMEAT(view, line, column)) {
        INCLUDEFILES(*n, &items);
        return items;
    }
    // A trigger character (" or <) opens an include name, and nothing else.
    if (triggered || QUIET(view, line, column))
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
