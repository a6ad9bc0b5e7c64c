// K_GETFLG: flags parsed against a compact specification such as "O*,I*,D*,P!".
#pragma once
#include <cstdint>
#include <initializer_list>

// One record per flag that takes text values.
struct K_GETFLGREC {
    std::uint16_t ARGC; // values found
    std::uint16_t ARGM; // most values allowed
    char** ARGP;        // receives a pointer to each value
};

// `targets` holds one pointer for each entry of the specification (a K_GETFLGREC* for "*",
// an int* for "!" and "#", an int32_t* for "$"), then the rest record.
// The values are written packed into `command` (at most 255 characters) from
// its start. Returns 0, -1 for a bad specification, -2 for a bad word (or a
// target list that does not match the specification), -6 for too many values
// or a number out of range.
int K_GETFLG(char* command, const char* spec, std::initializer_list<void*> targets);
