// K_C: the start-up in a web page or under node. The page has made the
// in-memory files and the working directory before it calls main; one
// translation is one instance, so the start-up runs once per translation.
#include "K_CP850.h"
#include "K_GETCOM.h"
#include "K_HPROC.h"
#include "K_MAIN.h"
#include "K_START.h"

#include <emscripten/emscripten.h>

namespace {
// A batch runs its files one after another: one worker, nothing forks.
int processors() {
    return 1;
}
} // namespace

// The Unicode character of each code page 850 byte, for the page that encodes
// typed text: the library's own table, asked for from the page's script.
extern "C" EMSCRIPTEN_KEEPALIVE unsigned K_HCP850CHAR(unsigned byte) {
    return K_CP850UNICODE(static_cast<unsigned char>(byte));
}

int main(int argc, char** argv) {
    K_HBINARYSTDIO();
    K_STARTUP(processors);
    K_SETARGS(argc, argv);
    MAIN();
}
