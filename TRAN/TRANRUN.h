// TRANRUN: the driver for programs that embed it (the language server, the
// object-file reader): a session kept from run to run, one run over one file
// with the settings as the command line folds them, its events typed, and
// the loaded source read through one routine.
#pragma once
#include <cstdint>

struct OT_MODARGS;

// ---------------------------------------------------------------- session
// A program that runs the driver again and again keeps one session: the two
// work segments are made at its first run and kept for every later one (a
// segment's handle is never given again, so making them for every run would
// use the handles up), while the translator object and the include names,
// which live in the heap, are made for each run and given back after it.

// Opens what is not open of the session: SESSIONOPEN, or which part could
// not be had (NOTRANSLATOROBJECT, NOTEXTSEGMENT, NOINDEXSEGMENT of TRAN.h);
// the segments already open stay open either way.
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
