// The software per-fragment operations: span set-up, fog, coverage, the
// alpha, stencil and depth tests, blending and logical operations per
// colour-buffer layout, dithering, the generic colour read and write, and
// the fragment writers that end the sequence. Each works on one fragment of
// a span against the context's fragment state; the context is passed
// explicitly so the same routines serve any caller's copy of it.
#pragma once

#include "dsm_private_context.h"
#include "fog.h"

#include <cstdint>

void vtCorvanDSM_beginSpanFragment(DsmPrivateContext *context, DsmSpanContext *span);
void vtCorvanDSM_applyCoverage(DsmPrivateContext *context, DsmSpanContext *span);
void vtCorvanDSM_alphaTest(DsmPrivateContext *context, DsmSpanContext *span);
void vtCorvanDSM_stencilTest(DsmPrivateContext *context, DsmSpanContext *span);
void vtCorvanDSM_stencilOp(DsmPrivateContext *context, DsmSpanContext *span, uint32_t op);
void vtCorvanDSM_depthStencilUpdate(DsmPrivateContext *context, DsmSpanContext *span);
void vtCorvanDSM_depthTest(DsmPrivateContext *context, DsmSpanContext *span);
void vtCorvanDSM_ditherColor(DsmPrivateContext *context, DsmSpanContext *span);

// The colour-buffer address of the fragment.
uintptr_t vtCorvanDSM_fragmentAddress(const DsmPrivateContext *context, const DsmSpanContext *span);

// The layouts the specialised blend and logic members serve.
enum DsmColourLayout : int {
  DSM_LAYOUT_8888,
  DSM_LAYOUT_0888,
  DSM_LAYOUT_4444,
  DSM_LAYOUT_0444,
  DSM_LAYOUT_0332,
  DSM_LAYOUT_INDEX12,
  DSM_LAYOUT_INDEX8,
  DSM_LAYOUT_INDEX4,
  DSM_LAYOUT_GENERIC,
};

typedef void (*DsmFragmentFn)(DsmPrivateContext *context, DsmSpanContext *span);

void vtCorvanDSM_blend8888(DsmPrivateContext *context, DsmSpanContext *span);
void vtCorvanDSM_blend0888(DsmPrivateContext *context, DsmSpanContext *span);
void vtCorvanDSM_blend4444(DsmPrivateContext *context, DsmSpanContext *span);
void vtCorvanDSM_blend0444(DsmPrivateContext *context, DsmSpanContext *span);
void vtCorvanDSM_blend0332(DsmPrivateContext *context, DsmSpanContext *span);
void vtCorvanDSM_blendGeneric(DsmPrivateContext *context, DsmSpanContext *span);

void vtCorvanDSM_logicOp8888(DsmPrivateContext *context, DsmSpanContext *span);
void vtCorvanDSM_logicOp0888(DsmPrivateContext *context, DsmSpanContext *span);
void vtCorvanDSM_logicOp4444(DsmPrivateContext *context, DsmSpanContext *span);
void vtCorvanDSM_logicOp0444(DsmPrivateContext *context, DsmSpanContext *span);
void vtCorvanDSM_logicOp0332(DsmPrivateContext *context, DsmSpanContext *span);
void vtCorvanDSM_logicOpIndex12(DsmPrivateContext *context, DsmSpanContext *span);
void vtCorvanDSM_logicOpIndex8(DsmPrivateContext *context, DsmSpanContext *span);
void vtCorvanDSM_logicOpIndex4(DsmPrivateContext *context, DsmSpanContext *span);
void vtCorvanDSM_logicOpGeneric(DsmPrivateContext *context, DsmSpanContext *span);

// One logical operation on a channel: s the source, d the destination, m the
// channel's width mask.
uint32_t vtCorvanDSM_logicOpValue(uint32_t op, uint32_t s, uint32_t d, uint32_t m);

void vtCorvanDSM_writeColorGeneric(DsmPrivateContext *context, DsmSpanContext *span);
void vtCorvanDSM_readColorGeneric(DsmPrivateContext *context, DsmSpanContext *span);

// The fragment writers, indexed by writer class (0-8); single is
// RMMF_FB_SIMPLE_WRITE when the fragment is written once, unblended.
typedef void (*DsmFragmentWriter)(DsmPrivateContext *context, DsmSpanContext *span, uint32_t single);
extern const DsmFragmentWriter vtCorvanDSM_fragmentWriters[9];
void vtCorvanDSM_writeFragmentGeneric(DsmPrivateContext *context, DsmSpanContext *span, uint32_t single);

// The per-fragment sequence after the colour is known: fog, the alpha,
// stencil and depth tests, the stencil update and the writer. simple leaves
// out fog and the alpha and stencil tests.
void vtCorvanDSM_runFragment(DsmPrivateContext *context, DsmSpanContext *span, int simple);
