// LSPSERVER: the protocol's requests and notifications, the open documents
// and the diagnostics published for them and for the files they include.
#include "LSPSERVER.h"

#include "K_CP850.h"
#include "K_CTYPE.h"
#include "K_OVER.h"
#include "LSPFEAT.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

using nlohmann::json;

namespace {

// The first five codes are JSON-RPC's own, the last two come from the language server protocol.
// They go out unchanged in the answers that FAIL sends, so the numbers are fixed by the protocols.
enum : int {
    PARSEERROR = -32700,
    INVALIDREQUEST = -32600,
    METHODNOTFOUND = -32601,
    INVALIDPARAMS = -32602,
    INTERNALERROR = -32603,
    NOTINITIALIZED = -32002,
    REQUESTFAILED = -32803,
};

// Sent as they stand: the severities in PUBLISH's diagnostics, the log types in window/logMessage.
// RENAME also uses LOGWARNING for window/showMessage, which shares the same scale.
enum : int { SEVERITYERROR = 1, SEVERITYWARNING = 2 };
enum : int { LOGERROR = 1, LOGWARNING = 2, LOGINFO = 3, LOGLOG = 4 };

// What a handler throws for parameters it cannot use.
struct BADPARAMS {
    std::string WHY;
};
// What a handler throws for a request it refuses to carry out.
struct REFUSED {
    std::string WHY;
};

// Gives a reference into `object`, so the caller must keep that object alive while it uses the
// result. Anything that is not an object, null params included, counts as lacking the field.
// HANDLE turns the throw into an "Invalid params" answer, or into a log line for a notification.
const json& FIELD(const json& object, const char* name) {
    if (!object.is_object() || !object.contains(name))
        throw BADPARAMS{std::string("missing ") + name};
    return object.at(name);
}

std::string STRINGFIELD(const json& object, const char* name) {
    const json& v = FIELD(object, name);
    if (!v.is_string())
        throw BADPARAMS{std::string(name) + " is not a string"};
    return v.get<std::string>();
}

// A line or character of a position: an unsigned integer of at most
// 2^31 - 1, as the protocol has them; how far past the text it lies is for
// the reader of the position to clamp.
unsigned NUMBERFIELD(const json& object, const char* name) {
    // The value is read as a signed 64-bit number, so an unsigned one from 2^63 up turns negative
    // and is refused by the first comparison. 2147483647 passes and 2147483648 does not; 3.0 is
    // refused as well, being no integer in JSON terms here.
    const json& v = FIELD(object, name);
    if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > 0x7FFFFFFF)
        throw BADPARAMS{std::string(name) + " is not a position number"};
    return static_cast<unsigned>(v.get<long long>());
}

// Nesting a message may have (the message itself counts one): a deeper one
// is refused while it is parsed, before any of it is copied or destroyed.
constexpr int MAXNESTING = 256;
struct TOODEEP {};

// The message `body` parsed; throws TOODEEP at nesting deeper than MAXNESTING.
json PARSEMESSAGE(const std::string& body) {
    // The parser gives the outermost object or array depth 0, so 256 nested levels run from depth
    // 0 to 255 and pass; the 257th arrives with depth 256 and throws.
    return json::parse(body, [](int depth, json::parse_event_t event, json&) {
        if ((event == json::parse_event_t::object_start ||
             event == json::parse_event_t::array_start) &&
            depth >= MAXNESTING)
            throw TOODEEP{};
        // True keeps the parsed value; false would drop it from the result without any error.
        return true;
    });
}

// An empty name equals nothing, not even another empty one: documents without a file, which all
// have an empty FULL, must not be taken for each other. The lengths must agree in addition to what
// LSPSAMENAME compares.
bool SAMEFULL(const std::string& a, const std::string& b) {
    return !a.empty() && LSPSAMENAME(a, b) && a.size() == b.size();
}

// Only the path's side is raised to upper case, so `ext` has to be given in capitals: ".VEL"
// matches "main.vel", while ".vel" would match no name at all.
bool HASEXTENSION(const std::string& path, const char* ext) {
    std::size_t n = std::char_traits<char>::length(ext);
    if (path.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (K_TOUPPER(static_cast<unsigned char>(path[path.size() - n + i])) != ext[i])
            return false;
    return true;
}

// The digit's value from 0 to 15, or -1 for a character that is no hex digit, which LSPPATHOFURI
// takes as a sign to leave the percent sign as it is.
int HEXVALUE(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Serves only to compare names without regard to case, byte by byte through K_TOUPPER; the result
// is never used as a name itself.
std::string UPPERED(const std::string& s) {
    std::string u = s;
    for (char& c : u)
        c = static_cast<char>(K_TOUPPER(static_cast<unsigned char>(c)));
    return u;
}

} // namespace

std::string LSPPATHOFURI(const std::string& uri) {
    if (uri.compare(0, 7, "file://") != 0)
        return "";
    std::size_t slash = uri.find('/', 7);
    if (slash == std::string::npos)
        return "";
    std::string path;
    for (std::size_t i = slash; i < uri.size(); ++i) {
        int hi, lo;
        // An escape counts only when two hex digits follow; otherwise the percent sign is copied
        // as text and the next characters are read on their own. "%20" gives hi = 2 and lo = 0,
        // hence byte 32. The test `i + 2 < uri.size()` comes first so that nothing past the end is
        // read.
        if (uri[i] == '%' && i + 2 < uri.size() && (hi = HEXVALUE(uri[i + 1])) >= 0 &&
            (lo = HEXVALUE(uri[i + 2])) >= 0) {
            path += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            path += uri[i];
        }
    }
    // A drive letter: "/C:/x" is the path "C:/x".
    if (path.size() >= 3 && path[0] == '/' && path[2] == ':' && K_ISALPHA(path[1]))
        path.erase(0, 1);
    return path;
}

std::string LSPURIOFPATH(const std::string& path) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string uri = path.empty() || path[0] != '/' ? "file:///" : "file://";
    // Read as unsigned bytes, so that a byte of 128 or more gives a valid index into HEX: 0xC3
    // becomes "%C3". A UTF-8 character is thus escaped byte by byte.
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("-._~/:", c) != nullptr)
            uri += static_cast<char>(c == '\\' ? '/' : c);
        else if (c == '\\')
            uri += '/';
        else
            uri += std::string("%") + HEX[c >> 4] + HEX[c & 15];
    }
    return uri;
}

// Turns a full name with backslashes into a path of the running system, one part at a time. Each
// part is looked up in the directory found so far, so a wrong case high up in the name is already
// corrected when the parts below it are searched.
std::string LSPPATHOFFULL(const std::string& full) {
    namespace fs = std::filesystem;
    std::string rest = full;
    // A prefix of three characters and "::" is cut off before the drive is looked for, since the
    // drive test expects its colon at index 1.
    if (rest.size() > 5 && rest.compare(3, 2, "::") == 0)
        rest.erase(0, 5);
    std::string drive;
    if (rest.size() >= 2 && rest[1] == ':') {
        drive = rest.substr(0, 2);
        rest.erase(0, 2);
    }
    bool windows = fs::path::preferred_separator == '\\';
    // A rooted name keeps its drive only on Windows; elsewhere it starts at "/". Without a leading
    // backslash the path starts empty and is searched from the current directory.
    std::string path = !rest.empty() && rest[0] == '\\' ? (windows ? drive + "/" : "/") : "";
    // A rooted path already holds its first slash, so the scan begins behind the backslash that
    // stood for it.
    std::size_t at = path.empty() ? 0 : 1;
    // `at` may equal the size, where substr gives an empty part that is skipped; the step to end +
    // 1 then ends the loop. Outside Windows "C:\SRC\A.VEL" loses "C:", starts as "/" and takes the
    // parts "SRC" and "A.VEL".
    while (at <= rest.size()) {
        std::size_t end = rest.find('\\', at);
        if (end == std::string::npos)
            end = rest.size();
        std::string part = rest.substr(at, end - at);
        at = end + 1;
        if (part.empty())
            continue;
        std::string dir = path.empty() ? "." : path;
        std::string found;
        std::error_code ec;
        // A part that exists as written is taken at once, without reading the directory. Errors
        // land in `ec` instead of being thrown, so an unreadable directory simply yields no
        // candidates.
        if (!fs::exists(fs::path(dir) / part, ec)) {
            // Found whatever its case: the first entry in byte order.
            std::vector<std::string> names;
            for (fs::directory_iterator it(dir, ec), stop; !ec && it != stop; it.increment(ec))
                names.push_back(it->path().filename().string());
            // Directory order differs between systems; sorting makes the choice among names that
            // differ only in case repeatable. For "A.VEL", an entry "A.vel" wins over "a.vel".
            std::sort(names.begin(), names.end());
            for (const std::string& n : names)
                if (UPPERED(n) == UPPERED(part)) {
                    found = n;
                    break;
                }
        }
        // A part found nowhere stays as written, so a file that does not exist still gets a path,
        // and from it a URI.
        part = found.empty() ? part : found;
        path += (path.empty() || path.back() == '/' ? "" : "/") + part;
    }
    return path;
}

void LSPSERVER::RESPOND(const json& id, const json& result) {
    // The replace handler puts a substitution character where a string is not valid UTF-8; with
    // the default handler dump would throw instead and no answer would go out. FAIL and NOTIFY
    // dump the same way.
    SEND(json{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}}.dump(
        -1, ' ', false, json::error_handler_t::replace));
}

void LSPSERVER::FAIL(const json& id, int code, const std::string& message) {
    SEND(json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}}
             .dump(-1, ' ', false, json::error_handler_t::replace));
}

void LSPSERVER::NOTIFY(const std::string& method, const json& params) {
    SEND(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}.dump(
        -1, ' ', false, json::error_handler_t::replace));
}

void LSPSERVER::LOG(int type, const std::string& text) {
    NOTIFY("window/logMessage", {{"type", type}, {"message", text}});
}

// The id is null because no message could be read that would have carried one.
void LSPSERVER::BADFRAME(const std::string& why) {
    FAIL(nullptr, PARSEERROR, "Parse error: " + why);
}

// Takes one message through parsing, the checks of its shape and its handler. The checks run from
// the outside in, so that each error answer can carry the id as soon as a usable one is known.
// Exceptions of the kinds caught here end here: requests get an error answer, notifications at
// most a log line.
void LSPSERVER::HANDLE(const std::string& body) {
    json msg;
    try {
        msg = PARSEMESSAGE(body);
    } catch (const json::exception& e) {
        FAIL(nullptr, PARSEERROR, std::string("Parse error: ") + e.what());
        return;
    } catch (const TOODEEP&) {
        FAIL(nullptr, INVALIDREQUEST,
             "Invalid Request: nested deeper than " + std::to_string(MAXNESTING) + " levels");
        return;
    }
    // A missing id and an explicit null both give null here. They part again at `request`, which
    // asks whether the key is present, so a message with "id": null is handled and answered as a
    // request.
    json id = msg.is_object() && msg.contains("id") ? msg["id"] : json(nullptr);
    if (!id.is_null() && !id.is_string() && !id.is_number_integer())
        return FAIL(nullptr, INVALIDREQUEST,
                    "Invalid Request: the id is neither number nor string");
    if (!msg.is_object() || (!msg.contains("method") && !msg.contains("id")))
        return FAIL(id, INVALIDREQUEST, "Invalid Request");
    if (!msg.contains("method"))
        return; // a response: the server asks nothing
    if (!msg["method"].is_string())
        return FAIL(id, INVALIDREQUEST, "Invalid Request: the method is not a string");
    std::string method = msg["method"].get<std::string>();
    static const json none = nullptr;
    // Both branches are lvalues, so the reference binds to the message itself or to the static
    // null and nothing is copied. Handlers see null when params is missing, and FIELD reports that
    // as a missing field.
    const json& params = msg.contains("params") ? msg["params"] : none;
    bool request = msg.contains("id");
    try {
        if (request)
            REQUEST(id, method, params);
        else
            NOTIFICATION(method, params);
    } catch (const REFUSED& refused) {
        // A notification has no answer to carry the refusal, so it is dropped.
        if (request)
            FAIL(id, REQUESTFAILED, refused.WHY);
    } catch (const BADPARAMS& bad) {
        if (request)
            FAIL(id, INVALIDPARAMS, "Invalid params: " + bad.WHY);
        else
            LOG(LOGWARNING, method + ": invalid params: " + bad.WHY);
    } catch (const json::exception& e) {
        // Handlers also read JSON with the library's own accessors, which throw on a wrong type.
        // An "includeDeclaration" that is a string makes value() throw in REFERENCES and ends up
        // here as invalid params.
        if (request)
            FAIL(id, INVALIDPARAMS, std::string("Invalid params: ") + e.what());
        else
            LOG(LOGWARNING, method + ": invalid params: " + e.what());
    }
}

// Every method the server knows: its name, whether it is a request
// (answered) or a notification, the capability it adds to the initialize
// answer (null: none) and its handler. A request's handler gives its
// result; a notification's gives nothing back.
struct LSPSERVER::METHOD {
    const char* NAME;
    bool REQUEST;
    const char* CAPABILITY; // "" for none
    // Called by INITIALIZE while it builds its answer, and only for rows whose CAPABILITY is not
    // empty.
    json (*VALUE)();        // the capability's value
    // All handlers share this signature so that one table can hold them; NOTIFICATION drops the
    // value returned.
    json (LSPSERVER::*HANDLER)(const json& params);
};

namespace {
json TRUEVALUE() {
    return true;
}
json SYNCVALUE() {
    // Change kind 2 asks the client for incremental edits, which CHANGE applies one by one. Saves
    // are to come without their text, though SAVE takes it when a client sends it all the same.
    return {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}};
}
// " and < open an include name, the one place whose words are not typed
// letter by letter from the language's own.
json COMPLETIONVALUE() {
    return {{"resolveProvider", true}, {"triggerCharacters", {"\"", "<"}}};
}
json SIGNATUREVALUE() {
    return {{"triggerCharacters", {"(", ","}}, {"retriggerCharacters", {")"}}};
}
json RENAMEVALUE() {
    // This flag is what makes textDocument/prepareRename known to clients; its own row in METHODS
    // names no capability.
    return {{"prepareProvider", true}};
}
json SEMANTICVALUE() {
    // Clients decode token types and modifiers by their place in these two lists, so their order
    // must agree with the TYPE and MODIFIERS numbers that SEMANTICDATA sends.
    return {
        {"legend", {{"tokenTypes", LSPSEMANTICTYPES}, {"tokenModifiers", LSPSEMANTICMODIFIERS}}},
        {"full", true},
        {"range", true}};
}
json CODEACTIONVALUE() {
    return {{"codeActionKinds", {"quickfix"}}};
}
json NOVALUE() {
    return nullptr;
}
} // namespace

// The one place where a method is made known: dispatch and the initialize answer both read it.
// Rows with an empty capability are announced by another row's value or need no announcement;
// didOpen's textDocumentSync, for instance, covers change, save and close too.
const LSPSERVER::METHOD LSPSERVER::METHODS[] = {
    {"initialize", true, "", NOVALUE, &LSPSERVER::INITIALIZE},
    {"shutdown", true, "", NOVALUE, &LSPSERVER::SHUTDOWNREQUEST},
    {"textDocument/hover", true, "hoverProvider", TRUEVALUE, &LSPSERVER::HOVER},
    {"textDocument/definition", true, "definitionProvider", TRUEVALUE, &LSPSERVER::DEFINITION},
    {"textDocument/completion", true, "completionProvider", COMPLETIONVALUE,
     &LSPSERVER::COMPLETION},
    {"textDocument/documentSymbol", true, "documentSymbolProvider", TRUEVALUE, &LSPSERVER::SYMBOLS},
    {"textDocument/references", true, "referencesProvider", TRUEVALUE, &LSPSERVER::REFERENCES},
    {"textDocument/documentHighlight", true, "documentHighlightProvider", TRUEVALUE,
     &LSPSERVER::HIGHLIGHT},
    {"textDocument/prepareRename", true, "", NOVALUE, &LSPSERVER::PREPARERENAME},
    {"textDocument/rename", true, "renameProvider", RENAMEVALUE, &LSPSERVER::RENAME},
    {"textDocument/foldingRange", true, "foldingRangeProvider", TRUEVALUE, &LSPSERVER::FOLDING},
    {"textDocument/semanticTokens/full", true, "semanticTokensProvider", SEMANTICVALUE,
     &LSPSERVER::SEMANTICFULL},
    {"textDocument/semanticTokens/range", true, "", NOVALUE, &LSPSERVER::SEMANTICRANGE},
    {"textDocument/codeAction", true, "codeActionProvider", CODEACTIONVALUE,
     &LSPSERVER::CODEACTION},
    {"workspace/symbol", true, "workspaceSymbolProvider", TRUEVALUE, &LSPSERVER::WORKSPACESYMBOLS},
    {"completionItem/resolve", true, "", NOVALUE, &LSPSERVER::RESOLVE},
    {"textDocument/signatureHelp", true, "signatureHelpProvider", SIGNATUREVALUE,
     &LSPSERVER::SIGNATUREHELP},
    {"exit", false, "", NOVALUE, &LSPSERVER::EXIT},
    {"initialized", false, "", NOVALUE, &LSPSERVER::IGNORED},
    {"textDocument/didOpen", false, "textDocumentSync", SYNCVALUE, &LSPSERVER::OPEN},
    {"textDocument/didChange", false, "", NOVALUE, &LSPSERVER::CHANGE},
    {"textDocument/didSave", false, "", NOVALUE, &LSPSERVER::SAVE},
    {"textDocument/didClose", false, "", NOVALUE, &LSPSERVER::CLOSE},
    {"workspace/didChangeConfiguration", false, "", NOVALUE, &LSPSERVER::CONFIGURATION},
};

// Names match exactly, case included. The pointer refers to the static table and stays valid; null
// means the name is unknown.
const LSPSERVER::METHOD* LSPSERVER::METHODNAMED(const std::string& name) {
    for (const METHOD& m : METHODS)
        if (name == m.NAME)
            return &m;
    return nullptr;
}

// The order of the tests decides the error. After shutdown everything is refused; then an unknown
// name, or a notification's name sent with an id, is "not found" even before initialize; only a
// known request can be told that the server is not initialized.
void LSPSERVER::REQUEST(const json& id, const std::string& method, const json& params) {
    if (SHUTDOWN)
        return FAIL(id, INVALIDREQUEST, "Invalid Request: the server has been shut down");
    const METHOD* m = METHODNAMED(method);
    if (m == nullptr || !m->REQUEST)
        return FAIL(id, METHODNOTFOUND, "Method not found: " + method);
    if (!INITIALIZED && m->HANDLER != &LSPSERVER::INITIALIZE)
        return FAIL(id, NOTINITIALIZED, "Server not initialized");
    // The handler runs before anything is sent. If it throws, RESPOND is never reached and HANDLE
    // sends the error instead, so a request does not get two answers.
    RESPOND(id, (this->*m->HANDLER)(params));
}

void LSPSERVER::NOTIFICATION(const std::string& method, const json& params) {
    // SHUTDOWN is not looked at, so notifications still work after it; exit depends on that. A
    // request's name sent without an id is dropped without a word.
    const METHOD* m = METHODNAMED(method);
    // Before initialize only exit counts; any other notification
    // ("$/..." among them) is ignored.
    if (m == nullptr || m->REQUEST || (!INITIALIZED && m->HANDLER != &LSPSERVER::EXIT))
        return;
    (this->*m->HANDLER)(params);
}

json LSPSERVER::SHUTDOWNREQUEST(const json&) {
    SHUTDOWN = true;
    return nullptr;
}

json LSPSERVER::EXIT(const json&) {
    // By the protocol's rule the code is 0 when a shutdown request came first and 1 otherwise.
    // Only the code is set here.
    EXITCODE = SHUTDOWN ? 0 : 1;
    return nullptr;
}

json LSPSERVER::IGNORED(const json&) {
    return nullptr;
}

// All modules are checked again even when the saved document is not open, because it may be a file
// that an open module includes.
json LSPSERVER::SAVE(const json& params) {
    DOCUMENT* doc = DOC(params);
    if (doc != nullptr && params.contains("text") && params["text"].is_string())
        SETTEXT(doc, params["text"].get<std::string>());
    CHECKALL();
    return nullptr;
}

json LSPSERVER::CONFIGURATION(const json& params) {
    const json& settings = FIELD(params, "settings");
    // The settings may come under the server's own section or bare: {"zirivez": {"defines":
    // ["X"]}} and {"defines": ["X"]} have the same effect. If SETTINGS throws, the check below
    // does not run and the old findings stand.
    SETTINGS(settings.is_object() && settings.contains("zirivez") ? settings["zirivez"] : settings);
    CHECKALL();
    return nullptr;
}

json LSPSERVER::INITIALIZE(const json& params) {
    if (!params.is_object())
        throw BADPARAMS{"initialize takes an object"};
    // Read before INITIALIZED is set: options of the wrong type make the request fail and leave
    // the server uninitialized, so the client can send it again. Options that are null are passed
    // over by SETTINGS.
    if (params.contains("initializationOptions"))
        SETTINGS(params["initializationOptions"]);
    // Every character offset exchanged with the client therefore counts UTF-16 units. RANGEOF,
    // POSITIONOF and SEMANTICDATA convert between these and the columns of code page 850.
    json capabilities = {{"positionEncoding", "utf-16"}};
    for (const METHOD& m : METHODS)
        if (*m.CAPABILITY != 0)
            capabilities[m.CAPABILITY] = m.VALUE();
    INITIALIZED = true;
    return {{"capabilities", capabilities},
            {"serverInfo", {{"name", "zirivez-ls"}, {"version", "1.0"}}}};
}

// The translator's -i and -d: {"includePath": "...", "defines": ["X", "Y=1"]}.
void LSPSERVER::SETTINGS(const json& options) {
    if (!options.is_object())
        return;
    // All changes go to a copy that replaces OPTIONS only at the end, so an entry of the wrong
    // type throws without leaving half of the new settings in force. A key that is absent keeps
    // its former value.
    LSPSETTINGS s = OPTIONS;
    if (options.contains("includePath")) {
        if (!options["includePath"].is_string())
            throw BADPARAMS{"includePath is not a string"};
        s.IPATH = options["includePath"].get<std::string>();
    }
    if (options.contains("defines")) {
        const json& d = options["defines"];
        if (!d.is_array())
            throw BADPARAMS{"defines is not a list"};
        // A list replaces the former one as a whole; an empty list removes all defines.
        s.DEFINES.clear();
        for (const json& x : d) {
            if (!x.is_string())
                throw BADPARAMS{"a define is not a string"};
            s.DEFINES.push_back(x.get<std::string>());
        }
        // Only a message to the user; the complete list is still stored in OPTIONS.
        if (s.DEFINES.size() > 9)
            LOG(LOGWARNING, "the translator takes at most 9 defines: the first 9 are used");
    }
    if (options.contains("quietModules")) {
        const json& q = options["quietModules"];
        if (!q.is_array())
            throw BADPARAMS{"quietModules is not a list"};
        s.QUIET.clear();
        for (const json& x : q) {
            if (!x.is_string())
                throw BADPARAMS{"a quiet module is not a string"};
            s.QUIET.push_back(x.get<std::string>());
        }
    }
    OPTIONS = s;
}

// Finds the document by the exact text of its URI; null means it is not open, and each caller
// decides whether that is an error. The pointer leads into DOCS and must not be used once CLOSE
// has erased the entry.
LSPSERVER::DOCUMENT* LSPSERVER::DOC(const json& params) {
    std::string uri = STRINGFIELD(FIELD(params, "textDocument"), "uri");
    auto it = DOCS.find(uri);
    return it == DOCS.end() ? nullptr : &it->second;
}

// The one way to change a document's text, since UTF8LINES, BAD and the bytes given to K_OVSET
// must all stem from the same text. FULL has to be set beforehand. Nothing is checked or published
// here: the callers run CHECKALL afterwards.
void LSPSERVER::SETTEXT(DOCUMENT* doc, std::string text) {
    doc->TEXT = std::move(text);
    doc->UTF8LINES = LSPLINES(doc->TEXT);
    doc->BAD.clear();
    std::string bytes = LSPTOCP850(doc->TEXT, &doc->BAD);
    // Handed over under the document's full name in code page 850. CLOSE takes the entry back with
    // K_OVDROP under the same name. A document without a full name has no entry.
    if (!doc->FULL.empty())
        K_OVSET(doc->FULL.c_str(), std::move(bytes));
}

json LSPSERVER::OPEN(const json& params) {
    const json& item = FIELD(params, "textDocument");
    std::string uri = STRINGFIELD(item, "uri");
    std::string text = STRINGFIELD(item, "text");
    // Creates the entry or takes over one already open under this URI; that is why FULL is cleared
    // below before it is worked out anew.
    DOCUMENT& doc = DOCS[uri];
    doc.URI = uri;
    doc.PATH = LSPPATHOFURI(uri);
    doc.FULL.clear();
    if (!doc.PATH.empty())
        LSPFULLNAME(doc.PATH, &doc.FULL);
    // Only modules are checked by CHECKALL. Other documents, include files among them, get
    // findings through the modules that read them.
    doc.ISMODULE = !doc.PATH.empty() && HASEXTENSION(doc.PATH, ".VEL");
    SETTEXT(&doc, std::move(text));
    CHECKALL();
    return nullptr;
}

json LSPSERVER::CHANGE(const json& params) {
    DOCUMENT* doc = DOC(params);
    if (doc == nullptr)
        throw BADPARAMS{"the document is not open"};
    const json& changes = FIELD(params, "contentChanges");
    if (!changes.is_array())
        throw BADPARAMS{"contentChanges is not a list"};
    // Edits are made on a copy: if one of them is malformed the throw leaves the document as it
    // was, not half changed.
    std::string text = doc->TEXT;
    for (const json& c : changes) {
        std::string piece = STRINGFIELD(c, "text");
        if (!c.contains("range")) {
            text = piece;
            continue;
        }
        const json& range = FIELD(c, "range");
        const json& from = FIELD(range, "start");
        const json& to = FIELD(range, "end");
        // Each range refers to the text left by the changes before it, so it is resolved against
        // `text` and not against doc->TEXT. With "abc", inserting "X" at 0:0 gives "Xabc";
        // deleting 0:1 to 0:2 then removes the "a" and leaves "Xbc".
        std::size_t a =
            LSPOFFSETOF(text, {NUMBERFIELD(from, "line"), NUMBERFIELD(from, "character")});
        std::size_t b = LSPOFFSETOF(text, {NUMBERFIELD(to, "line"), NUMBERFIELD(to, "character")});
        // Without this test b - a would wrap to a huge unsigned length, and replace would cut
        // everything from `a` to the end of the text.
        if (b < a)
            throw BADPARAMS{"a range that ends before it starts"};
        text.replace(a, b - a, piece);
    }
    SETTEXT(doc, std::move(text));
    CHECKALL();
    return nullptr;
}

json LSPSERVER::CLOSE(const json& params) {
    DOCUMENT* doc = DOC(params);
    if (doc == nullptr)
        return nullptr;
    // Done before the erase, which destroys the document and with it the FULL needed here. `doc`
    // dangles after the erase.
    if (!doc->FULL.empty())
        K_OVDROP(doc->FULL.c_str());
    DOCS.erase(doc->URI);
    // Other modules may have been checked against the closed buffer. PUBLISH also clears what was
    // last shown for this URI if no finding remains there.
    CHECKALL();
    return nullptr;
}

// Every open module checked again: an edit of one file may change what
// another one includes.
void LSPSERVER::CHECKALL() {
    for (auto& [uri, doc] : DOCS) {
        // Cleared for all documents, so one that is blank or not a module goes to PUBLISH without
        // old findings.
        doc.FINDINGS.clear();
        // A module being written from nothing is not yet wrong: the
        // translator's verdict on an empty module waits for its first word.
        bool blank = doc.TEXT.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
        if (doc.ISMODULE && !blank) {
            // The check works under OPTIONS as they stand now, which is why CONFIGURATION calls
            // CHECKALL after changing them.
            LSPCHECKED checked = LSPCHECK(doc.PATH, OPTIONS);
            doc.FINDINGS = std::move(checked.FINDINGS);
            doc.RECORDS = std::move(checked.RECORDS);
            if (checked.ENDED)
                for (const std::string& line : checked.CONSOLE)
                    LOG(LOGERROR, "zirivez: " + K_CP850TOUTF8(line));
        }
    }
    // Published once after the loop, because a finding of one module may belong to a file that
    // another module includes, and a URI's list has to be complete when it is sent.
    PUBLISH();
}

// An open document answers with the URI the client itself used, so that findings, locations and
// edits reach that document and not a second spelling of its name.
std::string LSPSERVER::URIOF(const std::string& full) const {
    for (const auto& [uri, doc] : DOCS)
        if (SAMEFULL(doc.FULL, full))
            return uri;
    return LSPURIOFPATH(LSPPATHOFFULL(full));
}

// The lines in UTF-8. An open document's text goes before the file on disk, so ranges fit what the
// user sees; lines read from disk are in code page 850 and have to be converted.
std::vector<std::string> LSPSERVER::LINESOF(const std::string& full) const {
    for (const auto& [uri, doc] : DOCS)
        if (SAMEFULL(doc.FULL, full))
            return doc.UTF8LINES;
    std::vector<std::string> lines;
    LSPREADLINES(full, &lines);
    for (std::string& l : lines)
        l = K_CP850TOUTF8(l);
    return lines;
}

json LSPSERVER::RANGEOF(const LSPPLACE& at) const {
    std::vector<std::string> lines = LINESOF(at.FULL);
    unsigned line = at.LINE > 0 ? at.LINE - 1 : 0;
    std::string text = line < lines.size() ? lines[line] : "";
    unsigned a = LSPUTF16COLUMN(text, at.COLUMN);
    unsigned b = LSPUTF16COLUMN(text, at.COLUMN + at.LENGTH);
    return {{"start", {{"line", line}, {"character", a}}},
            {"end", {{"line", line}, {"character", b}}}};
}

// Collects the complete list of diagnostics for each URI and then sends the lists. A publish
// replaces all the client holds for that URI, so findings from several modules have to be gathered
// into one list first.
void LSPSERVER::PUBLISH() {
    std::map<std::string, json> byuri;
    for (const auto& [uri, doc] : DOCS) {
        // Gives each open document a list even when it has no findings. emplace leaves an existing
        // list alone, which matters when an earlier module has already filed findings under this
        // URI; an assignment would lose them.
        byuri.emplace(uri, json::array());
        for (const LSPFINDING& f : doc.FINDINGS) {
            // A finding without a file name belongs to the document being checked; one in an
            // include file is filed under that file's URI.
            std::string where = f.FULL.empty() || SAMEFULL(f.FULL, doc.FULL) ? uri : URIOF(f.FULL);
            LSPPLACE at{f.FULL.empty() ? doc.FULL : f.FULL, f.LINE, f.COLUMN, f.LENGTH};
            json range;
            if (f.WHOLELINE) {
                std::vector<std::string> lines = where == uri ? doc.UTF8LINES : LINESOF(at.FULL);
                unsigned line = f.LINE > 0 ? f.LINE - 1 : 0;
                // LSPCHARINDEX with the largest column gives the number of characters in the line,
                // which is then converted to UTF-16 units: the range ends at the end of the line.
                unsigned end = line < lines.size()
                                   ? LSPUTF16COLUMN(lines[line], LSPCHARINDEX(lines[line], ~0u))
                                   : 0;
                range = {{"start", {{"line", line}, {"character", 0}}},
                         {"end", {{"line", line}, {"character", end}}}};
            } else if (where == uri) {
                // Taken from the document at hand and not through RANGEOF, which searches by full
                // name and could not find a document whose FULL is empty. It also spares copying
                // all the lines for each finding.
                unsigned line = f.LINE > 0 ? f.LINE - 1 : 0;
                std::string text = line < doc.UTF8LINES.size() ? doc.UTF8LINES[line] : "";
                range = {
                    {"start", {{"line", line}, {"character", LSPUTF16COLUMN(text, f.COLUMN)}}},
                    {"end",
                     {{"line", line}, {"character", LSPUTF16COLUMN(text, f.COLUMN + f.LENGTH)}}}};
            } else {
                range = RANGEOF(at);
            }
            json d = {{"range", range},
                      {"severity", f.WARNING ? SEVERITYWARNING : SEVERITYERROR},
                      {"source", "zirivez"},
                      {"message", K_CP850TOUTF8(f.MESSAGE)}};
            // Zero stands for a finding without a code, and the key is then left out.
            if (f.CODE != 0)
                d["code"] = f.CODE;
            // The list comes into being with the first push_back, so a finding without related
            // places has no such key.
            for (const LSPRELATED& r : f.RELATED)
                d["relatedInformation"].push_back(
                    {{"location", {{"uri", URIOF(r.AT.FULL)}, {"range", RANGEOF(r.AT)}}},
                     {"message", K_CP850TOUTF8(r.MESSAGE)}});
            // For an include file this may be the first entry: the map then creates a null value,
            // which push_back turns into an array.
            byuri[where].push_back(d);
        }
        // These come from the document's own text, so any open document is covered, module or not.
        // Their positions are already in protocol form and need no conversion. The buffer suffices
        // for eight hex digits: 0x1F600 prints as "U+1F600".
        for (const LSPBADCHAR& b : doc.BAD) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(b.CH));
            byuri[uri].push_back(
                {{"range",
                  {{"start", {{"line", b.AT.LINE}, {"character", b.AT.CHARACTER}}},
                   {"end", {{"line", b.AT.LINE}, {"character", b.AT.CHARACTER + b.UNITS}}}}},
                 {"severity", SEVERITYERROR},
                 {"source", "zirivez"},
                 {"message", std::string("The character ") + code +
                                 " has no place in code page 850, the character set of sources"}});
        }
    }
    // A URI that had diagnostics last time and has none now gets an empty list, since the client
    // would otherwise go on showing the old ones.
    for (const auto& [uri, sent] : PUBLISHED)
        byuri.emplace(uri, json::array());
    for (const auto& [uri, diags] : byuri) {
        auto was = PUBLISHED.find(uri);
        bool open = DOCS.count(uri) != 0;
        if (diags.empty() && was == PUBLISHED.end() && !open)
            continue;
        NOTIFY("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", diags}});
        // Once the empty list is sent the URI is forgotten, so closed files do not get empty lists
        // again and again.
        if (diags.empty())
            PUBLISHED.erase(uri);
        else
            PUBLISHED[uri] = diags.dump();
    }
}

// What the translator read of a document: of a module its own check's
// records, of an include file those of an open module that reads it.
const LSPRECORDS* LSPSERVER::RECORDSOF(const DOCUMENT& doc) const {
    static const LSPRECORDS none;
    if (doc.ISMODULE)
        return &doc.RECORDS;
    for (const auto& [uri, other] : DOCS)
        for (const std::string& f : other.RECORDS.FILES)
            if (other.ISMODULE && SAMEFULL(f, doc.FULL))
                return &other.RECORDS;
    return &none;
}

// The document of a request and the translator's records of its module.
LSPVIEW LSPSERVER::VIEWOF(const json& params, const DOCUMENT** of) {
    DOCUMENT* doc = DOC(params);
    if (doc == nullptr)
        throw BADPARAMS{"the document is not open"};
    *of = doc;
    LSPVIEW view;
    // Everything in the view is in code page 850, so the feature functions work on one byte per
    // character. Characters outside the page are not collected here, hence the null: SETTEXT has
    // already put them in BAD for PUBLISH.
    view.FULL = doc->FULL;
    for (const std::string& l : doc->UTF8LINES)
        view.LINES.push_back(LSPTOCP850(l, nullptr));
    view.RECORDS = RECORDSOF(*doc);
    return view;
}

// The position of a request as a line (from 1) and a byte of it. A line past
// the last is the document's end; a character past a line's end is that end.
void LSPSERVER::POSITIONOF(const json& params, const DOCUMENT& doc, unsigned* line,
                           unsigned* column) {
    const json& pos = FIELD(params, "position");
    unsigned l = NUMBERFIELD(pos, "line");
    unsigned character = NUMBERFIELD(pos, "character");
    if (l >= doc.UTF8LINES.size()) {
        l = static_cast<unsigned>(doc.UTF8LINES.size() - 1);
        character = 0x7FFFFFFF;
    }
    *line = l + 1;
    *column = static_cast<unsigned>(LSPCHARINDEX(doc.UTF8LINES[l], character));
}

json LSPSERVER::LOCATIONOF(const LSPPLACE& at) const {
    return {{"uri", URIOF(at.FULL)}, {"range", RANGEOF(at)}};
}

// The pattern of the requests with a position: VIEWOF first, which throws when the document is not
// open and sets `doc`, then POSITIONOF on that document. The result comes in code page 850 and is
// converted on its way out; null tells the client that there is nothing here.
json LSPSERVER::HOVER(const json& params) {
    const DOCUMENT* doc = nullptr;
    LSPVIEW view = VIEWOF(params, &doc);
    unsigned line, column;
    POSITIONOF(params, *doc, &line, &column);
    std::string text = LSPHOVER(view, line, column);
    if (text.empty())
        return nullptr;
    return {{"contents", {{"kind", "markdown"}, {"value", K_CP850TOUTF8(text)}}}};
}

json LSPSERVER::DEFINITION(const json& params) {
    const DOCUMENT* doc = nullptr;
    LSPVIEW view = VIEWOF(params, &doc);
    unsigned line, column;
    POSITIONOF(params, *doc, &line, &column);
    LSPPLACE at;
    if (!LSPDEFINITION(view, line, column, &at))
        return nullptr;
    return LOCATIONOF(at);
}

json LSPSERVER::COMPLETION(const json& params) {
    const DOCUMENT* doc = nullptr;
    LSPVIEW view = VIEWOF(params, &doc);
    unsigned line, column;
    POSITIONOF(params, *doc, &line, &column);
    // The protocol's trigger kind for a completion started by one of the characters announced in
    // COMPLETIONVALUE.
    enum : int { TRIGGERCHARACTER = 2 };
    const json* context = params.contains("context") ? &params["context"] : nullptr;
    // The context is optional. When it is missing or has another form, the request counts as asked
    // for by the user and is not refused.
    bool triggered = context != nullptr && context->is_object() &&
                     context->contains("triggerKind") &&
                     (*context)["triggerKind"] == TRIGGERCHARACTER;
    json items = json::array();
    for (const LSPITEM& i : LSPCOMPLETION(view, line, column, triggered)) {
        json item = {{"label", K_CP850TOUTF8(i.LABEL)}, {"kind", i.KIND}};
        if (!i.DETAIL.empty())
            item["detail"] = K_CP850TOUTF8(i.DETAIL);
        // Without a snippet the client inserts the label itself. Format 2 tells it to read the
        // text as a snippet with placeholders and not literally.
        if (!i.SNIPPET.empty()) {
            enum : int { SNIPPETFORMAT = 2 };
            item["insertText"] = K_CP850TOUTF8(i.SNIPPET);
            item["insertTextFormat"] = SNIPPETFORMAT;
        }
        items.push_back(item);
    }
    return items;
}

json LSPSERVER::SIGNATUREHELP(const json& params) {
    const DOCUMENT* doc = nullptr;
    LSPVIEW view = VIEWOF(params, &doc);
    unsigned line, column;
    POSITIONOF(params, *doc, &line, &column);
    LSPSIGNATUREFORM form;
    unsigned active = 0;
    if (!LSPSIGNATUREHELP(view, line, column, &form, &active))
        return nullptr;
    // Parameters as offsets of the label, in UTF-16 units.
    auto units = [&](unsigned bytes) {
        std::string utf8 = K_CP850TOUTF8(form.LABEL.substr(0, bytes));
        return LSPUTF16COLUMN(utf8, static_cast<unsigned>(utf8.size()));
    };
    json parameters = json::array();
    for (const auto& [from, to] : form.PARAMS)
        parameters.push_back({{"label", {units(from), units(to)}}});
    json signature = {{"label", K_CP850TOUTF8(form.LABEL)},
                      {"documentation", K_CP850TOUTF8(form.DOC)},
                      {"parameters", parameters}};
    return {{"signatures", {signature}}, {"activeSignature", 0}, {"activeParameter", active}};
}

json LSPSERVER::REFERENCES(const json& params) {
    const DOCUMENT* doc = nullptr;
    LSPVIEW view = VIEWOF(params, &doc);
    unsigned line, column;
    POSITIONOF(params, *doc, &line, &column);
    // Declarations are included unless the client says otherwise, also when it sends no context.
    bool declarations = true;
    if (params.contains("context") && params["context"].is_object())
        declarations = params["context"].value("includeDeclaration", true);
    LSPREFERENCES refs;
    // Null means that no name was found at the position; a name whose places are all filtered out
    // gives an empty list.
    if (!LSPFINDREFERENCES(view, line, column, &refs))
        return nullptr;
    json out = json::array();
    for (const LSPREFERENCE& r : refs.PLACES)
        if (declarations || !r.DECLARES)
            out.push_back(LOCATIONOF(r.AT));
    return out;
}

json LSPSERVER::HIGHLIGHT(const json& params) {
    const DOCUMENT* doc = nullptr;
    LSPVIEW view = VIEWOF(params, &doc);
    unsigned line, column;
    POSITIONOF(params, *doc, &line, &column);
    LSPREFERENCES refs;
    if (!LSPFINDREFERENCES(view, line, column, &refs))
        return nullptr;
    enum : int { HIGHLIGHTTEXT = 1 };
    json out = json::array();
    // References may lie in other files, but a highlight has no URI and applies to the requested
    // document alone.
    for (const LSPREFERENCE& r : refs.PLACES)
        if (r.AT.FULL == view.FULL)
            out.push_back({{"range", RANGEOF(r.AT)}, {"kind", HIGHLIGHTTEXT}});
    return out;
}

json LSPSERVER::PREPARERENAME(const json& params) {
    const DOCUMENT* doc = nullptr;
    LSPVIEW view = VIEWOF(params, &doc);
    unsigned line, column;
    POSITIONOF(params, *doc, &line, &column);
    LSPPLACE at;
    if (!LSPRENAMEABLE(view, line, column, &at))
        return nullptr;
    // The placeholder is the name as the source writes it at that place, so the user edits their
    // own spelling.
    return {{"range", RANGEOF(at)}, {"placeholder", K_CP850TOUTF8(LSPWRITTEN(view, at))}};
}

json LSPSERVER::RENAME(const json& params) {
    const DOCUMENT* doc = nullptr;
    LSPVIEW view = VIEWOF(params, &doc);
    unsigned line, column;
    POSITIONOF(params, *doc, &line, &column);
    std::vector<LSPBADCHAR> bad;
    std::string name = LSPTOCP850(STRINGFIELD(params, "newName"), &bad);
    LSPRENAMING renaming;
    // LSPRENAME runs only when the whole name could be converted; `bad` afterwards tells which of
    // the two reasons to give. Both throws reach the client as REQUESTFAILED through HANDLE.
    if (!bad.empty() || !LSPRENAME(view, line, column, name, &renaming))
        throw REFUSED{bad.empty() ? "nothing to rename here"
                                  : "the new name has a character outside code page 850"};
    if (!renaming.REFUSED.empty())
        throw REFUSED{"The name " + K_CP850TOUTF8(name) +
                      " is refused: " + K_CP850TOUTF8(renaming.REFUSED)};
    json changes = json::object();
    // Groups the edits by file: the first edit of a URI creates its list, the others are appended.
    for (const LSPPLACE& at : renaming.PLACES)
        changes[URIOF(at.FULL)].push_back(
            {{"range", RANGEOF(at)}, {"newText", K_CP850TOUTF8(name)}});
    // A warning does not stop the renaming. It goes out before the answer, because REQUEST
    // responds only after this method returns.
    if (!renaming.WARNING.empty())
        NOTIFY("window/showMessage",
               {{"type", LOGWARNING}, {"message", K_CP850TOUTF8(renaming.WARNING)}});
    return {{"changes", changes}};
}

json LSPSERVER::CODEACTION(const json& params) {
    const DOCUMENT* doc = nullptr;
    LSPVIEW view = VIEWOF(params, &doc);
    const json& range = FIELD(params, "range");
    unsigned from = NUMBERFIELD(FIELD(range, "start"), "line");
    unsigned to = NUMBERFIELD(FIELD(range, "end"), "line");
    // Inserted lines follow the document: a single CRLF anywhere in its text is enough to choose
    // CRLF.
    std::string eol = doc->TEXT.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    json out = json::array();
    // Works from the findings stored by the last check, not from those the client sends along.
    // Protocol lines count from 0 and the translator's from 1, hence the + 1.
    for (const LSPACTION& a : LSPCODEACTIONS(view, doc->FINDINGS, from + 1, to + 1)) {
        json changes = json::object();
        for (const LSPEDIT& e : a.EDITS) {
            // An edit with LINE set adds a whole line: the place shrinks to an empty range at
            // column 0 of that line and the text gets a line end, so the existing line moves down.
            // Other edits replace exactly the place they name.
            LSPPLACE at = e.LINE ? LSPPLACE{e.AT.FULL, e.AT.LINE, 0, 0} : e.AT;
            std::string text = K_CP850TOUTF8(e.TEXT) + (e.LINE ? eol : "");
            changes[URIOF(at.FULL)].push_back({{"range", RANGEOF(at)}, {"newText", text}});
        }
        json action = {{"title", K_CP850TOUTF8(a.TITLE)},
                       {"kind", "quickfix"},
                       {"edit", {{"changes", changes}}}};
        if (a.PREFERRED)
            action["isPreferred"] = true;
        out.push_back(action);
    }
    return out;
}

// The symbols of every open module and its include files, each place once.
json LSPSERVER::WORKSPACESYMBOLS(const json& params) {
    std::string query =
        params.is_object() && params.contains("query") ? STRINGFIELD(params, "query") : "";
    json out = json::array();
    std::vector<std::string> seen;
    for (const auto& [uri, doc] : DOCS) {
        if (!doc.ISMODULE)
            continue;
        LSPVIEW view;
        view.FULL = doc.FULL;
        for (const std::string& l : doc.UTF8LINES)
            view.LINES.push_back(LSPTOCP850(l, nullptr));
        view.RECORDS = &doc.RECORDS;
        // The query is converted because the names it is compared with are in code page 850.
        for (const LSPWORKSYMBOL& s : LSPWORKSPACESYMBOLS(view, LSPTOCP850(query, nullptr))) {
            // Name, file, line and column together identify a symbol. An include file read by two
            // open modules yields the same keys twice, and the second set is skipped.
            std::string key = s.NAME + "@" + s.AT.FULL.STR() + ":" + std::to_string(s.AT.LINE) +
                              ":" + std::to_string(s.AT.COLUMN);
            if (std::find(seen.begin(), seen.end(), key) != seen.end())
                continue;
            seen.push_back(key);
            json symbol = {
                {"name", K_CP850TOUTF8(s.NAME)}, {"kind", s.KIND}, {"location", LOCATIONOF(s.AT)}};
            if (!s.CONTAINER.empty())
                symbol["containerName"] = K_CP850TOUTF8(s.CONTAINER);
            out.push_back(symbol);
        }
    }
    return out;
}

// An item of a completion list completed: its form (the detail) as its
// documentation.
json LSPSERVER::RESOLVE(const json& params) {
    if (!params.is_object())
        throw BADPARAMS{"a completion item is an object"};
    // Works on the item alone, without looking at any document: the detail is the one COMPLETION
    // put in, already in UTF-8, so it is not converted again. Documentation that is already there
    // is kept.
    json item = params;
    if (item.contains("detail") && item["detail"].is_string() && !item.contains("documentation"))
        item["documentation"] = {{"kind", "markdown"},
                                 {"value", LSPCODE(item["detail"].get<std::string>())}};
    return item;
}

json LSPSERVER::FOLDING(const json& params) {
    const DOCUMENT* doc = nullptr;
    LSPVIEW view = VIEWOF(params, &doc);
    json out = json::array();
    for (const LSPFOLD& f : LSPFOLDS(view)) {
        // Folds count lines from 1, the protocol from 0.
        json fold = {{"startLine", f.FROM - 1}, {"endLine", f.TO - 1}};
        if (f.REGION)
            fold["kind"] = "region";
        out.push_back(fold);
    }
    return out;
}

// Semantic tokens as the protocol packs them: five numbers a token, its line
// and start relative to the token before, in UTF-16 units.
json LSPSERVER::SEMANTICDATA(const DOCUMENT& doc, const LSPVIEW& view, unsigned from,
                             unsigned to) const {
    json data = json::array();
    unsigned lastline = 0, laststart = 0;
    for (const LSPSEMANTIC& t : LSPSEMANTICS(view, from, to)) {
        const std::string& text =
            t.LINE - 1 < doc.UTF8LINES.size() ? doc.UTF8LINES[t.LINE - 1] : "";
        unsigned start = LSPUTF16COLUMN(text, t.COLUMN);
        // The length is the difference of two converted columns, so a token with characters of two
        // units gets its true width.
        unsigned end = LSPUTF16COLUMN(text, t.COLUMN + t.LENGTH);
        unsigned line = t.LINE - 1;
        data.push_back(line - lastline);
        data.push_back(line == lastline ? start - laststart : start);
        data.push_back(end - start);
        data.push_back(t.TYPE);
        data.push_back(t.MODIFIERS);
        lastline = line;
        laststart = start;
    }
    return {{"data", data}};
}

json LSPSERVER::SEMANTICFULL(const json& params) {
    const DOCUMENT* doc = nullptr;
    LSPVIEW view = VIEWOF(params, &doc);
    // Lines count from 1, and the largest unsigned number as the end takes in the whole document.
    return SEMANTICDATA(*doc, view, 1, ~0u);
}

json LSPSERVER::SEMANTICRANGE(const json& params) {
    const DOCUMENT* doc = nullptr;
    LSPVIEW view = VIEWOF(params, &doc);
    const json& range = FIELD(params, "range");
    unsigned from = NUMBERFIELD(FIELD(range, "start"), "line");
    unsigned to = NUMBERFIELD(FIELD(range, "end"), "line");
    // Whole lines are answered, the last line of the range included; the characters of the range
    // play no part.
    return SEMANTICDATA(*doc, view, from + 1, to + 1);
}

json LSPSERVER::SYMBOLJSON(const LSPDOCSYMBOL& s) const {
    // The full range runs from FROM to TO. Both are converted as empty places, and the end of the
    // second replaces the end of the first, since RANGEOF itself handles a place on one line only.
    json range = RANGEOF({s.FROM.FULL, s.FROM.LINE, s.FROM.COLUMN, 0});
    range["end"] = RANGEOF({s.TO.FULL, s.TO.LINE, s.TO.COLUMN, 0})["end"];
    json out = {{"name", K_CP850TOUTF8(s.NAME)},
                {"kind", s.KIND},
                {"detail", K_CP850TOUTF8(s.DETAIL)},
                {"range", range},
                {"selectionRange", RANGEOF(s.SELECTION)}};
    // Only functions get a "children" list, possibly an empty one. The children go through this
    // method too, so deeper levels are covered by the recursion.
    if (s.KIND == LSPSYMBOLFUNCTION) {
        out["children"] = json::array();
        for (const LSPDOCSYMBOL& c : s.CHILDREN)
            out["children"].push_back(SYMBOLJSON(c));
    }
    return out;
}

json LSPSERVER::SYMBOLS(const json& params) {
    const DOCUMENT* doc = nullptr;
    LSPVIEW view = VIEWOF(params, &doc);
    json symbols = json::array();
    for (const LSPDOCSYMBOL& s : LSPSYMBOLS(view))
        symbols.push_back(SYMBOLJSON(s));
    return symbols;
}
