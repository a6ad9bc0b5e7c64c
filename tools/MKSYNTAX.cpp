// MKSYNTAX: writes the editors' syntax files from the translator's own keyword,
// function and operator-word tables, so an editor colours exactly the words
// that the lexer reserves:
//   mksyntax vim        the Vim/Neovim syntax file (editors/vim/syntax/vel.vim)
//   mksyntax textmate   the TextMate grammar (editors/vscode/syntaxes/vel.tmLanguage.json)
//   mksyntax utf8 FILE  FILE's code page 850 bytes as UTF-8 text, the way an
//                       editor that reads sources as code page 850 shows them
#include "K_CP850.h"
#include "VELT.h"
#include "VELTAB.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using NAMES = std::vector<std::string>;

// The reserved words, by the colour they get.
struct VOCABULARY {
    NAMES STATEMENTS; // statement keywords
    NAMES STRUCTURE;  // DO, WHILE, IF and the words that open, divide and close
    NAMES FUNCTIONS;  // built-in functions
    NAMES OPERATORS;  // AND, OR, NOT
};

NAMES names(const std::uint8_t* table, bool (*wanted)(const RESERVEDENTRY&)) {
    NAMES out;
    RESERVEDCURSOR cursor;
    RESERVEDENTRY entry;
    FIRSTRESERVED(&cursor, table);
    // REM is a structure word, but it ends the line: the grammars take it for a comment.
    while (NEXTRESERVED(&cursor, &entry))
        if (entry.TOK != KWREM && wanted(entry))
            out.emplace_back(entry.NAME);
    // Longest first, so that an alternation tries LEFT$ before LEFT.
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    return out;
}

// A structure word (code from FIRSTSTRUCTUREWORD on), or one of the statements
// that the structure parser takes (their statement byte means nothing: 0).
bool isstructure(const RESERVEDENTRY& e) {
    return (e.TOK & 0xFF) >= FIRSTSTRUCTUREWORD || (e.NINFO >= 2 && e.INFO[1] == 0);
}
bool isstatement(const RESERVEDENTRY& e) {
    return !isstructure(e);
}
bool any(const RESERVEDENTRY&) {
    return true;
}

VOCABULARY vocabulary() {
    return {names(KEYWORDTABLE, isstatement), names(KEYWORDTABLE, isstructure),
            names(FUNCTIONTABLE, any), names(OPERATORWORDS, any)};
}

// Names as one alternation of a regular expression, with `$` escaped (in Vim
// it is a line-end anchor before \| and \), in Oniguruma everywhere).
std::string alternation(const NAMES& names, const char* open, const char* bar, const char* close) {
    std::string out = open;
    for (const std::string& n : names) {
        if (&n != &names.front())
            out += bar;
        for (char c : n)
            out += c == '$' ? std::string("\\$") : std::string(1, c);
    }
    return out + close;
}

// ------------------------------------------------------------------ Vim

// A reserved word is the whole name with any suffix characters written after it
// (the lexer looks them up together), so GET% and PRINT: are ordinary names.
std::string vimreserved(const char* group, const NAMES& names) {
    return std::string("syn match ") + group + " \"\\c\\<" +
           alternation(names, "\\%(", "\\|", "\\)") + "\\%(\\k\\|[:%&.$]\\)\\@!\"\n";
}

constexpr const char* VIMHEAD = R"VIM(" Vim syntax file
" Language:	VEL (sources .vel and their include files)
" Written by tools/MKSYNTAX from the translator's keyword and function tables:
" do not edit, run `make editors` after a change to the tables.

if exists('b:current_syntax')
  finish
endif
let s:cpo_save = &cpo
set cpo&vim

syn case match
" Letters and digits of names; the type suffixes % & $ are not name characters.
syn iskeyword @,48-57,_,192-255

)VIM";

constexpr const char* VIMTAIL = R"VIM(syn match velOperator "<>\|<=\|>=\|\*\*\|[-+*/=<>]"

" Procedure calls name: (a type suffix may come first), labels name::, and the
" name after PROC.
syn match velProcCall "\<\%(\d\)\@!\k\+[%&$]\=:\%([:%&.$]\)\@!"
syn match velLabel "\<\%(\d\)\@!\k\+::\%([:%&.$]\)\@!"
syn match velProcName "\c\%(\<PROC\s\+\)\@<=\%(\d\)\@!\k\+[%&$]\=:"

" Decimal numbers, $ and & hexadecimal numbers, and %c character constants
" (a % that does not end a name or follow an operand).
syn match velNumber "\<\d\+\.\=\d*\%([eE][-+]\=\d\+\)\="
syn match velNumber "\%(\k\)\@<!\.\d\+\%([eE][-+]\=\d\+\)\="
syn match velNumber "\%(\k\|[%&$.]\)\@<![$&]\x\+"
syn match velCharacter "\%(\k\|[%&$.)"]\)\@<!%\S"

" Strings: a doubled quote stands for one quote; one left open ends with the line.
syn region velString start=/"/ skip=/""/ end=/"/ end=/$/

" Comments. The preprocessor removes /* ... */ first (inside strings they are
" text); REM ends the line as a word of its own, but a /* in it that is not
" closed on the line opens a block comment that goes on after the line.
syn region velComment start="/\*" end="\*/"
syn match velInlineComment "/\*.\{-}\*/" contained
syn region velRem start="\c\<REM\%(\k\|[:%&.$]\)\@!" end="$" end="\ze/\*\%(.\{-}\*/\)\@!" keepend contains=velInlineComment

" Preprocessor lines: the directive word is written in small letters, a line
" ending in a backslash goes on in the next one.
syn region velPreProc start="^\s*#\s*\%(define\|undef\|line\|include\|ifdef\|ifndef\|if\|else\|endif\)\%(\s\|$\)\@=" skip="\\$" end="$" contains=velComment,velString,velIncluded,velNumber,velCharacter,velPreProcNumber
syn match velIncluded "<[^<> \t]\+>" contained
syn match velPreProcNumber "\<\%(0x\x\+\|\d\+\)\>" contained

syn sync minlines=50

hi def link velStatement Statement
hi def link velStructure Keyword
hi def link velFunction Function
hi def link velOperatorWord Operator
hi def link velOperator Operator
hi def link velProcCall Function
hi def link velLabel Label
hi def link velProcName Function
hi def link velNumber Number
hi def link velCharacter Character
hi def link velString String
hi def link velComment Comment
hi def link velInlineComment Comment
hi def link velRem Comment
hi def link velPreProc PreProc
hi def link velIncluded String
hi def link velPreProcNumber Number

let b:current_syntax = 'vel'
let &cpo = s:cpo_save
unlet s:cpo_save
)VIM";

void printvim(const VOCABULARY& v) {
    std::cout << VIMHEAD << "\" Reserved words.\n"
              << vimreserved("velStatement", v.STATEMENTS)
              << vimreserved("velStructure", v.STRUCTURE) << vimreserved("velFunction", v.FUNCTIONS)
              << vimreserved("velOperatorWord", v.OPERATORS) << VIMTAIL;
}

// ------------------------------------------------------------------ TextMate

using JSON = nlohmann::ordered_json;

// Name characters are letters (accented ones too), digits and _; as in Vim, a
// reserved word is the whole name with its suffix characters.
JSON tmreserved(const char* scope, const NAMES& names) {
    return {{"name", std::string(scope) + ".vel"},
            {"match", "(?i)\\b" + alternation(names, "(?:", "|", ")") + "(?![\\w:%&.$])"}};
}

JSON captures(std::initializer_list<const char*> scopes) {
    JSON out = JSON::object();
    int n = 1;
    for (const char* s : scopes)
        out[std::to_string(n++)] = {{"name", std::string(s) + ".vel"}};
    return out;
}

JSON include(const char* rule) {
    return {{"include", std::string("#") + rule}};
}

JSON tmrepository(const VOCABULARY& v) {
    JSON r = JSON::object();
    r["blockcomment"] = {{"name", "comment.block.vel"},
                         {"begin", "/\\*"},
                         {"end", "\\*/"},
                         {"beginCaptures", captures({"punctuation.definition.comment"})},
                         {"endCaptures", captures({"punctuation.definition.comment"})}};
    // REM ends the line; a /* in it that is not closed on the line ends the REM
    // and opens a block comment that goes on after the line.
    r["remcomment"] = {{"name", "comment.line.rem.vel"},
                       {"begin", "(?i)\\bREM(?![\\w:%&.$])"},
                       {"end", "$|(?=/\\*(?!.*?\\*/))"},
                       {"patterns", JSON::array({{{"match", "/\\*.*?\\*/"}}})}};
    r["string"] = {{"name", "string.quoted.double.vel"},
                   {"begin", "\""},
                   {"end", "\"(?!\")|$"},
                   {"patterns",
                    JSON::array({{{"name", "constant.character.escape.vel"}, {"match", "\"\""}}})}};
    JSON directive =
        JSON::array({include("blockcomment"),
                     include("string"),
                     {{"name", "string.quoted.other.lt-gt.include.vel"}, {"match", "<[^<>\\s]+>"}},
                     {{"name", "constant.numeric.hex.vel"}, {"match", "\\b0x[0-9A-Fa-f]+\\b"}},
                     include("number"),
                     {{"name", "keyword.operator.vel"}, {"match", "[-+*/%!<>=&|^~]"}}});
    r["preprocessor"] = {
        {"patterns",
         JSON::array(
             {{{"name", "meta.preprocessor.vel"},
               {"begin", "^\\s*(#)\\s*(define|undef|ifdef|ifndef)\\s+(\\w+)"},
               {"beginCaptures",
                captures({"punctuation.definition.directive", "keyword.control.directive",
                          "entity.name.function.preprocessor"})},
               {"end", "(?<!\\\\)$"},
               {"patterns", directive}},
              {{"name", "meta.preprocessor.vel"},
               {"begin", "^\\s*(#)\\s*(define|undef|line|include|ifdef|ifndef|if|else|endif)"
                         "(?=\\s|$)"},
               {"beginCaptures",
                captures({"punctuation.definition.directive", "keyword.control.directive"})},
               {"end", "(?<!\\\\)$"},
               {"patterns", directive}}})}};
    r["procdef"] = {{"name", "meta.function.vel"},
                    {"match", "(?i)\\b(PROC)\\s+((?!\\d)\\w+[%&$]?:)"},
                    {"captures", captures({"keyword.control", "entity.name.function"})}};
    r["label"] = {{"name", "entity.name.label.vel"}, {"match", "\\b(?!\\d)\\w+::(?![:%&.$])"}};
    r["proccall"] = {{"name", "meta.function-call.vel"},
                     {"match", "\\b((?!\\d)\\w+[%&$]?:)(?![:%&.$])"},
                     {"captures", captures({"entity.name.function"})}};
    r["reserved"] = {{"patterns", JSON::array({tmreserved("keyword.other.statement", v.STATEMENTS),
                                               tmreserved("keyword.control", v.STRUCTURE),
                                               tmreserved("support.function.builtin", v.FUNCTIONS),
                                               tmreserved("keyword.operator.word", v.OPERATORS)})}};
    r["number"] = {
        {"patterns",
         JSON::array(
             {{{"name", "constant.numeric.hex.vel"}, {"match", "(?<![\\w%&$.])[$&][0-9A-Fa-f]+"}},
              {{"name", "constant.numeric.decimal.vel"},
               {"match", "(?<![\\w.])(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?"}},
              {{"name", "constant.character.vel"}, {"match", "(?<![\\w%&$.)\"])%\\S"}}})}};
    r["operator"] = {{"name", "keyword.operator.vel"}, {"match", "<>|<=|>=|\\*\\*|[-+*/=<>]"}};
    return r;
}

void printtextmate(const VOCABULARY& v) {
    JSON g = {
        {"$comment", "Written by tools/MKSYNTAX from the translator's keyword and function tables: "
                     "do not edit, run `make editors` after a change to the tables."},
        {"name", "VEL"},
        {"scopeName", "source.vel"},
        {"fileTypes", JSON::array({"vel", "inc"})},
        {"patterns",
         JSON::array({include("blockcomment"), include("preprocessor"), include("remcomment"),
                      include("string"), include("procdef"), include("label"), include("proccall"),
                      include("reserved"), include("number"), include("operator")})},
        {"repository", tmrepository(v)}};
    std::cout << g.dump(2) << "\n";
}

// ------------------------------------------------------------------ text

int printutf8(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mksyntax: cannot read %s\n", path);
        return 1;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::cout << K_CP850TOUTF8(bytes);
    return 0;
}

int usage() {
    std::fprintf(stderr, "usage: mksyntax vim | textmate | utf8 FILE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "vim") == 0)
        printvim(vocabulary());
    else if (argc == 2 && std::strcmp(argv[1], "textmate") == 0)
        printtextmate(vocabulary());
    else if (argc == 3 && std::strcmp(argv[1], "utf8") == 0)
        return printutf8(argv[2]);
    else
        return usage();
    return std::cout.flush() ? 0 : 1;
}
