// K_PREP: the preprocessor: turns a source file and its include files into
// output lines with comments removed, directives obeyed and macros expanded.
#pragma once
#include <cstdint>

struct PPTAB; // the state of one open preprocessor

// Error function: FLAG 1 error, 0 warning; MESS the message; LINE and FNAME the
// line number and full name of the file being read. Nonzero asks to stop.
using K_PPERRFN = int (*)(int FLAG, const char* MESS, int LINE, const char* FNAME);

// Opens the preprocessor on a main file. 0, or a negative error number (no
// handle is left then).
//   PPT   out: where the handle is stored
//   FNAME the main file's full name (at most 129 characters)
//   FPATH the include path for <...> includes and quoted ones not found beside
//         the main file ("" or null: none)
//   BFLAG nonzero: runs of blanks are cut to their first character and lines
//         empty after leading blanks are dropped
//   CFLAG nonzero: redefining a defined macro is reported as a warning
//   FUNC  the error function
int K_PPOPEN(PPTAB** PPT, const char* FNAME, const char* FPATH, int BFLAG, int CFLAG,
             K_PPERRFN FUNC);

// The include path as K_PPOPEN keeps it: FPATH with a `\` added when it
// names an existing directory and ends in no separator (`include` is the
// directory include, not a name in the working directory); else as written.
// OUT holds 130 bytes; FPATH is at most 129 characters.
void K_PPPATH(const char* FPATH, char* OUT);

// PT the handle; FLAG nonzero: VEL string rules (doubled quotes, REM comments),
// zero: C string rules (single and double quotes, backslash escapes).
void K_PPVEL(PPTAB* PT, int FLAG);

// PT the handle; DEFIN a define text "NAME", "NAME=BODY" or "F(a)=BODY".
// Errors go to the error function with line 0 and never stop anything. Returns 0.
int K_PPINS(PPTAB* PT, const char* DEFIN);

// Reads the next output line. PT the handle; PDEST the output buffer, which
// must hold DLEN + 1 bytes; DLEN its size without the terminating zero.
// Returns the line's length (0 .. DLEN - 1), -36 at the end of the input (the
// handle is then released and dead), or another negative error number (the
// caller then calls K_PPCLOSE).
int K_PPREAD(PPTAB* PT, char* PDEST, int DLEN);

// PT the handle; BUF (130 bytes) receives the full name of the file being read;
// PLINE receives its line number: that of the last physical line read.
void K_PPINFO(PPTAB* PT, char* BUF, std::uint16_t* PLINE);

// PT the handle. The full name K_PPINFO gives, where the handle keeps it: good
// until the next call on the handle.
const char* K_PPNAME(PPTAB* PT);

// PT the handle. A number that changes whenever the name K_PPNAME gives may
// have changed: while it stays, so does the name.
unsigned K_PPNAMENO(PPTAB* PT);

// PT the handle. The full name of the file `DEPTH` files below the one being
// read in the include stack (1: the file that includes it), where the handle
// keeps it, and in *PLINE the number of the last line read from it, its
// #include; null when the stack is not that deep.
const char* K_PPINCLUDER(PPTAB* PT, unsigned DEPTH, unsigned* PLINE);

// What the preprocessor tells a listener as it reads, each a note:
//   K_PPDEFINE   a #define: NAME, its place, TEXT the directive's line
//   K_PPUSE      a macro called on an output line (not inside another
//                macro): NAME, the call's place, OUT and OUTLENGTH the bytes
//                of the output line that its expansion gave
//   K_PPINCLUDE  an #include that opened a file: the name's place, TARGET
//   K_PPSKIPPED  lines that an #if, #ifdef, #ifndef or #else left out: FILE,
//                LINE to ENDLINE
//   K_PPINCNAME  every #include line read, before its file is sought (told
//                also when it cannot be opened or its name is not closed):
//                the name's place, NAME, TEXT its opening " or <, TARGET
//                the name a quoted name is first completed against ("" for
//                <name>), PATH the include path it is sought in then
//   K_PPCOMMENT  a comment removed, one note for each physical line it
//                covers: its bytes there, from COLUMN, LENGTH of them (a
//                REM's to the end of its line; told only when no comment or
//                continuation before it on its logical line moved it)
// A place is FILE, LINE and COLUMN (byte of the logical line, from 0) and
// LENGTH; a define given to K_PPINS has LINE 0.
enum : int { K_PPDEFINE, K_PPUSE, K_PPINCLUDE, K_PPSKIPPED, K_PPINCNAME, K_PPCOMMENT };
struct K_PPNOTE {
    int KIND;
    const char* FILE;
    unsigned LINE;
    unsigned COLUMN;
    unsigned LENGTH;
    unsigned ENDLINE;
    unsigned OUT;
    unsigned OUTLENGTH;
    const char* NAME;
    const char* TARGET;
    const char* TEXT;
    const char* PATH; // K_PPINCNAME's only
};
using K_PPNOTEFN = void (*)(void* CONTEXT, const K_PPNOTE& NOTE);
// PT the handle; FN (null: none) hears the notes from now, with CONTEXT.
void K_PPNOTES(PPTAB* PT, K_PPNOTEFN FN, void* CONTEXT);

// Where the bytes of an output line came from, as runs: each run holds the
// output bytes from OUT to the next run's OUT (the last to the line's end).
//   K_PPCOPIED  bytes copied from physical line LINE of the line's file,
//               the run's first at byte COLUMN (from 0)
//   K_PPMACRO   bytes a macro call made: the call's first byte is byte
//               COLUMN of physical line LINE
//   K_PPUNKNOWN bytes whose place was not kept (the record ran out of room)
enum : std::uint8_t { K_PPCOPIED, K_PPMACRO, K_PPUNKNOWN };
struct K_PPRUN {
    std::uint16_t OUT;
    std::uint16_t LINE;
    std::uint16_t COLUMN;
    std::uint8_t KIND;
};
constexpr unsigned K_PPMAXRUNS = 48;
struct K_PPPLACES {
    unsigned COUNT;
    K_PPRUN RUNS[K_PPMAXRUNS];
};
// PT the handle; PLACES (null: none) is filled from now for each output
// line K_PPREAD delivers, before it returns.
void K_PPKEEPPLACES(PPTAB* PT, K_PPPLACES* PLACES);

// PT the handle. Returns the line number of the last physical line read.
unsigned K_PPLINE(PPTAB* PT);

// PT the handle (null allowed). Closes every open file and releases
// everything. 0, or -34 if a file failed to close.
int K_PPCLOSE(PPTAB* PT);
