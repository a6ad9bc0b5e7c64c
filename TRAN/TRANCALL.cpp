// TRANCALL: the conversation with the translator core: the translate call
// with its restarts after errors, the line and application callbacks, and the
// console reports of translator and preprocessor errors.
#include "TRAN.h"
#include "TRANRUN.h"
#include "TRNOBJ.h"
#include "VELOBS.h"
#include "VELT.h"

#include <cstring>

unsigned BASELINE = 0;
char* CURRVEO = nullptr;

namespace {
// The full input name of the file being translated, for reports that have no
// index record (an error before the core fetched any line).
const char* CURRIN = "";
} // namespace

namespace {
// The files that include `file` (an offset in PINCLS), nearest first, as
// their first inclusion brought it in.
void CHAINOF(unsigned file, TRANEVENT* e) {
    e->CHAINLENGTH = 0;
    for (unsigned at = file; e->CHAINLENGTH < TRANMAXCHAIN;) {
        INCLUDER by = INCLUDEROF(at);
        if (by.FILE == NOINCLUDER)
            return;
        e->CHAIN[e->CHAINLENGTH++] = {PINCLS + by.FILE, by.LINE};
        at = by.FILE;
    }
}

// One error of the translation: `lineno` the loaded line (from 1, 0 when
// none was read), `column` the token's byte in it.
void REPORTERROR(unsigned lineno, int err, unsigned column) {
    char errmess[64];
    TRANSLATORERRORTEXT(errmess, err);
    TRANEVENT e{};
    e.KIND = TRANEVENTKIND::ERROR;
    e.ERR = err;
    e.TEXT = errmess;
    e.LOADEDCOLUMN = e.COLUMN = column;
    if (lineno == 0) {
        e.FILE = CURRIN;
    } else {
        LOOKUP record;
        READLOOKUP(lineno - 1, &record);
        e.FILE = PINCLS + record.INCLUDEFILE;
        e.LINE = record.LINENUMBER;
        e.LOADEDLINE = lineno;
        CHAINOF(record.INCLUDEFILE, &e);
    }
    TRANTELL(&e);
    // Translator numbers run from -70 (1) to -95 (26).
    ANERRORSEEN |= ISTRANSLATORERROR(err) ? EMISSINGQUOTE + 1 - err : err;
}

// For an observer, the rest of the procedure that an error stopped on
// loaded line `line` (from 1) is read by the lexer alone.
void READREST(unsigned line) {
    if (!TRANOBSERVING())
        return;
    unsigned baseline = BASELINE;
    BASELINE = line;
    OT_MODARGS rest = {3, 0, 0, nullptr, nullptr};
    K_SEND(TRAN, 2, &rest);
    BASELINE = baseline;
}

void TELLPROCEDURE(unsigned start, int err) {
    TRANEVENT e{};
    e.KIND = TRANEVENTKIND::PROCEDURE;
    e.LOADEDLINE = start + 1;
    e.ERR = err;
    e.FILE = "";
    e.TEXT = "";
    TRANTELL(&e);
}

// The procedures whose PROC lines lie in [from, to) of the loaded lines
// were read to their ends, but the last one when `stopped`: that one is
// left to the caller, and its start returned (NOPROCEDURE when none).
constexpr unsigned NOPROCEDURE = ~0u;
unsigned TELLPROCEDURES(unsigned from, unsigned to, bool stopped) {
    unsigned last = NOPROCEDURE;
    for (const std::uint16_t* p = PROCSTARTS; p < PLASTPROC; ++p) {
        if (*p < from || *p >= to)
            continue;
        if (last != NOPROCEDURE)
            TELLPROCEDURE(last, 0);
        last = *p;
    }
    if (!stopped && last != NOPROCEDURE)
        TELLPROCEDURE(last, 0);
    return last;
}
} // namespace

void REPORTTRANERR(unsigned lineno, int err) {
    REPORTERROR(lineno, err, 0);
}

void TRANSLATE(const std::uint8_t* pinname, char* poutname) {
    CURRIN = reinterpret_cast<const char*>(pinname + 1);
    BASELINE = 0;
    OT_MODARGS args = {0, 0, 0, poutname, pinname};
    CURRVEO = poutname;
    unsigned attempt = 0;
    TRANSETOBSERVER(TRAN, attempt);
    int r = K_SEND(TRAN, VMMODULE, &args);
    if (r == 0) {
        TELLPROCEDURES(0, LCNT, false);
        TRANEVENT e{};
        e.KIND = TRANEVENTKIND::TRANSLATED;
        e.FILE = CURRIN;
        e.TEXT = "";
        TRANTELL(&e);
        return;
    }
    args.MODE = 2;
    const std::uint16_t* p = PROCSTARTS;
    bool first = true;
    for (;;) {
        if (args.LINENUMBER == 0) {
            // No line of this attempt was read: the report names the input
            // file, and the next attempt starts at a later procedure start
            // (the first one when nothing has been checked yet).
            REPORTERROR(0, r, args.OFFSET);
            if (!first)
                while (p < PLASTPROC && *p <= BASELINE)
                    ++p;
        } else {
            args.LINENUMBER += BASELINE;
            unsigned stopped = TELLPROCEDURES(BASELINE, args.LINENUMBER, true);
            REPORTERROR(args.LINENUMBER, r, args.OFFSET);
            if (stopped != NOPROCEDURE)
                TELLPROCEDURE(stopped, r);
            READREST(args.LINENUMBER);
            while (p < PLASTPROC && *p < args.LINENUMBER)
                ++p;
        }
        if (p >= PLASTPROC)
            return;
        BASELINE = *p;
        first = false;
        TRANSETOBSERVER(TRAN, ++attempt);
        r = K_SEND(TRAN, VMMODULE, &args);
        if (r == 0) {
            TELLPROCEDURES(BASELINE, LCNT, false);
            return;
        }
    }
}

int TRAN_OT_GETLINE(void*, K_ARG pbuf, K_ARG linenumber, K_ARG) {
    unsigned i = (static_cast<unsigned>(linenumber) + BASELINE) & 0xFFFF;
    if (i >= LCNT)
        return -36;
    // The line runs from its own text address to the next line's.
    LOOKUP here, next;
    READLOOKUPPAIR(i, &here, &next);
    unsigned len = static_cast<std::uint16_t>(next.ADDR - here.ADDR);
    if (len > 258)
        len = 258; // a stored line takes at most 256 bytes
    auto* dest = K_FROMARG<char*>(pbuf);
    READTEXT(here.ADDR, dest, len);
    dest[len - 1] = 0;
    return 0;
}

int TRAN_OT_GETLINEOBSERVED(void* self, K_ARG pbuf, K_ARG linenumber, K_ARG unused) {
    int r = TRAN_OT_GETLINE(self, pbuf, linenumber, unused);
    if (r == 0)
        VELNOTELINE();
    return r;
}

int TRAN_OT_FILE_IS_APP(void*, K_ARG, K_ARG, K_ARG) {
    std::size_t n = std::strlen(CURRVEO);
    if (n > 0)
        CURRVEO[n - 1] = 'A';
    return 0;
}

int PREPERRFUNC(int errflag, const char* pmess, int line, const char* fname) {
    TRANEVENT e{};
    e.KIND = TRANEVENTKIND::PREPMESSAGE;
    e.FILE = fname;
    e.LINE = static_cast<unsigned>(line);
    e.ERR = errflag != 0;
    e.TEXT = pmess;
    TRANTELL(&e);
    ANERRORSEEN |= 1;
    return errflag;
}
