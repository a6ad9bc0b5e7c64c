// Hash tables: buckets, insertion, lookup, deletion with reuse, visiting
// order and memory shortage.
#include "K_ALLOC.h"
#include "K_HSYM.h"
#include "support/VELTEST.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

class HeapEnv : public ::testing::Environment {
  public:
    void SetUp() override {
        static std::vector<unsigned char> arena(1u << 20);
        K_AINIT(arena.data(), arena.data() + arena.size());
    }
};
const auto* const heapenv = ::testing::AddGlobalTestEnvironment(new HeapEnv);

struct REC {
    char KEY[16];
    int VALUE;
};

REC key(const char* k, int value = 0) {
    REC r{};
    std::strncpy(r.KEY, k, sizeof r.KEY - 1);
    r.VALUE = value;
    return r;
}

std::vector<std::string> VISITED;
int remember(void* rec) {
    VISITED.push_back(static_cast<REC*>(rec)->KEY);
    return 0;
}
int stopat2(void* rec) {
    return static_cast<REC*>(rec)->VALUE == 2 ? 7 : 0;
}

TEST(K_HSYM, BucketOfAKeyTakesItsBytesInPairs) {
    struct Case {
        const char* key;
        unsigned mask;
        unsigned bucket;
        unsigned sum; // the pair sum a scanner forms, carries kept
    };
    const Case cases[] = {{"AB", 511, 94, 0x4142},   {"A", 511, 256, 0x4100},
                          {"ABC", 511, 350, 0x8442}, {"", 511, 0, 0},
                          {"AB", 31, 30, 0x4142},    {"zzzzzz", 511, 498, 0x16F6E}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(K_HBUCKET(c.key, c.mask), c.bucket);
        EXPECT_EQ(K_HBUCKETOF(c.sum, c.mask), c.bucket);
    }
}

TEST(K_HSYM, InitLimits) {
    K_HTAB* t = nullptr;
    EXPECT_EQ(K_HINIT(&t, sizeof(REC), 16385, 4), -2);
    ASSERT_EQ(K_HINIT(&t, sizeof(REC), 5, 4), 0);
    EXPECT_EQ(t->MASK, 31u); // raised to 32
    K_HFREE(t);
    ASSERT_EQ(K_HINIT(&t, sizeof(REC), 600, 4), 0);
    EXPECT_EQ(t->MASK, 1023u); // rounded up to a power of two
    K_HFREE(t);
}

TEST(K_HSYM, InsertFindDeleteAndReuse) {
    K_HTAB* t = nullptr;
    ASSERT_EQ(K_HINIT(&t, sizeof(REC), 32, 2), 0);
    REC a = key("alpha", 1), b = key("beta", 2), a2 = key("alpha", 9);
    EXPECT_EQ(K_HINS(t, &a), 0);
    EXPECT_EQ(K_HINS(t, &b), 0);
    EXPECT_EQ(K_HINS(t, &a2), 1); // present: nothing inserted
    REC* ra = static_cast<REC*>(K_HFIND(t, "alpha"));
    ASSERT_NE(ra, nullptr);
    EXPECT_EQ(ra->VALUE, 1);
    EXPECT_EQ(K_HFIND(t, "Alpha"), nullptr); // case matters
    void* out = nullptr;
    EXPECT_EQ(K_HFINS(t, &a2, &out), 1);
    EXPECT_EQ(out, ra);
    REC g = key("gamma", 3);
    EXPECT_EQ(K_HFINS(t, &g, &out), 0);
    EXPECT_EQ(static_cast<REC*>(out)->VALUE, 3);
    K_HDEL(t, ra);
    EXPECT_EQ(K_HFIND(t, "alpha"), nullptr);
    REC d = key("delta", 4);
    EXPECT_EQ(K_HFINS(t, &d, &out), 0);
    EXPECT_EQ(out, ra); // the deleted record's memory serves again
    K_HFREE(t);
}

TEST(K_HSYM, FindWithAGivenPairSum) {
    K_HTAB* t = nullptr;
    ASSERT_EQ(K_HINIT(&t, sizeof(REC), 32, 4), 0);
    REC ab = key("AB", 1);
    ASSERT_EQ(K_HINS(t, &ab), 0);
    REC* rab = static_cast<REC*>(K_HFIND(t, "AB"));
    ASSERT_NE(rab, nullptr);
    EXPECT_EQ(K_HFINDSUM(t, "AB", 0x4142), rab);
    EXPECT_EQ(K_HFINDSUM(t, "ABC", 0x8442), nullptr); // same bucket, other key
    EXPECT_EQ(K_HFINDSUM(t, "A", 0x4100), nullptr);   // an empty bucket
    K_HFREE(t);
}

TEST(K_HSYM, VisitsBucketByBucketInInsertionOrder) {
    K_HTAB* t = nullptr;
    ASSERT_EQ(K_HINIT(&t, sizeof(REC), 32, 3), 0);
    // "AB" and "ABC" share bucket 30 of 32; "A" is in bucket 0.
    for (const char* k : {"ABC", "AB", "A"}) {
        REC r = key(k, static_cast<int>(std::strlen(k)));
        ASSERT_EQ(K_HINS(t, &r), 0);
    }
    VISITED.clear();
    EXPECT_EQ(K_HVISIT(t, remember), 0);
    EXPECT_EQ(VISITED, (std::vector<std::string>{"A", "ABC", "AB"}));
    EXPECT_EQ(K_HVISIT(t, stopat2), 7);
    K_HFREE(t);
}

TEST(K_HSYM, MemoryShortage) {
    K_HTAB* t = nullptr;
    K_AFAILAT(1);
    EXPECT_EQ(K_HINIT(&t, sizeof(REC), 32, 2), -1);
    ASSERT_EQ(K_HINIT(&t, sizeof(REC), 32, 2), 0);
    REC a = key("a"), b = key("b"), c = key("c");
    EXPECT_EQ(K_HINS(t, &a), 0);
    EXPECT_EQ(K_HINS(t, &b), 0); // same block
    K_AFAILAT(1);
    EXPECT_EQ(K_HINS(t, &c), -1); // a new block is needed
    void* out = nullptr;
    K_AFAILAT(1);
    EXPECT_EQ(K_HFINS(t, &c, &out), -1);
    K_AFAILAT(0);
    EXPECT_EQ(K_HINS(t, &c), 0);
    EXPECT_NE(K_HFIND(t, "a"), nullptr);
    EXPECT_NE(K_HFIND(t, "c"), nullptr);
    K_HFREE(t);
}

std::string nth(int i) {
    return "K" + std::to_string(i);
}

TEST(K_HSYM, DoublesItsBucketsPastTwiceTheirCount) {
    K_HTAB* t = nullptr;
    ASSERT_EQ(K_HINIT(&t, sizeof(REC), 32, 8), 0);
    REC ab = key("AB", -1);
    ASSERT_EQ(K_HINS(t, &ab), 0);
    struct Step {
        int upto; // records K0 .. K(upto - 1) and AB
        unsigned mask;
    };
    int done = 0;
    for (Step s : {Step{63, 31}, Step{64, 63}, Step{127, 63}, Step{128, 127}, Step{300, 255}}) {
        for (; done < s.upto; ++done) {
            REC r = key(nth(done).c_str(), done);
            ASSERT_EQ(K_HINS(t, &r), 0);
        }
        EXPECT_EQ(t->MASK, s.mask) << s.upto;
    }
    for (int i = 0; i < done; ++i) {
        REC* r = static_cast<REC*>(K_HFIND(t, nth(i).c_str()));
        ASSERT_NE(r, nullptr) << i;
        EXPECT_EQ(r->VALUE, i);
    }
    // A grown table finds a key by its own hash, whatever pair sum it is given.
    EXPECT_EQ(K_HFINDSUM(t, "AB", 0x4142), K_HFIND(t, "AB"));
    EXPECT_NE(K_HFIND(t, "AB"), nullptr);
    VISITED.clear();
    EXPECT_EQ(K_HVISIT(t, remember), 0);
    std::sort(VISITED.begin(), VISITED.end());
    std::vector<std::string> all = {"AB"};
    for (int i = 0; i < done; ++i)
        all.push_back(nth(i));
    std::sort(all.begin(), all.end());
    EXPECT_EQ(VISITED, all);
    for (int i = 1; i < done; i += 2)
        K_HDEL(t, K_HFIND(t, nth(i).c_str()));
    for (int i = 0; i < done; ++i)
        EXPECT_EQ(K_HFIND(t, nth(i).c_str()) != nullptr, i % 2 == 0) << i;
    K_HFREE(t);
}

TEST(K_HSYM, ADoublingWithoutMemoryIsLeftOut) {
    K_HTAB* t = nullptr;
    ASSERT_EQ(K_HINIT(&t, sizeof(REC), 32, 8), 0);
    for (int i = 0; i < 64; ++i) {
        REC r = key(nth(i).c_str(), i);
        ASSERT_EQ(K_HINS(t, &r), 0);
    }
    // The 65th record needs a new block of records, then the doubling.
    K_AFAILAT(2);
    REC r = key(nth(64).c_str(), 64);
    EXPECT_EQ(K_HINS(t, &r), 0);
    K_AFAILAT(0);
    EXPECT_EQ(t->MASK, 31u);
    for (int i = 0; i <= 64; ++i)
        EXPECT_NE(K_HFIND(t, nth(i).c_str()), nullptr) << i;
    // The next try comes once the count has doubled again.
    int i = 65;
    for (; i < 128; ++i) {
        REC more = key(nth(i).c_str(), i);
        ASSERT_EQ(K_HINS(t, &more), 0);
    }
    EXPECT_EQ(t->MASK, 31u);
    REC last = key(nth(i).c_str(), i);
    ASSERT_EQ(K_HINS(t, &last), 0);
    EXPECT_EQ(t->MASK, 63u);
    for (int j = 0; j <= i; ++j)
        EXPECT_NE(K_HFIND(t, nth(j).c_str()), nullptr) << j;
    K_HFREE(t);
}

// What each record holds is released through the table, newest block first
// and each block from its last record; deleted records are passed over, and
// all the memory comes back.
struct HOLD {
    char KEY[16];
    void* MEM;
};
std::vector<std::string> RELEASED;
int release(void* rec) {
    HOLD* h = static_cast<HOLD*>(rec);
    RELEASED.push_back(h->KEY);
    K_FREE(h->MEM);
    return 1; // not a stop: every record is released
}

TEST(K_HSYM, FreeReleasesRecordsNewestFirst) {
    std::size_t before = LargestFreeBlock(1u << 20);
    K_HTAB* t = nullptr;
    ASSERT_EQ(K_HINIT(&t, sizeof(HOLD), 32, 2), 0);
    auto add = [t](const char* k) {
        HOLD h{};
        std::strncpy(h.KEY, k, sizeof h.KEY - 1);
        h.MEM = K_ALLOC(40);
        ASSERT_NE(h.MEM, nullptr);
        ASSERT_EQ(K_HINS(t, &h), 0);
    };
    for (const char* k : {"a", "b", "c", "d", "e"})
        add(k);
    // Blocks [a b] [c d] [e -]; f takes the place freed last (b's), c's stays free.
    for (const char* k : {"c", "b"}) {
        HOLD* h = static_cast<HOLD*>(K_HFIND(t, k));
        K_FREE(h->MEM);
        K_HDEL(t, h);
    }
    add("f");
    RELEASED.clear();
    K_HFREE(t, release);
    EXPECT_EQ(RELEASED, (std::vector<std::string>{"e", "d", "f", "a"}));
    EXPECT_EQ(LargestFreeBlock(1u << 20), before);
}

} // namespace
