// LSPCHECK: the driver's run over one document, its reports caught.
#include "LSPCHECK.h"

#include "K_ALLOC.h"
#include "K_CTYPE.h"
#include "K_FPARSE.h"
#include "K_GETCOM.h"
#include "K_OBJECT.h"
#include "K_OVER.h"
#include "K_PANIC.h"
#include "K_PREP.h"
#include "K_PRINTF.h"
#include "LSPTEXT.h"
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
    std::string MESSAGE;
};

// The run in progress: what the events tell.
struct RUN {
    std::vector<RAWERROR> ERRORS;
    std::vector<LSPFINDING> PREP;   // preprocessor messages, placed already
    std::vector<std::string> WHOLE; // what the driver said of the document as a whole
    bool PREPERROR = false;
    std::vector<std::string> CONSOLE;
    std::string PARTIAL;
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
    RAWERROR r{"", 0, "", e.LOADEDCOLUMN, e.COLUMN, e.PLACED, e.TEXT};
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

bool ISNAMESTART(unsigned char c) {
    return K_ISALPHA(c) || c == '_';
}
bool ISNAMEBYTE(unsigned char c) {
    return K_ISALNUM(c) || c == '_';
}

// The bytes of the token that starts at `at` of a line.
unsigned TOKENLENGTH(const std::string& line, std::size_t at) {
    if (at >= line.size())
        return 0;
    std::size_t i = at;
    auto c = [&](std::size_t k) {
        return k < line.size() ? static_cast<unsigned char>(line[k]) : 0;
    };
    if (ISNAMESTART(c(i))) {
        while (ISNAMEBYTE(c(i)))
            ++i;
        if (c(i) == '$' || c(i) == '%' || c(i) == '&')
            ++i;
        for (int colons = 0; colons < 2 && c(i) == ':'; ++colons)
            ++i;
    } else if (K_ISDIGIT(c(i)) || (c(i) == '.' && K_ISDIGIT(c(i + 1)))) {
        while (K_ISDIGIT(c(i)) || c(i) == '.')
            ++i;
        if ((c(i) == 'E' || c(i) == 'e') &&
            (K_ISDIGIT(c(i + 1)) || ((c(i + 1) == '-' || c(i + 1) == '+') && K_ISDIGIT(c(i + 2)))))
            for (i += 2; K_ISDIGIT(c(i));)
                ++i;
    } else if ((c(i) == '$' || c(i) == '&') && K_ISXDIGIT(c(i + 1))) {
        for (++i; K_ISXDIGIT(c(i));)
            ++i;
    } else if (c(i) == '%' && c(i + 1) != 0) {
        i += 2;
    } else if (c(i) == '"') {
        for (++i; i < line.size(); ++i)
            if (c(i) == '"' && c(++i) != '"')
                break;
    } else if ((c(i) == '<' && (c(i + 1) == '=' || c(i + 1) == '>')) ||
               (c(i) == '>' && c(i + 1) == '=') || (c(i) == '*' && c(i + 1) == '*')) {
        i += 2;
    } else {
        ++i;
    }
    return static_cast<unsigned>(std::min(i, line.size()) - at);
}

bool SAMETEXT(const std::string& a, std::size_t ai, const std::string& b, std::size_t bi,
              unsigned n) {
    if (ai + n > a.size() || bi + n > b.size())
        return false;
    return K_SAMEFOLDED(a.data() + ai, b.data() + bi, n);
}

// Where the user's line and the preprocessed line first differ beyond runs
// of blanks: the start of the macro call (or comment) that changed the line.
std::size_t DIVERGENCE(const std::string& user, const std::string& loaded) {
    std::size_t i = 0, j = 0;
    bool instring = false; // blanks in strings stay as they are
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (i < user.size() && j < loaded.size()) {
        if (!instring && blank(user[i]) && blank(loaded[j])) {
            while (i < user.size() && blank(user[i]))
                ++i;
            ++j;
            continue;
        }
        if (user[i] != loaded[j])
            break;
        if (user[i] == '"')
            instring = !instring;
        ++i;
        ++j;
    }
    // Back to the start of the name the difference lies in.
    while (i > 0 && ISNAMEBYTE(static_cast<unsigned char>(user[i - 1])))
        --i;
    return i;
}

// The range of the macro call that starts at `at`: its name and, when a
// bracket follows, the argument list to the matching bracket.
unsigned CALLLENGTH(const std::string& user, std::size_t at) {
    std::size_t i = at;
    while (i < user.size() && ISNAMEBYTE(static_cast<unsigned char>(user[i])))
        ++i;
    std::size_t name = i;
    while (i < user.size() && (user[i] == ' ' || user[i] == '\t'))
        ++i;
    if (i < user.size() && user[i] == '(') {
        int depth = 0;
        for (; i < user.size(); ++i) {
            depth += user[i] == '(' ? 1 : user[i] == ')' ? -1 : 0;
            if (depth == 0)
                return static_cast<unsigned>(i + 1 - at);
        }
        return static_cast<unsigned>(user.size() - at);
    }
    return static_cast<unsigned>(name - at);
}

// Places a translator error at the token in the line as written.
LSPFINDING PLACE(const RAWERROR& e, const std::string& docfull) {
    LSPFINDING f{e.FULL.empty() ? docfull : e.FULL,
                 e.FULL.empty() ? 1u : e.LINE,
                 0,
                 0,
                 true,
                 false,
                 e.MESSAGE};
    std::vector<std::string> lines;
    if (e.FULL.empty() || !e.PLACED || !LSPREADLINES(e.FULL, &lines) || e.LINE == 0 ||
        e.LINE > lines.size())
        return f;
    const std::string& user = lines[e.LINE - 1];
    unsigned length = TOKENLENGTH(e.LOADED, e.OFFSET);
    unsigned column = e.COLUMN;
    f.WHOLELINE = false;
    if (SAMETEXT(user, column, e.LOADED, e.OFFSET, length) || e.OFFSET >= e.LOADED.size()) {
        f.COLUMN = std::min<unsigned>(column, static_cast<unsigned>(user.size()));
        f.LENGTH = std::min<unsigned>(length, static_cast<unsigned>(user.size()) - f.COLUMN);
        return f;
    }
    // The token came out of a macro: the call stands for it.
    std::size_t at = DIVERGENCE(user, e.LOADED);
    f.COLUMN = static_cast<unsigned>(at);
    f.LENGTH = CALLLENGTH(user, at);
    if (f.LENGTH == 0)
        f.WHOLELINE = true;
    return f;
}

// The name of a full name without its node, drive and directory.
std::string BARENAME(const std::string& full) {
    std::size_t at = full.find_last_of("\\:");
    return at == std::string::npos ? full : full.substr(at + 1);
}

// The line (from 1) of `docfull` whose #include brings in `target`, directly
// or through further includes; 0 when none does.
unsigned INCLUDELINE(const std::string& docfull, const std::string& target,
                     const std::string& mainfull, const std::string& ipath, int depth) {
    std::vector<std::string> lines;
    if (depth > 8 || !LSPREADLINES(docfull, &lines))
        return 0;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::string name;
        bool quoted;
        unsigned a, b;
        if (!LSPINCLUDENAME(lines[n], &name, &quoted, &a, &b))
            continue;
        std::string full = LSPINCLUDETARGET(name, quoted, mainfull, ipath);
        if (full.empty())
            continue;
        if (SAMEFULL(full, target) || INCLUDELINE(full, target, mainfull, ipath, depth + 1) != 0)
            return static_cast<unsigned>(n + 1);
    }
    return 0;
}

// The same report on the include line of the document that leads to it.
void MIRROR(const LSPFINDING& f, const std::string& docfull, const std::string& ipath,
            std::vector<LSPFINDING>* out) {
    if (SAMEFULL(f.FULL, docfull))
        return;
    unsigned line = INCLUDELINE(docfull, f.FULL, docfull, ipath, 0);
    LSPFINDING m{docfull,
                 line == 0 ? 1u : line,
                 0,
                 0,
                 true,
                 f.WARNING,
                 "In " + BARENAME(f.FULL) + " line " + std::to_string(f.LINE) + ": " + f.MESSAGE,
                 true};
    out->push_back(m);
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
    }
    ~CAPTURE() {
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

bool LSPINCLUDENAME(const std::string& line, std::string* name, bool* quoted, unsigned* start,
                    unsigned* end) {
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#')
        return false;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0)
        return false;
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || (line[i] != '"' && line[i] != '<'))
        return false;
    *quoted = line[i] == '"';
    std::size_t close = line.find(*quoted ? '"' : '>', i + 1);
    if (close == std::string::npos)
        return false;
    *name = line.substr(i + 1, close - i - 1);
    *start = static_cast<unsigned>(i);
    *end = static_cast<unsigned>(close + 1);
    return true;
}

std::string LSPINCLUDETARGET(const std::string& name, bool quoted, const std::string& mainfull,
                             const std::string& ipath) {
    std::array<char, 130> out{};
    auto exists = [&](const char* related) {
        if (name.size() >= 128 || K_FPARSE(name.c_str(), related, out.data(), nullptr) != 0)
            return false;
        K_FINFOREC info{};
        return K_FINFO(out.data(), &info) == 0;
    };
    if (quoted && exists(mainfull.c_str()))
        return out.data();
    std::string folded = FOLDED(ipath);
    std::array<char, 130> path{};
    if (folded.size() >= path.size())
        return "";
    K_PPPATH(folded.c_str(), path.data());
    if (exists(path.data()))
        return out.data();
    return "";
}

LSPCHECKED LSPCHECK(const std::string& path, const LSPSETTINGS& settings) {
    LSPCHECKED result{"", {}, {}, false};
    std::string docfull;
    LSPFULLNAME(path, &docfull);
    result.FULL = docfull;
    RUN run;
    {
        CAPTURE capture(&run);
        TRANSLATEONE(FOLDED(path), settings, &result.ENDED);
    }
    if (!run.PARTIAL.empty())
        run.CONSOLE.push_back(run.PARTIAL);
    for (const LSPFINDING& f : run.PREP) {
        result.FINDINGS.push_back(f);
        MIRROR(f, docfull, settings.IPATH, &result.FINDINGS);
    }
    for (const RAWERROR& e : run.ERRORS) {
        LSPFINDING f = PLACE(e, docfull);
        result.FINDINGS.push_back(f);
        MIRROR(f, docfull, settings.IPATH, &result.FINDINGS);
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
    return result;
}
