// FUZZSUPPORT: heap, input cutting and scratch files for the fuzz targets.
#include "FUZZSUPPORT.h"

#include "K_ALLOC.h"
#include "support/VELTEST.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {
constexpr std::size_t ARENA = 4u << 20;
std::size_t WHOLE = 0; // the largest block the fresh heap gives

} // namespace

void FUZZFAIL(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

void FUZZHEAP() {
    static bool ready = false;
    if (ready)
        return;
    // Static, because the library keeps working inside this memory after the call returns; the
    // vector is never resized, so the two pointers handed over stay valid.
    static std::vector<unsigned char> arena(ARENA);
    K_AINIT(arena.data(), arena.data() + arena.size());
    ready = true;
}

void FUZZHEAPWHOLE() {
    if (WHOLE == 0) {
        // The first call only measures, so it must come before a run holds any block; a later call
        // compares with this size.
        WHOLE = LargestFreeBlock(4 * ARENA);
        return;
    }
    // One request for the full size fails even when enough bytes are free but lie in separate
    // pieces.
    void* p = K_ALLOC(WHOLE);
    // The string literal is always true and only adds its text to the message FUZZCHECK prints.
    FUZZCHECK(p != nullptr && "a heap block is lost");
    K_FREE(p);
}

std::vector<std::string> FUZZSPLIT(const std::uint8_t* data, std::size_t size, char sep,
                                   std::size_t most) {
    // Starting with one part means empty input still yields one empty string, so a caller may read
    // parts[0].
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < size; ++i) {
        char c = static_cast<char>(data[i]);
        // With `most` 2 and separator ';', "a;b;c" gives "a" and "b;c".
        if (c == sep && parts.size() < most)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

std::vector<std::string> FUZZLINES(const std::string& text, std::size_t width, std::size_t most) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (lines.size() < most && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Without a zero byte find returns npos, and substr then keeps the whole line.
        line = line.substr(0, line.find('\0'));
        if (line.size() > width)
            line.resize(width);
        lines.push_back(line);
    }
    return lines;
}

const FUZZDIR& FUZZSCRATCH() {
    static FUZZDIR dir = [] {
        char tmpl[] = "/tmp/zvfXXXXXX";
        FUZZDIR d;
        // mkdtemp replaces the X's in place, so the template is a writable array and is copied
        // only afterwards.
        if (mkdtemp(tmpl) == nullptr)
            FUZZFAIL("no scratch directory");
        d.HOST = tmpl;
        d.DOS = "LOC::C:";
        for (char c : d.HOST)
            d.DOS +=
                c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        d.DOS += '\\';
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(FUZZSCRATCH().HOST, ignored);
        });
        return d;
    }();
    return dir;
}

void FUZZWRITE(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the return.
    std::ofstream(FUZZSCRATCH().HOST + "/" + name, std::ios::binary) << bytes;
}

bool FUZZEXISTS(const std::string& name) {
    return access((FUZZSCRATCH().HOST + "/" + name).c_str(), F_OK) == 0;
}

std::string FUZZREAD(const std::string& name) {
    std::ifstream in(FUZZSCRATCH().HOST + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    // A file that cannot be opened reads as an empty string, just like an empty file; FUZZEXISTS
    // tells them apart.
    return s.str();
}

void FUZZREMOVE(const std::string& name) {
    unlink((FUZZSCRATCH().HOST + "/" + name).c_str());
}

namespace {
int LOWESTFD = -1; // the lowest free descriptor when the run began
int lowestfree() {
    // POSIX open returns the lowest unused descriptor, so opening and closing at once reveals it:
    // 3 normally, 4 if a run left 3 open.
    int fd = open("/dev/null", O_RDONLY);
    close(fd);
    return fd;
}
} // namespace

void FUZZFILESMARK() {
    LOWESTFD = lowestfree();
}

void FUZZFILESCLOSED() {
    FUZZCHECK(lowestfree() == LOWESTFD && "a file was left open");
}
