// LSPDIAG: a translator error made precise from what the translator read:
// its range the token at fault (an unknown statement word for a syntax error
// just after it; the line's last token for an error at its end), the
// structure a structure error leaves open, and the include lines that lead
// to the file it is in.
#pragma once
#include "LSPCHECK.h"

// Refines `f`, the report of error number `err`, by `records`.
void LSPREFINE(LSPFINDING* f, int err, const LSPRECORDS& records);

// The #include lines that lead to `f`'s file, nearest first: `chain` the
// files and lines that include it, as the preprocessor had them open.
void LSPINCLUDECHAIN(LSPFINDING* f, const std::vector<LSPPLACE>& chain, const LSPRECORDS& records);

// A structure: the word that opens it and the one that closes it.
struct LSPSTRUCTURE {
    int OPEN;
    int CLOSE;
    const char* WORD;
};
// The structure a token opens or closes (which in *opens); null for none.
const LSPSTRUCTURE* LSPSTRUCTUREOF(int tok, bool* opens);
