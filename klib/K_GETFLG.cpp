// K_GETFLG: flags of a command line parsed against a specification such as "O*,I*,D*,P!".
//
// Each entry of the specification is a letter and a kind: "*" text values, "!" a switch,
// "#" a 16-bit number, "$" a 32-bit number. The entries are served in order, each by one
// pass over a working copy of the command; a word that a pass takes is blanked out of the
// copy so that later passes do not see it. A last pass hands every word left to the rest
// record. The values are packed, zero-terminated, into the caller's command buffer.
#include "K_GETFLG.h"
#include "K_CTYPE.h"
#include "K_STOD.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {
constexpr std::size_t WORK_SIZE = 256;

struct FLAGSCAN {
    std::array<char, WORK_SIZE> WORK; // the command, words blanked out as they are taken
    char* OUT;                        // next free byte of the caller's command buffer
};

bool isspace8(char c) {
    return K_ISSPACE(static_cast<unsigned char>(c));
}

// The end of the word that starts at `p`.
char* wordend(char* p) {
    while (*p != '\0' && !isspace8(*p))
        p++;
    return p;
}

void blankout(char* begin, char* end) {
    std::memset(begin, ' ', static_cast<std::size_t>(end - begin));
}

// A text value: packed into the caller's buffer and noted in the record.
int addvalue(FLAGSCAN& s, K_GETFLGREC* rec, const char* begin, const char* end) {
    if (rec->ARGC == rec->ARGM)
        return -6;
    std::size_t length = static_cast<std::size_t>(end - begin);
    std::memcpy(s.OUT, begin, length);
    s.OUT[length] = '\0';
    rec->ARGP[rec->ARGC++] = s.OUT;
    s.OUT += length + 1;
    return 0;
}

// -Xvalue: [-] then 0ooo octal, 0Xhhh hexadecimal or ddd decimal; the word must end there.
int readnumber(const char* text, const char* end, bool wide, std::uint32_t* value) {
    bool negative = *text == '-';
    if (negative)
        text++;
    int radix = 10;
    if (text[0] == '0' && (text[1] == 'X' || text[1] == 'x')) {
        radix = 16;
        text += 2;
    } else if (text[0] == '0') {
        radix = 8;
    }
    const char* cursor = text;
    int rc;
    std::uint32_t v = 0;
    if (wide) {
        rc = K_STOGL(&cursor, &v, radix);
    } else {
        std::uint16_t v16 = 0;
        rc = K_STOG(&cursor, &v16, radix);
        v = v16;
    }
    if (rc == -6)
        return -6;
    if (rc != 0 || cursor != end)
        return -2;
    *value = negative ? 0u - v : v;
    return 0;
}

// One word that hit an entry of the given kind: store what it says.
int takehit(FLAGSCAN& s, char kind, void* target, const char* word, const char* end) {
    const char* rest = word + 2;
    std::uint32_t value = 0;
    int rc;
    switch (kind) {
    case '*':
        return addvalue(s, static_cast<K_GETFLGREC*>(target), rest, end);
    case '!':
        if (rest != end)
            return -2;
        *static_cast<int*>(target) = 1;
        return 0;
    case '#':
        if ((rc = readnumber(rest, end, false, &value)) != 0)
            return rc;
        *static_cast<int*>(target) = static_cast<std::int16_t>(value);
        return 0;
    default: // '$'
        if ((rc = readnumber(rest, end, true, &value)) != 0)
            return rc;
        *static_cast<std::int32_t*>(target) = static_cast<std::int32_t>(value);
        return 0;
    }
}

// Sets the target of an entry to its empty state; false for an unknown kind.
bool clearentry(char kind, void* target) {
    switch (kind) {
    case '*':
        static_cast<K_GETFLGREC*>(target)->ARGC = 0;
        return true;
    case '!':
    case '#':
        *static_cast<int*>(target) = 0;
        return true;
    case '$':
        *static_cast<std::int32_t*>(target) = 0;
        return true;
    default:
        return false;
    }
}

// One pass for the entry `letter`/`kind`: every word -<letter>... is taken.
int scanentry(FLAGSCAN& s, char letter, char kind, void* target) {
    if (!K_ISALPHA(static_cast<unsigned char>(letter)) || !clearentry(kind, target))
        return -1;
    for (char* p = s.WORK.data(); *p != '\0';) {
        if (isspace8(*p)) {
            p++;
            continue;
        }
        char* end = wordend(p);
        if (p[0] == '-' && p[1] == letter) {
            if (int rc = takehit(s, kind, target, p, end); rc != 0)
                return rc;
            blankout(p, end);
        }
        p = end;
    }
    return 0;
}

// The last pass: every word left is a value of the rest record.
int scanrest(FLAGSCAN& s, K_GETFLGREC* rest) {
    rest->ARGC = 0;
    for (char* p = s.WORK.data(); *p != '\0';) {
        if (isspace8(*p)) {
            p++;
            continue;
        }
        char* end = wordend(p);
        if (*p == '-')
            return -2;
        if (int rc = addvalue(s, rest, p, end); rc != 0)
            return rc;
        p = end;
    }
    return 0;
}

std::size_t countentries(const char* spec) {
    if (*spec == '\0')
        return 0;
    std::size_t n = 1;
    for (; *spec != '\0'; spec++)
        n += *spec == ',';
    return n;
}
} // namespace

int K_GETFLG(char* command, const char* spec, std::initializer_list<void*> targets) {
    if (targets.size() != countentries(spec) + 1)
        return -2;
    std::size_t length = std::strlen(command);
    if (length >= WORK_SIZE)
        return -6;
    FLAGSCAN s;
    std::memcpy(s.WORK.data(), command, length + 1);
    s.OUT = command;
    const auto* target = targets.begin();
    for (const char* e = spec; *e != '\0'; target++) {
        if (e[1] == '\0')
            return -1;
        if (int rc = scanentry(s, e[0], e[1], *target); rc != 0)
            return rc;
        e += 2;
        if (*e == ',' && e[1] != '\0')
            e++;
        else if (*e != '\0')
            return -1;
    }
    return scanrest(s, static_cast<K_GETFLGREC*>(*target));
}
