// TRAN: the program's shell: banner, command line, the translator object and
// the two work segments, and the batch over the input files.
#include "TRAN.h"

#include "TRANRUN.h"
#include "TRNOBJ.h"
#include "VELT.h"

#include "K_JOBS.h"

#include <cstring>
#include <iterator>
#include <string>
#include <unordered_set>

void* TRAN = nullptr;
int PLT = -1;
int PLI = -1;
int DOPREP = 0;
int ANERRORSEEN = 0;
char* PINCLS = nullptr;

namespace {
int FILEJOB(const char* data, std::uint32_t length);

const char PROGRAMNAME[] = "ZIRIVEZ";
const char VERSION[] = "1.0";
// Status of a fatal set-up failure: the low byte of -10.
constexpr int FATALSTATUS = 246;
constexpr unsigned NAMEBUFFER = 130;
constexpr unsigned MAXDEFINES = 9;
constexpr unsigned DIRLISTING = 0x31; // directory listing of a pattern

const char* const USAGE[] = {
    "      infile may include wild cards e.g. *.vel",
    "      -ipath specifies include path for preprocessor includes",
    "      -p outputs preprocessed file infile.PRP",
    "      -dXXXX is equivalent to #define XXXX at the start of file ",
    "      -dXXXX=YYYYY  is the same as #define XXXX YYYYY",
    "      (maximum 9 defines)",
};

[[noreturn]] void USAGEEXIT() {
    K_PRINTF("Usage: %s infile [-p] [-ipath] [-dDefine]*", PROGRAMNAME);
    for (const char* line : USAGE)
        K_PRINTF("%s", line);
    K_EXIT(1);
}

[[noreturn]] void FATALSETUP(int failed) {
    K_PRINTF("FATAL ERROR - FAILED %s", TRANSETUPSTEP(failed));
    K_EXIT(FATALSTATUS);
}

// What each part of the session is, as a failed set-up names it.
const char* const SETUPSTEPS[] = {
    "",                                 // SESSIONOPEN
    "TO GET TRANSLATOR OBJECT",         // NOTRANSLATOROBJECT
    "ALLOCATING SPACE FOR LOADED FILE", // NOTEXTSEGMENT
    "ALLOCATING SPACE FOR INDEX",       // NOINDEXSEGMENT
};

int MAKETRANSLATOR() {
    TRAN = K_NEW(TRANOBSERVING() ? CT_TRNOBJOBSERVED : CT_TRNOBJ, 0);
    return TRAN == nullptr ? NOTRANSLATOROBJECT : SESSIONOPEN;
}

int MAKETEXTSEGMENT() {
    PLT = K_SGCREATE("VELTRAN.SEG", 4096, 0);
    return PLT < 0 ? NOTEXTSEGMENT : SESSIONOPEN;
}

int MAKEINDEXSEGMENT() {
    PLI = K_SGCREATE("VELINDX.SEG", 2048, 0);
    return PLI < 0 ? NOINDEXSEGMENT : SESSIONOPEN;
}

void DROPTRANSLATOR() {
    TRANCLOSEUSERLINES();
    K_FREE(PINCLS);
    PINCLS = nullptr;
    if (TRAN != nullptr)
        K_SEND(TRAN, VMDESTROY);
    TRAN = nullptr;
}

// A file that could not be translated fails the run like any reported error.
void FAILEDFILE(int err) {
    ANERRORSEEN |= err;
}

// An event about the file `file` with the error `err` (0 none).
void TELL(TRANEVENTKIND kind, const char* file, int err) {
    TRANEVENT e{};
    e.KIND = kind;
    e.FILE = file;
    e.ERR = err;
    e.TEXT = "";
    TRANTELL(&e);
}

void FATALBATCH(int err, const char* what) {
    TRANEVENT e{};
    e.KIND = TRANEVENTKIND::BADINPUTNAME;
    e.FILE = "";
    e.ERR = err;
    e.TEXT = what;
    TRANTELL(&e);
    FAILEDFILE(err);
}

// The counted form of a full name: length byte, then the zero-terminated name.
void SETCOUNTED(std::uint8_t* counted, const char* name) {
    std::size_t n = std::strlen(name);
    if (n > NAMEBUFFER - 2)
        n = NAMEBUFFER - 2;
    counted[0] = static_cast<std::uint8_t>(n);
    std::memmove(counted + 1, name, n);
    counted[n + 1] = 0;
}
} // namespace

int OPENSESSION() {
    K_INST(&K_FILE, 0);
    int failed = MAKETRANSLATOR();
    if (failed == SESSIONOPEN)
        failed = MAKETEXTSEGMENT();
    if (failed == SESSIONOPEN)
        failed = MAKEINDEXSEGMENT();
    if (failed != SESSIONOPEN)
        CLOSESESSION();
    return failed;
}

void CLOSESESSION() {
    TRANCLOSEUSERLINES();
    K_FREE(PINCLS);
    PINCLS = nullptr;
    if (PLI >= 0) {
        K_SGCLOSE(PLI);
        K_SGDELETE("VELINDX.SEG");
    }
    if (PLT >= 0) {
        K_SGCLOSE(PLT);
        K_SGDELETE("VELTRAN.SEG");
    }
    PLI = PLT = -1;
    if (TRAN != nullptr)
        K_SEND(TRAN, VMDESTROY);
    TRAN = nullptr;
}

int TRANOPENRUN() {
    K_INST(&K_FILE, 0);
    int failed = SESSIONOPEN;
    if (PLT < 0)
        failed = MAKETEXTSEGMENT();
    if (failed == SESSIONOPEN && PLI < 0)
        failed = MAKEINDEXSEGMENT();
    if (failed == SESSIONOPEN && TRAN == nullptr)
        failed = MAKETRANSLATOR();
    return failed;
}

void TRANCLOSERUN() {
    DROPTRANSLATOR();
}

void TRANFORGETHEAP() {
    TRANFORGETUSERLINES();
    TRAN = nullptr;
    PINCLS = nullptr;
}

void TRANCLOSESESSION() {
    CLOSESESSION();
}

const char* TRANSETUPSTEP(int failed) {
    if (failed < 0 || failed >= static_cast<int>(std::size(SETUPSTEPS)))
        return "";
    return SETUPSTEPS[failed];
}

[[noreturn]] void MAIN() {
    K_PRINTF("%s %s (c) the ZIRIVEZ developers", PROGRAMNAME, VERSION);

    char cmdbuf[258];
    if (K_GETCOM(cmdbuf) != 0)
        USAGEEXIT();
    K_SCONF(cmdbuf);

    char* poutfile = nullptr;
    char* pincpath = nullptr;
    char* pinfile = nullptr;
    char* defines[MAXDEFINES + 1] = {};
    K_GETFLGREC argout = {0, 1, &poutfile};
    K_GETFLGREC argpath = {0, 1, &pincpath};
    K_GETFLGREC argdef = {0, MAXDEFINES, defines};
    K_GETFLGREC argin = {0, 1, &pinfile};
    ANERRORSEEN = 0;
    if (K_GETFLG(cmdbuf, "O*,I*,D*,P!", {&argout, &argpath, &argdef, &DOPREP, &argin}) != 0 ||
        argin.ARGC == 0)
        USAGEEXIT();

    if (int failed = OPENSESSION(); failed != SESSIONOPEN)
        FATALSETUP(failed);
    static char empty[] = "";
    if (argpath.ARGC == 0)
        pincpath = empty;
    if (argout.ARGC == 0)
        poutfile = empty;
    defines[argdef.ARGC] = nullptr;

    // A batch's worker, started afresh, runs its files from here.
    K_JOBSERVE(FILEJOB);
    TRANSLATEFILES(pinfile, pincpath, defines);

    CLOSESESSION();
    K_EXIT(ANERRORSEEN & 0xFF);
}

namespace {
// The names a wild-card pattern matched, collected before any is translated
// so that several files can be translated at once: back to back, each ended
// by a zero, with the offset of each in OFFSETS.
struct MATCHES {
    char* NAMES = nullptr;
    std::uint32_t* OFFSETS = nullptr;
    std::uint32_t BYTES = 0;
    std::uint32_t COUNT = 0;
    std::uint32_t NAMEROOM = 0;
    std::uint32_t OFFSETROOM = 0;
};

// The names of a batch met so far. A listing gives every name through
// K_TOUPPER, so two entries that differ only by case (GAME.VEL and game.vel
// on a case-sensitive host) give the same name, and would both write its
// one object file.
using METNAMES = std::unordered_set<std::string>;

// What every file of a batch shares.
struct BATCH {
    const char* PATTERN;
    std::size_t STEM;
    const char* PPATH;
    char** DEFINES;
    const MATCHES* FOUND;
    METNAMES* MET;
};

// Grows a block to hold at least `need` units of `unit` bytes; false when
// the heap has no room (the block is kept as it was).
template <typename T> bool ROOMFOR(T** block, std::uint32_t* room, std::uint32_t need) {
    if (need <= *room)
        return true;
    std::uint32_t grown = *room == 0 ? 64 : *room * 2;
    while (grown < need)
        grown *= 2;
    void* p = *block == nullptr ? K_ALLOC(grown * sizeof(T)) : K_REALLOC(*block, grown * sizeof(T));
    if (p == nullptr)
        return false;
    *block = static_cast<T*>(p);
    *room = grown;
    return true;
}

// Reads the listing to its end into `found`. Returns what ended the reading:
// -36 at the end, another error of the listing, or 0 when the heap had no
// room for the next name (that name is kept in `spare`).
int COLLECTMATCHES(K_HANDLE dir, MATCHES* found, char* spare, std::size_t sparesize) {
    for (;;) {
        int err = K_IOW(dir, K_RQREAD, spare, nullptr);
        if (err != 0)
            return err;
        std::uint32_t length = static_cast<std::uint32_t>(strnlen(spare, sparesize - 1));
        if (!ROOMFOR(&found->NAMES, &found->NAMEROOM, found->BYTES + length + 1) ||
            !ROOMFOR(&found->OFFSETS, &found->OFFSETROOM, found->COUNT + 1))
            return 0;
        std::memcpy(found->NAMES + found->BYTES, spare, length);
        found->NAMES[found->BYTES + length] = 0;
        found->OFFSETS[found->COUNT++] = found->BYTES;
        found->BYTES += length + 1;
    }
}

// The length of the part of a name before its extension.
std::size_t STEMLENGTH(const char* name) {
    const char* dot = std::strrchr(name, '.');
    return dot != nullptr ? static_cast<std::size_t>(dot - name) : std::strlen(name);
}

// The hash of a name's stem, without regard to case.
std::uint32_t STEMHASH(const char* name) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0, n = STEMLENGTH(name); i < n; ++i)
        h = (h ^ K_TOUPPER(static_cast<unsigned char>(name[i]))) * 16777619u;
    return h;
}

bool SAMESTEM(const char* a, const char* b) {
    std::size_t n = STEMLENGTH(a);
    if (STEMLENGTH(b) != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (K_TOUPPER(static_cast<unsigned char>(a[i])) !=
            K_TOUPPER(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Files can be translated side by side only when no two of them share a name
// before the extension: each then reads and writes files no other one writes.
// (False too when the heap has no room for the check.)
bool STEMSDISTINCT(const MATCHES& found) {
    std::uint32_t slots = 1;
    while (slots < 2 * found.COUNT)
        slots *= 2;
    auto* table = static_cast<std::uint32_t*>(K_ALLOC(slots * sizeof(std::uint32_t)));
    if (table == nullptr)
        return false;
    std::memset(table, 0xFF, slots * sizeof(std::uint32_t));
    bool distinct = true;
    for (std::uint32_t i = 0; i < found.COUNT && distinct; ++i) {
        const char* name = found.NAMES + found.OFFSETS[i];
        std::uint32_t at = STEMHASH(name) & (slots - 1);
        for (; table[at] != 0xFFFFFFFFu && distinct; at = (at + 1) & (slots - 1))
            distinct = !SAMESTEM(name, found.NAMES + found.OFFSETS[table[at]]);
        table[at] = i;
    }
    K_FREE(table);
    return distinct;
}

// The full name of a match: the pattern's node, drive and directory
// followed by the match, cut to fit.
void MATCHNAME(const BATCH& batch, const char* match, char* name) {
    std::size_t mlen = strnlen(match, NAMEBUFFER - 1);
    if (batch.STEM + mlen >= NAMEBUFFER)
        mlen = NAMEBUFFER - 1 - batch.STEM;
    std::memcpy(name, batch.PATTERN, batch.STEM);
    std::memcpy(name + batch.STEM, match, mlen);
    name[batch.STEM + mlen] = 0;
}

// One matched file. The first of a name's case twins is the one its name
// opens; each later twin is refused as a load that fails, so that none is
// skipped in silence.
void DOAMATCH(const BATCH& batch, const char* match) {
    char name[NAMEBUFFER];
    std::uint8_t fullinfile[NAMEBUFFER];
    MATCHNAME(batch, match, name);
    if (!batch.MET->insert(match).second) {
        TELL(TRANEVENTKIND::LOADING, name, 0);
        TELL(TRANEVENTKIND::LOADFAILED, name, -38);
        FAILEDFILE(-38);
        K_PRINTF("");
        return;
    }
    SETCOUNTED(fullinfile, name);
    DOAFILE(fullinfile, batch.PPATH, batch.DEFINES);
    K_PRINTF("");
}

// A batch job as data that a worker started afresh can run: the file's full
// name, the include path and the defines, each ended by a zero.
struct JOBSET {
    K_JOB* JOBS = nullptr;
    char* DATA = nullptr;
};

std::uint32_t JOBBYTES(const BATCH& batch, const char* name) {
    std::size_t n = std::strlen(name) + 1 + std::strlen(batch.PPATH) + 1;
    for (char** d = batch.DEFINES; *d != nullptr; ++d)
        n += std::strlen(*d) + 1;
    return static_cast<std::uint32_t>(n);
}

char* PUTFIELD(char* out, const char* text) {
    std::size_t n = std::strlen(text) + 1;
    std::memcpy(out, text, n);
    return out + n;
}

// The jobs of every collected file; false when the heap has no room.
bool MAKEJOBS(const BATCH& batch, JOBSET* set) {
    const MATCHES& found = *batch.FOUND;
    char name[NAMEBUFFER];
    std::uint32_t bytes = 0;
    for (std::uint32_t i = 0; i < found.COUNT; ++i) {
        MATCHNAME(batch, found.NAMES + found.OFFSETS[i], name);
        bytes += JOBBYTES(batch, name);
    }
    set->JOBS = static_cast<K_JOB*>(K_ALLOC(found.COUNT * sizeof(K_JOB)));
    set->DATA = static_cast<char*>(K_ALLOC(bytes));
    if (set->JOBS == nullptr || set->DATA == nullptr)
        return false;
    char* out = set->DATA;
    for (std::uint32_t i = 0; i < found.COUNT; ++i) {
        MATCHNAME(batch, found.NAMES + found.OFFSETS[i], name);
        char* start = out;
        out = PUTFIELD(PUTFIELD(out, name), batch.PPATH);
        for (char** d = batch.DEFINES; *d != nullptr; ++d)
            out = PUTFIELD(out, *d);
        set->JOBS[i] = K_JOB{start, static_cast<std::uint32_t>(out - start)};
    }
    return true;
}

// Runs the collected files side by side; false when they must run one by one.
bool RUNJOBS(const BATCH& batch) {
    JOBSET set;
    bool ran = MAKEJOBS(batch, &set) &&
               K_JOBSRUN(static_cast<int>(batch.FOUND->COUNT), set.JOBS, &ANERRORSEEN) == 0;
    K_FREE(set.JOBS);
    K_FREE(set.DATA);
    return ran;
}

// A batch job: one file from its data; its result is the codes it reported.
int FILEJOB(const char* data, std::uint32_t length) {
    char fields[3 * NAMEBUFFER + 258];
    if (length > sizeof fields || length == 0 || data[length - 1] != 0)
        return 0;
    std::memcpy(fields, data, length);
    char* defines[MAXDEFINES + 1] = {};
    char* ppath = fields + std::strlen(fields) + 1;
    char* end = fields + length;
    unsigned n = 0;
    for (char* d = ppath + std::strlen(ppath) + 1; d < end && n < MAXDEFINES;
         d += std::strlen(d) + 1)
        defines[n++] = d;
    std::uint8_t fullinfile[NAMEBUFFER];
    SETCOUNTED(fullinfile, fields);
    int before = ANERRORSEEN;
    ANERRORSEEN = 0;
    DOAFILE(fullinfile, ppath, defines);
    K_PRINTF("");
    int reported = ANERRORSEEN;
    ANERRORSEEN = before | reported;
    return reported;
}
} // namespace

void TRANSLATEFILES(const char* pinfiles, const char* ppath, char** defines) {
    std::uint8_t fullinfile[NAMEBUFFER];
    K_FPARSEREC inparse;
    char* full = reinterpret_cast<char*>(fullinfile + 1);
    int err = K_FPARSE(pinfiles, ".VEL", full, &inparse);
    if (err != 0) {
        FATALBATCH(err, "parsing input file name");
        return;
    }
    fullinfile[0] = static_cast<std::uint8_t>(std::strlen(full));
    if ((inparse.FLAGS & 1) == 0) {
        DOAFILE(fullinfile, ppath, defines);
        return;
    }

    char pattern[NAMEBUFFER];
    std::strcpy(pattern, full);
    K_HANDLE dir = nullptr;
    err = K_OPEN(&dir, pattern, DIRLISTING);
    if (err != 0) {
        FATALBATCH(err, "opening directory file");
        return;
    }
    // The matches keep the pattern's node, drive and directory.
    MATCHES found;
    METNAMES met;
    BATCH batch{pattern, static_cast<std::size_t>(inparse.SYSTEM + inparse.DEVICE + inparse.PATH),
                ppath,   defines,
                &found,  &met};
    char match[NAMEBUFFER];
    bool more = true; // names are left in the listing
    if (K_JOBSWORKERS(2) >= 2) {
        // Several files at once: every name first, then the files side by
        // side, each file's report shown whole and in the listing's order.
        err = COLLECTMATCHES(dir, &found, match, sizeof match);
        if (found.COUNT < 2 || !STEMSDISTINCT(found) || !RUNJOBS(batch))
            for (std::uint32_t i = 0; i < found.COUNT; ++i)
                DOAMATCH(batch, found.NAMES + found.OFFSETS[i]);
        else // no two of them folded to one name; the rest are checked against them
            for (std::uint32_t i = 0; i < found.COUNT; ++i)
                met.insert(found.NAMES + found.OFFSETS[i]);
        K_FREE(found.NAMES);
        K_FREE(found.OFFSETS);
        more = err == 0;
        if (more) // the heap was full: that name, then the rest one by one
            DOAMATCH(batch, match);
    }
    // One file after another, each name read when the one before is done.
    while (more) {
        err = K_IOW(dir, K_RQREAD, match, nullptr);
        more = err == 0;
        if (more)
            DOAMATCH(batch, match);
    }
    if (err != -36)
        FATALBATCH(err, "getting next file name");
    K_CLOSE(dir);
}

void DOAFILE(const std::uint8_t* pinfilename, const char* ppath, char** defines) {
    const char* inname = reinterpret_cast<const char*>(pinfilename + 1);
    char outfile[NAMEBUFFER];
    int err = K_FPARSE(".VEO", inname, outfile, nullptr);
    if (err != 0) {
        TELL(TRANEVENTKIND::BADOUTPUTNAME, inname, err);
        FAILEDFILE(err);
        return;
    }
    TELL(TRANEVENTKIND::LOADING, inname, 0);
    err = LOADFILE(inname, ppath, defines);
    if (err != 0) {
        TELL(TRANEVENTKIND::LOADFAILED, inname, err);
        FAILEDFILE(err);
        return;
    }
    TRANEVENT loaded{};
    loaded.KIND = TRANEVENTKIND::TRANSLATING;
    loaded.FILE = inname;
    loaded.LOADEDLINE = LCNT;
    loaded.TEXT = "";
    TRANTELL(&loaded);
    TRANSLATE(pinfilename, outfile);
    K_FREE(PINCLS);
    PINCLS = nullptr;
}
