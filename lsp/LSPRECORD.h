// LSPRECORD: what the translator read of a module, as its observer told it:
// every token at its place in the user's files with its class, and the
// procedures with their symbols (parameters, GLOBALs, LOCALs, externals and
// labels, with the places that declare them), and the APP section. Every
// answer of the server is made from these records.
#pragma once
#include "TRANRUN.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A file's full name, shared by every place in the file: copying one costs
// no allocation, and two places of the same file compare by their pointers.
class LSPFILENAME {
  public:
    LSPFILENAME() = default;
    LSPFILENAME(const std::string& full)
        : NAME(full.empty() ? nullptr : std::make_shared<const std::string>(full)) {}
    LSPFILENAME(const char* full) : LSPFILENAME(std::string(full)) {}
    operator const std::string&() const { return STR(); }
    const std::string& STR() const { return NAME ? *NAME : NONE(); }
    bool empty() const { return !NAME; }
    std::size_t size() const { return STR().size(); }
    const char* c_str() const { return STR().c_str(); }
    friend bool operator==(const LSPFILENAME& a, const LSPFILENAME& b) {
        return a.NAME == b.NAME || a.STR() == b.STR();
    }
    friend bool operator==(const LSPFILENAME& a, const std::string& b) { return a.STR() == b; }
    friend bool operator==(const std::string& a, const LSPFILENAME& b) { return a == b.STR(); }
    friend bool operator==(const LSPFILENAME& a, const char* b) { return a.STR() == b; }

  private:
    static const std::string& NONE() {
        static const std::string none;
        return none;
    }
    std::shared_ptr<const std::string> NAME;
};

// A place in a file: full name, line from 1, byte column from 0, length.
struct LSPPLACE {
    LSPFILENAME FULL;
    unsigned LINE = 0;
    unsigned COLUMN = 0;
    unsigned LENGTH = 0;
};

enum class LSPCLASS : std::uint8_t {
    STATEMENT, // a statement keyword
    STRUCTURE, // a structure word (PROC, GLOBAL, IF, ENDP ...)
    FUNCTION,  // a built-in function
    OPERATOR,  // an operator, AND, OR and NOT among them
    NAME,      // a variable or an array
    CONSTANT,  // a number or a string
    LABEL,     // a label, where it is defined or named
    CALL,      // a procedure called by name (name:)
    FIELD,     // a field of a logical file (A.name)
    PROCNAME,  // a procedure's own name on its PROC line
    OTHER,     // separators, the end of a statement
};

// A symbol of a procedure as the core's table holds it.
struct LSPSYMBOL {
    std::string NAME; // folded, with its suffix, without colons
    VELSCOPE SCOPE;   // NONE for a label
    bool LABEL;
    int TYPE;
    bool ARRAY;
    unsigned ELEMENTS; // an array's
    unsigned MAXLEN;   // a string's maximum length
    LSPPLACE AT;       // its declaration or label ("" FULL for an external)
};

struct LSPTOKEN {
    LSPPLACE AT;
    LSPCLASS CLASS;
    int TOK;          // the core's token code
    int TYPE;         // of a name, constant, function or procedure
    std::string NAME; // of a name, label, field or procedure, as the core folds it
    int PROC;         // the procedure it stands in (an index of PROCS), -1 none
    bool DECLARES;    // the token declares its name (or defines its label)
};

struct LSPPROC {
    std::string NAME; // folded, with its suffix, without the colon
    int TYPE;
    LSPPLACE AT;      // its name on the PROC line
    unsigned ENDLINE; // its ENDP line, or the last line read of it
    std::vector<LSPSYMBOL> SYMBOLS;
};

// A call of a procedure by name, as the core read it.
struct LSPCALL {
    LSPPLACE AT;           // the call's token (name:)
    std::vector<int> ARGS; // the type of each argument read
    bool COMPLETE = false; // read to its closing bracket
};

struct LSPAPP {
    std::string NAME;
    LSPPLACE AT;
    unsigned ENDLINE;
};

// A macro's definition: its name's place and the directive's line.
struct LSPMACRO {
    std::string NAME;
    LSPPLACE AT;
    std::string TEXT;
};

// A macro called on a loaded line: the call's place in the user's line and
// the bytes [OUT, OUT + OUTLENGTH) of the loaded line that it gave.
struct LSPMACROUSE {
    std::string NAME;
    LSPPLACE AT;
    unsigned LOADEDLINE;
    unsigned OUT;
    unsigned OUTLENGTH;
};

// An #include: the name's place in the including file, and the file it opened.
struct LSPINCLUDE {
    LSPPLACE AT;
    std::string TARGET;
};

// An #include line read, whether or not its file opened: the name's place,
// its opening " or <, and where the preprocessor sought it: completed
// against RELATED (a quoted name's module, "" for <name>), then PATH.
struct LSPINCNAME {
    LSPPLACE AT;
    char OPENER;
    std::string RELATED;
    std::string PATH;
};

// Lines left out by an #if: LINE to ENDLINE of FULL.
struct LSPSKIPPED {
    LSPFILENAME FULL;
    unsigned LINE;
    unsigned ENDLINE;
};

struct LSPRECORDS {
    std::vector<LSPTOKEN> TOKENS; // one per place
    std::vector<LSPPROC> PROCS;
    std::vector<LSPAPP> APPS;
    std::vector<LSPCALL> CALLS;     // one per place
    std::vector<std::string> FILES; // the module's files: the module first
    std::vector<LSPMACRO> MACROS;
    std::vector<LSPMACROUSE> USES;
    std::vector<LSPINCLUDE> INCLUDES;
    std::vector<LSPINCNAME> INCNAMES;
    std::vector<LSPPLACE> COMMENTS; // one a physical line: the bytes removed there
    std::vector<LSPSKIPPED> SKIPPED;

    // The token at byte `column` of `line` of `full` (or just after it).
    const LSPTOKEN* TOKENAT(const std::string& full, unsigned line, unsigned column) const;
    // The procedure whose lines hold `line` of `full`.
    const LSPPROC* PROCAT(const std::string& full, unsigned line) const;
    const LSPPROC* PROCNAMED(const std::string& name) const;
    // The symbol of procedure `proc` named `name` (a label when `label`).
    const LSPSYMBOL* SYMBOLOF(const LSPPROC* proc, const std::string& name, bool label) const;
    // A GLOBAL named `name` in any procedure of the module, with its procedure.
    const LSPSYMBOL* GLOBALNAMED(const std::string& name, const LSPPROC** in) const;
    // The macro call that gave byte `column` of loaded line `loaded`.
    const LSPMACROUSE* USEAT(unsigned loaded, unsigned column) const;
    // The macro call whose place holds byte `column` of `line` of `full`.
    const LSPMACROUSE* CALLAT(const std::string& full, unsigned line, unsigned column) const;
    const LSPMACRO* MACRONAMED(const std::string& name) const;
    // The #include on `line` of `full` whose name holds byte `column`.
    const LSPINCLUDE* INCLUDEAT(const std::string& full, unsigned line, unsigned column) const;
    // The #include that first brought in the file `full`.
    const LSPINCLUDE* INCLUDEOF(const std::string& full) const;
};

// Builds the records of a run from the notes heard during it.
class LSPRECORDER {
  public:
    void HEAR(const TRANNOTE& note);
    void PREP(const K_PPNOTE& note, unsigned loadedline);
    LSPRECORDS RECORDS;
    // Room made beforehand for about as many tokens and lines as the check
    // before recorded (a document is checked again and again).
    void RESERVE(std::size_t tokens, std::size_t lines);
    std::size_t LINESSEEN() const { return LASTONLINE.size(); }

  private:
    void TOKEN(const TRANNOTE& note, const LSPPLACE& at);
    void SYMBOL(const VELNOTE& note);
    void CALL(const VELNOTE& note, const LSPPLACE& at);
    void NOTEFILE(const std::string& full);
    LSPFILENAME LASTFILE;            // the file of the note heard last
    int CURRENT = -1;                // the procedure being read
    bool APPNAMENEXT = false;        // the token after APP names the section
    std::vector<LSPSYMBOL> DECLARED; // places of the current procedure's declarations
    // The tokens recorded at each line (of any file), so that a token read
    // again by a later pass or attempt finds its record at once: the last
    // token of each line, and for each token the one before it on its line.
    static constexpr std::size_t NONE = static_cast<std::size_t>(-1);
    std::vector<std::size_t> LASTONLINE;
    std::vector<std::size_t> BEFOREONLINE;
};

// The parameters of a procedure in the order of its PROC line.
std::vector<const LSPSYMBOL*> LSPPARAMETERSOF(const LSPPROC& proc);
// Names equal as the translator compares them (folded).
bool LSPSAMENAME(const std::string& a, const std::string& b);
// The type a type code names: integer, long, float or string.
const char* LSPTYPENAME(int type);
