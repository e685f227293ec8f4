// Frame-buffer access modes: the register values that set the board up for
// drawing (mode 1), bitmaps and pixel drawing (2-5) and pixel reading
// (12-15), and the write-enable register.
#pragma once

#include "dsm_private_context.h"

// The read-buffer word of an overlay layer context: bit 20 makes bits 16-18
// name a plane, and plane 0 is the overlay. A word selecting no colour
// buffer would read colour buffer 0, not the overlay its draws reach.
inline constexpr uint32_t DSM_READ_OVERLAY_PLANE = 0x100000;

// Modes 1-5 (drawing, bitmaps, drawing and copying pixels) and 12-15
// (reading pixels); -1 and any other mode do nothing. Modes 3, 4 and 12-15
// validate the deferred state first.
void vtCorvanDSM_setAccessMode(DsmPrivateContext *context, int32_t mode);
// Register 0xA00858: writeEnableWord, with bit 0 cleared unless flags has
// both 0x1 and 0x2.
void vtCorvanDSM_setWriteEnable(DsmPrivateContext *context, uint32_t flags);
