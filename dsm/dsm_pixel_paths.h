// The pixel paths' life with the device context.
#pragma once

#include "dsm_private_context.h"

// Called last by device-context creation: sets up the context's pixel-stage
// chains. The chains come with the pixel operations; until then there is
// nothing to set up.
void vtCorvanDSM_initPixelPaths(DsmPrivateContext *context);
// Called last by device-context destruction; does nothing.
void vtCorvanDSM_termPixelPaths(DsmPrivateContext *context);
