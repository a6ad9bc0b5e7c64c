// The bundled examples translate end to end; the smallest one is compared
// byte for byte with an object file worked out by hand.
#include "support/RUNPROG.h"
#include "support/VEDUMPCHECK.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>

namespace {
std::string SOURCEOF(const std::string& name) {
    std::ifstream in(std::string(ZIRIVEZ_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void PUT16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void PUT32(std::string& s, std::uint32_t v) {
    PUT16(s, v & 0xFFFF);
    PUT16(s, v >> 16);
}
std::string BYTES(std::initializer_list<int> b) {
    std::string s;
    for (int v : b)
        s += static_cast<char>(v);
    return s;
}
} // namespace

TEST(Examples, EveryExampleTranslates) {
    struct CASE {
        const char* NAME;
        std::vector<const char*> FILES;
        const char* OBJECT;
    } cases[] = {
        {"HELLO", {"HELLO.VEL"}, "HELLO.VEO"},
        {"GAME", {"GAME.VEL", "GAME.INC"}, "GAME.VEO"},
        {"FILES", {"FILES.VEL"}, "FILES.VEO"},
        {"DIALOG", {"DIALOG.VEL"}, "DIALOG.VEO"},
        {"APPDEMO", {"APPDEMO.VEL"}, "APPDEMO.VEA"},
    };
    for (const CASE& c : cases) {
        SCRATCHDIR dir;
        for (const char* f : c.FILES)
            dir.WRITE(f, SOURCEOF(f));
        PROGRESULT r = RUNPROGRAM(ZIRIVEZ_BINARY, {c.NAME}, dir.PATH());
        const std::string full = dir.DOSDIR() + c.NAME + ".VEL";
        EXPECT_NE(r.OUT.find(full + " translated ok\r\n"), std::string::npos) << r.OUT;
        EXPECT_EQ(r.STATUS, 0) << c.NAME;
        EXPECT_TRUE(dir.EXISTS(c.OBJECT)) << c.NAME;
        std::string msg;
        EXPECT_TRUE(VEDUMPVALIDATES(dir.PATH() + "/" + c.OBJECT, &msg)) << msg;
    }
}

// HELLO.VEL, one float procedure with LOCAL name$(20), n%:
//   frame: NAME$ block at 18 (maximum-length byte, then 21 bytes), so its
//   offset is 19; N% at 40; DATASIZE 42.
TEST(Examples, HelloObjectFileWorkedOutByHand) {
    SCRATCHDIR dir;
    dir.WRITE("HELLO.VEL", SOURCEOF("HELLO.VEL"));
    PROGRESULT r = RUNPROGRAM(ZIRIVEZ_BINARY, {"hello"}, dir.PATH());
    ASSERT_EQ(r.STATUS, 0) << r.OUT;

    const std::string qcode =
        BYTES({0x07, 0x13, 0x00, 0x2B, 0x05}) + "world" + BYTES({0x87}) // name$ = "world"
        + BYTES({0x04, 0x28, 0x00, 0x4F, 0x03, 0x84})                    // n% = 3
        + BYTES({0x00, 0x28, 0x00, 0x4F, 0x00, 0x38})                    // 17: WHILE n% > 0
        + BYTES({0x5B, 0x22, 0x00})                                      // 23: to 57 when false
        + BYTES({0x2B, 0x06}) + "Hello," + BYTES({0x8B})                 // PRINT "Hello,";
        + BYTES({0x03, 0x13, 0x00, 0x8B})                                //   name$;
        + BYTES({0x2B, 0x01, '!', 0x8B, 0x92})                           //   "!"
        + BYTES({0x04, 0x28, 0x00, 0x00, 0x28, 0x00, 0x4F, 0x01, 0x4C, 0x84}) // n% = n% - 1
        + BYTES({0xBF, 0xDB, 0xFF})                                      // 54: ENDWH, back to 17
        + BYTES({0x57, 0x0A, 0x80})                                      // 57: GET, result dropped
        + BYTES({0x76});                                                 // implicit return (float)
    ASSERT_EQ(qcode.size(), 61u);

    std::string record;
    PUT16(record, 19);   // H: header bytes after this word
    PUT16(record, 42);   // DATASIZE
    PUT16(record, 61);   // Q
    PUT16(record, 10);   // MAXSTACKSIZE: n% = n% - 1 holds a reference and two integers
    record += BYTES({0}); // no parameters
    PUT16(record, 0);    // global table
    PUT16(record, 0);    // called procedures
    record += BYTES({0}); // no externals
    PUT16(record, 18);   // string table: NAME$'s maximum-length byte
    record += BYTES({20});
    PUT16(record, 0);
    PUT16(record, 0); // no arrays
    record += qcode;

    const std::string source = dir.DOSDIR() + "HELLO.VEL";
    const unsigned m = 20 + 1 + static_cast<unsigned>(source.size());
    const unsigned t = m + 12 + static_cast<unsigned>(record.size());
    const unsigned length = t + 1 + 5 + 4 + 2 + 2;
    std::string file("VELObjectFile**\0", 16);
    PUT16(file, 1);
    PUT16(file, m);
    file += static_cast<char>(source.size());
    file += source;
    PUT32(file, length);
    PUT16(file, 0x111F);
    PUT16(file, 0x111F);
    PUT32(file, t);
    file += record;
    file += BYTES({5}) + "HELLO";
    PUT32(file, m + 12);
    PUT16(file, 0); // PROC on the first loaded line (the comment line is dropped)
    PUT16(file, 0);
    EXPECT_EQ(dir.READ("HELLO.VEO"), file);
}
