// LSPFEAT: the answers to hover, definition, completion and document
// symbols, from the translator's records of the module and the core's keyword
// and function tables.
#pragma once
#include "LSPRECORD.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// The document a request is about.
struct LSPVIEW {
    std::string FULL;               // its full name
    std::vector<std::string> LINES; // its lines, code page 850
    const LSPRECORDS* RECORDS;      // what the translator read of its module
    std::string IPATH;              // the include path
    // A protocol location or range of a place in any file of the module.
    std::function<nlohmann::json(const LSPPLACE&)> LOCATION;
    std::function<nlohmann::json(const LSPPLACE&)> RANGE;
    // Code page 850 text as UTF-8.
    std::function<std::string(const std::string&)> TEXT;
};

// Each answers for the byte `column` (from 0) of line `line` (from 1); null
// when there is nothing to say.
nlohmann::json LSPHOVER(const LSPVIEW& view, unsigned line, unsigned column);
nlohmann::json LSPDEFINITION(const LSPVIEW& view, unsigned line, unsigned column);
nlohmann::json LSPCOMPLETION(const LSPVIEW& view, unsigned line, unsigned column);
nlohmann::json LSPSYMBOLS(const LSPVIEW& view);

// A built-in function's signature, as hover and completion show it: its
// arguments, result type and list forms.
std::string LSPSIGNATURE(const char* name);
