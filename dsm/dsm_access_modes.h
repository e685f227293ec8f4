// Frame-buffer access modes: the register values that set the board up for
// drawing (mode 1) and, as they are built, for the pixel paths, and the
// write-enable register.
#pragma once

#include "dsm_private_context.h"

// Mode -1 does nothing. A mode without a row here does nothing either.
void vtCorvanDSM_setAccessMode(DsmPrivateContext *context, int32_t mode);
// Register 0xA00858: writeEnableWord, with bit 0 cleared unless flags has
// both 0x1 and 0x2.
void vtCorvanDSM_setWriteEnable(DsmPrivateContext *context, uint32_t flags);
