// FUZZVEDUMP: the object-file check of the test helpers, in process for the
// fuzz targets: the dumper's reader takes the file apart, and a file it
// refuses ends the run at once so that the fuzzer keeps the input.
#include "FUZZSUPPORT.h"
#include "support/VEDUMPCHECK.h"

#include "VEOBJ.h"

#include <fstream>
#include <iterator>

bool VEDUMPVALIDATES(const std::string& path, std::string* msg) {
    std::ifstream in(path, std::ios::binary);
    VEBYTES bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool valid = VEREADOBJECT(path, bytes).VALID;
    if (msg != nullptr && !valid)
        *msg = "refused by the object-file reader";
    FUZZCHECK(valid && "vedump refuses the object file");
    return valid;
}
