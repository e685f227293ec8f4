// The software fragment operations before the colour write: span set-up,
// coverage, the alpha and stencil tests and the stencil operations.
#include "dsm_fragment_ops.h"

#include "dsm_selection_flags.h"
#include "depth_steps.h"
#include "ogl_colour_index.h"

#include <GL/gl.h>
#include <cmath>

namespace {

// Takes one fragment through the per-fragment tests and hands it to a colour writer if it
// survives. vtCorvanDSM_beginSpanFragment works out the buffer addresses and sets the pass bits in
// span->flags; vtCorvanDSM_runFragment then runs fog, alpha, stencil and depth in that order, each
// test clearing its bit on failure. The stencil and depth buffers are changed along the way, so
// the order decides what a rejected fragment leaves behind. Coverage and dithering work on the
// span's colour, and vtCorvanDSM_fragmentAddress gives the pixel that blending and logic
// operations read.
bool compare(uint32_t func, uint32_t a, uint32_t b) {
  switch (func) {
  case GL_LESS: return a < b;
  case GL_EQUAL: return a == b;
  case GL_LEQUAL: return a <= b;
  case GL_GREATER: return a > b;
  case GL_NOTEQUAL: return a != b;
  case GL_GEQUAL: return a >= b;
  case GL_ALWAYS: return true;
  default: return false; // GL_NEVER and anything else
  }
}

} // namespace

void vtCorvanDSM_beginSpanFragment(DsmPrivateContext *c, DsmSpanContext *span) {
  const DsmFragmentTarget &t = c->fragment.target;
  span->flags &= ~DSM_SPAN_SET_UP_BITS;
  const intptr_t offset = intptr_t(t.bytesPerPixel) * span->x + intptr_t(t.rowBytes) * span->y;
  // vtCorvanDSM_fragmentAddress tests the same flag: either colorAddress is complete here, or it
  // is a base to which colorOffset is added later. The two must stay in step.
  if (c->rmmf & RMMF_FB_SIMPLE_WRITE) span->colorAddress = t.colorBufferBases[0] + uintptr_t(offset);
  else span->colorOffset = int32_t(offset);
  // Either flag asks for the depth and stencil addresses even with both tests off.
  const bool image = span->flags & (0x10000 | 0x20000);
  if ((c->remf & REMF_DEPTH_TEST) || image)
    span->depthAddress = reinterpret_cast<uint32_t *>(t.depthBase + uintptr_t(intptr_t(t.depthStrideY) * span->y +
                                                                              intptr_t(t.depthStrideX) * span->x));
  if ((c->remf & REMF_STENCIL_TEST) || image)
    span->stencilAddress = reinterpret_cast<uint8_t *>(
        t.stencilBase + uintptr_t(intptr_t(t.stencilStrideY) * span->y + intptr_t(t.stencilStrideX) * span->x) + 3);
  // The bits start set so that a test that is switched off counts as passed.
  span->flags |= DSM_SPAN_STENCIL_PASS | DSM_SPAN_DEPTH_PASS | DSM_SPAN_ALPHA_PASS;
}

// In RGBA mode coverage scales alpha alone and leaves the visible effect to blending; an index has
// no alpha, so the index itself is replaced.
void vtCorvanDSM_applyCoverage(DsmPrivateContext *c, DsmSpanContext *span) {
  const float a = float(span->attributes[DSM_ATTR_COVERAGE]);
  if (c->rmmf & RMMF_COLOR_RGBA) {
    span->color[3] *= a;
    return;
  }
  span->color[0] = float(oglCoveredIndex(span->color[0], a));
}

void vtCorvanDSM_alphaTest(DsmPrivateContext *c, DsmSpanContext *span) {
  const DsmFragmentState &s = c->fragment;
  span->flags &= ~DSM_SPAN_ALPHA_PASS;
  const uint32_t alphaMax = s.target.channelMax[3] ? s.target.channelMax[3] : 255;
  // Rounded to the nearest step before comparing, so 127.6 is tested as 128.
  const uint32_t a = uint32_t(int64_t(span->color[3] + 0.5f)) & alphaMax;
  // The reference is clamped to the channel's range rather than cut to its
  // bits, so a reference of 1.0 compares as the maximum.
  int64_t r = int64_t(s.alphaRef);
  r = r < 0 ? 0 : r > int64_t(alphaMax) ? int64_t(alphaMax) : r;
  if (compare(s.alphaFunc, a, uint32_t(r))) span->flags |= DSM_SPAN_ALPHA_PASS;
}

void vtCorvanDSM_stencilTest(DsmPrivateContext *c, DsmSpanContext *span) {
  const DsmFragmentState &s = c->fragment;
  // The masked reference is the left operand: with mask 0x0F, reference 3 and stored 0x35, GL_LESS
  // asks 3 < 5 and passes.
  const uint32_t r = s.stencilRef & s.stencilValueMask;
  const uint32_t v = uint32_t(*span->stencilAddress) & s.stencilValueMask;
  span->flags &= ~DSM_SPAN_STENCIL_PASS;
  if (compare(s.stencilFunc, r, v)) span->flags |= DSM_SPAN_STENCIL_PASS;
  else vtCorvanDSM_stencilOp(c, span, s.stencilFail);
}

// Changes only the bits in the write mask: GL_INVERT on 0x5A with mask 0x0F gives 0x55.
void vtCorvanDSM_stencilOp(DsmPrivateContext *c, DsmSpanContext *span, uint32_t op) {
  const DsmFragmentState &s = c->fragment;
  const uint32_t old = *span->stencilAddress, m = s.stencilWriteMask;
  uint32_t result;
  switch (op) {
  case GL_ZERO: result = 0; break;
  case GL_INVERT: result = ~old; break;
  // The reference is written whole (the value mask only selects what the
  // test compares); the write mask alone limits it.
  case GL_REPLACE: result = s.stencilReplaceRef; break;
  case GL_INCR:
    // Counting stops at the limits instead of wrapping round.
    if (old >= s.stencilMax) return;
    result = old + 1;
    break;
  case GL_DECR:
    if (old == 0) return;
    result = old - 1;
    break;
  default: return; // GL_KEEP and anything else
  }
  *span->stencilAddress = uint8_t((result & m) | (old & ~m));
}

void vtCorvanDSM_depthStencilUpdate(DsmPrivateContext *c, DsmSpanContext *span) {
  const DsmFragmentState &s = c->fragment;
  // With the depth test off the depth bit is still set from the set-up, so the depth-pass
  // operation applies.
  vtCorvanDSM_stencilOp(c, span, (span->flags & DSM_SPAN_DEPTH_PASS) ? s.stencilDepthPass : s.stencilDepthFail);
}

void vtCorvanDSM_depthTest(DsmPrivateContext *c, DsmSpanContext *span) {
  const DsmFragmentState &s = c->fragment;
  // The attribute is window z times the depth scale (the largest depth << 8).
  const double scale = double(s.target.depthScale);
  // A scale below 256 gives 0 here, and the next line then skips the division by the scale.
  const uint32_t largest = uint32_t(scale / 256.0);
  uint32_t z = largest ? depthWordOf(span->attributes[DSM_ATTR_DEPTH] / scale, largest) : 0u;
  if (span->flags & DSM_SPAN_POLYGON_OFFSET) {
    // The sum is in units of the depth word, whose depth steps are 256 apart. It is formed in
    // double so that it can leave the range and be limited before the conversion to unsigned.
    double offset = double(z) + double(span->depthSlope) * s.polygonOffsetFactor + s.polygonOffsetUnits;
    if (offset > double(s.target.depthScale)) offset = s.target.depthScale;
    if (offset < 0.0) offset = 0.0; // window depths start at 0
    z = uint32_t(offset) & ~0xFFu;
  }
  // The low byte is not part of the depth: it is left out of the comparison and kept when a new
  // depth is stored.
  const uint32_t d = *span->depthAddress & ~0xFFu;
  span->flags &= ~DSM_SPAN_DEPTH_PASS;
  if (compare(s.depthFunc, z, d)) span->flags |= DSM_SPAN_DEPTH_PASS;
  const uint32_t both = DSM_SPAN_DEPTH_PASS | DSM_SPAN_STENCIL_PASS;
  if ((span->flags & both) == both && (c->rmmf & RMMF_DEPTH_MASK))
    *span->depthAddress = z | (*span->depthAddress & 0xFFu);
  // Recorded even when the depth mask forbids the write.
  if ((c->remf & REMF_OCCLUSION) && (span->flags & DSM_SPAN_DEPTH_PASS)) c->fragment.occlusionHit = 1;
}

void vtCorvanDSM_ditherColor(DsmPrivateContext *c, DsmSpanContext *span) {
  // An index is never dithered: one step is another palette entry, and the
  // board rounds every index to the nearest.
  if (!(c->rmmf & RMMF_COLOR_RGBA)) {
    span->colorInt[0] = int32_t(oglNearestIndex(span->color[0]));
    return;
  }
  if (!(c->remf & REMF_DITHER)) {
    for (int k = 0; k < 4; ++k) span->colorInt[k] = int32_t(span->color[k] + 0.5f);
    return;
  }
  // The 4 by 4 matrix repeats over the window: x = 5, y = 2 uses entry 9.
  const int32_t d = c->fragment.ditherMatrix[(span->y & 3) * 4 + (span->x & 3)];
  // Works in sixteenths: 100.25 becomes 1604, and a matrix value of 12 lifts it to 1616, giving
  // 101, while 11 gives 100.
  for (int k = 0; k < 4; ++k) span->colorInt[k] = (int32_t(span->color[k] * 16.0f + 0.5f) + d) >> 4;
}

uintptr_t vtCorvanDSM_fragmentAddress(const DsmPrivateContext *c, const DsmSpanContext *span) {
  if (c->rmmf & RMMF_FB_SIMPLE_WRITE) return span->colorAddress;
  return span->colorAddress + uintptr_t(intptr_t(span->colorOffset));
}

// A non-zero simple skips fog, alpha and stencil, relying on the pass bits from the set-up.
void vtCorvanDSM_runFragment(DsmPrivateContext *c, DsmSpanContext *span, int simple) {
  if (!simple) {
    if (c->remf & REMF_FOG) vtCorvanDSM_applyFog(c, span);
    if (c->remf & REMF_ALPHA_TEST) vtCorvanDSM_alphaTest(c, span);
    // Leaves before the stencil test, so a fragment failing alpha changes neither stencil nor
    // depth.
    if (!(span->flags & DSM_SPAN_ALPHA_PASS)) return;
    if (c->remf & REMF_STENCIL_TEST) vtCorvanDSM_stencilTest(c, span);
  }
  if ((c->remf & REMF_DEPTH_TEST) && (span->flags & DSM_SPAN_STENCIL_PASS)) vtCorvanDSM_depthTest(c, span);
  // Must follow the depth test, whose result picks the operation; a stencil failure has already
  // applied its own.
  if (!simple && (c->remf & REMF_STENCIL_TEST) && (span->flags & DSM_SPAN_STENCIL_PASS))
    vtCorvanDSM_depthStencilUpdate(c, span);
  const uint32_t both = DSM_SPAN_DEPTH_PASS | DSM_SPAN_STENCIL_PASS;
  if ((span->flags & both) != both) return;
  const uint32_t writer = c->fragment.target.writerClass;
  // Classes above 8 use entry 8, which keeps the index within the classes known here.
  vtCorvanDSM_fragmentWriters[writer <= 8 ? writer : 8](c, span, c->rmmf & RMMF_FB_SIMPLE_WRITE);
}
