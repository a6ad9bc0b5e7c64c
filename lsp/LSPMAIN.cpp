// LSPMAIN: zirivez-ls, the language server, on standard input and output.
#include "K_ALLOC.h"
#include "K_HPROC.h"
#include "LSPCHECK.h"
#include "LSPCLI.h"
#include "LSPFRAME.h"
#include "LSPSERVER.h"
#include "TRANRUN.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
// The library's heap, as large as the translator's own.
constexpr std::size_t ARENA_BYTES = 8u << 20;
} // namespace

int main(int argc, char** argv) {
    void* arena = std::malloc(ARENA_BYTES);
    if (arena == nullptr)
        return 1;
    char* end = static_cast<char*>(arena) + ARENA_BYTES;
    K_AINIT(arena, end);
    LSPSETARENA(arena, end);
    if (argc > 1 && std::string(argv[1]) == "--check")
        return LSPCHECKMAIN(std::vector<std::string>(argv + 2, argv + argc), stdout, stderr);
    // The protocol's bytes pass as they are: no line-end translation.
    K_HBINARYSTDIO();
    LSPSERVER server([](const std::string& body) {
        std::string framed = LSPFRAMED(body);
        std::fwrite(framed.data(), 1, framed.size(), stdout);
        std::fflush(stdout);
    });
    LSPREADER reader(
        [](char* buffer, std::size_t length) { return std::fread(buffer, 1, length, stdin); });
    std::string body;
    int status = 1; // the client went away without "exit"
    while (!server.EXITED()) {
        int r = reader.NEXT(&body);
        if (r == 0)
            break;
        if (r < 0)
            server.BADFRAME(body);
        else
            server.HANDLE(body);
    }
    if (server.EXITED())
        status = server.EXITCODE;
    TRANCLOSESESSION();
    return status;
}
