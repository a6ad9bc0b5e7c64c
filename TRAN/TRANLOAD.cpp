// TRANLOAD: loading one source through the preprocessor into the text
// segment, with the line index, the include-file names and the procedure starts.
#include "K_PREP.h"
#include "TRAN.h"
#include "TRANRUN.h"

#include "K_COPY.h"

#include <bit>
#include <cstring>

unsigned LCNT = 0;
std::uint16_t PROCSTARTS[MAXPROCSTARTS];
std::uint16_t* PLASTPROC = PROCSTARTS;

namespace {
void DECODELOOKUP(const std::uint8_t* b, LOOKUP* record) {
    record->INCLUDEFILE = static_cast<std::uint16_t>(b[0] | b[1] << 8);
    record->LINENUMBER = static_cast<std::uint16_t>(b[2] | b[3] << 8);
    record->ADDR = static_cast<std::uint16_t>(b[4] | b[5] << 8);
}

void ENCODELOOKUP(const LOOKUP* record, std::uint8_t* b) {
    const std::uint16_t f[3] = {record->INCLUDEFILE, record->LINENUMBER, record->ADDR};
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(b, f, sizeof f); // the fields stand in memory as they are stored
        return;
    }
    for (int i = 0; i < 3; ++i) {
        b[2 * i] = static_cast<std::uint8_t>(f[i] & 0xFF);
        b[2 * i + 1] = static_cast<std::uint8_t>(f[i] >> 8);
    }
}

// A copy of the bytes written through this module to one segment, with the
// handle of that segment: the translator reads every line's index records
// and text back, and the copy spares it the segment search each time.
// Bytes [0, BYTES) equal the segment's.
template <std::size_t SIZE> struct SEGCOPY {
    int HANDLE = -1;
    std::uint32_t BYTES = 0;
    std::uint8_t DATA[SIZE] = {};
};
SEGCOPY<LOOKUPSIZE*(MAXLINES + 2)> INDEX;
SEGCOPY<TEXTSEGBYTES> TEXT;

// Writes bytes to segment `handle` and to its copy.
template <std::size_t SIZE>
void WRITESEG(SEGCOPY<SIZE>& copy, int handle, std::uint32_t offset, const void* bytes,
              std::size_t length) {
    K_SGCOPYTO(handle, offset, bytes, length);
    if (copy.HANDLE != handle) { // another segment: nothing of it is copied yet
        copy.HANDLE = handle;
        copy.BYTES = 0;
    }
    if (offset > copy.BYTES)
        return; // a gap: the copy still ends where it did
    if (length > SIZE - offset) {
        copy.BYTES = offset; // the copy cannot hold these bytes
        return;
    }
    std::memcpy(copy.DATA + offset, bytes, length);
    if (offset + length > copy.BYTES)
        copy.BYTES = static_cast<std::uint32_t>(offset + length);
}

// Where the bytes [offset, offset + length) of segment `handle` can be read:
// in the copy, or else in `buffer` after reading them from the segment.
template <std::size_t SIZE>
const std::uint8_t* READSEG(const SEGCOPY<SIZE>& copy, int handle, std::uint32_t offset,
                            std::uint8_t* buffer, std::size_t length) {
    if (copy.HANDLE == handle && offset <= copy.BYTES && length <= copy.BYTES - offset)
        return copy.DATA + offset;
    K_SGCOPYFR(handle, offset, buffer, length);
    return buffer;
}

void WRITEINDEX(std::uint32_t offset, const std::uint8_t* bytes, std::size_t length) {
    WRITESEG(INDEX, PLI, offset, bytes, length);
}

const std::uint8_t* READINDEX(std::uint32_t offset, std::uint8_t* buffer, std::size_t length) {
    return READSEG(INDEX, PLI, offset, buffer, length);
}
} // namespace

void READLOOKUP(unsigned index, LOOKUP* record) {
    std::uint8_t b[LOOKUPSIZE];
    DECODELOOKUP(READINDEX(LOOKUPSIZE * index, b, LOOKUPSIZE), record);
}

void READLOOKUPPAIR(unsigned index, LOOKUP* here, LOOKUP* next) {
    std::uint8_t b[2 * LOOKUPSIZE];
    const std::uint8_t* p = READINDEX(LOOKUPSIZE * index, b, sizeof b);
    DECODELOOKUP(p, here);
    DECODELOOKUP(p + LOOKUPSIZE, next);
}

void WRITETEXT(std::uint32_t offset, const void* bytes, std::size_t length) {
    WRITESEG(TEXT, PLT, offset, bytes, length);
}

void READTEXT(std::uint32_t offset, void* dest, std::size_t length) {
    auto* d = static_cast<std::uint8_t*>(dest);
    const std::uint8_t* p = READSEG(TEXT, PLT, offset, d, length);
    if (p != d)
        K_COPYBYTES(d, p, length);
}

INCLUDER INCLUDEROF(unsigned file) {
    const auto* p =
        reinterpret_cast<const std::uint8_t*>(PINCLS + file + std::strlen(PINCLS + file) + 1);
    return {static_cast<unsigned>(p[0] | p[1] << 8), static_cast<unsigned>(p[2] | p[3] << 8)};
}

void WRITELOOKUP(unsigned index, const LOOKUP* record) {
    std::uint8_t b[LOOKUPSIZE];
    ENCODELOOKUP(record, b);
    WRITEINDEX(LOOKUPSIZE * index, b, LOOKUPSIZE);
}

namespace {
constexpr unsigned INCLSINITIAL = 2048;
constexpr unsigned INCLSGROWTH = 1024;
constexpr unsigned PREPMODE = 0x122; // replace, text lines, write access

// The ".PRP" copy of the preprocessed text, open only with -P.
struct PREPCOPY {
    char NAME[130];
    K_HANDLE FCB;
};

void TELLPREPCOPY(TRANEVENTKIND kind, const PREPCOPY* prep) {
    TRANEVENT e{};
    e.KIND = kind;
    e.FILE = prep->NAME;
    e.TEXT = "";
    TRANTELL(&e);
}

// Closing the copy; a failure is reported and returned.
int CLOSEPREP(PREPCOPY* prep) {
    if (prep->FCB == nullptr)
        return 0;
    int err = K_CLOSE(prep->FCB);
    prep->FCB = nullptr;
    if (err != 0)
        TELLPREPCOPY(TRANEVENTKIND::PREPCOPYCLOSE, prep);
    return err;
}

// The lines and index records of a load on their way to the text and index
// segments, which take them a block at a time; both are written in order.
struct STAGE {
    std::uint32_t TEXTAT; // text segment offset of TEXT[0]
    unsigned TEXTLEN;     // bytes of whole lines held
    char TEXT[4096];
    unsigned FIRSTLOOKUP; // index of the first record held
    unsigned LOOKUPS;     // records held
    std::uint8_t LOOKUPBYTES[LOOKUPSIZE * 256];
};

// Room that one read of the preprocessor needs: a line of up to 255
// characters and its zero.
constexpr unsigned LINEROOM = 258;

// Writes the lines held to the text segment.
void FLUSHTEXT(STAGE* stage) {
    if (stage->TEXTLEN != 0)
        WRITETEXT(stage->TEXTAT, stage->TEXT, stage->TEXTLEN);
    stage->TEXTAT += stage->TEXTLEN;
    stage->TEXTLEN = 0;
}

// Writes the index records held to the index segment.
void FLUSHLOOKUPS(STAGE* stage) {
    if (stage->LOOKUPS != 0)
        WRITEINDEX(LOOKUPSIZE * stage->FIRSTLOOKUP, stage->LOOKUPBYTES,
                   LOOKUPSIZE * stage->LOOKUPS);
    stage->FIRSTLOOKUP += stage->LOOKUPS;
    stage->LOOKUPS = 0;
}

void FLUSHSTAGE(STAGE* stage) {
    FLUSHTEXT(stage);
    FLUSHLOOKUPS(stage);
}

// Holds the index record of the next line.
void STAGELOOKUP(STAGE* stage, const LOOKUP* record) {
    if (stage->LOOKUPS == sizeof stage->LOOKUPBYTES / LOOKUPSIZE)
        FLUSHLOOKUPS(stage);
    ENCODELOOKUP(record, stage->LOOKUPBYTES + LOOKUPSIZE * stage->LOOKUPS);
    ++stage->LOOKUPS;
}

// A line starts a procedure when, after white space, its first run of letters
// folds to PROC and white space follows that run.
bool ISPROCSTART(const char* line) {
    const char* p = line;
    while (K_ISSPACE(static_cast<unsigned char>(*p))) // as K_SKIPWH does
        ++p;
    // The run is four letters that fold to those of PROC: told letter by
    // letter, so that most lines are told by their first one or two.
    static constexpr char PROC[] = "PROC";
    for (int i = 0; i < 4; ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        if (!K_ISALPHA(c) || K_TOFOLD(c) != K_TOFOLD(PROC[i]))
            return false;
    }
    unsigned char after = static_cast<unsigned char>(p[4]);
    return !K_ISALPHA(after) && K_ISSPACE(after);
}

// The include-file list: each name once, in order of first appearance.
struct INCLUDELIST {
    unsigned INCEND;
    unsigned INCLSCELLSIZE;
    char LASTINCFILE[130];
    unsigned LASTINCADDR;
};

// The offset of `name` in the list, or `end` when it is not there.
unsigned FINDINCLUDE(const INCLUDELIST* list, const char* name) {
    unsigned at = 0;
    while (at < list->INCEND && std::strcmp(PINCLS + at, name) != 0)
        at += static_cast<unsigned>(std::strlen(PINCLS + at)) + 1 + INCLUDERBYTES;
    return at;
}

void PUT16AT(char* at, unsigned value) {
    at[0] = static_cast<char>(value & 0xFF);
    at[1] = static_cast<char>(value >> 8 & 0xFF);
}

// Finds or appends the name of the file `depth` files below the one being
// read (0 that one), its includers first; its offset, or -1 when the list
// cannot grow.
long NOTENAME(INCLUDELIST* list, PPTAB* pprep, unsigned depth) {
    unsigned line = 0;
    const char* name = depth == 0 ? K_PPNAME(pprep) : K_PPINCLUDER(pprep, depth, &line);
    unsigned at = FINDINCLUDE(list, name);
    if (at < list->INCEND)
        return at;
    INCLUDER by = {NOINCLUDER, 0};
    if (K_PPINCLUDER(pprep, depth + 1, &by.LINE) != nullptr) {
        long parent = NOTENAME(list, pprep, depth + 1);
        if (parent < 0)
            return -1;
        by.FILE = static_cast<unsigned>(parent);
    }
    unsigned len = static_cast<unsigned>(std::strlen(name)) + 1;
    at = list->INCEND;
    if (at + len + INCLUDERBYTES > list->INCLSCELLSIZE) {
        char* grown = static_cast<char*>(K_REALLOC(PINCLS, list->INCLSCELLSIZE + INCLSGROWTH));
        if (grown == nullptr)
            return -1;
        PINCLS = grown;
        list->INCLSCELLSIZE += INCLSGROWTH;
    }
    std::memmove(PINCLS + at, name, len);
    PUT16AT(PINCLS + at + len, by.FILE);
    PUT16AT(PINCLS + at + len + 2, by.LINE);
    list->INCEND = at + len + INCLUDERBYTES;
    return at;
}

// Notes the name of the file being read; false when the list cannot grow.
bool NOTEINCLUDE(INCLUDELIST* list, PPTAB* pprep) {
    const char* name = K_PPNAME(pprep);
    if (std::strcmp(name, list->LASTINCFILE) == 0)
        return true;
    long at = NOTENAME(list, pprep, 0);
    if (at < 0)
        return false;
    list->LASTINCADDR = static_cast<unsigned>(at);
    std::strcpy(list->LASTINCFILE, name);
    return true;
}
} // namespace

// Kept out of line: the loading loop is compiled best on its own.
[[gnu::noinline]] int LOADFILE(const char* pinname, const char* ppath, char** ppdefines) {
    PREPCOPY prep = {};
    if (DOPREP) {
        int err = K_FPARSE(".PRP", pinname, prep.NAME, nullptr);
        if (err == 0)
            err = K_OPEN(&prep.FCB, prep.NAME, PREPMODE);
        if (err != 0) {
            prep.FCB = nullptr;
            return err;
        }
    }
    PPTAB* pprep = nullptr;
    int err = K_PPOPEN(&pprep, pinname, ppath, 1, 0, PREPERRFUNC);
    if (err != 0) {
        CLOSEPREP(&prep);
        return err;
    }
    K_PPVEL(pprep, 1);
    if (TRANOBSERVING())
        K_PPNOTES(pprep, TRANPREPNOTE, nullptr);
    K_PPPLACES places;
    const bool placing = TRANPLACING();
    if (placing) {
        TRANPLACESBEGIN();
        K_PPKEEPPLACES(pprep, &places);
    }
    for (char** d = ppdefines; *d != nullptr; ++d)
        K_PPINS(pprep, *d);

    int ret = -10;
    std::uint32_t addr = 0;
    INCLUDELIST list = {0, INCLSINITIAL, {0}, 0};
    PINCLS = static_cast<char*>(K_ALLOC(INCLSINITIAL));
    PLASTPROC = PROCSTARTS;
    LCNT = 0;
    LOOKUP lu = {0, 0, 0};
    bool named = false;  // the include list holds the name of the file read
    unsigned nameno = 0; // and the preprocessor's number for that name
    STAGE stage;
    stage.TEXTAT = 0;
    stage.TEXTLEN = 0;
    stage.FIRSTLOOKUP = 0;
    stage.LOOKUPS = 0;
    while (PINCLS != nullptr && LCNT <= MAXLINES) {
        lu.ADDR = static_cast<std::uint16_t>(addr & 0xFFFF);
        // The line is read where the stage holds it for the text segment.
        if (stage.TEXTLEN + LINEROOM > sizeof stage.TEXT)
            FLUSHTEXT(&stage);
        char* buf = stage.TEXT + stage.TEXTLEN;
        int len = K_PPREAD(pprep, buf, 256);
        if (len == -36) {
            STAGELOOKUP(&stage, &lu);
            FLUSHSTAGE(&stage);
            int err = CLOSEPREP(&prep);
            if (err != 0) { // a failed load leaves nothing for the reports
                K_FREE(PINCLS);
                PINCLS = nullptr;
            }
            return err;
        }
        if (len < 0) {
            ret = len;
            break;
        }
        if (prep.FCB != nullptr) {
            int werr = K_WRITE(prep.FCB, buf, static_cast<unsigned>(len));
            if (werr != 0) {
                TELLPREPCOPY(TRANEVENTKIND::PREPCOPYWRITE, &prep);
                ret = werr;
                break;
            }
        }
        buf[len] = 0;
        unsigned stored = static_cast<unsigned>(len) + 1;
        if (addr + stored > TEXTSEGBYTES)
            break;
        if (PLASTPROC < PROCSTARTS + MAXPROCSTARTS && ISPROCSTART(buf))
            *PLASTPROC++ = static_cast<std::uint16_t>(LCNT);
        stage.TEXTLEN += stored;
        addr += stored;
        lu.LINENUMBER = static_cast<std::uint16_t>(K_PPLINE(pprep));
        if (!named || K_PPNAMENO(pprep) != nameno) {
            if (!NOTEINCLUDE(&list, pprep))
                break;
            named = true;
            nameno = K_PPNAMENO(pprep);
        }
        lu.INCLUDEFILE = static_cast<std::uint16_t>(list.LASTINCADDR);
        STAGELOOKUP(&stage, &lu);
        if (placing)
            TRANPLACESLINE(LCNT, places);
        ++LCNT;
    }
    FLUSHSTAGE(&stage);
    K_FREE(PINCLS);
    PINCLS = nullptr;
    K_PPCLOSE(pprep);
    CLOSEPREP(&prep);
    return ret;
}
