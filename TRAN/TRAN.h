// TRAN: the driver: command line, batch of input files, loading through the
// preprocessor into the text and index segments, the translator object's
// callbacks, and the console reports of every error.
#pragma once
#include "KLIB.h"
#include "K_PREP.h"
#include "TRANRUN.h"

#include <cstdint>

// The session that the driver's work runs in: the file devices, the
// translator object TRAN and the text and index segments PLT and PLI.
// OPENSESSION gives 0, or which part could not be had (and then leaves
// nothing of the session open); CLOSESESSION closes what is open of it, the
// include-file names of the last file loaded included.
int OPENSESSION();
void CLOSESESSION();

void TRANSLATEFILES(const char* pinfiles, const char* ppath, char** defines);
void DOAFILE(const std::uint8_t* pinfilename, const char* ppath, char** defines);
int LOADFILE(const char* pinname, const char* ppath, char** ppdefines);
void TRANSLATE(const std::uint8_t* pinname, char* poutname);
void REPORTTRANERR(unsigned lineno, int err);
int PREPERRFUNC(int errflag, const char* pmess, int line, const char* fname);

struct TRANEVENT;
// Tells an event of the run to its listener (TRANRUN), placing an error in
// the user's line first when the listener asks for that.
void TRANTELL(TRANEVENT* event);
// Gives the core of the translator object the observer of TRANOBSERVE (or
// none) for the attempt about to start.
void TRANSETOBSERVER(void* object, unsigned attempt);
// Whether an observer hears the core's notes.
bool TRANOBSERVING();
// The preprocessor's notes, passed on to the observer (K_PPNOTES' function).
void TRANPREPNOTE(void* context, const K_PPNOTE& note);
// Gives back the places of the loaded lines that TRANUSERCOLUMN answers from.
void TRANCLOSEUSERLINES();
// Forgets them without giving them back (they lived in a heap laid out afresh).
void TRANFORGETUSERLINES();
// Whether the load about to start keeps the places of its lines (a program
// that embeds the driver asks for them; zirivez's own runs keep none).
bool TRANPLACING();
// The places of the last load forgotten, for a new one.
void TRANPLACESBEGIN();
// The places of loaded line `n` (from 0, each line in turn) as the
// preprocessor gave them; when they cannot be kept, no line's are.
void TRANPLACESLINE(unsigned n, const K_PPPLACES& places);

// One line-index record: three little-endian 16-bit fields in the index segment.
struct LOOKUP {
    std::uint16_t INCLUDEFILE; // offset of the line's file name in PINCLS
    std::uint16_t LINENUMBER;  // the line's number within that file
    std::uint16_t ADDR;        // low 16 bits of the line's offset in the text segment
};
constexpr unsigned LOOKUPSIZE = 6;
constexpr unsigned MAXPROCSTARTS = TRANMAXPROCSTARTS;
constexpr unsigned MAXLINES = 5455;
constexpr std::uint32_t TEXTSEGBYTES = 65536;

// Driver state shared by the loading and the reporting.
extern void* TRAN;        // the translator object, class C_TRAN
extern int PLT;           // text segment "VELTRAN.SEG", -1 when there is none
extern int PLI;           // index segment "VELINDX.SEG", -1 when there is none
extern int DOPREP;        // -P: write the ".PRP" copy
extern int ANERRORSEEN;   // OR of every reported code; its low 8 bits are the exit status
extern char* PINCLS;      // include-file names of the current file, back to back
extern unsigned LCNT;     // lines loaded
extern unsigned BASELINE; // loaded line at which the current attempt starts
extern char* CURRVEO;     // output name of the current file
extern std::uint16_t PROCSTARTS[MAXPROCSTARTS];
extern std::uint16_t* PLASTPROC;

// Each name in PINCLS is followed by its includer: the offset of the name of
// the file whose #include first brought it in (NOINCLUDER for the main file)
// and the line of that #include, both 16-bit, low byte first.
constexpr unsigned INCLUDERBYTES = 4;
constexpr unsigned NOINCLUDER = 0xFFFF;
struct INCLUDER {
    unsigned FILE; // offset in PINCLS, or NOINCLUDER
    unsigned LINE;
};
INCLUDER INCLUDEROF(unsigned file);

void READLOOKUP(unsigned index, LOOKUP* record);
// Records index and index + 1, read together.
void READLOOKUPPAIR(unsigned index, LOOKUP* here, LOOKUP* next);
void WRITELOOKUP(unsigned index, const LOOKUP* record);
// Text bytes [offset, offset + length) of the text segment PLT: written, and
// read into `dest`.
void WRITETEXT(std::uint32_t offset, const void* bytes, std::size_t length);
void READTEXT(std::uint32_t offset, void* dest, std::size_t length);
