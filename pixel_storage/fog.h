// Fog of the software fragment paths (fog.cpp): the factor of a fragment's
// fog value under the context's fog mode and its blend into the colour or
// index. The device module's fragment operations and the kernel module's
// image pass both run it.
#pragma once

#include "dsm_private_context.h"

// The fog table: entry i is 4095 x 2^(-i / 255).
extern const float vtCorvanDSM_fogExpTable[256];

void vtCorvanDSM_computeFog(DsmPrivateContext *context, DsmSpanContext *span);
void vtCorvanDSM_applyFog(DsmPrivateContext *context, DsmSpanContext *span);
