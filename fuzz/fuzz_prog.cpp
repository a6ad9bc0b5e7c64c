// fuzz_prog: the whole program, from the input name on, over a scratch
// directory holding an arbitrary source T.VEL and an arbitrary include file
// A.INC. Input: T.VEL, A.INC, defines (one a line, at most 9) and an options
// byte (bit 0: -p; bit 1: name the input by the pattern *.VEL), separated by
// zero bytes. The console must say "translated ok" exactly when an object
// file remains, and a run must leave nothing open or allocated.
#include "FUZZSUPPORT.h"
#include "VEOBJ.h"
#include "support/VELTEST.h"

#include "K_GETCOM.h"
#include "K_IO.h"
#include "K_OBJECT.h"
#include "K_PRINTF.h"
#include "K_SEG.h"
#include "TRAN.h"

#include <sys/mman.h>
#include <unistd.h>

namespace {
constexpr std::size_t MOSTDEFINES = 9;
constexpr std::size_t DEFINEWIDTH = 60;

int CONSOLE = -1; // a memory file that takes the console's lines

// What MAIN sets up before the batch: the session, and a console to read.
void setup() {
    FUZZHEAP();
    FUZZCHECK(OPENSESSION() == SESSIONOPEN);
    CONSOLE = memfd_create("console", 0);
    FUZZCHECK(CONSOLE >= 0);
    K_SETCONSOLE(CONSOLE);
}

std::string console() {
    std::string out;
    off_t end = lseek(CONSOLE, 0, SEEK_END);
    out.resize(static_cast<std::size_t>(end));
    FUZZCHECK(pread(CONSOLE, out.data(), out.size(), 0) == static_cast<ssize_t>(out.size()));
    FUZZCHECK(ftruncate(CONSOLE, 0) == 0);
    return out;
}

// Command-line define texts: folded, each one word as K_GETFLG would give it.
std::vector<std::string> definetexts(const std::string& part) {
    std::vector<std::string> defines;
    for (std::string d : FUZZLINES(part, DEFINEWIDTH, MOSTDEFINES)) {
        d = d.substr(0, d.find_first_of(" \t"));
        K_SCONF(d.data());
        if (!d.empty())
            defines.push_back(d);
    }
    return defines;
}

void translate(const std::vector<std::string>& parts) {
    FUZZWRITE("T.VEL", parts[0]);
    FUZZWRITE("A.INC", parts.size() > 1 ? parts[1] : "");
    std::vector<std::string> texts = definetexts(parts.size() > 2 ? parts[2] : "");
    unsigned options =
        parts.size() > 3 && !parts[3].empty() ? static_cast<unsigned char>(parts[3][0]) : 0;
    std::vector<char*> defines;
    for (std::string& d : texts)
        defines.push_back(d.data());
    defines.push_back(nullptr);
    static char empty[] = "";
    std::string name = FUZZSCRATCH().DOS + "T";
    std::string pattern = FUZZSCRATCH().DOS + "*.VEL";

    DOPREP = options & 1;
    ANERRORSEEN = 0;
    TRANSLATEFILES(((options & 2) != 0 ? pattern : name).c_str(), empty, defines.data());
    std::string out = console();

    // The success line names the source in full; a message may quote source
    // text, so only a whole line of that form counts.
    bool ok = out.find("\n" + FUZZSCRATCH().DOS + "T.VEL translated ok\r\n") != std::string::npos;
    bool veo = FUZZEXISTS("T.VEO"), vea = FUZZEXISTS("T.VEA");
    FUZZCHECK(!(veo && vea));
    FUZZCHECK(ok == (veo || vea) && "the console and the object file disagree");
    FUZZCHECK(PINCLS == nullptr && "the include-file list was not released");
    if (ok) {
        std::string object = FUZZREAD(veo ? "T.VEO" : "T.VEA");
        FUZZCHECK(VEREADOBJECT("T.VEO", VEBYTES(object.begin(), object.end())).VALID &&
                  "vedump refuses the object file");
    }
    FUZZREMOVE("T.VEO");
    FUZZREMOVE("T.VEA");
    FUZZREMOVE("T.PRP");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = false;
    if (!ready) {
        setup();
        ready = true;
    }
    FUZZHEAPWHOLE();
    FUZZFILESMARK();
    translate(FUZZSPLIT(data, size, '\0', 4));
    FUZZHEAPWHOLE();
    FUZZFILESCLOSED();
    return 0;
}
