// K_PRINTF: the library's formatter K_ATOB and the console lines written with it.
//
// A directive is %[just fill][width][L]letter: just is "-" left, "+" right or "=" centred,
// followed by one fill character or "*" (fill from the arguments); width is decimal digits
// (a leading 0 makes 0 the fill when none was given) or "*"; L folds the letter to upper
// case, which selects the 32-bit form. A text longer than its width is cut to it.
#include "K_PRINTF.h"
#include "K_STOD.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {
// What a directive letter takes from the arguments and how it shows it.
enum class ARGKIND {
    SIGNED16,   // decimal with a minus sign
    UNSIGNED16, // digits in the radix
    CHAR16,     // low byte as a character
    STRING,
    SIGNED32,
    UNSIGNED32,
    CHAR32,
    LOWFIRST16, // raw bytes, low byte first
    HIGHFIRST16,
    LOWFIRST32,
    HIGHFIRST32,
    EMPTY,   // takes nothing, shows nothing
    PERCENT, // takes nothing, shows %
};

struct CONVERSION {
    char LETTER;
    ARGKIND KIND;
    int RADIX;
};

constexpr CONVERSION CONVERSIONS[] = {
    {'d', ARGKIND::SIGNED16, 10},   {'u', ARGKIND::UNSIGNED16, 10}, {'x', ARGKIND::UNSIGNED16, 16},
    {'o', ARGKIND::UNSIGNED16, 8},  {'b', ARGKIND::UNSIGNED16, 2},  {'c', ARGKIND::CHAR16, 0},
    {'s', ARGKIND::STRING, 0},      {'S', ARGKIND::STRING, 0},      {'D', ARGKIND::SIGNED32, 10},
    {'U', ARGKIND::UNSIGNED32, 10}, {'X', ARGKIND::UNSIGNED32, 16}, {'O', ARGKIND::UNSIGNED32, 8},
    {'B', ARGKIND::UNSIGNED32, 2},  {'C', ARGKIND::CHAR32, 0},      {'w', ARGKIND::LOWFIRST16, 0},
    {'m', ARGKIND::HIGHFIRST16, 0}, {'W', ARGKIND::LOWFIRST32, 0},  {'M', ARGKIND::HIGHFIRST32, 0},
    {'f', ARGKIND::EMPTY, 0},       {'F', ARGKIND::EMPTY, 0},       {'%', ARGKIND::PERCENT, 0},
};

const CONVERSION* findconversion(char letter) {
    for (const CONVERSION& c : CONVERSIONS)
        if (c.LETTER == letter)
            return &c;
    return nullptr;
}

// The output buffer; writes past its capacity are dropped.
struct OUTBUF {
    char* P;
    std::size_t CAP;
    std::size_t LEN = 0;

    void put(char c) {
        if (LEN < CAP)
            P[LEN++] = c;
    }
    void fill(int c, int count) {
        for (int i = 0; i < count; i++)
            put(static_cast<char>(c));
    }
};

// One directive's placement and its converted text.
struct FIELDSPEC {
    int JUST = K_JRIGHT;
    int FILL = -1; // -1: none given yet
    int WIDTH = 0; // 0: none
};

// Binary digits of a 32-bit value and a sign are the longest converted text.
constexpr std::size_t TEXT_MAX = 40;

struct CONVERTED {
    std::array<char, TEXT_MAX> BUF;
    const char* TEXT = BUF.data();
    int LEN = 0;
};

void place(OUTBUF& out, int width, const char* text, int length, int just, int fill) {
    if (width <= 0)
        width = length;
    if (length > width)
        length = width;
    int aside = just == K_JCENTRE ? (width - length) / 2 : 0;
    int padding = width - aside - length;
    if (just == K_JLEFT) {
        for (int i = 0; i < length; i++)
            out.put(text[i]);
        out.fill(fill, padding);
    } else {
        out.fill(fill, padding);
        for (int i = 0; i < length; i++)
            out.put(text[i]);
    }
    out.fill(fill, aside);
}

void rawbytes(CONVERTED& t, std::uint32_t value, int count, bool lowfirst) {
    for (int i = 0; i < count; i++) {
        int shift = 8 * (lowfirst ? i : count - 1 - i);
        t.BUF[static_cast<std::size_t>(i)] = static_cast<char>((value >> shift) & 0xFF);
    }
    t.LEN = count;
}

// Takes the directive's argument and converts it to text.
void convert(const CONVERSION& c, va_list* ap, CONVERTED& t) {
    char* b = t.BUF.data();
    switch (c.KIND) {
    case ARGKIND::SIGNED16:
        t.LEN = K_ITOB(b, static_cast<std::int16_t>(va_arg(*ap, int)));
        break;
    case ARGKIND::UNSIGNED16:
        t.LEN = K_GTOB(b, static_cast<std::uint16_t>(va_arg(*ap, int)), c.RADIX);
        break;
    case ARGKIND::CHAR16:
        rawbytes(t, static_cast<std::uint32_t>(va_arg(*ap, int)), 1, true);
        break;
    case ARGKIND::STRING: {
        const char* s = va_arg(*ap, const char*);
        t.TEXT = s != nullptr ? s : "";
        t.LEN = static_cast<int>(std::strlen(t.TEXT));
        break;
    }
    case ARGKIND::SIGNED32:
        t.LEN = K_LTOB(b, va_arg(*ap, std::int32_t));
        break;
    case ARGKIND::UNSIGNED32:
        t.LEN = K_GLTOB(b, va_arg(*ap, std::uint32_t), c.RADIX);
        break;
    case ARGKIND::CHAR32:
        rawbytes(t, va_arg(*ap, std::uint32_t), 1, true);
        break;
    case ARGKIND::LOWFIRST16:
    case ARGKIND::HIGHFIRST16:
        rawbytes(t, static_cast<std::uint32_t>(va_arg(*ap, int)), 2, c.KIND == ARGKIND::LOWFIRST16);
        break;
    case ARGKIND::LOWFIRST32:
    case ARGKIND::HIGHFIRST32:
        rawbytes(t, va_arg(*ap, std::uint32_t), 4, c.KIND == ARGKIND::LOWFIRST32);
        break;
    case ARGKIND::EMPTY:
        t.LEN = 0;
        break;
    case ARGKIND::PERCENT:
        b[0] = '%';
        t.LEN = 1;
        break;
    }
}

bool isdigit8(char c) {
    return c >= '0' && c <= '9';
}

// The width digits at `*f`; a width too large for 16 bits is the largest there is.
int readwidth(const char** f) {
    std::int16_t width = 0;
    if (K_STOI(f, &width) == 0)
        return width;
    while (isdigit8(**f))
        (*f)++;
    return INT16_MAX;
}

// Reads the placement part of a directive after the percent sign; false at the format's end.
bool readfieldspec(const char** f, va_list* ap, FIELDSPEC& d) {
    char c = **f;
    if (c == '-' || c == '+' || c == '=') {
        d.JUST = c;
        (*f)++;
        if (**f == '\0')
            return false;
        d.FILL = **f == '*' ? (va_arg(*ap, int) & 0xFF) : static_cast<unsigned char>(**f);
        (*f)++;
    }
    if (isdigit8(**f)) {
        if (**f == '0' && d.FILL < 0)
            d.FILL = '0';
        d.WIDTH = readwidth(f);
    } else if (**f == '*') {
        d.WIDTH = static_cast<std::int16_t>(va_arg(*ap, int));
        (*f)++;
    }
    if (d.FILL < 0)
        d.FILL = ' ';
    return **f != '\0';
}

// One directive at `*f` (after the percent sign); false at the format's end.
bool directive(const char** f, va_list* ap, OUTBUF& out) {
    FIELDSPEC d;
    if (!readfieldspec(f, ap, d))
        return false;
    char letter = **f;
    if (letter == 'L' || letter == 'l') {
        letter = *++*f;
        if (letter >= 'a' && letter <= 'z')
            letter = static_cast<char>(letter - 'a' + 'A');
    }
    if (letter == '\0')
        return false;
    (*f)++;
    CONVERTED t;
    if (const CONVERSION* c = findconversion(letter)) {
        convert(*c, ap, t);
    } else {
        t.BUF[0] = '%';
        t.BUF[1] = letter;
        t.LEN = 2;
    }
    place(out, d.WIDTH, t.TEXT, t.LEN, d.JUST, d.FILL);
    return true;
}

int formatall(char* out, std::size_t capacity, const char* f, va_list* ap) {
    OUTBUF o{out, capacity};
    while (*f != '\0') {
        if (*f != '%') {
            o.put(*f++);
            continue;
        }
        f++;
        if (!directive(&f, ap, o))
            break;
    }
    return static_cast<int>(o.LEN);
}

// Formats a console line into `line` (zero-terminated); returns its length.
int formatline(std::array<char, K_PRINTF_MAX + 1>& line, const char* f, va_list args) {
    int n = K_ATOB(line.data(), K_PRINTF_MAX, f, args);
    line[static_cast<std::size_t>(n)] = '\0';
    return n;
}
} // namespace

int K_ATOB(char* out, std::size_t capacity, const char* format, va_list args) {
    va_list ap;
    va_copy(ap, args);
    int n = formatall(out, capacity, format, &ap);
    va_end(ap);
    return n;
}

int K_ATOS(char* out, std::size_t capacity, const char* format, ...) {
    if (capacity == 0)
        return 0;
    va_list ap;
    va_start(ap, format);
    int n = formatall(out, capacity - 1, format, &ap);
    va_end(ap);
    out[n] = '\0';
    return n;
}

char* K_JTOB(char* out, int width, const char* text, int length, int justification, int fill) {
    OUTBUF o{out, SIZE_MAX};
    place(o, width, text, length, justification, fill);
    return out + o.LEN;
}

namespace {
K_CONSINK CAPTURE = nullptr;

void CONWRITE(const char* text, std::size_t length, bool lineend) {
    if (CAPTURE != nullptr)
        CAPTURE(text, length, lineend);
    else
        K_HCONWRITE(text, length, lineend);
}
} // namespace

void K_CONCAPTURE(K_CONSINK sink) {
    CAPTURE = sink;
}

K_CONSINK K_CONCAPTURED() {
    return CAPTURE;
}

void K_PRINTF(const char* format, ...) {
    std::array<char, K_PRINTF_MAX + 1> line;
    va_list ap;
    va_start(ap, format);
    int n = formatline(line, format, ap);
    va_end(ap);
    CONWRITE(line.data(), static_cast<std::size_t>(n), true);
}

void K_PRINT(const char* format, ...) {
    std::array<char, K_PRINTF_MAX + 1> line;
    va_list ap;
    va_start(ap, format);
    int n = formatline(line, format, ap);
    va_end(ap);
    CONWRITE(line.data(), static_cast<std::size_t>(n), false);
}

void K_PUTS(const char* s) {
    CONWRITE(s, std::strlen(s), true);
}

void K_PUTCH(int c) {
    char ch = static_cast<char>(c);
    CONWRITE(&ch, 1, false);
}
