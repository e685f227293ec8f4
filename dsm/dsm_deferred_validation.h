// Deferred validation: the dirty groups that the state notifications record
// are turned, when a draw or a pixel operation needs them, into the
// selection flag words REMF, RMMF, VDF and BFD and into the shadows of the
// software fragment state.
#pragma once

#include "dsm_dirty_groups.h"
#include "dsm_private_context.h"

// Every dirty group's worker in order, then the constant colour; the dirty
// words are consumed. The GL state is the calling thread's.
void vtCorvanDSM_validateDeferredState(DsmPrivateContext *context);

// The workers. A kind outside a worker's table does nothing; without GL
// state nothing is read.
void vtCorvanDSM_applyWindowState(DsmPrivateContext *context, const OglContext *gl, uint32_t a, uint32_t b);
void vtCorvanDSM_applyRasterState(DsmPrivateContext *context, const OglContext *gl, uint32_t kind);
void vtCorvanDSM_applyFragmentState(DsmPrivateContext *context, const OglContext *gl, uint32_t kind);
void vtCorvanDSM_applyPixelState(DsmPrivateContext *context, const OglContext *gl, uint32_t kind);
void vtCorvanDSM_applyBufferSelectState(DsmPrivateContext *context, const OglContext *gl, uint32_t kind);
void vtCorvanDSM_applyConstantColor(DsmPrivateContext *context, const OglContext *gl);
// The texture group. Built so far: the face words' BFD_NO_HW_TEXTURE and
// BFD_GA_DISABLED, which every call recomputes.
void vtCorvanDSM_applyTextureState(DsmPrivateContext *context, const OglContext *gl, uint32_t bits);
