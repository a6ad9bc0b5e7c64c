// The heap, named segments, panic and the exit queue.
#include "K_ALLOC.h"
#include "K_PANIC.h"
#include "K_SEG.h"
#include "support/RUNPROG.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Every block opens with a size word as wide as the host's std::size_t, and
// every block is a multiple of 16 bytes whose caller's pointer is 16-byte
// aligned. An aligned 4096-byte arena holds one free block: the first
// 16 - WORD bytes go to the alignment of the first caller's pointer, the last
// 8 to the end marker, and the rest rounded down to 16 (4080 bytes with an
// 8-byte word, 4064 with a 4-byte one). The largest request is that less the
// word.
constexpr std::size_t WORD = sizeof(std::size_t);
constexpr std::size_t ARENA = 4096;
constexpr std::size_t FIRSTBLOCK = (ARENA - 8 - (16 - WORD)) / 16 * 16;
constexpr std::size_t LARGEST = FIRSTBLOCK - WORD;
static_assert(WORD == 8 || WORD == 4);

// Panics write to standard output; death tests read standard error.
void consoletostderr() {
    dup2(2, 1);
}

std::string panictext(const char* codes) {
    return std::string("\r\nKLIB UNRECOVERABLE ERROR ") + codes;
}

// An exit routine that reports the heap's fault reason.
void reportheapstat() {
    std::string text = " HEAPSTAT " + std::to_string(HEAPSTAT);
    (void)!write(2, text.data(), text.size());
}
K_ONEXITREC HEAPREPORT;

class KAlloc : public ::testing::Test {
  protected:
    alignas(16) std::array<unsigned char, ARENA> arena{};
    void SetUp() override { K_AINIT(arena.data(), arena.data() + arena.size()); }
    // True when the whole arena is one free block again.
    bool whole() {
        void* p = K_ALLOC(LARGEST);
        if (p == nullptr)
            return false;
        K_FREE(p);
        return true;
    }
    // Dies with the heap panic and the fault reason after it.
    void expectfault(void (*run)(), int reason) {
        std::string want = panictext("21 10") + " HEAPSTAT " + std::to_string(reason);
        EXPECT_EXIT(
            {
                consoletostderr();
                K_ONEXIT(&HEAPREPORT, reportheapstat);
                run();
            },
            ::testing::ExitedWithCode(1), ::testing::Eq(want));
    }
};

TEST_F(KAlloc, BlockSizesAndAlignment) {
    // The block a request takes: the request and the size word rounded up
    // to 16, by the width of the word.
    struct CASE {
        std::size_t REQUEST, BLOCK8, BLOCK4;
    };
    for (CASE k : std::vector<CASE>{{0, 16, 16},
                                    {5, 16, 16},
                                    {8, 16, 16},
                                    {9, 32, 16},
                                    {12, 32, 16},
                                    {13, 32, 32},
                                    {24, 32, 32},
                                    {100, 112, 112}}) {
        void* p = K_ALLOC(k.REQUEST);
        ASSERT_NE(p, nullptr) << k.REQUEST;
        EXPECT_EQ(K_ALEN(p), (WORD == 8 ? k.BLOCK8 : k.BLOCK4) - WORD) << k.REQUEST;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u) << k.REQUEST;
        K_FREE(p);
    }
    EXPECT_TRUE(whole());
    EXPECT_EQ(K_ALLOC(LARGEST + 1), nullptr);
    EXPECT_EQ(K_ALLOC(SIZE_MAX), nullptr);
    K_FREE(nullptr);
}

TEST_F(KAlloc, FirstFitAndSplitting) {
    void* a = K_ALLOC(8);
    void* b = K_ALLOC(8);
    void* c = K_ALLOC(8);
    EXPECT_EQ(static_cast<unsigned char*>(b) - static_cast<unsigned char*>(a), 16);
    EXPECT_EQ(static_cast<unsigned char*>(c) - static_cast<unsigned char*>(b), 16);
    K_FREE(a);
    EXPECT_EQ(K_ALLOC(40), static_cast<unsigned char*>(c) + 16); // a's hole is too small
    EXPECT_EQ(K_ALLOC(1), a);                                    // the first hole that fits
}

TEST_F(KAlloc, FreeingNeighboursInAnyOrderLeavesOneBlock) {
    std::array<int, 3> order = {0, 1, 2};
    do {
        SetUp();
        std::array<void*, 3> p = {K_ALLOC(100), K_ALLOC(200), K_ALLOC(300)};
        for (int i : order)
            K_FREE(p[static_cast<std::size_t>(i)]);
        EXPECT_TRUE(whole()) << order[0] << order[1] << order[2];
    } while (std::next_permutation(order.begin(), order.end()));
}

// First fit over free runs in address order, kept apart from the heap: a
// block takes the first run that holds it, from its start, and the whole run
// when less than 16 bytes would be left; a released block joins the runs
// beside it.
struct FIRSTFITMODEL {
    std::map<std::uintptr_t, std::size_t> FREE; // start -> bytes
    std::map<std::uintptr_t, std::size_t> USED;
    std::uintptr_t allocate(std::size_t request) {
        std::size_t need = needed(request);
        for (auto run = FREE.begin(); run != FREE.end(); ++run) {
            if (run->second < need)
                continue;
            auto [start, size] = *run;
            FREE.erase(run);
            if (size - need < 16) {
                need = size;
            } else {
                FREE[start + need] = size - need;
            }
            USED[start] = need;
            return start + WORD;
        }
        return 0;
    }
    static std::size_t needed(std::size_t request) {
        return std::max<std::size_t>(16, (request + WORD + 15) / 16 * 16);
    }
    // Shrinks in place (the tail goes back when 16 bytes or more), grows into
    // the free run right after, or moves to a new first fit.
    std::uintptr_t resize(std::uintptr_t p, std::size_t request) {
        std::uintptr_t start = p - WORD;
        std::size_t have = USED.at(start), need = needed(request);
        if (need <= have) {
            if (have - need >= 16) {
                USED[start] = need;
                USED[start + need] = have - need;
                release(start + need + WORD);
            }
            return p;
        }
        auto next = FREE.find(start + have);
        if (next != FREE.end() && have + next->second >= need) {
            std::size_t left = have + next->second - need;
            FREE.erase(next);
            if (left >= 16) {
                USED[start] = need;
                FREE[start + need] = left;
            } else {
                USED[start] = need + left;
            }
            return p;
        }
        std::uintptr_t q = allocate(request);
        if (q != 0)
            release(p);
        return q;
    }
    void release(std::uintptr_t p) {
        std::uintptr_t start = p - WORD;
        std::size_t size = USED.at(start);
        USED.erase(start);
        auto next = FREE.find(start + size);
        if (next != FREE.end()) {
            size += next->second;
            FREE.erase(next);
        }
        auto after = FREE.lower_bound(start);
        if (after != FREE.begin()) {
            auto before = std::prev(after);
            if (before->first + before->second == start) {
                before->second += size;
                return;
            }
        }
        FREE[start] = size;
    }
};

// A long walk of allocations, releases and resizes, mostly the newest
// first (as write buffers go) but also out of order: every address handed
// out is the one first fit gives, and every block keeps its size.
TEST_F(KAlloc, EveryAllocationIsTheFirstFit) {
    FIRSTFITMODEL model;
    void* whole = K_ALLOC(LARGEST);
    model.FREE[reinterpret_cast<std::uintptr_t>(whole) - WORD] = FIRSTBLOCK;
    K_FREE(whole);
    std::mt19937 random(1986);
    std::vector<void*> live;
    for (int step = 0; step < 20000; ++step) {
        unsigned pick = random() % 16;
        if (pick < 8 || live.empty()) {
            std::size_t request = random() % 160;
            void* p = K_ALLOC(request);
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p), model.allocate(request)) << step;
            if (p != nullptr)
                live.push_back(p);
        } else if (pick < 13) {
            model.release(reinterpret_cast<std::uintptr_t>(live.back()));
            K_FREE(live.back());
            live.pop_back();
        } else {
            std::size_t at = pick == 13 ? live.size() - 1 : random() % live.size();
            if (pick == 14) {
                model.release(reinterpret_cast<std::uintptr_t>(live[at]));
                K_FREE(live[at]);
                live.erase(live.begin() + static_cast<long>(at));
            } else {
                std::size_t request = random() % 160;
                std::uintptr_t want =
                    model.resize(reinterpret_cast<std::uintptr_t>(live[at]), request);
                void* q = K_REALLOC(live[at], request);
                ASSERT_EQ(reinterpret_cast<std::uintptr_t>(q), want) << step;
                if (q != nullptr)
                    live[at] = q;
            }
        }
        for (void* p : live)
            ASSERT_EQ(K_ALEN(p) + WORD, model.USED.at(reinterpret_cast<std::uintptr_t>(p) - WORD))
                << step;
    }
    for (void* p : live)
        K_FREE(p);
    EXPECT_TRUE(this->whole());
}

TEST_F(KAlloc, ReallocShrinks) {
    void* p = K_ALLOC(48); // a 64-byte block
    void* after = K_ALLOC(8);
    ASSERT_EQ(K_ALEN(p), 64 - WORD);
    EXPECT_EQ(K_REALLOC(p, 50), p); // still 64 bytes: nothing to release
    EXPECT_EQ(K_ALEN(p), 64 - WORD);
    EXPECT_EQ(K_REALLOC(p, 20), p); // 32 bytes: the 32-byte tail becomes free
    EXPECT_EQ(K_ALEN(p), 32 - WORD);
    EXPECT_EQ(K_ALLOC(24), static_cast<unsigned char*>(p) + 32);
    K_FREE(after);
}

TEST_F(KAlloc, ReallocGrowsInPlaceOrMovesWithTheData) {
    void* p = K_ALLOC(16);
    std::memcpy(p, "ABCDEFGHIJKLMNOP", 16);
    EXPECT_EQ(K_REALLOC(p, 200), p); // free space follows: grows where it lies
    EXPECT_EQ(K_ALEN(p), 208 - WORD);
    void* fence = K_ALLOC(8);
    void* q = K_REALLOC(p, 400); // blocked by the fence: moves
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q, p);
    EXPECT_EQ(std::memcmp(q, "ABCDEFGHIJKLMNOP", 16), 0);
    EXPECT_EQ(K_ALLOC(200), p); // the old place is free again
    K_FREE(fence);
    EXPECT_EQ(K_REALLOC(nullptr, 10) != nullptr, true);
}

TEST_F(KAlloc, ReallocWithoutRoomKeepsTheBlock) {
    void* p = K_ALLOC(2000);
    std::memset(p, 'x', 2000);
    void* fence = K_ALLOC(8);
    EXPECT_EQ(K_REALLOC(p, 2100), nullptr);
    EXPECT_EQ(K_ALEN(p), 2016 - WORD);
    EXPECT_EQ(std::count(static_cast<char*>(p), static_cast<char*>(p) + 2000, 'x'), 2000);
    K_FREE(fence);
    K_FREE(p);
    EXPECT_TRUE(whole());
}

TEST_F(KAlloc, InjectedFailureHitsTheNthAllocation) {
    K_AFAILAT(3);
    void* a = K_ALLOC(8);
    void* b = K_REALLOC(nullptr, 8);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(K_REALLOC(a, 100), nullptr);
    EXPECT_EQ(K_ALEN(a), 16 - WORD); // the block is untouched
    EXPECT_NE(K_ALLOC(8), nullptr);
    K_AFAILAT(0);
}

TEST_F(KAlloc, HeapFaultsPanic) {
    expectfault(
        [] {
            void* p = K_ALLOC(8);
            K_FREE(p);
            K_FREE(p);
        },
        3);
    expectfault(
        [] {
            void* p = K_ALLOC(8);
            K_ALLOC(8);
            K_FREE(K_ALLOC(8));
            K_FREE(p);
            K_FREE(p);
        },
        3);
    expectfault(
        [] {
            static int outside;
            K_FREE(&outside);
        },
        1);
    expectfault(
        [] {
            void* p = K_ALLOC(8);
            reinterpret_cast<std::size_t*>(p)[-1] = 17; // odd size word
            K_FREE(p);
        },
        1);
    expectfault(
        [] {
            void* p = K_ALLOC(8);
            reinterpret_cast<std::size_t*>(p)[-1] = 32; // overlaps the free rest
            K_FREE(p);
        },
        2);
    expectfault(
        [] {
            void* p = K_ALLOC(8);
            reinterpret_cast<std::size_t*>(p)[-1] = 32;
            K_REALLOC(p, 100);
        },
        4);
    expectfault(
        [] {
            void* p = K_ALLOC(LARGEST);
            std::memset(p, 0, LARGEST + 1); // one byte into the end marker
            K_ALEN(p);
        },
        9);
}

// ---- segments ----

TEST(KSeg, CreateCopyCloseAndDelete) {
    int a = K_SGCREATE("VELTRAN.SEG", 4096, 0);
    int b = K_SGCREATE("VELTRAN.SEG", 1, 0); // same name: a second segment
    ASSERT_GT(a, 0);
    EXPECT_EQ(b, a + 1);
    const char text[] = "PROC p:";
    EXPECT_EQ(K_SGCOPYTO(a, 65536 - sizeof text, text, sizeof text), 0);
    EXPECT_EQ(K_SGCOPYTO(b, 0, "0123456789ABCDEF", 16), 0);
    char back[sizeof text] = {};
    EXPECT_EQ(K_SGCOPYFR(a, 65536 - sizeof text, back, sizeof back), 0);
    EXPECT_STREQ(back, text);
    EXPECT_EQ(K_SGDELETE("veltran.seg"), -9); // in use
    EXPECT_EQ(K_SGCLOSE(a), 0);               // the last use: removed
    EXPECT_EQ(K_SGCOPYFR(b, 0, back, 4), 0);
    EXPECT_EQ(std::string(back, 4), "0123");
    EXPECT_EQ(K_SGCLOSE(b), 0);
    EXPECT_EQ(K_SGDELETE("VELTRAN.SEG"), -33);
    int c = K_SGCREATE("X", 0, 0);
    EXPECT_EQ(c, b + 1); // handles are never reused
    K_SGCLOSE(c);
}

// Ten live segments (more than the handles kept at hand, so some share a
// place) written in turn with pieces of every length from 0 to 40: each
// keeps its own bytes, piece by piece, and nothing beside a piece changes.
TEST(KSeg, PiecesOfEveryLengthStayInTheirOwnSegment) {
    std::vector<int> handles;
    for (int i = 0; i < 10; ++i)
        handles.push_back(K_SGCREATE("PIECES", 8, 0)); // 128 bytes each
    std::vector<std::vector<unsigned char>> expected(handles.size(),
                                                     std::vector<unsigned char>(128, 0));
    unsigned char next = 1;
    for (std::size_t n = 0; n <= 40; ++n) {
        for (std::size_t k = 0; k < handles.size(); ++k) {
            unsigned char piece[40];
            for (std::size_t i = 0; i < n; ++i)
                piece[i] = next++;
            std::uint32_t at = static_cast<std::uint32_t>((n * 7 + k) % (128 - n + 1));
            ASSERT_EQ(K_SGCOPYTO(handles[k], at, piece, n), 0);
            std::copy(piece, piece + n, expected[k].begin() + at);
            unsigned char back[40] = {};
            ASSERT_EQ(K_SGCOPYFR(handles[k], at, back, n), 0);
            EXPECT_TRUE(std::equal(piece, piece + n, back)) << n;
        }
    }
    for (std::size_t k = 0; k < handles.size(); ++k) {
        std::vector<unsigned char> whole(128);
        ASSERT_EQ(K_SGCOPYFR(handles[k], 0, whole.data(), whole.size()), 0);
        EXPECT_EQ(whole, expected[k]) << k;
        K_SGCLOSE(handles[k]);
    }
}

TEST(KSeg, NamesMatchOnFourteenFoldedCharacters) {
    struct CASE {
        const char* CREATED;
        const char* ASKED;
        bool MATCHES;
    };
    const std::vector<CASE> cases = {
        {"VELINDX.SEG", "velindx.seg", true},
        {"\x82TUDE", "ETUDE", true}, // an accent folds away
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNXY", true},
        {"ABCDEFGHIJKLMN", "ABCDEFGHIJKLMNOP", true},
        {"ABC", "ABCD", false},
        {"ABCD", "ABC", false},
    };
    for (const CASE& k : cases) {
        int h = K_SGCREATE(k.CREATED, 1, 0);
        ASSERT_GT(h, 0);
        // A segment found by the name is still in use; one not found does not exist.
        EXPECT_EQ(K_SGDELETE(k.ASKED), k.MATCHES ? -9 : -33) << k.CREATED;
        K_SGCLOSE(h);
    }
}

TEST(KSeg, InjectedFailureGivesNoMemory) {
    K_SGFAILAT(1);
    EXPECT_EQ(K_SGCREATE("A", 1, 0), -10);
    int h = K_SGCREATE("A", 1, 0);
    EXPECT_GT(h, 0);
    K_SGCLOSE(h);
}

TEST(KSegDeath, MisusePanics) {
    struct CASE {
        const char* WHAT;
        void (*RUN)();
    };
    const std::vector<CASE> cases = {
        {"close of an unknown handle", [] { K_SGCLOSE(30000); }},
        {"copy to an unknown handle", [] { K_SGCOPYTO(30000, 0, "x", 1); }},
        {"copy out past the end",
         [] {
             int h = K_SGCREATE("S", 1, 0);
             char buf[17] = {};
             K_SGCOPYFR(h, 0, buf, 17);
         }},
        {"copy to a segment closed after use",
         [] {
             int h = K_SGCREATE("S", 1, 0);
             K_SGCOPYTO(h, 0, "x", 1);
             K_SGCLOSE(h);
             K_SGCOPYTO(h, 0, "x", 1);
         }},
        {"copy in beyond the end",
         [] {
             int h = K_SGCREATE("S", 1, 0);
             K_SGCOPYTO(h, 17, "", 0);
         }},
    };
    for (const CASE& k : cases) {
        EXPECT_EXIT(
            {
                consoletostderr();
                k.RUN();
            },
            ::testing::ExitedWithCode(1), ::testing::Eq(panictext("20 30")))
            << k.WHAT;
    }
}

// ---- panic, exit queue, abort ----

K_ONEXITREC FIRST, SECOND, THIRD;
void sayfirst() {
    (void)!write(2, "1", 1);
}
void saysecond() {
    (void)!write(2, "2", 1);
}
void saythird() {
    (void)!write(2, "3", 1);
}
void panicagain() {
    (void)!write(2, "P", 1);
    K_PANIC(0x8005);
}

TEST(KPanicDeath, ExitRunsTheQueueInOrder) {
    EXPECT_EXIT(
        {
            K_ONEXIT(&FIRST, sayfirst);
            K_ONEXIT(&SECOND, saysecond);
            K_ONEXIT(&THIRD, saythird);
            K_EXIT(0x105);
        },
        ::testing::ExitedWithCode(5), ::testing::Eq("123"));
}

TEST(KPanicDeath, PanicTextAndStatus) {
    struct CASE {
        unsigned CODE;
        const char* TEXT;
    };
    const std::vector<CASE> cases = {
        {0x8012, "20 12"}, {0x8410, "21 10"},  {0x8001, "20 1"},
        {0x8429, "21 29"}, {0xFFFF, "3F 3FF"},
    };
    for (const CASE& k : cases) {
        EXPECT_EXIT(
            {
                consoletostderr();
                K_PANIC(k.CODE);
            },
            ::testing::ExitedWithCode(1), ::testing::Eq(panictext(k.TEXT)));
    }
}

TEST(KPanicDeath, APanicInsideAnExitRoutineEndsWithoutLooping) {
    EXPECT_EXIT(
        {
            consoletostderr();
            K_ONEXIT(&FIRST, panicagain);
            K_ONEXIT(&SECOND, saysecond);
            K_ABORT("bye", 7);
        },
        ::testing::ExitedWithCode(1), ::testing::Eq("byeP" + panictext("20 5") + "2"));
}

} // namespace

// ---- start-up ----

#ifdef ZIRIVEZ_BINARY

// Runs the program with the given arena size; gives its output and status.
std::pair<std::string, int> runwitharena(const char* size) {
    std::string command =
        std::string("ZIRIVEZ_TEST_ARENA='") + size + "' " + PROGRAMCOMMAND(ZIRIVEZ_BINARY);
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    std::array<char, 256> buf{};
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0)
        out.append(buf.data(), n);
    int status = pclose(pipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(KStartup, AnArenaTooSmallFailsStartUp) {
    for (const char* size : {"0", "100", "4095", "12ab", ""}) {
        auto [out, status] = runwitharena(size);
        EXPECT_EQ(out, "\r\nINSUFFICIENT MEMORY\r\n") << size;
        EXPECT_EQ(status, 1) << size;
    }
}
#endif
