// LSPRECORD: the records of a module made from the translator's notes.
#include "LSPRECORD.h"

#include "K_CTYPE.h"
#include "VELT.h"

#include <algorithm>

namespace {
LSPCLASS CLASSOF(int tok) {
    // The broad class of the code decides first. Within class 3, codes from KWENDA up count as
    // structure words, so the order of those codes matters here.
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

// LENGTH is left out: a token is known by where it starts. The two numbers are compared before the
// file, which may need its text compared.
bool SAMEPLACE(const LSPPLACE& a, const LSPPLACE& b) {
    return a.LINE == b.LINE && a.COLUMN == b.COLUMN && a.FULL == b.FULL;
}
} // namespace

// The sizes must match first, since one size serves as the byte count for both texts.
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
    // A symbol's note is passed on without a place: SYMBOL takes one from the declarations
    // gathered in DECLARED.
    if (n.KIND == VELNOTEKIND::SYMBOL)
        return SYMBOL(n);
    const TRANLINE* line = nullptr;
    unsigned column = 0;
    if (!TRANUSERTOKEN(note.LOADEDLINE, n.COLUMN, n.LENGTH, &column, &line))
        return; // a token a macro made stands nowhere in the user's text
    // An array's token holds its bracket; the name is without it.
    unsigned length = n.TOK == TKARRAY && n.LENGTH > 0 ? n.LENGTH - 1 : n.LENGTH;
    // LASTFILE is replaced only when the file changes, so the places of consecutive tokens share
    // one string and FILES is searched only at such a change.
    if (LASTFILE.empty() || LASTFILE != line->FILE) {
        LASTFILE = line->FILE;
        NOTEFILE(LASTFILE);
    }
    LSPPLACE at{LASTFILE, line->LINE, column, length};
    if (n.KIND == VELNOTEKIND::ARGUMENT || n.KIND == VELNOTEKIND::CALLED)
        return CALL(n, at);
    TOKEN(note, at);
}

void LSPRECORDER::RESERVE(std::size_t tokens, std::size_t lines) {
    RECORDS.TOKENS.reserve(tokens);
    BEFOREONLINE.reserve(tokens);
    LASTONLINE.reserve(lines);
}

void LSPRECORDER::NOTEFILE(const std::string& full) {
    // FILES holds a name once, in the order first met; the sorting of references ranks files by
    // that order.
    for (const std::string& f : RECORDS.FILES)
        if (f == full)
            return;
    RECORDS.FILES.push_back(full);
}

void LSPRECORDER::PREP(const K_PPNOTE& note, unsigned loadedline) {
    LSPPLACE at{note.FILE, note.LINE, note.COLUMN, note.LENGTH};
    switch (note.KIND) {
    case K_PPDEFINE: {
        std::string text = note.TEXT;
        std::size_t a = text.find_first_not_of(" \t");
        // A text of blanks alone becomes "": substr would throw if it were given npos.
        RECORDS.MACROS.push_back({note.NAME, at, a == std::string::npos ? "" : text.substr(a)});
        break;
    }
    case K_PPUSE:
        RECORDS.USES.push_back({note.NAME, at, loadedline, note.OUT, note.OUTLENGTH});
        break;
    case K_PPINCLUDE:
        // The including file is noted before its target, so it comes first in FILES even when none
        // of its tokens has been heard yet.
        NOTEFILE(note.FILE);
        RECORDS.INCLUDES.push_back({at, note.TARGET});
        NOTEFILE(note.TARGET);
        break;
    case K_PPINCNAME:
        RECORDS.INCNAMES.push_back({at, *note.TEXT, note.TARGET, note.PATH});
        break;
    case K_PPCOMMENT:
        RECORDS.COMMENTS.push_back(at);
        break;
    case K_PPSKIPPED:
        RECORDS.SKIPPED.push_back({note.FILE, note.LINE, note.ENDLINE});
        break;
    default:
        break;
    }
}

void LSPRECORDER::TOKEN(const TRANNOTE& note, const LSPPLACE& at) {
    const VELNOTE& n = note.NOTE;
    LSPTOKEN* t = nullptr;
    if (at.LINE >= LASTONLINE.size())
        LASTONLINE.resize(at.LINE + 1, NONE);
    for (std::size_t i = LASTONLINE[at.LINE]; i != NONE; i = BEFOREONLINE[i])
        if (SAMEPLACE(RECORDS.TOKENS[i].AT, at)) {
            t = &RECORDS.TOKENS[i];
            break;
        }
    if (t == nullptr) {
        // The old head is saved before it is overwritten, and the new index is taken before the
        // token is added. BEFOREONLINE and TOKENS grow together, so one index serves both.
        BEFOREONLINE.push_back(LASTONLINE[at.LINE]);
        LASTONLINE[at.LINE] = RECORDS.TOKENS.size();
        RECORDS.TOKENS.push_back({at, CLASSOF(n.TOK), n.TOK, n.TYPE, n.NAME, CURRENT, false});
        t = &RECORDS.TOKENS.back();
        // This runs only for a token recorded for the first time, so a later pass adds no second
        // APP. Whatever token follows APP clears the flag.
        if (APPNAMENEXT && t->CLASS != LSPCLASS::OTHER)
            RECORDS.APPS.push_back({n.NAME, at, at.LINE});
        APPNAMENEXT = n.TOK == KWAPP;
        if (n.TOK == KWENDA && !RECORDS.APPS.empty())
            RECORDS.APPS.back().ENDLINE = at.LINE;
    }
    switch (n.KIND) {
    case VELNOTEKIND::PROCEDURE: {
        int found = -1;
        // A procedure read again is found by its place and keeps its index, which the PROC fields
        // of tokens refer to. An index also stays good when PROCS grows, as a pointer would not.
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
        for (std::size_t i = LASTONLINE[at.LINE]; i != NONE; i = BEFOREONLINE[i]) {
            LSPTOKEN& other = RECORDS.TOKENS[i];
            if (other.AT.FULL == at.FULL && other.PROC != found) {
                if (other.PROC >= 0) {
                    LSPPROC& before = RECORDS.PROCS[static_cast<std::size_t>(other.PROC)];
                    if (before.AT.FULL == at.FULL && before.ENDLINE >= at.LINE)
                        before.ENDLINE = at.LINE - 1;
                }
                other.PROC = found;
            }
        }
        break;
    }
    case VELNOTEKIND::DECLARATION:
    case VELNOTEKIND::LABEL:
        t->DECLARES = true;
        if (n.KIND == VELNOTEKIND::LABEL)
            t->CLASS = LSPCLASS::LABEL;
        // SYMBOL reads only the name, the label flag and the place from this entry; the sizes come
        // with the symbol's own note.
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
        // The end only moves down, and only for tokens in the file of the PROC line: line numbers
        // of an included file mean nothing in this range.
        if (p.AT.FULL == at.FULL && at.LINE > p.ENDLINE)
            p.ENDLINE = at.LINE;
    }
    // This comes after ENDLINE is updated, so the ENDP line still belongs to the procedure, while
    // tokens first read after it get -1.
    if (n.TOK == KWENDP && n.KIND == VELNOTEKIND::TOKEN)
        CURRENT = -1;
}

void LSPRECORDER::CALL(const VELNOTE& n, const LSPPLACE& at) {
    LSPCALL* c = nullptr;
    for (std::size_t i = RECORDS.CALLS.size(); i-- > 0 && c == nullptr;)
        if (SAMEPLACE(RECORDS.CALLS[i].AT, at))
            c = &RECORDS.CALLS[i];
    if (c == nullptr) {
        RECORDS.CALLS.push_back({at, {}, false});
        c = &RECORDS.CALLS.back();
    }
    // Each pass reads the call again: the first argument starts it afresh.
    if (n.KIND == VELNOTEKIND::ARGUMENT) {
        if (n.ELEMENTS == 0) {
            c->ARGS.clear();
            c->COMPLETE = false;
        }
        // ELEMENTS is the argument's index here, and an argument is taken only if it is the next
        // one. After index 0, index 2 is dropped, because one type is held and 2 is not 1.
        if (n.ELEMENTS == c->ARGS.size())
            c->ARGS.push_back(n.TYPE);
        return;
    }
    // Here ELEMENTS is the count of arguments. A count of 0 drops types left from an earlier
    // reading; otherwise the call is complete only if as many types were gathered.
    if (n.ELEMENTS == 0)
        c->ARGS.clear();
    c->COMPLETE = n.ELEMENTS == c->ARGS.size();
}

void LSPRECORDER::SYMBOL(const VELNOTE& n) {
    if (RECORDS.PROCS.empty() || n.TOK == TKPROC)
        return; // a procedure called is no symbol of its own
    // The symbols come at the end of a pass over the procedure read last.
    int proc = CURRENT;
    // After ENDP there is no current procedure, so the one of the latest recorded token that has
    // any is taken.
    if (proc < 0)
        for (std::size_t i = RECORDS.TOKENS.size(); i-- > 0 && proc < 0;)
            proc = RECORDS.TOKENS[i].PROC;
    if (proc < 0)
        return;
    LSPPROC& p = RECORDS.PROCS[static_cast<std::size_t>(proc)];
    bool label = n.TOK == TKLABEL;
    LSPSYMBOL s{n.NAME, n.SCOPE, label, n.TYPE, n.ARRAY, n.ELEMENTS, n.MAXLEN, {}};
    // There is no early exit, so of two declarations with one name the later gives the place. A
    // label and a variable may share a name, hence the flag.
    for (const LSPSYMBOL& d : DECLARED)
        if (d.LABEL == label && d.NAME == s.NAME)
            s.AT = d.AT;
    for (LSPSYMBOL& old : p.SYMBOLS)
        if (old.LABEL == label && old.NAME == s.NAME) {
            // When this pass noted no declaration, the place known from before is kept; the rest
            // of the symbol is replaced.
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
        // A token that holds the column wins over one that ends there. In A+B, column 1 gives the
        // + and not A, while column 3, past the end, gives B through `after`.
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

// `in` is written only when a GLOBAL is found; otherwise the caller's value stays.
const LSPSYMBOL* LSPRECORDS::GLOBALNAMED(const std::string& name, const LSPPROC** in) const {
    for (const LSPPROC& p : PROCS)
        for (const LSPSYMBOL& s : p.SYMBOLS)
            if (s.SCOPE == VELSCOPE::GLOBAL && LSPSAMENAME(s.NAME, name)) {
                *in = &p;
                return &s;
            }
    return nullptr;
}

const LSPMACROUSE* LSPRECORDS::USEAT(unsigned loaded, unsigned column) const {
    // The end is exclusive, so a macro that gave no bytes is never found here.
    for (const LSPMACROUSE& u : USES)
        if (u.LOADEDLINE == loaded && column >= u.OUT && column < u.OUT + u.OUTLENGTH)
            return &u;
    return nullptr;
}

const LSPMACROUSE* LSPRECORDS::CALLAT(const std::string& full, unsigned line,
                                      unsigned column) const {
    // Unlike USEAT this takes the user's columns, and the end is inclusive: a name of 3 bytes at
    // column 4 answers for columns 4 to 7. Only the name counts, not its arguments.
    for (const LSPMACROUSE& u : USES)
        if (u.AT.FULL == full && u.AT.LINE == line && column >= u.AT.COLUMN &&
            column <= u.AT.COLUMN + static_cast<unsigned>(u.NAME.size()))
            return &u;
    return nullptr;
}

const LSPMACRO* LSPRECORDS::MACRONAMED(const std::string& name) const {
    const LSPMACRO* last = nullptr; // the definition in force at the end
    // Macro names are compared exactly, with no folding.
    for (const LSPMACRO& m : MACROS)
        if (m.NAME == name)
            last = &m;
    return last;
}

const LSPINCLUDE* LSPRECORDS::INCLUDEAT(const std::string& full, unsigned line,
                                        unsigned column) const {
    // The range reaches over the delimiters around the name: a name at column 10 of length 5
    // answers for columns 9 to 16. Adding 1 to `column`, not taking it from COLUMN, keeps the
    // unsigned value from wrapping at 0.
    for (const LSPINCLUDE& i : INCLUDES)
        if (i.AT.FULL == full && i.AT.LINE == line && column + 1 >= i.AT.COLUMN &&
            column <= i.AT.COLUMN + i.AT.LENGTH + 1)
            return &i;
    return nullptr;
}

const LSPINCLUDE* LSPRECORDS::INCLUDEOF(const std::string& full) const {
    for (const LSPINCLUDE& i : INCLUDES)
        if (LSPSAMENAME(i.TARGET, full))
            return &i;
    return nullptr;
}

std::vector<const LSPSYMBOL*> LSPPARAMETERSOF(const LSPPROC& proc) {
    std::vector<const LSPSYMBOL*> params;
    for (const LSPSYMBOL& s : proc.SYMBOLS)
        if (s.SCOPE == VELSCOPE::PARAMETER)
            params.push_back(&s);
    // SYMBOLS follows the order of the symbol notes, so the places give the order. The pointers
    // lead into `proc` and hold only while its SYMBOLS is unchanged.
    std::sort(params.begin(), params.end(), [](const LSPSYMBOL* a, const LSPSYMBOL* b) {
        if (a->AT.LINE != b->AT.LINE)
            return a->AT.LINE < b->AT.LINE;
        return a->AT.COLUMN < b->AT.COLUMN;
    });
    return params;
}
