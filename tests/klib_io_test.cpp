// Files and devices: byte streams, text lines, directory listings, names
// found on the host, and host errors, on real files in a temporary directory.
#include "K_ALLOC.h"
#include "K_ERRS.h"
#include "K_HFILE.h"
#include "K_IO.h"
#include "K_JOBS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A fresh directory below /tmp, made the working directory for the test.
class IoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static bool installed = false;
        if (!installed) {
            static std::vector<char> arena(1 << 20);
            K_AINIT(arena.data(), arena.data() + arena.size());
            ASSERT_EQ(K_INST(&K_FILE, 0), 0);
            installed = true;
        }
        ASSERT_NE(getcwd(old_, sizeof old_), nullptr);
        char dir[] = "/tmp/zvXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        ASSERT_EQ(chdir(dir), 0);
    }
    void TearDown() override {
        K_AFAILAT(0);
        (void)!chdir(old_);
        std::string cmd = "rm -rf '" + dir_ + "'";
        (void)!std::system(cmd.c_str());
    }

    // Host file helpers, relative to the test directory.
    static void Put(const std::string& name, const std::string& bytes) {
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
    }
    static std::string Get(const std::string& name) {
        std::string bytes;
        int fd = open(name.c_str(), O_RDONLY);
        if (fd < 0)
            return "<missing>";
        char buf[4096];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
            bytes.append(buf, static_cast<std::size_t>(n));
        close(fd);
        return bytes;
    }
    static bool Exists(const std::string& name) {
        struct stat st;
        return lstat(name.c_str(), &st) == 0;
    }

    // Opens `name` (copied into a 130-byte buffer) and expects success.
    static K_HANDLE Open(const std::string& name, unsigned mode) {
        char buf[130] = {};
        std::strncpy(buf, name.c_str(), sizeof buf - 1);
        K_HANDLE h = nullptr;
        int r = K_OPEN(&h, buf, mode);
        EXPECT_EQ(r, 0) << name;
        return h;
    }
    static int OpenResult(const std::string& name, unsigned mode) {
        char buf[130] = {};
        std::strncpy(buf, name.c_str(), sizeof buf - 1);
        K_HANDLE h = nullptr;
        int r = K_OPEN(&h, buf, mode);
        K_CLOSE(h);
        return r;
    }

    // Every read of a text file until -36: lines as text, errors as "#n".
    static std::vector<std::string> ReadLines(const std::string& name, unsigned capacity) {
        std::vector<std::string> out;
        K_HANDLE h = Open(name, 0x20);
        std::vector<char> buf(capacity + 1);
        for (int i = 0; i < 10000; ++i) {
            int r = K_READ(h, buf.data(), capacity);
            if (r < 0)
                out.push_back("#" + std::to_string(r));
            else
                out.emplace_back(buf.data(), static_cast<std::size_t>(r));
            if (r == -36)
                break;
        }
        EXPECT_EQ(K_CLOSE(h), 0);
        return out;
    }

    char old_[PATH_MAX] = {};
    std::string dir_;
};

using Lines = std::vector<std::string>;

TEST_F(IoTest, TextLinesEndsAndControlZ) {
    struct Case {
        const char* what;
        std::string bytes;
        Lines lines;
    };
    const std::string z(1, '\x1A');
    const Case cases[] = {
        {"every line end", "A\r\nB\nC\rD\n\rE\n", {"A", "B", "C", "D", "E", "#-36"}},
        {"empty file", "", {"#-36"}},
        {"last line without end", "A\nBC", {"A", "BC", "#-36"}},
        {"empty lines", "\r\n\n\r\r\n", {"", "", "", "#-36"}},
        {"LF then CR LF", "\n\r\n", {"", "", "#-36"}},
        {"lone end mark at the end", "A\r\n" + z, {"A", "#-36"}},
        {"lone end mark only", z, {"#-36"}},
        {"end mark ends a line", "AB" + z + "CD\r\n", {"AB", "CD", "#-36"}},
        {"end mark at a line start is stored", z + "X\r\n" + z + "\n", {z + "X", z, "#-36"}},
        {"end mark then more on the last line", z + "Y", {z + "Y", "#-36"}},
        // Control bytes that end no line, 0x1B among them, in the eight-byte
        // word that also holds the line end.
        {"low bytes before the end in one word",
         "\t\x1B\x01"
         "A\n\x1B\x1B\tB\r\n",
         {"\t\x1B\x01"
          "A",
          "\x1B\x1B\tB", "#-36"}},
    };
    for (const Case& c : cases) {
        Put("t.txt", c.bytes);
        EXPECT_EQ(ReadLines("t.txt", 256), c.lines) << c.what;
    }
}

TEST_F(IoTest, TextLineEndSplitAcrossRefill) {
    // Four lines of 255 bytes fill 1020 bytes; "abc" then puts the line end's
    // first byte at 1023, the last byte of the first buffer.
    std::string head;
    for (int i = 0; i < 4; ++i)
        head += std::string(253, 'a') + "\r\n";
    head += "abc";
    ASSERT_EQ(head.size(), 1023u);
    const Lines four(4, std::string(253, 'a'));
    struct Case {
        const char* ends;
        Lines tail;
    };
    const Case cases[] = {
        {"\r\nZ\n", {"abc", "Z", "#-36"}},
        {"\n\rZ\n", {"abc", "Z", "#-36"}},
        {"\rZ\n", {"abc", "Z", "#-36"}},
        {"\r\r\n", {"abc", "", "#-36"}},
    };
    for (const Case& c : cases) {
        Put("t.txt", head + c.ends);
        Lines want = four;
        want.insert(want.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(ReadLines("t.txt", 256), want) << c.ends[0] + 0 << c.ends[1] + 0;
    }
}

// The lines of `bytes` by the text rules, read a byte at a time: CR, LF,
// CR LF and LF CR end a line; control-Z ends a line it does not begin; a
// last line without an end counts unless it is a lone control-Z; a line
// longer than the capacity (at most 256) reads as -43.
Lines ModelLines(const std::string& bytes, std::size_t capacity) {
    Lines out;
    std::size_t limit = std::min<std::size_t>(capacity, 256), i = 0;
    while (i < bytes.size()) {
        std::string line;
        bool ended = false;
        while (i < bytes.size()) {
            char c = bytes[i++];
            if (c == '\r' || c == '\n') {
                char other = c == '\r' ? '\n' : '\r';
                if (i < bytes.size() && bytes[i] == other)
                    ++i;
                ended = true;
                break;
            }
            if (c == '\x1A' && !line.empty()) {
                ended = true;
                break;
            }
            line += c;
        }
        if (!ended && (line.empty() || line == "\x1A"))
            break;
        out.push_back(line.size() > limit ? "#-43" : line);
    }
    out.push_back("#-36");
    return out;
}

TEST_F(IoTest, TextLinesAgreeWithTheByteRules) {
    // Lines of many lengths, every kind of end, control-Z in every place, so
    // that runs and ends fall on every side of the 1,024-byte refills and at
    // every offset of an eight-byte word.
    const char* ends[] = {"\r\n", "\n", "\r", "\n\r", "\x1A", "\r\r\n", "\n\n"};
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::string bytes;
        unsigned x = seed;
        auto next = [&x] { return x = x * 1103515245u + 12345u, (x >> 16) & 0x7FFF; };
        while (bytes.size() < 5000) {
            unsigned length = next() % (seed < 4 ? 40 : 300);
            if (next() % 9 == 0)
                bytes += '\x1A';
            // Now and then a low control byte that ends no line, which puts
            // the line-end search on its byte-by-byte path.
            const char low[] = {'\t', '\x01', '\x19', '\x1B', '\0', '\x7F'};
            for (unsigned k = 0; k < length; ++k)
                bytes +=
                    k % 11 == 10 ? low[next() % std::size(low)] : static_cast<char>('A' + k % 26);
            bytes += ends[next() % std::size(ends)];
        }
        bytes.resize(bytes.size() - seed % 3); // end in a line end, a part of one, or a line
        Put("t.txt", bytes);
        for (unsigned capacity : {256u, 20u}) {
            Lines got = ReadLines("t.txt", capacity), want = ModelLines(bytes, capacity);
            std::size_t i = 0;
            while (i < got.size() && i < want.size() && got[i] == want[i])
                ++i;
            EXPECT_TRUE(i == got.size() && i == want.size())
                << "seed " << seed << " capacity " << capacity << ": line " << i << " of "
                << got.size() << " and " << want.size() << " reads "
                << (i < got.size() ? got[i] : "nothing") << " instead of "
                << (i < want.size() ? want[i] : "nothing");
        }
    }
}

TEST_F(IoTest, TextLongLinesAreRefusedAndSkipped) {
    struct Case {
        std::string bytes;
        unsigned capacity;
        Lines lines;
    };
    const Case cases[] = {
        {std::string(256, 'x') + "\n", 300, {std::string(256, 'x'), "#-36"}},
        {std::string(257, 'x') + "\r\nNEXT\r\n", 300, {"#-43", "NEXT", "#-36"}},
        {std::string(257, 'x'), 300, {"#-43", "#-36"}},
        {"ABCDEF\nXYZ\nABCDE\n", 5, {"#-43", "XYZ", "ABCDE", "#-36"}},
        {"\nA\n", 0, {"", "#-43", "#-36"}},
    };
    for (const Case& c : cases) {
        Put("t.txt", c.bytes);
        EXPECT_EQ(ReadLines("t.txt", c.capacity), c.lines) << c.bytes.substr(0, 8);
    }
}

TEST_F(IoTest, TextWritesEndEachLine) {
    K_HANDLE h = Open("OUT.PRP", 0x122);
    EXPECT_EQ(K_WRITE(h, "ABC", 3), 0);
    EXPECT_EQ(K_WRITE(h, "", 0), 0);
    const std::string full(256, 'w');
    EXPECT_EQ(K_WRITE(h, full.data(), 256), 0);
    EXPECT_EQ(K_WRITE(h, (full + "w").data(), 257), -2);
    EXPECT_EQ(K_CLOSE(h), 0);
    EXPECT_EQ(Get("OUT.PRP"), "ABC\r\n\r\n" + full + "\r\n");

    h = Open("OUT.PRP", 0x20);
    EXPECT_EQ(K_WRITE(h, "X", 1), -44);
    EXPECT_EQ(K_CLOSE(h), 0);
}

TEST_F(IoTest, TextSeekSenseReturnRewind) {
    Put("t.txt", "ONE\r\nTWO\r\nTHREE\r\n");
    K_HANDLE h = Open("t.txt", 0x20);
    char buf[256];
    std::uint32_t pos = 99;
    EXPECT_EQ(K_READ(h, buf, sizeof buf), 3);
    EXPECT_EQ(K_SEEK(h, K_SKSENSE, &pos), 0);
    EXPECT_EQ(pos, 5u);
    EXPECT_EQ(K_READ(h, buf, sizeof buf), 3);
    EXPECT_EQ(std::string(buf, 3), "TWO");
    EXPECT_EQ(K_SEEK(h, K_SKSET, &pos), 0);
    EXPECT_EQ(K_READ(h, buf, sizeof buf), 3);
    EXPECT_EQ(std::string(buf, 3), "TWO");
    EXPECT_EQ(K_SEEK(h, K_SKREWIND, &pos), 0);
    EXPECT_EQ(pos, 0u);
    EXPECT_EQ(K_READ(h, buf, sizeof buf), 3);
    EXPECT_EQ(std::string(buf, 3), "ONE");
    EXPECT_EQ(K_SEEK(h, K_SKSTART, &pos), -45);
    EXPECT_EQ(K_CLOSE(h), 0);
}

TEST_F(IoTest, TextLayerWithoutMemoryClosesTheFile) {
    Put("t.txt", "A\n");
    K_AFAILAT(2); // the byte stream's state, then the text layer
    EXPECT_EQ(OpenResult("t.txt", 0x20), -10);
    K_AFAILAT(0);
    // The byte stream was closed: its state is free again and it can be
    // deleted and replaced.
    EXPECT_EQ(K_DELETE("t.txt"), 0);
    EXPECT_FALSE(Exists("t.txt"));
}

TEST_F(IoTest, ByteStreamReadWriteLimits) {
    K_HANDLE h = Open("DATA.BIN", 0x302);
    EXPECT_EQ(K_WRITE(h, "0123456789", 10), 0);
    EXPECT_EQ(K_WRITE(h, "", 0), 0);
    std::uint32_t pos = 0;
    EXPECT_EQ(K_SEEK(h, K_SKSTART, &pos), 0);
    char buf[20000];
    EXPECT_EQ(K_READ(h, buf, 16385), -2);
    EXPECT_EQ(K_READ(h, buf, 0), 0);
    EXPECT_EQ(K_READ(h, buf, 4), 4);
    EXPECT_EQ(K_READ(h, buf + 4, 16384), 6);
    EXPECT_EQ(std::string(buf, 10), "0123456789");
    EXPECT_EQ(K_READ(h, buf, 1), -36);
    EXPECT_EQ(K_READ(h, buf, 0), -36);
    EXPECT_EQ(K_CLOSE(h), 0);
    EXPECT_EQ(Get("DATA.BIN"), "0123456789");

    h = Open("DATA.BIN", 0x300);
    std::uint32_t size = 4;
    EXPECT_EQ(K_IOW(h, K_RQSETSIZE, &size, nullptr), 0);
    EXPECT_EQ(K_SEEK(h, K_SKEND, &pos), 0);
    EXPECT_EQ(pos, 4u);
    EXPECT_EQ(K_CLOSE(h), 0);
    EXPECT_EQ(Get("DATA.BIN"), "0123");

    h = Open("DATA.BIN", 0x00);
    EXPECT_EQ(K_WRITE(h, "X", 1), -44);
    EXPECT_EQ(K_IOW(h, K_RQFLUSH, nullptr, nullptr), -44);
    EXPECT_EQ(K_IOW(h, K_RQSETSIZE, &size, nullptr), -44);
    EXPECT_EQ(K_CLOSE(h), 0);
    EXPECT_EQ(K_CLOSE(nullptr), 0);
}

// A file replaced under its own name shows none of its old bytes while it is
// written, at its close or when its size is set past the bytes written, and
// ends at the bytes written whether the old file was longer or not.
TEST_F(IoTest, ReplacedFileShowsNoOldBytes) {
    Put("OLD.BIN", std::string(40000, 'o'));
    K_HANDLE h = Open("OLD.BIN", 0x302);
    std::uint32_t pos = 0;
    EXPECT_EQ(K_SEEK(h, K_SKEND, &pos), 0);
    EXPECT_EQ(pos, 0u);
    char buf[16384];
    EXPECT_EQ(K_READ(h, buf, 1), -36);
    EXPECT_EQ(K_WRITE(h, "new", 3), 0);
    pos = 0;
    EXPECT_EQ(K_SEEK(h, K_SKSTART, &pos), 0);
    EXPECT_EQ(K_READ(h, buf, sizeof buf), 3);
    EXPECT_EQ(std::string(buf, 3), "new");
    EXPECT_EQ(K_READ(h, buf, 1), -36);
    std::uint32_t size = 6; // grown: zeros after the bytes written
    EXPECT_EQ(K_IOW(h, K_RQSETSIZE, &size, nullptr), 0);
    pos = 0;
    EXPECT_EQ(K_SEEK(h, K_SKSTART, &pos), 0);
    EXPECT_EQ(K_READ(h, buf, sizeof buf), 6);
    EXPECT_EQ(std::string(buf, 6), std::string("new\0\0\0", 6));
    EXPECT_EQ(K_CLOSE(h), 0);
    EXPECT_EQ(Get("OLD.BIN"), std::string("new\0\0\0", 6));

    // Longer and shorter than the old file, and not written at all.
    for (std::size_t length : {std::size_t{70000}, std::size_t{5}, std::size_t{0}}) {
        Put("OLD.BIN", std::string(20000, 'o'));
        h = Open("OLD.BIN", 0x302);
        std::string bytes(length, 'n');
        for (std::size_t at = 0; at < length; at += 16384) {
            unsigned n = static_cast<unsigned>(std::min<std::size_t>(16384, length - at));
            EXPECT_EQ(K_WRITE(h, bytes.data() + at, n), 0);
        }
        pos = 0;
        EXPECT_EQ(K_SEEK(h, K_SKSTART, &pos), 0);
        std::string back;
        int n = 0;
        while ((n = K_READ(h, buf, sizeof buf)) > 0 && back.size() < 200000)
            back.append(buf, static_cast<std::size_t>(n));
        EXPECT_EQ(n, -36) << length;
        EXPECT_EQ(back, bytes) << length;
        EXPECT_EQ(K_CLOSE(h), 0);
        EXPECT_EQ(Get("OLD.BIN"), bytes) << length;
    }
}

// Reads of every size and position give the file's bytes, also where a read
// crosses what an earlier read brought in; bytes written through another
// handle of the same file, or a replacement of it, are seen at once.
TEST_F(IoTest, ByteStreamReadsSeeEveryChange) {
    std::string bytes;
    for (int i = 0; bytes.size() < 40000; ++i)
        bytes += std::to_string(i * 7919) + ',';
    Put("BIG.BIN", bytes);
    auto readall = [](K_HANDLE h, unsigned piece) {
        std::string out;
        std::vector<char> buf(piece);
        for (int r; (r = K_READ(h, buf.data(), piece)) > 0;)
            out.append(buf.data(), static_cast<std::size_t>(r));
        return out;
    };
    for (unsigned piece : {1u, 1000u, 1024u, 5000u, 16384u}) {
        K_HANDLE h = Open("BIG.BIN", 0x00);
        EXPECT_EQ(readall(h, piece), bytes) << piece;
        std::uint32_t pos = 30000;
        EXPECT_EQ(K_SEEK(h, K_SKSTART, &pos), 0);
        EXPECT_EQ(readall(h, piece), bytes.substr(30000)) << piece;
        EXPECT_EQ(K_CLOSE(h), 0);
    }

    K_HANDLE reader = Open("BIG.BIN", 0x00);
    char buf[16] = {};
    ASSERT_EQ(K_READ(reader, buf, 4), 4);
    K_HANDLE writer = Open("big.bin", 0x100);
    std::uint32_t pos = 100;
    ASSERT_EQ(K_SEEK(writer, K_SKSTART, &pos), 0);
    ASSERT_EQ(K_WRITE(writer, "written", 7), 0);
    EXPECT_EQ(K_CLOSE(writer), 0);
    ASSERT_EQ(K_SEEK(reader, K_SKSTART, &pos), 0);
    EXPECT_EQ(K_READ(reader, buf, 7), 7);
    EXPECT_EQ(std::string(buf, 7), "written");

    K_HANDLE other = Open("BIG.BIN", 0x00);
    ASSERT_EQ(K_READ(other, buf, 4), 4);
    writer = Open("BIG.BIN", 0x302);
    ASSERT_EQ(K_WRITE(writer, "short", 5), 0);
    EXPECT_EQ(K_CLOSE(writer), 0);
    for (K_HANDLE h : {reader, other}) {
        pos = 0;
        ASSERT_EQ(K_SEEK(h, K_SKSTART, &pos), 0);
        EXPECT_EQ(K_READ(h, buf, 10), 5);
        EXPECT_EQ(std::string(buf, 5), "short");
        EXPECT_EQ(K_CLOSE(h), 0);
    }
}

TEST_F(IoTest, ByteStreamSeekClampsToTheSize) {
    Put("TEN.BIN", "0123456789");
    struct Case {
        int method;
        std::int32_t offset;
        std::uint32_t start; // position before the seek
        int result;
        std::uint32_t reached;
    };
    const Case cases[] = {
        {K_SKSTART, 100, 0, 0, 10}, {K_SKSTART, 4, 0, 0, 4},    {K_SKSTART, -1, 0, 0, 10},
        {K_SKEND, 0, 0, 0, 10},     {K_SKEND, -3, 0, 0, 7},     {K_SKEND, 1, 0, 0, 10},
        {K_SKCURRENT, 2, 5, 0, 7},  {K_SKCURRENT, -5, 5, 0, 0}, {K_SKCURRENT, -6, 5, 0, 10},
        {K_SKSENSE, 0, 5, -45, 0},
    };
    K_HANDLE h = Open("TEN.BIN", 0x300);
    for (const Case& c : cases) {
        std::uint32_t pos = c.start;
        ASSERT_EQ(K_SEEK(h, K_SKSTART, &pos), 0);
        pos = static_cast<std::uint32_t>(c.offset);
        EXPECT_EQ(K_SEEK(h, c.method, &pos), c.result) << c.method << " " << c.offset;
        if (c.result == 0) {
            EXPECT_EQ(pos, c.reached) << c.method << " " << c.offset;
            char b = 0;
            EXPECT_EQ(K_READ(h, &b, 1), c.reached < 10 ? 1 : -36);
            if (c.reached < 10) {
                EXPECT_EQ(b, static_cast<char>('0' + c.reached));
            }
        }
    }
    // Writing in the middle replaces bytes; past the end the file grows.
    std::uint32_t pos = 8;
    EXPECT_EQ(K_SEEK(h, K_SKSTART, &pos), 0);
    EXPECT_EQ(K_WRITE(h, "ABCD", 4), 0);
    pos = 0;
    EXPECT_EQ(K_SEEK(h, K_SKEND, &pos), 0);
    EXPECT_EQ(pos, 12u);
    EXPECT_EQ(K_CLOSE(h), 0);
    EXPECT_EQ(Get("TEN.BIN"), "01234567ABCD");
}

TEST_F(IoTest, OpenServices) {
    Put("OLD.TXT", "old");
    EXPECT_EQ(OpenResult("MISSING.TXT", 0x00), -33);
    EXPECT_EQ(OpenResult("NODIR\\MISSING.TXT", 0x00), -42);
    EXPECT_EQ(OpenResult("NODIR\\NEW.TXT", 0x102), -42);
    EXPECT_EQ(OpenResult("OLD.TXT", 0x101), -32);
    EXPECT_EQ(OpenResult("D:\\OLD.TXT", 0x00), -41);
    EXPECT_EQ(OpenResult("OLD.TXT", 0x105), -45);
    EXPECT_EQ(OpenResult("*.TXT", 0x00), -38);
    EXPECT_EQ(OpenResult("OLD.TXT", 0x40), -4);
    EXPECT_EQ(OpenResult("OLD.TXT", 0x50), -4);
    EXPECT_EQ(OpenResult("OLD.TXT", 0x70), -45);
    EXPECT_EQ(OpenResult("OLD.TXT", 0xFFFFFFFFu), -41);
    EXPECT_EQ(mkdir("SUB", 0755), 0);
    EXPECT_EQ(OpenResult("SUB", 0x00), -39);
    EXPECT_EQ(Get("OLD.TXT"), "old");

    // Append: writes go to the end.
    K_HANDLE h = Open("OLD.TXT", 0x103);
    EXPECT_EQ(K_WRITE(h, "er", 2), 0);
    EXPECT_EQ(K_CLOSE(h), 0);
    EXPECT_EQ(Get("OLD.TXT"), "older");

    // Create new, then replace truncates.
    h = Open("NEW.TXT", 0x101);
    EXPECT_EQ(K_WRITE(h, "new", 3), 0);
    EXPECT_EQ(K_CLOSE(h), 0);
    h = Open("NEW.TXT", 0x102);
    EXPECT_EQ(K_CLOSE(h), 0);
    EXPECT_EQ(Get("NEW.TXT"), "");
}

TEST_F(IoTest, UniqueNamesInADirectory) {
    ASSERT_EQ(mkdir("tmp", 0755), 0);
    Put("tmp/ftmptmpa.tmp", "");
    char name[130] = "TMP\\";
    K_HANDLE h = nullptr;
    ASSERT_EQ(K_OPEN(&h, name, 0x04), 0);
    EXPECT_EQ(std::string(name).substr(std::string(name).find("TMP\\")), "TMP\\ftmptmpb.tmp");
    EXPECT_EQ(K_WRITE(h, "u", 1), 0); // write access is implied
    EXPECT_EQ(K_CLOSE(h), 0);
    EXPECT_EQ(Get("tmp/ftmptmpb.tmp"), "u");

    for (char c = 'c'; c <= 'z'; ++c)
        Put(std::string("tmp/ftmptmp") + c + ".tmp", "");
    char again[130] = "TMP\\";
    EXPECT_EQ(K_OPEN(&h, again, 0x04), -1);
}

TEST_F(IoTest, HostNamesFoundWhateverTheirCase) {
    ASSERT_EQ(mkdir("Src", 0755), 0);
    Put("Src/hello.vel", "hi\n");
    Put("Src/Ab", "first");
    Put("Src/aB", "second");
    ASSERT_EQ(mkdir("Up", 0755), 0);
    ASSERT_EQ(mkdir("UP", 0755), 0);
    char path[K_HPATHMAX];
    struct Case {
        const char* full;
        int result;
        const char* path;
    };
    const Case cases[] = {
        {"LOC::C:SRC\\HELLO.VEL", 0, "Src/hello.vel"},
        {"LOC::C:SRC\\AB", 0, "Src/Ab"},
        {"LOC::C:SRC\\NEW.VEO", 0, "Src/NEW.VEO"},
        {"LOC::C:UP\\F", 0, "UP/F"},
        {"LOC::C:up\\F", 0, "UP/F"},
        {"LOC::C:NOPE\\X.VEL", 0, "NOPE/X.VEL"},
        {"LOC::C:\\", 0, "/"},
        {"LOC::C:", 0, ""},
        {"LOC::A:\\X", -41, ""},
    };
    for (const Case& c : cases) {
        path[0] = 0;
        EXPECT_EQ(K_HRESOLVE(c.full, path, sizeof path), c.result) << c.full;
        if (c.result == 0) {
            EXPECT_STREQ(path, c.path) << c.full;
        }
    }
    Put("Src/AB", "exact");
    ASSERT_EQ(K_HRESOLVE("LOC::C:SRC\\AB", path, sizeof path), 0);
    EXPECT_STREQ(path, "Src/AB");

    // The absolute name of the test directory resolves to it as well.
    std::string abs = "C:" + dir_ + "/SRC/HELLO.VEL";
    K_HANDLE h = Open(abs, 0x20);
    char line[256];
    EXPECT_EQ(K_READ(h, line, sizeof line), 2);
    EXPECT_EQ(K_CLOSE(h), 0);

    // An existing file is replaced under its own name; a new one is upper case.
    h = Open("src/hello.vel", 0x302);
    EXPECT_EQ(K_WRITE(h, "new", 3), 0);
    EXPECT_EQ(K_CLOSE(h), 0);
    EXPECT_EQ(Get("Src/hello.vel"), "new");
    EXPECT_FALSE(Exists("Src/HELLO.VEL"));
    h = Open("src/other.veo", 0x302);
    EXPECT_EQ(K_CLOSE(h), 0);
    EXPECT_TRUE(Exists("Src/OTHER.VEO"));
}

// The host path a full name resolves to.
std::string resolve(const char* full) {
    char path[K_HPATHMAX] = {};
    EXPECT_EQ(K_HRESOLVE(full, path, sizeof path), 0) << full;
    return std::string(path);
}

// Listings of directories that have not changed for a while are kept; a
// change by another program, and the program's own creations and removals,
// are seen at the next lookup even when the directory's time is set back.
TEST_F(IoTest, KeptListingsFollowTheirDirectory) {
    ASSERT_EQ(mkdir("Old", 0755), 0);
    Put("Old/data.txt", "d");
    // Sets the directory's times to `seconds`, long past.
    auto settle = [](time_t seconds) {
        const timespec past[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, "Old", past, 0), 0);
    };
    settle(1000000000);
    EXPECT_EQ(resolve("LOC::C:OLD\\DATA.TXT"), "Old/data.txt");
    EXPECT_EQ(resolve("LOC::C:OLD\\new.txt"), "Old/new.txt");

    Put("Old/Data.txt", "D"); // before data.txt in byte order
    EXPECT_EQ(resolve("LOC::C:OLD\\DATA.TXT"), "Old/Data.txt");
    settle(1000000100);
    EXPECT_EQ(resolve("LOC::C:OLD\\DATA.TXT"), "Old/Data.txt");

    K_HANDLE h = Open("OLD\\NEW.TXT", 0x02);
    EXPECT_EQ(K_CLOSE(h), 0);
    settle(1000000100); // the time the kept listing was taken at
    EXPECT_EQ(resolve("LOC::C:OLD\\new.txt"), "Old/NEW.TXT");

    char name[130] = "OLD\\NEW.TXT";
    EXPECT_EQ(K_DELETE(name), 0);
    settle(1000000100); // the time the kept listing was taken at
    EXPECT_EQ(resolve("LOC::C:OLD\\new.txt"), "Old/new.txt");

    // A kept listing answers for the exact entry as well: it wins over a
    // name before it in byte order, and a name that is no entry stays.
    EXPECT_EQ(resolve("LOC::C:OLD\\data.txt"), "Old/data.txt");
    EXPECT_EQ(resolve("LOC::C:OLD\\dATA.TXT"), "Old/Data.txt");
    EXPECT_EQ(resolve("LOC::C:OLD\\data.TXT"), "Old/Data.txt");
    EXPECT_EQ(resolve("LOC::C:OLD\\DATA.TX"), "Old/DATA.TX");
}

// A directory part found before is taken again only while the directories
// it was found in stay as they were: a change by another program, and the
// program's own removal, are seen even when the directory's time is set back.
TEST_F(IoTest, DirectoryPartsFollowTheirDirectories) {
    ASSERT_EQ(mkdir("Old", 0755), 0);
    ASSERT_EQ(mkdir("Old/sub", 0755), 0);
    auto settle = [](time_t seconds) {
        const timespec past[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, ".", past, 0), 0);
        ASSERT_EQ(utimensat(AT_FDCWD, "Old", past, 0), 0);
    };
    settle(1000000000);
    EXPECT_EQ(resolve("LOC::C:OLD\\SUB\\X"), "Old/sub/X");
    EXPECT_EQ(resolve("LOC::C:OLD\\SUB\\Y"), "Old/sub/Y");
    EXPECT_EQ(resolve("LOC::C:OLD\\SUB\\"), "Old/sub/");
    ASSERT_EQ(mkdir("Old/SUB", 0755), 0);
    settle(1000000100);
    EXPECT_EQ(resolve("LOC::C:OLD\\SUB\\X"), "Old/SUB/X");
    char name[130] = "OLD\\SUB";
    EXPECT_EQ(K_DELETE(name), 0);
    settle(1000000100);
    EXPECT_EQ(resolve("LOC::C:OLD\\SUB\\X"), "Old/sub/X");
}

// Opens try the name as written first; the rule for the name that is opened
// or created stays the same for every service.
TEST_F(IoTest, OpensFindTheirEntryWhateverTheService) {
    ASSERT_EQ(mkdir("Dir", 0755), 0);
    Put("Dir/Ab", "ab");
    Put("Dir/AB", "exact");
    Put("Dir/cD", "second");
    Put("Dir/Cd", "first");
    ASSERT_EQ(symlink("Gone", "Dir/LINK"), 0);
    struct Case {
        const char* name;
        unsigned mode;
        const char* file;  // the host file the open wrote "w" into, or null
        const char* bytes; // what the open read, or null
    };
    const Case cases[] = {
        {"dir\\ab", 0x100, nullptr, "exact"},      {"DIR\\CD", 0x300, nullptr, "first"},
        {"DIR\\AB", 0x302, "Dir/AB", nullptr},     {"dir\\cd", 0x302, "Dir/Cd", nullptr},
        {"DIR\\LINK", 0x302, "Dir/Gone", nullptr}, {"DIR\\NEW", 0x302, "Dir/NEW", nullptr},
    };
    for (const Case& c : cases) {
        K_HANDLE h = Open(c.name, c.mode);
        if (c.bytes != nullptr) {
            char buf[16] = {};
            EXPECT_EQ(K_READ(h, buf, sizeof buf - 1), static_cast<int>(std::strlen(c.bytes)))
                << c.name;
            EXPECT_STREQ(buf, c.bytes) << c.name;
        } else {
            EXPECT_EQ(K_WRITE(h, "w", 1), 0) << c.name;
        }
        EXPECT_EQ(K_CLOSE(h), 0) << c.name;
        if (c.file != nullptr) {
            EXPECT_EQ(Get(c.file), "w") << c.name;
        }
    }
    EXPECT_EQ(Get("Dir/Ab") + Get("Dir/cD"), "absecond");
    Put("Dir/late", "late"); // by another program, just after the program's own creation
    K_HANDLE h = Open("DIR\\LATE", 0x00);
    char buf[8] = {};
    EXPECT_EQ(K_READ(h, buf, sizeof buf - 1), 4);
    EXPECT_STREQ(buf, "late");
    EXPECT_EQ(K_CLOSE(h), 0);
    EXPECT_EQ(OpenResult("DIR\\NONE", 0x000), -33);
    EXPECT_EQ(OpenResult("NODIR\\AB", 0x000), -42);
    EXPECT_EQ(OpenResult("DIR\\", 0x000), -39);
    EXPECT_EQ(OpenResult("DIR\\CD", 0x001), -32);
}

// Byte streams have 32-bit positions: a file of 2^32 bytes or more is
// refused when it is opened, to read, to update or to append to (-6, with
// EFBIG kept); one of a byte less is read up to its last byte and ends there.
TEST_F(IoTest, FilesPastWhatPositionsReachAreRefused) {
    struct CASE {
        off_t SIZE;
        int OPENED;
    };
    const CASE cases[] = {{0xFFFFFFFFLL, 0}, {0x100000000LL, -6}, {0x100000003LL, -6}};
    for (const CASE& c : cases) {
        int fd = open("SPARSE.BIN", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        bool made = ftruncate(fd, c.SIZE) == 0 && pwrite(fd, "END", 3, c.SIZE - 3) == 3;
        close(fd);
        if (!made)
            GTEST_SKIP() << "this file system holds no file of " << c.SIZE << " bytes";
        for (unsigned mode : {0x000u, 0x100u, 0x103u}) {
            char name[] = "SPARSE.BIN";
            K_HANDLE h = nullptr;
            EXPECT_EQ(K_OPEN(&h, name, mode), c.OPENED) << c.SIZE << " " << mode;
            if (c.OPENED != 0) {
                EXPECT_EQ(K_HOSTERR, static_cast<std::uint32_t>(EFBIG));
                continue;
            }
            std::uint32_t pos = 0xFFFFFFF0u;
            EXPECT_EQ(K_SEEK(h, K_SKSTART, &pos), 0);
            EXPECT_EQ(pos, 0xFFFFFFF0u);
            char buf[64] = {};
            EXPECT_EQ(K_READ(h, buf, sizeof buf), 15);
            EXPECT_EQ(std::string(buf + 12, 3), "END");
            EXPECT_EQ(K_READ(h, buf, sizeof buf), -36);
            EXPECT_EQ(K_CLOSE(h), 0);
        }
    }
}

TEST_F(IoTest, HostErrorsAreKept) {
    EXPECT_EQ(OpenResult("MISSING.TXT", 0x00), -33);
    EXPECT_EQ(K_HOSTERR, static_cast<std::uint32_t>(ENOENT));
    ASSERT_EQ(symlink("LOOP", "LOOP"), 0);
    EXPECT_EQ(OpenResult("LOOP", 0x00), -38); // a name that names nothing
    EXPECT_EQ(K_HOSTERR, static_cast<std::uint32_t>(ELOOP));
    Put("OK.TXT", "x");
    EXPECT_EQ(OpenResult("OK.TXT", 0x00), 0);
    EXPECT_EQ(K_HOSTERR, static_cast<std::uint32_t>(ELOOP)) << "kept until the next failure";
}

// Every read of a listing until -36.
Lines ListAll(const std::string& pattern) {
    char buf[130] = {};
    std::strncpy(buf, pattern.c_str(), sizeof buf - 1);
    K_HANDLE h = nullptr;
    int r = K_OPEN(&h, buf, 0x31);
    if (r != 0)
        return {"#" + std::to_string(r)};
    Lines out;
    char name[K_DIRNAME];
    while ((r = K_IOW(h, K_RQREAD, name, nullptr)) == 0)
        out.emplace_back(name);
    out.push_back("#" + std::to_string(r));
    EXPECT_EQ(K_CLOSE(h), 0);
    return out;
}

TEST_F(IoTest, DirectoryListings) {
    EXPECT_EQ(ListAll("*.VEL"), Lines{"#-36"});
    for (const char* f : {"b.vel", "A.VEL", "c.txt", ".hid.vel", "readme", "ab.ve", "x.y.vel"})
        Put(f, "12345");
    ASSERT_EQ(mkdir("d.vel", 0755), 0);
    ASSERT_EQ(mkdir("sub", 0755), 0);
    Put("sub/in.vel", "");
    struct Case {
        const char* pattern;
        Lines names;
    };
    const Case cases[] = {
        {"*.VEL", {".HID.VEL", "A.VEL", "B.VEL", "D.VEL", "X.Y.VEL", "#-36"}},
        {"*.*",
         {".HID.VEL", "A.VEL", "AB.VE", "B.VEL", "C.TXT", "D.VEL", "README", "SUB", "X.Y.VEL",
          "#-36"}},
        {"?.VEL", {"A.VEL", "B.VEL", "D.VEL", "#-36"}},
        {"*.VE?", {".HID.VEL", "A.VEL", "B.VEL", "D.VEL", "X.Y.VEL", "#-36"}},
        {"A*.VE", {"AB.VE", "#-36"}},
        {"README.", {"README", "#-36"}},
        {"*.V", {"#-36"}},
        {"SUB\\*.VEL", {"IN.VEL", "#-36"}},
        {"NODIR\\*.VEL", {"#-42"}},
        {"BFL:*.VEL", {"#-38"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ListAll(c.pattern), c.names) << c.pattern;
}

TEST_F(IoTest, DirectoryReadFillsInformation) {
    Put("ONE.VEL", "12345");
    char pattern[130] = "*.VEL";
    K_HANDLE h = nullptr;
    ASSERT_EQ(K_OPEN(&h, pattern, 0x31), 0);
    char name[K_DIRNAME];
    K_FINFOREC info{};
    EXPECT_EQ(K_IOW(h, K_RQREAD, name, &info), 0);
    EXPECT_STREQ(name, "ONE.VEL");
    EXPECT_EQ(info.VERSION, 2);
    EXPECT_EQ(info.SIZE, 5u);
    EXPECT_EQ(info.ATTRIBUTES, 0x501);
    std::uint32_t pos = 0;
    EXPECT_EQ(K_SEEK(h, K_SKSTART, &pos), -45);
    EXPECT_EQ(K_IOW(h, K_RQREAD, name, &info), -36);
    EXPECT_EQ(K_CLOSE(h), 0);

    // A host name too long for the name buffer matches whole and comes cut.
    const std::string longname(200, 'l');
    Put(longname + ".vel", "");
    EXPECT_EQ(ListAll("*.VEL"), (Lines{"ONE.VEL", std::string(K_DIRNAME - 1, 'L'), "#-36"}));
}

TEST_F(IoTest, InformationAndDeletion) {
    Put("f.bin", std::string(300, 'b'));
    ASSERT_EQ(mkdir("EMPTY", 0755), 0);
    ASSERT_EQ(mkdir("FULL", 0755), 0);
    Put("FULL/x", "");
    K_FINFOREC info{};
    EXPECT_EQ(K_FINFO("F.BIN", &info), 0);
    EXPECT_EQ(info.SIZE, 300u);
    EXPECT_EQ(info.ATTRIBUTES, 0x501);
    EXPECT_EQ(K_FINFO("EMPTY", &info), 0);
    EXPECT_EQ(info.ATTRIBUTES, 0x511);
    EXPECT_EQ(K_FINFO("NONE.BIN", &info), -33);
    EXPECT_EQ(K_FINFO("NODIR\\NONE.BIN", &info), -42);

    EXPECT_EQ(K_DELETE("F.BIN"), 0);
    EXPECT_FALSE(Exists("f.bin"));
    EXPECT_EQ(K_DELETE("F.BIN"), -33);
    EXPECT_EQ(K_DELETE("EMPTY"), 0);
    EXPECT_FALSE(Exists("EMPTY"));
    EXPECT_EQ(K_DELETE("FULL"), -32);
    EXPECT_TRUE(Exists("FULL/x"));
    EXPECT_EQ(K_DELETE("*.*"), -38);
    EXPECT_TRUE(Exists("FULL"));
}

TEST_F(IoTest, DevicePrefixSelectsTheDevice) {
    Put("P.TXT", "line\r\n");
    // BFL gives the raw bytes even for a text mode's name; FIL would give lines.
    K_HANDLE h = Open("BFL:P.TXT", 0x00);
    char buf[16];
    EXPECT_EQ(K_READ(h, buf, sizeof buf), 6);
    EXPECT_EQ(K_CLOSE(h), 0);
    h = Open("DFL:*.TXT", 0x31);
    EXPECT_EQ(K_IOW(h, K_RQREAD, buf, nullptr), 0);
    EXPECT_STREQ(buf, "P.TXT");
    EXPECT_EQ(K_CLOSE(h), 0);
    EXPECT_EQ(OpenResult("VFL:X", 0x00), -4);
    EXPECT_EQ(OpenResult("XYZ:P.TXT", 0x00), -41); // no such device: FIL, and a bad drive
}

} // namespace

// The host names in the test directory that begin with a dot.
Lines DotNames() {
    Lines names;
    if (DIR* d = opendir(".")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] == '.' && std::strcmp(e->d_name, ".") != 0 &&
                std::strcmp(e->d_name, "..") != 0)
                names.emplace_back(e->d_name);
        closedir(d);
    }
    return names;
}

// A file replaced whole: the old one stands until the close puts the new one
// in its place; the new one is written under a name that listings leave out.
TEST_F(IoTest, WholeReplacementAppearsAtTheClose) {
    const unsigned whole = K_SVREPLACE | K_UPDATE | K_RANDOM | K_WHOLE;
    Put("obj.veo", "old bytes");
    ASSERT_EQ(chmod("obj.veo", 0604), 0);
    K_HANDLE h = Open("OBJ.VEO", whole);
    EXPECT_EQ(K_WRITE(h, "new", 3), 0);
    std::uint32_t pos = 0;
    EXPECT_EQ(K_SEEK(h, K_SKSTART, &pos), 0);
    char back[4] = {};
    EXPECT_EQ(K_READ(h, back, 3), 3); // a replacement reads back what it holds
    EXPECT_STREQ(back, "new");
    EXPECT_EQ(Get("obj.veo"), "old bytes");
    EXPECT_EQ(DotNames().size(), 1u);
    EXPECT_EQ(ListAll("*.*"), (Lines{"OBJ.VEO", "#-36"}));
    EXPECT_EQ(K_CLOSE(h), 0);
    EXPECT_EQ(Get("obj.veo"), "new");
    EXPECT_FALSE(Exists("OBJ.VEO")) << "replaced under its own host name";
    struct stat st;
    ASSERT_EQ(stat("obj.veo", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    EXPECT_EQ(DotNames(), Lines{});
}

// What a discarded handle leaves under its name.
TEST_F(IoTest, DiscardKeepsNothingOfItsOwn) {
    const unsigned whole = K_SVREPLACE | K_UPDATE | K_WHOLE;
    struct Case {
        const char* what;
        const char* before;    // the file under the name when it is opened, or null
        const char* meanwhile; // what another program puts there before the discard, or null
        unsigned mode;
        const char* after; // what stands there after the discard, or null
    };
    const Case cases[] = {
        {"new file", nullptr, nullptr, whole, nullptr},
        {"file it found", "old", nullptr, whole, nullptr},
        {"file another program put there", "old", "theirs", whole, "theirs"},
        {"file another program made", nullptr, "theirs", whole, "theirs"},
        {"file written in place", "old", nullptr, K_SVREPLACE | K_UPDATE, "mine"},
    };
    for (const Case& c : cases) {
        unlink("T.VEO");
        if (c.before != nullptr)
            Put("T.VEO", c.before);
        K_HANDLE h = Open("T.VEO", c.mode);
        EXPECT_EQ(K_WRITE(h, "mine", 4), 0) << c.what;
        if (c.meanwhile != nullptr) { // whole, as a replacing program writes it
            Put("other.tmp", c.meanwhile);
            ASSERT_EQ(rename("other.tmp", "T.VEO"), 0);
        }
        EXPECT_EQ(K_DISCARD(h), 0) << c.what;
        EXPECT_EQ(Get("T.VEO"), c.after != nullptr ? c.after : "<missing>") << c.what;
        EXPECT_EQ(DotNames(), Lines{}) << c.what;
    }
    EXPECT_EQ(K_DISCARD(nullptr), 0);
}

// A replacement that cannot be put in place is dropped like a discarded
// one; the file's own protection and kind hold for a replacement.
TEST_F(IoTest, WholeReplacementFailures) {
    const unsigned whole = K_SVREPLACE | K_UPDATE | K_WHOLE;
    Put("T.VEO", "old");
    K_HANDLE h = Open("T.VEO", whole);
    EXPECT_EQ(K_WRITE(h, "new", 3), 0);
    K_HFAILAT(K_HFAULT::RENAME, 1, EACCES);
    EXPECT_EQ(K_CLOSE(h), -39);
    EXPECT_FALSE(Exists("T.VEO"));
    EXPECT_EQ(DotNames(), Lines{});

    h = Open("T.VEO", whole);
    K_HFAILAT(K_HFAULT::CLOSE, 1, EIO);
    EXPECT_EQ(K_WRITE(h, "new", 3), 0);
    EXPECT_EQ(K_CLOSE(h), -34);
    EXPECT_FALSE(Exists("T.VEO"));
    EXPECT_EQ(DotNames(), Lines{});

    ASSERT_EQ(mkdir("D.VEO", 0755), 0);
    EXPECT_EQ(OpenResult("D.VEO", whole), -39);
    ASSERT_EQ(mkfifo("F.VEO", 0644), 0);
    EXPECT_EQ(OpenResult("F.VEO", whole), -39);
    EXPECT_EQ(OpenResult("NODIR\\T.VEO", whole), -42);
    K_HFAILAT(K_HFAULT::OPEN, 1, EACCES); // the temporary file cannot be made
    EXPECT_EQ(OpenResult("T.VEO", whole), -39);
    Put("T.VEO", "old");
    K_HFAILAT(K_HFAULT::OPEN, 1, EROFS); // an existing file that may not be written
    EXPECT_EQ(OpenResult("T.VEO", whole), -65);
    EXPECT_EQ(Get("T.VEO"), "old");
    EXPECT_EQ(DotNames(), Lines{});
}

// A file whose status cannot be learnt once it is open (EOVERFLOW from a
// 32-bit stat of a large inode number, say) is refused with the host's
// error, never a panic: its handle is closed and a replacement's temporary
// file removed.
TEST_F(IoTest, AStatusThatCannotBeHadIsAnError) {
    struct CASE {
        const char* NAME;
        unsigned MODE;
        int ERR, RESULT;
    };
    const CASE cases[] = {
        {"T.VEL", K_SVOPEN, EOVERFLOW, -3},
        {"T.VEL", K_SVOPEN, EACCES, -39},
        {"T.VEL", K_SVOPEN | K_UPDATE, EIO, -3},
        {"T.VEO", K_SVREPLACE | K_UPDATE, ENOMEM, -10},
        {"T.VEO", K_SVREPLACE | K_UPDATE | K_WHOLE, EOVERFLOW, -3},
    };
    for (const CASE& c : cases) {
        Put("T.VEL", "text");
        Put("T.VEO", "old");
        int next = open("/dev/null", O_RDONLY); // the lowest free descriptor
        close(next);
        K_HFAILAT(K_HFAULT::STAT, 1, c.ERR);
        EXPECT_EQ(OpenResult(c.NAME, c.MODE), c.RESULT) << c.NAME << " " << c.MODE;
        EXPECT_EQ(K_HOSTERR, static_cast<std::uint32_t>(c.ERR)) << c.NAME;
        EXPECT_EQ(Get("T.VEL"), "text");
        EXPECT_EQ(Get("T.VEO"), "old");
        EXPECT_EQ(DotNames(), Lines{}) << c.NAME;
        int again = open("/dev/null", O_RDONLY);
        EXPECT_EQ(again, next) << c.NAME << ": a descriptor is left open";
        close(again);
    }
    K_HFAILAT(K_HFAULT::STAT, 0, 0);
}

// The end of the process drops the replacements still open, and only them.
TEST_F(IoTest, ReplacementsOpenAtTheEndLeaveNoTemporaryFile) {
    Put("T.VEO", "old");
    K_HANDLE h = Open("T.VEO", K_SVREPLACE | K_UPDATE | K_WHOLE);
    EXPECT_EQ(K_WRITE(h, "new", 3), 0);
    EXPECT_EQ(DotNames().size(), 1u);
    K_HWHOLEDROPALL();
    EXPECT_EQ(DotNames(), Lines{});
    EXPECT_EQ(Get("T.VEO"), "old");
    K_DISCARD(h); // releases the handle; the old file stays
    EXPECT_EQ(Get("T.VEO"), "old");
}

// Only regular files open for reading, whatever waits behind the others.
TEST_F(IoTest, ReadingOpensOnlyRegularFiles) {
    ASSERT_EQ(mkfifo("FIFO.VEL", 0644), 0);
    ASSERT_EQ(mkdir("DIR.VEL", 0755), 0);
    ASSERT_EQ(symlink("/dev/null", "NULL.VEL"), 0);
    for (const char* name : {"FIFO.VEL", "DIR.VEL", "NULL.VEL"}) {
        EXPECT_EQ(OpenResult(name, 0x20), -39) << name;
        EXPECT_EQ(OpenResult(name, 0x00), -39) << name;
    }
    Put("OK.VEL", "x");
    EXPECT_EQ(OpenResult("OK.VEL", 0x20), 0);
}

// The program's own creations, replacements and removals keep the listing of
// a settled directory current. Within the carry period the listing answers
// as the program left it (a change by another program hidden behind a
// directory time set back stays unseen); after it the directory is read
// again.
TEST_F(IoTest, OwnChangesKeepAListingCurrent) {
    ASSERT_EQ(mkdir("Old", 0755), 0);
    Put("Old/data.txt", "d");
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "Old", past, 0), 0);
    EXPECT_EQ(resolve("LOC::C:OLD\\DATA.TXT"), "Old/data.txt");

    K_HANDLE h = Open("OLD\\NEW.TXT", 0x302);
    EXPECT_EQ(K_CLOSE(h), 0);
    struct stat st;
    ASSERT_EQ(stat("Old", &st), 0);
    Put("Old/Late.txt", "l");
    const timespec back[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, "Old", back, 0), 0);
    EXPECT_EQ(resolve("LOC::C:OLD\\LATE.TXT"), "Old/LATE.TXT");
    EXPECT_EQ(resolve("LOC::C:OLD\\new.txt"), "Old/NEW.TXT");
    usleep(300000); // past the carry period
    EXPECT_EQ(resolve("LOC::C:OLD\\LATE.TXT"), "Old/Late.txt");

    h = Open("OLD\\W.TXT", K_SVREPLACE | K_UPDATE | K_WHOLE);
    EXPECT_EQ(K_WRITE(h, "w", 1), 0);
    EXPECT_EQ(K_CLOSE(h), 0);
    EXPECT_EQ(resolve("LOC::C:OLD\\w.txt"), "Old/W.TXT");
    char name[130] = "OLD\\NEW.TXT";
    EXPECT_EQ(K_DELETE(name), 0);
    EXPECT_EQ(resolve("LOC::C:OLD\\new.txt"), "Old/new.txt");
    h = Open("OLD\\W.TXT", K_SVREPLACE | K_UPDATE | K_WHOLE);
    EXPECT_EQ(K_DISCARD(h), 0);
    EXPECT_EQ(resolve("LOC::C:OLD\\w.txt"), "Old/w.txt");
    EXPECT_EQ(resolve("LOC::C:OLD\\late.TXT"), "Old/Late.txt");
}

// What the jobs of a batch over BAT\*.VEL tell the test, in memory the
// worker processes share with it.
constexpr int BATCHFILES = 400;
constexpr int LATEJOBS = 20; // the last jobs also look up names others made
struct BATCHLOG {
    unsigned long READS[BATCHFILES]; // whole directory reads in each job
    int MADE;                        // the objects made so far
    long long LATEAT; // when job 0 made "late.veo" as another program would, after its object
    int SIBLINGSEEN;  // late jobs that saw job 5's new object and job 7's removal
    int SIBLINGSDONE; // of jobs 5 and 7, those whose change is made
    int LATESEEN;     // late jobs that found "late.veo" a carry period after
    int WRONG;        // objects that did not resolve to themselves
};

long long NOWNS() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

std::string RESOLVED(const std::string& full) {
    char path[K_HPATHMAX] = {};
    return K_HRESOLVE(full.c_str(), path, sizeof path) == 0 ? std::string(path) : "#";
}

// Job i writes BAT\F<i>.VEO whole (a temporary file, then its rename) and
// counts the directory reads it took.
BATCHLOG* THELOG = nullptr; // the workers are forked: they share it

int OBJECTJOB(int index) {
    BATCHLOG* log = THELOG;
    unsigned long before = K_HDIRREADS;
    char name[130];
    std::snprintf(name, sizeof name, "BAT\\F%03d.VEO", index);
    K_HANDLE h = nullptr;
    if (K_OPEN(&h, name, K_SVREPLACE | K_UPDATE | K_WHOLE) == 0) {
        K_WRITE(h, "o", 1);
        K_CLOSE(h);
    }
    if (index == 7) {
        char source[130] = "BAT\\F003.VEL";
        K_DELETE(source);
    }
    log->READS[index] = K_HDIRREADS - before;
    if (index == 5 || index == 7)
        __atomic_add_fetch(&log->SIBLINGSDONE, 1, __ATOMIC_SEQ_CST);
    if (index == 0) { // after a listing is kept
        close(open("BAT/late.veo", O_WRONLY | O_CREAT, 0644));
        __atomic_store_n(&log->LATEAT, NOWNS(), __ATOMIC_SEQ_CST);
    }
    char host[16];
    std::snprintf(host, sizeof host, "BAT/F%03d.VEO", index);
    if (RESOLVED(std::string("LOC::C:") + name) != host)
        __atomic_add_fetch(&log->WRONG, 1, __ATOMIC_SEQ_CST);
    __atomic_add_fetch(&log->MADE, 1, __ATOMIC_SEQ_CST);
    if (index < BATCHFILES - LATEJOBS)
        return 0;
    // Once the jobs before have made their objects, their changes are seen
    // at once, with no wait for a carried listing to be read again. Any of
    // them may be the last to finish: jobs 5 and 7 are waited for by name.
    for (int i = 0;
         i < 20000 && (__atomic_load_n(&log->MADE, __ATOMIC_SEQ_CST) < BATCHFILES - LATEJOBS ||
                       __atomic_load_n(&log->SIBLINGSDONE, __ATOMIC_SEQ_CST) < 2);
         ++i)
        usleep(500);
    if (RESOLVED("LOC::C:BAT\\f005.veo") == "BAT/F005.VEO" &&
        RESOLVED("LOC::C:BAT\\f003.vel") == "BAT/f003.vel")
        __atomic_add_fetch(&log->SIBLINGSEEN, 1, __ATOMIC_SEQ_CST);
    // A carry period after "late.veo" came, it is found too.
    for (int i = 0; i < 400; ++i) {
        long long late = __atomic_load_n(&log->LATEAT, __ATOMIC_SEQ_CST);
        if (__atomic_load_n(&log->MADE, __ATOMIC_SEQ_CST) >= BATCHFILES - LATEJOBS && late != 0 &&
            NOWNS() > late + 300000000LL)
            break;
        usleep(10000);
    }
    if (RESOLVED("LOC::C:BAT\\LATE.VEO") == "BAT/late.veo")
        __atomic_add_fetch(&log->LATESEEN, 1, __ATOMIC_SEQ_CST);
    return 0;
}

// A job's data is its number in decimal and a zero byte.
int OBJECTJOBOF(const char* data, std::uint32_t) {
    return OBJECTJOB(std::atoi(data));
}

// A wild-card batch that writes an object file for each of its sources
// reads their directory a few times, not once for each new object: one at a
// time and side by side (where each worker takes its siblings' changes from
// the log they share), in a directory left alone for long and in one just
// changed. Every object resolves to itself, a worker finds a sibling's new
// object under its own name, and a file that another program makes while
// the batch runs is found within the carry period.
TEST_F(IoTest, BatchesReadTheirDirectoryAFewTimes) {
    struct Case {
        int workers;
        bool settled; // the directory was left alone before the batch
    };
    for (Case c : {Case{1, true}, Case{1, false}, Case{4, true}, Case{4, false}}) {
        SCOPED_TRACE(std::to_string(c.workers) + (c.settled ? " settled" : " just changed"));
        ASSERT_EQ(system("rm -rf BAT"), 0);
        ASSERT_EQ(mkdir("BAT", 0755), 0);
        for (int i = 0; i < BATCHFILES; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "BAT/F%03d.VEL", i);
            Put(name, "x");
        }
        const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, ".", past, 0), 0);
        if (c.settled) {
            ASSERT_EQ(utimensat(AT_FDCWD, "BAT", past, 0), 0);
        }
        void* map = mmap(nullptr, sizeof(BATCHLOG), PROT_READ | PROT_WRITE,
                         MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(map, MAP_FAILED);
        auto* log = new (map) BATCHLOG{};
        THELOG = log;
        std::vector<std::string> numbers;
        for (int i = 0; i < BATCHFILES; ++i)
            numbers.push_back(std::to_string(i));
        std::vector<K_JOB> jobs;
        for (const std::string& n : numbers)
            jobs.push_back(K_JOB{n.c_str(), static_cast<std::uint32_t>(n.size() + 1)});
        K_JOBSERVE(OBJECTJOBOF);
        K_HANDLE listing = Open("BAT\\*.VEL", 0x31); // the batch's list of files
        K_JOBSLIMIT(c.workers);
        int status = 0;
        if (c.workers == 1 || K_JOBSRUN(BATCHFILES, jobs.data(), &status) != 0)
            for (int i = 0; i < BATCHFILES; ++i)
                status |= OBJECTJOB(i);
        K_JOBSLIMIT(1);
        EXPECT_EQ(K_CLOSE(listing), 0);
        unsigned long reads = 0;
        for (unsigned long r : log->READS)
            reads += r;
        EXPECT_EQ(status, 0);
        EXPECT_EQ(log->MADE, BATCHFILES);
        EXPECT_EQ(log->WRONG, 0);
        EXPECT_LT(reads, static_cast<unsigned long>(BATCHFILES / 4));
        fprintf(stderr, "reads %lu\n", reads);
        EXPECT_EQ(log->SIBLINGSEEN, LATEJOBS);
        EXPECT_EQ(log->LATESEEN, LATEJOBS);
        for (int i = 0; i < BATCHFILES; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "BAT/F%03d.VEO", i);
            EXPECT_EQ(Get(name), "o") << name;
        }
        EXPECT_FALSE(Exists("BAT/F003.VEL"));
        munmap(map, sizeof(BATCHLOG));
    }
}

// A large kept listing finds names by their upper-case form, with the same
// rules as a small one, and follows the program's own changes.
TEST_F(IoTest, LargeListingsFindTheSameNames) {
    ASSERT_EQ(mkdir("Big", 0755), 0);
    for (int i = 0; i < 100; ++i)
        Put("Big/f" + std::to_string(1000 + i) + ".txt", "x");
    Put("Big/dUP.txt", "lower");
    Put("Big/Dup.txt", "upper");
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "Big", past, 0), 0);
    EXPECT_EQ(resolve("LOC::C:BIG\\F1050.TXT"), "Big/f1050.txt");
    EXPECT_EQ(resolve("LOC::C:BIG\\DUP.TXT"), "Big/Dup.txt");
    EXPECT_EQ(resolve("LOC::C:BIG\\dUP.txt"), "Big/dUP.txt");
    EXPECT_EQ(resolve("LOC::C:BIG\\F2000.TXT"), "Big/F2000.TXT");
    char name[130] = "BIG\\DUP.TXT";
    EXPECT_EQ(K_DELETE(name), 0); // removes Dup.txt, the one it resolves to
    EXPECT_EQ(Get("Big/dUP.txt"), "lower");
    EXPECT_EQ(resolve("LOC::C:BIG\\DUP.TXT"), "Big/dUP.txt");
    K_HANDLE h = Open("BIG\\F2000.TXT", 0x302);
    EXPECT_EQ(K_CLOSE(h), 0);
    EXPECT_EQ(resolve("LOC::C:BIG\\f2000.txt"), "Big/F2000.TXT");
}
