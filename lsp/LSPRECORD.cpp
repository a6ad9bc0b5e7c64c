// LSPRECORD: the records of a module made from the translator's notes.
#include "LSPRECORD.h"

#include "K_CTYPE.h"
#include "VELT.h"

namespace {
LSPCLASS CLASSOF(int tok) {
    switch (TOKCLASS(tok)) {
    case 0:
        return LSPCLASS::OPERATOR;
    case 3:
        return tok >= KWENDA ? LSPCLASS::STRUCTURE : LSPCLASS::STATEMENT;
    case 4:
        return LSPCLASS::FUNCTION;
    default:
        break;
    }
    switch (tok) {
    case TKCONSTANT:
        return LSPCLASS::CONSTANT;
    case TKNAME:
    case TKARRAY:
        return LSPCLASS::NAME;
    case TKFIELD:
        return LSPCLASS::FIELD;
    case TKPROC:
        return LSPCLASS::CALL;
    case TKLABEL:
        return LSPCLASS::LABEL;
    default:
        return LSPCLASS::OTHER;
    }
}

bool SAMEPLACE(const LSPPLACE& a, const LSPPLACE& b) {
    return a.LINE == b.LINE && a.COLUMN == b.COLUMN && a.FULL == b.FULL;
}
} // namespace

bool LSPSAMENAME(const std::string& a, const std::string& b) {
    return a.size() == b.size() && K_SAMEFOLDED(a.data(), b.data(), a.size());
}

const char* LSPTYPENAME(int type) {
    switch (type) {
    case TYINT:
        return "integer";
    case TYLONG:
        return "long";
    case TYSTRING:
        return "string";
    default:
        return "float";
    }
}

void LSPRECORDER::HEAR(const TRANNOTE& note) {
    const VELNOTE& n = note.NOTE;
    if (n.KIND == VELNOTEKIND::SYMBOL)
        return SYMBOL(n);
    TRANLINE line;
    unsigned column = 0;
    if (!TRANLOADEDLINE(note.LOADEDLINE, &line) ||
        !TRANUSERTOKEN(note.LOADEDLINE, n.COLUMN, n.LENGTH, &column))
        return; // a token a macro made stands nowhere in the user's text
    // An array's token holds its bracket; the name is without it.
    unsigned length = n.TOK == TKARRAY && n.LENGTH > 0 ? n.LENGTH - 1 : n.LENGTH;
    LSPPLACE at{line.FILE, line.LINE, column, length};
    bool known = false;
    for (const std::string& f : RECORDS.FILES)
        known = known || f == at.FULL;
    if (!known)
        RECORDS.FILES.push_back(at.FULL);
    TOKEN(note, at);
}

void LSPRECORDER::TOKEN(const TRANNOTE& note, const LSPPLACE& at) {
    const VELNOTE& n = note.NOTE;
    LSPTOKEN* t = nullptr;
    for (std::size_t i = RECORDS.TOKENS.size(); i-- > 0 && t == nullptr;)
        if (SAMEPLACE(RECORDS.TOKENS[i].AT, at))
            t = &RECORDS.TOKENS[i];
    if (t == nullptr) {
        RECORDS.TOKENS.push_back({at, CLASSOF(n.TOK), n.TOK, n.TYPE, n.NAME, CURRENT, false});
        t = &RECORDS.TOKENS.back();
        if (APPNAMENEXT && t->CLASS != LSPCLASS::OTHER)
            RECORDS.APPS.push_back({n.NAME, at, at.LINE});
        APPNAMENEXT = n.TOK == KWAPP;
        if (n.TOK == KWENDA && !RECORDS.APPS.empty())
            RECORDS.APPS.back().ENDLINE = at.LINE;
    }
    switch (n.KIND) {
    case VELNOTEKIND::PROCEDURE: {
        int found = -1;
        for (std::size_t i = 0; i < RECORDS.PROCS.size(); ++i)
            if (SAMEPLACE(RECORDS.PROCS[i].AT, at))
                found = static_cast<int>(i);
        if (found < 0) {
            RECORDS.PROCS.push_back({n.NAME, n.TYPE, at, at.LINE, {}});
            found = static_cast<int>(RECORDS.PROCS.size() - 1);
        }
        CURRENT = found;
        DECLARED.clear();
        t->CLASS = LSPCLASS::PROCNAME;
        // The PROC line's tokens came first, as part of what was read before.
        for (LSPTOKEN& other : RECORDS.TOKENS)
            if (other.AT.FULL == at.FULL && other.AT.LINE == at.LINE && other.PROC != found) {
                if (other.PROC >= 0) {
                    LSPPROC& before = RECORDS.PROCS[static_cast<std::size_t>(other.PROC)];
                    if (before.AT.FULL == at.FULL && before.ENDLINE >= at.LINE)
                        before.ENDLINE = at.LINE - 1;
                }
                other.PROC = found;
            }
        break;
    }
    case VELNOTEKIND::DECLARATION:
    case VELNOTEKIND::LABEL:
        t->DECLARES = true;
        if (n.KIND == VELNOTEKIND::LABEL)
            t->CLASS = LSPCLASS::LABEL;
        DECLARED.push_back(
            {n.NAME, n.SCOPE, n.KIND == VELNOTEKIND::LABEL, n.TYPE, n.ARRAY, 0, 0, at});
        break;
    case VELNOTEKIND::LABELREF:
        t->CLASS = LSPCLASS::LABEL;
        break;
    default:
        break;
    }
    if (t->PROC >= 0) {
        LSPPROC& p = RECORDS.PROCS[static_cast<std::size_t>(t->PROC)];
        if (p.AT.FULL == at.FULL && at.LINE > p.ENDLINE)
            p.ENDLINE = at.LINE;
    }
    if (n.TOK == KWENDP && n.KIND == VELNOTEKIND::TOKEN)
        CURRENT = -1;
}

void LSPRECORDER::SYMBOL(const VELNOTE& n) {
    if (RECORDS.PROCS.empty() || n.TOK == TKPROC)
        return; // a procedure called is no symbol of its own
    // The symbols come at the end of a pass over the procedure read last.
    int proc = CURRENT;
    if (proc < 0)
        for (std::size_t i = RECORDS.TOKENS.size(); i-- > 0 && proc < 0;)
            proc = RECORDS.TOKENS[i].PROC;
    if (proc < 0)
        return;
    LSPPROC& p = RECORDS.PROCS[static_cast<std::size_t>(proc)];
    bool label = n.TOK == TKLABEL;
    LSPSYMBOL s{n.NAME, n.SCOPE, label, n.TYPE, n.ARRAY, n.ELEMENTS, n.MAXLEN, {}};
    for (const LSPSYMBOL& d : DECLARED)
        if (d.LABEL == label && d.NAME == s.NAME)
            s.AT = d.AT;
    for (LSPSYMBOL& old : p.SYMBOLS)
        if (old.LABEL == label && old.NAME == s.NAME) {
            if (s.AT.FULL.empty())
                s.AT = old.AT;
            old = s;
            return;
        }
    p.SYMBOLS.push_back(s);
}

const LSPTOKEN* LSPRECORDS::TOKENAT(const std::string& full, unsigned line, unsigned column) const {
    const LSPTOKEN* after = nullptr;
    for (const LSPTOKEN& t : TOKENS) {
        if (t.AT.LINE != line || t.AT.FULL != full || t.CLASS == LSPCLASS::OTHER)
            continue;
        if (column >= t.AT.COLUMN && column < t.AT.COLUMN + t.AT.LENGTH)
            return &t;
        if (column == t.AT.COLUMN + t.AT.LENGTH && t.AT.LENGTH > 0)
            after = &t; // just past a token (the cursor after its last character)
    }
    return after;
}

const LSPPROC* LSPRECORDS::PROCAT(const std::string& full, unsigned line) const {
    for (const LSPPROC& p : PROCS)
        if (p.AT.FULL == full && p.AT.LINE <= line && line <= p.ENDLINE)
            return &p;
    return nullptr;
}

const LSPPROC* LSPRECORDS::PROCNAMED(const std::string& name) const {
    for (const LSPPROC& p : PROCS)
        if (LSPSAMENAME(p.NAME, name))
            return &p;
    return nullptr;
}

const LSPSYMBOL* LSPRECORDS::SYMBOLOF(const LSPPROC* proc, const std::string& name,
                                      bool label) const {
    if (proc == nullptr)
        return nullptr;
    for (const LSPSYMBOL& s : proc->SYMBOLS)
        if (s.LABEL == label && LSPSAMENAME(s.NAME, name))
            return &s;
    return nullptr;
}

const LSPSYMBOL* LSPRECORDS::GLOBALNAMED(const std::string& name, const LSPPROC** in) const {
    for (const LSPPROC& p : PROCS)
        for (const LSPSYMBOL& s : p.SYMBOLS)
            if (s.SCOPE == VELSCOPE::GLOBAL && LSPSAMENAME(s.NAME, name)) {
                *in = &p;
                return &s;
            }
    return nullptr;
}
