// vedump: object files read back, listings, checks on damaged files, and
// source positions of translated modules.
#include "K_CP850.h"
#include "VEOBJ.h"
#include "VEPRINT.h"
#include "support/RUNPROG.h"
#include "support/VEDUMPCHECK.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using BYTESEQ = std::vector<std::uint8_t>;

// Keeps the low eight bits of each value, so callers can pass plain ints and shifted words without
// casting. A value above 255 loses its upper bits without notice: 0x127 would be stored as 0x27.
void ADD(BYTESEQ& b, std::initializer_list<unsigned> v) {
    for (unsigned x : v)
        b.push_back(static_cast<std::uint8_t>(x));
}
// Appends the bares characters, with neither a count byte nor a closing NUL. Where the format
// wants one of these, the caller has to add it itself.
void ADDTEXT(BYTESEQ& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
}
// Writes the low byte first, as the object format stores its words. The shift binds tighter than
// the mask, so 0x111F becomes 1F 11.
void ADDWORD(BYTESEQ& b, unsigned v) {
    ADD(b, {v & 0xFF, v >> 8 & 0xFF});
}
// Two little-endian words, low half first: 176 is stored as B0 00 00 00.
void ADDLONG(BYTESEQ& b, std::uint32_t v) {
    ADDWORD(b, v & 0xFFFF);
    ADDWORD(b, v >> 16);
}

// A small module built by hand: the procedure P%(n%) with a global string
// A$(10), a local integer array, a call of Q:, an external B and one
// instruction of most operand layouts.
BYTESEQ HANDMADE() {
    // The offsets in this module hang together: file length, table offset, H, Q and DATASIZE are
    // literals that must agree with the bytes appended below. The damage table and several tests
    // also index into the result by absolute offset, so inserting or removing one byte here means
    // recounting all of them.
    BYTESEQ f;
    // The header text fills offsets 0 to 14 and the zero added next is its NUL at 15, which puts
    // the version word at 16.
    ADDTEXT(f, std::string("VELObjectFile**", 15));
    ADD(f, {0});
    ADDWORD(f, 1);
    // 26 is 20 for the count byte of the source name, plus 1, plus the 5 characters of T.VEL. A
    // smaller value would point into the name, and the reader refuses that.
    ADDWORD(f, 26); // module block right after the source name
    ADD(f, {5});
    ADDTEXT(f, "T.VEL"); // 20..25
    ADDLONG(f, 176);     // 26: file length
    ADDWORD(f, 0x111F);
    ADDWORD(f, 0x111F);
    // The table follows the last QCode byte directly: the code starts at 76 and is 89 bytes long,
    // and 76 + 89 = 165.
    ADDLONG(f, 165); // procedure table
    // 38: the record of P%.
    ADDWORD(f, 36); // H
    // The array ends the frame: its count word is at 43, its five integers of two bytes run from
    // 45 to 54, so 55 is the first offset outside.
    ADDWORD(f, 55); // DATASIZE
    // Branch targets and the place of the procedure table are both checked against this length, so
    // it must change with every instruction added or dropped below.
    ADDWORD(f, 89); // Q
    ADDWORD(f, 16); // MAXSTACKSIZE
    // The count comes first, then one type byte for each parameter; type 0 is an integer.
    ADD(f, {1, 0}); // one integer parameter
    // Size in bytes of the global table that follows: count byte 1, name 2, type 1, frame offset
    // 2.
    ADDWORD(f, 6);
    ADD(f, {2, 'A', '$', 3, 32, 0}); // global A$ at 32
    // Size of the called-procedure table: count byte, the one-letter name and the number of
    // arguments.
    ADDWORD(f, 3);
    ADD(f, {1, 'Q', 1});         // Q with one argument, frame 24
    ADD(f, {1, 'B', 2, 0});      // external B (float), slot 29
    // The entry names the byte that holds the maximum length, so A$ itself starts one further on,
    // at 32. With 10 characters after its length byte it ends at 42, just before the array. The
    // zero word closes the table.
    ADD(f, {31, 0, 10, 0, 0});   // string at 31, max 10
    // The entry names the count word; the elements start two bytes later, at 45. The closing zero
    // word sits at 74 and 75, so the record ends where H says: 38 + 2 + 36 = 76.
    ADD(f, {43, 0, 5, 0, 0, 0}); // array at 43, 5 elements
    // 76: QCode.
    ADD(f, {0x08, 0x1B, 0x00});                         // 0 IVAL.I 27
    ADD(f, {0x4F, 0xFF});                               // 3 CONST.I -1
    ADD(f, {0x40});                                     // 5 EQ.I
    // A displacement counts from the offset of the branch opcode, not from the end of the
    // instruction: 6 + 9 = 15.
    ADD(f, {0x5B, 0x09, 0x00});                         // 6 BRFALSE -> 15
    ADD(f, {0x2B, 0x02, 'h', 'i'});                     // 9
    ADD(f, {0x8B, 0x92});                               // 13, 14
    ADD(f, {0x0E, 0x1D, 0x00});                         // 15 IREF.F 29
    // 2.5 as a little-endian IEEE double, 0x4004000000000000.
    ADD(f, {0x2A, 0, 0, 0, 0, 0, 0, 0x04, 0x40});       // 18 CONST.F 2.5
    ADD(f, {0x86});                                     // 27
    ADD(f, {0x4F, 0x02});                               // 28
    // Frame offset 45 is the first element, two bytes past the array's count word at 43; that is
    // how the listing can name it a local array of 5.
    ADD(f, {0x14, 0x2D, 0x00});                         // 30 ELTREF.I 45
    ADD(f, {0x28, 0x10, 0x27});                         // 33 CONST.I 10000
    ADD(f, {0x84});                                     // 36
    ADD(f, {0x07, 0x20, 0x00});                         // 37 REF.S 32
    ADD(f, {0x2B, 0x00, 0x87});                         // 40, 42
    ADD(f, {0x29, 0xA0, 0x86, 0x01, 0x00});             // 43 CONST.L 100000
    ADD(f, {0x4F, 0x01});                               // 48
    // The operand must be the frame offset given in the called-procedure table, here 24 for Q. The
    // listing takes the name and argument count from that entry.
    ADD(f, {0x53, 0x18, 0x00, 0x82});                   // 50 CALL 24, 53 DROP.F
    ADD(f, {0x57, 0x8E, 0x82});                         // 54 RND, 56 DROP.F
    ADD(f, {0x2B, 0x01, 'F'});                          // 57
    // Device 1 is B. Then comes one field, with type 3, name length 2 and the name N$, and 0xFF
    // ends the field list.
    ADD(f, {0xA5, 0x01, 0x03, 0x02, 'N', '$', 0xFF});   // 60 CREATE B, N$
    ADD(f, {0xFF, 0x0E, 0x01});                         // 67 CACHE 1
    ADD(f, {0xED, 0x0A, 0x02});                         // 70 DBUTTONS
    ADD(f, {0x4F, 0x00});                               // 73
    // A count word, then one displacement per label, each counted from the VECTOR opcode at 75:
    // 0xFFB5 is -75 and leads to 0, and 7 leads to 82.
    ADD(f, {0xAB, 0x02, 0x00, 0xB5, 0xFF, 0x07, 0x00}); // 75 VECTOR -> 0, -> 82
    ADD(f, {0xB1, 0x00, 0x00});                         // 82 ONERR OFF
    // 0xFFF6 is -10, so the jump goes from 85 back to 75, the start of the VECTOR instruction.
    ADD(f, {0xBF, 0xF6, 0xFF});                         // 85 GOTO -> 75
    ADD(f, {0x74});                                     // 88 RETZERO.I
    // 165: procedure table.
    ADD(f, {2, 'P', '%'});
    // The record offset occupies 168 to 171, the line word 172 and 173, and the closing zero word
    // 174 and 175, which makes 176 bytes in all.
    ADDLONG(f, 38);
    ADDWORD(f, 0);
    ADDWORD(f, 0);
    return f;
}

// The exact listing of the hand-made module. Offsets are decimal and bytes hexadecimal; branches
// show the target they reach, not the stored displacement. The byte column is 24 wide but is not
// cut: the nine bytes of CONST.F 2.5 take 26 characters and push the mnemonic to the right. Other
// tests compare whole program output with this text and cut it at an instruction line, so its
// spacing counts.
const char HANDMADELISTING[] = R"(file T.VEO
header "VELObjectFile**" version 1, module block at 26
source T.VEL
module file length 176, words 0x111F 0x111F, procedure table at 165
procedures
  P%        record 38      line 0
procedure P% at 38
  H 36, DATASIZE 55, Q 89, MAXSTACKSIZE 16
  parameters (last first): integer
  globals (6 bytes)
    A$        string         frame 32
  called procedures (3 bytes)
    Q         1 argument     frame 24
  externals
    B         float          slot 29
  strings
    frame 31 max 10
  arrays
    frame 43 count 5
  qcode at 76
    0000  08 1B 00                 IVAL.I      27 (parameter 1)
    0003  4F FF                    CONST.I     -1
    0005  40                       EQ.I
    0006  5B 09 00                 BRFALSE     -> 15
    0009  2B 02 68 69              CONST.S     "hi"
    0013  8B                       PRINT.S
    0014  92                       PRINTNL
    0015  0E 1D 00                 IREF.F      29 (B)
    0018  2A 00 00 00 00 00 00 04 40 CONST.F     2.5
    0027  86                       ASSIGN.F
    0028  4F 02                    CONST.I     2
    0030  14 2D 00                 ELTREF.I    45 (local array(5))
    0033  28 10 27                 CONST.I     10000
    0036  84                       ASSIGN.I
    0037  07 20 00                 REF.S       32 (A$)
    0040  2B 00                    CONST.S     ""
    0042  87                       ASSIGN.S
    0043  29 A0 86 01 00           CONST.L     100000
    0048  4F 01                    CONST.I     1
    0050  53 18 00                 CALL        24 (Q, 1 argument)
    0053  82                       DROP.F
    0054  57 8E                    FUNC        RND (0 arguments)
    0056  82                       DROP.F
    0057  2B 01 46                 CONST.S     "F"
    0060  A5 01 03 02 4E 24 FF     CREATE      B, N$ (string)
    0067  FF 0E 01                 CACHE       1
    0070  ED 0A 02                 DBUTTONS    item 10, 2
    0073  4F 00                    CONST.I     0
    0075  AB 02 00 B5 FF 07 00     VECTOR      2, -> 0, -> 82
    0082  B1 00 00                 ONERR       OFF
    0085  BF F6 FF                 GOTO        -> 75
    0088  74                       RETZERO.I
)";

// The name passed here is the one that opens the error line and the first line of the listing, so
// the expected texts all say T.VEO.
VEOBJECT READ(const BYTESEQ& b) {
    return VEREADOBJECT("T.VEO", b);
}

// Compares line by line, so that a failure names the first line that differs instead of printing
// two whole listings. A listing that is too short stops the test inside the loop; one that is too
// long is caught by the read after it.
TEST(VedumpListing, HandMadeModuleLineByLine) {
    VEOBJECT obj = READ(HANDMADE());
    ASSERT_TRUE(obj.VALID) << VEERRORLINE(obj);
    std::istringstream got(VELISTING(obj)), want(HANDMADELISTING);
    std::string g, w;
    for (int line = 1; std::getline(want, w); ++line) {
        ASSERT_TRUE(std::getline(got, g)) << "listing ends before line " << line;
        EXPECT_EQ(g, w) << "line " << line;
    }
    EXPECT_FALSE(std::getline(got, g)) << "extra line: " << g;
}

// The parts are searched as plain text, so the order of the keys and the absence of blanks are
// part of what is tested. The closing part has valid as the last key before the outer brace.
TEST(VedumpListing, JsonOfTheSameModule) {
    std::string json = VEJSON(READ(HANDMADE()));
    // Spot checks of every part; the structure is checked whole below.
    for (
        const char* part :
        {R"("header":{"text":"VELObjectFile**","version":1,"module":26})", R"("source":"T.VEL")",
         R"("module":{"length":176,"word1":4383,"word2":4383,"table":165})",
         R"("procedures":[{"name":"P%","offset":38,"line":0}])",
         R"("globals":[{"name":"A$","type":3,"array":false,"offset":32}])",
         R"("called":[{"name":"Q","args":1,"frame":24}])",
         R"("externals":[{"name":"B","type":2,"array":false,"slot":29}])",
         R"("strings":[{"offset":31,"max":10}],"arrays":[{"offset":43,"count":5}])",
         R"({"offset":18,"bytes":"2A0000000000000440","mnemonic":"CONST.F","operands":[{"kind":"float","value":2.5}]})",
         R"({"offset":75,"bytes":"AB0200B5FF0700","mnemonic":"VECTOR","operands":[{"kind":"count","value":2},{"kind":"target","value":0},{"kind":"target","value":82}]})",
         R"("valid":true})"})
        EXPECT_NE(json.find(part), std::string::npos) << part;
    EXPECT_EQ(json.back(), '\n');
    // The first newline is also the last character, so the whole document stands on one line.
    EXPECT_EQ(json.find('\n'), json.size() - 1);
}

// Text in the object file is code page 850: in JSON it stands as the same
// characters in Unicode (the listing keeps its \x escapes). "hi" becomes
// "\x82\x01" (e acute, a control code), the global A$ becomes \x8E$
// (A diaeresis).
TEST(VedumpListing, JsonTextIsCodePage850AsUnicode) {
    // The CONST.S instruction is at QCode offset 9, file offset 85. Its opcode and length byte
    // come first, so the two characters are at 87 and 88. Offset 51 is the A of the global's name,
    // after the count byte at 50.
    BYTESEQ b = HANDMADE();
    b[87] = 0x82;
    b[88] = 0x01;
    b[51] = 0x8E;
    VEOBJECT obj = READ(b);
    ASSERT_TRUE(obj.VALID) << VEERRORLINE(obj);
    nlohmann::json doc = nlohmann::json::parse(VEJSON(obj));
    const nlohmann::json& p = doc["records"][0];
    // Index 4 is the fifth instruction: IVAL.I, CONST.I, EQ.I and BRFALSE stand before it.
    EXPECT_EQ(p["qcode"][4]["operands"][0]["value"], "\u00E9\u0001");
    EXPECT_EQ(p["globals"][0]["name"], "\u00C4$");
    // The raw text is checked as well as the parsed value: é must stand there as itself in UTF-8,
    // while the control code must be escaped, since JSON does not allow it raw.
    EXPECT_NE(VEJSON(obj).find(R"("value":"é\u0001")"), std::string::npos);
    EXPECT_NE(VELISTING(obj).find(R"(CONST.S     "\x82\x01")"), std::string::npos);
    // Every byte value of a string reads back as its code page 850 character.
    for (unsigned c = 0; c < 256; ++c) {
        // Only the first character changes; the second is still the 0x01 set above, which is why
        // the expected text ends in it. The range takes in NUL, the quote and the backslash, so
        // the JSON escapes are tested along with the code page.
        b[87] = static_cast<std::uint8_t>(c);
        nlohmann::json one = nlohmann::json::parse(VEJSON(READ(b)));
        EXPECT_EQ(one["records"][0]["qcode"][4]["operands"][0]["value"].get<std::string>(),
                  K_CP850TOUTF8(std::string(1, static_cast<char>(c)) + "\x01"))
            << c;
    }
}

// ------------------------------------------------------------------ checks

struct DAMAGE {
    const char* WHAT;
    // Changes a fresh copy of the hand-made module in place, so the damages do not add up.
    std::function<void(BYTESEQ&)> APPLY;
    const char* MESSAGE; // the whole error line
};

// Each entry breaks one byte, and the message proves which check found it. File offset is 76 plus
// QCode offset: the branch at QCode 6 has its opcode at 82 and its displacement at 83, so writing
// 0x0A there aims at 6 + 10 = 16, inside the instruction at 15. Most messages point at the
// operand; a branch error points at the opcode. With a shorter Q of 88 the record ends at 76 + 88
// = 164, one byte short of the table.
const DAMAGE DAMAGES[] = {
    {"header text", [](BYTESEQ& b) { b[3] = 'x'; },
     "T.VEO: offset 0: the header text is not \"VELObjectFile**\" followed by a NUL"},
    {"version", [](BYTESEQ& b) { b[16] = 2; }, "T.VEO: offset 16: version word 2, expected 1"},
    {"module block inside the name", [](BYTESEQ& b) { b[18] = 24; },
     "T.VEO: offset 18: the module block offset 24 lies inside the source name"},
    {"file length", [](BYTESEQ& b) { b[26] = 177; },
     "T.VEO: offset 26: the module block gives the file length 177, the file has 176 bytes"},
    {"module word", [](BYTESEQ& b) { b[31] = 0; },
     "T.VEO: offset 30: the module block words are not 0x111F"},
    {"table offset", [](BYTESEQ& b) { b[34] = 200; },
     "T.VEO: offset 34: the procedure table offset 200 lies outside 38..176"},
    {"record offset", [](BYTESEQ& b) { b[168] = 39; },
     "T.VEO: offset 168: the record of P% is at 39, the previous record ends at 38"},
    {"no closing word", [](BYTESEQ& b) { b[175] = 1; },
     "T.VEO: offset 174: the procedure table's closing word is not 0"},
    {"Q too long", [](BYTESEQ& b) { b[42] = 90; },
     "T.VEO: offset 42: the 90 QCode bytes of P% run past the procedure table at 165"},
    {"Q too short", [](BYTESEQ& b) { b[42] = 88; },
     "T.VEO: offset 164: the last record ends at 164, the procedure table is at 165"},
    {"H too short", [](BYTESEQ& b) { b[38] = 35; },
     "T.VEO: offset 74: the array table runs past its end at offset 75"},
    {"parameter type", [](BYTESEQ& b) { b[47] = 4; },
     "T.VEO: offset 47: parameter type 4 is not a type"},
    {"global table size", [](BYTESEQ& b) { b[48] = 7; },
     "T.VEO: offset 57: the global table runs past its end at offset 57"},
    {"unknown opcode", [](BYTESEQ& b) { b[81] = 0x2C; },
     "T.VEO: offset 81: byte 2C at QCode offset 5 is no opcode"},
    {"branch into an instruction", [](BYTESEQ& b) { b[83] = 0x0A; },
     "T.VEO: offset 82: branch at QCode offset 6 to 16, which is no instruction start"},
    {"branch before the code", [](BYTESEQ& b) { b[162] = 0xA0; },
     "T.VEO: offset 161: branch at QCode offset 85 to -11, which is no instruction start"},
    {"frame offset outside the frame", [](BYTESEQ& b) { b[77] = 55; },
     "T.VEO: offset 77: frame offset 55 outside the data frame of 55 bytes (instruction at "
     "QCode offset 0)"},
    {"call of no called procedure", [](BYTESEQ& b) { b[127] = 25; },
     "T.VEO: offset 127: frame offset 25 is no entry of the called-procedure table (instruction "
     "at QCode offset 50)"},
    {"unknown function", [](BYTESEQ& b) { b[131] = 0x55; },
     "T.VEO: offset 131: function number 85 is no built-in function (instruction at QCode offset "
     "54)"},
    {"device", [](BYTESEQ& b) { b[137] = 4; },
     "T.VEO: offset 137: logical device 4 out of range (instruction at QCode offset 60)"},
    {"field type", [](BYTESEQ& b) { b[138] = 7; },
     "T.VEO: offset 138: field type 7 is not a type (instruction at QCode offset 60)"},
    {"extended opcode", [](BYTESEQ& b) { b[144] = 0x17; },
     "T.VEO: offset 144: extended opcode FF 23 is unknown (instruction at QCode offset 67)"},
    {"dialog item", [](BYTESEQ& b) { b[147] = 12; },
     "T.VEO: offset 147: dialog item type 12 out of range (instruction at QCode offset 70)"},
    {"empty VECTOR", [](BYTESEQ& b) { b[152] = 0; },
     "T.VEO: offset 152: VECTOR of 0 labels (1 to 256) (instruction at QCode offset 75)"},
    // The string and array tables: entries of records the procedure declares.
    {"string entry of no string", [](BYTESEQ& b) { b[67] = 0; },
     "T.VEO: offset 65: string-table entry (frame 31, max 0) names no string: a maximum length "
     "is 1 to 255"},
    {"string entry among the indirection slots", [](BYTESEQ& b) { b[65] = 29; },
     "T.VEO: offset 65: string-table entry (frame 29, max 10) lies outside the variables at "
     "frame 31 to 55"},
    {"array entry of no array", [](BYTESEQ& b) { b[72] = 0; },
     "T.VEO: offset 70: array-table entry (frame 43, count 0) names no array: a count is at "
     "least 1"},
    {"array past DATASIZE", [](BYTESEQ& b) { b[72] = 6; },
     "T.VEO: offset 70: array-table entry (frame 43, count 6) lies outside the variables at "
     "frame 31 to 55"},
    {"string running into the array", [](BYTESEQ& b) { b[67] = 11; },
     "T.VEO: offset 70: array-table entry (frame 43, count 5) overlaps the string-table entry "
     "(frame 31, max 11)"},
    {"global string without its entry", [](BYTESEQ& b) { b[54] = 34; },
     "T.VEO: offset 50: the global A$ at frame 34 has no string-table entry for its block at "
     "frame 33"},
    {"global string as an array", [](BYTESEQ& b) { b[53] = 0x83; },
     "T.VEO: offset 50: the global A$() at frame 32 has no string-table and array-table "
     "entries for its block at frame 29"},
};

// Comparing the whole line also proves that the damage is caught by the intended check and not by
// a later one that happens to trip over it.
TEST(VedumpChecks, EachDamageGivesItsMessage) {
    for (const DAMAGE& d : DAMAGES) {
        BYTESEQ b = HANDMADE();
        d.APPLY(b);
        VEOBJECT obj = READ(b);
        EXPECT_FALSE(obj.VALID) << d.WHAT;
        EXPECT_EQ(VEERRORLINE(obj), d.MESSAGE) << d.WHAT;
    }
}

// The error line replaces the listing from the bad instruction on: the four good instructions
// before offset 5 stay, and nothing after it is guessed at.
TEST(VedumpChecks, WhatWasReadStandsBeforeTheMessage) {
    BYTESEQ b = HANDMADE();
    b[81] = 0x2C; // the sixth QCode byte
    std::string listing = VELISTING(READ(b));
    // The four blanks belong to the search text, as they tie it to the start of an instruction
    // row.
    std::string want =
        std::string(HANDMADELISTING).substr(0, std::string(HANDMADELISTING).find("    0005")) +
        "T.VEO: offset 81: byte 2C at QCode offset 5 is no opcode\n";
    EXPECT_EQ(listing, want);
}

// Cuts to every length from 0 to 175 bytes. Even the loss of the last byte must be noticed, and
// the reported offset may equal the length, since a missing byte is named by the place where the
// file ends.
TEST(VedumpChecks, CutAtEveryOffset) {
    BYTESEQ whole = HANDMADE();
    for (std::size_t n = 0; n < whole.size(); ++n) {
        VEOBJECT obj = READ(BYTESEQ(whole.begin(), whole.begin() + static_cast<long>(n)));
        EXPECT_FALSE(obj.VALID) << "cut at " << n;
        EXPECT_FALSE(obj.ERROR.empty()) << "cut at " << n;
        EXPECT_LE(obj.ERRORAT, n) << "cut at " << n;
    }
}

TEST(VedumpChecks, RandomBytesFlipped) {
    BYTESEQ whole = HANDMADE();
    // A fixed seed gives the same generator output in each run. The distributions may map it
    // differently in another standard library, so the test relies on a lower bound and not on an
    // exact count.
    std::mt19937 random(20261222);
    std::uniform_int_distribution<std::size_t> at(0, whole.size() - 1);
    // Starting at 1 means that each XOR really changes its byte; 0 would leave it as it was.
    std::uniform_int_distribution<int> bits(1, 255);
    int invalid = 0;
    for (int round = 0; round < 3000; ++round) {
        BYTESEQ b = whole;
        // One to three changes per round, by the remainder of the round number. Two of them can
        // hit the same byte.
        for (int k = round % 3; k >= 0; --k)
            b[at(random)] ^= static_cast<std::uint8_t>(bits(random));
        VEOBJECT obj = READ(b);
        // A changed module may still be valid, for instance when the flip lands in the text of a
        // string constant, so only the rejected ones are held to an error message and offset.
        if (!obj.VALID) {
            ++invalid;
            EXPECT_FALSE(obj.ERROR.empty());
            EXPECT_LE(obj.ERRORAT, b.size()); // the size itself names the end
        }
        // Both printers run on rejected objects too, because a partly read object is what a
        // damaged file leaves them. The results are dropped; the point is that the calls return.
        VELISTING(obj); // printing what was read never looks outside it
        VEJSON(obj);
    }
    EXPECT_GT(invalid, 2000); // most damage is found
}

// --------------------------------------------------------- the program

TEST(VedumpProgram, ExitStatusesAndStreams) {
    SCRATCHDIR dir;
    BYTESEQ good = HANDMADE();
    dir.WRITE("T.VEO", std::string(good.begin(), good.end()));
    BYTESEQ bad = good;
    // 100 bytes keep the header and the module block whole, so the first thing found is the stated
    // length of 176 against the real 100.
    bad.resize(100);
    dir.WRITE("CUT.VEO", std::string(bad.begin(), bad.end()));

    // The program runs inside the scratch directory, so the bare name it gets is also the name it
    // prints.
    VEDUMPRESULT r = VEDUMPRUN({"T.VEO"}, dir.PATH());
    EXPECT_EQ(r.STATUS, 0);
    EXPECT_EQ(r.OUT, HANDMADELISTING);
    EXPECT_EQ(r.ERR, "");

    // One bad file among good ones is enough for status 1, and the good one before it is still
    // listed.
    r = VEDUMPRUN({"T.VEO", "CUT.VEO"}, dir.PATH());
    EXPECT_EQ(r.STATUS, 1);
    // Takes the last line: the search starts at size - 2 to step over the final newline, and the
    // position after the newline it finds is where that line begins.
    EXPECT_EQ(r.OUT.substr(r.OUT.rfind('\n', r.OUT.size() - 2) + 1),
              "CUT.VEO: offset 26: the module block gives the file length 176, the file has "
              "100 bytes\n");

    // With --json the error is inside the document and also on the error stream, whereas the plain
    // listing carries it as its last output line.
    r = VEDUMPRUN({"--json", "CUT.VEO"}, dir.PATH());
    EXPECT_EQ(r.STATUS, 1);
    EXPECT_NE(
        r.OUT.find(
            R"("valid":false,"error":{"offset":26,"message":"the module block gives the file length 176, the file has 100 bytes"}})"),
        std::string::npos);
    EXPECT_EQ(r.ERR, "CUT.VEO: offset 26: the module block gives the file length 176, the file "
                     "has 100 bytes\n");

    // Wrong calls get status 2, apart from the 1 that a bad file gives, and print nothing on the
    // output stream. The list has no arguments at all, an unknown option, --where without its
    // offset or with one that is not a number, a mode without a file, two modes at once, and a
    // define given with the plain listing.
    for (const std::vector<std::string>& usage :
         std::vector<std::vector<std::string>>{{},
                                               {"--bogus", "T.VEO"},
                                               {"--where", "P%", "T.VEO"},
                                               {"--where", "P%", "12x", "T.VEO"},
                                               {"--source"},
                                               {"--json", "--source", "T.VEO"},
                                               {"-dX", "T.VEO"}}) {
        r = VEDUMPRUN(usage, dir.PATH());
        EXPECT_EQ(r.STATUS, 2) << (usage.empty() ? "" : usage[0]);
        EXPECT_EQ(r.OUT, "");
        EXPECT_NE(r.ERR.find("usage: vedump"), std::string::npos);
    }
    r = VEDUMPRUN({"--help"}, dir.PATH());
    EXPECT_EQ(r.STATUS, 0);
    EXPECT_EQ(r.OUT.rfind("usage: vedump", 0), 0u);
    EXPECT_NE(r.OUT.find("run time reports"), std::string::npos);
    EXPECT_EQ(r.ERR, "");
    r = VEDUMPRUN({"MISSING.VEO"}, dir.PATH());
    EXPECT_EQ(r.STATUS, 1);
    EXPECT_EQ(r.ERR, "vedump: MISSING.VEO: cannot be read: no such file\n");
}

// Every input that is no readable object file gets one line naming it and
// status 1, at once: the run goes on with the next file. An endless device
// or a FIFO without a writer is refused from its type, a file above the
// size no object file reaches from its size, before anything is read.
TEST(VedumpProgram, UnreadableInputsGetOneLineAndStatusOne) {
    SCRATCHDIR dir;
    BYTESEQ good = HANDMADE();
    dir.WRITE("T.VEO", std::string(good.begin(), good.end()));
    const std::string at = dir.PATH() + "/";
    // 16 << 20 is 16777216 bytes. The limit itself is still accepted, so the refused size is one
    // byte more.
    const off_t cap = 16 << 20;
    ASSERT_EQ(mkdir((at + "DIR.VEO").c_str(), 0755), 0);
    // A link to the device needs no special rights, unlike making a device node, and shows that
    // the type is taken from what the link leads to.
    ASSERT_EQ(symlink("/dev/zero", (at + "ZERO.VEO").c_str()), 0);
    // Opening a FIFO for reading normally blocks until a writer appears, and this one has none. A
    // program that opened it first and checked later would hang the test.
    ASSERT_EQ(mkfifo((at + "FIFO.VEO").c_str(), 0644), 0);
    dir.WRITE("BIG.VEO", "");
    // Extending the file by truncate fills it with zero bytes without writing 16 megabytes from
    // the test.
    ASSERT_EQ(truncate((at + "BIG.VEO").c_str(), cap + 1), 0);
    dir.WRITE("SECRET.VEO", std::string(good.begin(), good.end()));
    ASSERT_EQ(chmod((at + "SECRET.VEO").c_str(), 0), 0);
    const std::pair<const char*, std::string> cases[] = {
        {"DIR.VEO", "a directory"},
        {"ZERO.VEO", "a device"},
        {"FIFO.VEO", "a FIFO"},
        {"BIG.VEO", "16777217 bytes, more than any object file (at most 16777216 bytes are read)"},
        {"MISSING.VEO", "no such file"},
        {"SECRET.VEO", "Permission denied"},
    };
    for (const auto& [name, why] : cases) {
        // Mode 0 does not stop the superuser, so under root the expected refusal would not come.
        if (name == std::string("SECRET.VEO") && geteuid() == 0)
            continue; // the superuser reads it all the same
        for (const char* how : {"", "--json", "--source"}) {
            std::vector<std::string> args = {name};
            // An option has to stand before the file name. Without an option a good file follows
            // the bad one, and its complete listing proves that the run went on.
            if (*how)
                args.insert(args.begin(), how);
            else
                args.push_back("T.VEO"); // the next file is still listed
            VEDUMPRESULT r = VEDUMPRUN(args, dir.PATH());
            EXPECT_EQ(r.STATUS, 1) << name << " " << how;
            EXPECT_EQ(r.ERR, "vedump: " + std::string(name) + ": cannot be read: " + why + "\n")
                << how;
            EXPECT_EQ(r.OUT, *how ? "" : HANDMADELISTING) << name << " " << how;
        }
    }
    // A file of exactly the largest size is read, and checked as any other.
    ASSERT_EQ(truncate((at + "BIG.VEO").c_str(), cap), 0);
    VEDUMPRESULT r = VEDUMPRUN({"BIG.VEO"}, dir.PATH());
    EXPECT_EQ(r.STATUS, 1);
    EXPECT_EQ(r.ERR, "");
    EXPECT_EQ(r.OUT, "file BIG.VEO\nBIG.VEO: offset 0: the header text is not "
                     "\"VELObjectFile**\" followed by a NUL\n");
}

TEST(VedumpProgram, CutFilesNeverCrashTheProgram) {
    SCRATCHDIR dir;
    BYTESEQ whole = HANDMADE();
    // Steps of 7 keep the number of program starts at 26, from the empty file up to 175 bytes, one
    // short of the whole. The test of the reader itself covers each length in between.
    for (std::size_t n = 0; n < whole.size(); n += 7) {
        dir.WRITE("C.VEO", std::string(whole.begin(), whole.begin() + static_cast<long>(n)));
        VEDUMPRESULT r = VEDUMPRUN({"C.VEO"}, dir.PATH());
        EXPECT_EQ(r.STATUS, 1) << "cut at " << n;
        // The last error prefix must sit exactly at the start of the last line. With a single
        // output line the newline search finds nothing, and npos + 1 wraps to 0, which is then the
        // right start.
        EXPECT_EQ(r.OUT.rfind("C.VEO: offset "), r.OUT.rfind('\n', r.OUT.size() - 2) + 1)
            << "cut at " << n;
    }
}

// A procedure with an instruction of every operand layout the statements
// and functions produce.
const char VOCABVEL[] =
    "PROC vocab%:(n%, x, s$)\n"
    "  GLOBAL g%(3), t$(2, 5), f, fa(4)\n"
    "  LOCAL l&, k%, w$(8)\n"
    "  ONERR handler::\n"
    "  CURSOR ON\n"
    "  CURSOR OFF\n"
    "  CURSOR 1\n"
    "  CURSOR 1, 2, 3, 4\n"
    "  CURSOR 1, 2, 3, 4, 5\n"
    "  GUPDATE\n"
    "  GUPDATE ON\n"
    "  CACHE ON\n"
    "  CACHE 1, 2\n"
    "  BUSY \"x\", 1, 2\n"
    "  BUSY OFF\n"
    "  STATUSWIN ON, 2\n"
    "  GCLOCK ON, 1, 2, \"f\", 3, 4\n"
    "  SCREEN 1, 2, 3, 4\n"
    "  SCREEN 1, 2\n"
    "  GSETWIN 1, 2, 3, 4\n"
    "  GSCROLL 1, 2\n"
    "  GBORDER 1\n"
    "  GXBORDER 1, 2\n"
    "  GPRINTB \"a\", 1, 2, 3\n"
    "  GSAVEBIT \"a\", 1, 2\n"
    "  GIPRINT \"a\", 1\n"
    "  DINIT \"t\"\n"
    "  DIAMINIT 1, \"a\", \"b\"\n"
    "  MCARD \"m\", \"a\", 1, \"b\", 2\n"
    "  DTEXT \"a\", \"b\", 1\n"
    "  DTEXT \"a\", \"b\"\n"
    "  DCHOICE k%, \"a\", \"b\"\n"
    "  DLONG l&, \"a\", 1, 2\n"
    "  DFLOAT f, \"a\", 1.5, 2.5\n"
    "  DTIME l&, \"a\", 1, 2, 3\n"
    "  DDATE l&, \"a\", 1, 2\n"
    "  DEDIT w$, \"a\"\n"
    "  DEDIT w$, \"a\", 5\n"
    "  DXINPUT w$, \"a\"\n"
    "  DFILE w$, \"a\", 1\n"
    "  DBUTTONS \"a\", 1, \"b\", 2\n"
    "  DPOSITION 1, 2\n"
    "  ESCAPE OFF\n"
    "  LOCK ON\n"
    "  GVISIBLE ON\n"
    "  USE B\n"
    "  TRAP OPEN \"f\", A, name$, age%\n"
    "  CREATE \"g\", C, v, w&\n"
    "  OPENR \"h\", D, z$\n"
    "  A.name$ = \"x\"\n"
    "  PRINT A.age%, B.v;\n"
    "  LPRINT 1, 2\n"
    "  GPRINT \"a\", 1;\n"
    "  INPUT k%\n"
    "  EDIT w$\n"
    "  M3 = M4 + 1\n"
    "  k% = @%(\"p\"):(1, \"a\")\n"
    "  @(\"q\"):\n"
    "  f = SUM(1, 2, 3) + MAX(fa(), 3)\n"
    "  k% = ADDR(w$) + ADDR(k%) + MENU + MENU(k%) + GCREATE(1, 2, 3, 4, 5) + GCREATE(1, 2, 3, 4, "
    "5, 6)\n"
    "  k% = IOOPEN(k%, \"n\", 1) + IOOPEN(k%, 5, 1) + CALL(1, 2) + ALERT(\"a\", \"b\")\n"
    "  f = x + 5% : f = x * 5 % : l& = l& < 3\n"
    "  OFF\n"
    "  OFF 5\n"
    "  APPENDSPRITE 1, t$()\n"
    "  CHANGESPRITE 1, 2, t$(), 3, 4\n"
    "  GINFO g%()\n"
    "  GPEEKLINE 1, 2, 3, g%(), 4\n"
    "  SECSTODATE 1, k%, k%, k%, k%, k%, k%, #5\n"
    "  IOWAITSTAT #k%\n"
    "  POKEB 1, 2\n"
    "  POKE$ 1, \"a\"\n"
    "  RANDOMIZE 5\n"
    "  WHILE k% : k% = k% - 1 : IF k% = 3 : BREAK : ELSEIF k% = 4 : CONTINUE : ELSE : k% = 1 : "
    "ENDIF : ENDWH\n"
    "  DO : k% = k% + 1 : UNTIL k& = l&\n"
    "  VECTOR k%\n"
    "    handler, handler\n"
    "    handler\n"
    "  ENDV\n"
    "  q:(1)\n"
    "  GOTO handler\n"
    "handler::\n"
    "  RETURN 5\n"
    "ENDP\n";

// Every example the project ships, and the vocabulary above, translate into
// files that read back.
// Modules of the project's generator (bench/velgen), seeds 1 to 1000: every
// one translates, and every object reads back whole, its string and array
// tables naming only what its procedures declare.
TEST(VedumpTranslated, GeneratedModulesReadBack) {
    SCRATCHDIR dir;
    const unsigned count = 1000;
    // Going through env finds python3 by the search path, and passing the seed makes the run
    // repeatable. This must succeed before anything else, as there would be nothing to translate.
    PROGRESULT made = RUNPROGRAM("/usr/bin/env",
                                 {"python3", std::string(ZIRIVEZ_SOURCE_DIR) + "/bench/velgen",
                                  dir.PATH(), "--seed", "1", "--count", std::to_string(count)},
                                 dir.PATH());
    ASSERT_EQ(made.STATUS, 0) << made.OUT;
    PROGRESULT run = RUNPROGRAM(ZIRIVEZ_BINARY, {"*.VEL"}, dir.PATH());
    // Not fatal on purpose: if the translation reports an error, the loop still checks the objects
    // that were written and the count below tells how many are missing.
    EXPECT_EQ(run.STATUS, 0);
    unsigned objects = 0;
    for (const std::string& f : dir.LIST())
        if (f.ends_with(".VEO")) {
            ++objects;
            std::ifstream in(dir.PATH() + "/" + f, std::ios::binary);
            // The extra parentheses around the first iterator are needed; without them the line
            // would declare a function instead of a variable.
            BYTESEQ bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            VEOBJECT obj = VEREADOBJECT(f, bytes);
            EXPECT_TRUE(obj.VALID) << VEERRORLINE(obj);
        }
    EXPECT_EQ(objects, count) << run.OUT;
}

TEST(VedumpTranslated, ExamplesReadBack) {
    SCRATCHDIR dir;
    dir.WRITE("VOCAB.VEL", VOCABVEL);
    // GAME.INC must be there because a source includes it, but the pattern does not pick it up as
    // a module of its own.
    for (const char* name :
         {"APPDEMO.VEL", "DIALOG.VEL", "FILES.VEL", "GAME.VEL", "GAME.INC", "HELLO.VEL"}) {
        std::ifstream in(std::string(ZIRIVEZ_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        dir.WRITE(name, s.str());
    }
    // The files are stored in capitals and the pattern is in small letters, so this also needs the
    // program to match names without regard to case.
    PROGRESULT run = RUNPROGRAM(ZIRIVEZ_BINARY, {"*.vel"}, dir.PATH());
    ASSERT_EQ(run.STATUS, 0) << run.OUT;
    int objects = 0;
    for (const std::string& f : dir.LIST())
        if (f.size() > 4 && (f.ends_with(".VEO") || f.ends_with(".VEA"))) {
            ++objects;
            std::string msg;
            EXPECT_TRUE(VEDUMPVALIDATES(dir.PATH() + "/" + f, &msg)) << f << ": " << msg;
        }
    // Five example modules and the vocabulary; the include file gives no object. A new example in
    // the list above raises this number.
    EXPECT_EQ(objects, 6);
}

// ------------------------------------------------ JSON against the listing

using JSON = nlohmann::json;

// The width is a minimum, filled with zeros. The buffer holds 15 digits, ample for an unsigned
// value and the widths of 2 and 4 used here.
std::string JHEX(unsigned v, int width) {
    char s[16];
    std::snprintf(s, sizeof s, "%0*X", width, v);
    return s;
}
// Fills up to the width but does not cut longer text, as the listing does with long byte rows.
std::string JPAD(std::string s, std::size_t width) {
    if (s.size() < width)
        s.append(width - s.size(), ' ');
    return s;
}
std::string JTYPE(const JSON& entry) {
    return std::string(VETYPENAME(entry["type"].get<int>())) +
           (entry["array"].get<bool>() ? " array" : "");
}
// One alone takes the singular, so 0 gives "0 arguments", as the listing writes for RND.
std::string JPLURAL(unsigned n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// One operand as the listing writes it (man/vedump.1), from its JSON fields.
std::string JOPERANDTEXT(const JSON& op) {
    const std::string kind = op["kind"];
    auto value = [&] { return std::to_string(op["value"].get<long long>()); };
    auto name = [&] { return op["name"].get<std::string>(); };
    if (kind == "int" || kind == "long" || kind == "byte" || kind == "count")
        return value();
    // JSON numbers cannot express infinity or NaN, so a float may also come as text, which is used
    // as it stands. For numbers, to_chars gives the shortest digits that read back exactly; a
    // whole number gets ".0", so 2 becomes 2.0 and is not mistaken for an integer, while 2.5 is
    // left alone.
    if (kind == "float") {
        if (op["value"].is_string())
            return op["value"];
        double v = op["value"];
        char buf[40];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        std::string t(buf, r.ptr);
        return t.find_first_of(".e") == std::string::npos ? t + ".0" : t;
    }
    // Works on the UTF-8 bytes of the JSON value, while the listing escapes code page 850 bytes.
    // The two agree for ASCII text, so sources used in this comparison must keep to it: é would be
    // two escapes here and one in the listing.
    if (kind == "string") {
        std::string t = "\"";
        for (unsigned char c : op["value"].get<std::string>())
            t += c == '"' || c == '\\'   ? std::string("\\") + char(c)
                 : c < 0x20 || c >= 0x7F ? "\\x" + JHEX(c, 2)
                                         : std::string(1, char(c));
        return t + "\"";
    }
    // Not every frame offset has a name to show; a bare number is then the whole text.
    if (kind == "frame")
        return value() + (name().empty() ? "" : " (" + name() + ")");
    if (kind == "proc")
        return value() + " (" + name() + ", " + JPLURAL(op["args"], "argument") + ")";
    // Functions that take either a list or an array carry a form field. In the array form the text
    // says so and no argument count is looked up.
    if (kind == "function")
        return op.contains("form") && op["form"] == "array"
                   ? name() + " (array and count)"
                   : name() + " (" + JPLURAL(op["args"], "argument") + ")";
    if (kind == "target")
        return "-> " + value();
    if (kind == "off")
        return "OFF";
    // Devices are numbered from 0, so 1 is written as B.
    if (kind == "device")
        return std::string(1, char('A' + op["value"].get<int>()));
    if (kind == "memory")
        return "M" + value();
    if (kind == "onoff")
        return op["value"].get<int>() != 0 ? "ON" : "OFF";
    if (kind == "field")
        return name() + " (" + VETYPENAME(op["value"].get<int>()) + ")";
    if (kind == "item")
        return "item " + value();
    if (kind == "suffix")
        return "result " +
               (op["value"] == "" ? std::string("float") : op["value"].get<std::string>());
    // A kind not handled above turns into a marker, so a new operand kind shows up as a differing
    // line in the comparison instead of vanishing.
    return "? " + kind;
}

// The tables of one procedure record as the listing writes them.
std::string JTABLESTEXT(const JSON& p) {
    std::string out = "  parameters (last first):";
    if (p["params"].empty())
        out += " none";
    for (const JSON& t : p["params"])
        out += std::string(" ") + VETYPENAME(t.get<int>());
    out += "\n  globals (";
    unsigned g = 0, c = 0;
    std::string globals, called;
    for (const JSON& e : p["globals"]) {
        // An entry takes a length byte, the name, a type byte and a two-byte offset: A$ counts 2 +
        // 4 = 6. The rows are collected apart because the listing prints the size ahead of them.
        g += static_cast<unsigned>(e["name"].get<std::string>().size()) + 4;
        globals += "    " + JPAD(e["name"], 10) + JPAD(JTYPE(e), 15) + "frame " +
                   std::to_string(e["offset"].get<unsigned>()) + "\n";
    }
    for (const JSON& e : p["called"]) {
        // Here an entry is only a length byte, the name and the argument count, so Q counts 1 + 2
        // = 3.
        c += static_cast<unsigned>(e["name"].get<std::string>().size()) + 2;
        called += "    " + JPAD(e["name"], 10) + JPAD(JPLURAL(e["args"], "argument"), 15) +
                  "frame " + std::to_string(e["frame"].get<unsigned>()) + "\n";
    }
    // The table sizes are sums of the entries' sizes.
    out += std::to_string(g) + " bytes)\n" + globals + "  called procedures (" + std::to_string(c) +
           " bytes)\n" + called + "  externals\n";
    for (const JSON& e : p["externals"])
        out += "    " + JPAD(e["name"], 10) + JPAD(JTYPE(e), 15) + "slot " +
               std::to_string(e["slot"].get<unsigned>()) + "\n";
    out += "  strings\n";
    for (const JSON& e : p["strings"])
        out += "    frame " + std::to_string(e["offset"].get<unsigned>()) + " max " +
               std::to_string(e["max"].get<unsigned>()) + "\n";
    out += "  arrays\n";
    for (const JSON& e : p["arrays"])
        out += "    frame " + std::to_string(e["offset"].get<unsigned>()) + " count " +
               std::to_string(e["count"].get<unsigned>()) + "\n";
    return out;
}

// The listing of a valid object file, written from its JSON document alone;
// on the way, what the document says is checked against the file's bytes.
std::string LISTINGOFJSON(const JSON& j, const std::string& bytes) {
    auto num = [](const JSON& v) { return std::to_string(v.get<long long>()); };
    EXPECT_EQ(j["size"], bytes.size());
    EXPECT_EQ(j["module"]["length"], bytes.size());
    std::string out = "file " + j["file"].get<std::string>() + "\n";
    const JSON& h = j["header"];
    out += "header \"" + h["text"].get<std::string>() + "\" version " + num(h["version"]) +
           ", module block at " + num(h["module"]) + "\n";
    out += "source " + j["source"].get<std::string>() + "\n";
    // Not every object has an application part, and without one the listing has no such line.
    if (j.contains("application")) {
        const JSON& a = j["application"];
        out += "application " + a["name"].get<std::string>() + " path " +
               a["path"].get<std::string>() + " type " + num(a["type"]) + ", icon " +
               num(a["iconlength"]) + " bytes at " + num(a["iconat"]) + "\n";
    }
    const JSON& m = j["module"];
    out += "module file length " + num(m["length"]) + ", words 0x" + JHEX(m["word1"], 4) + " 0x" +
           JHEX(m["word2"], 4) + ", procedure table at " + num(m["table"]) + "\n";
    out += "procedures\n";
    for (const JSON& e : j["procedures"])
        out += "  " + JPAD(e["name"], 10) + "record " + JPAD(num(e["offset"]), 8) + "line " +
               num(e["line"]) + "\n";
    // The two arrays run in parallel: entry n of the procedure table belongs to record n, so the
    // names can be taken from one and the contents from the other.
    EXPECT_EQ(j["records"].size(), j["procedures"].size());
    for (std::size_t n = 0; n < j["records"].size(); ++n) {
        const JSON& p = j["records"][n];
        EXPECT_EQ(p["record"], j["procedures"][n]["offset"]);
        out += "procedure " + j["procedures"][n]["name"].get<std::string>() + " at " +
               num(p["record"]) + "\n";
        out += "  H " + num(p["H"]) + ", DATASIZE " + num(p["datasize"]) + ", Q " + num(p["Q"]) +
               ", MAXSTACKSIZE " + num(p["maxstacksize"]) + "\n";
        out += JTABLESTEXT(p) + "  qcode at " + num(p["qcodeat"]) + "\n";
        // H counts the bytes after its own word, hence the 2: a record at 38 with H 36 has its
        // code at 76.
        EXPECT_EQ(p["qcodeat"], p["record"].get<unsigned>() + 2 + p["H"].get<unsigned>());
        unsigned at = 0; // the instructions cover the QCode without a gap
        for (const JSON& i : p["qcode"]) {
            std::string hex = i["bytes"], spaced;
            EXPECT_EQ(i["offset"], at);
            for (std::size_t k = 0; k < hex.size(); k += 2) {
                spaced += (k ? " " : "") + hex.substr(k, 2);
                // The cast matters because char may be signed: byte 0x82 would compare as -126
                // against 130.
                EXPECT_EQ(
                    std::stoi(hex.substr(k, 2), nullptr, 16),
                    static_cast<unsigned char>(bytes[p["qcodeat"].get<unsigned>() + at + k / 2]));
            }
            // Two hex digits stand for one byte. The next instruction must start exactly here,
            // which the offset check at the top of the loop enforces.
            at += static_cast<unsigned>(hex.size() / 2);
            std::string ops;
            for (const JSON& op : i["operands"])
                ops += (ops.empty() ? "" : ", ") + JOPERANDTEXT(op);
            char off[8];
            std::snprintf(off, sizeof off, "%04u", i["offset"].get<unsigned>());
            std::string line = std::string("    ") + off + "  " + JPAD(spaced, 24) + " " +
                               (ops.empty() ? i["mnemonic"].get<std::string>()
                                            : JPAD(i["mnemonic"], 11) + " " + ops);
            // Drops blanks at the end of the row, then adds the newline.
            out += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
        }
        // Together with the offset checks this proves that the instructions add up to exactly Q
        // bytes, with nothing left over at the end.
        EXPECT_EQ(at, p["Q"]);
    }
    EXPECT_EQ(j["valid"], true);
    return out;
}

// vedump --json of every example and of the vocabulary above, parsed whole,
// says what the listing says: each line of the listing is written again from
// the document alone, and the document agrees with the file's bytes.
TEST(VedumpTranslated, JsonSaysWhatTheListingSays) {
    SCRATCHDIR dir;
    dir.WRITE("VOCAB.VEL", VOCABVEL);
    for (const char* name : {"APPDEMO.VEL", "DEVICE.VEL", "DIALOG.VEL", "FILES.VEL", "GAME.VEL",
                             "GAME.INC", "HELLO.VEL", "SPRITES.VEL"})
        dir.WRITE(name, EXAMPLESOURCE(name));
    PROGRESULT run = RUNPROGRAM(ZIRIVEZ_BINARY, {"*.vel"}, dir.PATH());
    ASSERT_EQ(run.STATUS, 0) << run.OUT;
    int objects = 0, instructions = 0;
    for (const std::string& f : dir.LIST()) {
        if (!f.ends_with(".VEO") && !f.ends_with(".VEA"))
            continue;
        ++objects;
        VEDUMPRESULT listing = VEDUMPRUN({f}, dir.PATH());
        VEDUMPRESULT json = VEDUMPRUN({"--json", f}, dir.PATH());
        ASSERT_EQ(listing.STATUS, 0) << f << listing.OUT;
        ASSERT_EQ(json.STATUS, 0) << f << json.ERR;
        // One newline means the document is a single line, so output for several files can be
        // split by lines.
        EXPECT_EQ(std::count(json.OUT.begin(), json.OUT.end(), '\n'), 1) << f;
        JSON doc = JSON::parse(json.OUT); // throws, failing the test, on anything not JSON
        // A mismatch can come from either side; the checks inside the function against the raw
        // file bytes help to tell which one is wrong.
        EXPECT_EQ(LISTINGOFJSON(doc, dir.READ(f)), listing.OUT) << f;
        for (const JSON& p : doc["records"])
            instructions += static_cast<int>(p["qcode"].size());
    }
    // Seven example modules and the vocabulary; GAME.INC is only included and makes no object.
    EXPECT_EQ(objects, 8);
    // A guard against an empty success: documents with no instructions would pass the comparison
    // without testing any operand.
    EXPECT_GT(instructions, 1000);
}

} // namespace

// ------------------------------------------------- source positions

namespace {

// MAIN.VEL with two include files, macros and a conditional part; its
// loaded lines are
//   0 PROC main:             MAIN.VEL 3
//   1  LOCAL a%              MAIN.VEL 4
//   2  a% = 1                MAIN.VEL 5  QCode 0..5
//   3  PRINT "hi"            MAIN.VEL 6  6..11
//   4  PRINT a%              BODY.INC 1  12..16
//   5  BEEP 1, 2             BODY.INC 3  17..21 (only with LOUD defined)
//   6  a% = ((a%) * (a%))    MAIN.VEL 8  22..32
//   7 ENDP                   MAIN.VEL 9  33, the implicit return
const char MAINVEL[] = "/* positions */\n"
                       "#include \"DEFS.INC\"\n"
                       "PROC main:\n"
                       "  LOCAL a%\n"
                       "  a% = ONE\n"
                       "  PRINT GREETING\n"
                       "#include \"BODY.INC\"\n"
                       "  a% = SQUARE(a%)\n"
                       "ENDP\n";
// SQUARE names its argument twice, so the one a% written in MAIN.VEL gives two loads in the code,
// and both must be traced back to the same call.
const char DEFSINC[] = "#define ONE 1\n"
                       "#define GREETING \"hi\"\n"
                       "#define SQUARE(x) ((x) * (x))\n";
// The BEEP line makes 5 of the 34 QCode bytes, so translating without LOUD leaves 29. That
// difference is how a forgotten define is noticed.
const char BODYINC[] = "  PRINT a%\n"
                       "#ifdef LOUD\n"
                       "  BEEP 1, 2\n"
                       "#endif\n";

class VedumpSource : public ::testing::Test {
  protected:
    // Google Test builds a new fixture, and so a new directory, for each test, so sources edited
    // in one do not reach another. If an assertion fails here, the test body is not run.
    void SetUp() override {
        DIR.WRITE("MAIN.VEL", MAINVEL);
        DIR.WRITE("DEFS.INC", DEFSINC);
        DIR.WRITE("BODY.INC", BODYINC);
        // The option is in small letters while the source asks for LOUD, so the define must reach
        // the preprocessor in capitals. Later calls that load the source again have to repeat it.
        PROGRESULT run = RUNPROGRAM(ZIRIVEZ_BINARY, {"main", "-dloud"}, DIR.PATH());
        ASSERT_EQ(run.STATUS, 0) << run.OUT;
        ASSERT_TRUE(DIR.EXISTS("MAIN.VEO"));
    }
    VEDUMPRESULT DUMP(std::vector<std::string> args) { return VEDUMPRUN(args, DIR.PATH()); }
    // Messages give the source by the DOS path the translator recorded, not by the host path, so
    // expected names are built from DOSDIR.
    std::string NAME(const char* file) const { return DIR.DOSDIR() + file; }
    SCRATCHDIR DIR;
};

TEST_F(VedumpSource, WhereNamesFileLineAndColumn) {
    struct CASE {
        const char* OFFSET;
        const char* FILE;
        const char* POSITION;
    };
    // For an offset above 0 the byte just before it decides: 29 looks at byte 28, where the second
    // load of a% starts, and 34 at byte 33, the implicit return. Offsets may be given in decimal
    // or with 0x.
    const CASE cases[] = {
        // An offset names the code that reaches it, as the run time reports
        // it: just past the instruction that ran. Columns count in the line
        // as written; a token that a macro made stands at the macro's call.
        {"0", "MAIN.VEL", "3:1"},   // before any code: the PROC line
        {"1", "MAIN.VEL", "5:3"},   // REF.I of a%, the first instruction
        {"3", "MAIN.VEL", "5:3"},   // its last byte
        {"6", "MAIN.VEL", "5:8"},   // ASSIGN.I once the end of the line is read (after ONE)
        {"0xD", "BODY.INC", "1:9"}, // VAL.I of a% in the included line
        {"18", "BODY.INC", "3:8"},  // the first constant of BEEP, in the conditional part
        {"29", "MAIN.VEL", "8:8"},  // the second a% of the expanded macro: SQUARE
        {"34", "MAIN.VEL", "9:5"},  // Q itself: the implicit return after ENDP
    };
    for (const CASE& c : cases) {
        VEDUMPRESULT r = DUMP({"--where", "main", c.OFFSET, "MAIN.VEO", "-dloud"});
        EXPECT_EQ(r.STATUS, 0) << c.OFFSET << r.ERR;
        EXPECT_EQ(r.OUT, NAME(c.FILE) + " " + c.POSITION + "\n") << c.OFFSET;
    }
}

TEST_F(VedumpSource, WhereRefusesWhatItCannotLocate) {
    // 34 equals Q and is still accepted, as it is the position after the last instruction, so 35
    // is the first to be refused.
    VEDUMPRESULT r = DUMP({"--where", "MAIN", "35", "MAIN.VEO", "-dloud"});
    EXPECT_EQ(r.STATUS, 1);
    EXPECT_EQ(r.OUT, "");
    EXPECT_EQ(r.ERR, "MAIN.VEO: offset 35 lies past the end of the 34 QCode bytes of MAIN\n");
    // No define is given here, which alone would make the source differ. That the message is about
    // the name shows that the procedure is looked up before the source is compared.
    r = DUMP({"--where", "OTHER", "0", "MAIN.VEO"});
    EXPECT_EQ(r.STATUS, 1);
    EXPECT_EQ(r.ERR, "MAIN.VEO: no procedure OTHER in the procedure table\n");
    std::string saved = DIR.READ("MAIN.VEL");
    std::remove((DIR.PATH() + "/MAIN.VEL").c_str());
    r = DUMP({"--source", "MAIN.VEO", "-dloud"});
    EXPECT_EQ(r.STATUS, 1);
    EXPECT_EQ(r.ERR,
              "MAIN.VEO: cannot load the source " + NAME("MAIN.VEL") + ": File does not exist\n");
    // The source has to be back before the next call, or that call would fail on the missing file
    // and not on the missing define.
    DIR.WRITE("MAIN.VEL", saved);
    // Without the define of the translation the QCode is shorter.
    r = DUMP({"--where", "MAIN", "0", "MAIN.VEO"});
    EXPECT_EQ(r.STATUS, 1);
    EXPECT_EQ(r.ERR, "MAIN.VEO: the source " + NAME("MAIN.VEL") +
                         " no longer matches the object file: the QCode of MAIN is no longer 34 "
                         "bytes long\n");
}

TEST_F(VedumpSource, EditedSourceIsRefused) {
    struct CASE {
        const char* FILE;
        std::string TEXT;
        std::string WHY;
    };
    // Three different ways to differ: code of another length, another number of procedures, and a
    // source that no longer translates. The last adds an unfinished procedure as the tenth line of
    // MAIN.VEL, which is the line the error names.
    const CASE cases[] = {
        {"BODY.INC", std::string(BODYINC) + "  CLS\n",
         "the QCode of MAIN is no longer 34 bytes long"},
        {"MAIN.VEL", std::string("PROC first:\nENDP\n") + MAINVEL,
         "it has 2 procedures, the object 1"},
        {"MAIN.VEL", std::string(MAINVEL) + "PROC second:\n",
         "it does not translate (Error " + NAME("MAIN.VEL") + " 10: Unexpected End Of File)"},
    };
    for (const CASE& c : cases) {
        std::string before = DIR.READ(c.FILE);
        DIR.WRITE(c.FILE, c.TEXT);
        for (const char* mode : {"--where", "--source"}) {
            // The mode is compared as a std::string, since comparing two char pointers would
            // compare addresses. --where takes two more arguments than --source.
            VEDUMPRESULT r = mode == std::string("--where")
                                 ? DUMP({mode, "MAIN", "0", "MAIN.VEO", "-dloud"})
                                 : DUMP({mode, "MAIN.VEO", "-dloud"});
            EXPECT_EQ(r.STATUS, 1) << mode << " " << c.WHY;
            EXPECT_EQ(r.OUT, "") << mode;
            EXPECT_EQ(r.ERR, "MAIN.VEO: the source " + NAME("MAIN.VEL") +
                                 " no longer matches the object file: " + c.WHY + "\n")
                << mode;
        }
        // Puts the file back so that the next case differs from the object by its own edit alone.
        DIR.WRITE(c.FILE, before);
    }
}

TEST_F(VedumpSource, SourceListsEveryInstructionOnceUnderItsLine) {
    VEDUMPRESULT plain = DUMP({"MAIN.VEO"});
    VEDUMPRESULT r = DUMP({"--source", "MAIN.VEO", "-dloud"});
    ASSERT_EQ(r.STATUS, 0) << r.ERR;
    // Without the source lines it is the listing itself.
    std::istringstream in(r.OUT);
    std::string line, rest;
    std::vector<std::pair<std::string, std::vector<int>>> groups;
    while (std::getline(in, line)) {
        // A source line is told from a listing line by the DOS path it starts with, after two
        // blanks. It opens a new group, and the instructions that follow belong to it.
        if (line.rfind("  LOC::", 0) == 0) {
            groups.push_back({line, {}});
            continue;
        }
        rest += line + "\n";
        // Instruction rows start with four blanks and a four-digit offset. Testing for "00" is
        // enough while Q is below 100; the column is decimal, so 0010 is read as 10.
        if (line.rfind("    00", 0) == 0 && !groups.empty())
            groups.back().second.push_back(std::stoi(line.substr(4, 4)));
    }
    // Taking out the source lines must leave the plain listing byte for byte, so --source adds
    // lines and changes none.
    EXPECT_EQ(rest, plain.OUT);
    // The lines appear as they were loaded, with macros expanded. PROC and LOCAL produce no code
    // and so have no group, while ENDP has one for the implicit return at 33.
    const std::vector<std::pair<std::string, std::vector<int>>> want = {
        {"  " + NAME("MAIN.VEL") + " 5:  a% = 1", {0, 3, 5}},
        {"  " + NAME("MAIN.VEL") + " 6:  PRINT \"hi\"", {6, 10, 11}},
        {"  " + NAME("BODY.INC") + " 1:  PRINT a%", {12, 15, 16}},
        {"  " + NAME("BODY.INC") + " 3:  BEEP 1, 2", {17, 19, 21}},
        {"  " + NAME("MAIN.VEL") + " 8:  a% = ((a%) * (a%))", {22, 25, 28, 31, 32}},
        {"  " + NAME("MAIN.VEL") + " 9: ENDP", {33}},
    };
    EXPECT_EQ(groups, want);
}

} // namespace

// Columns in the line as written: blank runs, strings and a comment before
// the token are followed.
TEST(VedumpWhere, ColumnsInTheLineAsWritten) {
    SCRATCHDIR dir;
    dir.WRITE("COLS.VEL", "PROC p:\n"
                          "  PRINT \"a  b\",   x%\n" // x% at column 19 as written (17 read)
                          "  PRINT /* c */ y%\n"     // read as " PRINT y%": y% at 17 as written
                          "ENDP\n");
    PROGRESULT run = RUNPROGRAM(ZIRIVEZ_BINARY, {"cols"}, dir.PATH());
    ASSERT_EQ(run.STATUS, 0) << run.OUT;
    // QCode: 2B 04 "a  b" 8B 90 | 08 12 00 88 92 | 08 14 00 88 92 | 76
    const std::string file = dir.DOSDIR() + "COLS.VEL";
    // Again the byte before the offset counts: 9 looks at byte 8, the load of x%, and 14 at byte
    // 13, the load of y%. 19 is Q itself and names the end of ENDP, column 5.
    const std::pair<const char*, const char*> cases[] = {
        {"1", "2:9"}, {"9", "2:19"}, {"14", "3:17"}, {"19", "4:5"}};
    for (const auto& [offset, position] : cases) {
        VEDUMPRESULT r = VEDUMPRUN({"--where", "p", offset, "COLS.VEO"}, dir.PATH());
        EXPECT_EQ(r.OUT, file + " " + position + "\n") << offset << r.ERR;
    }
}

// Columns and lines from the preprocessor's record of the line: a token on
// a continued line is on its own physical line, a token after a comment and
// between macros where it is written, a macro's code at its call.
TEST(VedumpWhere, ContinuedLinesCommentsAndMacros) {
    SCRATCHDIR dir;
    dir.WRITE("CONT.VEL", "#define TWO 2\n"
                          "PROC p:\n"
                          "  PRINT 1, \\\n"
                          "      x%\n"
                          "  PRINT TWO /* c */ + y%, TWO\n"
                          "ENDP\n");
    PROGRESULT run = RUNPROGRAM(ZIRIVEZ_BINARY, {"cont"}, dir.PATH());
    ASSERT_EQ(run.STATUS, 0) << run.OUT;
    // QCode: 4F 01 88 90 | 08 12 00 88 92 | 4F 02 08 14 00 48 88 90 4F 02 88 92 | 76
    const std::string file = dir.DOSDIR() + "CONT.VEL";
    // The byte before the offset may lie inside an instruction: 13 looks at byte 12, in the middle
    // of the three-byte load of y% that starts at 11, and still gives the place of y%. The line
    // after the continued one counts as 5, since both physical lines are counted.
    const std::pair<const char*, const char*> cases[] = {
        {"1", "3:9"},   // the 1, on the first physical line
        {"5", "4:7"},   // x%, on the second
        {"8", "4:9"},   // the end of the continued line, after x%
        {"11", "5:9"},  // the first TWO: its call
        {"13", "5:23"}, // y%, after the comment
        {"18", "5:27"}, // the second TWO
    };
    for (const auto& [offset, position] : cases) {
        VEDUMPRESULT r = VEDUMPRUN({"--where", "p", offset, "CONT.VEO"}, dir.PATH());
        EXPECT_EQ(r.OUT, file + " " + position + "\n") << offset << r.ERR;
    }
}

// The run time's offsets against the code of an included body: x = 1 is
// QCode 0..6, PRINT x 7..11 and the implicit return 12, so Q is 13. An
// offset names the statement whose code reaches it; 0 the PROC line. A
// statement's last instruction comes once its end is read: its column is
// the line's end.
TEST(VedumpWhere, RunTimeOffsetsNameTheCodeThatReachesThem) {
    SCRATCHDIR dir;
    // The include gives no extension and the file is BODY.VEL, so the name has to be completed to
    // find it.
    dir.WRITE("MAIN.VEL", "PROC main:\n"
                          "  LOCAL x\n"
                          "#include \"body\"\n"
                          "ENDP\n");
    dir.WRITE("BODY.VEL", "x = 1\n"
                          "PRINT x\n");
    PROGRESULT run = RUNPROGRAM(ZIRIVEZ_BINARY, {"main"}, dir.PATH());
    ASSERT_EQ(run.STATUS, 0) << run.OUT;
    VEDUMPRESULT dump = VEDUMPRUN({"MAIN.VEO"}, dir.PATH());
    // Fixes the code length that the offsets below depend on. The comma belongs to the search
    // text: without it, a Q of 130 would match too.
    ASSERT_NE(dump.OUT.find("Q 13,"), std::string::npos) << dump.OUT;
    const std::string body = dir.DOSDIR() + "BODY.VEL ", main = dir.DOSDIR() + "MAIN.VEL ";
    // 7 looks at byte 6, the last of x = 1, and gives the end of that line; 8 looks at byte 7, the
    // first of PRINT x. The last case, 13, leaves the included file again for the ENDP of
    // MAIN.VEL.
    const std::pair<const char*, std::string> cases[] = {
        {"0", main + "1:1"}, {"3", body + "1:1"},   {"5", body + "1:5"},  {"7", body + "1:6"},
        {"8", body + "2:7"}, {"0xC", body + "2:8"}, {"13", main + "4:5"},
    };
    for (const auto& [offset, position] : cases) {
        VEDUMPRESULT r = VEDUMPRUN({"--where", "main", offset, "MAIN.VEO"}, dir.PATH());
        EXPECT_EQ(r.STATUS, 0) << offset << r.ERR;
        EXPECT_EQ(r.OUT, position + "\n") << offset;
    }
    VEDUMPRESULT past = VEDUMPRUN({"--where", "main", "14", "MAIN.VEO"}, dir.PATH());
    EXPECT_EQ(past.STATUS, 1);
    EXPECT_EQ(past.OUT, "");
    EXPECT_EQ(past.ERR, "MAIN.VEO: offset 14 lies past the end of the 13 QCode bytes of MAIN\n");
}

// An application's source: the core reads APP only when it writes the object
// file, so the check starts at the first procedure, and an edit inside it
// is reported at its line in the file.
TEST(VedumpWhere, AnApplicationsSourceIsFoundAndChecked) {
    SCRATCHDIR dir;
    const std::string app = "APP Demo\n"
                            "  EXT \"DMO\"\n"
                            "ENDA\n"
                            "\n"
                            "PROC main:\n"
                            "  PRINT 1\n"
                            "ENDP\n";
    dir.WRITE("DEMO.VEL", app);
    PROGRESULT run = RUNPROGRAM(ZIRIVEZ_BINARY, {"demo"}, dir.PATH());
    ASSERT_EQ(run.STATUS, 0) << run.OUT;
    const std::string file = dir.DOSDIR() + "DEMO.VEL";
    // An application is written as .VEA instead of .VEO. Its PROC line is the fifth in the file,
    // so the lines of the APP block and the blank one must be counted although they make no code.
    VEDUMPRESULT where = VEDUMPRUN({"--where", "main", "0", "DEMO.VEA"}, dir.PATH());
    EXPECT_EQ(where.STATUS, 0) << where.ERR;
    EXPECT_EQ(where.OUT, file + " 5:1\n");
    VEDUMPRESULT source = VEDUMPRUN({"--source", "DEMO.VEA"}, dir.PATH());
    EXPECT_EQ(source.STATUS, 0) << source.ERR;
    EXPECT_NE(source.OUT.find("  " + file + " 6:  PRINT 1\n"), std::string::npos) << source.OUT;
    // The text has seven lines, so the unfinished procedure is added as the eighth, and the error
    // must give that number and not one counted from the first procedure.
    dir.WRITE("DEMO.VEL", app + "PROC more:\n");
    source = VEDUMPRUN({"--source", "DEMO.VEA"}, dir.PATH());
    EXPECT_EQ(source.STATUS, 1);
    EXPECT_EQ(source.ERR, "DEMO.VEA: the source " + file +
                              " no longer matches the object file: it does not translate (Error " +
                              file + " 8: Unexpected End Of File)\n");
}
