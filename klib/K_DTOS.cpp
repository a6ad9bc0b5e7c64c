// K_DTOS: the shortest text of a double, found exactly in integers.
//
// The double is f * 2^e. Every decimal strictly between the midpoints to its
// two neighbours reads back as it, and so do the midpoints themselves when f
// is even (reading rounds a tie to the even neighbour). The value is held as
// the exact ratio r / s scaled by 10^k, and the midpoints as the margins m-
// below it and m+ above it; digits are taken one at a time until the digits
// so far, or the same with the last one up by one, lie between the midpoints
// (the free-format digit generation of Steele and White, in Burger and
// Dybvig's form). Nothing of the C library's floating-point formatting or
// reading is used, so the text is the same on every host.
#include "K_DTOS.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// An unsigned integer of up to WORDS 32-bit words, the least significant
// first. r, s and the margins stay below 2^1200 (f * 2^1026, or 10^324 *
// f * 4, times ten for the next digit).
constexpr std::size_t WORDS = 40;
struct BIG {
    std::array<std::uint32_t, WORDS> W{};
    std::size_t N = 0; // words in use; the top one is not 0
};

BIG SMALL(std::uint64_t v) {
    BIG b;
    for (; v != 0; v >>= 32)
        b.W[b.N++] = static_cast<std::uint32_t>(v);
    return b;
}

void MULSMALL(BIG& b, std::uint32_t m) {
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < b.N; ++i) {
        std::uint64_t t = std::uint64_t{b.W[i]} * m + carry;
        b.W[i] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
    }
    if (carry != 0)
        b.W[b.N++] = static_cast<std::uint32_t>(carry);
}

void MULPOW10(BIG& b, int k) {
    for (; k >= 9; k -= 9)
        MULSMALL(b, 1000000000);
    for (; k > 0; --k)
        MULSMALL(b, 10);
}

// b * 2^bits.
BIG SHIFTED(BIG b, int bits) {
    if (b.N == 0)
        return b;
    std::size_t words = static_cast<std::size_t>(bits / 32);
    int rest = bits % 32;
    for (std::size_t i = b.N; i-- > 0;)
        b.W[i + words] = b.W[i];
    std::memset(b.W.data(), 0, words * sizeof b.W[0]);
    b.N += words;
    if (rest != 0) {
        std::uint32_t carry = 0;
        for (std::size_t i = words; i < b.N; ++i) {
            std::uint32_t w = b.W[i];
            b.W[i] = (w << rest) | carry;
            carry = w >> (32 - rest);
        }
        if (carry != 0)
            b.W[b.N++] = carry;
    }
    return b;
}

int COMPARE(const BIG& a, const BIG& b) {
    if (a.N != b.N)
        return a.N < b.N ? -1 : 1;
    for (std::size_t i = a.N; i-- > 0;)
        if (a.W[i] != b.W[i])
            return a.W[i] < b.W[i] ? -1 : 1;
    return 0;
}

BIG SUM(const BIG& a, const BIG& b) {
    BIG c;
    c.N = a.N > b.N ? a.N : b.N;
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < c.N; ++i) {
        std::uint64_t t = std::uint64_t{i < a.N ? a.W[i] : 0} + (i < b.N ? b.W[i] : 0) + carry;
        c.W[i] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
    }
    if (carry != 0)
        c.W[c.N++] = static_cast<std::uint32_t>(carry);
    return c;
}

// a - b, for b at most a.
void SUBTRACT(BIG& a, const BIG& b) {
    std::uint32_t borrow = 0;
    for (std::size_t i = 0; i < a.N; ++i) {
        std::uint64_t take = std::uint64_t{i < b.N ? b.W[i] : 0} + borrow;
        borrow = a.W[i] < take ? 1 : 0;
        a.W[i] = static_cast<std::uint32_t>((std::uint64_t{borrow} << 32) + a.W[i] - take);
    }
    while (a.N > 0 && a.W[a.N - 1] == 0)
        --a.N;
}

// r / s where the quotient is a digit; r keeps the remainder.
int DIGIT(BIG& r, const BIG& s) {
    int q = 0;
    for (; COMPARE(r, s) >= 0; ++q)
        SUBTRACT(r, s);
    return q;
}

// b / d in place; the remainder.
std::uint32_t DIVIDE(BIG& b, std::uint32_t d) {
    std::uint64_t rest = 0;
    for (std::size_t i = b.N; i-- > 0;) {
        std::uint64_t t = rest << 32 | b.W[i];
        b.W[i] = static_cast<std::uint32_t>(t / d);
        rest = t % d;
    }
    while (b.N > 0 && b.W[b.N - 1] == 0)
        --b.N;
    return static_cast<std::uint32_t>(rest);
}

// The significant digits and the decimal exponent of the first.
struct DECIMAL {
    std::array<char, 20> DIGITS;
    int N = 0;
    int EXP = 0;
};

// The shortest digits of f * 2^e (f > 0); `closerbelow` when f is the
// smallest normal fraction, whose neighbour below is half as far as the one above.
DECIMAL SHORTEST(std::uint64_t f, int e, bool closerbelow) {
    bool even = (f & 1) == 0; // the midpoints read back as the value
    int wide = closerbelow ? 2 : 1;
    BIG r, s, plus, minus;
    if (e >= 0) {
        r = SHIFTED(SMALL(f), e + wide);
        s = SMALL(std::uint64_t{1} << wide);
        plus = SHIFTED(SMALL(1), e + wide - 1);
        minus = SHIFTED(SMALL(1), e);
    } else {
        r = SMALL(f << wide);
        s = SHIFTED(SMALL(1), wide - e);
        plus = SMALL(std::uint64_t{1} << (wide - 1));
        minus = SMALL(1);
    }
    // k starts at floor(log10(2^bits-1)), below the decimal exponent past the
    // upper midpoint, and rises to it.
    int bits = e;
    for (std::uint64_t g = f; g > 1; g >>= 1)
        ++bits;
    int k = (bits * 78913) >> 18; // floor(bits * log10(2)) for |bits| below 1650
    if (k >= 0)
        MULPOW10(s, k);
    else
        for (BIG* b : {&r, &plus, &minus})
            MULPOW10(*b, -k);
    auto pastupper = [&] {
        int c = COMPARE(SUM(r, plus), s);
        return even ? c >= 0 : c > 0;
    };
    while (pastupper()) {
        MULSMALL(s, 10);
        ++k;
    }
    DECIMAL d;
    d.EXP = k - 1;
    for (;;) {
        for (BIG* b : {&r, &plus, &minus})
            MULSMALL(*b, 10);
        int digit = DIGIT(r, s);
        int low = COMPARE(r, minus);
        bool down = even ? low <= 0 : low < 0; // these digits read back
        bool up = pastupper();                 // these with the last one up read back
        if (down && up) {
            BIG twice = r;
            MULSMALL(twice, 2);
            int c = COMPARE(twice, s); // the nearer of the two, the even one on a tie
            up = c > 0 || (c == 0 && digit % 2 == 1);
        }
        d.DIGITS[static_cast<std::size_t>(d.N++)] = static_cast<char>('0' + digit + (up ? 1 : 0));
        if (down || up)
            return d;
    }
}

// Every digit of the whole number f * 2^e; the count.
int WHOLEDIGITS(char* buf, std::uint64_t f, int e) {
    BIG x = e >= 0 ? SHIFTED(SMALL(f), e) : SMALL(f >> -e);
    std::array<char, 320> digits;
    std::size_t n = 0;
    while (x.N > 0)
        for (std::uint32_t part = DIVIDE(x, 1000000000), i = 0; i < 9; ++i, part /= 10)
            digits[n++] = static_cast<char>('0' + part % 10);
    while (n > 1 && digits[n - 1] == '0')
        --n;
    for (std::size_t i = 0; i < n; ++i)
        buf[i] = digits[n - 1 - i];
    return static_cast<int>(n);
}

int ABS(int v) {
    return v < 0 ? -v : v;
}

} // namespace

int K_DTOS(char* buf, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    int at = 0;
    if (bits >> 63 != 0)
        buf[at++] = '-';
    int field = static_cast<int>(bits >> 52 & 0x7FF);
    std::uint64_t f = bits & ((std::uint64_t{1} << 52) - 1);
    if (field == 0 && f == 0) {
        buf[at++] = '0';
        return at;
    }
    int e = field == 0 ? -1074 : field - 1075;
    if (field != 0)
        f |= std::uint64_t{1} << 52;
    DECIMAL d = SHORTEST(f, e, f == std::uint64_t{1} << 52 && field > 1);
    int n = d.N;
    int x = d.EXP;
    int scientific = n + (n > 1 ? 1 : 0) + 2 + (ABS(x) >= 100 ? 3 : 2);
    int plain = x >= n - 1 ? x + 1 : x >= 0 ? n + 1 : n + 1 - x;
    if (plain > scientific) {
        buf[at++] = d.DIGITS[0];
        if (n > 1) {
            buf[at++] = '.';
            std::memcpy(buf + at, d.DIGITS.data() + 1, static_cast<std::size_t>(n - 1));
            at += n - 1;
        }
        buf[at++] = 'e';
        buf[at++] = x < 0 ? '-' : '+';
        if (ABS(x) >= 100)
            buf[at++] = static_cast<char>('0' + ABS(x) / 100);
        buf[at++] = static_cast<char>('0' + ABS(x) / 10 % 10);
        buf[at++] = static_cast<char>('0' + ABS(x) % 10);
        return at;
    }
    if (x >= n - 1) // a whole number: every digit it holds
        return at + WHOLEDIGITS(buf + at, f, e);
    if (x >= 0) {
        std::memcpy(buf + at, d.DIGITS.data(), static_cast<std::size_t>(x + 1));
        at += x + 1;
        buf[at++] = '.';
        std::memcpy(buf + at, d.DIGITS.data() + x + 1, static_cast<std::size_t>(n - x - 1));
        return at + n - x - 1;
    }
    buf[at++] = '0';
    buf[at++] = '.';
    for (int i = -1; i > x; --i)
        buf[at++] = '0';
    std::memcpy(buf + at, d.DIGITS.data(), static_cast<std::size_t>(n));
    return at + n;
}
