// Logical operations per colour-buffer layout, on the converted colour
// against the raw channels of the pixel at the fragment's address.
#include "dsm_fragment_layouts.h"
#include "dsm_fragment_ops.h"

#include <GL/gl.h>

// Combines the fragment's integer colour bit by bit with the stored pixel and puts the result back
// in span->colorInt. The layout members load the pixel once, cut it into channels and pass each
// through vtCorvanDSM_logicOpValue with that channel's largest value as the mask. colorInt must
// already be filled, as vtCorvanDSM_ditherColor does, because the float colour is not looked at
// here.
uint32_t vtCorvanDSM_logicOpValue(uint32_t op, uint32_t s, uint32_t d, uint32_t m) {
  switch (op) {
  case GL_CLEAR: return 0;
  case GL_AND: return s & d;
  case GL_AND_REVERSE: return s & ~d;
  case GL_COPY: return s;
  case GL_AND_INVERTED: return d & ~s;
  case GL_NOOP: return d;
  case GL_XOR: return s ^ d;
  case GL_OR: return s | d;
  // A complement also sets the bits above the channel, which m removes: s = 5, d = 3 and m = 15
  // give 8. The operations without m rely on s and d already lying within it.
  case GL_NOR: return m & ~(s | d);
  case GL_EQUIV: return m & (~s ^ d);
  case GL_INVERT: return m & ~d;
  case GL_OR_REVERSE: return m & (s | ~d);
  case GL_COPY_INVERTED: return m & ~s;
  case GL_OR_INVERTED: return m & (d | ~s);
  case GL_NAND: return m & ~(s & d);
  case GL_SET: return m;
  default: return s; // anything else leaves the colour as GL_COPY
  }
}

void vtCorvanDSM_logicOpLayout(DsmPrivateContext *c, DsmSpanContext *span, const DsmColourLayoutDesc &l) {
  const uint32_t pixel = vtCorvanDSM_loadPixel(vtCorvanDSM_fragmentAddress(c, span), l.bytes);
  // An index is one value in channel 0; without alpha, colorInt[3] keeps its value.
  const int channels = l.index ? 1 : dsmHasAlpha(l) ? 4 : 3;
  for (int k = 0; k < channels; ++k)
    span->colorInt[k] =
        int32_t(vtCorvanDSM_logicOpValue(c->fragment.logicOp, uint32_t(span->colorInt[k]), dsmChannel(l, pixel, k),
                                         l.max[k]));
}

void vtCorvanDSM_logicOp8888(DsmPrivateContext *c, DsmSpanContext *s) { vtCorvanDSM_logicOpLayout(c, s, kDsmLayouts[0]); }
void vtCorvanDSM_logicOp4444(DsmPrivateContext *c, DsmSpanContext *s) { vtCorvanDSM_logicOpLayout(c, s, kDsmLayouts[1]); }
void vtCorvanDSM_logicOp0888(DsmPrivateContext *c, DsmSpanContext *s) { vtCorvanDSM_logicOpLayout(c, s, kDsmLayouts[2]); }
void vtCorvanDSM_logicOp0444(DsmPrivateContext *c, DsmSpanContext *s) { vtCorvanDSM_logicOpLayout(c, s, kDsmLayouts[3]); }
void vtCorvanDSM_logicOp0332(DsmPrivateContext *c, DsmSpanContext *s) { vtCorvanDSM_logicOpLayout(c, s, kDsmLayouts[4]); }
// The mask spans the whole 12-bit index, so GL_INVERT on a stored 0x0F0 gives 0xF0F.
void vtCorvanDSM_logicOpIndex12(DsmPrivateContext *c, DsmSpanContext *s) {
  vtCorvanDSM_logicOpLayout(c, s, kDsmLayouts[5]);
}
void vtCorvanDSM_logicOpIndex8(DsmPrivateContext *c, DsmSpanContext *s) {
  vtCorvanDSM_logicOpLayout(c, s, kDsmLayouts[6]);
}
void vtCorvanDSM_logicOpIndex4(DsmPrivateContext *c, DsmSpanContext *s) {
  vtCorvanDSM_logicOpLayout(c, s, kDsmLayouts[7]);
}

// Every channel, alpha included; a layout without alpha gives a destination
// alpha of 0.
void vtCorvanDSM_logicOpGeneric(DsmPrivateContext *c, DsmSpanContext *span) {
  const DsmColourLayoutDesc l = vtCorvanDSM_contextLayout(c);
  const uint32_t pixel = vtCorvanDSM_loadPixel(vtCorvanDSM_fragmentAddress(c, span), l.bytes);
  // Unlike the fixed layouts, colorInt[3] is rewritten even without alpha: GL_AND then leaves 0
  // there.
  for (int k = 0; k < 4; ++k)
    span->colorInt[k] = int32_t(vtCorvanDSM_logicOpValue(c->fragment.logicOp, uint32_t(span->colorInt[k]),
                                                         dsmChannel(l, pixel, k), l.max[k]));
}
