// The geometry processor's register groups: matrices, viewport, depth
// range, clip planes, lights, light model and colour material, sent when the
// client driver's validation reports what it recomputed.
#pragma once

#include "dsm_private_context.h"

#include <cstdint>

// DiPublicContext flags bit: lighting (or alpha or blending) changed.
inline constexpr uint32_t DSM_FLAG_DRAW_STATE_PENDING = 0x800000;

// Slot 153: a and b are the two geometry dirty words of the validation.
void vtCorvanDSM_geometryStateChanged(uint32_t a, uint32_t b);
// The colour-material bits of formatSelectData and the two face words; no
// packet.
void vtCorvanDSM_updateColorMaterialBits(DsmPrivateContext *context, const OglContext &gl);
