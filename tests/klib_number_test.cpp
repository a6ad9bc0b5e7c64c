// Number conversion and the character tables of code page 850.
#include "K_CTYPE.h"
#include "K_STOD.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- character classes ----

// Character codes listed as single codes and inclusive ranges.
using CODES = std::vector<std::pair<int, int>>;

// Both ends of a range count, so a single code is written as a pair of equal ends, such as {0x80,
// 0x80}. The ranges need no order, since the first match ends the scan.
bool listed(const CODES& codes, int c) {
    for (auto [lo, hi] : codes)
        if (c >= lo && c <= hi)
            return true;
    return false;
}

struct CLASSCASE {
    const char* NAME;
    bool (*IS)(int);
    CODES MEMBERS;
};

// 0xE1, the sharp s of code page 850, stands among the capitals. That is why K_TOFOLD and
// K_TOUPPER can map it to itself below and still pass the loops that forbid a lower-case result.
const CODES UPPER = {{'A', 'Z'},   {0x80, 0x80}, {0x8E, 0x90}, {0x92, 0x92},
                     {0x99, 0x9A}, {0x9D, 0x9D}, {0xA5, 0xA5}, {0xB5, 0xB7},
                     {0xC7, 0xC7}, {0xD1, 0xD4}, {0xD6, 0xD8}, {0xDE, 0xDE},
                     {0xE0, 0xE3}, {0xE5, 0xE5}, {0xE8, 0xEB}, {0xED, 0xED}};
// 0x9F and 0xE6 count as lower case although the code page holds no capital for them, which is why
// the upper-case test passes over both. No code is in both this list and UPPER.
const CODES LOWER = {{'a', 'z'},   {0x81, 0x8D}, {0x91, 0x91}, {0x93, 0x98}, {0x9B, 0x9B},
                     {0x9F, 0x9F}, {0xA0, 0xA4}, {0xA6, 0xA7}, {0xC6, 0xC6}, {0xD0, 0xD0},
                     {0xE4, 0xE4}, {0xE6, 0xE7}, {0xEC, 0xEC}};
const CODES DIGIT = {{'0', '9'}};
const CODES PUNCT = {{0x21, 0x2F}, {0x3A, 0x40}, {0x5B, 0x60}, {0x7B, 0x7E}, {0x9C, 0x9C},
                     {0x9E, 0x9E}, {0xA8, 0xAF}, {0xB8, 0xB8}, {0xBD, 0xBE}, {0xCF, 0xCF},
                     {0xD5, 0xD5}, {0xDD, 0xDD}, {0xEE, 0xFD}};

CODES joined(std::initializer_list<CODES> parts) {
    CODES all;
    for (const CODES& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(KCtype, EveryCodeIsInExactlyTheListedClasses) {
    const std::vector<CLASSCASE> cases = {
        {"upper", K_ISUPPER, UPPER},
        {"lower", K_ISLOWER, LOWER},
        {"alpha", K_ISALPHA, joined({UPPER, LOWER})},
        {"digit", K_ISDIGIT, DIGIT},
        {"alnum", K_ISALNUM, joined({UPPER, LOWER, DIGIT})},
        {"xdigit", K_ISXDIGIT, {{'0', '9'}, {'A', 'F'}, {'a', 'f'}}},
        {"space", K_ISSPACE, {{0x09, 0x0D}, {0x20, 0x20}, {0xFF, 0xFF}}},
        {"punct", K_ISPUNCT, PUNCT},
        {"cntrl", K_ISCNTRL, {{0x00, 0x1F}, {0x7F, 0x7F}}},
    };
    for (const CLASSCASE& k : cases) {
        for (int c = 0; c < 256; ++c) {
            EXPECT_EQ(k.IS(c), listed(k.MEMBERS, c)) << k.NAME << " of 0x" << std::hex << c;
        }
        // Values outside the table must be in no class. Cutting them to a byte would show here: -1
        // would become 0xFF, which is a space, and 256 would become 0, which is a control code.
        EXPECT_FALSE(k.IS(256)) << k.NAME;
        EXPECT_FALSE(k.IS(-1)) << k.NAME;
    }
    // K_CBLANK is read straight from the table, as the cases above have no predicate for it. It is
    // narrower than K_ISSPACE: the tab, 0x09, is a space but not a blank.
    for (int c = 0; c < 256; ++c) {
        bool blank = c == 0x20 || c == 0xFF;
        EXPECT_EQ((K_CTYPETAB[c] & K_CBLANK) != 0, blank) << std::hex << c;
    }
}

// Folding is not a plain strip to ASCII. 0x82 becomes 'E' and 0xC7 becomes 'A', but 0x86 goes to
// 0x8F, the ligature 0x91 to 0x92, and the accented capitals 0xB5 to 0xB7 and 0xDE stay as they
// are. The values 256 and -1 come back unchanged.
TEST(KCtype, FoldingRemovesCaseAndAccents) {
    const std::vector<std::pair<int, int>> cases = {
        {'a', 'A'},   {'z', 'Z'},   {'Q', 'Q'},   {0x82, 'E'},  {0x90, 'E'},  {0xA4, 'N'},
        {0xA5, 'N'},  {0x87, 'C'},  {0x80, 'C'},  {0x91, 0x92}, {0x92, 0x92}, {0x9B, 0x9D},
        {0xD0, 0xD1}, {0xE7, 0xE8}, {0x86, 0x8F}, {0x8F, 0x8F}, {0xB5, 0xB5}, {0xB6, 0xB6},
        {0xB7, 0xB7}, {0xDE, 0xDE}, {0xE1, 0xE1}, {0xE6, 0xE6}, {0x9F, 'F'},  {0xA6, 'A'},
        {0xA7, 'O'},  {0x98, 'Y'},  {0xEC, 'Y'},  {0xED, 'Y'},  {0x81, 'U'},  {0xA1, 'I'},
        {0xD8, 'I'},  {0xE4, 'O'},  {0xC6, 'A'},  {0xC7, 'A'},  {'1', '1'},   {'_', '_'},
        {0xB0, 0xB0}, {0xD5, 0xD5}, {0xFF, 0xFF}, {256, 256},   {-1, -1},
    };
    for (auto [c, want] : cases)
        EXPECT_EQ(K_TOFOLD(c), want) << std::hex << c;
    // Folding never leaves a lower-case letter, except the micro sign.
    for (int c = 0; c < 256; ++c) {
        if (c != 0xE6) {
            EXPECT_FALSE(K_ISLOWER(K_TOFOLD(c))) << std::hex << c;
        }
    }
}

// The difference from folding shows in 0x82, which becomes 0x90 here and 'E' there. Where the code
// page has no accented capital the plain letter is taken, as 0x98 to 'Y'.
TEST(KCtype, UpperCaseKeepsAccents) {
    const std::vector<std::pair<int, int>> cases = {
        {'a', 'A'},   {0x82, 0x90}, {0x81, 0x9A}, {0x83, 0xB6}, {0x85, 0xB7}, {0x86, 0x8F},
        {0x87, 0x80}, {0x8D, 0xDE}, {0x91, 0x92}, {0x9B, 0x9D}, {0xA0, 0xB5}, {0xA4, 0xA5},
        {0xC6, 0xC7}, {0xD0, 0xD1}, {0xE4, 0xE5}, {0xE7, 0xE8}, {0xEC, 0xED}, {0x98, 'Y'},
        {0xA6, 'A'},  {0xA7, 'O'},  {0xD5, 0xD5}, {0xE1, 0xE1}, {0x90, 0x90}, {'!', '!'},
        {0xB0, 0xB0}, {300, 300},
    };
    for (auto [c, want] : cases)
        EXPECT_EQ(K_TOUPPER(c), want) << std::hex << c;
    // Every lower-case letter with a capital in the code page reaches it.
    for (int c = 0; c < 256; ++c) {
        if (c != 0x9F && c != 0xE6) {
            EXPECT_FALSE(K_ISLOWER(K_TOUPPER(c))) << std::hex << c;
        }
    }
}

// ---- text to integer ----

enum class READER { STOG, STOGL, STOI, STOL };

// One call of a reader. In the cases, RESULT is 0 for a number read, -1 when no number is accepted
// and -6 when the number is out of range.
struct INTCASE {
    READER FN;
    const char* TEXT;
    int RADIX;
    int RESULT;
    long long VALUE; // expected value when RESULT is 0
    int USED;        // characters the cursor moves on success
};

// The readers stop at the first character that is no digit of the radix and succeed with what came
// before: "FFFG" in radix 16 gives 0xFFF with 3 characters used. The signed limits differ: K_STOI
// accepts -32768, the least 16-bit value, while K_STOL answers -6 to -2147483648, the least 32-bit
// one. A leading blank is not skipped, so " 1" gives -1.
TEST(KStoi, IntegerReaders) {
    const std::vector<INTCASE> cases = {
        {READER::STOI, "32767", 10, 0, 32767, 5},
        {READER::STOI, "-32768", 10, 0, -32768, 6},
        {READER::STOI, "+12", 10, 0, 12, 3},
        {READER::STOI, "32768", 10, -6, 0, 0},
        {READER::STOI, "-32769", 10, -6, 0, 0},
        {READER::STOI, "99999", 10, -6, 0, 0},
        {READER::STOI, "-", 10, -1, 0, 0},
        {READER::STOI, " 1", 10, -1, 0, 0},
        {READER::STOI, "12AB", 10, 0, 12, 2},
        {READER::STOG, "FFFF", 16, 0, 65535, 4},
        {READER::STOG, "ffff", 16, 0, 65535, 4},
        {READER::STOG, "10000", 16, -6, 0, 0},
        {READER::STOG, "FFFG", 16, 0, 0xFFF, 3},
        {READER::STOG, "65535", 10, 0, 65535, 5},
        {READER::STOG, "65536", 10, -6, 0, 0},
        {READER::STOG, "Z", 36, 0, 35, 1},
        {READER::STOG, "", 10, -1, 0, 0},
        {READER::STOG, "777", 8, 0, 511, 3},
        {READER::STOGL, "FFFFFFFF", 16, 0, 4294967295LL, 8},
        {READER::STOGL, "100000000", 16, -6, 0, 0},
        {READER::STOGL, "4294967295", 10, 0, 4294967295LL, 10},
        {READER::STOGL, "4294967296", 10, -6, 0, 0},
        {READER::STOGL, "1A", 10, 0, 1, 1},
        {READER::STOGL, "0A", 10, -1, 0, 0},
        {READER::STOGL, "12G", 16, 0, 0x12, 2},
        {READER::STOGL, "x", 16, -1, 0, 0},
        {READER::STOL, "2147483647", 10, 0, 2147483647LL, 10},
        {READER::STOL, "-2147483647", 10, 0, -2147483647LL, 11},
        {READER::STOL, "-2147483648", 10, -6, 0, 0},
        {READER::STOL, "2147483648", 10, -6, 0, 0},
        {READER::STOL, "+7;", 10, 0, 7, 2},
        {READER::STOL, "-", 10, -1, 0, 0},
    };
    for (const INTCASE& k : cases) {
        const char* cursor = k.TEXT;
        long long value = 0;
        int result = 0;
        switch (k.FN) {
        case READER::STOG: {
            // Each reader gets a variable of the width it writes through its pointer, filled with
            // a pattern so that an unwanted store can be seen. Widening to value keeps 65535
            // positive here.
            std::uint16_t v = 0xBEEF;
            result = K_STOG(&cursor, &v, k.RADIX);
            value = v;
            break;
        }
        case READER::STOGL: {
            std::uint32_t v = 0xBEEF;
            result = K_STOGL(&cursor, &v, k.RADIX);
            value = v;
            break;
        }
        case READER::STOI: {
            // 0xBEEF is 48879 and does not fit a signed 16-bit variable, so this reader has its
            // own pattern, 0x5EEF, or 24303.
            std::int16_t v = 0x5EEF;
            result = K_STOI(&cursor, &v);
            value = v;
            break;
        }
        case READER::STOL: {
            std::int32_t v = 0xBEEF;
            result = K_STOL(&cursor, &v);
            value = v;
            break;
        }
        }
        EXPECT_EQ(result, k.RESULT) << k.TEXT;
        if (k.RESULT == 0) {
            EXPECT_EQ(value, k.VALUE) << k.TEXT;
            EXPECT_EQ(cursor - k.TEXT, k.USED) << k.TEXT;
        } else {
            // A failed read must leave the cursor at its start, even for "99999", where digits
            // have to be read to find the overflow.
            EXPECT_EQ(cursor, k.TEXT) << k.TEXT;
            // Only K_STOGL stores on failure (0 when nothing was read).
            if (k.FN == READER::STOGL && k.RESULT == -1) {
                EXPECT_EQ(value, 0) << k.TEXT;
            }
            // K_STOGL with -6 matches neither condition, so the value it leaves after an overflow
            // is not pinned down.
            if (k.FN != READER::STOGL) {
                EXPECT_EQ(value, k.FN == READER::STOI ? 0x5EEF : 0xBEEF) << k.TEXT;
            }
        }
    }
}

// ---- text to double ----

struct DOUBLECASE {
    const char* TEXT;
    int RESULT;
    // Compared on failure too: K_STOD stores 0.0 then, so the failing cases expect 0.0 and not the
    // 42.0 set before the call.
    double VALUE;
    int USED;
};

// An exponent mark without digits fails the entire number: "1E" gives -1 and uses nothing.
// "1E-121" and "10E-122", the same number, both give -5. A digit too far behind the point is
// dropped without an error: twenty zeros and a 1 after the point read as 0.0 with result 0.
TEST(KStod, Decimal) {
    const std::vector<DOUBLECASE> cases = {
        {"1.5", 0, 1.5, 3},
        {".5", 0, 0.5, 2},
        {"5.", 0, 5.0, 2},
        {"-.5", 0, -0.5, 3},
        {"+2", 0, 2.0, 2},
        {"0.1", 0, 0.1, 3},
        {"-7.25e3", 0, -7250.0, 7},
        {"1E+2", 0, 100.0, 4},
        {"1e5x", 0, 100000.0, 3},
        {"007", 0, 7.0, 3},
        {"1E10", 0, 1e10, 4},
        // 2^53 + 3 keeps 53 bits by truncation: 2^53 + 2, not the nearest 2^53 + 4.
        {"9007199254740995", 0, 9007199254740994.0, 16},
        // 21 digits: the last four dropped, the exponent raised by 4; the 17
        // kept digits truncate to an even mantissa first.
        {"123456789012345678901", 0, 12345678901234566.0 * 1e4, 21},
        {"0.000000000000000000001", 0, 0.0, 23},
        {"0", 0, 0.0, 1},
        {"0E5", 0, 0.0, 3},
        {".", -1, 0.0, 0},
        {"", -1, 0.0, 0},
        {"-", -1, 0.0, 0},
        {"E5", -1, 0.0, 0},
        {"1E", -1, 0.0, 0},
        {"1E-", -1, 0.0, 0},
        {"1E-121", -5, 0.0, 0},
        {"10E-122", -5, 0.0, 0},
        {"1E120", -6, 0.0, 0},
        {"1E99999", -6, 0.0, 0},
    };
    for (const DOUBLECASE& k : cases) {
        const char* cursor = k.TEXT;
        double value = 42.0;
        EXPECT_EQ(K_STOD(&cursor, &value, '.'), k.RESULT) << k.TEXT;
        // Bits are compared because == takes 0.0 and -0.0 as equal, and a tolerance would hide a
        // wrong last bit.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(k.VALUE))
            << k.TEXT << " gave " << value;
        EXPECT_EQ(cursor - k.TEXT, k.USED) << k.TEXT;
    }
}

// The digits times the table power, each product rounded to a double once:
// the same 8 bytes on every host. Arithmetic that keeps more bits between
// the two products (x87's) ends an ulp away on each of these.
TEST(KStod, EachProductIsRoundedOnce) {
    struct CASE {
        const char* TEXT;
        // The literal 3e11 would give 0x425176592e000000, the correctly rounded value, one less
        // than the pattern expected here, so the results are written as bits.
        std::uint64_t BITS;
    };
    for (CASE k : std::vector<CASE>{
             {"3e11", 0x425176592e000001u},        // 3 x (10^16 x 10^-5): an ulp above 3e11
             {"0.5285", 0x3fe0e978d4fdf3b7u},      // 5285 x 10^-4
             {"2.47253e-85", 0x2e5ebdbd06682361u}, // 247253 x (10^-96 x 10^6)
         }) {
        const char* cursor = k.TEXT;
        double value = 0.0;
        ASSERT_EQ(K_STOD(&cursor, &value, '.'), 0) << k.TEXT;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(value), k.BITS) << k.TEXT;
    }
}

// The accepted decimal exponents run from -120 to 119; the next ones out, -121 and 120, fail in
// the cases above. Each call moves text past the number, so it is set anew before the next.
TEST(KStod, LimitsOfTheExponentAndOtherPoints) {
    const char* text = "1E119";
    double value = 0;
    ASSERT_EQ(K_STOD(&text, &value, '.'), 0);
    EXPECT_NEAR(value / 1e119, 1.0, 1e-15);
    text = "1E-120";
    ASSERT_EQ(K_STOD(&text, &value, '.'), 0);
    EXPECT_NEAR(value / 1e-120, 1.0, 1e-15);
    text = "-0.0";
    ASSERT_EQ(K_STOD(&text, &value, '.'), 0);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(value), 0u); // no sign
    text = "2,5";
    ASSERT_EQ(K_STOD(&text, &value, ','), 0);
    EXPECT_EQ(value, 2.5);
}

TEST(KStod, PowersOfTenStayCloseAndStopAtTheLimits) {
    for (int e = -120; e < 120; ++e) {
        double p = 0;
        ASSERT_EQ(K_FPOW10(e, &p), 0) << e;
        // The reference is the decimal text read back (correctly rounded),
        // not std::pow, which some hosts' libraries compute 1e-14 off.
        double exact = std::strtod(("1e" + std::to_string(e)).c_str(), nullptr);
        // The tolerance admits the next double above 1, which is 2.2e-16 away, but not the one
        // after it at 4.4e-16.
        EXPECT_NEAR(p / exact, 1.0, 4e-16) << e;
    }
    // The 7 must survive the three failures: unlike K_STOD, K_FPOW10 stores nothing when it fails.
    // -32768, the least 16-bit value, must fail as too small like -121 and not wrap round.
    double p = 7;
    EXPECT_EQ(K_FPOW10(-121, &p), -5);
    EXPECT_EQ(K_FPOW10(120, &p), -6);
    EXPECT_EQ(K_FPOW10(-32768, &p), -5);
    EXPECT_EQ(p, 7);
}

// The value is MANTISSA times 2^EXP2, the mantissa being a whole number: 3 with exponent -1 gives
// 1.5. Excess bits are cut, not rounded: 2^54 + 3 becomes 2^54, though 2^54 + 4 is nearer. A
// negative zero is refused with -2, 2^1024 with -6 and 2^-1075, half the least subnormal double,
// with -5. The 9.0 set before the call must survive a refusal.
TEST(KStod, BuildFloat) {
    struct CASE {
        int NEGATIVE, EXP2;
        std::uint64_t MANTISSA;
        int RESULT;
        double VALUE;
    };
    const std::vector<CASE> cases = {
        {0, 0, 0, 0, 0.0},           {1, 0, 0, -2, 9.0},
        {0, -1, 3, 0, 1.5},          {1, 0, 5, 0, -5.0},
        {0, 10, 1, 0, 1024.0},       {0, 0, (std::uint64_t{1} << 54) + 3, 0, 18014398509481984.0},
        {0, 1023, 1, 0, 0x1p1023},   {0, 1024, 1, -6, 9.0},
        {0, -1022, 1, 0, 0x1p-1022}, {0, -1075, 1, -5, 9.0},
    };
    for (const CASE& k : cases) {
        double v = 9.0;
        EXPECT_EQ(K_BLDFLT(k.NEGATIVE, k.EXP2, k.MANTISSA, &v), k.RESULT) << k.MANTISSA;
        EXPECT_EQ(v, k.VALUE) << k.MANTISSA << " 2^" << k.EXP2;
    }
}

// ---- number to text ----

TEST(KGtob, NumbersToText) {
    char buf[40];
    // The writers return the number of characters; the string is cut by that count, so the test
    // asks for no terminating null.
    auto text = [&](int n) { return std::string(buf, static_cast<std::size_t>(n)); };
    EXPECT_EQ(text(K_GTOB(buf, 0, 10)), "0");
    EXPECT_EQ(text(K_GTOB(buf, 255, 16)), "FF");
    EXPECT_EQ(text(K_GTOB(buf, 65535, 2)), "1111111111111111");
    EXPECT_EQ(text(K_GTOB(buf, 35, 36)), "Z");
    EXPECT_EQ(text(K_GTOB(buf, 0x8010 >> 10, 16)), "20");
    EXPECT_EQ(text(K_GLTOB(buf, 4294967295u, 10)), "4294967295");
    EXPECT_EQ(text(K_GLTOB(buf, 0xDEADBEEFu, 16)), "DEADBEEF");
    EXPECT_EQ(text(K_ITOB(buf, -32768)), "-32768");
    EXPECT_EQ(text(K_ITOB(buf, 32767)), "32767");
    EXPECT_EQ(text(K_ITOB(buf, 0)), "0");
    // Written as a difference because 2147483648 does not fit an int. K_LTOB must write this value
    // although K_STOL refuses to read it.
    EXPECT_EQ(text(K_LTOB(buf, -2147483647 - 1)), "-2147483648");
    EXPECT_EQ(text(K_LTOB(buf, -1)), "-1");
}

// The shortest text of a double is the standard library's shortest form
// (std::to_chars without a format), which the native toolchain has and other
// toolchains may not: edge values of each form and a seeded sample of every
// magnitude.
TEST(KDtos, ShortestFormAsTheStandardLibrarysOwn) {
    auto standard = [](double v) {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        return std::string(buf, r.ptr);
    };
    auto ours = [](double v) {
        char buf[K_DTOS_MAX];
        int n = K_DTOS(buf, v);
        // EXPECT and not ASSERT, since ASSERT returns without a value and the lambda has to return
        // a string.
        EXPECT_LE(n, K_DTOS_MAX);
        return std::string(buf, static_cast<std::size_t>(n));
    };
    std::vector<double> values = {
        0.0,
        -0.0,
        1.0,
        -1.0,
        0.1,
        0.3,
        2.5,
        100.0,
        1e5,
        12345.0,
        123456.0,
        1e15,
        1e16,
        1e21,
        1e22,
        1e23,
        9007199254740993.0,
        123456789012345680000.0,
        1.2345678901234567e20,
        4.35679e-5,
        0.001,
        1e-4,
        1e-5,
        1.5e-7,
        5e-324,
        DBL_MIN,
        DBL_MAX,
        0x1p-1022,
        0x1p1023,
        0x1p54,
        0x1p60,
        0x1p70,
        9.999999999999999e22,
        2.2250738585072014e-308,
        1.7976931348623157e308,
        5.960464477539063e-08,
        8.589973e9,
        1.0 / 3.0,
        2.0 / 3.0,
        123.456,
        0.000123456,
    };
    // The fixed seed gives the same values in each run, so a failure can be repeated.
    std::mt19937_64 random(20270105);
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = random();
        double v = std::bit_cast<double>(bits);
        // Random bits spread over all exponents; about one pattern in 2048 has the exponent of
        // infinity and NaN and is left out.
        if (std::isfinite(v))
            values.push_back(v);
        // Short decimals and the powers of two, where the neighbours below
        // are closer than those above.
        values.push_back(static_cast<double>(static_cast<std::int64_t>(bits % 100000)) /
                         std::pow(10.0, static_cast<double>(bits % 23)));
        values.push_back(std::ldexp(1.0, static_cast<int>(bits % 2000) - 1000));
    }
    for (double v : values)
        ASSERT_EQ(ours(v), standard(v)) << std::hexfloat << v;
}

} // namespace
