// LSPACTION: quick fixes for the reports of a document, from the records:
// did-you-mean for an unknown statement word (the statement keywords), a
// label that is missing (the procedure's labels) and a name nothing
// declares (the names the module declares); and a LOCAL or GLOBAL
// declaration of that name after the procedure's declarations.
#include "LSPFEAT.h"
#include "LSPWARN.h"

#include "VELT.h"

namespace {

std::vector<std::string> KEYWORDNAMES() {
    std::vector<std::string> names;
    for (const auto& [name, entry] : LSPRESERVEDWORDS().KEYWORDS)
        if (entry.TOK < KWENDA) // statements; the structure words close what they open
            names.push_back(name);
    return names;
}

void REPLACEMENTS(const LSPPLACE& at, const std::vector<std::string>& closest, std::size_t finding,
                  std::vector<LSPACTION>* out) {
    for (std::size_t i = 0; i < closest.size(); ++i)
        out->push_back({"Change to " + closest[i], {{at, closest[i]}}, i == 0, finding});
}

// Where a new declaration of `proc` goes: before the line after its last
// GLOBAL or LOCAL, else after its PROC line.
LSPPLACE DECLARATIONPLACE(const LSPRECORDS& r, const LSPPROC& proc, int index) {
    unsigned line = proc.AT.LINE;
    for (const LSPTOKEN& t : r.TOKENS)
        if (t.PROC == index && t.AT.FULL == proc.AT.FULL && (t.TOK == KWGLOBAL || t.TOK == KWLOCAL))
            line = std::max(line, t.AT.LINE);
    return {proc.AT.FULL, line + 1, 0, 0};
}

void DECLARATIONS(const LSPVIEW& view, const LSPTOKEN& t, std::size_t finding,
                  std::vector<LSPACTION>* out) {
    if (t.PROC < 0 || t.TOK == TKARRAY)
        return; // an array's size is the user's to say
    const LSPRECORDS& r = *view.RECORDS;
    const LSPPROC& proc = r.PROCS[static_cast<std::size_t>(t.PROC)];
    std::string name = LSPNAMEOF(view, t.AT);
    // A string is declared with the greatest length a string may have.
    std::string item = name + (t.TYPE == TYSTRING ? "(255)" : "");
    LSPPLACE at = DECLARATIONPLACE(r, proc, t.PROC);
    std::string procname = LSPNAMEOF(view, proc.AT);
    for (const char* scope : {"LOCAL", "GLOBAL"})
        out->push_back({std::string("Declare ") + name + " as " + scope + " in " + procname,
                        {{at, std::string("  ") + scope + " " + item, true}},
                        false,
                        finding});
}

} // namespace

std::vector<LSPACTION> LSPCODEACTIONS(const LSPVIEW& view, const std::vector<LSPFINDING>& findings,
                                      unsigned from, unsigned to) {
    const LSPRECORDS& r = *view.RECORDS;
    std::vector<LSPACTION> out;
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const LSPFINDING& f = findings[i];
        if (f.FULL != view.FULL || f.LINE < from || f.LINE > to || f.WHOLELINE)
            continue;
        const LSPTOKEN* t = r.TOKENAT(f.FULL, f.LINE, f.COLUMN);
        if (t == nullptr || t->AT.COLUMN != f.COLUMN)
            continue;
        LSPPLACE at{t->AT.FULL, t->AT.LINE, t->AT.COLUMN, static_cast<unsigned>(t->NAME.size())};
        if (f.OWN == LSPOWNEXTERNAL && t->PROC >= 0) {
            auto spelled = [&](const LSPPLACE& p) { return LSPWRITTEN(view, p); };
            REPLACEMENTS(
                at,
                LSPCLOSESTDECLARED(r, r.PROCS[static_cast<std::size_t>(t->PROC)], t->NAME, spelled),
                i, &out);
            DECLARATIONS(view, *t, i, &out);
        } else if (f.CODE == ESYNTAX && t->CLASS == LSPCLASS::NAME) {
            REPLACEMENTS(at, LSPCLOSEST(LSPUPPER(t->NAME), KEYWORDNAMES()), i, &out);
        } else if (f.CODE == ELABELMISSING && t->CLASS == LSPCLASS::LABEL && t->PROC >= 0) {
            std::vector<std::string> labels;
            for (const LSPSYMBOL& s : r.PROCS[static_cast<std::size_t>(t->PROC)].SYMBOLS)
                if (s.LABEL && !s.AT.FULL.empty())
                    labels.push_back(LSPNAMEOF(view, s.AT));
            REPLACEMENTS(at, LSPCLOSEST(t->NAME, labels), i, &out);
        }
    }
    return out;
}
