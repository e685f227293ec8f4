// The software fragment operations before the colour write: span set-up,
// fog, coverage, the alpha and stencil tests and the stencil operations.
#include "dsm_fragment_ops.h"

#include "dsm_selection_flags.h"

#include <GL/gl.h>
#include <cmath>

namespace {

constexpr float kInverse4095 = 0.00024420026f; // 1/4095 as a 32-bit float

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

// 4095 x 2^(-i / 255): the 12-bit fixed-point factor of each 1/255 of an
// exponent unit (entry 0 is 4095.0, entry 255 2047.5).
const float vtCorvanDSM_fogExpTable[256] = {
    4095.0f, 4083.884033203125f, 4072.798095703125f, 4061.742431640625f, 4050.716552734375f, 4039.720947265625f,
    4028.7548828125f, 4017.818603515625f, 4006.912109375f, 3996.035400390625f, 3985.18798828125f, 3974.3701171875f,
    3963.58154296875f, 3952.822265625f, 3942.092041015625f, 3931.39111328125f, 3920.71923828125f, 3910.076416015625f,
    3899.46240234375f, 3888.877197265625f, 3878.320556640625f, 3867.792724609375f, 3857.29345703125f, 3846.82275390625f,
    3836.38037109375f, 3825.966552734375f, 3815.580810546875f, 3805.22314453125f, 3794.893798828125f, 3784.592529296875f,
    3774.319091796875f, 3764.073486328125f, 3753.85595703125f, 3743.666015625f, 3733.503662109375f, 3723.368896484375f,
    3713.26171875f, 3703.181884765625f, 3693.12939453125f, 3683.104248046875f, 3673.1064453125f, 3663.1357421875f,
    3653.19189453125f, 3643.275146484375f, 3633.385498046875f, 3623.5224609375f, 3613.686279296875f, 3603.876953125f,
    3594.093994140625f, 3584.337646484375f, 3574.60791015625f, 3564.904541015625f, 3555.2275390625f, 3545.57666015625f,
    3535.9521484375f, 3526.353759765625f, 3516.78125f, 3507.23486328125f, 3497.71435546875f, 3488.2197265625f,
    3478.750732421875f, 3469.3076171875f, 3459.89013671875f, 3450.498046875f, 3441.131591796875f, 3431.79052734375f,
    3422.474853515625f, 3413.184326171875f, 3403.919189453125f, 3394.67919921875f, 3385.464111328125f, 3376.274169921875f,
    3367.109130859375f, 3357.968994140625f, 3348.853759765625f, 3339.76318359375f, 3330.697265625f, 3321.656005859375f,
    3312.63916015625f, 3303.64697265625f, 3294.67919921875f, 3285.735595703125f, 3276.81640625f, 3267.92138671875f,
    3259.050537109375f, 3250.20361328125f, 3241.380859375f, 3232.58203125f, 3223.80712890625f, 3215.055908203125f,
    3206.32861328125f, 3197.625f, 3188.94482421875f, 3180.288330078125f, 3171.6552734375f, 3163.045654296875f,
    3154.45947265625f, 3145.896728515625f, 3137.35693359375f, 3128.840576171875f, 3120.34716796875f, 3111.876953125f,
    3103.4296875f, 3095.00537109375f, 3086.603759765625f, 3078.22509765625f, 3069.869140625f, 3061.535888671875f,
    3053.225341796875f, 3044.937255859375f, 3036.671630859375f, 3028.428466796875f, 3020.207763671875f, 3012.00927734375f,
    3003.8330078125f, 2995.678955078125f, 2987.547119140625f, 2979.437255859375f, 2971.349609375f, 2963.28369140625f,
    2955.23974609375f, 2947.2177734375f, 2939.217529296875f, 2931.23876953125f, 2923.281982421875f, 2915.346435546875f,
    2907.4326171875f, 2899.540283203125f, 2891.66943359375f, 2883.820068359375f, 2875.99169921875f, 2868.184814453125f,
    2860.39892578125f, 2852.63427734375f, 2844.890869140625f, 2837.168212890625f, 2829.466552734375f, 2821.785888671875f,
    2814.126220703125f, 2806.487060546875f, 2798.86865234375f, 2791.271240234375f, 2783.694091796875f, 2776.1376953125f,
    2768.601806640625f, 2761.08642578125f, 2753.59130859375f, 2746.116455078125f, 2738.662109375f, 2731.22802734375f,
    2723.81396484375f, 2716.420166015625f, 2709.046142578125f, 2701.6923828125f, 2694.358642578125f, 2687.044677734375f,
    2679.750732421875f, 2672.476318359375f, 2665.221923828125f, 2657.987060546875f, 2650.771728515625f, 2643.576171875f,
    2636.400146484375f, 2629.243408203125f, 2622.1064453125f, 2614.988525390625f, 2607.89013671875f, 2600.810791015625f,
    2593.7509765625f, 2586.7099609375f, 2579.688232421875f, 2572.685791015625f, 2565.7021484375f, 2558.7373046875f,
    2551.79150390625f, 2544.86474609375f, 2537.95654296875f, 2531.067138671875f, 2524.196533203125f, 2517.344482421875f,
    2510.510986328125f, 2503.6962890625f, 2496.89990234375f, 2490.121826171875f, 2483.3623046875f, 2476.621337890625f,
    2469.8984375f, 2463.19384765625f, 2456.50732421875f, 2449.839111328125f, 2443.18896484375f, 2436.556884765625f,
    2429.942626953125f, 2423.346435546875f, 2416.768310546875f, 2410.207763671875f, 2403.665283203125f, 2397.140380859375f,
    2390.63330078125f, 2384.143798828125f, 2377.672119140625f, 2371.2177734375f, 2364.781005859375f, 2358.36181640625f,
    2351.9599609375f, 2345.575439453125f, 2339.208251953125f, 2332.8583984375f, 2326.52587890625f, 2320.21044921875f,
    2313.912109375f, 2307.630859375f, 2301.36669921875f, 2295.11962890625f, 2288.889404296875f, 2282.67626953125f,
    2276.479736328125f, 2270.30029296875f, 2264.137451171875f, 2257.9912109375f, 2251.86181640625f, 2245.749267578125f,
    2239.653076171875f, 2233.573486328125f, 2227.51025390625f, 2221.463623046875f, 2215.433349609375f, 2209.41943359375f,
    2203.421875f, 2197.440673828125f, 2191.4755859375f, 2185.52685546875f, 2179.59423828125f, 2173.677490234375f,
    2167.777099609375f, 2161.892578125f, 2156.02392578125f, 2150.17138671875f, 2144.334716796875f, 2138.513916015625f,
    2132.708740234375f, 2126.91943359375f, 2121.14599609375f, 2115.387939453125f, 2109.645751953125f, 2103.9189453125f,
    2098.207763671875f, 2092.51220703125f, 2086.83203125f, 2081.167236328125f, 2075.517822265625f, 2069.8837890625f,
    2064.264892578125f, 2058.661376953125f, 2053.0732421875f, 2047.5f,
};

void vtCorvanDSM_beginSpanFragment(DsmPrivateContext *c, DsmSpanContext *span) {
  const DsmFragmentTarget &t = c->fragment.target;
  span->flags &= ~DSM_SPAN_SET_UP_BITS;
  const intptr_t offset = intptr_t(t.bytesPerPixel) * span->x + intptr_t(t.rowBytes) * span->y;
  if (c->rmmf & RMMF_FB_SIMPLE_WRITE) span->colorAddress = t.colorBufferBases[0] + uintptr_t(offset);
  else span->colorOffset = int32_t(offset);
  const bool image = span->flags & (0x10000 | 0x20000);
  if ((c->remf & REMF_DEPTH_TEST) || image)
    span->depthAddress = reinterpret_cast<uint32_t *>(t.depthBase + uintptr_t(intptr_t(t.depthStrideY) * span->y +
                                                                              intptr_t(t.depthStrideX) * span->x));
  if ((c->remf & REMF_STENCIL_TEST) || image)
    span->stencilAddress = reinterpret_cast<uint8_t *>(
        t.stencilBase + uintptr_t(intptr_t(t.stencilStrideY) * span->y + intptr_t(t.stencilStrideX) * span->x) + 3);
  span->flags |= DSM_SPAN_STENCIL_PASS | DSM_SPAN_DEPTH_PASS | DSM_SPAN_ALPHA_PASS;
}

void vtCorvanDSM_computeFog(DsmPrivateContext *c, DsmSpanContext *span) {
  const DsmFragmentState &s = c->fragment;
  const float coord = float(span->attributes[DSM_ATTR_FOG]);
  float f = s.fogMode == GL_EXP2 ? coord * coord : coord;
  if (s.fogMode == GL_EXP || s.fogMode == GL_EXP2) {
    f = std::fabs(f);
    const int32_t n = int32_t(f);
    if (n > 12) {
      f = 0.0f;
    } else {
      const float d = (f - float(n)) * 255.0f;
      int32_t i = int32_t(d);
      if (i > 254) i = 254;
      const float weight = d - float(i);
      const float *table = vtCorvanDSM_fogExpTable;
      const float v = table[i] - weight * (table[i] - table[i + 1]);
      f = float(int32_t(v) >> n) * kInverse4095;
    }
  }
  if (f < 0.0f) f = 0.0f;
  if (f > 1.0f) f = 1.0f;
  span->fogFactor = f;
  const float g = 1.0f - f;
  if (c->rmmf & RMMF_COLOR_RGBA) {
    for (int k = 0; k < 3; ++k) span->fogTerm[k] = s.colourMax[k] * s.fogColour[k] * g;
  } else {
    span->fogTerm[0] = s.fogColour[0] * g;
  }
}

void vtCorvanDSM_applyFog(DsmPrivateContext *c, DsmSpanContext *span) {
  if (c->rmmf & RMMF_COLOR_RGBA) {
    for (int k = 0; k < 3; ++k) span->color[k] = span->color[k] * span->fogFactor + span->fogTerm[k];
    return;
  }
  const float index = span->color[0] + span->fogTerm[0];
  span->color[0] = index > c->fragment.colourMax[0] ? c->fragment.colourMax[0] : index;
}

void vtCorvanDSM_applyCoverage(DsmPrivateContext *c, DsmSpanContext *span) {
  const float a = float(span->attributes[DSM_ATTR_COVERAGE]);
  if (c->rmmf & RMMF_COLOR_RGBA) {
    span->color[3] *= a;
    return;
  }
  const float i = span->color[0];
  const int32_t n = int32_t(i);
  span->color[0] = float((n & ~0xF) + int32_t(a * 15.0f + 0.5f)) + (i - float(n));
}

void vtCorvanDSM_alphaTest(DsmPrivateContext *c, DsmSpanContext *span) {
  const DsmFragmentState &s = c->fragment;
  span->flags &= ~DSM_SPAN_ALPHA_PASS;
  const uint32_t alphaMax = s.target.channelMax[3] ? s.target.channelMax[3] : 255;
  const uint32_t a = uint32_t(int64_t(span->color[3] + 0.5f)) & alphaMax;
  // The reference is clamped to the channel's range rather than cut to its
  // bits, so a reference of 1.0 compares as the maximum.
  int64_t r = int64_t(s.alphaRef);
  r = r < 0 ? 0 : r > int64_t(alphaMax) ? int64_t(alphaMax) : r;
  if (compare(s.alphaFunc, a, uint32_t(r))) span->flags |= DSM_SPAN_ALPHA_PASS;
}

void vtCorvanDSM_stencilTest(DsmPrivateContext *c, DsmSpanContext *span) {
  const DsmFragmentState &s = c->fragment;
  const uint32_t r = s.stencilRef & s.stencilValueMask;
  const uint32_t v = uint32_t(*span->stencilAddress) & s.stencilValueMask;
  span->flags &= ~DSM_SPAN_STENCIL_PASS;
  if (compare(s.stencilFunc, r, v)) span->flags |= DSM_SPAN_STENCIL_PASS;
  else vtCorvanDSM_stencilOp(c, span, s.stencilFail);
}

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
  vtCorvanDSM_stencilOp(c, span, (span->flags & DSM_SPAN_DEPTH_PASS) ? s.stencilDepthPass : s.stencilDepthFail);
}

void vtCorvanDSM_depthTest(DsmPrivateContext *c, DsmSpanContext *span) {
  const DsmFragmentState &s = c->fragment;
  double depth = span->attributes[DSM_ATTR_DEPTH];
  uint32_t z = depth <= 0.0 ? 0 : depth >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(depth);
  z &= ~0xFFu;
  if (span->flags & DSM_SPAN_POLYGON_OFFSET) {
    double offset = double(z) + double(span->depthSlope) * s.polygonOffsetFactor + s.polygonOffsetUnits;
    if (offset > double(s.target.depthScale)) offset = s.target.depthScale;
    if (offset < 0.0) offset = 0.0; // window depths start at 0
    z = uint32_t(offset) & ~0xFFu;
  }
  const uint32_t d = *span->depthAddress & ~0xFFu;
  span->flags &= ~DSM_SPAN_DEPTH_PASS;
  if (compare(s.depthFunc, z, d)) span->flags |= DSM_SPAN_DEPTH_PASS;
  const uint32_t both = DSM_SPAN_DEPTH_PASS | DSM_SPAN_STENCIL_PASS;
  if ((span->flags & both) == both && (c->rmmf & RMMF_DEPTH_MASK))
    *span->depthAddress = z | (*span->depthAddress & 0xFFu);
  if ((c->remf & REMF_OCCLUSION) && (span->flags & DSM_SPAN_DEPTH_PASS)) c->fragment.occlusionHit = 1;
}

void vtCorvanDSM_ditherColor(DsmPrivateContext *c, DsmSpanContext *span) {
  if (!(c->remf & REMF_DITHER)) {
    for (int k = 0; k < 4; ++k) span->colorInt[k] = int32_t(span->color[k] + 0.5f);
    return;
  }
  const int32_t d = c->fragment.ditherMatrix[(span->y & 3) * 4 + (span->x & 3)];
  for (int k = 0; k < 4; ++k) span->colorInt[k] = (int32_t(span->color[k] * 16.0f + 0.5f) + d) >> 4;
}

uintptr_t vtCorvanDSM_fragmentAddress(const DsmPrivateContext *c, const DsmSpanContext *span) {
  if (c->rmmf & RMMF_FB_SIMPLE_WRITE) return span->colorAddress;
  return span->colorAddress + uintptr_t(intptr_t(span->colorOffset));
}

void vtCorvanDSM_runFragment(DsmPrivateContext *c, DsmSpanContext *span, int simple) {
  if (!simple) {
    if (c->remf & REMF_FOG) vtCorvanDSM_applyFog(c, span);
    if (c->remf & REMF_ALPHA_TEST) vtCorvanDSM_alphaTest(c, span);
    if (!(span->flags & DSM_SPAN_ALPHA_PASS)) return;
    if (c->remf & REMF_STENCIL_TEST) vtCorvanDSM_stencilTest(c, span);
  }
  if ((c->remf & REMF_DEPTH_TEST) && (span->flags & DSM_SPAN_STENCIL_PASS)) vtCorvanDSM_depthTest(c, span);
  if (!simple && (c->remf & REMF_STENCIL_TEST) && (span->flags & DSM_SPAN_STENCIL_PASS))
    vtCorvanDSM_depthStencilUpdate(c, span);
  const uint32_t both = DSM_SPAN_DEPTH_PASS | DSM_SPAN_STENCIL_PASS;
  if ((span->flags & both) != both) return;
  const uint32_t writer = c->fragment.target.writerClass;
  vtCorvanDSM_fragmentWriters[writer <= 8 ? writer : 8](c, span, c->rmmf & RMMF_FB_SIMPLE_WRITE);
}
