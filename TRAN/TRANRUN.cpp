// TRANRUN: the driver for programs that embed it: settings folded as the
// command line is, the listener of the events and the console's own, one
// run over one file, and the loaded source read back.
#include "TRANRUN.h"

#include "TRAN.h"
#include "VELT.h"

#include <cstring>

namespace {
const TRANLISTENER* LISTENER = &TRANCONSOLE;

void PRINTEVENT(void*, const TRANEVENT& e) {
    char line[K_PRINTF_MAX + 1];
    if (TRANEVENTLINE(e, line, sizeof line))
        K_PUTS(line);
}

bool ISBLANKBYTE(char c) {
    return c == ' ' || c == '\t';
}

// Line `number` (from 1) of the file `name` as the user wrote it, into
// `line` (258 bytes); its length, or -1 when it cannot be read.
int USERLINE(const char* name, unsigned number, char* line) {
    char full[130];
    std::strncpy(full, name, sizeof full - 1);
    full[sizeof full - 1] = 0;
    K_HANDLE h = nullptr;
    if (number == 0 || K_OPEN(&h, full, K_SVOPEN | K_FMTEXT) != 0)
        return -1;
    int len = 0;
    for (unsigned n = 1; n <= number; ++n) {
        len = K_READ(h, line, 256);
        if (len < 0 && len != -43)
            break;
    }
    K_CLOSE(h);
    if (len < 0)
        return -1;
    line[len] = 0;
    return len;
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
    DOPREP = settings.DOPREP;
    ANERRORSEEN = 0;
    TRANSLATEFILES(name, settings.IPATH, const_cast<char**>(settings.DEFINES));
    return ANERRORSEEN;
}

int TRANLOAD(const char* full, const TRANSETTINGS& settings) {
    DOPREP = 0;
    return LOADFILE(full, settings.IPATH, const_cast<char**>(settings.DEFINES));
}

int TRANMODULE(OT_MODARGS* args) {
    BASELINE = 0;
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
    *place = column;
    TRANLINE loaded;
    char user[258];
    int ulen = TRANLOADEDLINE(n, &loaded) ? USERLINE(loaded.FILE, loaded.LINE, user) : -1;
    if (ulen < 0)
        return false;
    std::size_t usize = static_cast<std::size_t>(ulen), lsize = loaded.LENGTH;
    std::size_t i = 0, j = 0;
    bool instring = false;
    while (j < column) {
        if (j >= lsize || i >= usize)
            return true;
        char u = user[i], l = loaded.TEXT[j];
        if (!instring && ISBLANKBYTE(u) && ISBLANKBYTE(l)) {
            while (i < usize && ISBLANKBYTE(user[i]))
                ++i;
            ++j;
            continue;
        }
        if (u != l)
            return true;
        if (u == '"')
            instring = !instring;
        ++i;
        ++j;
    }
    if (j < lsize && (i >= usize || user[i] != loaded.TEXT[j]))
        return true;
    *place = static_cast<unsigned>(i);
    return true;
}
