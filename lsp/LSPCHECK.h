// LSPCHECK: a document checked as the translator checks it: the driver's own
// run over one file (preprocessor, line index, core in mode 0 with its
// output going nowhere, then the mode-2 restarts), with every report caught
// and placed at its file, line and token.
#pragma once
#include "LSPRECORD.h"

#include <string>
#include <vector>

// The translator's -i and -d settings, as the user wrote them.
struct LSPSETTINGS {
    std::string IPATH;
    std::vector<std::string> DEFINES;
    // Modules (their file names, case not counted) whose warnings of the
    // server's own are silenced.
    std::vector<std::string> QUIET;
};

// A place that tells more of a report: the structure left open, the
// #include lines that bring in its file.
struct LSPRELATED {
    LSPPLACE AT;
    std::string MESSAGE;
};

enum : int { LSPOWNEXTERNAL = 1, LSPOWNCALL = 2 };

// One report, placed in the file the user wrote.
struct LSPFINDING {
    std::string FULL; // full name of the file (as the translator names it)
    unsigned LINE;    // from 1
    unsigned COLUMN;  // from 0: first byte of the range in the line as written
    unsigned LENGTH;  // bytes of the range; the whole line when WHOLELINE
    bool WHOLELINE;
    bool WARNING;
    std::string MESSAGE;
    bool MIRRORED = false; // a copy on the #include line of a report in the file it brings in
    int CODE = 0;          // the translator's error number (0: none)
    int OWN = 0;           // a warning of the server's own: LSPOWNEXTERNAL, LSPOWNCALL (0: none)
    std::vector<LSPRELATED> RELATED = {};
};

struct LSPCHECKED {
    std::string FULL; // the document's full name, "" when the name is refused
    std::vector<LSPFINDING> FINDINGS;
    std::vector<std::string> CONSOLE; // every console line of the run
    bool ENDED;                       // the run ended the process' way (a panic, an exit)
    LSPRECORDS RECORDS;               // what the translator read
};

// The full name the translator gives the file at `path` (a host path),
// folded as its command line is; false when the name is refused.
bool LSPFULLNAME(const std::string& path, std::string* full);

// Where the arena of the library's heap lies: after a run that ended the
// process' way the heap is laid out afresh there (null: it is left as it is).
void LSPSETARENA(void* start, void* end);

// Checks the file at `path`; open documents are read from the overlay.
LSPCHECKED LSPCHECK(const std::string& path, const LSPSETTINGS& settings);

// The lines of a file as the translator reads them (open documents from the
// overlay), code page 850; false when it cannot be read.
bool LSPREADLINES(const std::string& full, std::vector<std::string>* lines);
