// LSPINDEX: what the server knows of a module's text beyond the translator's
// verdict: its procedures with their parameters, declarations and labels,
// its APP section and the include files it reads, found by scanning the
// lines as written; and the words of a line.
#pragma once
#include <deque>
#include <string>
#include <vector>

// A place in a file: full name, line from 1, byte column from 0, length.
struct LSPPLACE {
    std::string FULL;
    unsigned LINE = 0;
    unsigned COLUMN = 0;
    unsigned LENGTH = 0;
};

// A declared name: GLOBAL, LOCAL or a parameter.
struct LSPDECL {
    std::string NAME; // as written, type suffix included
    std::string KIND; // "GLOBAL", "LOCAL" or "parameter"
    bool ARRAY = false;
    LSPPLACE AT;
};

struct LSPPROC {
    std::string NAME;     // as written, type suffix included, no colon
    LSPPLACE AT;          // the name on its PROC line
    unsigned ENDLINE = 0; // the ENDP line (or the file's last line)
    std::string HEADER;   // the PROC line as written, trimmed
    std::vector<LSPDECL> PARAMS;
    std::vector<LSPDECL> DECLS;
    std::vector<LSPDECL> LABELS; // KIND "label"
};

struct LSPAPP {
    std::string NAME;
    LSPPLACE AT;
    unsigned ENDLINE = 0;
};

// A macro of a #define line.
struct LSPMACRO {
    std::string NAME;
    std::string TEXT; // the line as written, trimmed
    LSPPLACE AT;
};

struct LSPMODULE {
    std::deque<LSPPROC> PROCS; // (a deque: the scanner keeps pointers while adding)
    std::deque<LSPAPP> APPS;
    std::vector<LSPMACRO> MACROS;
    std::vector<std::string> FILES; // full names: the module first, then its include files
};

// Scans the module `full` and the include files it reads.
LSPMODULE LSPSCAN(const std::string& full, const std::string& ipath);

// One word of a line: a name (with its type suffix and colons), a number,
// a string, or one character.
struct LSPWORD {
    enum KINDS { NAME, NUMBER, STRING, OTHER } KIND;
    unsigned START;
    unsigned LENGTH;
    std::string TEXT; // for a name: without colons
    unsigned COLONS;  // colons after a name (1 procedure, 2 label)
    bool CALLBRACKET; // a name followed by "(" directly
};
// The words of a line up to a REM or the line's end.
std::vector<LSPWORD> LSPWORDS(const std::string& line);

// The type a name's suffix gives: integer, long, string or float.
const char* LSPTYPEOF(const std::string& name);
// Names equal as the translator compares them (folded).
bool LSPSAMENAME(const std::string& a, const std::string& b);
