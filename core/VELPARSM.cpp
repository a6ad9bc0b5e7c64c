// VELPARSM: the module walk, the two passes over each procedure, the
// statement list, and the parts of the object file that frame the procedure
// records: header, source name, application section, module block and
// procedure table.
#include "VELFILE.h"
#include "VELOBS.h"
#include "VELQCODE.h"
#include "VELT.h"

#include <array>
#include <cstring>
#include <utility>

namespace {

// One entry of PROCCELL: counted name (at most 8 characters), file offset of
// the record (4 bytes), 0-based line of PROC (2 bytes); the rest unused.
constexpr unsigned PROCENTRYSIZE = 16;
void PUT32(std::uint8_t* at, std::uint32_t v) {
    PUT16(at, v & 0xFFFF);
    PUT16(at + 2, v >> 16);
}

void WRITEFILEWORD(unsigned v) {
    std::uint8_t w[2];
    PUT16(w, v);
    WRITETOOUTPUTFILE(w, 2);
}

// --------------------------------------------------- application section
// The record that ENDA writes: application file name, path, type.
constexpr unsigned MAXEXT = 3, MAXPATH = 19;
// Icons are copied in pieces of this size and must stay below ICONLIMIT.
constexpr unsigned ICONPIECE = 512;
constexpr std::uint32_t ICONLIMIT = 32768;
// The name against which EXT and PATH are checked as file names.
constexpr const char* CHECKNAME = "VEL.PIC";
constexpr std::uint8_t FPWILDCARD = 0x01;

struct APPSECTION {
    std::array<std::uint8_t, APPRECORDSIZE> RECORD; // name 14, path 20, type 2
    unsigned NAMELEN;                               // characters before the full stop
    unsigned SEEN;                                  // one bit per keyword
    bool ICONWRITTEN;
};

// The string constant in TOKEN as a NUL-terminated text, upper-cased when asked.
std::array<char, 257> CONSTANTTEXT(bool upper) {
    std::array<char, 257> text{};
    unsigned n = T->TOKEN.VALUE.STRING[0];
    for (unsigned i = 0; i < n; ++i) {
        int c = T->TOKEN.VALUE.STRING[1 + i];
        text[i] = static_cast<char>(upper ? KCHARTOUPPERCHAR(c) & 0xFF : c);
    }
    return text;
}

void EXPECTSTRINGCONSTANT() {
    if (LEX() != TKCONSTANT || T->TOKEN.TOKENTYPE != TYSTRING)
        SYNTAXERROR();
}

// Raises the error of a name the file-name parser refuses, or -38 for wild cards.
void CHECKFILENAME(const char* name, const char* related, char* result) {
    K_FPARSEREC rec{};
    int r = KFILPARSE(name, related, result, &rec);
    if (r < 0)
        KLIBLEAVE(r);
    if (rec.FLAGS & FPWILDCARD)
        KLIBLEAVE(-38);
}

void CHECKAPPFIELD(const char* text) {
    std::array<char, 130> result{};
    CHECKFILENAME(text, CHECKNAME, result.data());
}

// APP name
void APPNAME(APPSECTION* app) {
    if (LEX() != TKNAME || T->TOKEN.TOKENTYPE != TYFLOAT)
        SYNTAXERROR();
    unsigned n = KSTRINGLENGTH(reinterpret_cast<const char*>(T->TOKEN.VALUE.STRING));
    std::memcpy(app->RECORD.data(), T->PTOKENSTART, n); // as written, not folded
    app->RECORD[n] = '.';
    app->NAMELEN = n;
}

// TYPE n
void APPTYPE(APPSECTION* app) {
    if (LEX() != TKCONSTANT || T->TOKEN.TOKENTYPE != TYINT)
        SYNTAXERROR();
    PUT16(app->RECORD.data() + APPNAMESIZE + APPPATHSIZE,
          static_cast<std::uint16_t>(T->TOKEN.VALUE.WORDVAL));
}

void PLACEEXT(APPSECTION* app, const char* ext) {
    std::uint8_t* at = app->RECORD.data() + app->NAMELEN + 1;
    std::memset(at, 0, APPNAMESIZE - app->NAMELEN - 1);
    std::memcpy(at, ext, std::strlen(ext));
}

// EXT "ext"
void APPEXT(APPSECTION* app) {
    EXPECTSTRINGCONSTANT();
    if (T->TOKEN.VALUE.STRING[0] > MAXEXT)
        KLIBLEAVE(ESTRINGTOOLONG);
    PLACEEXT(app, CONSTANTTEXT(true).data());
    CHECKAPPFIELD(reinterpret_cast<const char*>(app->RECORD.data()));
}

// PATH "path"
void APPPATH(APPSECTION* app) {
    EXPECTSTRINGCONSTANT();
    unsigned n = T->TOKEN.VALUE.STRING[0];
    if (n > MAXPATH)
        KLIBLEAVE(ESTRINGTOOLONG);
    auto path = CONSTANTTEXT(true);
    if (n == 0 || path[n - 1] != '\\') {
        if (n == MAXPATH)
            KLIBLEAVE(ESTRINGTOOLONG);
        path[n++] = '\\';
    }
    std::uint8_t* at = app->RECORD.data() + APPNAMESIZE;
    std::memset(at, 0, APPPATHSIZE);
    std::memcpy(at, path.data(), n);
    CHECKAPPFIELD(path.data());
}

// The name the icon is completed against: the output name with ".PIC" for
// its extension.
std::array<char, 130> ICONRELATEDNAME() {
    std::array<char, 130> related{};
    const char* out = T->TRANENVBUFFER;
    std::size_t n = std::strlen(out), cut = n;
    for (std::size_t i = n; i-- > 0;) {
        if (out[i] == '.') {
            cut = i;
            break;
        }
        if (out[i] == '\\' || out[i] == '/' || out[i] == ':')
            break;
    }
    if (cut > related.size() - 5)
        cut = related.size() - 5;
    std::memcpy(related.data(), out, cut);
    std::memcpy(related.data() + cut, ".PIC", 5);
    return related;
}

// Copies `size` bytes of the open icon file into the object file through a
// write buffer (released by the method's exit if the copy is abandoned).
int COPYICON(K_HANDLE icon, std::uint32_t size) {
    std::uint8_t* buffer = GETNBYTESFORWRITING(ICONPIECE);
    while (size != 0) {
        unsigned piece = size < ICONPIECE ? size : ICONPIECE;
        int r = KIOREAD(icon, buffer, piece);
        if (r < 0)
            KLIBLEAVE(r);
        if (static_cast<unsigned>(r) != piece)
            KLIBLEAVE(-36); // the file ended before its size
        WRITETOOUTPUTFILE(buffer, piece);
        size -= piece;
    }
    RELEASEWRITEBUFFER(T->WRITECELLS.PREV);
    return 0;
}

// ICON "file"
void APPICON(APPSECTION* app) {
    EXPECTSTRINGCONSTANT();
    auto related = ICONRELATEDNAME();
    char* name = T->TRANENVBUFFER + 128;
    CHECKFILENAME(CONSTANTTEXT(false).data(), related.data(), name);
    K_FINFOREC info{};
    int r = KFILSTATUSGET(name, &info);
    if (r < 0)
        KLIBLEAVE(r);
    if (info.SIZE >= ICONLIMIT)
        KLIBLEAVE(EDATATOOLARGE);
    WRITEFILEWORD(info.SIZE);
    K_HANDLE icon = nullptr;
    r = KIOOPEN(&icon, name, K_SVOPEN | K_FMBYTE);
    if (r < 0)
        KLIBLEAVE(r);
    std::uint32_t size = info.SIZE;
    r = KLIBENTER([icon, size] { return COPYICON(icon, size); });
    KIOCLOSE(icon); // closed on every way out of the copy
    if (r < 0)
        KLIBLEAVE(r);
    app->ICONWRITTEN = true;
}

// ENDA
void APPEND(APPSECTION* app) {
    if (!app->ICONWRITTEN)
        WRITEFILEWORD(0);
    if (!(app->SEEN & (1u << (KWEXT - KWENDA))))
        PLACEEXT(app, "VEB");
    if (!(app->SEEN & (1u << (KWPATH - KWENDA))))
        std::memcpy(app->RECORD.data() + APPNAMESIZE, "\\VED\\", 5);
    WRITEFILEWORD(APPRECORDSIZE);
    WRITETOOUTPUTFILE(app->RECORD.data(), APPRECORDSIZE);
}

// APP name ... ENDA, its keywords in any order, each at most once
void PARSEAPPSECTION() {
    APPSECTION app{};
    int t = LEX();
    for (;;) {
        if (t < KWENDA || t > KWAPP || (app.SEEN & (1u << (t - KWENDA))))
            SYNTAXERROR();
        app.SEEN |= 1u << (t - KWENDA);
        switch (t) {
        case KWAPP:
            APPNAME(&app);
            break;
        case KWTYPE:
            APPTYPE(&app);
            break;
        case KWICON:
            APPICON(&app);
            break;
        case KWEXT:
            APPEXT(&app);
            break;
        case KWPATH:
            APPPATH(&app);
            break;
        default:
            APPEND(&app);
            return; // what follows ENDA is the module's
        }
        CHECKENDOFSTATEMENT();
        t = SKIPBLANKLINES();
    }
}

// ------------------------------------------------------------ file frame
void WRITEFILEHEADER(const std::uint8_t* sourceinfo) {
    std::uint8_t header[OBJECTFILEHEADERSIZE] = {};
    std::memcpy(header, OBJECTFILEMAGIC, sizeof OBJECTFILEMAGIC);
    PUT16(header + sizeof OBJECTFILEMAGIC, OBJECTFILEVERSION);
    WRITETOOUTPUTFILE(header, OBJECTFILEHEADERSIZE);
    static const std::uint8_t noname = 0;
    if (sourceinfo == nullptr)
        sourceinfo = &noname;
    WRITETOOUTPUTFILE(sourceinfo, 1u + sourceinfo[0]);
}

void WRITEPROCEDURETABLE(std::uint32_t moduleblock) {
    std::uint32_t table = T->POSNINFILE;
    const std::uint8_t* entry = T->PROCCELL.BASE;
    for (; entry != T->PROCCELL.POS; entry += PROCENTRYSIZE)
        WRITETOOUTPUTFILE(entry, entry[0] + 7u);
    WRITEFILEWORD(0);
    std::uint8_t block[MODULEBLOCKSIZE];
    PUT32(block, T->POSNINFILE);
    PUT16(block + 4, MODULEMARK);
    PUT16(block + 6, MODULEMARK);
    PUT32(block + 8, table);
    PATCHOUTPUTFILE(moduleblock, block, MODULEBLOCKSIZE);
}

// The header in front of a procedure's QCode: sizes, parameter types and the
// tables; every symbol receives its final offset on the way.
void BUILDPROCEDUREHEADER(unsigned qcodelength) {
    unsigned g = static_cast<unsigned>(T->GLOBALTABLESIZE);
    unsigned p = static_cast<unsigned>(T->PROCEDURETABLESIZE);
    unsigned i = static_cast<unsigned>(T->SIZEOFINDIRECTIONS);
    WRITEWORD(0); // H, stored at the end
    WRITEWORD(static_cast<int>(T->DATASIZE));
    WRITEWORD(static_cast<int>(qcodelength));
    WRITEWORD(static_cast<int>(T->MAXSTACKSIZE));
    WRITEABYTE(T->NUMBEROFARGUMENTS);
    unsigned a = DOFIXUPS(SYPARAMETER, 18 + g + p);
    WRITEWORD(static_cast<int>(g));
    unsigned d = DOFIXUPS(SYGLOBAL, 18 + g + p + i);
    WRITEWORD(static_cast<int>(p));
    DOFIXUPS(SYPROCEDURE, 18 + g);
    DOFIXUPS(SYEXTERNAL, a);
    WRITEABYTE(0);
    DOFIXUPS(SYLOCAL, d);
    DOFIXUPS(FIXSTRINGS, 0);
    WRITEWORD(0);
    DOFIXUPS(FIXARRAYS, 0);
    WRITEWORD(0);
    DOFIXUPS(SYLABEL, QCODEPOSITION());
    if (T->WRITEENABLED)
        PUT16(T->QCODECELL.BASE, QCODEPOSITION() - 2);
}

// The header and the first pass's draft, patched, stand for the second
// pass when together they fit a cell: written whole (or only counted).
bool WRITEFROMDRAFT(unsigned q) {
    unsigned h = QCODEPOSITION();
    if (h + q > MAXCELLBYTES)
        return false; // the second pass raises -10 where the cell overflows
    if (!T->WRITINGALLOWED) {
        WRITETOOUTPUTFILE(T->QCODECELL.BASE, h + q);
        return true;
    }
    PATCHDRAFT(T->DRAFTCELL.BASE);
    WRITETOOUTPUTFILE(T->QCODECELL.BASE, h);
    WRITETOOUTPUTFILE(T->DRAFTCELL.BASE, q);
    return true;
}

// Whether the PROC statement about to be read is the first text on its line:
// the second pass reads that line again from its start, so a draft of the
// first pass stands for it only then.
bool PROCSTARTSITSLINE() {
    for (const std::uint8_t* p = T->CURRENTLINE; p != T->PB; ++p)
        if (!KCHARISSPACE(*p))
            return false;
    return true;
}

// Both passes over the procedure whose PROC statement comes next, and its
// record written whole. The second pass is left out when the first pass's
// draft serves for it.
void TRANSLATEPROCEDURE() {
    unsigned procline = T->LINENUMBER - 1;
    INITIALISECELLSFORFIRSTPASS();
    T->WRITEENABLED = 0;
    T->SIZEOFINDIRECTIONS = 0;
    T->NUMBEROFARGUMENTS = 0;
    T->MAXSTACKSIZE = 0;
    T->DATASIZE = FRAMESTART;
    if (PROCSTARTSITSLINE())
        STARTDRAFT();
    DOPROCEDUREPASS(0);
    bool drafted = FINISHDRAFT();
    T->WRITEENABLED = T->WRITINGALLOWED;
    unsigned q = QCODEPOSITION();
    if (drafted && T->WRITINGALLOWED)
        std::swap(T->QCODECELL, T->DRAFTCELL); // the draft stays; the header takes the other cell
    RESETCELL(&T->STACKCELL, 0);
    RESETCELL(&T->QCODECELL, 0);
    BUILDPROCEDUREHEADER(q);
    if (drafted && WRITEFROMDRAFT(q))
        return;
    T->LINENUMBER = procline;
    T->NEWLINENEEDED = 1;
    DOPROCEDUREPASS(1);
    WRITETOOUTPUTFILE(T->QCODECELL.BASE, QCODEPOSITION());
}

bool ISSTRUCTURECLOSER(int t) {
    return t >= KWENDIF && t <= KWUNTIL;
}

} // namespace

// ------------------------------------------------------------------ module
int PARSEVELMODULE(const std::uint8_t* sourceinfo) {
    WRITEFILEHEADER(sourceinfo);
    if (T->PROCEDURETYPE != 0)
        PARSEAPPSECTION();
    std::uint32_t moduleblock = T->POSNINFILE;
    std::uint8_t at[2];
    PUT16(at, moduleblock & 0xFFFF);
    PATCHOUTPUTFILE(MODULEBLOCKOFFSETAT, at, 2);
    SEEKOUTPUTFILE(moduleblock);
    const std::uint8_t placeholder[MODULEBLOCKSIZE] = {};
    WRITETOOUTPUTFILE(placeholder, MODULEBLOCKSIZE);
    for (;;) {
        int t = SKIPBLANKLINES();
        if (t == TKEOF)
            break;
        UNLEX();
        TRANSLATEPROCEDURE();
    }
    if (T->PROCCELL.POS == T->PROCCELL.BASE)
        SYNTAXERROR(); // a module holds at least one procedure
    if (T->WRITINGALLOWED)
        WRITEPROCEDURETABLE(moduleblock);
    return 0;
}

// PROC name:[(parameters)] ... ENDP
int DOPROCEDUREPASS(int pass) {
    T->PASS = pass;
    T->PREVIOUSSTATEMENT = 0;
    T->CURRENTBRANCH = 0;
    if (LEX() != KWPROC || LEX() != TKPROC)
        SYNTAXERROR();
    if (T->OBSERVER != nullptr)
        VELNOTETOKEN(VELNOTEKIND::PROCEDURE);
    if (pass == 0)
        INSERTPROCEDURENAME();
    T->PROCEDURETYPE = T->TOKEN.TOKENTYPE;
    if (NEXTISOPENBRACKET())
        PARSEDECLARATIONLIST(SYPARAMETER, OPCLOSE);
    CHECKENDOFSTATEMENT();
    int t;
    while ((t = SKIPBLANKLINES()) == KWGLOBAL || t == KWLOCAL)
        PARSEDECLARATIONLIST(t, TKEOS);
    UNLEX();
    t = PARSESTATEMENTLIST();
    if (t == KWENDP) {
        CHECKENDOFSTATEMENT();
        if (!T->NEWLINENEEDED)
            SYNTAXERROR(); // ENDP ends its line: no statement follows on it
        if (T->PREVIOUSSTATEMENT != static_cast<unsigned>(KWRETURN))
            WRITEABYTE(QC::RETZERO + T->PROCEDURETYPE); // the implicit return
        if (T->OBSERVER != nullptr)
            VELNOTESYMBOLS();
        return 0;
    }
    if (ISSTRUCTURECLOSER(t))
        KLIBLEAVE(ESTRUCTURE);
    SYNTAXERROR();
}

int ENTERPROCPASS() {
    return DOPROCEDUREPASS(0);
}

// Statements until a structure word that is no statement; returns that word.
int PARSESTATEMENTLIST() {
    for (;;) {
        int t = LEX();
        if (t == TKLABEL) {
            if (T->OBSERVER != nullptr)
                VELNOTETOKEN(VELNOTEKIND::LABEL);
            ADDLABEL(reinterpret_cast<const char*>(T->TOKEN.VALUE.STRING));
            continue;
        }
        T->STACKSIZE = 0;
        if (t == TKEOF)
            KLIBLEAVE(EUNEXPECTEDEOF);
        if (t != TKEOS) {
            int c = TOKCLASS(t);
            if (c != TOKCLASS(TKNAME) && c != TOKCLASS(TKKEYWORD) && c != TOKCLASS(TKFUNCTION))
                SYNTAXERROR();
            if (PARSESTATEMENT(t) == 0)
                return t;
            CHECKENDOFSTATEMENT();
        }
        T->PREVIOUSSTATEMENT = static_cast<unsigned>(t);
    }
}

void INSERTPROCEDURENAME() {
    auto* entry = static_cast<std::uint8_t*>(ADDNBYTESTOCELL(&T->PROCCELL, PROCENTRYSIZE));
    std::memset(entry, 0, PROCENTRYSIZE);
    const char* name = reinterpret_cast<const char*>(T->TOKEN.VALUE.STRING);
    unsigned n = KSTRINGLENGTH(name);
    if (n > 8)
        n = 8;
    entry[0] = static_cast<std::uint8_t>(n);
    std::memcpy(entry + 1, name, n);
    PUT32(entry + 1 + n, T->POSNINFILE);
    PUT16(entry + 5 + n, T->LINENUMBER - 1);
}

int SKIPBLANKLINES() {
    int t;
    while ((t = LEX()) == TKEOS) {
    }
    return t;
}
