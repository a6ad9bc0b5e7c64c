// TRANRUN: the driver for programs that embed it (the language server, the
// object-file reader): a session kept from run to run, one run over one file
// with the settings as the command line folds them, its events typed, and
// the loaded source read through one routine.
#pragma once
#include "K_PREP.h"
#include "VELOBS.h"

#include <cstddef>
#include <cstdint>

struct OT_MODARGS;

// ---------------------------------------------------------------- session
// A program that runs the driver again and again keeps one session: the two
// work segments are made at its first run and kept for every later one (a
// segment's handle is never given again, so making them for every run would
// use the handles up), while the translator object and the include names,
// which live in the heap, are made for each run and given back after it.

// What a set-up gives: the session open, or the part that could not be had.
enum : int { SESSIONOPEN = 0, NOTRANSLATOROBJECT, NOTEXTSEGMENT, NOINDEXSEGMENT };

// Opens what is not open of the session: SESSIONOPEN, or which part could
// not be had; the segments already open stay open either way.
int TRANOPENRUN();
// Gives back the translator object and the include names; the segments stay.
void TRANCLOSERUN();
// The heap was laid out afresh (after a run that ended the process' way):
// what lived in it is forgotten, not given back.
void TRANFORGETHEAP();
// Closes all of the session, the segments included.
void TRANCLOSESESSION();
// The step of the set-up that failed, as "FATAL ERROR - FAILED %s" names it
// ("" for SESSIONOPEN).
const char* TRANSETUPSTEP(int failed);

// ---------------------------------------------------------------- settings
constexpr unsigned TRANMAXDEFINES = 9; // as the command line takes them
constexpr unsigned TRANSETTINGBYTES = 258;

// The settings of a run as the command line gives them: folded as its tail
// is, at most 9 defines, each cut to the room a command line has.
struct TRANSETTINGS {
    char IPATH[TRANSETTINGBYTES];
    char DEFINETEXT[TRANMAXDEFINES][TRANSETTINGBYTES];
    char* DEFINES[TRANMAXDEFINES + 1]; // into DEFINETEXT, ended by a null
    int DOPREP;                        // -P: the ".PRP" copy is written
};
// Fills `settings` from the include path and `count` defines as a program
// holds them; defines past the ninth are left out.
void TRANSETTINGSOF(TRANSETTINGS* settings, const char* ipath, const char* const* defines,
                    unsigned count);
// `text` folded as the command line's tail is (K_SCONF), cut to fit `room`.
void TRANFOLD(char* dest, const char* text, unsigned room);

// ------------------------------------------------------------------ events
enum class TRANEVENTKIND : int {
    BADINPUTNAME,  // ERR: the input name or pattern cannot be used; TEXT what was done
    BADOUTPUTNAME, // ERR: no object name can be made from FILE
    LOADING,       // FILE is loaded through the preprocessor
    LOADFAILED,    // ERR: the load failed
    TRANSLATING,   // FILE is loaded (LOADEDLINE lines) and goes to the core
    PROCEDURE,     // the procedure whose PROC line is LOADEDLINE was read to its
                   // end (ERR 0) or stopped at an error (ERR that error)
    TRANSLATED,    // FILE translated without an error
    ERROR,         // a translator error: its place, ERR, TEXT, the include chain
    PREPMESSAGE,   // a preprocessor error (ERR 1) or warning (ERR 0): FILE, LINE, TEXT
    PREPCOPYWRITE, // FILE, the ".PRP" copy, could not be written
    PREPCOPYCLOSE, // FILE, the ".PRP" copy, could not be closed
};

// A file that includes the file of an event: its name and the line of its
// #include (its first inclusion).
struct TRANINCLUDER {
    const char* FILE;
    unsigned LINE;
};
constexpr unsigned TRANMAXCHAIN = 16; // files open at once in the preprocessor

// One event. Names and texts are good while the event is heard.
struct TRANEVENT {
    TRANEVENTKIND KIND;
    const char* FILE;      // the full name the event is about ("" none)
    unsigned LINE;         // in FILE, from 1; 0 when no line was read
    unsigned COLUMN;       // ERROR: byte of the token in the line as written, from 0
    bool PLACED;           // ERROR: COLUMN is so (else the user's line could not be read,
                           // or the token stands nowhere in it: a macro made it)
    unsigned LOADEDLINE;   // ERROR, PROCEDURE: loaded line, from 1 (0 none)
    unsigned LOADEDCOLUMN; // ERROR: byte of the token in the loaded line, from 0
    int ERR;
    const char* TEXT; // ERROR: the error's text; PREPMESSAGE: the message
    unsigned CHAINLENGTH;
    TRANINCLUDER CHAIN[TRANMAXCHAIN]; // ERROR: who includes FILE, nearest first
};

// Who hears the events of the runs. COLUMNS: errors are placed in the line
// as the user wrote it (otherwise COLUMN is the loaded line's).
struct TRANLISTENER {
    void (*HEAR)(void* context, const TRANEVENT& event);
    void* CONTEXT;
    bool COLUMNS;
};
// The line the console shows for an event, into `out` (`size` bytes, its
// zero included); false for an event the console does not show.
bool TRANEVENTLINE(const TRANEVENT& event, char* out, std::size_t size);
// The console of zirivez: each event printed as the program prints it.
extern const TRANLISTENER TRANCONSOLE;
// The runs' events go to `listener` from now (null: the console).
void TRANLISTEN(const TRANLISTENER* listener);

// ------------------------------------------------------------------- a run
// One run over `name` (a file, or a pattern of files, as the command line
// names it): each file loaded and translated, its object file written, its
// events heard. Returns the OR of every code reported (the exit status's
// source).
int TRANRUNFILE(const char* name, const TRANSETTINGS& settings);
// Loads the file `full` (a full name) and no more; 0 or the error. The
// loaded lines can then be read and the core asked about them until the
// run is closed.
int TRANLOAD(const char* full, const TRANSETTINGS& settings);
// Sends the loaded source to the core's module method (modes 1 and 2 of
// OT_MODARGS); the core's line 0 is loaded line `from` (0-based), as the
// driver's later attempts start at a procedure start. The core's result.
int TRANMODULE(OT_MODARGS* args, unsigned from = 0);
// The loaded lines at which procedures start (from 0), and how many: at
// most TRANMAXPROCSTARTS are noted.
constexpr unsigned TRANMAXPROCSTARTS = 64;
unsigned TRANPROCSTARTS(const std::uint16_t** starts);

// ---------------------------------------------------------- loaded source
// One loaded line: the file and line it came from and its text.
struct TRANLINE {
    const char* FILE; // good until the next load
    unsigned LINE;
    unsigned LENGTH;
    char TEXT[258];
};
// Lines of the last load.
unsigned TRANLOADEDLINES();
// Loaded line `n` (from 1); false when there is no such line.
bool TRANLOADEDLINE(unsigned n, TRANLINE* line);
// Where byte `column` of loaded line `n` (from 1) came from, as the
// preprocessor recorded it: its physical line of the loaded line's FILE
// into *line and its byte there (from 0) into *user; a byte that a macro
// made is placed at the macro's call. False (and *user `column`) when its
// place is not known.
bool TRANUSERPLACE(unsigned n, unsigned column, unsigned* line, unsigned* user);
// The same without the line.
bool TRANUSERCOLUMN(unsigned n, unsigned column, unsigned* user);
// The same for the token of `length` bytes at `column`: true only when all
// its bytes were copied from one run of the user's text (a token that a
// macro made stands nowhere there). *line (when asked for) is then the
// loaded line with LINE the physical line the token is on, good until the
// next call.
bool TRANUSERTOKEN(unsigned n, unsigned column, unsigned length, unsigned* user,
                   const TRANLINE** line = nullptr);

// ------------------------------------------------------------- observing
// A note of the core placed in the loaded source: ATTEMPT counts the core's
// starts over the file (0 the first; each restart after an error one more).
struct TRANNOTE {
    VELNOTE NOTE;
    unsigned ATTEMPT;
    unsigned LOADEDLINE; // from 1 (0 for a note without a place)
};
struct TRANOBSERVER {
    void (*HEAR)(void* context, const TRANNOTE& note);
    void* CONTEXT;
    // A note of the preprocessor; `loadedline` the loaded line (from 1) a
    // macro use is on.
    void (*PREP)(void* context, const K_PPNOTE& note, unsigned loadedline);
};
// The core's and the preprocessor's notes of the runs go to `observer` from
// now (null: none; the core and the preprocessor then tell nothing). Called
// while no translator object is open (before TRANOPENRUN): the object is
// made for it (its line method tells the core's observer each line).
void TRANOBSERVE(const TRANOBSERVER* observer);
