// TRAN: the program's shell: banner, command line, the translator object and
// the two work segments, and the batch over the input files.
#include "TRAN.h"

#include "TRNOBJ.h"

#include <cstring>

void* TRAN = nullptr;
int PLT = 0;
int PLI = 0;
int DOPREP = 0;
int ANERRORSEEN = 0;
char* PINCLS = nullptr;

namespace {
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

[[noreturn]] void FATALSETUP(const char* what) {
    K_PRINTF("FATAL ERROR - FAILED %s", what);
    K_EXIT(FATALSTATUS);
}

void FATALBATCH(int err, const char* what) {
    char text[64];
    K_ERRS(text, err);
    K_PRINTF("FATAL ERROR %s - %s", text, what);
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

[[noreturn]] void MAIN() {
    K_INST(&K_FILE, 0);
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

    TRAN = K_NEW(CT_TRNOBJ, 0);
    if (TRAN == nullptr)
        FATALSETUP("TO GET TRANSLATOR OBJECT");
    PLT = K_SGCREATE("VELTRAN.SEG", 4096, 0);
    if (PLT < 0) {
        K_SEND(TRAN, 0);
        FATALSETUP("ALLOCATING SPACE FOR LOADED FILE");
    }
    PLI = K_SGCREATE("VELINDX.SEG", 2048, 0);
    if (PLI < 0) {
        K_SEND(TRAN, 0);
        FATALSETUP("ALLOCATING SPACE FOR INDEX");
    }
    static char empty[] = "";
    if (argpath.ARGC == 0)
        pincpath = empty;
    if (argout.ARGC == 0)
        poutfile = empty;
    defines[argdef.ARGC] = nullptr;

    TRANSLATEFILES(pinfile, pincpath, defines);

    K_SGCLOSE(PLI);
    K_SGDELETE("VELINDX.SEG");
    K_SGCLOSE(PLT);
    K_SGDELETE("VELTRAN.SEG");
    K_SEND(TRAN, 0);
    K_EXIT(ANERRORSEEN & 0xFF);
}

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
    const std::size_t stem = inparse.SYSTEM + inparse.DEVICE + inparse.PATH;
    for (;;) {
        char match[NAMEBUFFER];
        err = K_IOW(dir, K_RQREAD, match, nullptr);
        if (err == -36)
            break;
        if (err != 0) {
            FATALBATCH(err, "getting next file name");
            break;
        }
        char name[NAMEBUFFER];
        std::size_t mlen = strnlen(match, sizeof match - 1);
        if (stem + mlen >= sizeof name)
            mlen = sizeof name - 1 - stem;
        std::memcpy(name, pattern, stem);
        std::memcpy(name + stem, match, mlen);
        name[stem + mlen] = 0;
        SETCOUNTED(fullinfile, name);
        DOAFILE(fullinfile, ppath, defines);
        K_PRINTF("");
    }
    K_CLOSE(dir);
}

void DOAFILE(const std::uint8_t* pinfilename, const char* ppath, char** defines) {
    const char* inname = reinterpret_cast<const char*>(pinfilename + 1);
    char outfile[NAMEBUFFER];
    int err = K_FPARSE(".VEO", inname, outfile, nullptr);
    if (err != 0) {
        K_PRINTF("Failed parsing output file name - %d", err);
        return;
    }
    K_PRINTF("Loading File %s", inname);
    err = LOADFILE(inname, ppath, defines);
    if (err != 0) {
        char text[64];
        K_ERRS(text, err);
        K_PRINTF("Failed to load file - %s", text);
        return;
    }
    K_PRINTF("Translating file");
    TRANSLATE(pinfilename, outfile);
    K_FREE(PINCLS);
    PINCLS = nullptr;
}
