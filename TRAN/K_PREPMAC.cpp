// K_PREPMAC: the macro store (stacked definitions per name), #define and
// #undef with the refusal of circular definitions, command-line defines, and
// macro expansion with arguments passed as temporary macros.
#include <cstdio>
#include <cstring>

#include "K_ALLOC.h"
#include "K_COPY.h"
#include "K_CTYPE.h"
#include "K_ENTER.h"
#include "K_PREPI.h"

namespace {
constexpr int MAXPARAMS = 16;
constexpr int MAXARG =
    PP_LINELEN - 6; // an argument's text: its define holds a marker, = and a zero

using NAME = std::array<char, PP_IDLEN + 1>;

// A node of the chain of names followed by the circularity check.
struct PPCHK {
    K_QUE Q;
    PPID* IDENT;
};

bool ismarker(const char* p) {
    return static_cast<unsigned char>(p[0]) == PP_MARK &&
           static_cast<unsigned char>(p[1]) == PP_MARK && p[2] != 0 && p[3] != 0;
}

// The name of argument i at a level: a parameter marker with its level set.
NAME argname(int i, char level) {
    NAME n{};
    n[0] = n[1] = static_cast<char>(PP_MARK);
    n[2] = static_cast<char>('A' + i);
    n[3] = level;
    return n;
}

PPID* findname(PPTAB* PT, const char* name) {
    return static_cast<PPID*>(K_HFIND(PT->HASH, name));
}

// The macro table's pair sum of a parameter marker.
unsigned markersum(const char* m) {
    return (PP_MARK << 8 | PP_MARK) +
           (static_cast<unsigned>(static_cast<unsigned char>(m[2])) << 8) +
           static_cast<unsigned char>(m[3]);
}

PPID* findmarker(PPTAB* PT, const char* m) {
    return static_cast<PPID*>(K_HFINDSUM(PT->HASH, m, markersum(m)));
}

// Enters a name with no definitions yet; null when memory is short.
PPID* insertname(PPTAB* PT, const char* name) {
    PPID key{};
    std::size_t n = std::strlen(name);
    if (n > key.ID.size() - 1)
        n = key.ID.size() - 1; // a longer name is cut
    std::memcpy(key.ID.data(), name, n);
    if (n != 0) {
        unsigned bit =
            PP_NAMEBIT(static_cast<unsigned char>(name[0]), static_cast<unsigned char>(name[n - 1]),
                       static_cast<unsigned>(n));
        PT->NAMEBITS[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    }
    void* rec = nullptr;
    int r = K_HFINS(PT->HASH, &key, &rec);
    if (r < 0)
        return nullptr;
    PPID* id = static_cast<PPID*>(rec);
    if (r == 0) {
        K_QINIT(&id->Q);
        id->CHECKNO = 0;
        id->HEIGHT = 0;
    }
    return id;
}

PPTOK* newdef(const char* text, std::size_t len, int macro) {
    PPTOK* t = static_cast<PPTOK*>(K_ALLOC(sizeof(PPTOK) + len + 1));
    if (t == nullptr)
        return nullptr;
    t->MACRO = macro;
    std::memcpy(PPTOKEN(t), text, len);
    PPTOKEN(t)[len] = 0;
    return t;
}

// Makes a definition the name's current one.
void pushdef(PPID* id, PPTOK* t) {
    t->Q.NEXT = id->Q.NEXT;
    t->Q.PREV = &id->Q;
    id->Q.NEXT->PREV = &t->Q;
    id->Q.NEXT = &t->Q;
}

// Deletes a name that has no definition left.
void dropifempty(PPTAB* PT, PPID* id) {
    if (K_QEMPTY(&id->Q))
        K_HDEL(PT->HASH, id);
}

// Drops the newest definition; deletes the name when none is left.
void REMOVE(PPTAB* PT, PPID* id) {
    PPTOK* t = PPCURRENT(id);
    K_QREMOVE(&t->Q);
    K_FREE(t);
    dropifempty(PT, id);
}

int CHECKQ(K_QUE* chain, PPID* id) {
    for (K_QUE* q = chain->NEXT; q != chain; q = q->NEXT)
        if (reinterpret_cast<PPCHK*>(q)->IDENT == id)
            return 1;
    return 0;
}

// 1 when a name on the chain is reached again from id's current definition,
// or when the names followed would pass PP_MAXNEST. Names found clear in this
// check keep the length of their longest chain, so none is followed twice.
int CIRCULAR(PPTAB* PT, K_QUE* chain, PPID* id, int depth, int* height) {
    if (CHECKQ(chain, id))
        return 1;
    if (id->CHECKNO == PT->CHECKNO) {
        *height = id->HEIGHT;
        return depth + id->HEIGHT > PP_MAXNEST;
    }
    if (depth >= PP_MAXNEST)
        return 1;
    PPCHK node{{nullptr, nullptr}, id};
    K_QADDTAIL(chain, &node.Q);
    int below = 0;
    for (char* p = PPTOKEN(PPCURRENT(id)); *p != 0;) {
        NAME obj;
        if (NEXT_OBJ(PT, &p, obj.data(), PP_IDLEN, 0) != OBJ_IDENT)
            continue;
        PPID* next = findname(PT, obj.data());
        if (next == nullptr)
            continue;
        int h = 0;
        if (CIRCULAR(PT, chain, next, depth + 1, &h)) {
            K_QREMOVE(&node.Q);
            return 1;
        }
        if (h > below)
            below = h;
    }
    K_QREMOVE(&node.Q);
    id->CHECKNO = PT->CHECKNO;
    id->HEIGHT = below + 1;
    *height = id->HEIGHT;
    return 0;
}

int circular(PPTAB* PT, PPID* id) {
    K_QUE chain;
    K_QINIT(&chain);
    ++PT->CHECKNO;
    int height = 0;
    return CIRCULAR(PT, &chain, id, 0, &height);
}

// Reads "params) body" after the ( of a function-like definition; null when
// the list is bad or memory is short.
PPTOK* MACRO_IN(PPTAB* PT, char* PB) {
    std::array<NAME, MAXPARAMS> params{};
    int np = 0;
    char* p = PB;
    // A ) straight after the ( or after a comma ends the list: F() has no
    // parameter and F(a,) has one.
    while (*p != ')') {
        p = PP_SKIPBL(p);
        if (*p == 0 || NEXT_OBJ(PT, &p, params[np].data(), PP_IDLEN, 0) != OBJ_IDENT)
            return nullptr;
        ++np;
        p = PP_SKIPBL(p);
        if (*p == ')')
            break;
        if (*p != ',' || np == MAXPARAMS)
            return nullptr;
        ++p;
    }
    p = PP_SKIPBL(p + 1);
    PPLINE body;
    int len = 0;
    while (*p != 0 && len < PP_LINELEN) {
        char* obj = body.data() + len;
        int kind = NEXT_OBJ(PT, &p, obj, PP_LINELEN - len, 0);
        if (kind == OBJ_TOOLONG) { // a longer body is cut
            len = PP_LINELEN;
            break;
        }
        int n = static_cast<int>(std::strlen(obj));
        for (int i = 0; kind == OBJ_IDENT && i < np; ++i) {
            if (std::strcmp(obj, params[i].data()) != 0)
                continue;
            if (len + 4 > PP_LINELEN)
                return newdef(body.data(), static_cast<std::size_t>(len), np);
            NAME m = argname(i, static_cast<char>(PP_MARK));
            std::memcpy(obj, m.data(), 4);
            n = 4;
            break;
        }
        len += n;
    }
    return newdef(body.data(), static_cast<std::size_t>(len), np);
}

// Defines an argument macro from its name and text, with no check.
void defarg(PPTAB* PT, const char* name, const char* text, std::size_t len) {
    PPID* id = findmarker(PT, name);
    if (id == nullptr)
        id = insertname(PT, name);
    if (id == nullptr)
        K_LEAVE(-10);
    PPTOK* t = newdef(text, len, -1);
    if (t == nullptr) {
        dropifempty(PT, id);
        K_LEAVE(-10);
    }
    pushdef(id, t);
}

// Removes the first `count` argument macros of the current level and lowers it.
void DUMP_MAC(PPTAB* PT, int count, char* PLVL) {
    for (int i = 0; i < count; ++i) {
        NAME n = argname(i, *PLVL);
        if (PPID* id = findmarker(PT, n.data()))
            REMOVE(PT, id);
    }
    --*PLVL;
}

// Bytes an argument's text takes as they stand: not its end, a string, a
// parameter marker, a bracket or a comma.
const std::array<bool, 256> ARGPLAIN = [] {
    std::array<bool, 256> plain{};
    for (int c = 1; c < 256; ++c)
        plain[c] = c != '"' && c != PP_MARK && c != '(' && c != ')' && c != ',';
    return plain;
}();

// Copies one argument's text, up to a , or ) outside brackets or the end of
// the text, into arg; false when it is longer than MAXARG.
bool collectarg(PPTAB* PT, char** ps, char level, std::array<char, MAXARG + 1>& arg, int* plen) {
    char* s = *ps;
    int len = 0, depth = 0;
    auto put = [&](const char* from, int n) {
        if (len + n > MAXARG)
            return false;
        std::memcpy(arg.data() + len, from, static_cast<std::size_t>(n));
        len += n;
        return true;
    };
    while (*s != 0 && !(depth == 0 && (*s == ',' || *s == ')'))) {
        if (ARGPLAIN[static_cast<unsigned char>(*s)]) {
            int n = 1;
            while (ARGPLAIN[static_cast<unsigned char>(s[n])])
                ++n;
            if (!put(s, n))
                return false;
            s += n;
            continue;
        }
        int n = 1;
        bool marker = ismarker(s);
        if (*s == '"') {
            n = static_cast<int>(SKIPSTRING(PT, s) - s);
        } else if (marker) {
            n = 4;
        } else if (*s == '(') {
            ++depth;
        } else if (*s == ')') {
            --depth;
        }
        if (!put(s, n))
            return false;
        // A marker not yet bound names an argument of the enclosing call.
        if (marker && static_cast<unsigned char>(arg[len - 1]) == PP_MARK)
            arg[len - 1] = level;
        s += n;
    }
    arg[len] = 0;
    *plen = len;
    *ps = s;
    return true;
}

// Collects the arguments of a call of D at the source position as argument
// macros of the next level. 0, or 1 after reporting a bad argument list.
int SET_ARGS(PPTAB* PT, char** PPB, PPTOK* D, char* PLVL) {
    char* s = *PPB;
    if (*s != '(') {
        PP_PANIC(PT, 1, "Expected ( after macro call", "");
        return 1;
    }
    char* open = s++;
    char level = *PLVL;
    int n = D->MACRO, defined = 0;
    bool closed = false;
    if (n == 0 && *s == ')') {
        ++s;
        closed = true;
    }
    for (int i = 0; i < n; ++i) {
        std::array<char, MAXARG + 1> arg;
        int len = 0;
        if (!collectarg(PT, &s, level, arg, &len) || *s == 0)
            break;
        const char* text = PP_SKIPBL(arg.data());
        NAME name = argname(i, static_cast<char>(level + 1));
        defarg(PT, name.data(), text, static_cast<std::size_t>(arg.data() + len - text));
        ++defined;
        closed = *s++ == ')';
        if (closed && i < n - 1)
            break; // too few arguments
    }
    *PLVL = static_cast<char>(level + 1);
    if (defined == n && closed) {
        *PPB = s;
        return 0;
    }
    DUMP_MAC(PT, defined, PLVL);
    PP_PANIC(PT, 1, "Bad macro argument list ", open);
    return 1;
}

// Expands the macro `id` met at `out` (its name copied there) with `space`
// characters left; the source position moves past its arguments.
int expandmacro(PPTAB* PT, PPID* id, char* out, int space, char** src, char* PLVL, int FLAG) {
    if (++PT->NEST > PP_MAXNEST || ++PT->CALLS > PP_MAXCALLS)
        K_LEAVE(-43);
    PPTOK* D = PPCURRENT(id);
    int macro = D->MACRO;
    if (FLAG && PPTOKEN(D)[0] == 0) {
        out[0] = '1';
        out[1] = 0;
        --PT->NEST;
        return 1;
    }
    if (macro >= 0 && SET_ARGS(PT, src, D, PLVL) != 0) {
        --PT->NEST;
        return -1;
    }
    // The text is scanned from a copy: scanning may cut it at a REM, and the
    // definition must stay as stored.
    PPLINE text;
    std::size_t len = strnlen(PPTOKEN(D), PP_LINELEN);
    std::memcpy(text.data(), PPTOKEN(D), len);
    text[len] = 0;
    int n = EXPAND(PT, out, space, text.data(), PLVL, FLAG);
    if (macro >= 0)
        DUMP_MAC(PT, macro, PLVL);
    --PT->NEST;
    return n;
}

bool islongsuffix(const char* out, int prevkind) {
    return prevkind == OBJ_NUMBER && (out[0] == 'l' || out[0] == 'L') && out[1] == 0;
}

// The macro named by the object of n characters just copied to `out`, or
// null. A parameter marker whose level is still open takes the current one.
[[gnu::always_inline]] inline PPID* macroat(PPTAB* PT, char* out, int kind, int n,
                                            const char* PLVL) {
    if (kind == OBJ_IDENT) {
        unsigned bit = PP_NAMEBIT(static_cast<unsigned char>(out[0]),
                                  static_cast<unsigned char>(out[n - 1]), static_cast<unsigned>(n));
        return PP_MAYBEDEFINED(PT, bit) ? findname(PT, out) : nullptr;
    }
    if (kind != OBJ_PARAM)
        return nullptr;
    if (static_cast<unsigned char>(out[3]) == PP_MARK)
        out[3] = *PLVL;
    return findmarker(PT, out);
}

// a##b pastes: the ## copied to `out` is dropped, and before anything but a
// name the character at `src` after it is copied as it stands. The number of
// characters copied (and so taken from `src`).
int paste(char* out, const char* src) {
    out[0] = 0;
    unsigned char c = static_cast<unsigned char>(*src);
    if (c == 0 || K_ISALPHA(c) || c == '_' || ismarker(src))
        return 0;
    out[0] = *src;
    out[1] = 0;
    return 1;
}

// The length that an object of n characters, copied to `out` and no macro
// call, leaves there: a string's escapes are resolved, and in #if mode a
// name (but a long suffix) stands as 0.
[[gnu::always_inline]] inline int plainobject(PPTAB* PT, char* out, int kind, int n, int prevkind,
                                              int FLAG) {
    if (kind == OBJ_STRING)
        return SLASH(PT, out);
    if (kind == OBJ_IDENT && FLAG && !islongsuffix(out, prevkind)) {
        out[0] = '0';
        out[1] = 0;
        return 1;
    }
    return n;
}
} // namespace

// #define name body | #define name(params) body
void DO_DEF(PPTAB* PT, char* PB, int) {
    char* p = PP_SKIPBL(PB);
    char* at = p;
    PPLINE shown; // the definition as a note shows it, before it is taken apart
    if (PT->NOTEFN != nullptr)
        std::snprintf(shown.data(), shown.size(), "#define %s", p);
    NAME name{};
    int kind = *p == 0 ? OBJ_CHAR : NEXT_OBJ(PT, &p, name.data(), PP_IDLEN, 0);
    // A name holds at most 31 characters.
    if ((kind != OBJ_IDENT && kind != OBJ_PARAM) || std::strlen(name.data()) >= PP_IDLEN) {
        PP_PANIC(PT, 1, "Bad identifier in #define", "");
        return;
    }
    PPID* id = findname(PT, name.data());
    if (id == nullptr) {
        id = insertname(PT, name.data());
        if (id == nullptr) {
            PP_PANIC(PT, 1, "Couldn't allocate space for ", name.data());
            return;
        }
    } else if (PT->COPIES && PP_HELP(PT, 0, name.data(), " already defined") != 0) {
        return;
    }
    PPTOK* def;
    if (*p == '(') {
        def = MACRO_IN(PT, p + 1);
        if (def == nullptr) {
            dropifempty(PT, id);
            PP_PANIC(PT, 1, "Bad macro definition for ", name.data());
            return;
        }
    } else {
        p = PP_SKIPBL(p);
        def = newdef(p, std::strlen(p), -1);
        if (def == nullptr) {
            dropifempty(PT, id);
            PP_PANIC(PT, 1, "Couldn't allocate space for ", name.data());
            return;
        }
    }
    pushdef(id, def);
    if (circular(PT, id)) {
        REMOVE(PT, id);
        PP_PANIC(PT, 1, "Circular definition ignored -- ", name.data());
    } else if (PT->NOTEFN != nullptr) {
        PP_NOTE(PT, K_PPDEFINE, at, static_cast<unsigned>(std::strlen(name.data())), name.data(),
                shown.data());
    }
}

// #undef name
void DO_UN(PPTAB* PT, char* PB, int) {
    char* p = PP_SKIPBL(PB);
    if (*p == 0) {
        PP_PANIC(PT, 1, "Missing identifier after #undef", "");
        return;
    }
    NAME name{};
    if (NEXT_OBJ(PT, &p, name.data(), PP_IDLEN, 0) != OBJ_IDENT) {
        PP_PANIC(PT, 1, "Bad identifier in #undef ", name.data());
        return;
    }
    PPID* id = findname(PT, name.data());
    if (id == nullptr) {
        PP_PANIC(PT, 0, "Cannot #undef an undefined identifier ", name.data());
        return;
    }
    PPTOK* t = PPCURRENT(id);
    K_QREMOVE(&t->Q);
    if (K_QEMPTY(&id->Q)) {
        K_HDEL(PT->HASH, id);
        K_FREE(t);
        return;
    }
    if (circular(PT, id)) {
        pushdef(id, t);
        PP_PANIC(PT, 1, "#undef ignored -- circular definition of ", name.data());
        return;
    }
    K_FREE(t);
}

int ZAPP(void* PIDENT) {
    PPID* id = static_cast<PPID*>(PIDENT);
    while (!K_QEMPTY(&id->Q)) {
        PPTOK* t = PPCURRENT(id);
        K_QREMOVE(&t->Q);
        K_FREE(t);
    }
    return 0;
}

int K_PPINS(PPTAB* PT, const char* DEFIN) {
    PPLINE text;
    std::strncpy(text.data(), DEFIN, PP_LINELEN);
    text[PP_LINELEN] = 0;
    char* eq = std::strchr(text.data(), '=');
    if (eq != nullptr && eq != text.data())
        *eq = ' ';
    const char* line = PT->LINESTART;
    PT->LINESTART = nullptr; // a define of the command line has no place
    K_ENTER([&] {
        DO_DEF(PT, text.data(), 0);
        return 0;
    });
    PT->LINESTART = line;
    return 0;
}

namespace {
// With blank runs cut and names kept (not the #if mode): copies from *ps to
// *po, up to oend, the objects that stand as they are: plain characters and
// those that stand alone, blank runs (their first character), names never
// defined, numbers and, with VEL rules, strings; a REM is turned into one
// blank and the end of the text, as the scanner turns it. Stops before any
// other object, at the end of the text, when the output is full, or before
// an object that does not fit; EXPAND takes it then.
[[gnu::always_inline]] inline void COPYPLAIN(PPTAB* PT, char** ps, char** po, char* oend) {
    char* src = *ps;
    char* o = *po;
    while (o < oend) {
        unsigned char cls = PP_SCANCLASS[static_cast<unsigned char>(*src)];
        if (cls == PP_CPLAIN) {
            *o++ = *src++;
            continue;
        }
        if (cls == PP_CBLANK) {
            *o++ = *src++;
            while (PP_ISBLANK(static_cast<unsigned char>(*src)))
                ++src;
            continue;
        }
        int n = 1;
        if (cls == PP_CNAME) {
            while (PP_NAMECHAR[static_cast<unsigned char>(src[n])])
                ++n;
            if (PP_MAYBEDEFINED(PT, PP_NAMEBIT(static_cast<unsigned char>(src[0]),
                                               static_cast<unsigned char>(src[n - 1]),
                                               static_cast<unsigned>(n))))
                break;
            if (PP_ISREM(PT, src, n)) {
                src[0] = ' ';
                src[1] = 0;
                continue;
            }
        } else if (cls == PP_CDIGIT) {
            n = PP_SCAN(PT, src, true).LEN;
        } else if (*src == '"' && PT->VELSTRINGS) {
            // As PP_SCANOTHER takes it: a doubled quote stands for one.
            while (src[n] != 0 && (src[n] != '"' || src[n + 1] == '"'))
                n += src[n] == '"' ? 2 : 1;
            if (src[n] == 0)
                break; // not closed
            ++n;
        } else {
            break;
        }
        if (n > oend - o)
            break;
        K_COPYBYTES(o, src, static_cast<std::size_t>(n));
        o += n;
        src += n;
    }
    *ps = src;
    *po = o;
}
} // namespace

namespace {
// Copies the n bytes of an object that stands as it is from *src to *o;
// false, with nothing copied and *end OBJ_TOOLONG, when they do not fit.
[[gnu::always_inline]] inline bool COPYOBJECT(char** src, char** o, char* oend, int n, int* end) {
    if (n > oend - *o) {
        *end = OBJ_TOOLONG;
        return false;
    }
    K_COPYBYTES(*o, *src, static_cast<std::size_t>(n));
    *o += n;
    *src += n;
    return true;
}
} // namespace

// Takes PSRC object by object: a defined name or argument marker is replaced
// by its expansion, anything else is copied.
[[gnu::noinline]] int EXPAND(PPTAB* PT, char* PDEST, int DLEN, char* PSRC, char* PLVL, int FLAG) {
    int end = 0, prevkind = -1;
    const bool cutblanks = PT->BLANK != 0;
    char* src = PSRC;
    char* o = PDEST;
    char* const oend = PDEST + DLEN;
    PDEST[0] = 0;
    const bool plain = cutblanks && !FLAG;
    while (o < oend) {
        if (plain) {
            COPYPLAIN(PT, &src, &o, oend);
            if (o >= oend)
                break;
        }
        // The commonest objects are copied as they stand, told by their
        // first byte: runs of plain characters, blank runs being cut, names
        // never defined and numbers. Everything else is taken below.
        unsigned char cls = PP_SCANCLASS[static_cast<unsigned char>(*src)];
        if (cls == PP_CPLAIN) { // a run, cut where the output ends
            do
                *o++ = *src++;
            while (o < oend && PP_SCANCLASS[static_cast<unsigned char>(*src)] == PP_CPLAIN);
            prevkind = OBJ_CHAR;
            continue;
        }
        if (cls == PP_CBLANK && cutblanks) {
            *o++ = *src++;
            while (PP_ISBLANK(static_cast<unsigned char>(*src)))
                ++src;
            prevkind = OBJ_BLANK;
            continue;
        }
        if (cls == PP_CNAME && !FLAG) {
            int n = 1;
            while (PP_NAMECHAR[static_cast<unsigned char>(src[n])])
                ++n;
            if (!PP_MAYBEDEFINED(PT, PP_NAMEBIT(static_cast<unsigned char>(src[0]),
                                                static_cast<unsigned char>(src[n - 1]),
                                                static_cast<unsigned>(n))) &&
                !PP_ISREM(PT, src, n)) {
                if (!COPYOBJECT(&src, &o, oend, n, &end))
                    break;
                prevkind = OBJ_IDENT;
                continue;
            }
        }
        if (cls == PP_CDIGIT) {
            if (!COPYOBJECT(&src, &o, oend, PP_SCAN(PT, src, true).LEN, &end))
                break;
            prevkind = OBJ_NUMBER;
            continue;
        }
        auto [n, kind] = PP_SCAN(PT, src, true);
        int space = static_cast<int>(oend - o);
        // A character that stands alone (a quote or #), or a REM turned into
        // one blank.
        if (kind == OBJ_CHAR || (kind == OBJ_BLANK && cutblanks)) {
            *o++ = *src;
            src += n;
            prevkind = kind;
            continue;
        }
        if (kind == OBJ_END)
            break;
        if (n > space) {
            end = OBJ_TOOLONG;
            break;
        }
        K_COPYBYTES(o, src, static_cast<std::size_t>(n));
        o[n] = 0;
        src += n;
        if (PPID* id = macroat(PT, o, kind, n, PLVL)) {
            char* after = src; // kept apart so that src can live in a register
            int m = expandmacro(PT, id, o, space, &after, PLVL, FLAG);
            if (PT->PLACING && PT->NEST == 0 && !FLAG)
                PP_NOTEUSE(PT, src - n, static_cast<unsigned>(after - (src - n)), o, m);
            src = after;
            if (m < 0) {
                end = m;
                break;
            }
            o += m;
        } else if (kind == OBJ_PASTE) {
            int k = paste(o, src);
            o += k;
            src += k;
        } else if (kind == OBJ_OPENSTR) {
            PP_PANIC(PT, 1, "Mismatched \" or '", "");
            end = OBJ_TOOLONG;
            break;
        } else {
            o += plainobject(PT, o, kind, n, prevkind, FLAG);
        }
        prevkind = kind;
    }
    *o = 0;
    if (end == OBJ_TOOLONG || o >= oend)
        K_LEAVE(-43);
    return end < 0 ? end : static_cast<int>(o - PDEST);
}

int EXPANDLINE(PPTAB* PT, char* PDEST, int DLEN, char* PSRC, char* PLVL) {
    char* src = PSRC;
    char* o = PDEST;
    char* const oend = PDEST + DLEN;
    if (PT->BLANK != 0) {
        COPYPLAIN(PT, &src, &o, oend);
        if (*src == 0 && o < oend) {
            *o = 0;
            return static_cast<int>(o - PDEST);
        }
    }
    int n = EXPAND(PT, o, static_cast<int>(oend - o), src, PLVL, 0);
    return n < 0 ? n : n + static_cast<int>(o - PDEST);
}
