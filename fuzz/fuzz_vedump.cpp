// fuzz_vedump: the object-file reader and its printers on arbitrary bytes.
// Whatever the bytes, reading ends with a verdict, and the listing, the
// JSON form and the error line of that verdict can be made.
#include "FUZZSUPPORT.h"

#include "VEOBJ.h"
#include "VEPRINT.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FUZZHEAP();
    VEOBJECT obj = VEREADOBJECT("FUZZ.VEO", VEBYTES(data, data + size));
    std::string listing = VELISTING(obj);
    std::string json = VEJSON(obj);
    if (!obj.VALID)
        FUZZCHECK(!VEERRORLINE(obj).empty());
    return 0;
}
