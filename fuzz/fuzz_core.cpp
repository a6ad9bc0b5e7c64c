// fuzz_core: the translator core on arbitrary text. The first byte chooses:
// odd, a calculator expression through method 1 in modes 0 and 2; even, a
// module of lines through method 2 in modes 2 and 0. Both modes must agree on
// the result and the error position; an object file remains exactly when
// mode 0 succeeds; every run gives back all its heap. (A module that begins
// with APP is an application only in mode 0, so there the modes may differ.)
#include "FUZZSUPPORT.h"
#include "VEOBJ.h"
#include "support/VELTEST.h"

#include <cstring>

namespace {
constexpr std::size_t LINEWIDTH = 256; // the driver delivers at most 256 characters a line
constexpr std::size_t MOSTLINES = 4000;

// The calculator's owner: method 4 knows the name K (2.5) and no other.
int CALCNAME(void*, K_ARG value, K_ARG, K_ARG) {
    auto* v = K_FROMARG<decltype(T->TOKEN.VALUE)*>(value);
    if (std::strcmp(reinterpret_cast<const char*>(v->STRING), "K") != 0)
        return 1;
    v->DOUBLEVAL = 2.5;
    return 0;
}
// Method 5: the calculator has no lines. The core asks for one when a
// look-ahead passes the end of the text (MIN(N( does); an owner without
// method 5 would end in a panic there.
int CALCNOLINE(void*, K_ARG, K_ARG, K_ARG) {
    return -36;
}
const K_METHOD CALCSLOTS[] = {CALCNAME, CALCNOLINE};
const K_CLASS CALCOWNER = {1, &C_VELT,  sizeof(VELTESTOBJECT), VMCALCNAME, K_SIGNATURE, 2,
                           0, CALCSLOTS};

struct EXPRUN {
    int RESULT;
    unsigned OFFSET;
};

EXPRUN expression(const std::string& text, int mode) {
    VELTESTOWNER owner({});
    static_cast<VELTESTOBJECT*>(owner.Object())->OBJ.TRLT.PC = &CALCOWNER;
    OT_EXPARGS args{mode, text.c_str(), 0, nullptr};
    EXPRUN run{K_SEND(owner.Object(), VMEXPRESSION, &args), args.OFFSET};
    if (mode == 0 && run.RESULT == 0) {
        FUZZCHECK(args.QCODE != nullptr);
        FUZZCHECK(K_ALEN(args.QCODE) >= run.OFFSET);
        K_FREE(args.QCODE);
    }
    return run;
}

void checkexpression(const std::string& text) {
    EXPRUN zero = expression(text, 0);
    FUZZHEAPWHOLE();
    EXPRUN two = expression(text, 2);
    FUZZHEAPWHOLE();
    FUZZCHECK(zero.RESULT == two.RESULT);
    if (zero.RESULT != 0)
        FUZZCHECK(zero.OFFSET == two.OFFSET);
}

const TESTDIR& scratch() {
    static TESTDIR dir;
    return dir;
}

void checkmodule(const std::vector<std::string>& lines) {
    const TESTDIR& dir = scratch();
    MODULERUN two = TranslateModuleIn(dir, lines, 2);
    FUZZHEAPWHOLE();
    FUZZCHECK(!two.FILEEXISTS && "mode 2 wrote an object file");
    MODULERUN zero = TranslateModuleIn(dir, lines, 0);
    FUZZHEAPWHOLE();
    FUZZCHECK(two.APPCALLS == 0);
    if (zero.APPCALLS == 0) { // the application section is read in mode 0 only
        FUZZCHECK(zero.RESULT == two.RESULT);
        FUZZCHECK(zero.LINE == two.LINE);
        FUZZCHECK(zero.OFFSET == two.OFFSET);
    }
    FUZZCHECK(zero.FILEEXISTS == (zero.RESULT == 0));
    if (zero.FILEEXISTS)
        FUZZCHECK(VEREADOBJECT("TEST.VEO", zero.OBJECT).VALID && "vedump refuses the object file");
    std::remove((dir.Path() + "/TEST.VEO").c_str());
    std::remove((dir.Path() + "/TEST.VEA").c_str());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    EnsureHeap();
    FUZZHEAPWHOLE();
    if (size == 0)
        return 0;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) != 0)
        checkexpression(text.substr(0, text.find('\0')));
    else
        checkmodule(FUZZLINES(text, LINEWIDTH, MOSTLINES));
    return 0;
}
