// K_STOD and its sisters: numbers read from text on a cursor, and numbers
// written as text. The floating-point reader keeps at most 17 decimal digits,
// truncates them to 53 bits and scales by table powers of ten, so the same text
// always gives the same 8 bytes.
#include "K_STOD.h"

#include "K_CTYPE.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Each product and quotient of the conversion must be rounded to a double
// once: with wider intermediates (x87's extended precision) some texts come
// out an ulp away. A 32-bit x86 build is compiled with -msse2 -mfpmath=sse.
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "K_STOD needs double arithmetic evaluated in double (FLT_EVAL_METHOD 0)"
#endif

namespace {

constexpr int E_GENERAL = -1;
constexpr int E_UNDERFLOW = -5;
constexpr int E_OVERFLOW = -6;
constexpr int E_ARGS = -2;

// Digits the decimal accumulator keeps (17 decimal digits fit in 57 bits).
constexpr int MAXDIGITS = 17;

// The doubles nearest to 10^-10 ... 10^10.
constexpr std::array<double, 21> POW10_SMALL = {
    1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0,
    1e1,   1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10,
};
// The doubles nearest to 10^-112, 10^-96, ..., 10^112 (steps of 16).
constexpr std::array<double, 15> POW10_LARGE = {
    1e-112, 1e-96, 1e-80, 1e-64, 1e-48, 1e-32, 1e-16, 1e0,
    1e16,   1e32,  1e48,  1e64,  1e80,  1e96,  1e112,
};

bool isdigit10(char c) {
    return c >= '0' && c <= '9';
}

// Value of a digit character for K_STOG: 0-9, and, when the radix passes 10,
// any letter of the code page at its folded value (A is 10), so accented
// forms of a, c and e count as their plain letters; -1 for no digit at all.
int digitvalue(char c, int radix) {
    if (isdigit10(c))
        return c - '0';
    int u = static_cast<unsigned char>(c);
    if (radix > 10 && K_ISALPHA(u))
        return K_TOFOLD(u) - 55;
    return -1;
}

// Value of a hexadecimal-digit character for K_STOGL; -1 for any other.
int hexvalue(char c) {
    if (isdigit10(c))
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 55;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The digits of `value` in `radix`, most significant first.
int writedigits(char* buf, std::uint32_t value, int radix) {
    if (radix < 2 || radix > 36)
        radix = 10;
    std::array<char, 32> rev{};
    int n = 0;
    do {
        int d = static_cast<int>(value % static_cast<std::uint32_t>(radix));
        rev[n++] = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
        value /= static_cast<std::uint32_t>(radix);
    } while (value != 0);
    for (int i = 0; i < n; ++i)
        buf[i] = rev[n - 1 - i];
    return n;
}

// The decimal accumulator of K_STOD.
struct DECACC {
    std::uint64_t VALUE = 0;
    int STORED = 0;   // digits kept in VALUE
    long DROPPED = 0; // integer digits beyond the kept ones
    int FRACTION = 0; // fraction digits kept
};

// Integer digits: leading zeros skipped, the first 17 kept, the rest counted.
const char* readintdigits(const char* p, DECACC& acc) {
    while (*p == '0')
        ++p;
    for (; isdigit10(*p); ++p) {
        if (acc.STORED < MAXDIGITS) {
            acc.VALUE = acc.VALUE * 10 + static_cast<unsigned>(*p - '0');
            ++acc.STORED;
        } else {
            ++acc.DROPPED;
        }
    }
    return p;
}

// Fraction digits: zeros count as kept digits; those beyond 17 are ignored.
const char* readfracdigits(const char* p, DECACC& acc) {
    for (; isdigit10(*p); ++p) {
        if (acc.STORED < MAXDIGITS) {
            acc.VALUE = acc.VALUE * 10 + static_cast<unsigned>(*p - '0');
            ++acc.STORED;
            ++acc.FRACTION;
        }
    }
    return p;
}

} // namespace

int K_STOG(const char** cursor, std::uint16_t* value, int radix) {
    if (radix < 2 || radix > 36)
        return E_GENERAL;
    const unsigned limit = 65535u / static_cast<unsigned>(radix);
    unsigned v = 0;
    const char* p = *cursor;
    for (;; ++p) {
        int d = digitvalue(*p, radix);
        if (d < 0 || (radix > 10 && !isdigit10(*p) && d >= radix))
            break;
        if (v > limit)
            return E_OVERFLOW;
        v = v * static_cast<unsigned>(radix) + static_cast<unsigned>(d);
        if (v > 65535u)
            return E_OVERFLOW;
    }
    if (p == *cursor)
        return E_GENERAL;
    *value = static_cast<std::uint16_t>(v);
    *cursor = p;
    return 0;
}

int K_STOGL(const char** cursor, std::uint32_t* value, int radix) {
    if (radix < 2 || radix > 36)
        return E_GENERAL;
    const std::uint64_t limit = 4294967295u / static_cast<unsigned>(radix);
    std::uint64_t v = 0;
    const char* p = *cursor;
    for (;; ++p) {
        int d = hexvalue(*p);
        if (d < 0)
            break;
        if (d >= radix) {
            if (v == 0) {
                // "0A" in radix 10 is no number at all.
                *value = 0;
                return E_GENERAL;
            }
            break;
        }
        if (v > limit)
            return E_OVERFLOW;
        v = v * static_cast<unsigned>(radix) + static_cast<unsigned>(d);
        if (v > 4294967295u)
            return E_OVERFLOW;
    }
    *value = static_cast<std::uint32_t>(v);
    if (p == *cursor)
        return E_GENERAL;
    *cursor = p;
    return 0;
}

int K_STOI(const char** cursor, std::int16_t* value) {
    const char* p = *cursor;
    unsigned limit = 32767;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        limit = 32768;
        ++p;
    } else if (*p == '+') {
        ++p;
    }
    std::uint16_t v = 0;
    int err = K_STOG(&p, &v, 10);
    if (err != 0)
        return err;
    if (v > limit)
        return E_OVERFLOW;
    int result = negative ? -static_cast<int>(v) : static_cast<int>(v);
    *value = static_cast<std::int16_t>(result);
    *cursor = p;
    return 0;
}

int K_STOL(const char** cursor, std::int32_t* value) {
    const char* p = *cursor;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    std::uint32_t v = 0;
    int err = K_STOGL(&p, &v, 10);
    if (err != 0)
        return err;
    if (v >= 0x80000000u)
        return E_OVERFLOW; // -2147483648 too, whatever the sign
    std::int32_t s = static_cast<std::int32_t>(v);
    *value = negative ? -s : s;
    *cursor = p;
    return 0;
}

int K_STOD(const char** cursor, double* value, char decpoint) {
    *value = 0.0;
    const char* p = *cursor;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    bool digits = isdigit10(*p);
    DECACC acc;
    p = readintdigits(p, acc);
    if (*p == decpoint) {
        ++p;
        if (!digits)
            digits = isdigit10(*p);
        p = readfracdigits(p, acc);
    }
    if (!digits)
        return E_GENERAL;
    std::int16_t exponent = 0;
    if (*p == 'E' || *p == 'e') {
        ++p;
        int err = K_STOI(&p, &exponent);
        if (err != 0)
            return err;
    }
    if (acc.VALUE == 0) {
        *cursor = p;
        return 0;
    }
    long decexp = exponent + acc.DROPPED - acc.FRACTION;
    double mantissa = 0.0;
    K_BLDFLT(negative, 0, acc.VALUE, &mantissa);
    double scale = 0.0;
    int err = K_FPOW10(decexp < -32768  ? -32768
                       : decexp > 32767 ? 32767
                                        : static_cast<int>(decexp),
                       &scale);
    if (err != 0)
        return err;
    *value = mantissa * scale;
    *cursor = p;
    return 0;
}

int K_GTOB(char* buf, std::uint16_t value, int radix) {
    return writedigits(buf, value, radix);
}

int K_GLTOB(char* buf, std::uint32_t value, int radix) {
    return writedigits(buf, value, radix);
}

int K_ITOB(char* buf, std::int16_t value) {
    if (value >= 0)
        return writedigits(buf, static_cast<std::uint32_t>(value), 10);
    buf[0] = '-';
    return 1 + writedigits(buf + 1, static_cast<std::uint32_t>(-static_cast<int>(value)), 10);
}

int K_LTOB(char* buf, std::int32_t value) {
    if (value >= 0)
        return writedigits(buf, static_cast<std::uint32_t>(value), 10);
    buf[0] = '-';
    std::uint32_t magnitude = 0u - static_cast<std::uint32_t>(value);
    return 1 + writedigits(buf + 1, magnitude, 10);
}

int K_FPOW10(int exponent, double* value) {
    if (exponent >= -10 && exponent <= 10) {
        *value = POW10_SMALL[static_cast<std::size_t>(exponent + 10)];
        return 0;
    }
    // Floor division of e + 120 by 16: the large step and the small rest.
    int shifted = exponent + 120;
    int q = shifted >= 0 ? shifted / 16 : -((-shifted + 15) / 16);
    if (q < 0)
        return E_UNDERFLOW;
    if (q > 14)
        return E_OVERFLOW;
    int rest = shifted - 16 * q; // 0..15, the power 10^(rest - 8)
    *value =
        POW10_LARGE[static_cast<std::size_t>(q)] * POW10_SMALL[static_cast<std::size_t>(rest + 2)];
    return 0;
}

int K_BLDFLT(int negative, int exp2, std::uint64_t mantissa, double* value) {
    if (mantissa == 0) {
        if (negative)
            return E_ARGS;
        *value = 0.0;
        return 0;
    }
    // Truncate to 53 bits, or shift up until the top bit is bit 52.
    long e = exp2;
    while (mantissa >= (std::uint64_t{1} << 53)) {
        mantissa >>= 1;
        ++e;
    }
    while (mantissa < (std::uint64_t{1} << 52)) {
        mantissa <<= 1;
        --e;
    }
    // The value is mantissa * 2^e, i.e. 1.fraction * 2^(e + 52).
    long biased = e + 52 + 1023;
    if (biased >= 2047)
        return E_OVERFLOW;
    if (biased <= 0)
        return E_UNDERFLOW;
    std::uint64_t bits = (mantissa & ((std::uint64_t{1} << 52) - 1)) |
                         (static_cast<std::uint64_t>(biased) << 52) |
                         (negative ? std::uint64_t{1} << 63 : 0);
    std::memcpy(value, &bits, sizeof *value);
    return 0;
}

namespace {
// The significant digits of a double and the decimal exponent of the first.
struct DECIMAL {
    std::array<char, 18> DIGITS;
    int N = 0;
    int EXP = 0;
};

// The value's digits rounded to `n` significant digits, from printf's %e.
DECIMAL ROUNDEDDIGITS(double value, int n) {
    std::array<char, 40> text;
    std::snprintf(text.data(), text.size(), "%.*e", n - 1, value);
    DECIMAL d;
    const char* p = text.data();
    for (; *p != 'e'; ++p)
        if (isdigit10(*p))
            d.DIGITS[static_cast<std::size_t>(d.N++)] = *p;
    d.EXP = std::atoi(p + 1);
    return d;
}

// A whole number of up to 1,280 bits, enough for the digits of a double scaled
// by the powers of ten and two that bring a decimal and the double's binary
// neighbours to a common unit.
struct BIG {
    std::array<std::uint32_t, 40> LIMB{};
    int N = 0;
};

BIG BIGOF(std::uint64_t v) {
    BIG b;
    for (; v != 0; v >>= 32)
        b.LIMB[static_cast<std::size_t>(b.N++)] = static_cast<std::uint32_t>(v);
    return b;
}

void BIGMUL(BIG& b, std::uint32_t m) {
    std::uint64_t carry = 0;
    for (int i = 0; i < b.N; ++i) {
        std::uint64_t t = std::uint64_t{b.LIMB[static_cast<std::size_t>(i)]} * m + carry;
        b.LIMB[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
    }
    if (carry != 0)
        b.LIMB[static_cast<std::size_t>(b.N++)] = static_cast<std::uint32_t>(carry);
}

void BIGPOW10(BIG& b, int k) {
    for (; k >= 9; k -= 9)
        BIGMUL(b, 1000000000u);
    for (; k > 0; --k)
        BIGMUL(b, 10u);
}

void BIGPOW2(BIG& b, int k) {
    for (; k >= 31; k -= 31)
        BIGMUL(b, 1u << 31);
    if (k > 0)
        BIGMUL(b, 1u << k);
}

int BIGCMP(const BIG& a, const BIG& b) {
    if (a.N != b.N)
        return a.N < b.N ? -1 : 1;
    for (int i = a.N - 1; i >= 0; --i) {
        auto x = a.LIMB[static_cast<std::size_t>(i)], y = b.LIMB[static_cast<std::size_t>(i)];
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// D * 10^k against X * 2^j, exactly: -1, 0 or 1.
int COMPARESCALED(std::uint64_t digits, int k, std::uint64_t x, int j) {
    BIG left = BIGOF(digits), right = BIGOF(x);
    BIGPOW10(k >= 0 ? left : right, std::abs(k));
    BIGPOW2(j >= 0 ? right : left, std::abs(j));
    return BIGCMP(left, right);
}

// Whether the digits read back as `value` (positive, finite) under
// round-to-nearest-even, decided in whole numbers so that no conversion of the
// host's C library is trusted: the decimal must lie inside the value's rounding
// interval, its ends included when the value's significand is even.
bool READSBACK(const DECIMAL& d, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    int biased = static_cast<int>(bits >> 52);
    std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
    int e2 = biased == 0 ? -1074 : biased - 1075;
    if (biased != 0)
        m |= std::uint64_t{1} << 52;
    // In units of 2^(e2-2): the value is 4m, its interval ends 4m-2 and 4m+2, the
    // lower one 4m-1 where the significand is a power of two with a smaller
    // exponent below.
    std::uint64_t lo = 4 * m - ((m == (std::uint64_t{1} << 52) && biased > 1) ? 1 : 2);
    std::uint64_t hi = 4 * m + 2;
    std::uint64_t digits = 0;
    for (int i = 0; i < d.N; ++i)
        digits =
            digits * 10 + static_cast<std::uint64_t>(d.DIGITS[static_cast<std::size_t>(i)] - '0');
    int k = d.EXP - (d.N - 1);
    int below = COMPARESCALED(digits, k, lo, e2 - 2);
    int above = COMPARESCALED(digits, k, hi, e2 - 2);
    bool even = (m & 1) == 0;
    return (below > 0 || (even && below == 0)) && (above < 0 || (even && above == 0));
}

// The next n-digit decimal up or down from `d` (the last digit stepped by one).
DECIMAL STEPPED(DECIMAL d, int step) {
    int i = d.N - 1;
    if (step > 0) {
        for (; i >= 0 && d.DIGITS[static_cast<std::size_t>(i)] == '9'; --i)
            d.DIGITS[static_cast<std::size_t>(i)] = '0';
        if (i < 0) { // 99..9 + 1 is 10..0
            d.DIGITS[0] = '1';
            ++d.EXP;
        } else {
            ++d.DIGITS[static_cast<std::size_t>(i)];
        }
        return d;
    }
    for (; i >= 0 && d.DIGITS[static_cast<std::size_t>(i)] == '0'; --i)
        d.DIGITS[static_cast<std::size_t>(i)] = '9';
    --d.DIGITS[static_cast<std::size_t>(i)];
    if (d.DIGITS[0] == '0') { // 10..0 - 1 is 99..9 one place down
        d.DIGITS[0] = '9';
        --d.EXP;
    }
    return d;
}

// The fewest digits that read back as `value` (positive). The nearest n-digit
// decimal is tried first; when the value sits just past a power of two its
// neighbours below are closer than those above, so the n-digit decimal on the
// value's other side may read back where the nearest does not.
DECIMAL SHORTESTDIGITS(double value) {
    for (int n = 1; n < 17; ++n) {
        DECIMAL d = ROUNDEDDIGITS(value, n);
        if (READSBACK(d, value))
            return d;
        for (int step : {1, -1}) {
            DECIMAL other = STEPPED(d, step);
            if (READSBACK(other, value))
                return other;
        }
    }
    return ROUNDEDDIGITS(value, 17);
}

int DROPZEROS(DECIMAL& d) {
    while (d.N > 1 && d.DIGITS[static_cast<std::size_t>(d.N - 1)] == '0')
        --d.N;
    return d.N;
}
} // namespace

int K_DTOS(char* buf, double value) {
    int at = 0;
    if (std::signbit(value)) {
        buf[at++] = '-';
        value = -value;
    }
    if (value == 0) {
        buf[at++] = '0';
        return at;
    }
    DECIMAL d = SHORTESTDIGITS(value);
    int n = DROPZEROS(d);
    int e = d.EXP;
    int expdigits = std::abs(e) >= 100 ? 3 : 2;
    int scientific = n + (n > 1 ? 1 : 0) + 2 + expdigits;
    int plain = e >= n - 1 ? e + 1 : e >= 0 ? n + 1 : n + 1 - e;
    if (plain > scientific) {
        buf[at++] = d.DIGITS[0];
        if (n > 1) {
            buf[at++] = '.';
            std::memcpy(buf + at, d.DIGITS.data() + 1, static_cast<std::size_t>(n - 1));
            at += n - 1;
        }
        return at + std::snprintf(buf + at, 8, "e%c%0*d", e < 0 ? '-' : '+', 2, std::abs(e));
    }
    if (e >= n - 1) { // a whole number: every digit it holds, as %f shows them
        std::array<char, 40> text;
        int len = std::snprintf(text.data(), text.size(), "%.0f", value);
        std::memcpy(buf + at, text.data(), static_cast<std::size_t>(len));
        return at + len;
    }
    if (e >= 0) {
        std::memcpy(buf + at, d.DIGITS.data(), static_cast<std::size_t>(e + 1));
        at += e + 1;
        buf[at++] = '.';
        std::memcpy(buf + at, d.DIGITS.data() + e + 1, static_cast<std::size_t>(n - e - 1));
        return at + n - e - 1;
    }
    buf[at++] = '0';
    buf[at++] = '.';
    for (int i = -1; i > e; --i)
        buf[at++] = '0';
    std::memcpy(buf + at, d.DIGITS.data(), static_cast<std::size_t>(n));
    return at + n;
}
