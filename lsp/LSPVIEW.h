// LSPVIEW: what every feature of the server reads: the document a request
// is about with the translator's records of its module, and the words and
// places the answers are made of (the reserved words of the core's tables,
// a place's text as written, a declared name's shape).
#pragma once
#include "LSPRECORD.h"
#include "VELTAB.h"

#include <map>
#include <string>
#include <vector>

// The document a request is about.
struct LSPVIEW {
    std::string FULL;               // its full name
    std::vector<std::string> LINES; // its lines, code page 850
    const LSPRECORDS* RECORDS;      // what the translator read of its module
};

// The reserved words of the core's tables, by name.
struct LSPRESERVED {
    std::map<std::string, RESERVEDENTRY> KEYWORDS, FUNCTIONS, OPERATORS;
};
const LSPRESERVED& LSPRESERVEDWORDS();

std::string LSPUPPER(const std::string& s);
// "FILE.VEL line 3": a place for the reader.
std::string LSPWHERE(const LSPPLACE& at);
// The text at a place as the user wrote it (code page 850).
std::string LSPWRITTEN(const LSPVIEW& view, const LSPPLACE& at);
// The whole line of a place, trimmed: a procedure's PROC line.
std::string LSPHEADER(const LSPVIEW& view, const LSPPLACE& at);
// A name as the user wrote it, without the colons of a call or a label.
std::string LSPNAMEOF(const LSPVIEW& view, const LSPPLACE& at);
// "parameter", "GLOBAL", "LOCAL", "external" ("" for none).
const char* LSPSCOPENAME(VELSCOPE scope);
// What a declared name is: its type, an array's elements, a string's length.
std::string LSPSHAPE(const LSPSYMBOL& s);
// The symbol a name or label token stands for in its procedure (and that).
const LSPSYMBOL* LSPSYMBOLAT(const LSPVIEW& view, const LSPTOKEN& t, const LSPPROC** proc);
// The macro whose call or definition holds byte `column` of `line`.
const LSPMACRO* LSPMACROAT(const LSPVIEW& view, unsigned line, unsigned column);
// The file that the #include holding byte `column` of `line` opened.
bool LSPINCLUDEAT(const LSPVIEW& view, unsigned line, unsigned column, std::string* target);
// A built-in function's signature, as hover and completion show it: its
// arguments, result type and list forms.
std::string LSPSIGNATURE(const char* name);
// Text between code fences.
std::string LSPCODE(const std::string& text);
