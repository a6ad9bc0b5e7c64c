// fuzz_lsp: the language server's message loop and documents. Input: parts
// separated by zero bytes; the first is the module's text (opened as
// MAIN.VEL), each later part is one event chosen by its first byte:
//   R body      a message body as it stands
//   F bytes     bytes through the framing, then each message they hold
//   C a b c d t an incremental change of lines a..c (characters b..d) to t
//   O text      BODY.INC opened with the text
//   H D K S a b hover, definition, completion, symbols at line a, character b
//   anything else: the whole text replaced
// Every message the server sends must be valid JSON with the protocol's
// shape, no check may end the way a panic ends the process, every check must
// get its session (a fuzzer whose checks all fail to set up fuzzes nothing),
// and afterwards nothing may stay open or allocated.
#include "FUZZSUPPORT.h"

#include "K_OVER.h"
#include "LSPCHECK.h"
#include "LSPFRAME.h"
#include "LSPSERVER.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {
constexpr std::size_t MOSTPARTS = 24;

std::string MESSAGE(const json& m) {
    return m.dump(-1, ' ', false, json::error_handler_t::replace);
}

void SENT(const std::string& body) {
    json m = json::parse(body, nullptr, false);
    FUZZCHECK(!m.is_discarded() && m.is_object() && m.value("jsonrpc", "") == "2.0");
    FUZZCHECK(m.contains("method") ||
              (m.contains("id") && (m.contains("result") || m.contains("error"))));
    if (m.value("method", "") == "textDocument/publishDiagnostics")
        for (const json& d : m["params"]["diagnostics"]) {
            FUZZCHECK(d["range"]["start"]["line"] <= d["range"]["end"]["line"]);
            FUZZCHECK(d.value("message", "").find("FATAL ERROR - FAILED") == std::string::npos);
        }
}

unsigned SMALL(const std::string& part, std::size_t at) {
    return at < part.size() ? static_cast<unsigned char>(part[at]) % 40 : 0;
}

void EVENT(LSPSERVER* server, const std::string& part, const std::string& uri, int id) {
    json doc = {{"uri", uri}};
    char kind = part.empty() ? 0 : part[0];
    std::string rest = part.empty() ? "" : part.substr(1);
    auto note = [&](const char* method, const json& params) {
        server->HANDLE(MESSAGE({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}));
    };
    auto request = [&](const char* method, const json& params) {
        server->HANDLE(
            MESSAGE({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}));
    };
    switch (kind) {
    case 'R':
        server->HANDLE(rest);
        break;
    case 'F': {
        LSPREADER reader(LSPBYTESOURCE(rest));
        std::string body;
        for (int r; (r = reader.NEXT(&body)) != 0;)
            r > 0 ? server->HANDLE(body) : server->BADFRAME(body);
        break;
    }
    case 'C':
        note("textDocument/didChange",
             {{"textDocument", doc},
              {"contentChanges",
               {{{"range",
                  {{"start", {{"line", SMALL(part, 1)}, {"character", SMALL(part, 2)}}},
                   {"end", {{"line", SMALL(part, 3)}, {"character", SMALL(part, 4)}}}}},
                 {"text", part.size() > 5 ? part.substr(5) : ""}}}}});
        break;
    case 'O':
        note("textDocument/didOpen", {{"textDocument",
                                       {{"uri", LSPURIOFPATH(FUZZSCRATCH().HOST + "/BODY.INC")},
                                        {"version", 1},
                                        {"text", rest}}}});
        break;
    case 'H':
    case 'D':
    case 'K':
    case 'S': {
        const char* method = kind == 'H'   ? "textDocument/hover"
                             : kind == 'D' ? "textDocument/definition"
                             : kind == 'K' ? "textDocument/completion"
                                           : "textDocument/documentSymbol";
        request(method, {{"textDocument", doc},
                         {"position", {{"line", SMALL(part, 1)}, {"character", SMALL(part, 2)}}}});
        break;
    }
    default:
        note("textDocument/didChange",
             {{"textDocument", doc}, {"contentChanges", {{{"text", part}}}}});
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FUZZHEAP();
    FUZZFILESMARK();
    std::vector<std::string> parts = FUZZSPLIT(data, size, '\0', MOSTPARTS);
    const std::string uri = LSPURIOFPATH(FUZZSCRATCH().HOST + "/MAIN.VEL");
    FUZZWRITE("BODY.INC", "#define TWO 2\r\nPROC inc:\r\nENDP\r\n");
    {
        LSPSERVER server(SENT);
        server.HANDLE(MESSAGE(
            {{"jsonrpc", "2.0"},
             {"id", 0},
             {"method", "initialize"},
             {"params", {{"initializationOptions", {{"includePath", FUZZSCRATCH().DOS}}}}}}));
        server.HANDLE(MESSAGE(
            {{"jsonrpc", "2.0"},
             {"method", "textDocument/didOpen"},
             {"params", {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", parts[0]}}}}}}));
        for (std::size_t i = 1; i < parts.size(); ++i)
            EVENT(&server, parts[i], uri, static_cast<int>(i));
        server.HANDLE(MESSAGE({{"jsonrpc", "2.0"}, {"id", 99}, {"method", "shutdown"}}));
        server.HANDLE(MESSAGE({{"jsonrpc", "2.0"}, {"method", "exit"}}));
    }
    K_OVCLEAR();
    FUZZFILESCLOSED();
    FUZZHEAPWHOLE();
    return 0;
}
