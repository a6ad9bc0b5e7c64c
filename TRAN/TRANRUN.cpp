// TRANRUN: the driver for programs that embed it: settings folded as the
// command line is, the listener of the events and the console's own, one
// run over one file, and the loaded source read back.
#include "TRANRUN.h"

#include "TRAN.h"
#include "VELT.h"

#include <cstring>

namespace {
const TRANLISTENER* LISTENER = &TRANCONSOLE;

// The core's observer, which places each note before passing it on.
struct PLACER {
    VELOBSERVER CORE;
    const TRANOBSERVER* TO;
    unsigned ATTEMPT;
};
PLACER OBSERVING = {{nullptr}, nullptr, 0};

void PLACE(VELOBSERVER* self, const VELNOTE& note) {
    auto* placer = reinterpret_cast<PLACER*>(self);
    TRANNOTE n{note, placer->ATTEMPT, note.LINE == 0 ? 0 : note.LINE + BASELINE};
    placer->TO->HEAR(placer->TO->CONTEXT, n);
}

void PRINTEVENT(void*, const TRANEVENT& e) {
    char line[K_PRINTF_MAX + 1];
    if (TRANEVENTLINE(e, line, sizeof line))
        K_PUTS(line);
}

constexpr unsigned NOWHERE = ~0u;

// A loaded line with its user's line and the place of each of its bytes.
struct LINEMAP {
    unsigned N = 0;   // the loaded line, from 1 (0 none)
    unsigned RUN = 0; // the run it is of
    int ULEN = -1;    // the user's line's length, or -1 when it cannot be read
    TRANLINE LOADED;
    char USER[258];
    unsigned PLACE[259];
};
const LINEMAP& MAPOF(unsigned n);
unsigned RUNS = 1; // counts the loads: a map is good for its own
int USERPLACE(unsigned n, unsigned column, unsigned* place, TRANLINE* loaded, char* user);
unsigned PLACEDFROMEND(const TRANLINE& loaded, const char* user, unsigned usize, unsigned column);

bool ISBLANKBYTE(char c) {
    return c == ' ' || c == '\t';
}

// The user's file read last, open where the last line read from it ends:
// the lines of a run are asked for mostly in order, each read once.
struct USERCURSOR {
    char FILE[130];
    K_HANDLE HANDLE;
    unsigned LINE; // lines read so far
    int LENGTH;    // of the last one, or its error
    char TEXT[258];
};
USERCURSOR CURSOR = {{0}, nullptr, 0, -1, {0}};

void CLOSECURSOR() {
    if (CURSOR.HANDLE != nullptr)
        K_CLOSE(CURSOR.HANDLE);
    CURSOR.HANDLE = nullptr;
    CURSOR.FILE[0] = 0;
}

// Line `number` (from 1) of the file `name` as the user wrote it, into
// `line` (258 bytes); its length, or -1 when it cannot be read.
int USERLINE(const char* name, unsigned number, char* line) {
    if (number == 0)
        return -1;
    if (CURSOR.HANDLE == nullptr || std::strcmp(CURSOR.FILE, name) != 0 || number < CURSOR.LINE) {
        CLOSECURSOR();
        std::strncpy(CURSOR.FILE, name, sizeof CURSOR.FILE - 1);
        CURSOR.FILE[sizeof CURSOR.FILE - 1] = 0;
        if (K_OPEN(&CURSOR.HANDLE, CURSOR.FILE, K_SVOPEN | K_FMTEXT) != 0) {
            CURSOR.HANDLE = nullptr;
            CURSOR.FILE[0] = 0;
            return -1;
        }
        CURSOR.LINE = 0;
        CURSOR.LENGTH = -1;
    }
    while (CURSOR.LINE < number) {
        CURSOR.LENGTH = K_READ(CURSOR.HANDLE, CURSOR.TEXT, 256);
        if (CURSOR.LENGTH < 0 && CURSOR.LENGTH != -43) {
            CLOSECURSOR(); // past the end, or the file cannot be read on
            return -1;
        }
        ++CURSOR.LINE;
    }
    if (CURSOR.LENGTH < 0)
        return -1;
    std::memcpy(line, CURSOR.TEXT, static_cast<std::size_t>(CURSOR.LENGTH));
    line[CURSOR.LENGTH] = 0;
    return CURSOR.LENGTH;
}
} // namespace

const TRANLISTENER TRANCONSOLE = {PRINTEVENT, nullptr, false};

bool TRANEVENTLINE(const TRANEVENT& e, char* out, std::size_t size) {
    char text[64];
    switch (e.KIND) {
    case TRANEVENTKIND::BADINPUTNAME:
        K_ERRS(text, e.ERR);
        K_ATOS(out, size, "FATAL ERROR %s - %s", text, e.TEXT);
        return true;
    case TRANEVENTKIND::BADOUTPUTNAME:
        K_ATOS(out, size, "Failed parsing output file name - %d", e.ERR);
        return true;
    case TRANEVENTKIND::LOADING:
        K_ATOS(out, size, "Loading File %s", e.FILE);
        return true;
    case TRANEVENTKIND::LOADFAILED:
        K_ERRS(text, e.ERR);
        K_ATOS(out, size, "Failed to load file - %s", text);
        return true;
    case TRANEVENTKIND::TRANSLATING:
        K_ATOS(out, size, "Translating file");
        return true;
    case TRANEVENTKIND::PROCEDURE:
        return false;
    case TRANEVENTKIND::TRANSLATED:
        K_ATOS(out, size, "%s translated ok", e.FILE);
        return true;
    case TRANEVENTKIND::ERROR:
        K_ATOS(out, size, "Error %s %u: %s", e.FILE, e.LINE, e.TEXT);
        return true;
    case TRANEVENTKIND::PREPMESSAGE:
        K_ATOS(out, size, "%s %s %u: Preprocessor - %s", e.ERR ? "Error" : "Warning", e.FILE,
               e.LINE, e.TEXT);
        return true;
    case TRANEVENTKIND::PREPCOPYWRITE:
        K_ATOS(out, size, "Failed writing to preprocessed file %s", e.FILE);
        return true;
    case TRANEVENTKIND::PREPCOPYCLOSE:
        K_ATOS(out, size, "Failed to close pre-processed file %s", e.FILE);
        return true;
    }
    return false;
}

void TRANLISTEN(const TRANLISTENER* listener) {
    LISTENER = listener != nullptr ? listener : &TRANCONSOLE;
}

void TRANTELL(TRANEVENT* event) {
    if (event->KIND == TRANEVENTKIND::ERROR && LISTENER->COLUMNS && event->LOADEDLINE != 0)
        event->PLACED = TRANUSERCOLUMN(event->LOADEDLINE, event->LOADEDCOLUMN, &event->COLUMN);
    LISTENER->HEAR(LISTENER->CONTEXT, *event);
}

void TRANFOLD(char* dest, const char* text, unsigned room) {
    std::strncpy(dest, text, room - 1);
    dest[room - 1] = 0;
    K_SCONF(dest);
}

void TRANSETTINGSOF(TRANSETTINGS* settings, const char* ipath, const char* const* defines,
                    unsigned count) {
    TRANFOLD(settings->IPATH, ipath, TRANSETTINGBYTES);
    unsigned n = 0;
    for (; n < count && n < TRANMAXDEFINES; ++n) {
        TRANFOLD(settings->DEFINETEXT[n], defines[n], TRANSETTINGBYTES);
        settings->DEFINES[n] = settings->DEFINETEXT[n];
    }
    settings->DEFINES[n] = nullptr;
    settings->DOPREP = 0;
}

int TRANRUNFILE(const char* name, const TRANSETTINGS& settings) {
    ++RUNS;
    DOPREP = settings.DOPREP;
    ANERRORSEEN = 0;
    TRANSLATEFILES(name, settings.IPATH, const_cast<char**>(settings.DEFINES));
    CLOSECURSOR();
    return ANERRORSEEN;
}

int TRANLOAD(const char* full, const TRANSETTINGS& settings) {
    ++RUNS;
    DOPREP = 0;
    return LOADFILE(full, settings.IPATH, const_cast<char**>(settings.DEFINES));
}

int TRANMODULE(OT_MODARGS* args, unsigned from) {
    BASELINE = from;
    TRANSETOBSERVER(TRAN, 0);
    return K_SEND(TRAN, VMMODULE, args);
}

unsigned TRANPROCSTARTS(const std::uint16_t** starts) {
    *starts = PROCSTARTS;
    return static_cast<unsigned>(PLASTPROC - PROCSTARTS);
}

unsigned TRANLOADEDLINES() {
    return LCNT;
}

bool TRANLOADEDLINE(unsigned n, TRANLINE* line) {
    if (n == 0 || n > LCNT || PINCLS == nullptr)
        return false;
    LOOKUP here, next;
    READLOOKUPPAIR(n - 1, &here, &next);
    unsigned len = static_cast<std::uint16_t>(next.ADDR - here.ADDR);
    if (len > sizeof line->TEXT)
        len = sizeof line->TEXT; // a stored line takes at most 256 bytes and its zero
    READTEXT(here.ADDR, line->TEXT, len);
    line->TEXT[len > 0 ? len - 1 : 0] = 0;
    line->LENGTH = static_cast<unsigned>(std::strlen(line->TEXT));
    line->FILE = PINCLS + here.INCLUDEFILE;
    line->LINE = here.LINENUMBER;
    return true;
}

// The preprocessor shortens runs of blanks outside strings; where it
// changed more than that before the token (a comment, a macro), the loaded
// line's column stands.
bool TRANUSERCOLUMN(unsigned n, unsigned column, unsigned* place) {
    TRANLINE loaded;
    char user[258];
    bool read = USERPLACE(n, column, place, &loaded, user) >= 0;
    if (*place == NOWHERE)
        *place = column; // where the lines part, the loaded column stands
    return read;
}

bool TRANUSERTOKEN(unsigned n, unsigned column, unsigned length, unsigned* place,
                   const TRANLINE** line) {
    const LINEMAP& map = MAPOF(n);
    if (map.ULEN < 0 || column + length > map.LOADED.LENGTH)
        return false;
    if (line != nullptr)
        *line = &map.LOADED;
    *place = map.PLACE[column];
    return *place != NOWHERE && *place + length <= static_cast<unsigned>(map.ULEN) &&
           std::memcmp(map.USER + *place, map.LOADED.TEXT + column, length) == 0;
}

namespace {
// Where each byte of a loaded line stands in the user's line, made once for
// the line the tokens of the run are on: walking both lines from their
// starts as the preprocessor shortens runs of blanks outside strings, and
// where a macro or a comment changed the line, from their ends.
LINEMAP LASTMAP;

const LINEMAP& MAPOF(unsigned n) {
    LINEMAP& m = LASTMAP;
    if (m.N == n && m.RUN == RUNS)
        return m;
    m.N = n;
    m.RUN = RUNS;
    m.ULEN = TRANLOADEDLINE(n, &m.LOADED) ? USERLINE(m.LOADED.FILE, m.LOADED.LINE, m.USER) : -1;
    if (m.ULEN < 0)
        return m;
    unsigned usize = static_cast<unsigned>(m.ULEN), lsize = m.LOADED.LENGTH;
    const char* user = m.USER;
    const char* loaded = m.LOADED.TEXT;
    for (unsigned j = 0; j <= lsize; ++j)
        m.PLACE[j] = NOWHERE;
    unsigned i = 0, j = 0;
    bool instring = false;
    for (; j <= lsize; ++j) {
        if (j < lsize && (i >= usize || user[i] != loaded[j]) &&
            !(!instring && i < usize && ISBLANKBYTE(user[i]) && ISBLANKBYTE(loaded[j])))
            break; // the lines part here
        m.PLACE[j] = i;
        if (j == lsize)
            break;
        if (!instring && ISBLANKBYTE(user[i]) && ISBLANKBYTE(loaded[j])) {
            while (i < usize && ISBLANKBYTE(user[i]))
                ++i;
            continue;
        }
        if (user[i] == '"')
            instring = !instring;
        ++i;
    }
    if (j > lsize)
        return m;
    // From the ends, for the bytes after the parting.
    unsigned ui = usize;
    instring = false;
    for (unsigned k = lsize;; --k) {
        if (m.PLACE[k] == NOWHERE)
            m.PLACE[k] = ui;
        if (k == j || ui == 0)
            break;
        char u = user[ui - 1], l = loaded[k - 1];
        if (!instring && ISBLANKBYTE(u) && ISBLANKBYTE(l)) {
            while (ui > 0 && ISBLANKBYTE(user[ui - 1]))
                --ui;
            continue;
        }
        if (u != l)
            break;
        if (u == '"')
            instring = !instring;
        --ui;
    }
    return m;
}

// The byte of the user's line `user` (`usize` bytes) that stands for byte
// `column` of the loaded line, walking both from their ends as the
// preprocessor shortens runs of blanks outside strings; NOWHERE where they
// part before reaching it.
unsigned PLACEDFROMEND(const TRANLINE& loaded, const char* user, unsigned usize, unsigned column) {
    unsigned i = usize, j = loaded.LENGTH;
    bool instring = false;
    while (j > column) {
        if (i == 0)
            return NOWHERE;
        char u = user[i - 1], l = loaded.TEXT[j - 1];
        if (!instring && ISBLANKBYTE(u) && ISBLANKBYTE(l)) {
            while (i > 0 && ISBLANKBYTE(user[i - 1]))
                --i;
            --j;
            continue;
        }
        if (u != l)
            return NOWHERE;
        if (u == '"')
            instring = !instring;
        --i;
        --j;
    }
    return i;
}

// TRANUSERCOLUMN's work, with the loaded line and the user's line left in
// `loaded` and `user`: the user's line's length, or -1. *place is NOWHERE
// where the lines part before the token.
int USERPLACE(unsigned n, unsigned column, unsigned* place, TRANLINE* loadedline, char* user) {
    TRANLINE& loaded = *loadedline;
    *place = column;
    int ulen = TRANLOADEDLINE(n, &loaded) ? USERLINE(loaded.FILE, loaded.LINE, user) : -1;
    if (ulen < 0)
        return -1;
    std::size_t usize = static_cast<std::size_t>(ulen), lsize = loaded.LENGTH;
    std::size_t i = 0, j = 0;
    bool instring = false;
    while (j < column) {
        if (j >= lsize || i >= usize) {
            *place = NOWHERE;
            return ulen;
        }
        char u = user[i], l = loaded.TEXT[j];
        if (!instring && ISBLANKBYTE(u) && ISBLANKBYTE(l)) {
            while (i < usize && ISBLANKBYTE(user[i]))
                ++i;
            ++j;
            continue;
        }
        if (u != l) {
            *place = NOWHERE;
            return ulen;
        }
        if (u == '"')
            instring = !instring;
        ++i;
        ++j;
    }
    if (j < lsize && (i >= usize || user[i] != loaded.TEXT[j])) {
        *place = NOWHERE;
        return ulen;
    }
    *place = static_cast<unsigned>(i);
    return ulen;
}
} // namespace

void TRANOBSERVE(const TRANOBSERVER* observer) {
    OBSERVING.TO = observer;
    OBSERVING.CORE.HEAR = PLACE;
}

// The observer the core of the translator object is to tell, with the
// number of the attempt about to start.
void TRANSETOBSERVER(void* object, unsigned attempt) {
    OBSERVING.ATTEMPT = attempt;
    VELTSTATE* state = &static_cast<PR_TRAN*>(object)->VELT.T;
    state->OBSERVER = OBSERVING.TO != nullptr ? &OBSERVING.CORE : nullptr;
}

void TRANCLOSEUSERLINES() {
    CLOSECURSOR();
}

void TRANFORGETUSERLINES() {
    CURSOR.HANDLE = nullptr;
    CURSOR.FILE[0] = 0;
}

bool TRANOBSERVING() {
    return OBSERVING.TO != nullptr;
}

void TRANPREPNOTE(void*, const K_PPNOTE& note) {
    OBSERVING.TO->PREP(OBSERVING.TO->CONTEXT, note, LCNT + 1);
}
