// The work before a run of primitives: validateBeforeDraw (slot 152), which
// the client driver's pipeline calls before each run it hands to the
// primitive slots, and the pending draw-state register work that it and a
// device-direct glBegin settle through bits of the DiPublicContext flags.
#pragma once

#include "di_public_context.h"
#include "dsm_private_context.h"

// DiPublicContext flags bits of the pending draw-state work.
inline constexpr uint32_t DSM_PENDING_LINE_STIPPLE = 0x200000;  // line stipple enabled
inline constexpr uint32_t DSM_PENDING_LINE_MODE = 0x400000;     // a polygon face in line mode
inline constexpr uint32_t DSM_PENDING_ALPHA_BLEND = 0x800000;   // alpha test, blending or lighting changed
inline constexpr uint32_t DSM_PENDING_DC_RESTORE = 0x1000000;   // device-coordinate registers written
inline constexpr uint32_t DSM_PENDING_AT_BEGIN = 0x1E00000;     // what glBegin settles
inline constexpr uint32_t DSM_PENDING_BEFORE_DRAW = 0x600000;   // what validateBeforeDraw settles

// Slot 152: the run's class (GL mode 0-9) and its vertex-content word.
void vtCorvanDSM_validateBeforeDraw(uint32_t primitiveClass, uint32_t *vertexContent);
// The same on a given context and flags word.
void vtCorvanDSM_validateBeforeDrawOn(DsmPrivateContext *context, DiPublicContext *di, uint32_t primitiveClass,
                                      uint32_t vertexContent);
// The register work of the flag bits in mask that are set, for a primitive
// of the class given.
void vtCorvanDSM_applyPendingDrawState(DsmPrivateContext *context, DiPublicContext *di, uint32_t mask,
                                       uint32_t primitiveClass);
// The board's own registers back where a run of device-coordinate
// primitives left them (DSM_PENDING_DC_RESTORE): what device-direct drawing
// and the pixel operations take as they find it.
void vtCorvanDSM_restoreDrawRegisters(DsmPrivateContext *context, DiPublicContext *di);
