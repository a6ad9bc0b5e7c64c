// VEDUMPCHECK: reading translator output back with build/vedump, an
// independent reader of object files, from any end-to-end test.
#pragma once
#include <string>
#include <vector>

// True when build/vedump reads the object file at `path` without a
// validation error. Otherwise false, and `msg` (when given) receives
// vedump's message ("<file>: offset <n>: <what>") or why it could not run.
bool VEDUMPVALIDATES(const std::string& path, std::string* msg);

struct VEDUMPRESULT {
    std::string OUT; // standard output
    std::string ERR; // standard error
    int STATUS;      // exit status, -1 when it did not exit normally
};

// Runs build/vedump with `args` in directory `cwd`.
VEDUMPRESULT VEDUMPRUN(const std::vector<std::string>& args, const std::string& cwd);
