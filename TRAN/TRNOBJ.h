// TRNOBJ: the driver's class, which supplies the core's line and
// application callbacks.
#pragma once
#include "KLIB.h"

extern const K_CLASS C_TRAN;
extern const K_CLASS* const CT_TRNOBJ[1];
// The same class for a run with an observer: its line method tells the
// core's observer each line's tokens.
extern const K_CLASS C_TRANOBSERVED;
extern const K_CLASS* const CT_TRNOBJOBSERVED[1];

int TRAN_OT_GETLINE(void* self, K_ARG pbuf, K_ARG linenumber, K_ARG);
int TRAN_OT_GETLINEOBSERVED(void* self, K_ARG pbuf, K_ARG linenumber, K_ARG);
int TRAN_OT_FILE_IS_APP(void* self, K_ARG, K_ARG, K_ARG);
