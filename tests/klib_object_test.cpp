// Object messaging: method search along the class chain, nested sends with
// the running class, traps, and the panics of misuse.
#include "K_ALLOC.h"
#include "K_ENTER.h"
#include "K_OBJECT.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The object of the test chain: class pointer, then a log of what ran.
struct PR_TEST {
    const K_CLASS* PC;
    std::array<int, 8> LOG;
    int NLOG;
};

const K_CLASS* seenrunning = nullptr; // running class inside the last method noted

void note(void* object, int what) {
    seenrunning = K_RUNNINGCLASS();
    auto* o = static_cast<PR_TEST*>(object);
    if (o->NLOG < static_cast<int>(o->LOG.size()))
        o->LOG[static_cast<std::size_t>(o->NLOG++)] = what;
}

extern const K_CLASS T_ROOT, T_MID, T_LEAF;

int mid_one(void* o, K_ARG a, K_ARG b, K_ARG c) {
    note(o, 1);
    return static_cast<int>(a + b + c);
}
int mid_two(void* o, K_ARG, K_ARG, K_ARG) {
    note(o, 2);
    // Nested send to the own object; the running class must come back.
    int r = K_SEND(o, 5, 40);
    EXPECT_EQ(K_RUNNINGCLASS(), &T_MID);
    return r + 1;
}
int mid_leave(void* o, K_ARG code, K_ARG, K_ARG) {
    note(o, 3);
    return K_SEND(o, 8, code); // reaches leaf_leave two sends deep
}
int leaf_five(void* o, K_ARG a, K_ARG, K_ARG) {
    note(o, 5);
    return static_cast<int>(a);
}
int leaf_leave(void* o, K_ARG code, K_ARG, K_ARG) {
    note(o, 6);
    K_LEAVE(static_cast<int>(code));
}
int leaf_seven(void* o, K_ARG, K_ARG, K_ARG) {
    note(o, 7);
    return 77;
}
int leaf_super(void* o, K_ARG a, K_ARG, K_ARG) {
    // Method 1 again, searched from the superclass of the running class.
    return 1000 + K_SUPERSEND(o, 1, a, 0, 0);
}

// The test chain mirrors the program's: root (slot 0), a middle class with
// methods 1 to 7 (slots 4 to 6 empty, 7 the dummy), a leaf with 5 to 8
// (6 empty).
const K_METHOD ROOT_SLOTS[] = {ROOT_DESTROY};
const K_METHOD MID_SLOTS[] = {mid_one, mid_two, mid_leave, nullptr, nullptr, nullptr, K_DUMMY};
const K_METHOD LEAF_SLOTS[] = {leaf_five, nullptr, leaf_seven, leaf_leave};
const K_METHOD SUPER_SLOTS[] = {leaf_super};

const K_CLASS T_ROOT = {0, nullptr, sizeof(K_OBJHEAD), 0, K_SIGNATURE, 1, 0, ROOT_SLOTS};
const K_CLASS T_MID = {0, &T_ROOT, sizeof(PR_TEST), 1, K_SIGNATURE, 7, 0, MID_SLOTS};
const K_CLASS T_LEAF = {1, &T_MID, sizeof(PR_TEST), 5, K_SIGNATURE, 4, 0, LEAF_SLOTS};
const K_CLASS T_OVER = {1, &T_MID, sizeof(PR_TEST), 1, K_SIGNATURE, 1, 0, SUPER_SLOTS};
const K_CLASS T_UNSIGNED = {0, &T_ROOT, sizeof(PR_TEST), 1, 0x6A, 7, 0, MID_SLOTS};
const K_CLASS* const CT_TEST[] = {&T_LEAF, &T_MID};

// Method 9 opens a trap of its own; the leave made two sends deeper returns
// there, with this class running again.
extern const K_CLASS T_WRAP;
int wrap_nine(void* o, K_ARG code, K_ARG, K_ARG) {
    int r = K_ENTER([&] { return K_SEND(o, 3, code); });
    EXPECT_EQ(K_RUNNINGCLASS(), &T_WRAP);
    return r * 10 + K_TRAPDEPTH();
}
const K_METHOD WRAP_SLOTS[] = {wrap_nine};
const K_CLASS T_WRAP = {1, &T_LEAF, sizeof(PR_TEST), 9, K_SIGNATURE, 1, 0, WRAP_SLOTS};

// A class whose own part opens with one component object.
struct PR_OWNER {
    const K_CLASS* PC;
    void* PART;
};
const K_CLASS T_OWNER = {0, &T_ROOT, sizeof(PR_OWNER), 1, K_SIGNATURE, 0, 1, nullptr};

std::vector<int> logof(void* object) {
    auto* o = static_cast<PR_TEST*>(object);
    return {o->LOG.begin(), o->LOG.begin() + o->NLOG};
}

// Panics write to standard output; death tests read standard error.
void consoletostderr() {
    dup2(2, 1);
}

std::string panictext(const char* codes) {
    return std::string("\r\nKLIB UNRECOVERABLE ERROR ") + codes;
}

class KObject : public ::testing::Test {
  protected:
    alignas(16) std::array<unsigned char, 4096> arena{};
    void SetUp() override { K_AINIT(arena.data(), arena.data() + arena.size()); }
    void* make(const K_CLASS* c) {
        void* o = K_CREATE(c);
        EXPECT_NE(o, nullptr);
        return o;
    }
};

TEST_F(KObject, CreateZeroesTheRecordAndSetsTheClass) {
    auto* o = static_cast<PR_TEST*>(K_NEW(CT_TEST, 0));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->PC, &T_LEAF);
    EXPECT_EQ(o->NLOG, 0);
    EXPECT_EQ(K_GETLIBH(CT_TEST), CT_TEST);
    auto* m = static_cast<PR_TEST*>(K_NEWLIBH(CT_TEST, 1));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->PC, &T_MID);
}

TEST_F(KObject, CreateOnAnExhaustedHeapGivesNull) {
    K_AFAILAT(1);
    EXPECT_EQ(K_NEW(CT_TEST, 0), nullptr);
}

TEST_F(KObject, MethodSearchAlongTheChain) {
    struct CASE {
        const K_CLASS* CLASS;
        int METHOD;
        int RESULT;
        std::vector<int> LOG;
        const K_CLASS* RUNNING; // class the method was found in
    };
    const std::vector<CASE> cases = {
        {&T_LEAF, 5, 9, {5}, &T_LEAF},
        {&T_LEAF, 261, 9, {5}, &T_LEAF}, // only the low 8 bits count
        {&T_LEAF, 1, 9, {1}, &T_MID},    // 1 - 5 wraps past NUM, found in the middle class
        {&T_LEAF, 2, 41, {2, 5}, &T_LEAF},
        {&T_LEAF, 7, 77, {7}, &T_LEAF},
        {&T_MID, 7, 0, {}, nullptr}, // the dummy answers in a plain middle object
    };
    for (const CASE& k : cases) {
        void* o = make(k.CLASS);
        seenrunning = nullptr;
        int result = k.METHOD == 1 ? K_SEND(o, k.METHOD, 4, 3, 2) : K_SEND(o, k.METHOD, 9);
        EXPECT_EQ(result, k.RESULT) << k.METHOD;
        EXPECT_EQ(logof(o), k.LOG) << k.METHOD;
        EXPECT_EQ(seenrunning, k.RUNNING) << k.METHOD;
        EXPECT_EQ(K_RUNNINGCLASS(), nullptr);
        K_FREE(o);
    }
}

TEST_F(KObject, DestroyIsFoundInTheRootAndReleasesTheRecord) {
    void* whole = K_ALLOC(4000);
    ASSERT_NE(whole, nullptr);
    K_FREE(whole);
    void* o = make(&T_LEAF);
    EXPECT_EQ(K_SEND(o, 0), 0);
    whole = K_ALLOC(4000);
    EXPECT_NE(whole, nullptr); // the record went back to the heap
}

TEST_F(KObject, DestroyReleasesComponentsFirst) {
    auto* owner = static_cast<PR_OWNER*>(make(&T_OWNER));
    owner->PART = make(&T_LEAF);
    void* other = make(&T_LEAF);
    K_SEND(owner, 0);
    K_SEND(other, 0);
    EXPECT_NE(K_ALLOC(4000), nullptr); // all three records are free again
}

TEST_F(KObject, SuperAndExactSends) {
    void* o = make(&T_OVER);
    seenrunning = nullptr;
    EXPECT_EQ(K_SEND(o, 1, 5), 1005);
    EXPECT_EQ(seenrunning, &T_MID);
    // An exact send from the middle class passes over the object's own method.
    EXPECT_EQ(K_EXACTSEND(CT_TEST, 1, o, 1, 2, 3, 4), 9);
    EXPECT_EQ(K_EXACTSEND(CT_TEST, 0, o, 5, 3), 3);
}

TEST_F(KObject, LeaveThroughNestedSendsReturnsToTheTrap) {
    void* o = make(&T_LEAF);
    const K_CLASS* before = K_RUNNINGCLASS();
    int r = K_ENTER([&] { return K_SEND(o, 3, -33); });
    EXPECT_EQ(r, -33);
    EXPECT_EQ(logof(o), (std::vector<int>{3, 6}));
    EXPECT_EQ(K_RUNNINGCLASS(), before);
    EXPECT_EQ(K_TRAPDEPTH(), 0);
}

TEST_F(KObject, LeaveInsideAMethodReturnsToTheMethodsOwnTrap) {
    void* o = make(&T_WRAP);
    int r = K_ENTER([&] { return K_SEND(o, 9, -7); });
    EXPECT_EQ(r, -69); // -7 from the inner trap, times ten, plus one
    EXPECT_EQ(K_RUNNINGCLASS(), nullptr);
    EXPECT_EQ(K_TRAPDEPTH(), 0);
}

TEST_F(KObject, EnterReturnsWhatTheFunctionReturns) {
    EXPECT_EQ(K_ENTER([](int a, int b) { return a - b; }, 3, 10), -7);
    EXPECT_EQ(K_ENTER([] { return 0; }), 0);
    EXPECT_EQ(K_TRAPDEPTH(), 0);
}

TEST_F(KObject, NewSendDestroysTheObjectWhenTheMethodLeaves) {
    void* made = nullptr;
    int r = K_ENTER([&] {
        made = F_NEWSEND(CT_TEST, 0, 8, -42);
        return 0;
    });
    EXPECT_EQ(r, -42);
    EXPECT_EQ(made, nullptr);
    EXPECT_NE(K_ALLOC(4000), nullptr); // the object went back to the heap
}

TEST_F(KObject, NewSendReturnsTheObjectOrLeavesWithNoMemory) {
    void* made = nullptr;
    EXPECT_EQ(K_ENTER([&] {
                  made = F_NEWSEND(CT_TEST, 0, 7);
                  return 0;
              }),
              0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(logof(made), std::vector<int>{7});
    K_AFAILAT(1);
    EXPECT_EQ(K_ENTER([] {
                  F_NEWSEND(CT_TEST, 0, 7);
                  return 0;
              }),
              -10);
}

int deeper(int n) {
    return n == 0 ? 0 : K_ENTER(deeper, n - 1);
}

using KObjectDeath = KObject;

TEST_F(KObjectDeath, MisusePanics) {
    struct CASE {
        const char* WHAT;
        void (*RUN)();
        const char* CODES;
    };
    static PR_TEST leafobj, midobj, unsignedobj, noclass;
    leafobj.PC = &T_LEAF;
    midobj.PC = &T_MID;
    unsignedobj.PC = &T_UNSIGNED;
    noclass.PC = nullptr;
    const std::vector<CASE> cases = {
        {"method 6: empty slots, then out of range", [] { K_SEND(&leafobj, 6); }, "20 12"},
        {"method 4: below the leaf, empty in the middle", [] { K_SEND(&leafobj, 4); }, "20 12"},
        {"method 8 of a middle object", [] { K_SEND(&midobj, 8); }, "20 12"},
        {"null object", [] { K_SEND(nullptr, 0); }, "20 12"},
        {"object without class", [] { K_SEND(&noclass, 0); }, "20 12"},
        {"bad signature", [] { K_SEND(&unsignedobj, 1); }, "20 13"},
        {"leave without trap", [] { K_LEAVE(-1); }, "20 11"},
        {"runaway traps", [] { deeper(100000); }, "20 10"},
    };
    for (const CASE& k : cases) {
        EXPECT_EXIT(
            {
                consoletostderr();
                k.RUN();
            },
            ::testing::ExitedWithCode(1), ::testing::Eq(panictext(k.CODES)))
            << k.WHAT;
    }
}

} // namespace
