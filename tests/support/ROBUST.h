// ROBUST: fault walks over end-to-end runs of the built program. A walk
// runs a batch once without a fault, then again with the n-th allocation or
// host call failing, for n = 1, 2, ... until three runs in a row no longer
// differ from the clean one, and checks every run.
#pragma once
#include "support/RUNPROG.h"

#include <string>
#include <utility>
#include <vector>

// A batch: the files of the scratch directory and the command line.
struct ROBUSTBATCH {
    const char* NAME;
    std::vector<std::pair<std::string, std::string>> FILES;
    std::vector<std::string> ARGS;
};

// Runs the program in `cwd` with one more environment variable.
PROGRESULT RUNWITHENV(const std::vector<std::string>& args, const std::string& cwd,
                      const std::string& var, const std::string& value);

// What a faulted run must show: one of `texts` on a line the clean run does
// not have. `status` is the exit-status bits that such a report adds.
struct ROBUSTFAULT {
    std::string VAR;                // ZIRIVEZ_TEST_FAILALLOC or ZIRIVEZ_TEST_FAILIO
    std::string SPEC;               // the value with "%n" where n goes
    std::vector<std::string> TEXTS; // texts that report the fault
};

// Walks n over every call the batch makes; gives the number of runs that
// differed from the clean one.
// Each faulted run must end normally, report the fault, leave no object file
// for a file that did not translate ok, leave the object of every file that
// did translate ok byte for byte as the clean run wrote it, leave no
// temporary file, and (unless the fault was fatal to the batch) go on with
// every file of the batch.
unsigned ROBUSTWALK(const ROBUSTBATCH& batch, const ROBUSTFAULT& fault);
