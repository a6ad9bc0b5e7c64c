// Cells, QCode emission, write buffers, stack depth, output counting and the
// error texts, exercised on a state record of their own.
#include "support/VELTEST.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// A cleared state record in T, with the cells' granularities; released at the end.
class CellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        EnsureHeap();
        std::memset(static_cast<void*>(&STATE), 0, sizeof STATE);
        K_QINIT(&STATE.WRITECELLS);
        STATE.ERRORPOSITION = -1;
        STATE.STACKCELL.GRANULARITY = 32;
        STATE.QCODECELL.GRANULARITY = 128;
        STATE.SYMBOLCELL.GRANULARITY = 192;
        OUTER = T;
        T = &STATE;
    }
    void TearDown() override {
        FREECELL(STATE.STACKCELL.BASE);
        FREECELL(STATE.QCODECELL.BASE);
        FREECELL(STATE.SYMBOLCELL.BASE);
        while (!K_QEMPTY(&STATE.WRITECELLS)) {
            K_QUE* link = STATE.WRITECELLS.NEXT;
            DEQUE(link);
            FREECELL(link);
        }
        T = OUTER;
    }
    BYTES QCode() const { return BYTES(STATE.QCODECELL.BASE, STATE.QCODECELL.POS); }
    template <class F> int Trapped(F f) {
        return K_ENTER([&] {
            f();
            return 0;
        });
    }
    VELTSTATE STATE;
    VELTSTATE* OUTER = nullptr;
};

TEST_F(CellTest, GrowsWhenTheNeedReachesTheSize) {
    CELL* c = &STATE.STACKCELL;
    RESETCELL(c, 64);
    ADDNBYTESTOCELL(c, 59);
    ADDNBYTESTOCELL(c, 4); // 63 is below 64
    EXPECT_EQ(c->CELLSIZE, 64u);
    RESETCELL(c, 64);
    ADDNBYTESTOCELL(c, 60);
    ADDNBYTESTOCELL(c, 4); // 64 is not below 64
    EXPECT_GE(c->CELLSIZE, 96u);
    EXPECT_EQ(c->POS - c->BASE, 64);
}

TEST_F(CellTest, FirstAdditionAllocatesAndTheSixteenBitLimitHolds) {
    CELL* c = &STATE.SYMBOLCELL;
    EXPECT_NE(ADDNBYTESTOCELL(c, 24), nullptr);
    EXPECT_NE(c->BASE, nullptr);
    EXPECT_EQ(Trapped([&] { ADDNBYTESTOCELL(c, 65535 - 24); }), 0);
    EXPECT_EQ(Trapped([&] { ADDNBYTESTOCELL(c, 1); }), ENOMEMORY);
}

TEST_F(CellTest, StoredEmissionAndInsertedByte) {
    STATE.WRITEENABLED = 1;
    WRITEABYTE(0x4F);
    WRITEWORD(0x1234);
    INSERTQCODEBYTE(1, 0x86);
    EXPECT_EQ(QCode(), (BYTES{0x4F, 0x86, 0x34, 0x12}));
    EXPECT_EQ(QCODEPOSITION(), 4u);
}

TEST_F(CellTest, CountingStopsAtTheLocatedOffset) {
    STATE.ERRORPOSITION = 5;
    const std::uint8_t three[3] = {1, 2, 3};
    EXPECT_EQ(Trapped([&] { APPENDTOQCODE(three, 3); }), 0);
    EXPECT_EQ(Trapped([&] { APPENDTOQCODE(three, 2); }), FOUNDOFFSET);
    EXPECT_EQ(STATE.QCODECELL.BASE, nullptr); // only counted
    STATE.ERRORPOSITION = -1;
    EXPECT_EQ(Trapped([&] { APPENDTOQCODE(three, 3); }), 0);
    EXPECT_EQ(QCODEPOSITION(), 8u);
}

TEST_F(CellTest, CountedQCodeObeysTheCellLimit) {
    EXPECT_EQ(Trapped([&] {
                  for (int i = 0; i < 65535; ++i)
                      WRITEABYTE(0);
              }),
              0);
    EXPECT_EQ(Trapped([&] { WRITEABYTE(0); }), ENOMEMORY);
}

TEST_F(CellTest, NestedWriteBuffersEmitInnerFirst) {
    STATE.WRITEENABLED = 1;
    std::uint8_t* outer = GETNBYTESFORWRITING(4);
    outer[0] = 0xA0;
    outer[1] = 0xA1;
    std::uint8_t* inner = GETTWOBYTESFORWRITING();
    inner[0] = 0xB0;
    WRITEBYTES(inner + 1);
    std::uint8_t* empty = GETNBYTESFORWRITING(3);
    WRITEBYTES(empty); // nothing emitted, buffer still released
    WRITEBYTES(outer + 2);
    EXPECT_EQ(QCode(), (BYTES{0xB0, 0xA0, 0xA1}));
    EXPECT_TRUE(K_QEMPTY(&STATE.WRITECELLS));
}

// Pieces of every length from 1 to 40, appended directly and through write
// buffers, while the cell grows under them: the QCode is their plain
// concatenation, and counting alone reaches the same length.
TEST_F(CellTest, PiecesOfEveryLengthArriveWhole) {
    BYTES expected;
    std::uint8_t next = 1;
    STATE.WRITEENABLED = 1;
    for (unsigned n = 1; n <= 40; ++n) {
        std::uint8_t piece[40];
        for (unsigned i = 0; i < n; ++i)
            piece[i] = next++;
        APPENDTOQCODE(piece, n);
        std::uint8_t* buffer = GETNBYTESFORWRITING(n);
        std::memcpy(buffer, piece, n);
        WRITEBYTES(buffer + n);
        for (int copy = 0; copy < 2; ++copy)
            expected.insert(expected.end(), piece, piece + n);
    }
    EXPECT_EQ(QCode(), expected);
    EXPECT_TRUE(K_QEMPTY(&STATE.WRITECELLS));
    unsigned stored = QCODEPOSITION();
    FREECELL(STATE.QCODECELL.BASE);
    STATE.QCODECELL.BASE = STATE.QCODECELL.POS = nullptr;
    STATE.WRITEENABLED = 0;
    for (unsigned n = 1; n <= 40; ++n) {
        std::uint8_t* buffer = GETNBYTESFORWRITING(n);
        APPENDTOQCODE(buffer, n);
        WRITEBYTES(buffer + n);
    }
    EXPECT_EQ(QCODEPOSITION(), stored);
}

// Names of every length, written with junk after their terminator: each is
// found again under its own kind only, never under a prefix or an extension
// of it, and is stored zero-padded; adding one twice in the first pass is a
// duplicate.
TEST_F(CellTest, SymbolsAreFoundByPaddedNameAndKind) {
    const char* const names[] = {"",      "A",      "AB",      "ABC",      "ABCD",
                                 "ABCDE", "ABCDEF", "ABCDEFG", "ABCDEFGH", "ABCDEFGHI"};
    auto record = [](const char* name, int kind) {
        SYMBOL s;
        std::memset(&s, 0x5A, sizeof s.NAME); // junk after the terminator
        std::size_t n = std::strlen(name);
        std::memcpy(s.NAME, name, n);
        s.NAME[n < sizeof s.NAME ? n : sizeof s.NAME - 1] = 0;
        s.KIND = static_cast<std::uint16_t>(kind);
        s.TYPE = 0;
        s.ARGCOUNT = 0;
        s.CLASS = SYLABEL;
        s.ELEMENTS = s.MAXLEN = s.SIZE = s.OFFSET = 0;
        return s;
    };
    for (const char* name : names) {
        SYMBOL s = record(name, TKLABEL);
        EXPECT_EQ(Trapped([&] { ADDVAR(&s); }), 0) << name;
    }
    for (unsigned i = 0; i < std::size(names); ++i) {
        SYMBOL wanted = record(names[i], TKLABEL);
        const SYMBOL* found = FINDSYMBOL(&wanted);
        ASSERT_NE(found, nullptr) << names[i];
        EXPECT_EQ(found - reinterpret_cast<const SYMBOL*>(STATE.SYMBOLCELL.BASE),
                  static_cast<long>(i));
        char padded[sizeof found->NAME] = {};
        std::memcpy(padded, names[i], std::min(std::strlen(names[i]), sizeof padded - 1));
        EXPECT_EQ(std::memcmp(found->NAME, padded, sizeof padded), 0) << names[i];
        SYMBOL other = record(names[i], TKNAME);
        EXPECT_EQ(FINDSYMBOL(&other), nullptr) << names[i];
        EXPECT_EQ(Trapped([&] { ADDVAR(&wanted); }), EDUPLICATE) << names[i];
    }
    SYMBOL longer = record("ABCDEFGHI", TKLABEL);
    longer.NAME[9] = 'J'; // the last byte counts as a terminator
    EXPECT_NE(FINDSYMBOL(&longer), nullptr);
    SYMBOL unknown = record("ABD", TKLABEL);
    EXPECT_EQ(FINDSYMBOL(&unknown), nullptr);
    // A global's table entry takes its name's length and four bytes.
    for (unsigned i = 1; i < std::size(names); ++i) {
        SYMBOL global = record(names[i], TKNAME);
        global.CLASS = SYGLOBAL;
        int before = STATE.GLOBALTABLESIZE;
        ASSERT_EQ(Trapped([&] { ADDVAR(&global); }), 0) << names[i];
        EXPECT_EQ(STATE.GLOBALTABLESIZE - before, static_cast<int>(i + 4)) << names[i];
    }
}

// Labels and locals interleaved: the fix-ups of one class move only that
// class's symbols, each by the sizes of those before it, in table order.
TEST_F(CellTest, FixUpsMoveOneClassInTableOrder) {
    struct ENTRY {
        const char* NAME;
        int CLASS;
        int TYPE;
        unsigned OFFSET;
        unsigned FIXED; // after the fix-ups below
    };
    const ENTRY table[] = {
        {"L1", SYLABEL, 0, 5, 1005},     {"A%", SYLOCAL, TYINT, 0, 100},
        {"L2", SYLABEL, 0, 9, 1009},     {"B", SYLOCAL, TYFLOAT, 0, 102},
        {"C&", SYLOCAL, TYLONG, 0, 110}, {"L3", SYLABEL, 0, 2, 1002},
    };
    for (const ENTRY& e : table) {
        SYMBOL s;
        ZEROVAR(&s);
        std::strcpy(s.NAME, e.NAME);
        s.KIND = static_cast<std::uint16_t>(e.CLASS == SYLABEL ? TKLABEL : TKNAME);
        s.CLASS = static_cast<std::uint16_t>(e.CLASS);
        s.TYPE = static_cast<std::uint8_t>(e.TYPE);
        s.OFFSET = static_cast<std::uint16_t>(e.OFFSET);
        ASSERT_EQ(Trapped([&] { ADDVAR(&s); }), 0) << e.NAME;
    }
    EXPECT_EQ(DOFIXUPS(SYLOCAL, 100), 114u);
    EXPECT_EQ(DOFIXUPS(SYLABEL, 1000), 1000u);
    EXPECT_EQ(DOFIXUPS(SYGLOBAL, 7), 7u); // none of that class
    const auto* symbols = reinterpret_cast<const SYMBOL*>(STATE.SYMBOLCELL.BASE);
    for (unsigned i = 0; i < std::size(table); ++i)
        EXPECT_EQ(symbols[i].OFFSET, table[i].FIXED) << table[i].NAME;
}

TEST_F(CellTest, StackDepthKeepsItsMaximum) {
    SETSTACKSIZE(6);
    CHANGESTACKSIZE(8);
    CHANGESTACKSIZE(-12);
    EXPECT_EQ(STATE.STACKSIZE, 2u);
    EXPECT_EQ(STATE.MAXSTACKSIZE, 14u);
    PUSHSTACKCELL(0x1234);
    PUSHSTACKCELL(7);
    EXPECT_EQ(POPSTACKCELL(), 7u);
    EXPECT_EQ(POPSTACKCELL(), 0x1234u);
}

TEST_F(CellTest, OutputIsOnlyCountedWithoutWriting) {
    const std::uint8_t bytes[20] = {};
    WRITETOOUTPUTFILE(bytes, 20);
    PATCHOUTPUTFILE(4, bytes, 2);
    EXPECT_EQ(STATE.POSNINFILE, 20u);
}

TEST(Errors, TextsByNumber) {
    EXPECT_STREQ(ERRS[-EMISSINGQUOTE - 70], "Missing \"");
    EXPECT_STREQ(ERRS[-ESTRUCTURE - 70], "Structure Error ");
    EXPECT_STREQ(ERRS[-ESYNTAX - 70], "Syntax Error");
    EXPECT_STREQ(ERRS[-EBRACKETS - 70], "Mismatched ( or ) ");
    EXPECT_STREQ(ERRS[-EDATATOOLARGE - 70], "Data too large");
    EXPECT_STREQ(ERRS[-EINCONSISTENTARGS - 70], "Inconsistent args");
}

} // namespace
