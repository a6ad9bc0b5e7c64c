// LSPFEAT: the server's features, each in a file of its own, each answering
// from the translator's records with places and records (code page 850
// text); the protocol's JSON is made from them by the server alone.
#pragma once
#include "LSPCHECK.h"
#include "LSPVIEW.h"

#include <string>
#include <vector>

// An item of a completion list. KIND is the protocol's completion kind.
struct LSPITEM {
    std::string LABEL;
    int KIND;
    std::string DETAIL;       // "" none
    std::string SNIPPET = ""; // what is put in, as a snippet ("" the label)
};
enum : int {
    LSPITEMMETHOD = 2,
    LSPITEMFUNCTION = 3,
    LSPITEMVARIABLE = 6,
    LSPITEMKEYWORD = 14,
    LSPITEMSNIPPET = 15,
    LSPITEMFILE = 17,
    LSPITEMCONSTANT = 21,
    LSPITEMREFERENCE = 18
};

// A document symbol: RANGE runs from the start of FROM's line to the end of
// TO's; SELECTION is the name. KIND is the protocol's symbol kind.
struct LSPDOCSYMBOL {
    std::string NAME;
    int KIND;
    std::string DETAIL;
    LSPPLACE FROM, TO, SELECTION;
    std::vector<LSPDOCSYMBOL> CHILDREN;
};
enum : int { LSPSYMBOLMODULE = 2, LSPSYMBOLFUNCTION = 12, LSPSYMBOLVARIABLE = 13 };

// Each answers for the byte `column` (from 0) of line `line` (from 1).
// Markdown text ("" for nothing to say).
std::string LSPHOVER(const LSPVIEW& view, unsigned line, unsigned column);
// The place of a definition; false for none.
bool LSPDEFINITION(const LSPVIEW& view, unsigned line, unsigned column, LSPPLACE* at);
// `triggered`: asked for by a trigger character, which opens an include
// name only.
std::vector<LSPITEM> LSPCOMPLETION(const LSPVIEW& view, unsigned line, unsigned column,
                                   bool triggered);
std::vector<LSPDOCSYMBOL> LSPSYMBOLS(const LSPVIEW& view);

// A signature: its label, the byte ranges of its parameters in the label,
// and what it is.
struct LSPSIGNATUREFORM {
    std::string LABEL;
    std::vector<std::pair<unsigned, unsigned>> PARAMS; // [from, to) in LABEL
    std::string DOC;
};
// The signature of the statement, built-in function or procedure of the
// module whose arguments hold the cursor, and the argument it is in; false
// when it is in none.
bool LSPSIGNATUREHELP(const LSPVIEW& view, unsigned line, unsigned column, LSPSIGNATUREFORM* form,
                      unsigned* active);

// What a name at a place stands for, and every place that names it in the
// module's files (the first of each file's places in the order of the text).
struct LSPREFERENCE {
    LSPPLACE AT;
    bool DECLARES; // a declaration, a label's definition, a PROC line, a #define
};
enum class LSPREFKIND : std::uint8_t {
    LOCAL,
    PARAMETER,
    GLOBAL,
    EXTERNAL,
    LABEL,
    PROCEDURE,
    MACRO
};
struct LSPREFERENCES {
    LSPREFKIND KIND;
    std::string NAME; // as the core or the preprocessor holds it
    std::vector<LSPREFERENCE> PLACES;
};
// False when there is no name, label, procedure or macro at the place.
bool LSPFINDREFERENCES(const LSPVIEW& view, unsigned line, unsigned column, LSPREFERENCES* refs);

// A rename of what the name at a place stands for: every place that names
// it, or why the new name is refused (a name the translator would not take,
// or one that clashes in its scope), and what the user should know (other
// modules name a GLOBAL, an external or a procedure at run time).
struct LSPRENAMING {
    std::vector<LSPPLACE> PLACES;
    std::string REFUSED; // "" when the rename is made
    std::string WARNING; // "" none
};
// The name a rename at the place would change; false for none.
bool LSPRENAMEABLE(const LSPVIEW& view, unsigned line, unsigned column, LSPPLACE* at);
// False when there is nothing to rename at the place.
bool LSPRENAME(const LSPVIEW& view, unsigned line, unsigned column, const std::string& name,
               LSPRENAMING* out);

// A range of lines that folds: from the line that opens it to the one that
// closes it (lines from 1); REGION for lines an #if leaves out.
struct LSPFOLD {
    unsigned FROM, TO;
    bool REGION;
};
// The folds of the document: its procedures, the APP section, the
// structures the translator read, the regions an #if left out.
std::vector<LSPFOLD> LSPFOLDS(const LSPVIEW& view);

// A semantic token of the document: its place (the line's bytes), its type
// (an index of LSPSEMANTICTYPES) and its modifiers (bits of the indexes of
// LSPSEMANTICMODIFIERS).
struct LSPSEMANTIC {
    unsigned LINE, COLUMN, LENGTH;
    unsigned TYPE;
    unsigned MODIFIERS;
};
extern const std::vector<std::string> LSPSEMANTICTYPES;
extern const std::vector<std::string> LSPSEMANTICMODIFIERS;
// The semantic tokens of lines `from` to `to` (from 1) of the document, in
// the order of the text: keywords, functions and procedures, names with
// their scope, labels, constants, macros, and the lines an #if left out.
std::vector<LSPSEMANTIC> LSPSEMANTICS(const LSPVIEW& view, unsigned from, unsigned to);

// A quick fix: its title and the edits that make it (TEXT in place of AT;
// LINE set: TEXT is a new line put before AT's line).
struct LSPEDIT {
    LSPPLACE AT;
    std::string TEXT;
    bool LINE = false;
};
struct LSPACTION {
    std::string TITLE;
    std::vector<LSPEDIT> EDITS;
    bool PREFERRED;
    std::size_t FINDING; // the report of `findings` it mends
};
// The quick fixes of the reports `findings` (the document's) on lines `from`
// to `to` (from 1): a keyword, name or label for a misspelled one; a LOCAL or
// GLOBAL declaration of a name nothing in the module declares.
std::vector<LSPACTION> LSPCODEACTIONS(const LSPVIEW& view, const std::vector<LSPFINDING>& findings,
                                      unsigned from, unsigned to);

// A symbol of the workspace: a procedure, a GLOBAL (in its procedure), an
// APP section or a macro, at its place. KIND is the protocol's symbol kind.
struct LSPWORKSYMBOL {
    std::string NAME;
    int KIND;
    LSPPLACE AT;
    std::string CONTAINER; // "" none
};
enum : int { LSPSYMBOLCONSTANT = 14 };
// The symbols of the module `view` is about and its include files whose
// names hold `query` (letters compared without their case; "" all).
std::vector<LSPWORKSYMBOL> LSPWORKSPACESYMBOLS(const LSPVIEW& view, const std::string& query);
