// LSPSERVER: the language server: requests and notifications in, responses
// and notifications out; the open documents, their checks and settings.
#pragma once
#include "LSPCHECK.h"
#include "LSPINDEX.h"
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
        LSPMODULE MODULE;
        bool SCANNED = false;  // MODULE is up to date
        bool ISMODULE = false; // a source the translator is run on (.VEL)
    };

    void REQUEST(const nlohmann::json& id, const std::string& method, const nlohmann::json& params);
    void NOTIFICATION(const std::string& method, const nlohmann::json& params);
    void RESPOND(const nlohmann::json& id, const nlohmann::json& result);
    void FAIL(const nlohmann::json& id, int code, const std::string& message);
    void NOTIFY(const std::string& method, const nlohmann::json& params);
    void LOG(int type, const std::string& text);

    nlohmann::json INITIALIZE(const nlohmann::json& params);
    void SETTINGS(const nlohmann::json& options);
    void OPEN(const nlohmann::json& params);
    void CHANGE(const nlohmann::json& params);
    void CLOSE(const nlohmann::json& params);
    void SETTEXT(DOCUMENT* doc, std::string text);
    void CHECKALL();
    void PUBLISH();
    DOCUMENT* DOC(const nlohmann::json& params);
    nlohmann::json FEATURE(const std::string& method, const nlohmann::json& params);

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
