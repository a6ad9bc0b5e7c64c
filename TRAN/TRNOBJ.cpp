// TRNOBJ: the class records C_TRAN and C_TRANOBSERVED and their category
// tables CT_TRNOBJ and CT_TRNOBJOBSERVED.
#include "TRNOBJ.h"

#include "VELT.h"

#include <iterator>

namespace {
// Methods VMGETLINE to VMFILEISAPP: the line callback, nothing, the
// application callback.
const K_METHOD TRANSLOTS[] = {TRAN_OT_GETLINE, nullptr, TRAN_OT_FILE_IS_APP};
static_assert(std::size(TRANSLOTS) == VMFILEISAPP - VMGETLINE + 1);
// The same with the line callback that tells the observer each line.
const K_METHOD OBSERVEDSLOTS[] = {TRAN_OT_GETLINEOBSERVED, nullptr, TRAN_OT_FILE_IS_APP};
static_assert(std::size(OBSERVEDSLOTS) == std::size(TRANSLOTS));
} // namespace

const K_CLASS C_TRAN = {1, &C_VELT,  sizeof(PR_TRAN), VMGETLINE, K_SIGNATURE, std::size(TRANSLOTS),
                        0, TRANSLOTS};
const K_CLASS* const CT_TRNOBJ[1] = {&C_TRAN};
const K_CLASS C_TRANOBSERVED = {1,         &C_VELT,      sizeof(PR_TRAN),
                                VMGETLINE, K_SIGNATURE,  std::size(OBSERVEDSLOTS),
                                0,         OBSERVEDSLOTS};
const K_CLASS* const CT_TRNOBJOBSERVED[1] = {&C_TRANOBSERVED};
