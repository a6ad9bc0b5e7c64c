// LSPSERVER: the language server: requests and notifications in, responses
// and notifications out; the open documents, their checks and settings.
#pragma once
#include "LSPCHECK.h"
#include "LSPFEAT.h"
#include "LSPRECORD.h"
#include "LSPTEXT.h"

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

class LSPSERVER {
  public:
    // `send` takes each outgoing message's JSON text.
    explicit LSPSERVER(std::function<void(const std::string&)> send) : SEND(std::move(send)) {}
    // One incoming message body.
    void HANDLE(const std::string& body);
    // A framing fault of the input (a header without a usable length).
    void BADFRAME(const std::string& why);
    // After "exit": the process' status (0 when "shutdown" came before).
    bool EXITED() const { return EXITCODE >= 0; }
    int EXITCODE = -1;

  private:
    struct DOCUMENT {
        std::string URI;
        std::string PATH;
        std::string FULL; // "" when the translator refuses the name
        std::string TEXT; // UTF-8, as the editor has it
        std::vector<std::string> UTF8LINES;
        std::vector<LSPBADCHAR> BAD;
        std::vector<std::string> FINDINGURIS; // where its last check published
        std::vector<LSPFINDING> FINDINGS;
        LSPRECORDS RECORDS;    // what the translator read in its last check
        bool ISMODULE = false; // a source the translator is run on (.VEL)
    };

    void REQUEST(const nlohmann::json& id, const std::string& method, const nlohmann::json& params);
    void NOTIFICATION(const std::string& method, const nlohmann::json& params);
    void RESPOND(const nlohmann::json& id, const nlohmann::json& result);
    void FAIL(const nlohmann::json& id, int code, const std::string& message);
    void NOTIFY(const std::string& method, const nlohmann::json& params);
    void LOG(int type, const std::string& text);

    struct METHOD;
    static const METHOD METHODS[];
    static const METHOD* METHODNAMED(const std::string& name);
    // The handlers of the method table.
    nlohmann::json INITIALIZE(const nlohmann::json& params);
    nlohmann::json SHUTDOWNREQUEST(const nlohmann::json& params);
    nlohmann::json EXIT(const nlohmann::json& params);
    nlohmann::json IGNORED(const nlohmann::json& params);
    nlohmann::json OPEN(const nlohmann::json& params);
    nlohmann::json CHANGE(const nlohmann::json& params);
    nlohmann::json SAVE(const nlohmann::json& params);
    nlohmann::json CLOSE(const nlohmann::json& params);
    nlohmann::json CONFIGURATION(const nlohmann::json& params);
    nlohmann::json HOVER(const nlohmann::json& params);
    nlohmann::json DEFINITION(const nlohmann::json& params);
    nlohmann::json COMPLETION(const nlohmann::json& params);
    nlohmann::json SYMBOLS(const nlohmann::json& params);
    nlohmann::json SIGNATUREHELP(const nlohmann::json& params);
    nlohmann::json REFERENCES(const nlohmann::json& params);
    nlohmann::json HIGHLIGHT(const nlohmann::json& params);
    nlohmann::json PREPARERENAME(const nlohmann::json& params);
    nlohmann::json RENAME(const nlohmann::json& params);
    nlohmann::json FOLDING(const nlohmann::json& params);
    nlohmann::json RESOLVE(const nlohmann::json& params);
    nlohmann::json WORKSPACESYMBOLS(const nlohmann::json& params);
    nlohmann::json CODEACTION(const nlohmann::json& params);
    nlohmann::json SEMANTICFULL(const nlohmann::json& params);
    nlohmann::json SEMANTICRANGE(const nlohmann::json& params);
    nlohmann::json SEMANTICDATA(const DOCUMENT& doc, const LSPVIEW& view, unsigned from,
                                unsigned to) const;
    void SETTINGS(const nlohmann::json& options);
    void SETTEXT(DOCUMENT* doc, std::string text);
    void CHECKALL();
    void PUBLISH();
    DOCUMENT* DOC(const nlohmann::json& params);
    LSPVIEW VIEWOF(const nlohmann::json& params, const DOCUMENT** doc);
    void POSITIONOF(const nlohmann::json& params, const DOCUMENT& doc, unsigned* line,
                    unsigned* column);
    nlohmann::json LOCATIONOF(const LSPPLACE& at) const;
    nlohmann::json SYMBOLJSON(const LSPDOCSYMBOL& symbol) const;
    const LSPRECORDS* RECORDSOF(const DOCUMENT& doc) const;

    std::string URIOF(const std::string& full) const;
    std::vector<std::string> LINESOF(const std::string& full) const;
    nlohmann::json RANGEOF(const LSPPLACE& at) const;

    std::function<void(const std::string&)> SEND;
    std::map<std::string, DOCUMENT> DOCS;         // by URI
    std::map<std::string, std::string> PUBLISHED; // URI -> diagnostics last sent
    LSPSETTINGS OPTIONS;
    bool INITIALIZED = false; // after the initialize request
    bool SHUTDOWN = false;
};

// The host path of a file: URI, or "" when it is no file URI.
std::string LSPPATHOFURI(const std::string& uri);
std::string LSPURIOFPATH(const std::string& path);
// The host path of a full name: the directory entries found whatever their case.
std::string LSPPATHOFFULL(const std::string& full);
