// K_OVER: the overlay of the file service: texts held in memory that are
// read in place of the host's files of the same full names (the documents a
// language server has open, saved or not), and a switch that makes every
// write go nowhere, so a check of a source leaves the disk as it was.
#pragma once
#include "K_IO.h"

#include <cstddef>
#include <string>

// Holds `bytes` as the file with the full name `full` (as K_FPARSE gives it;
// names are compared without regard to case). Replaces what was held.
void K_OVSET(const char* full, std::string bytes);
void K_OVDROP(const char* full);
void K_OVCLEAR();
// The bytes held for `full`, or null.
const std::string* K_OVFIND(const char* full);

// While on, every file opened to be created, replaced or written is a file
// in memory whose bytes are dropped when it is closed, and K_DELETE deletes
// nothing; reads of files that are not held still go to the host.
void K_OVNOWRITE(bool on);
bool K_OVNOWRITING();

// The byte-stream device's side. Opens `full` from the overlay when it is
// held or when writing goes nowhere: 0 or an error with the handle made;
// K_OVPASS when the host is to open the file.
constexpr int K_OVPASS = 1;
int K_OVOPEN(K_HANDLE* handle, const char* full, unsigned service, bool update);
