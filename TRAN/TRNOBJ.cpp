// TRNOBJ: the class record C_TRAN and its category table CT_TRNOBJ.
#include "TRNOBJ.h"

#include "VELT.h"

#include <iterator>

namespace {
// Methods VMGETLINE to VMFILEISAPP: the line callback, nothing, the
// application callback.
const K_METHOD TRANSLOTS[] = {TRAN_OT_GETLINE, nullptr, TRAN_OT_FILE_IS_APP};
static_assert(std::size(TRANSLOTS) == VMFILEISAPP - VMGETLINE + 1);
} // namespace

const K_CLASS C_TRAN = {1, &C_VELT,  sizeof(PR_TRAN), VMGETLINE, K_SIGNATURE, std::size(TRANSLOTS),
                        0, TRANSLOTS};
const K_CLASS* const CT_TRNOBJ[1] = {&C_TRAN};
