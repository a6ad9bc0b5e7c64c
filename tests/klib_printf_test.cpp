// Error texts, the formatter's directives and console lines.
#include "K_ERRS.h"
#include "K_PRINTF.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// ----------------------------------------------------------------- error texts

std::string errs(int number) {
    // The buffer holds no zero byte at first, so the one that ends the returned string has to come
    // from K_ERRS.
    std::array<char, 64> buf;
    buf.fill('#');
    K_ERRS(buf.data(), number);
    return buf.data();
}

TEST(K_ERRS, TextsOfBothTablesAndTheFormats) {
    struct Case {
        int number;
        const char* text;
    };
    // The rows probe the edges of the numbering: -23 and -32 still have texts, while -24 and -31,
    // the ends of the gap between them, do not. Numbers without a text are shown in decimal, sign
    // included. -3 is left to the next test because its text depends on K_HOSTERR.
    const Case cases[] = {
        {-1, "General failure"},
        {-2, "Invalid arguments"},
        {-10, "No system memory left"},
        {-23, "Too many items"},
        {-24, "unknown error [-24]"},
        {-31, "unknown error [-31]"},
        {-32, "File already exists"},
        {-36, "Read past end of file"},
        {-38, "Invalid file name"},
        {-56, "Character received in error (frame)"},
        {-69, "Invalid file"},
        {-70, "unknown error [-70]"},
        {0, "unknown error [0]"},
        {5, "unknown error [5]"},
        {-32768, "unknown error [-32768]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errs(c.number), c.text) << c.number;
}

TEST(K_ERRS, OperatingSystemErrorShowsTheLastHostError) {
    // K_HOSTERR is shared by the whole program, so its value is put back at the end. The checks
    // between are EXPECTs, which do not return early and so cannot skip that step.
    std::uint32_t saved = K_HOSTERR;
    K_HOSTERR = 0x53;
    EXPECT_EQ(errs(-3), "operating system error [53]");
    K_HOSTERR = 0xDEADBEEF;
    EXPECT_EQ(errs(-3), "operating system error [DEADBEEF]");
    K_HOSTERR = saved;
}

// ------------------------------------------------------------------- formatter

std::string atob(const char* format, ...) {
    // The result is cut by the returned count and not at a zero byte. That lets directives such as
    // %w yield strings with zero bytes inside.
    std::array<char, 256> buf;
    buf.fill('#');
    va_list ap;
    va_start(ap, format);
    int n = K_ATOB(buf.data(), buf.size(), format, ap);
    va_end(ap);
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

TEST(K_ATOB, StringFields) {
    struct Case {
        const char* format;
        const char* arg;
        const char* out;
    };
    // A width also limits the text: "%3s" cuts ABCDE to ABC. After "-", "+" or "=" the next
    // character is the fill, then comes the width. When centring leaves an odd number of fill
    // characters, the extra one goes to the left: AB in 7 has 3 before it and 2 after.
    const Case cases[] = {
        {"<%s>", "", "<>"},
        {"%s", "ABC", "ABC"},
        {"%5s", "ABC", "  ABC"},
        {"%3s", "ABCDE", "ABC"},
        {"%-.5s", "ABC", "ABC.."},
        {"%+.5s", "ABC", "..ABC"},
        {"%=_7s", "AB", "___AB__"},
        {"%=_6s", "AB", "__AB__"},
        {"%=_3s", "AB", "_AB"},
        {"%05s", "AB", "000AB"},
        {"%-x05s", "AB", "ABxxx"}, // a fill given first keeps the 0 a
                                   // digit
        {"%-5", "AB", ""},         // the end of the format ends the output
        {"%S|", "AB", "AB|"},
        {"%ls|", "AB", "AB|"},
        {"x%", "AB", "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(atob(c.format, c.arg), c.out) << c.format;
}

TEST(K_ATOB, SixteenBitDirectives) {
    struct Case {
        const char* format;
        int arg;
        std::string out;
    };
    // The number is turned into text first and then placed in its field, so the fill of "%04d"
    // comes before the sign: 00-5. %w writes the low byte first and %m the high byte, so 0x4142
    // gives BA and AB. An unknown letter is printed back with its percent sign, whereas %f and %F
    // leave an empty field that still honours the width.
    const Case cases[] = {
        {"%d", 0, "0"},
        {"%d", 65535, "-1"},
        {"%u", 65535, "65535"},
        {"%u", -1, "65535"},
        {"%d", 0x18000, "-32768"}, // only the low 16 bits count
        {"%x", 10, "A"},
        {"%x", 0xBEEF, "BEEF"},
        {"%o", 8, "10"},
        {"%b", 5, "101"},
        {"%c", 0x141, "A"},
        {"%04d", -5, "00-5"},
        {"%-04d", 7, "7000"}, // "-" takes the next character as its fill
        {"%w", 0x4142, "BA"},
        {"%m", 0x4142, "AB"},
        {"%w", 0x0041, std::string("A\0", 2)},
        {"%q", 1, "%q"},
        {"%%", 1, "%"},
        {"%5%", 1, "    %"},
        {"[%f]", 1, "[]"},
        {"[%3F]", 1, "[   ]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(atob(c.format, c.arg), c.out) << c.format;
}

TEST(K_ATOB, ThirtyTwoBitDirectives) {
    struct Case {
        const char* format;
        std::uint32_t arg;
        std::string out;
    };
    // A capital letter or an l before a small one selects the 32-bit form; "%lq" coming back as
    // "%Q" shows that the two are treated alike. %W again starts with the lowest byte, so
    // 0x41424344 gives DCBA.
    const Case cases[] = {
        {"%lx", 0x1ABCD, "1ABCD"},
        {"%X", 0x1ABCD, "1ABCD"},
        {"%LX", 0xFFFFFFFF, "FFFFFFFF"},
        {"%D", 0x80000000, "-2147483648"},
        {"%ld", 0xFFFFFFFF, "-1"},
        {"%U", 0xFFFFFFFF, "4294967295"},
        {"%lu", 70000, "70000"},
        {"%O", 8, "10"},
        {"%B", 0x80000000, "1" + std::string(31, '0')},
        {"%C", 0x1234542, "B"},
        {"%lc", 0x43, "C"},
        {"%W", 0x41424344, "DCBA"},
        {"%M", 0x41424344, "ABCD"},
        {"%lq", 1, "%Q"},
        {"%08lx", 0xBEEF, "0000BEEF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(atob(c.format, c.arg), c.out) << c.format;
}

TEST(K_ATOB, StarsTakeFillAndWidthFromTheArguments) {
    // Arguments are taken in the order of the stars, ahead of the value itself. After "-" or "="
    // the first star is the fill and a second one the width; with no such sign, as in "%*s", the
    // star is the width.
    EXPECT_EQ(atob("%-*5s", '.', "ABC"), "ABC..");
    EXPECT_EQ(atob("%*s|%d", 6, "AB", 3), "    AB|3");
    EXPECT_EQ(atob("%=**s", '-', 6, "AB"), "--AB--");
    EXPECT_EQ(atob("%s %u: %s", "LOC::C:\\A.VEL", 12, "Syntax Error"),
              "LOC::C:\\A.VEL 12: Syntax Error");
}

TEST(K_ATOB, NeverWritesPastItsCapacity) {
    std::array<char, 16> buf;
    buf.fill('#');
    auto run = [&](std::size_t capacity, const char* format, ...) {
        va_list ap;
        va_start(ap, format);
        int n = K_ATOB(buf.data(), capacity, format, ap);
        va_end(ap);
        return n;
    };
    // K_ATOB adds no zero byte: four characters fill a capacity of 4 and the fifth position keeps
    // its mark.
    EXPECT_EQ(run(4, "%s", "ABCDEFG"), 4);
    EXPECT_EQ(std::string(buf.data(), 6), "ABCD##");
    // The buffer is not refilled between calls. The field would be 10 wide, but only "5==" is
    // written, and the D after it is left from the call before.
    EXPECT_EQ(run(3, "%-=10d", 5), 3);
    EXPECT_EQ(std::string(buf.data(), 6), "5==D##");
    EXPECT_EQ(run(0, "abc"), 0);
    EXPECT_EQ(buf[0], '5');

    std::array<char, 8> small;
    small.fill('#');
    // K_ATOS counts the closing zero within its capacity but not in its result: of 5 bytes, 4 are
    // text and the fifth is the zero.
    EXPECT_EQ(K_ATOS(small.data(), 5, "%s", "ABCDEFG"), 4);
    EXPECT_EQ(std::string(small.data(), 6), std::string("ABCD\0#", 6));
}

TEST(K_JTOB, PlacesOneField) {
    std::array<char, 16> buf;
    buf.fill('#');
    // The returned pointer stands just past the field, and nothing is written there. In the second
    // call the width 0 means as wide as the text, so 3 characters come out without fill.
    char* end = K_JTOB(buf.data(), 7, "AB", 2, K_JCENTRE, '_');
    EXPECT_EQ(end, buf.data() + 7);
    EXPECT_EQ(std::string(buf.data(), 8), "___AB__#");
    end = K_JTOB(buf.data(), 0, "XYZ", 3, K_JLEFT, '_');
    EXPECT_EQ(std::string(buf.data(), static_cast<std::size_t>(end - buf.data())), "XYZ");
}

// ------------------------------------------------------------- console output

// Sends the console to a temporary file for one test and reads back what was written.
class Console : public ::testing::Test {
  protected:
    void SetUp() override {
        file_ = std::tmpfile();
        ASSERT_NE(file_, nullptr);
        K_SETCONSOLE(fileno(file_));
    }
    void TearDown() override {
        // The console goes back to standard output before the file is closed, so that it is never
        // left pointing at a closed descriptor.
        K_SETCONSOLE(1);
        std::fclose(file_);
    }
    std::string written() {
        std::string s;
        std::array<char, 4096> b;
        std::rewind(file_); // the console wrote through the descriptor, past the stream
        std::size_t n;
        while ((n = std::fread(b.data(), 1, b.size(), file_)) > 0)
            s.append(b.data(), n);
        return s;
    }
    std::FILE* file_ = nullptr;
};

TEST_F(Console, LinesEndInCarriageReturnAndLineFeed) {
    K_PRINTF("%s translated ok", "LOC::C:\\WORK\\TEST.VEL");
    K_PRINTF("");
    K_PRINT("Error %s %u: ", "X", 3);
    K_PUTS("Syntax Error");
    K_PUTCH('>');
    // %w sends the low byte 0x00 and then 0x0A. That line feed must arrive as it is, without a
    // carriage return put before it; only the line end added by K_PRINTF has both. The zero byte
    // is also why the expected string gives its length, 69.
    K_PRINTF("%w", 0x0A00);
    EXPECT_EQ(written(), std::string("LOC::C:\\WORK\\TEST.VEL translated ok\r\n"
                                     "\r\n"
                                     "Error X 3: Syntax Error\r\n"
                                     ">\0\n\r\n",
                                     69));
}

TEST_F(Console, LongMessagesAreNotCut) {
    const std::string name = "LOC::C:\\" + std::string(120, 'N');
    const std::string text(255, 'T');
    // The line is 128 + 2 + 255 = 385 characters before its line end, more than a 256-byte buffer
    // would hold.
    K_PRINTF("%s: %s", name.c_str(), text.c_str());
    const std::string huge(3000, 'H');
    K_PUTS(huge.c_str());
    EXPECT_EQ(written(), name + ": " + text + "\r\n" + huge + "\r\n");
}

} // namespace
