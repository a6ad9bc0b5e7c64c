// The line index: records written by the loader read back as written, from
// the index segment in use, also after that segment has been replaced.
#include "TRAN.h"

#include <gtest/gtest.h>

#include <array>

namespace {
LOOKUP record(unsigned i) {
    return {static_cast<std::uint16_t>(3 * i + 1), static_cast<std::uint16_t>(i + 100),
            static_cast<std::uint16_t>(40 * i + 0x1234)};
}

void EXPECTRECORD(const LOOKUP& got, const LOOKUP& want) {
    EXPECT_EQ(got.INCLUDEFILE, want.INCLUDEFILE);
    EXPECT_EQ(got.LINENUMBER, want.LINENUMBER);
    EXPECT_EQ(got.ADDR, want.ADDR);
}

TEST(LineIndex, RecordsReadBackFromTheSegmentInUse) {
    const int first = K_SGCREATE("IDXA.SEG", 2048, 0);
    const int second = K_SGCREATE("IDXB.SEG", 2048, 0);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    PLI = first;
    const unsigned n = 300;
    for (unsigned i = 0; i < n; ++i) {
        LOOKUP r = record(i);
        WRITELOOKUP(i, &r);
    }
    for (unsigned i = 0; i + 1 < n; ++i) {
        SCOPED_TRACE(i);
        LOOKUP here{}, next{};
        READLOOKUPPAIR(i, &here, &next);
        EXPECTRECORD(here, record(i));
        EXPECTRECORD(next, record(i + 1));
    }
    LOOKUP one{};
    READLOOKUP(n - 1, &one);
    EXPECTRECORD(one, record(n - 1));
    LOOKUP after{};
    READLOOKUP(n, &after); // never written
    EXPECTRECORD(after, LOOKUP{0, 0, 0});

    // The segment holds the records as three little-endian words.
    std::array<std::uint8_t, LOOKUPSIZE> bytes{};
    K_SGCOPYFR(first, LOOKUPSIZE * 5, bytes.data(), bytes.size());
    EXPECT_EQ(bytes, (std::array<std::uint8_t, LOOKUPSIZE>{16, 0, 105, 0, 0xFC, 0x12}));

    // Another index segment holds none of them until they are written there.
    PLI = second;
    READLOOKUP(5, &one);
    EXPECTRECORD(one, LOOKUP{0, 0, 0});
    LOOKUP r7 = record(7);
    WRITELOOKUP(0, &r7);
    LOOKUP here{}, next{};
    READLOOKUPPAIR(0, &here, &next);
    EXPECTRECORD(here, r7);
    EXPECTRECORD(next, LOOKUP{0, 0, 0});

    // The first segment still reads as it was written.
    PLI = first;
    READLOOKUPPAIR(0, &here, &next);
    EXPECTRECORD(here, record(0));
    EXPECTRECORD(next, record(1));

    K_SGCLOSE(first);
    K_SGCLOSE(second);
    K_SGDELETE("IDXA.SEG");
    K_SGDELETE("IDXB.SEG");
}
} // namespace
