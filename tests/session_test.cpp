// The driver's session: the translator object and the two work segments are
// had whole or not at all, and closing gives back everything.
#include "support/VELTEST.h"

#include "K_ALLOC.h"
#include "K_SEG.h"
#include "TRAN.h"

#include <gtest/gtest.h>

namespace {
// Nothing of a session open: no object, no segment, and neither segment
// name known to the segment table any more.
void EXPECTNOSESSION() {
    EXPECT_EQ(TRAN, nullptr);
    EXPECT_EQ(PLT, -1);
    EXPECT_EQ(PLI, -1);
    EXPECT_EQ(PINCLS, nullptr);
    EXPECT_EQ(K_SGDELETE("VELTRAN.SEG"), -33);
    EXPECT_EQ(K_SGDELETE("VELINDX.SEG"), -33);
}
} // namespace

TEST(Session, FailsWholeWhereAnyPartCannotBeHad) {
    EnsureHeap();
    const std::size_t whole = LargestFreeBlock(64u << 20);
    struct CASE {
        const char* WHAT;
        unsigned long FAILALLOC; // n-th heap allocation fails
        unsigned long FAILSEG;   // n-th segment creation fails
        int RESULT;
    };
    for (const CASE& c :
         {CASE{"object", 1, 0, NOTRANSLATOROBJECT}, CASE{"text segment", 0, 1, NOTEXTSEGMENT},
          CASE{"index segment", 0, 2, NOINDEXSEGMENT}}) {
        SCOPED_TRACE(c.WHAT);
        K_AFAILAT(c.FAILALLOC);
        K_SGFAILAT(c.FAILSEG);
        EXPECT_EQ(OPENSESSION(), c.RESULT);
        K_AFAILAT(0);
        K_SGFAILAT(0);
        EXPECTNOSESSION();
        EXPECT_EQ(LargestFreeBlock(64u << 20), whole) << "memory not given back";
    }
}

TEST(Session, ClosingGivesBackEverything) {
    EnsureHeap();
    const std::size_t whole = LargestFreeBlock(64u << 20);
    ASSERT_EQ(OPENSESSION(), SESSIONOPEN);
    EXPECT_NE(TRAN, nullptr);
    EXPECT_GE(PLT, 0);
    EXPECT_GE(PLI, 0);
    EXPECT_NE(PLT, PLI);
    PINCLS = static_cast<char*>(K_ALLOC(64)); // as a loaded file leaves it
    ASSERT_NE(PINCLS, nullptr);
    CLOSESESSION();
    EXPECTNOSESSION();
    EXPECT_EQ(LargestFreeBlock(64u << 20), whole);
    CLOSESESSION(); // closing what is closed changes nothing
    EXPECTNOSESSION();
}
