// The line index: records written by the loader read back as written, from
// the index segment in use, also after that segment has been replaced.
#include "TRAN.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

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

// The text of the lines reads back from the text segment in use, from the
// copy the loader keeps or else from the segment: after a gap in the writes,
// after the segment was replaced and when it is taken again.
TEST(LineText, ReadsBackFromTheSegmentInUse) {
    const int first = K_SGCREATE("TXTA.SEG", 4096, 0);
    const int second = K_SGCREATE("TXTB.SEG", 4096, 0);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    auto read = [](std::uint32_t offset, std::size_t length) {
        std::string out(length, '?');
        READTEXT(offset, out.data(), length);
        return out;
    };
    PLT = first;
    const std::string lines("PROC P:\0  PRINT 1\0ENDP\0", 24);
    WRITETEXT(0, lines.data(), lines.size());
    EXPECT_EQ(read(0, lines.size()), lines);
    EXPECT_EQ(read(8, 10), lines.substr(8, 10));
    // Bytes written after a gap are read from the segment, as are those of
    // the gap.
    WRITETEXT(100, "AFTER", 5);
    EXPECT_EQ(read(100, 5), "AFTER");
    EXPECT_EQ(read(lines.size(), 4), std::string(4, '\0'));
    EXPECT_EQ(read(20, 84), lines.substr(20) + std::string(76, '\0') + "AFTE");
    // The last bytes of the segment.
    WRITETEXT(TEXTSEGBYTES - 3, "END", 3);
    EXPECT_EQ(read(TEXTSEGBYTES - 3, 3), "END");

    PLT = second;
    EXPECT_EQ(read(0, 7), std::string(7, '\0'));
    WRITETEXT(0, "OTHER", 5);
    EXPECT_EQ(read(0, 5), "OTHER");
    PLT = first;
    EXPECT_EQ(read(0, lines.size()), lines);
    EXPECT_EQ(read(100, 5), "AFTER");

    K_SGCLOSE(first);
    K_SGCLOSE(second);
    K_SGDELETE("TXTA.SEG");
    K_SGDELETE("TXTB.SEG");
}
} // namespace
