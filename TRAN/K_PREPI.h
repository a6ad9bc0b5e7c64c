// K_PREPI: the preprocessor's state records and the routines its modules
// share: reading, directives, the macro store and expansion.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>

#include "K_CTYPE.h"
#include "K_HSYM.h"
#include "K_IO.h"
#include "K_PREP.h"
#include "K_TYPES.h"

constexpr int PP_NAMELEN = 130;     // a full file name and its zero
constexpr int PP_LINELEN = 512;     // a logical line (its buffer holds one more)
constexpr int PP_MESSLEN = 255;     // a message to the error function
constexpr int PP_MAXINC = 16;       // files open at once: main file and 15 includes
constexpr int PP_MAXIFS = 31;       // open conditional levels
constexpr int PP_IDLEN = 32;        // an identifier object as scanned
constexpr int PP_MAXNEST = 200;     // macros followed inside one another
constexpr long PP_MAXCALLS = 65536; // macro expansions for one line

using PPLINE = std::array<char, PP_LINELEN + 1>;

// One open source file of the include stack.
struct PPINC {
    K_HANDLE PFCB;                     // null once closed
    std::array<char, PP_NAMELEN> NAME; // full name as opened, or as #line set it
    int CNT;                           // physical lines read so far
};

constexpr unsigned PP_MAXSEGS = 64; // pieces of a logical line from their own places
constexpr unsigned PP_MAXUSES = 32; // macro calls of an output line placed

// A piece of the logical line being read: its bytes from LOG on came from
// physical line LINE, the first at byte COLUMN.
struct PPSEG {
    unsigned LOG;
    unsigned LINE;
    unsigned COLUMN;
};
// A macro called on the output line: the call at byte COL of the logical
// line, LEN bytes, its expansion OUTLEN bytes at byte OUT of the output.
struct PPUSE {
    unsigned COL;
    unsigned LEN;
    unsigned OUT;
    unsigned OUTLEN;
};

// The state of one open preprocessor.
struct PPTAB {
    PPINC* ORIG;                       // the main file
    PPINC* PRES;                       // the file being read
    K_HTAB* HASH;                      // the macro table
    int COPIES;                        // redefinition is a warning
    int COMM;                          // inside a /* comment
    int BLANK;                         // cut blank runs, drop empty lines
    std::array<char, PP_NAMELEN> PATH; // the include path
    std::array<unsigned char, 32> IFS; // 1 in the #if part, 0 after #else
    int IFLVL;                         // open conditional levels
    int LASTMET;                       // the main file's continued last line has been delivered
    K_PPERRFN ERR_FN;
    int VELSTRINGS;                         // VEL string rules
    int NEST;                               // macros being expanded inside one another
    long CALLS;                             // macro expansions of the current line
    unsigned CHECKNO;                       // serial number of the circularity check
    unsigned NAMENO;                        // changed whenever PRES or its NAME changes
    std::array<std::uint64_t, 64> NAMEBITS; // PP_NAMEBIT of every name ever entered in HASH
    K_PPNOTEFN NOTEFN;                      // who hears the notes, or null
    void* NOTECONTEXT;
    const char* LINESTART; // the logical line being read (notes only)
    const char* OUTSTART;  // the output line being made (notes only)
    // Notes only: a comment removed or a continuation joined moved the text
    // of the logical line being read (MOVED) or of the one read last
    // (LINEMOVED) from the columns of its physical line.
    int MOVED;
    int LINEMOVED;
    // Kept only while notes or places are asked for (PLACING): where the
    // pieces of the logical line came from, and the macro calls.
    int PLACING;
    K_PPPLACES* PLACES; // filled for each output line, or null
    int SEGFRESH;       // READON noted the pieces of the line being read
    unsigned NSEG;
    bool SEGLOST; // a piece had no room: the line's places are not known
    PPSEG SEGS[PP_MAXSEGS];
    unsigned NUSES;
    bool USESLOST;
    PPUSE USES[PP_MAXUSES];
};

// A note of the kind, place, name and text given, the rest of it empty.
void PP_NOTE(PPTAB* PT, int KIND, const char* AT, unsigned LENGTH, const char* NAME,
             const char* TEXT);
// A macro called on the output line: its name at NAME (LENGTH the call's
// bytes), its expansion at OUT, OUTLENGTH bytes.
void PP_NOTEUSE(PPTAB* PT, const char* NAME, unsigned LENGTH, const char* OUT, int OUTLENGTH);
// A REM at P of the logical line, LENGTH bytes to the line's end; told
// only where its columns are those of the physical line.
void PP_NOTEREM(PPTAB* PT, const char* P, unsigned LENGTH);

// Places (K_PREPPLC). A physical line read to byte LOG of the logical line.
void PP_SEGLINE(PPTAB* PT, unsigned LOG, unsigned LINE);
// Bytes [FROM, TO) of the logical line taken out (a comment).
void PP_SEGCUT(PPTAB* PT, unsigned FROM, unsigned TO);
// The line being read came whole from one physical line unless READON
// noted its pieces; the macro calls of the line are forgotten.
void PP_SEGSTART(PPTAB* PT);
// The physical line and byte of byte LOG of the logical line; false when
// its place is not known.
bool PP_SEGPLACE(const PPTAB* PT, unsigned LOG, unsigned* LINE, unsigned* COLUMN);
// The runs of the output line OUT (N bytes) made from the logical line
// SRC, into PT->PLACES.
void PP_PLACEOUTPUT(PPTAB* PT, const char* SRC, const char* OUT, int N);

// A name's bit in NAMEBITS, from its first and last byte and its length: a
// name whose bit is clear has never been defined, and is not looked up.
inline unsigned PP_NAMEBIT(unsigned char first, unsigned char last, unsigned length) {
    return (first * 61u + last * 7u + length) & 4095u;
}
inline bool PP_MAYBEDEFINED(const PPTAB* PT, unsigned bit) {
    return (PT->NAMEBITS[bit >> 6] >> (bit & 63) & 1) != 0;
}

// The block K_PPOPEN allocates: the state and the include records.
struct PPBLOCK {
    PPTAB T;
    PPINC INC[PP_MAXINC];
};

// One definition of a name; its text follows the record.
struct PPTOK {
    K_QUE Q;   // link in the name's queue, newest first
    int MACRO; // -1 object-like, else the number of formal parameters
};
inline char* PPTOKEN(PPTOK* t) {
    return reinterpret_cast<char*>(t + 1);
}

// A defined name in the macro table.
struct PPID {
    std::array<char, PP_IDLEN> ID; // the key
    K_QUE Q;                       // its definitions (PPTOK), current first
    unsigned CHECKNO;              // circularity check that last cleared it
    int HEIGHT;                    // longest chain of names below it then
};
inline PPTOK* PPCURRENT(PPID* id) {
    return reinterpret_cast<PPTOK*>(id->Q.NEXT);
}

// Object kinds of the scanner.
enum : int {
    OBJ_IDENT = 0,
    OBJ_STRING = 1,
    OBJ_PARAM = 2,
    OBJ_NUMBER = 3,
    OBJ_PASTE = 4,
    OBJ_BLANK = 5,
    OBJ_OPENSTR = 6,
    OBJ_CHAR = 7,
    OBJ_END = 8, // the zero that ends the text (length 0)
    OBJ_TOOLONG = -43,
};

constexpr unsigned char PP_MARK = 0x03; // first two bytes of a parameter marker

// Messages.
int PP_HELP(PPTAB* PT, int FLAG, const char* MESS1, const char* MESS2);
void PP_PANIC(PPTAB* PT, int FLAG, const char* MESS1, const char* MESS2);

// Reading (K_PREPRD).
// A blank: space, tab, line feed, vertical tab, form feed, carriage return
// or 0xFF, exactly the white-space class of the character table.
inline bool PP_ISBLANK(unsigned char c) {
    return (K_CTYPETAB[c] & K_CSPACE) != 0;
}
inline char* PP_SKIPBL(char* p) {
    while (PP_ISBLANK(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}
// With VEL rules: is the name of length n at p the word REM that begins a
// comment? Not when one of : % & . $ follows it.
inline bool PP_ISREM(const PPTAB* PT, const char* p, int n) {
    if (n != 3 || !PT->VELSTRINGS)
        return false;
    if (K_TOFOLD(static_cast<unsigned char>(p[0])) != K_TOFOLD('R') ||
        K_TOFOLD(static_cast<unsigned char>(p[1])) != K_TOFOLD('E') ||
        K_TOFOLD(static_cast<unsigned char>(p[2])) != K_TOFOLD('M'))
        return false;
    return p[3] == 0 || std::strchr(":%&.$", p[3]) == nullptr;
}
int GET_REC(PPTAB* PT, char* DEST);
int CLOSE(PPTAB* PT);
char* FINDCOMM(PPTAB* PT, char* PB);
char* SKIPSTRING(PPTAB* PT, char* PB);

// The object scanner. The commonest objects (single characters, blank runs,
// names and numbers) are told by their first byte's class and measured
// inline; strings, parameter markers, ## and the quote and # that stand
// alone are left to PP_SCANOTHER. PLAIN: a single character that begins no
// other object (not blank, not the start of a name, number, string,
// parameter marker or ##, and not the zero that ends the text).
enum : unsigned char { PP_COTHER = 0, PP_CPLAIN, PP_CBLANK, PP_CNAME, PP_CDIGIT, PP_CEND };
extern const std::array<unsigned char, 256> PP_SCANCLASS;
extern const std::array<bool, 256> PP_NAMECHAR; // the characters that continue a name

// An object as the scanner finds it: its length and its kind.
struct PPOBJ {
    int LEN;
    int KIND;
};
PPOBJ PP_SCANOTHER(PPTAB* PT, const char* p);

// The object at p. With RUNS a run of plain characters is one object (the
// expansion copies them alike); without it each is an object of its own.
// With VEL rules a REM word ends the text: it is turned into one blank at p
// and the zero after it.
[[gnu::always_inline]] inline PPOBJ PP_SCAN(PPTAB* PT, char* p, bool RUNS) {
    auto at = [p](int i) { return static_cast<unsigned char>(p[i]); };
    // The classes in the order of their frequency in source text.
    unsigned char cls = PP_SCANCLASS[at(0)];
    int n = 1;
    if (cls == PP_CPLAIN) {
        while (RUNS && PP_SCANCLASS[at(n)] == PP_CPLAIN)
            ++n;
        return {n, OBJ_CHAR};
    }
    if (cls == PP_CBLANK) {
        while (PP_ISBLANK(at(n)))
            ++n;
        return {n, OBJ_BLANK};
    }
    if (cls == PP_CNAME) {
        while (PP_NAMECHAR[at(n)])
            ++n;
        if (PP_ISREM(PT, p, n)) {
            p[0] = ' ';
            p[1] = 0;
            return {1, OBJ_BLANK};
        }
        return {n, OBJ_IDENT};
    }
    if (cls == PP_CEND)
        return {0, OBJ_END};
    if (cls != PP_CDIGIT)
        return PP_SCANOTHER(PT, p);
    // Hexadecimal after 0x, octal after another leading 0, else decimal.
    if (p[0] == '0' && p[1] == 'x') {
        for (n = 2; K_ISXDIGIT(at(n)); ++n) {
        }
    } else if (p[0] == '0') {
        while (p[n] >= '0' && p[n] <= '7')
            ++n;
    } else {
        while (K_ISDIGIT(at(n)))
            ++n;
    }
    return {n, OBJ_NUMBER};
}

// Takes the object at *PPB and copies it to PDEST, a blank run cut to its
// first character when BLANK is set; at the end of the text nothing is taken
// (OBJ_END). When more than DLEN characters would be copied, DLEN are and the
// kind is OBJ_TOOLONG.
int NEXT_OBJ(PPTAB* PT, char** PPB, char* PDEST, int DLEN, int BLANK);
int SLASH(PPTAB* PT, char* START);
int HEX_VAL(int CHR);

// Directives (K_PREPDIR).
constexpr int PP_NOTDIR = 9;
int WHICH(char** PPB);
void PP_DIRECTIVE(PPTAB* PT, int INDEX, char* PB);
int GET_VAL(PPTAB* PT, char** PPE, std::int32_t* PVAL);

// Macros (K_PREPMAC).
void DO_DEF(PPTAB* PT, char* PB, int INDEX);
void DO_UN(PPTAB* PT, char* PB, int INDEX);
int ZAPP(void* PIDENT);
int EXPAND(PPTAB* PT, char* PDEST, int DLEN, char* PSRC, char* PLVL, int FLAG);
// EXPAND of a source line (FLAG 0), its commonest objects copied before
// anything else is looked at: the same result.
int EXPANDLINE(PPTAB* PT, char* PDEST, int DLEN, char* PSRC, char* PLVL);
