// LSPCHECK: the driver's run over one document, its reports caught.
#include "LSPCHECK.h"

#include "K_ALLOC.h"
#include "K_CTYPE.h"
#include "K_FPARSE.h"
#include "K_GETCOM.h"
#include "K_OBJECT.h"
#include "K_OVER.h"
#include "K_PANIC.h"
#include "K_PRINTF.h"
#include "LSPDIAG.h"
#include "LSPTEXT.h"
#include "LSPWARN.h"
#include "TRANRUN.h"
#include "VELT.h"

#include <array>
#include <cstring>

namespace {

// What K_EXIT throws while a document is checked.
struct LSPENDED {
    int STATUS;
};

// A translator error as the driver saw it, before it is placed.
struct RAWERROR {
    std::string FULL;   // file of the line, "" when no line was read
    unsigned LINE;      // in that file
    std::string LOADED; // the preprocessed line
    unsigned OFFSET;    // the core's column in it
    unsigned COLUMN;    // where the driver puts it in the line as written
    bool PLACED;        // COLUMN is so (the line as written could be read)
    unsigned LOADEDLINE;
    std::string MESSAGE;
    int ERR = 0;
    std::vector<LSPPLACE> CHAIN; // the files and lines that include FULL, nearest first
};

// The run in progress: what the events tell.
struct RUN {
    std::vector<RAWERROR> ERRORS;
    std::vector<LSPFINDING> PREP;   // preprocessor messages, placed already
    std::vector<std::string> WHOLE; // what the driver said of the document as a whole
    bool PREPERROR = false;
    std::vector<std::string> CONSOLE;
    std::string PARTIAL;
    LSPRECORDER RECORDER;
};
RUN* CURRENT = nullptr;

void* ARENASTART = nullptr;
void* ARENAEND = nullptr;

void CONSOLESINK(const char* text, std::size_t length, bool lineend) {
    CURRENT->PARTIAL.append(text, length);
    if (lineend) {
        CURRENT->CONSOLE.push_back(CURRENT->PARTIAL);
        CURRENT->PARTIAL.clear();
    }
}

[[noreturn]] void EXITTRAP(int status) {
    throw LSPENDED{status};
}

void ONERROR(const TRANEVENT& e) {
    RAWERROR r{"", 0, "", e.LOADEDCOLUMN, e.COLUMN, e.PLACED, e.LOADEDLINE, e.TEXT, e.ERR, {}};
    for (unsigned i = 0; i < e.CHAINLENGTH && i < TRANMAXCHAIN; ++i)
        r.CHAIN.push_back({e.CHAIN[i].FILE, e.CHAIN[i].LINE, 0, 0});
    TRANLINE line;
    if (TRANLOADEDLINE(e.LOADEDLINE, &line)) {
        r.FULL = e.FILE;
        r.LINE = e.LINE;
        r.LOADED = line.TEXT;
    }
    CURRENT->ERRORS.push_back(r);
}

void HEAR(void*, const TRANEVENT& e) {
    switch (e.KIND) {
    case TRANEVENTKIND::ERROR:
        return ONERROR(e);
    case TRANEVENTKIND::PREPMESSAGE:
        CURRENT->PREP.push_back({e.FILE, e.LINE > 0 ? e.LINE : 1u, 0, 0, true, e.ERR == 0, e.TEXT});
        CURRENT->PREPERROR = CURRENT->PREPERROR || e.ERR != 0;
        return;
    case TRANEVENTKIND::LOADFAILED: // after a preprocessor error it says nothing new
        if (CURRENT->PREPERROR)
            return;
        break;
    case TRANEVENTKIND::BADINPUTNAME:
    case TRANEVENTKIND::BADOUTPUTNAME:
    case TRANEVENTKIND::PREPCOPYWRITE:
    case TRANEVENTKIND::PREPCOPYCLOSE:
        break;
    default: // progress
        return;
    }
    char text[K_PRINTF_MAX + 1];
    if (TRANEVENTLINE(e, text, sizeof text))
        CURRENT->WHOLE.push_back(text);
}

const TRANLISTENER LISTENER = {HEAR, nullptr, true};

void NOTED(void*, const TRANNOTE& note) {
    CURRENT->RECORDER.HEAR(note);
}

void PREPNOTED(void*, const K_PPNOTE& note, unsigned loadedline) {
    CURRENT->RECORDER.PREP(note, loadedline);
}

const TRANOBSERVER OBSERVER = {NOTED, nullptr, PREPNOTED};
std::string FOLDED(const std::string& s) {
    std::vector<char> b(s.begin(), s.end());
    b.push_back(0);
    K_SCONF(b.data());
    return b.data();
}

bool SAMEFULL(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (K_TOUPPER(static_cast<unsigned char>(a[i])) !=
            K_TOUPPER(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Places a translator error at the token in the line as written: a token
// that a macro made at the macro's call, a token of the user's text with its
// length as the translator read it, an error that cannot be placed on the
// whole line.
LSPFINDING PLACE(const RAWERROR& e, const std::string& docfull, const LSPRECORDS& records) {
    LSPFINDING f{e.FULL.empty() ? docfull : e.FULL,
                 e.FULL.empty() ? 1u : e.LINE,
                 0,
                 0,
                 true,
                 false,
                 e.MESSAGE};
    if (e.FULL.empty() || e.LINE == 0)
        return f;
    if (const LSPMACROUSE* use = records.USEAT(e.LOADEDLINE, e.OFFSET)) {
        f.FULL = use->AT.FULL;
        f.LINE = use->AT.LINE;
        f.COLUMN = use->AT.COLUMN;
        f.LENGTH = use->AT.LENGTH;
        f.WHOLELINE = false;
        return f;
    }
    if (!e.PLACED)
        return f;
    f.WHOLELINE = false;
    f.COLUMN = e.COLUMN;
    for (const LSPTOKEN& t : records.TOKENS)
        if (t.AT.LINE == e.LINE && t.AT.COLUMN == e.COLUMN && t.AT.FULL == e.FULL)
            f.LENGTH = t.TOK == TKARRAY ? t.AT.LENGTH + 1 : t.AT.LENGTH;
    return f;
}

// The name of a full name without its node, drive and directory.
std::string BARENAME(const std::string& full) {
    std::size_t at = full.find_last_of("\\:");
    return at == std::string::npos ? full : full.substr(at + 1);
}

// The same report on the include line of the document that leads to it.
void MIRROR(const LSPFINDING& f, const std::string& docfull, const LSPRECORDS& records,
            std::vector<LSPFINDING>* out) {
    if (SAMEFULL(f.FULL, docfull))
        return;
    unsigned line = 0;
    std::string file = f.FULL;
    for (int depth = 0; depth < 16 && !SAMEFULL(file, docfull); ++depth) {
        const LSPINCLUDE* by = records.INCLUDEOF(file);
        if (by == nullptr)
            break;
        file = by->AT.FULL;
        line = by->AT.LINE;
    }
    LSPFINDING m{docfull,
                 line == 0 ? 1u : line,
                 0,
                 0,
                 true,
                 f.WARNING,
                 "In " + BARENAME(f.FULL) + " line " + std::to_string(f.LINE) + ": " + f.MESSAGE,
                 true,
                 f.CODE,
                 0,
                 {{{f.FULL, f.LINE, f.COLUMN, f.LENGTH}, f.MESSAGE}}};
    out->push_back(m);
}

// The files and lines that include `full`, nearest first, as the
// preprocessor's notes tell them (each file from its first include).
std::vector<LSPPLACE> CHAINOF(const std::string& full, const std::string& docfull,
                              const LSPRECORDS& records) {
    std::vector<LSPPLACE> chain;
    std::string file = full;
    for (int depth = 0; depth < 16 && !SAMEFULL(file, docfull); ++depth) {
        const LSPINCLUDE* by = records.INCLUDEOF(file);
        if (by == nullptr)
            break;
        chain.push_back(by->AT);
        file = by->AT.FULL;
    }
    return chain;
}

// The driver's session for one check: the segments kept from check to
// check, the translator object made for this one and given back after it.
struct SESSION {
    SESSION() : FAILED(TRANOPENRUN()) {}
    // After a run that ended the process' way nothing in the heap is
    // trusted: it is laid out afresh, and what lived in it is forgotten
    // (the segments live outside it and are kept as always).
    void ABANDON() {
        if (ARENASTART != nullptr) {
            K_AINIT(ARENASTART, ARENAEND);
            TRANFORGETHEAP();
        }
    }
    ~SESSION() { TRANCLOSERUN(); }
    int FAILED; // SESSIONOPEN or the part that could not be had
};

// Everything that goes elsewhere during a run, put back afterwards.
struct CAPTURE {
    explicit CAPTURE(RUN* run) {
        CURRENT = run;
        K_CONCAPTURE(CONSOLESINK);
        K_SETEXITTRAP(EXITTRAP);
        K_OVNOWRITE(true);
        TRANLISTEN(&LISTENER);
        TRANOBSERVE(&OBSERVER);
    }
    ~CAPTURE() {
        TRANOBSERVE(nullptr);
        TRANLISTEN(nullptr);
        K_OVNOWRITE(false);
        K_SETEXITTRAP(nullptr);
        K_CONCAPTURE(nullptr);
        CURRENT = nullptr;
    }
};

void TRANSLATEONE(const std::string& spec, const LSPSETTINGS& settings, bool* ended) {
    SESSION session;
    if (session.FAILED != SESSIONOPEN) {
        K_PRINTF("FATAL ERROR - FAILED %s", TRANSETUPSTEP(session.FAILED));
        return;
    }
    std::vector<const char*> defines;
    for (const std::string& d : settings.DEFINES)
        defines.push_back(d.c_str());
    static TRANSETTINGS folded;
    TRANSETTINGSOF(&folded, settings.IPATH.c_str(), defines.data(),
                   static_cast<unsigned>(defines.size()));
    const K_CLASS* running = K_RUNNINGCLASS();
    try {
        TRANRUNFILE(spec.c_str(), folded);
    } catch (const LSPENDED&) {
        *ended = true;
        K_SETRUNNINGCLASS(running); // the sends the exit abandoned did not put it back
        session.ABANDON();
    }
}

} // namespace

void LSPSETARENA(void* start, void* end) {
    ARENASTART = start;
    ARENAEND = end;
}

bool LSPFULLNAME(const std::string& path, std::string* full) {
    if (path.size() >= 128)
        return false;
    std::string spec = FOLDED(path);
    std::array<char, 130> out{};
    if (K_FPARSE(spec.c_str(), ".VEL", out.data(), nullptr) != 0)
        return false;
    *full = out.data();
    return true;
}

bool LSPREADLINES(const std::string& full, std::vector<std::string>* lines) {
    if (const std::string* held = K_OVFIND(full.c_str())) {
        *lines = LSPLINES(*held);
        return true;
    }
    std::array<char, 130> name{};
    std::strncpy(name.data(), full.c_str(), name.size() - 1);
    K_HANDLE h = nullptr;
    if (K_OPEN(&h, name.data(), K_SVOPEN | K_FMTEXT) != 0)
        return false;
    lines->clear();
    std::array<char, 258> buf{};
    for (;;) {
        int len = K_READ(h, buf.data(), 256);
        if (len == -43) { // too long for the text layer: its place is kept
            lines->push_back("");
            continue;
        }
        if (len < 0)
            break;
        lines->emplace_back(buf.data(), static_cast<std::size_t>(len));
    }
    K_CLOSE(h);
    return true;
}

LSPCHECKED LSPCHECK(const std::string& path, const LSPSETTINGS& settings) {
    LSPCHECKED result{"", {}, {}, false, {}};
    std::string docfull;
    LSPFULLNAME(path, &docfull);
    result.FULL = docfull;
    RUN run;
    static std::size_t lasttokens = 0, lastlines = 0;
    run.RECORDER.RESERVE(lasttokens, lastlines);
    {
        CAPTURE capture(&run);
        TRANSLATEONE(FOLDED(path), settings, &result.ENDED);
    }
    if (!run.PARTIAL.empty())
        run.CONSOLE.push_back(run.PARTIAL);
    const LSPRECORDS& records = run.RECORDER.RECORDS;
    lasttokens = records.TOKENS.size();
    lastlines = run.RECORDER.LINESSEEN();
    for (LSPFINDING f : run.PREP) {
        LSPINCLUDECHAIN(&f, CHAINOF(f.FULL, docfull, records), records);
        result.FINDINGS.push_back(f);
        MIRROR(f, docfull, run.RECORDER.RECORDS, &result.FINDINGS);
    }
    for (const RAWERROR& e : run.ERRORS) {
        LSPFINDING f = PLACE(e, docfull, run.RECORDER.RECORDS);
        LSPREFINE(&f, e.ERR, records);
        if (!SAMEFULL(f.FULL, docfull))
            LSPINCLUDECHAIN(&f, e.CHAIN, records);
        result.FINDINGS.push_back(f);
        MIRROR(f, docfull, run.RECORDER.RECORDS, &result.FINDINGS);
    }
    // What else the driver said is about the document as a whole: a name it
    // refuses, a load that failed; and what a panic printed.
    for (const std::string& line : run.WHOLE)
        result.FINDINGS.push_back({docfull, 1, 0, 0, true, false, line});
    for (std::string line : run.CONSOLE) {
        while (!line.empty() && (line.front() == '\r' || line.front() == '\n'))
            line.erase(0, 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (!line.empty())
            result.FINDINGS.push_back({docfull, 1, 0, 0, true, false, line});
    }
    result.CONSOLE = std::move(run.CONSOLE);
    result.RECORDS = std::move(run.RECORDER.RECORDS);
    LSPADDWARNINGS(&result, settings);
    return result;
}
