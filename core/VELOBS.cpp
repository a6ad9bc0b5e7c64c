// VELOBS: the notes told to the observer of the translation, made from the
// current token and the symbol record it stands for.
#include "VELOBS.h"

#include "VELT.h"

namespace {
// Any class outside the four listed gives NONE, so callers may pass a value that has no scope.
VELSCOPE SCOPEOF(unsigned cls) {
    switch (cls) {
    case SYPARAMETER:
        return VELSCOPE::PARAMETER;
    case SYEXTERNAL:
        return VELSCOPE::EXTERNAL;
    case SYGLOBAL:
        return VELSCOPE::GLOBAL;
    case SYLOCAL:
        return VELSCOPE::LOCAL;
    default:
        return VELSCOPE::NONE;
    }
}

// The note of the current token: its place in CURRENTLINE and its class.
VELNOTE CURRENTNOTE(VELNOTEKIND kind) {
    VELNOTE n{};
    n.KIND = kind;
    n.PASS = static_cast<std::uint8_t>(T->PASS);
    n.TOK = T->TOKEN.TOK;
    n.TYPE = static_cast<std::uint8_t>(T->TOKEN.TOKENTYPE);
    n.LINE = T->LINENUMBER;
    const std::uint8_t* start = T->PTOKENSTART;
    const std::uint8_t* line = T->CURRENTLINE;
    // The token start may be null or lie outside CURRENTLINE; column and length then both fall to
    // 0. With the start at line + 4 and PB at line + 9, the column is 4, counted from zero, and
    // the length 5.
    bool inline_ = start != nullptr && start >= line && start < line + sizeof T->CURRENTLINE;
    n.COLUMN = inline_ ? static_cast<unsigned>(start - line) : 0;
    n.LENGTH = inline_ && T->PB >= start ? static_cast<unsigned>(T->PB - start) : 0;
    int cls = TOKCLASS(n.TOK);
    bool named = n.TOK == TKNAME || n.TOK == TKARRAY || n.TOK == TKFIELD || n.TOK == TKPROC ||
                 n.TOK == TKLABEL;
    // VALUE.STRING is read only for a name-like token whose TOKCLASS is 1; all others get an empty
    // name.
    n.NAME = named && cls == 1 ? reinterpret_cast<const char*>(T->TOKEN.VALUE.STRING) : "";
    return n;
}
} // namespace

void VELNOTETOKEN(VELNOTEKIND kind) {
    VELNOTE n = CURRENTNOTE(kind);
    T->OBSERVER->HEAR(T->OBSERVER, n);
}

// No symbol record is passed here, so the array flag comes from the current token.
void VELNOTEDECLARATION(int cls) {
    VELNOTE n = CURRENTNOTE(VELNOTEKIND::DECLARATION);
    n.SCOPE = SCOPEOF(static_cast<unsigned>(cls));
    n.ARRAY = n.TOK == TKARRAY;
    T->OBSERVER->HEAR(T->OBSERVER, n);
}

// Line, column and length stay those of the current token; the record supplies the rest.
void VELNOTESYMBOL(VELNOTEKIND kind, const SYMBOL* symbol) {
    VELNOTE n = CURRENTNOTE(kind);
    n.SCOPE = SCOPEOF(symbol->CLASS);
    // Other kinds keep the current token's code.
    if (kind == VELNOTEKIND::SYMBOL)
        n.TOK = symbol->KIND;
    n.TYPE = symbol->TYPE;
    n.ARRAY = symbol->KIND == TKARRAY;
    n.ELEMENTS = symbol->ELEMENTS;
    n.MAXLEN = symbol->MAXLEN;
    n.NAME = symbol->NAME;
    T->OBSERVER->HEAR(T->OBSERVER, n);
}

void VELNOTESYMBOLS() {
    // POS is one past the last record, so an empty cell sends nothing.
    const auto* s = reinterpret_cast<const SYMBOL*>(T->SYMBOLCELL.BASE);
    const auto* end = reinterpret_cast<const SYMBOL*>(T->SYMBOLCELL.POS);
    for (; s != nullptr && s < end; ++s)
        VELNOTESYMBOL(VELNOTEKIND::SYMBOL, s);
}

// Captures a place that VELNOTECALL can report after the current token has moved on.
VELNOTEPLACE VELNOTEHERE() {
    VELNOTE n = CURRENTNOTE(VELNOTEKIND::TOKEN);
    return {n.LINE, n.COLUMN, n.LENGTH};
}

void VELNOTECALL(VELNOTEKIND kind, const VELNOTEPLACE& at, int type, unsigned count) {
    VELNOTE n{};
    n.KIND = kind;
    n.PASS = static_cast<std::uint8_t>(T->PASS);
    n.TOK = TKPROC;
    n.TYPE = static_cast<std::uint8_t>(type);
    n.LINE = at.LINE;
    n.COLUMN = at.COLUMN;
    n.LENGTH = at.LENGTH;
    // ELEMENTS carries the caller's count here, not an array size.
    n.ELEMENTS = count;
    n.NAME = "";
    T->OBSERVER->HEAR(T->OBSERVER, n);
}
