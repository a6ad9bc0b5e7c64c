// K_PREPDIR: the directive words and the handlers of #line, #include and the
// conditionals, with the skipping of false conditional parts.
#include <algorithm>
#include <array>
#include <cstring>

#include "K_CTYPE.h"
#include "K_FPARSE.h"
#include "K_PPEVAL.h"
#include "K_PREPI.h"
#include "K_STOD.h"

namespace {
using HANDLER = void (*)(PPTAB* PT, char* PB, int INDEX);

void DO_LINE(PPTAB* PT, char* PB, int INDEX);
void DO_INC(PPTAB* PT, char* PB, int INDEX);
void DO_IF(PPTAB* PT, char* PB, int INDEX);
void DO_ELSE(PPTAB* PT, char* PB, int INDEX);
void DO_END(PPTAB* PT, char* PB, int INDEX);

// The values index DIRECTIVES, so both must list the words in the same order; D_ENDIF is 8, one
// below PP_NOTDIR.
enum : int { D_DEFINE, D_UNDEF, D_LINE, D_INCLUDE, D_IFDEF, D_IFNDEF, D_IF, D_ELSE, D_ENDIF };

struct DIRECTIVE {
    const char* HASH; // the word after the #
    HANDLER COMMAND;
};
constexpr DIRECTIVE DIRECTIVES[] = {
    {"define", DO_DEF}, {"undef", DO_UN}, {"line", DO_LINE}, {"include", DO_INC}, {"ifdef", DO_IF},
    {"ifndef", DO_IF},  {"if", DO_IF},    {"else", DO_ELSE}, {"endif", DO_END},
};
// This catches a missing or extra entry but not a changed order.
static_assert(std::size(DIRECTIVES) == PP_NOTDIR);

constexpr int FILENAMELEN = 128; // the longest file name #line takes

bool isnamechar(unsigned char c) {
    return K_ISALNUM(c) || c == '_';
}

// Skips the lines of a false part, with the conditionals nested in it. 7 at
// its #else (only when FLAG is set), 8 at its #endif, -36 at the end of input.
int JUNKR(PPTAB* PT, int FLAG, char* BUFF) {
    // Only an #endif or #else met while this is 0 belongs to the part being skipped.
    long nested = 0; // conditionals opened inside the part being skipped
    for (;;) {
        if (int r = GET_REC(PT, BUFF))
            return r;
        char* p = PP_SKIPBL(BUFF);
        // A line starting with ## gets past this test, but WHICH then sees a word that itself
        // begins with #, which matches no entry.
        if (*p != '#')
            continue;
        ++p;
        int index = WHICH(&p);
        if (index == D_IFDEF || index == D_IFNDEF || index == D_IF) {
            ++nested;
        } else if (index == D_ENDIF) {
            if (nested == 0)
                return 8;
            --nested;
        } else if (index == D_ELSE && nested == 0 && FLAG) {
            // Marks the level as past its #else, so that DO_ELSE refuses a second one.
            PT->IFS[PT->IFLVL - 1] = 0;
            return 7;
        }
    }
}

int JUNK(PPTAB* PT, int FLAG) {
    PPLINE buff;
    PPINC* file = PT->PRES;
    unsigned from = static_cast<unsigned>(file->CNT) + 1;
    int r = JUNKR(PT, FLAG, buff.data());
    if (PT->NOTEFN != nullptr && PT->PRES == file) {
        K_PPNOTE n{};
        n.KIND = K_PPSKIPPED;
        n.FILE = file->NAME.data();
        n.LINE = from;
        n.ENDLINE = static_cast<unsigned>(file->CNT) - (r == -36 ? 0 : 1);
        n.NAME = n.TARGET = n.TEXT = "";
        PT->NOTEFN(PT->NOTECONTEXT, n);
    }
    return r;
}

// #line number [name]
void DO_LINE(PPTAB* PT, char* PB, int) {
    char* p = PP_SKIPBL(PB);
    if (!K_ISDIGIT(static_cast<unsigned char>(*p))) {
        PP_PANIC(PT, 1, "Bad line number after #line", "");
        return;
    }
    const char* cursor = p;
    std::int16_t number = 0;
    if (K_STOI(&cursor, &number) != 0) {
        PP_PANIC(PT, 1, "Line number overflow in #line", "");
        return;
    }
    p = const_cast<char*>(cursor);
    if (*p != 0 && !PP_ISBLANK(static_cast<unsigned char>(*p))) {
        PP_PANIC(PT, 1, "Expecting space after line number in #line", "");
        return;
    }
    p = PP_SKIPBL(p);
    if (*p != 0) {
        int n = 0;
        // At most 128 characters are taken, so the zero lands at index 128 at the latest, inside
        // the 130 bytes of NAME.
        while (n < FILENAMELEN && isnamechar(static_cast<unsigned char>(p[n])))
            ++n;
        if (n == 0) {
            PP_PANIC(PT, 1, "", " is not a valid filename for #line");
            return;
        }
        std::memcpy(PT->PRES->NAME.data(), p, static_cast<std::size_t>(n));
        PT->PRES->NAME[n] = 0;
        ++PT->NAMENO;
    }
    // Name and number are stored only after the checks above, so a refused #line changes neither.
    PT->PRES->CNT = number;
}

// Completes an include name against a related name and opens it; 0, or the
// error of the parse (PARSEFAIL) or of the open.
constexpr int PARSEFAIL = 1;
// PARSEFAIL is positive to stay apart from the negative error numbers of the open. The completed
// name is left in inc->NAME, where DO_INC finds it for its messages.
int openinclude(PPINC* inc, const char* name, const char* related) {
    if (std::strlen(name) >= PP_NAMELEN)
        return PARSEFAIL;
    if (K_FPARSE(name, related, inc->NAME.data(), nullptr) != 0)
        return PARSEFAIL;
    int r = K_OPEN(&inc->PFCB, inc->NAME.data(), K_FMTEXT);
    if (r != 0)
        inc->PFCB = nullptr;
    return r;
}

// Tells the observer of the #include line whose name starts at NAME and
// ends at CLOSER (null: at the line's end), before the file is sought.
[[gnu::cold, gnu::noinline]] void noteincname(PPTAB* PT, const char* name, const char* closer,
                                              bool quoted) {
    std::array<char, PP_NAMELEN> written{};
    std::size_t length =
        closer != nullptr ? static_cast<std::size_t>(closer - name) : std::strlen(name);
    std::memcpy(written.data(), name, std::min(length, written.size() - 1));
    K_PPNOTE n{};
    n.KIND = K_PPINCNAME;
    n.FILE = PT->PRES->NAME.data();
    n.LINE = static_cast<unsigned>(PT->PRES->CNT);
    n.COLUMN = PT->LINESTART != nullptr ? static_cast<unsigned>(name - PT->LINESTART) : 0;
    n.LENGTH = static_cast<unsigned>(length);
    n.NAME = written.data();
    n.TEXT = quoted ? "\"" : "<";
    n.TARGET = quoted ? PT->ORIG->NAME.data() : "";
    n.PATH = PT->PATH.data();
    PT->NOTEFN(PT->NOTECONTEXT, n);
}

// #include "name" | #include <name>
void DO_INC(PPTAB* PT, char* PB, int) {
    if (PT->PRES - PT->ORIG >= PP_MAXINC - 1) {
        PP_PANIC(PT, 1, "Nesting level for #includes too deep at ", PB);
        return;
    }
    char* p = PP_SKIPBL(PB);
    if (*p != '"' && *p != '<') {
        PP_PANIC(PT, 1, "Expected \" or < after #include ", "");
        return;
    }
    bool quoted = *p == '"';
    char* name = p + 1;
    char* closer = std::strchr(name, quoted ? '"' : '>');
    if (PT->NOTEFN != nullptr)
        noteincname(PT, name, closer, quoted);
    if (closer == nullptr) {
        PP_PANIC(PT, 1, "Mismatched < or \" round filename ", name);
        return;
    }
    *closer = 0;
    PPINC* next = PT->PRES + 1;
    next->PFCB = nullptr;
    int r = -33;
    if (quoted) {
        r = openinclude(next, name, PT->ORIG->NAME.data());
        if (r == PARSEFAIL) {
            PP_PANIC(PT, 1, name, " couldn't be parsed with source directory");
            return;
        }
        if (r != 0 && r != -33) {
            PP_PANIC(PT, 1, "Couldn't open file ", next->NAME.data());
            return;
        }
    }
    if (r == -33) {
        r = openinclude(next, name, PT->PATH.data());
        if (r == PARSEFAIL) {
            PP_PANIC(PT, 1, name, " couldn't be parsed with default path");
            return;
        }
        if (r != 0) {
            PP_PANIC(PT, 1, "Couldn't open file ", next->NAME.data());
            return;
        }
    }
    next->CNT = 0;
    PT->PRES = next;
    ++PT->NAMENO;
    if (PT->NOTEFN != nullptr) {
        PT->PRES = next - 1; // the note is the including file's
        K_PPNOTE n{};
        n.KIND = K_PPINCLUDE;
        n.FILE = PT->PRES->NAME.data();
        n.LINE = static_cast<unsigned>(PT->PRES->CNT);
        n.COLUMN = PT->LINESTART != nullptr ? static_cast<unsigned>(name - PT->LINESTART) : 0;
        if (PT->LINESTART != nullptr)
            PP_SEGPLACE(PT, n.COLUMN, &n.LINE, &n.COLUMN);
        n.LENGTH = static_cast<unsigned>(closer - name);
        n.NAME = name;
        n.TARGET = next->NAME.data();
        n.TEXT = "";
        PT->PRES = next;
        PT->NOTEFN(PT->NOTECONTEXT, n);
    }
}

// The condition of #ifdef name, #ifndef name or #if expression; false with
// *ignore set when a bad one is to be ignored altogether.
bool condition(PPTAB* PT, char* p, int INDEX, bool* ignore) {
    std::array<char, PP_IDLEN + 1> name{};
    std::int32_t value = 0;
    bool bad;
    if (INDEX == D_IF) {
        bad = GET_VAL(PT, &p, &value) != 0;
    } else {
        bad = *p == 0 || NEXT_OBJ(PT, &p, name.data(), PP_IDLEN, 0) != OBJ_IDENT;
    }
    // This is sent as a warning. If the error function returns 0, work goes on and a bad #if
    // expression counts as true; otherwise DO_IF drops the directive without opening a level.
    if (bad && PP_HELP(PT, 0, "Bad expression or missing identfier", "") != 0) {
        *ignore = true;
        return false;
    }
    if (INDEX == D_IF)
        return bad || value != 0;
    bool defined = K_HFIND(PT->HASH, name.data()) != nullptr;
    return INDEX == D_IFDEF ? defined : !defined;
}

// #ifdef name | #ifndef name | #if expression
void DO_IF(PPTAB* PT, char* PB, int INDEX) {
    if (PT->IFLVL >= PP_MAXIFS) {
        PP_PANIC(PT, 1, "#if nesting too deep at ", PB);
        return;
    }
    bool ignore = false;
    bool cond = condition(PT, PP_SKIPBL(PB), INDEX, &ignore);
    if (ignore)
        return;
    // The level must be open before JUNK runs, because JUNKR clears IFS[IFLVL - 1] at the #else.
    PT->IFS[PT->IFLVL++] = 1;
    // On 8 the #endif has been consumed and the level closes here. On 7 the level stays open and
    // the lines after the #else are read normally until DO_END.
    if (!cond && JUNK(PT, 1) == 8)
        --PT->IFLVL;
}

// #else
void DO_ELSE(PPTAB* PT, char*, int) {
    if (PT->IFLVL == 0 || PT->IFS[PT->IFLVL - 1] == 0) {
        PP_PANIC(PT, 1, "No matching #if for #else", "");
        return;
    }
    // The #else of a false #if is consumed by JUNKR, so this point is reached only after a part
    // that was read; everything up to the matching #endif is skipped.
    if (JUNK(PT, 0) == 8)
        --PT->IFLVL;
}

// #endif
void DO_END(PPTAB* PT, char*, int) {
    if (PT->IFLVL == 0) {
        PP_PANIC(PT, 1, "No matching #if for #endif", "");
        return;
    }
    --PT->IFLVL;
}
} // namespace

// Cuts the line in place: the blank after the word becomes a zero and *PPB moves past it. Only a
// blank or the end of the line ends the word, so "if X" gives D_IF with *PPB at X, while "if(X)"
// gives PP_NOTDIR.
int WHICH(char** PPB) {
    char* word = PP_SKIPBL(*PPB);
    char* end = word;
    while (*end != 0 && !PP_ISBLANK(static_cast<unsigned char>(*end)))
        ++end;
    char* after = end;
    if (*end != 0) {
        *end = 0;
        after = end + 1;
    }
    *PPB = after;
    for (int i = 0; i < PP_NOTDIR; ++i)
        if (std::strcmp(word, DIRECTIVES[i].HASH) == 0)
            return i;
    return PP_NOTDIR;
}

// INDEX must be below PP_NOTDIR, which PPREAD checks before calling.
void PP_DIRECTIVE(PPTAB* PT, int INDEX, char* PB) {
    DIRECTIVES[INDEX].COMMAND(PT, PB, INDEX);
}

int GET_VAL(PPTAB* PT, char** PPE, std::int32_t* PVAL) {
    std::array<char, PP_LINELEN> buf;
    char level = '0';
    PT->NEST = 0;
    PT->CALLS = 0;
    // With FLAG 1 an undefined name becomes 0 and a macro with an empty body becomes 1: with A
    // defined empty and B undefined, "A+B" reaches PP_EVAL as "1+0". A negative result means a bad
    // argument list; text that overflows the buffer leaves through K_LEAVE instead of returning
    // here.
    if (EXPAND(PT, buf.data(), PP_LINELEN - 1, *PPE, &level, 1) < 0) {
        PP_PANIC(PT, 1, "Couldn't expand expression ", *PPE);
        return 1;
    }
    const char* pos = buf.data();
    return PP_EVAL(&pos, PVAL);
}
