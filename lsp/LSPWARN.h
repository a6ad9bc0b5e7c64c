// LSPWARN: the server's own warnings over what the translator read of a
// module, which the translator lets pass and the handheld refuses only when
// the program runs: a name that nothing in the module declares (an external
// the user may have misspelled), and a call of one of the module's own
// procedures with another number or other types of arguments than its PROC
// line takes.
#pragma once
#include "LSPCHECK.h"

#include <functional>
#include <string>
#include <vector>

// Which of the warnings a module has silenced.
struct LSPQUIET {
    bool EXTERNALS = false;
    bool CALLS = false;
};

// What a module's own comments silence: a line of the module `full` that
// begins with a comment (REM or /*, as the preprocessor noted it) holding
// "zirivez-ls: quiet", followed by "externals" or "calls" for one kind only,
// silences the module's warnings of that kind (of both kinds when neither
// word follows). `lines` are the module's lines as the user wrote them.
LSPQUIET LSPQUIETOF(const LSPRECORDS& records, const std::string& full,
                    const std::vector<std::string>& lines);

// How the user spelled the name at a place ("" when it cannot be read).
using LSPSPELLING = std::function<std::string(const LSPPLACE&)>;

// The warnings of a module's records, in the order of their places; names
// are shown as spelled where they are declared (else as the core folds them).
std::vector<LSPFINDING> LSPWARNINGS(const LSPRECORDS& records, const LSPQUIET& quiet,
                                    const LSPSPELLING& spelling);

// The names that `proc` may use and the module declares (its parameters and
// LOCALs, every GLOBAL of the module), as spelled, closest to `name`.
std::vector<std::string> LSPCLOSESTDECLARED(const LSPRECORDS& records, const LSPPROC& proc,
                                            const std::string& name, const LSPSPELLING& spelling);

// The names of `names` closest to `name` as a misspelling of it, the
// closest first (at most three; none when no name is close).
std::vector<std::string> LSPCLOSEST(const std::string& name, const std::vector<std::string>& names);

// The warnings added to a check's findings, unless its module silences them
// (by a comment, or by its name in `settings`' QUIET).
void LSPADDWARNINGS(LSPCHECKED* checked, const LSPSETTINGS& settings);
