// fuzz_prep: the preprocessor on an arbitrary main file, two arbitrary
// include files (one beside it, one on the include path) and arbitrary
// command-line defines. Input: main, A.INC, INC/B.INC, defines (one a line,
// at most 9) and an options byte, separated by zero bytes. Every line must
// fit its buffer, and nothing stay open or allocated, also when the reading
// is cut short. (A read that never returns is the fuzzer's timeout.)
// An error function that always answers "go on" lets a file that includes
// itself a few times cost 3^16 include attempts; this one answers "stop"
// once an input has had MOSTERRORS messages, as a patient user would.
#include "FUZZSUPPORT.h"

#include "K_PREP.h"

#include <array>
#include <cstring>
#include <sys/stat.h>

namespace {
constexpr int DLEN = 256;             // the driver's line buffer
constexpr unsigned MOSTREADS = 20000; // lines read before a run is cut short
constexpr std::size_t MOSTDEFINES = 9;
constexpr unsigned MOSTERRORS = 64; // messages of one input before the answer is "stop"

int ANSWER = 0;      // 1: the error function answers with the flag, as the driver does
unsigned ERRORS = 0; // messages of this input so far

int errfn(int flag, const char* mess, int, const char* fname) {
    FUZZCHECK(mess != nullptr && fname != nullptr);
    FUZZCHECK(std::strlen(fname) < 130);
    if (++ERRORS > MOSTERRORS)
        return 1;
    return ANSWER != 0 ? flag : 0;
}

void preprocess(const std::vector<std::string>& parts) {
    const FUZZDIR& dir = FUZZSCRATCH();
    FUZZWRITE("MAIN.VEL", parts[0]);
    FUZZWRITE("A.INC", parts.size() > 1 ? parts[1] : "");
    FUZZWRITE("INC/B.INC", parts.size() > 2 ? parts[2] : "");
    std::vector<std::string> defines =
        FUZZLINES(parts.size() > 3 ? parts[3] : "", 127, MOSTDEFINES);
    unsigned options =
        parts.size() > 4 && !parts[4].empty() ? static_cast<unsigned char>(parts[4][0]) : 5;
    ANSWER = (options >> 3) & 1;
    ERRORS = 0;

    PPTAB* pt = nullptr;
    std::string path = dir.DOS + "INC\\";
    int r = K_PPOPEN(&pt, (dir.DOS + "MAIN.VEL").c_str(), path.c_str(), options & 1,
                     (options >> 1) & 1, errfn);
    if (r != 0) {
        FUZZCHECK(r < 0 && pt == nullptr);
        return;
    }
    const bool velstrings = (options >> 2) & 1;
    K_PPVEL(pt, velstrings);
    for (const std::string& d : defines)
        FUZZCHECK(K_PPINS(pt, d.c_str()) == 0);
    std::array<char, DLEN + 1> buf;
    unsigned reads = 0;
    for (;;) {
        buf.fill('\x7f');
        r = K_PPREAD(pt, buf.data(), DLEN);
        if (r < 0)
            break;
        FUZZCHECK(r < DLEN && buf[static_cast<std::size_t>(r)] == 0);
        // Under C string rules a numeric escape may write any byte into the
        // line, zero included; under VEL rules no zero can appear.
        FUZZCHECK(!velstrings || std::strlen(buf.data()) == static_cast<std::size_t>(r));
        std::array<char, 130> name{};
        std::uint16_t line = 0;
        K_PPINFO(pt, name.data(), &line);
        FUZZCHECK(std::memchr(name.data(), 0, name.size()) != nullptr);
        if (++reads == MOSTREADS) { // includes nested 16 deep may multiply lines past any use
            r = -1;
            break;
        }
    }
    if (r != -36)
        K_PPCLOSE(pt);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FUZZHEAP();
    static bool ready = false;
    if (!ready) {
        mkdir((FUZZSCRATCH().HOST + "/INC").c_str(), 0777);
        ready = true;
    }
    FUZZHEAPWHOLE();
    FUZZFILESMARK();
    preprocess(FUZZSPLIT(data, size, '\0', 5));
    FUZZHEAPWHOLE();
    FUZZFILESCLOSED();
    return 0;
}
