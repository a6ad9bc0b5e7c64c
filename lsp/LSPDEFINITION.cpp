// LSPDEFINITION: where what stands at a place was declared or defined.
#include "LSPFEAT.h"

// Looks for an #include line at the place, then a macro, then a token, and the first one found
// settles the search. A true result means that *place was filled in; on false it is left as it
// was. Names and labels are sought among the symbols of their own procedure before the module's
// GLOBALs are tried.
bool LSPDEFINITION(const LSPVIEW& view, unsigned line, unsigned column, LSPPLACE* place) {
    std::string target;
    if (LSPINCLUDEAT(view, line, column, &target))
        return *place = LSPPLACE{target, 1, 0, 0}, true;
    if (const LSPMACRO* m = LSPMACROAT(view, line, column))
        return *place = m->AT, true;
    const LSPTOKEN* t = view.RECORDS->TOKENAT(view.FULL, line, column);
    if (t == nullptr)
        return false;
    const LSPPROC* proc = nullptr;
    switch (t->CLASS) {
    case LSPCLASS::CALL:
    case LSPCLASS::PROCNAME:
        if (const LSPPROC* p = view.RECORDS->PROCNAMED(t->NAME)) {
            LSPPLACE at = p->AT;
            // Measured again without trailing colons, so a place that reads TOTAL: gets length 5,
            // not 6.
            at.LENGTH = static_cast<unsigned>(LSPNAMEOF(view, at).size());
            return *place = at, true;
        }
        return false;
    case LSPCLASS::LABEL:
    case LSPCLASS::NAME: {
        const LSPSYMBOL* sym = LSPSYMBOLAT(view, *t, &proc);
        if (sym != nullptr && !sym->AT.FULL.empty()) {
            LSPPLACE at = sym->AT;
            at.LENGTH = static_cast<unsigned>(LSPNAMEOF(view, at).size());
            return *place = at, true;
        }
        // An external: the GLOBAL of a procedure of the module that declares it.
        const LSPPROC* in = nullptr;
        // The class test keeps a label from being answered with a GLOBAL variable of the same
        // name.
        if (const LSPSYMBOL* g = view.RECORDS->GLOBALNAMED(t->NAME, &in);
            g != nullptr && t->CLASS == LSPCLASS::NAME)
            return *place = g->AT, true;
        return false;
    }
    default:
        return false;
    }
}
