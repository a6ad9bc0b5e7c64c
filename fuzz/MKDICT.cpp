// MKDICT: writes the fuzzers' dictionary to standard output: every reserved
// word of the keyword, function and operator-word tables (so it never drifts
// from them), the preprocessor's directives, and the marks that open the
// other token classes.
#include "VELTAB.h"

#include <cstdio>

namespace {
// Directive lines and the punctuation of names, fields, strings and numbers.
constexpr const char* EXTRAS[] = {
    "#define ",
    "#undef ",
    "#include ",
    "#ifdef ",
    "#ifndef ",
    "#if ",
    "#else",
    "#endif",
    "#line ",
    "defined(",
    "##",
    "/*",
    "*/",
    "//",
    "\\\\\\x0A",
    "\\\"",
    "REM ",
    "$",
    "%",
    "&",
    ":",
    "::",
    ".",
    "(",
    ")",
    ",",
    ";",
    "=",
    "<>",
    "<=",
    ">=",
    "**",
    "%c",
    "$FFFF",
    "&7FFFFFFF",
    "1E308",
    "PROC p:",
    "ENDP",
    "APP x",
    "ENDA",
    "LOCAL a%, b&, c$(10), d(3)",
    "GLOBAL ",
    "EXTERNAL ",
};

void walk(const std::uint8_t* table) {
    RESERVEDCURSOR cursor;
    RESERVEDENTRY entry;
    FIRSTRESERVED(&cursor, table);
    while (NEXTRESERVED(&cursor, &entry))
        std::printf("\"%s\"\n", entry.NAME);
}
} // namespace

int main() {
    walk(KEYWORDTABLE);
    walk(FUNCTIONTABLE);
    walk(OPERATORWORDS);
    for (const char* e : EXTRAS)
        std::printf("\"%s\"\n", e);
}
