// The POSIX host's calls that differ between hosts: the Linux ones of a
// normal build and the POSIX-only ones of a ZIRIVEZ_PORTABLE_POSIX build
// keep the same contract, which these tests hold either build to.
#include "posix/K_HPOSIX.h"
#include "support/RUNPROG.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace K_HPOSIX;

namespace {

struct READCASE {
    off_t POS;
    std::size_t FIRST;  // bytes asked for into the first buffer
    std::size_t SECOND; // and into the second
    ssize_t COUNT;      // bytes read into both
    const char* INTOFIRST;
    const char* INTOSECOND;
};

TEST(HostCalls, ReadTwoFillsTheFirstBufferThenTheSecond) {
    const READCASE cases[] = {
        {0, 4, 4, 8, "0123", "4567"},      // both whole
        {0, 4, 100, 10, "0123", "456789"}, // the second cut at the end
        {6, 4, 4, 4, "6789", ""},          // the first ends at the end
        {8, 4, 4, 2, "89", ""},            // the first cut at the end
        {10, 4, 4, 0, "", ""},             // at the end
        {12, 4, 4, 0, "", ""},             // past it
        {3, 0, 4, 4, "", "3456"},          // nothing asked for into the first
        {2, 3, 0, 3, "234", ""},           // nothing asked for into the second
    };
    SCRATCHDIR dir;
    dir.WRITE("F", "0123456789");
    int fd = open((dir.PATH() + "/F").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    for (const READCASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.POS << ", " << c.FIRST << " + " << c.SECOND);
        std::string first(c.FIRST, '.');
        std::string second(c.SECOND, '.');
        ssize_t n = READTWO(fd, first.data(), c.FIRST, second.data(), c.SECOND, c.POS);
        EXPECT_EQ(n, c.COUNT);
        std::size_t infirst = std::min(static_cast<std::size_t>(n), c.FIRST);
        EXPECT_EQ(first.substr(0, infirst), c.INTOFIRST);
        EXPECT_EQ(second.substr(0, static_cast<std::size_t>(n) - infirst), c.INTOSECOND);
    }
    close(fd);
    char byte;
    errno = 0;
    EXPECT_EQ(READTWO(fd, &byte, 1, &byte, 1, 0), -1); // a closed handle
    EXPECT_EQ(errno, EBADF);
}

// Every entry that READDIRECTORY gives, in the order given.
std::vector<std::string> ENTRIES(const std::string& dir, std::size_t most, bool* read) {
    struct TAKEN {
        std::vector<std::string> NAMES;
        std::size_t MOST;
    } taken{{}, most};
    *read = READDIRECTORY(
        dir.c_str(),
        [](void* context, const char* name) {
            auto* t = static_cast<TAKEN*>(context);
            t->NAMES.emplace_back(name);
            return t->NAMES.size() < t->MOST;
        },
        &taken);
    return taken.NAMES;
}

TEST(HostCalls, ReadDirectoryGivesEveryEntryUntilTold) {
    SCRATCHDIR dir;
    dir.WRITE("a", "");
    dir.WRITE("B.VEL", "x");
    dir.WRITE(".zvtmp.abcdef", "");
    dir.WRITE("SUB/INNER", "");
    bool read = false;
    std::vector<std::string> all = ENTRIES(dir.PATH(), 100, &read);
    EXPECT_TRUE(read);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{".", "..", ".zvtmp.abcdef", "B.VEL", "SUB", "a"}));
    EXPECT_EQ(ENTRIES(dir.PATH(), 2, &read).size(), 2u); // stops when the taker says so
    EXPECT_TRUE(read);
    errno = 0;
    EXPECT_TRUE(ENTRIES(dir.PATH() + "/NONE", 100, &read).empty());
    EXPECT_FALSE(read);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(ENTRIES(dir.PATH() + "/a", 100, &read).empty()); // a file
    EXPECT_FALSE(read);
    EXPECT_EQ(errno, ENOTDIR);
}

TEST(HostCalls, ExchangeSwapsBothFilesOrNeither) {
    SCRATCHDIR dir;
    dir.WRITE("ONE", "one");
    dir.WRITE("TWO", "two");
    std::string one = dir.PATH() + "/ONE";
    std::string two = dir.PATH() + "/TWO";
    errno = 0;
    if (EXCHANGE(one.c_str(), two.c_str())) {
        EXPECT_EQ(dir.READ("ONE"), "two");
        EXPECT_EQ(dir.READ("TWO"), "one");
    } else {
        EXPECT_NE(errno, 0);
        EXPECT_EQ(dir.READ("ONE"), "one");
        EXPECT_EQ(dir.READ("TWO"), "two");
    }
    // Nothing to exchange with: no name changes.
    EXPECT_FALSE(EXCHANGE(one.c_str(), (dir.PATH() + "/NONE").c_str()));
    EXPECT_TRUE(dir.EXISTS("ONE"));
    EXPECT_FALSE(dir.EXISTS("NONE"));
}

TEST(HostCalls, ProcessorsAreCountedWithinTheHostsOwn) {
    int count = PROCESSORS();
    EXPECT_GE(count, 1);
    EXPECT_LE(count, sysconf(_SC_NPROCESSORS_CONF));
}

} // namespace
