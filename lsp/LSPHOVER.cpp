// LSPHOVER: what the translator read at a place, as text for the reader:
// a name's declaration and shape, a label, a procedure's PROC line, a
// macro's definition, a statement's form, a function's signature, a
// constant's type, an include file's host path.
#include "LSPFEAT.h"

#include "LSPSERVER.h"
#include "LSPTEXT.h"

namespace {
// An entry whose NINFO is 1 is a structure word: it gets no statement row, and its INFO[1] is not
// looked at for TRAP.
std::string KEYWORDHOVER(const RESERVEDENTRY& e) {
    bool structure = e.NINFO == 1;
    const STATEMENTROW* row = structure ? nullptr : STATEMENTBYNAME(e.NAME);
    // The bare name stands in when there is no row, or when the row's FORM is null or empty.
    std::string s =
        LSPCODE(row != nullptr && row->FORM != nullptr && *row->FORM != 0 ? row->FORM : e.NAME) +
        "\n\n";
    s += structure ? "Structure word" : "Statement keyword";
    // DO, WHILE and IF have no code of their own, and so no TRAP form.
    if (!structure && e.INFO[1] != 0 && STATEMENTMAYBETRAPPED(e))
        s += ", may follow TRAP";
    return s;
}

// The name is read at the declaration's own place, so it shows as spelled there, not as under the
// cursor.
std::string DECLHOVER(const LSPVIEW& view, const LSPSYMBOL& d) {
    return LSPCODE(std::string(LSPSCOPENAME(d.SCOPE)) + " " + LSPNAMEOF(view, d.AT) +
                   (d.ARRAY ? "()" : "")) +
           "\n\n" + LSPSHAPE(d) + ", declared in " + LSPWHERE(d.AT);
}

// With no declaration to describe, the type comes from the token itself.
std::string EXTERNALHOVER(const LSPVIEW& view, const LSPTOKEN& t) {
    std::string s = LSPCODE(LSPNAMEOF(view, t.AT)) + "\n\n" + LSPTYPENAME(t.TYPE) +
                    ": not declared in this procedure, an external declared by a caller";
    // Every procedure of the records is asked, since which caller supplies the name is settled at
    // run time. Two procedures that declare it GLOBAL add two paragraphs; a LOCAL of the same name
    // adds none.
    for (const LSPPROC& p : view.RECORDS->PROCS)
        if (const LSPSYMBOL* d = view.RECORDS->SYMBOLOF(&p, t.NAME, false);
            d != nullptr && d->SCOPE == VELSCOPE::GLOBAL)
            s += "\n\nGLOBAL in " + LSPNAMEOF(view, p.AT) + ": (" + LSPWHERE(d->AT) + ")";
    return s;
}

std::string PROCHOVER(const LSPVIEW& view, const LSPPROC& p) {
    return LSPCODE(LSPHEADER(view, p.AT)) + "\n\n" + LSPTYPENAME(p.TYPE) + " procedure, " +
           LSPWHERE(p.AT);
}

// The token's class decides before the word tables do, so a word read as a function gets its
// signature even if it is also a keyword.
std::string WORDHOVER(const LSPVIEW& view, const LSPTOKEN& t) {
    std::string upper = LSPUPPER(LSPWRITTEN(view, t.AT));
    const LSPRESERVED& words = LSPRESERVEDWORDS();
    if (t.CLASS == LSPCLASS::FUNCTION)
        return LSPCODE(LSPSIGNATURE(upper.c_str())) + "\n\nBuilt-in function";
    if (auto k = words.KEYWORDS.find(upper); k != words.KEYWORDS.end())
        return KEYWORDHOVER(k->second);
    if (words.OPERATORS.count(upper) != 0)
        return LSPCODE(upper) + "\n\nOperator";
    return "";
}

} // namespace

// The order decides what wins: an include name, then a macro, then the translator's token. A
// macro's name therefore shows its definition even where a token covers the same bytes.
std::string LSPHOVER(const LSPVIEW& view, unsigned line, unsigned column) {
    std::string target;
    if (LSPINCLUDEAT(view, line, column, &target))
        return "Include file\n\n" + LSPCODE(LSPTOCP850(LSPPATHOFFULL(target), nullptr));
    if (const LSPMACRO* m = LSPMACROAT(view, line, column))
        return LSPCODE(m->TEXT) + "\n\nmacro, " + LSPWHERE(m->AT);
    const LSPTOKEN* t = view.RECORDS->TOKENAT(view.FULL, line, column);
    if (t == nullptr)
        return "";
    // Declared ahead of the switch because a case label may not jump past an initialised variable
    // in the same scope.
    const LSPPROC* proc = nullptr;
    const LSPSYMBOL* sym = nullptr;
    switch (t->CLASS) {
    case LSPCLASS::CALL:
        if (const LSPPROC* p = view.RECORDS->PROCNAMED(t->NAME))
            return PROCHOVER(view, *p);
        return LSPCODE(LSPNAMEOF(view, t->AT) + ":") + "\n\nprocedure of another module";
    case LSPCLASS::PROCNAME:
        return LSPCODE(LSPHEADER(view, t->AT));
    case LSPCLASS::LABEL:
        // A label without a recorded file has no place to show, so it gets no hover.
        if ((sym = LSPSYMBOLAT(view, *t, &proc)) != nullptr && !sym->AT.FULL.empty())
            return LSPCODE(LSPNAMEOF(view, sym->AT) + "::") + "\n\nlabel, " + LSPWHERE(sym->AT);
        return "";
    case LSPCLASS::NAME:
        sym = LSPSYMBOLAT(view, *t, &proc);
        // A null symbol, an EXTERNAL one and one without a file all fall through to the external's
        // text.
        if (sym != nullptr && sym->SCOPE != VELSCOPE::EXTERNAL && !sym->AT.FULL.empty())
            return DECLHOVER(view, *sym);
        return EXTERNALHOVER(view, *t);
    case LSPCLASS::CONSTANT:
        return LSPCODE(LSPWRITTEN(view, t->AT)) + "\n\n" + LSPTYPENAME(t->TYPE) + " constant";
    case LSPCLASS::FIELD:
        return LSPCODE(LSPWRITTEN(view, t->AT)) + "\n\nfield of a logical file";
    default:
        return WORDHOVER(view, *t);
    }
}
