// K_PREPRD: reading logical lines (continuations, comments, end of files)
// and the scanner that cuts text into objects.
#include <cstring>

#include "K_CTYPE.h"
#include "K_ENTER.h"
#include "K_GETCOM.h"
#include "K_PREPI.h"

namespace {
unsigned char at(const char* p) {
    return static_cast<unsigned char>(*p);
}
bool isidstart(unsigned char c) {
    return K_ISALPHA(c) || c == '_';
}
bool isidchar(unsigned char c) {
    return K_ISALNUM(c) || c == '_';
}
bool isoctal(char c) {
    return c >= '0' && c <= '7';
}

// Tells the observer of the comment bytes [FROM, TO) of the physical line
// being read.
[[gnu::cold, gnu::noinline]] void notecomment(PPTAB* PT, unsigned FROM, unsigned TO) {
    K_PPNOTE n{};
    n.KIND = K_PPCOMMENT;
    n.FILE = PT->PRES->NAME.data();
    n.LINE = n.ENDLINE = static_cast<unsigned>(PT->PRES->CNT);
    n.COLUMN = FROM;
    n.LENGTH = TO - FROM;
    n.NAME = n.TARGET = n.TEXT = "";
    PT->NOTEFN(PT->NOTECONTEXT, n);
}

// Removes comments from the text read at P, the physical line just read;
// COMM carries an open comment from line to line. NOTING: the observer
// hears the bytes each comment took of the physical line (the translator's
// own reading, without one, measures nothing of them).
template <bool NOTING> void uncomment(PPTAB* PT, char* DEST, char* P) {
    const char* line = P;
    unsigned removed = 0; // bytes of the physical line taken out before P
    auto column = [&](const char* at) {
        return at < line ? 0u : static_cast<unsigned>(at - line) + removed;
    };
    while (*P != 0) {
        unsigned from = NOTING ? column(P) : 0;
        if (!PT->COMM) {
            P = FINDCOMM(PT, DEST);
            if (*P == 0)
                break;
            if (NOTING)
                from = column(P);
            P[0] = P[1] = ' ';
            ++P;
            PT->COMM = 1;
        }
        char* close = std::strstr(P, "*/");
        char* open = std::strstr(P, "/*");
        if (NOTING) {
            PT->MOVED = 1;
            notecomment(PT, from,
                        close != nullptr ? column(close + 2) : column(P + std::strlen(P)));
            if (close != nullptr)
                removed += static_cast<unsigned>(close + 2 - P);
        }
        if (close != nullptr) {
            if (PT->PLACING)
                PP_SEGCUT(PT, static_cast<unsigned>(P - DEST),
                          static_cast<unsigned>(close + 2 - DEST));
            std::memmove(P, close + 2, std::strlen(close + 2) + 1);
            PT->COMM = 0;
        } else {
            *P = 0;
        }
        if (open != nullptr && (close == nullptr || open < close - 1))
            PP_PANIC(PT, 0, "/* found in comment", "");
    }
}

// Whether "/*" occurs in [p, end): text without it holds no comment to
// remove, whatever its strings.
bool hasopener(const char* p, const char* end) {
    while ((p = static_cast<const char*>(std::memchr(p, '/', static_cast<std::size_t>(end - p)))) !=
           nullptr) {
        if (p[1] == '*')
            return true;
        ++p;
    }
    return false;
}

// The backslash that continues the text DEST .. end, or null: the last
// character other than the space 0x20.
char* continuation(char* DEST, char* end) {
    while (end > DEST && end[-1] == ' ')
        --end;
    return end > DEST && end[-1] == '\\' ? end - 1 : nullptr;
}

} // namespace

namespace {
// The rest of a logical line that GET_REC did not take whole: reads go to
// P, after the part gathered since DEST; the first read is one already
// made at P, whose result is `first`.
[[gnu::noinline]] int READON(PPTAB* PT, char* DEST, char* P, bool continued, int first) {
    if (PT->PLACING) {
        PT->SEGFRESH = 1;
        PT->NSEG = 0;
        PT->SEGLOST = false;
    }
    for (bool pending = true;; pending = false) {
        PPINC* f = PT->PRES;
        int n = pending ? first : K_READ(f->PFCB, P, static_cast<unsigned>(DEST + PP_LINELEN - P));
        if (n == -36) {
            // The main file's last line ended in a continuation: it is
            // delivered first, and the file ends at the next read, after
            // that line has had its effect (an #endif on it counts). That
            // happens once: a line that the line delivered brings in again
            // (an include of the main file ending in a continuation) goes
            // with the end, or it would bring itself in for ever.
            if (continued && f == PT->ORIG && !PT->LASTMET) {
                PT->LASTMET = 1;
                *P = 0;
                return 0;
            }
            if (CLOSE(PT) == 0)
                continue;
            return -36;
        }
        if (n < 0) {
            // A line too long has been consumed and counts; after any other
            // read error the file is given up.
            if (n == -43)
                ++f->CNT;
            PP_PANIC(PT, 1, "Couldn't read from ", f->NAME.data());
            if (n != -43 && CLOSE(PT) != 0) {
                if (!continued)
                    return -36;
                *P = 0;
                return 0;
            }
            continue;
        }
        ++f->CNT;
        if (PT->PLACING)
            PP_SEGLINE(PT, static_cast<unsigned>(P - DEST), static_cast<unsigned>(f->CNT));
        P[n] = 0;
        char* end = P + std::strlen(P);
        if (PT->COMM || hasopener(DEST, end)) {
            if (PT->NOTEFN != nullptr)
                uncomment<true>(PT, DEST, P);
            else
                uncomment<false>(PT, DEST, P);
            end = DEST + std::strlen(DEST);
        }
        char* bs = continuation(DEST, end);
        if (bs == nullptr)
            return 0;
        *bs = 0;
        P = bs;
        continued = true;
        if (PT->NOTEFN != nullptr)
            PT->MOVED = 1;
    }
}
} // namespace

int GET_REC(PPTAB* PT, char* DEST) {
    // The main file is closed already: its end has been reported.
    if (PT->ORIG->PFCB == nullptr)
        return -36;
    DEST[0] = 0;
    // The commonest line is read whole outside a comment and opens none and
    // goes on in no other; the rest of the work is READON's.
    PPINC* f = PT->PRES;
    int n = K_READ(f->PFCB, DEST, PP_LINELEN);
    if (n >= 0 && !PT->COMM) {
        DEST[n] = 0;
        // Without a slash there is no comment to open; one search finds the
        // first slash or else the end.
        char* end = K_SCHRNUL(DEST, '/');
        if (*end == 0 && continuation(DEST, end) == nullptr) {
            ++f->CNT;
            return 0;
        }
    }
    return READON(PT, DEST, DEST, false, n);
}

int CLOSE(PPTAB* PT) {
    PPINC* f = PT->PRES;
    K_HANDLE h = f->PFCB;
    f->PFCB = nullptr;
    if (int r = K_CLOSE(h))
        K_LEAVE(r);
    if (f != PT->ORIG) {
        --PT->PRES;
        ++PT->NAMENO;
        return 0;
    }
    if (PT->COMM)
        PP_PANIC(PT, 1, "Unexpected end of file - missing ", "*/");
    else if (PT->IFLVL != 0)
        PP_PANIC(PT, 1, "Unexpected end of file - missing ", "#endif");
    return -36;
}

char* FINDCOMM(PPTAB* PT, char* PB) {
    for (;;) {
        PB += std::strcspn(PB, "/\""); // only these can open a comment or a string
        if (*PB == 0)
            break;
        if (PB[0] == '/' && PB[1] == '*')
            return PB;
        if (*PB == '"')
            PB = SKIPSTRING(PT, PB);
        else
            ++PB;
    }
    return PB;
}

char* SKIPSTRING(PPTAB* PT, char* PB) {
    char* p = PB + 1;
    while (*p != 0) {
        if (PT->VELSTRINGS) {
            if (*p == '"') {
                if (p[1] != '"')
                    return p + 1;
                ++p;
            }
        } else if (*p == '\\' && p[1] != 0) {
            ++p;
        } else if (*p == '"') {
            return p + 1;
        }
        ++p;
    }
    return p;
}

const std::array<unsigned char, 256> PP_SCANCLASS = [] {
    std::array<unsigned char, 256> cls{};
    cls[0] = PP_CEND;
    for (int c = 1; c < 256; ++c) {
        unsigned char u = static_cast<unsigned char>(c);
        if (PP_ISBLANK(u))
            cls[u] = PP_CBLANK;
        else if (isidstart(u))
            cls[u] = PP_CNAME;
        else if (K_ISDIGIT(u))
            cls[u] = PP_CDIGIT;
        else if (u != '"' && u != '\'' && u != '#' && u != PP_MARK)
            cls[u] = PP_CPLAIN;
    }
    return cls;
}();

const std::array<bool, 256> PP_NAMECHAR = [] {
    std::array<bool, 256> name{};
    for (int c = 1; c < 256; ++c)
        name[c] = isidchar(static_cast<unsigned char>(c));
    return name;
}();

// The objects that begin with a quote, # or the marker byte.
PPOBJ PP_SCANOTHER(PPTAB* PT, const char* p) {
    unsigned char c = at(p);
    if (c == PP_MARK && at(p + 1) == PP_MARK && p[2] != 0 && p[3] != 0)
        return {4, OBJ_PARAM};
    if (c == '#' && p[1] == '#')
        return {2, OBJ_PASTE};
    if (c != '"' && (c != '\'' || PT->VELSTRINGS))
        return {1, OBJ_CHAR};
    int n = 1;
    while (p[n] != 0) {
        if (PT->VELSTRINGS && p[n] == '"' && p[n + 1] == '"')
            n += 2;
        else if (!PT->VELSTRINGS && p[n] == '\\' && p[n + 1] != 0)
            n += 2;
        else if (p[n++] == static_cast<char>(c))
            return {n, OBJ_STRING};
    }
    return {n, OBJ_OPENSTR}; // up to the end of the text
}

int NEXT_OBJ(PPTAB* PT, char** PPB, char* PDEST, int DLEN, int BLANK) {
    char* p = *PPB;
    PPOBJ obj = PP_SCAN(PT, p, false);
    int kind = obj.KIND;
    int copy = kind == OBJ_BLANK && BLANK ? 1 : obj.LEN;
    if (copy > DLEN) {
        copy = DLEN < 0 ? 0 : DLEN;
        kind = OBJ_TOOLONG;
    }
    // Objects are short: a byte loop costs less than a call.
    for (int i = 0; i < copy; ++i)
        PDEST[i] = p[i];
    PDEST[copy] = 0;
    *PPB = p + obj.LEN;
    return kind;
}

int SLASH(PPTAB* PT, char* START) {
    int len = static_cast<int>(std::strlen(START));
    if (PT->VELSTRINGS)
        return len;
    char quote = START[0];
    int end = len - 1; // the closing quote
    int w = 1;
    for (int r = 1; r < end;) {
        if (START[r] != '\\' || r + 1 >= end) {
            START[w++] = START[r++];
            continue;
        }
        char c = START[r + 1];
        if (isoctal(c)) {
            int v = 0, k = 0;
            for (r += 1; k < 3 && r < end && isoctal(START[r]); ++k, ++r)
                v = v * 8 + (START[r] - '0');
            START[w++] = static_cast<char>(v & 0xFF);
        } else if (c == 'x' && r + 2 < end && K_ISXDIGIT(at(START + r + 2))) {
            int v = 0, k = 0;
            for (r += 2; k < 2 && r < end && K_ISXDIGIT(at(START + r)); ++k, ++r)
                v = v * 16 + HEX_VAL(at(START + r));
            START[w++] = static_cast<char>(v);
        } else {
            START[w++] = START[r++];
            START[w++] = START[r++];
        }
    }
    START[w++] = quote;
    START[w] = 0;
    return w;
}

int HEX_VAL(int CHR) {
    if (CHR >= '0' && CHR <= '9')
        return CHR - '0';
    return K_TOFOLD(CHR) - 55;
}
