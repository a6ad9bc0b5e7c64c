// TRNOBJ: the class record C_TRAN and its category table CT_TRNOBJ.
#include "TRNOBJ.h"

#include "VELT.h"

namespace {
// Slots 5, 6, 7: the line callback, nothing, the application callback.
const K_METHOD TRANSLOTS[3] = {TRAN_OT_GETLINE, nullptr, TRAN_OT_FILE_IS_APP};
} // namespace

const K_CLASS C_TRAN = {1, &C_VELT, sizeof(PR_TRAN), 5, K_SIGNATURE, 3, 0, TRANSLOTS};
const K_CLASS* const CT_TRNOBJ[1] = {&C_TRAN};
