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

// Where the bytes of each loaded line came from, kept beside the loaded
// lines for the programs that embed the driver (zirivez's own runs keep
// none): the preprocessor's runs of every line back to back, and for each
// line the index of its first run (FIRST[n], and FIRST[n + 1] past its
// last). Both grow in the heap; when either cannot grow, the places of that
// load are given up (LOST) and no column is placed.
struct PLACESTORE {
    bool KEEP = false; // the next load keeps its places
    bool LOST = false;
    K_PPRUN* RUNS = nullptr;
    unsigned COUNT = 0, ROOM = 0;
    std::uint32_t* FIRST = nullptr;
    unsigned LINES = 0, LINEROOM = 0;
};
PLACESTORE PLACES;
unsigned RUNS = 1; // counts the loads: a line kept is good for its own

void FREEPLACES() {
    K_FREE(PLACES.RUNS);
    K_FREE(PLACES.FIRST);
    PLACES.RUNS = nullptr;
    PLACES.FIRST = nullptr;
    PLACES.COUNT = PLACES.ROOM = PLACES.LINES = PLACES.LINEROOM = 0;
}

// Grows the block at *p of *room elements of `size` bytes to hold `need`.
bool GROW(void** p, unsigned* room, unsigned need, std::size_t size) {
    if (need <= *room)
        return true;
    unsigned more = need < 256 ? 256 : need + need / 2;
    void* grown = K_REALLOC(*p, more * size);
    if (grown == nullptr)
        return false;
    *p = grown;
    *room = more;
    return true;
}

// The run of loaded line `n` (from 1) that byte `column` is in, with in
// *end the byte after it; null when the line's places are not known.
const K_PPRUN* RUNAT(unsigned n, unsigned column, unsigned* end) {
    if (PLACES.LOST || n == 0 || n > PLACES.LINES || n > LCNT)
        return nullptr;
    std::uint32_t first = PLACES.FIRST[n - 1], last = PLACES.FIRST[n];
    const K_PPRUN* run = nullptr;
    *end = ~0u;
    for (std::uint32_t k = first; k < last; ++k) {
        if (PLACES.RUNS[k].OUT > column) {
            *end = PLACES.RUNS[k].OUT;
            break;
        }
        run = &PLACES.RUNS[k];
    }
    return run;
}

// The loaded line TRANUSERTOKEN answers with, kept for the line asked last.
struct TOKENLINE {
    unsigned N = 0;
    unsigned RUN = 0; // the load it is of
    bool READ = false;
    TRANLINE LINE;
};
TOKENLINE TOKENLINECACHE;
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
    // Placed, the error is on the physical line its token came from.
    if (event->KIND == TRANEVENTKIND::ERROR && LISTENER->COLUMNS && event->LOADEDLINE != 0)
        event->PLACED =
            TRANUSERPLACE(event->LOADEDLINE, event->LOADEDCOLUMN, &event->LINE, &event->COLUMN);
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
    PLACES.KEEP = TRANOBSERVING() || LISTENER->COLUMNS;
    TRANSLATEFILES(name, settings.IPATH, const_cast<char**>(settings.DEFINES));
    PLACES.KEEP = false;
    return ANERRORSEEN;
}

int TRANLOAD(const char* full, const TRANSETTINGS& settings) {
    ++RUNS;
    DOPREP = 0;
    PLACES.KEEP = true;
    int err = LOADFILE(full, settings.IPATH, const_cast<char**>(settings.DEFINES));
    PLACES.KEEP = false;
    return err;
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

bool TRANUSERPLACE(unsigned n, unsigned column, unsigned* line, unsigned* user) {
    unsigned end = 0;
    const K_PPRUN* run = RUNAT(n, column, &end);
    *user = column;
    if (run == nullptr || run->KIND == K_PPUNKNOWN)
        return false;
    *line = run->LINE;
    *user = run->KIND == K_PPCOPIED ? run->COLUMN + (column - run->OUT) : run->COLUMN;
    return true;
}

bool TRANUSERCOLUMN(unsigned n, unsigned column, unsigned* user) {
    unsigned line = 0;
    return TRANUSERPLACE(n, column, &line, user);
}

bool TRANUSERTOKEN(unsigned n, unsigned column, unsigned length, unsigned* user,
                   const TRANLINE** line) {
    unsigned end = 0;
    const K_PPRUN* run = RUNAT(n, column, &end);
    if (run == nullptr || run->KIND != K_PPCOPIED || column + length > end)
        return false;
    TOKENLINE& cached = TOKENLINECACHE;
    if (cached.N != n || cached.RUN != RUNS) {
        cached.N = n;
        cached.RUN = RUNS;
        cached.READ = TRANLOADEDLINE(n, &cached.LINE);
    }
    if (!cached.READ || column + length > cached.LINE.LENGTH)
        return false;
    cached.LINE.LINE = run->LINE;
    if (line != nullptr)
        *line = &cached.LINE;
    *user = run->COLUMN + (column - run->OUT);
    return true;
}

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
    FREEPLACES();
}

void TRANFORGETUSERLINES() {
    PLACES.RUNS = nullptr;
    PLACES.FIRST = nullptr;
    PLACES.COUNT = PLACES.ROOM = PLACES.LINES = PLACES.LINEROOM = 0;
}

bool TRANPLACING() {
    return PLACES.KEEP;
}

void TRANPLACESBEGIN() {
    PLACES.COUNT = PLACES.LINES = 0;
    PLACES.LOST = false;
}

void TRANPLACESLINE(unsigned n, const K_PPPLACES& places) {
    if (PLACES.LOST)
        return;
    void* first = PLACES.FIRST;
    void* runs = PLACES.RUNS;
    bool grown = GROW(&first, &PLACES.LINEROOM, n + 2, sizeof(std::uint32_t));
    PLACES.FIRST = static_cast<std::uint32_t*>(first);
    grown = grown && GROW(&runs, &PLACES.ROOM, PLACES.COUNT + places.COUNT, sizeof(K_PPRUN));
    PLACES.RUNS = static_cast<K_PPRUN*>(runs);
    if (!grown || n != PLACES.LINES) {
        PLACES.LOST = true;
        FREEPLACES();
        return;
    }
    PLACES.FIRST[n] = PLACES.COUNT;
    for (unsigned k = 0; k < places.COUNT; ++k)
        PLACES.RUNS[PLACES.COUNT++] = places.RUNS[k];
    PLACES.FIRST[n + 1] = PLACES.COUNT;
    PLACES.LINES = n + 1;
}

bool TRANOBSERVING() {
    return OBSERVING.TO != nullptr;
}

void TRANPREPNOTE(void*, const K_PPNOTE& note) {
    OBSERVING.TO->PREP(OBSERVING.TO->CONTEXT, note, LCNT + 1);
}
