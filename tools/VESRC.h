// VESRC: source positions of QCode offsets. The source named in the object
// file is loaded through the driver's own loading (preprocessor and line
// index) and the core is asked, in its locate mode, which token produced a
// QCode byte, so positions are those the translator itself works with.
#pragma once
#include "VEOBJ.h"

#include <string>
#include <vector>

// The -i and -d settings of the original translation.
struct VESRCOPTIONS {
    std::string IPATH;
    std::vector<std::string> DEFINES;
};

// Where a QCode byte came from: the file and line the user wrote, the
// 1-based column of the token in the loaded line, and that line's text.
struct VESRCPOS {
    std::string FILE;
    unsigned LINE;
    unsigned COLUMN;
    std::string TEXT;
    unsigned LOADED; // the loaded line, from 1
};

// Each call returns 0 and fills `out`, or returns 1 and puts one message
// into `out`: the source cannot be loaded, no longer matches the object, or
// the position asked for does not exist.
int VEWHERE(const VEOBJECT& obj, const std::string& proc, unsigned long offset,
            const VESRCOPTIONS& opts, std::string* out);
int VESOURCELISTING(const VEOBJECT& obj, const VESRCOPTIONS& opts, std::string* out);
