// LSPFOLDING: the ranges of lines that fold, from the records: procedures
// from PROC to ENDP, the APP section, each structure from the word that
// opens it to the one that closes it, the regions an #if left out.
#include "LSPDIAG.h"
#include "LSPFEAT.h"

#include <algorithm>

std::vector<LSPFOLD> LSPFOLDS(const LSPVIEW& view) {
    const LSPRECORDS& r = *view.RECORDS;
    std::vector<LSPFOLD> folds;
    auto add = [&](unsigned from, unsigned to, bool region) {
        if (to > from)
            folds.push_back({from, to, region});
    };
    for (const LSPPROC& p : r.PROCS)
        if (p.AT.FULL == view.FULL)
            add(p.AT.LINE, p.ENDLINE, false);
    std::vector<const LSPTOKEN*> tokens;
    for (const LSPTOKEN& t : r.TOKENS)
        if (t.AT.FULL == view.FULL &&
            (t.CLASS == LSPCLASS::STATEMENT || t.CLASS == LSPCLASS::STRUCTURE))
            tokens.push_back(&t);
    std::sort(tokens.begin(), tokens.end(), [](const LSPTOKEN* a, const LSPTOKEN* b) {
        return a->AT.LINE != b->AT.LINE ? a->AT.LINE < b->AT.LINE : a->AT.COLUMN < b->AT.COLUMN;
    });
    std::vector<std::pair<unsigned, const LSPSTRUCTURE*>> open;
    for (const LSPTOKEN* t : tokens) {
        bool opens = false;
        const LSPSTRUCTURE* s = LSPSTRUCTUREOF(t->TOK, &opens);
        if (s == nullptr)
            continue;
        if (opens) {
            open.emplace_back(t->AT.LINE, s);
            continue;
        }
        // A closing word closes the innermost structure of its kind.
        for (std::size_t i = open.size(); i-- > 0;)
            if (open[i].second == s) {
                add(open[i].first, t->AT.LINE, false);
                open.resize(i);
                break;
            }
    }
    // A region left out folds from the directive before it to the one after.
    for (const LSPSKIPPED& k : r.SKIPPED)
        if (k.FULL == view.FULL)
            add(k.LINE > 1 ? k.LINE - 1 : k.LINE, k.ENDLINE + 1, true);
    std::sort(folds.begin(), folds.end(), [](const LSPFOLD& a, const LSPFOLD& b) {
        return a.FROM != b.FROM ? a.FROM < b.FROM : a.TO > b.TO;
    });
    return folds;
}
