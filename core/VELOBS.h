// VELOBS: what the translator tells an observer as it reads a module: each
// token with its class and its place in the line, what the core made of it
// (a declaration, a label, a procedure) and the symbols it found. The observer
// is optional: T->OBSERVER is null in the translator, and then nothing is
// told. It allocates nothing of the core's and never raises an error.
#pragma once
#include <cstdint>

enum class VELNOTEKIND : std::uint8_t {
    TOKEN,       // a token as the lexer read it: its class is TOK's
    DECLARATION, // the token declares a name: SCOPE, TYPE (its sizes are its SYMBOL's)
    LABEL,       // the token defines a label (name::)
    LABELREF,    // the token names a label (GOTO, ONERR, VECTOR)
    PROCEDURE,   // the token names the procedure on its PROC line: TYPE
    SYMBOL,      // a symbol of the procedure read last (no place): NAME, its KIND as
                 // TOK, SCOPE, TYPE, ARRAY, ELEMENTS, MAXLEN; told when its pass
                 // ends, or stops
    ARGUMENT,    // an argument of a procedure call, read to its end: the call's
                 // token's place, TYPE the argument's, ELEMENTS its index from 0
    CALLED,      // a procedure call read to its closing bracket: the call's token's
                 // place, ELEMENTS the number of its arguments
};

// Where a name lives, as the core's symbol classes have it.
enum class VELSCOPE : std::uint8_t { NONE, PARAMETER, EXTERNAL, GLOBAL, LOCAL };

struct VELNOTE {
    VELNOTEKIND KIND;
    VELSCOPE SCOPE;
    std::uint8_t TYPE; // type code of a name, constant, procedure or function
    std::uint8_t PASS; // 0 the first pass over the procedure, 1 the second
    bool ARRAY;        // a name: an array
    int TOK;           // the token's code
    unsigned LINE;     // the line, from 1, counted from where the core started
    unsigned COLUMN;   // byte of that line where the token starts
    unsigned LENGTH;   // bytes of the token
    unsigned ELEMENTS; // a declared array's elements
    unsigned MAXLEN;   // a declared string's maximum length
    const char* NAME;  // a name as the core holds it (folded, suffix, no colons); "" else
};

struct VELOBSERVER {
    void (*HEAR)(VELOBSERVER* self, const VELNOTE& note);
};

// Tells the observer of T (which must be set) about the current token.
void VELNOTETOKEN(VELNOTEKIND kind);
// The same for a name the current token stands for, with its symbol record.
struct SYMBOL;
void VELNOTESYMBOL(VELNOTEKIND kind, const SYMBOL* symbol);
// The current token declares a name of class `cls` (SYPARAMETER, SYGLOBAL
// or SYLOCAL).
void VELNOTEDECLARATION(int cls);
// Tells the observer (when there is one) the tokens of the line the owner
// has just delivered: an owner with an observer calls it from its line
// method, so that the translator's own fetching tests nothing.
void VELNOTELINE();
// Every symbol of the procedure's table, as SYMBOL notes.
void VELNOTESYMBOLS();
// Where the current token stands, to be told later of a call it begins.
struct VELNOTEPLACE {
    unsigned LINE, COLUMN, LENGTH;
};
VELNOTEPLACE VELNOTEHERE();
// An ARGUMENT or CALLED note of the call whose token stood at `at`.
void VELNOTECALL(VELNOTEKIND kind, const VELNOTEPLACE& at, int type, unsigned count);
