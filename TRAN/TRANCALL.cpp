// TRANCALL: the conversation with the translator core: the translate call
// with its restarts after errors, the line and application callbacks, and the
// console reports of translator and preprocessor errors.
#include "TRAN.h"
#include "TRNOBJ.h"
#include "VELT.h"

#include <cstring>

unsigned BASELINE = 0;
char* CURRVEO = nullptr;
const TRANREPORTS* TRANREPORTTO = nullptr;

namespace {
// The full input name of the file being translated, for reports that have no
// index record (an error before the core fetched any line).
const char* CURRIN = "";
} // namespace

namespace {
// One error of the translation, to the console or to whoever collects them.
void REPORTERROR(unsigned lineno, int err, unsigned column) {
    if (TRANREPORTTO != nullptr)
        TRANREPORTTO->TRANERR(lineno, err, column);
    else
        REPORTTRANERR(lineno, err);
}
} // namespace

void REPORTTRANERR(unsigned lineno, int err) {
    char errmess[64];
    TRANSLATORERRORTEXT(errmess, err);
    // Translator numbers run from -70 (1) to -95 (26).
    int code = ISTRANSLATORERROR(err) ? EMISSINGQUOTE + 1 - err : err;
    if (lineno == 0) {
        K_PRINTF("Error %s %u: %s", CURRIN, 0, errmess);
    } else {
        LOOKUP record;
        READLOOKUP(lineno - 1, &record);
        K_PRINTF("Error %s %u: %s", PINCLS + record.INCLUDEFILE, record.LINENUMBER, errmess);
    }
    ANERRORSEEN |= code;
}

void TRANSLATE(const std::uint8_t* pinname, char* poutname) {
    CURRIN = reinterpret_cast<const char*>(pinname + 1);
    BASELINE = 0;
    OT_MODARGS args = {0, 0, 0, poutname, pinname};
    CURRVEO = poutname;
    int r = K_SEND(TRAN, 2, &args);
    if (r == 0) {
        K_PRINTF("%s translated ok", CURRIN);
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
            REPORTERROR(args.LINENUMBER, r, args.OFFSET);
            while (p < PLASTPROC && *p < args.LINENUMBER)
                ++p;
        }
        if (p >= PLASTPROC)
            return;
        BASELINE = *p;
        first = false;
        r = K_SEND(TRAN, 2, &args);
        if (r == 0)
            return;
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

int TRAN_OT_FILE_IS_APP(void*, K_ARG, K_ARG, K_ARG) {
    std::size_t n = std::strlen(CURRVEO);
    if (n > 0)
        CURRVEO[n - 1] = 'A';
    return 0;
}

int PREPERRFUNC(int errflag, const char* pmess, int line, const char* fname) {
    if (TRANREPORTTO != nullptr)
        TRANREPORTTO->PREPERR(errflag, pmess, line, fname);
    else
        K_PRINTF("%s %s %u: Preprocessor - %s", errflag ? "Error" : "Warning", fname, line, pmess);
    ANERRORSEEN |= 1;
    return errflag;
}
