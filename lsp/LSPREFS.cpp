// LSPREFS: the places that name what the name at the cursor stands for: a
// LOCAL or parameter in its procedure; a GLOBAL, and an external, in every
// procedure of the module where the name is one of the two; a label in its
// procedure; a procedure at its PROC line and its calls; a macro at its
// definitions and calls.
#include "LSPFEAT.h"

#include "VELT.h"

#include <algorithm>

namespace {

bool SHARED(VELSCOPE scope) {
    return scope == VELSCOPE::GLOBAL || scope == VELSCOPE::EXTERNAL;
}

// The symbol a name token stands for in its procedure (an array's apart).
const LSPSYMBOL* SYMBOLOFNAME(const LSPRECORDS& r, const LSPTOKEN& t) {
    if (t.PROC < 0)
        return nullptr;
    bool array = t.TOK == TKARRAY;
    for (const LSPSYMBOL& s : r.PROCS[static_cast<std::size_t>(t.PROC)].SYMBOLS)
        if (!s.LABEL && s.ARRAY == array && LSPSAMENAME(s.NAME, t.NAME))
            return &s;
    return nullptr;
}

void NAMES(const LSPRECORDS& r, const LSPTOKEN& at, const LSPSYMBOL& symbol, LSPREFERENCES* refs) {
    bool shared = SHARED(symbol.SCOPE);
    refs->KIND = symbol.SCOPE == VELSCOPE::LOCAL       ? LSPREFKIND::LOCAL
                 : symbol.SCOPE == VELSCOPE::PARAMETER ? LSPREFKIND::PARAMETER
                 : symbol.SCOPE == VELSCOPE::GLOBAL    ? LSPREFKIND::GLOBAL
                                                       : LSPREFKIND::EXTERNAL;
    for (const LSPTOKEN& t : r.TOKENS) {
        if (t.CLASS != LSPCLASS::NAME || (t.TOK == TKARRAY) != (at.TOK == TKARRAY) ||
            !LSPSAMENAME(t.NAME, at.NAME) || (!shared && t.PROC != at.PROC))
            continue;
        const LSPSYMBOL* s = SYMBOLOFNAME(r, t);
        if (s != nullptr && (shared ? SHARED(s->SCOPE) : s->SCOPE == symbol.SCOPE)) {
            refs->PLACES.push_back({t.AT, t.DECLARES});
            if (s->SCOPE == VELSCOPE::GLOBAL)
                refs->KIND = LSPREFKIND::GLOBAL; // the module declares it
        }
    }
}

} // namespace

bool LSPFINDREFERENCES(const LSPVIEW& view, unsigned line, unsigned column, LSPREFERENCES* refs) {
    const LSPRECORDS& r = *view.RECORDS;
    refs->PLACES.clear();
    if (const LSPMACRO* m = LSPMACROAT(view, line, column)) {
        refs->KIND = LSPREFKIND::MACRO;
        refs->NAME = m->NAME;
        auto named = [&](const LSPPLACE& at) {
            return LSPPLACE{at.FULL, at.LINE, at.COLUMN, static_cast<unsigned>(m->NAME.size())};
        };
        for (const LSPMACRO& d : r.MACROS)
            if (d.NAME == m->NAME)
                refs->PLACES.push_back({named(d.AT), true});
        for (const LSPMACROUSE& u : r.USES)
            if (u.NAME == m->NAME)
                refs->PLACES.push_back({named(u.AT), false});
    } else {
        const LSPTOKEN* t = r.TOKENAT(view.FULL, line, column);
        if (t == nullptr || t->NAME.empty())
            return false;
        refs->NAME = t->NAME;
        switch (t->CLASS) {
        case LSPCLASS::NAME:
            if (const LSPSYMBOL* s = SYMBOLOFNAME(r, *t))
                NAMES(r, *t, *s, refs);
            break;
        case LSPCLASS::LABEL:
            refs->KIND = LSPREFKIND::LABEL;
            for (const LSPTOKEN& o : r.TOKENS)
                if (o.CLASS == LSPCLASS::LABEL && o.PROC == t->PROC && LSPSAMENAME(o.NAME, t->NAME))
                    refs->PLACES.push_back({o.AT, o.DECLARES});
            break;
        case LSPCLASS::CALL:
        case LSPCLASS::PROCNAME:
            refs->KIND = LSPREFKIND::PROCEDURE;
            for (const LSPTOKEN& o : r.TOKENS)
                if ((o.CLASS == LSPCLASS::CALL || o.CLASS == LSPCLASS::PROCNAME) &&
                    LSPSAMENAME(o.NAME, t->NAME))
                    refs->PLACES.push_back({o.AT, o.CLASS == LSPCLASS::PROCNAME});
            break;
        default:
            return false;
        }
    }
    // A place is the name alone, without the colons of a call or a label.
    if (refs->KIND != LSPREFKIND::MACRO)
        for (LSPREFERENCE& p : refs->PLACES)
            p.AT.LENGTH = static_cast<unsigned>(refs->NAME.size());
    // The module first, then its include files; each in the order of its text.
    auto rank = [&](const std::string& full) {
        auto it = std::find(r.FILES.begin(), r.FILES.end(), full);
        return it - r.FILES.begin();
    };
    std::sort(refs->PLACES.begin(), refs->PLACES.end(),
              [&](const LSPREFERENCE& a, const LSPREFERENCE& b) {
                  if (a.AT.FULL != b.AT.FULL)
                      return rank(a.AT.FULL) < rank(b.AT.FULL);
                  return a.AT.LINE != b.AT.LINE ? a.AT.LINE < b.AT.LINE : a.AT.COLUMN < b.AT.COLUMN;
              });
    return !refs->PLACES.empty();
}
