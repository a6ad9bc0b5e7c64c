// LSPMAIN: zirivez-ls, the language server, on standard input and output.
#include "K_ALLOC.h"
#include "LSPCHECK.h"
#include "LSPFRAME.h"
#include "LSPSERVER.h"

#include <cstdio>
#include <cstdlib>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {
// The library's heap, as large as the translator's own.
constexpr std::size_t ARENA_BYTES = 8u << 20;
} // namespace

int main() {
#ifdef _WIN32
    // The protocol's bytes pass as they are: no line-end translation.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    void* arena = std::malloc(ARENA_BYTES);
    if (arena == nullptr)
        return 1;
    char* end = static_cast<char*>(arena) + ARENA_BYTES;
    K_AINIT(arena, end);
    LSPSETARENA(arena, end);
    LSPSERVER server([](const std::string& body) {
        std::string framed = LSPFRAMED(body);
        std::fwrite(framed.data(), 1, framed.size(), stdout);
        std::fflush(stdout);
    });
    LSPREADER reader(
        [](char* buffer, std::size_t length) { return std::fread(buffer, 1, length, stdin); });
    std::string body;
    while (!server.EXITED()) {
        int r = reader.NEXT(&body);
        if (r == 0)
            return 1; // the client went away without "exit"
        if (r < 0)
            server.BADFRAME(body);
        else
            server.HANDLE(body);
    }
    return server.EXITCODE;
}
