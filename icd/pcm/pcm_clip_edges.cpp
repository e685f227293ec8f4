// Where an edge crosses a clip plane: the crossing parameter of each kind of
// plane, the interpolation that fills the new vertex, its outcodes, and the
// scratch blocks the new vertices come from.
#include "pcm_clip_stages.h"

#include <cmath>

#include "dsm_public_context.h"

namespace {

// A crossing on the w bound lands at twice the bound, so the strict test of
// the outcodes counts it inside.
constexpr float kWBoundCrossing = 2.0f * PCM_MIN_CLIP_W;

// The coordinate a view plane tests: x, y or z.
int axisOf(uint32_t plane) { return plane & 0x3 ? 0 : plane & 0xC ? 1 : 2; }
bool isLowerPlane(uint32_t plane) { return plane & (PCM_CLIP_LEFT | PCM_CLIP_BOTTOM | PCM_CLIP_NEAR); }

// t ≤ 0 and t ≥ 1 on the bit pattern read as a signed integer.
bool atOrBeforeStart(float t) { return int32_t(vtPcm_bits(t)) <= 0; }
bool atOrPastEnd(float t) { return int32_t(vtPcm_bits(t)) >= 0x3F800000; }

float lerp(float a, float b, float t) { return (b - a) * t + a; }

// The user-plane outcodes of a clip position: bit 0x40 << i when the
// enabled plane i has it on its negative side.
uint32_t userCodes(const float *c, bool homogeneous) {
  const PcmStageEnv env = vtPcm_stageEnv();
  if (!env.ogl) return 0;
  const uint32_t enabled = env.ogl->geometryDerived.enabledClipPlanes;
  uint32_t code = 0;
  for (uint32_t i = 0; i < 6; ++i) {
    if (!(enabled & (1u << i))) continue;
    const float *p = env.ogl->geometryDerived.clipSpacePlanes[i];
    const float w = homogeneous ? c[3] : 1.0f;
    const float t0 = p[0] * c[0], t1 = p[1] * c[1], t2 = p[2] * c[2], t3 = p[3] * w;
    const float size = std::fabs(t0) + std::fabs(t1) + std::fabs(t2) + std::fabs(t3);
    if (t0 + t1 + t2 + t3 < -PCM_PLANE_SLACK * size) code |= 0x40u << i;
  }
  return code;
}

// *out, taken zeroed from the scratch pool when it is still null.
bool ensureVertex(PcmVertex **out) {
  if (!*out) *out = static_cast<PcmVertex *>(vtPcm_scratchCalloc(sizeof(PcmVertex)));
  return *out != nullptr;
}

float userCrossing(const PcmVertex *va, const PcmVertex *vb, const float *p) {
  const float *a = va->clipCoord, *b = vb->clipCoord;
  const float d0 = p[0] * a[0] + p[1] * a[1] + p[2] * a[2] + p[3] * a[3];
  const float den = p[0] * (b[0] - a[0]) + p[1] * (b[1] - a[1]) + p[2] * (b[2] - a[2]) + p[3] * (b[3] - a[3]);
  return vtPcm_isZero(den) ? 0.0f : -d0 / den;
}

} // namespace

uint32_t vtPcm_viewClipCodes(const float *c, bool homogeneous) {
  const float w = homogeneous ? c[3] : 1.0f;
  uint32_t code = 0;
  if (c[0] < -w) code |= PCM_CLIP_LEFT;
  if (c[0] > w) code |= PCM_CLIP_RIGHT;
  if (c[1] < -w) code |= PCM_CLIP_BOTTOM;
  if (c[1] > w) code |= PCM_CLIP_TOP;
  if (c[2] < -w) code |= PCM_CLIP_NEAR;
  if (c[2] > w) code |= PCM_CLIP_FAR;
  if (homogeneous && !(c[3] > PCM_MIN_CLIP_W)) code |= PCM_CLIP_W_BOUND;
  return code;
}

void *vtPcm_clipScratch(uint32_t size, bool zeroed) {
  const uint32_t rounded = (size + 15u) & ~15u;
  if (rounded < size) return nullptr; // would wrap
  return vtPcm_scratchAlloc(rounded, zeroed);
}

int32_t vtPcm_interpolateVertex(PcmVertex *va, PcmVertex *vb, PcmVertex *out, float t) {
  if (atOrBeforeStart(t)) {
    if (out != va) *out = *va;
    return 0;
  }
  if (atOrPastEnd(t)) {
    if (out != vb) *out = *vb;
    return 0;
  }
  const PcmStageEnv env = vtPcm_stageEnv();
  const uint32_t mask = env.pcm ? env.pcm->vertexContentMask : 0;
  const DsmPublicContext *dsm = vtGlob_currentRecord() ? vtGlob_currentRecord()->dsmPublicContext : nullptr;
  const bool undividedDevice = dsm && (dsm->capabilities & PCM_DEVICE_UNDIVIDED_TEXCOORDS);
  const bool feedback = env.pcm && (env.pcm->attributeFlags & PCM_AF_FEEDBACK);
  // Only the divided texture-matrix stage leaves the coordinates divided by
  // w (and wReciprocal set): texturing on, a device that takes them divided,
  // not in feedback.
  const bool divided = env.pcm && !undividedDevice && !feedback && (mask & VDF_TEXTURE_PER_VERTEX) &&
                       ((env.pcm->matrixFlags & PCM_MF_CLIP_PROJECTIVE) || (env.buffer->anyBits & PCM_ATTR_W));

  // Feedback reports texture coordinates with texturing off too. Divided
  // ones are interpolated undivided and divided again by the new w below.
  if ((mask & VDF_TEXTURE_PER_VERTEX) || feedback) {
    float ta[4], tb[4];
    const float ra = divided && !vtPcm_isZero(va->wReciprocal) ? 1.0f / va->wReciprocal : 1.0f;
    const float rb = divided && !vtPcm_isZero(vb->wReciprocal) ? 1.0f / vb->wReciprocal : 1.0f;
    for (int i = 0; i < 4; ++i) {
      ta[i] = va->texCoord[i] * ra;
      tb[i] = vb->texCoord[i] * rb;
    }
    for (int i = 0; i < 4; ++i) out->texCoord[i] = lerp(ta[i], tb[i], t);
  }
  if (mask & VDF_SPECULAR_RGB_PER_VERTEX)
    for (int i = 0; i < 3; ++i) out->specularColor[i] = lerp(va->specularColor[i], vb->specularColor[i], t);
  if (mask & VDF_FOG_FACTOR_PER_VERTEX) {
    // Linear fog's interpolant is already the factor, of |eye z|: on an
    // edge from one side of the eye to the other, interpolating it would
    // interpolate |z|. The new vertex takes the eye z of its place on the
    // edge and the factor of that z's magnitude. The exponential modes
    // carry the signed z scaled, which interpolates as it is.
    if (env.pcm->attributeFlags & PCM_ATTR_FOG_LINEAR) {
      const float z = lerp(va->eyeCoord[2], vb->eyeCoord[2], t);
      out->eyeCoord[2] = z;
      out->fogInterpolant = (env.ogl->fog.fogEnd - std::fabs(z)) * env.ogl->geometryDerived.fogScale;
    } else {
      out->fogInterpolant = lerp(va->fogInterpolant, vb->fogInterpolant, t);
    }
  }
  if (mask & VDF_RGBA_PER_VERTEX)
    for (int i = 0; i < 4; ++i) out->color[i] = lerp(va->color[i], vb->color[i], t);
  if (mask & VDF_INDEX_PER_VERTEX) out->colorIndex = lerp(va->colorIndex, vb->colorIndex, t);
  for (int i = 0; i < 4; ++i) out->clipCoord[i] = lerp(va->clipCoord[i], vb->clipCoord[i], t);

  const float w = out->clipCoord[3];
  if ((mask & VDF_W_RECIPROCAL_PER_VERTEX) || divided) out->wReciprocal = vtPcm_isZero(w) ? 0.0f : 1.0f / w;
  if (divided && !vtPcm_isZero(w)) {
    const float r = 1.0f / w;
    for (float &c : out->texCoord) c *= r;
  }
  return 0;
}

int32_t vtPcm_clipEdgeView(PcmVertex *va, PcmVertex *vb, PcmVertex **out, uint32_t plane) {
  if (!ensureVertex(out)) return PCM_CLIP_NO_MEMORY;
  const float *a = va->clipCoord, *b = vb->clipCoord;
  const float w0 = a[3], w1 = b[3];
  float t;
  if (plane == PCM_CLIP_W_BOUND) {
    const float den = w1 - w0;
    t = vtPcm_isZero(den) ? 0.0f : (kWBoundCrossing - w0) / den;
  } else {
    const int axis = axisOf(plane);
    const float c0 = a[axis], c1 = b[axis];
    const float den = isLowerPlane(plane) ? (w1 - w0) + (c1 - c0) : (w1 - w0) - (c1 - c0);
    const float num = isLowerPlane(plane) ? -c0 - w0 : c0 - w0;
    t = vtPcm_isZero(den) ? 0.0f : num / den;
  }
  vtPcm_interpolateVertex(va, vb, *out, t);
  (*out)->vClipCodes = vtPcm_viewClipCodes((*out)->clipCoord, true);
  return 0;
}

int32_t vtPcm_clipEdgeViewAffine(PcmVertex *va, PcmVertex *vb, PcmVertex **out, uint32_t plane) {
  // The w bound only arises with a w other than 1.
  if (plane == PCM_CLIP_W_BOUND) return vtPcm_clipEdgeView(va, vb, out, plane);
  if (!ensureVertex(out)) return PCM_CLIP_NO_MEMORY;
  const int axis = axisOf(plane);
  const float c0 = va->clipCoord[axis], c1 = vb->clipCoord[axis];
  const float bound = isLowerPlane(plane) ? -1.0f : 1.0f;
  vtPcm_interpolateVertex(va, vb, *out, (bound - c0) / (c1 - c0));
  (*out)->vClipCodes = vtPcm_viewClipCodes((*out)->clipCoord, false);
  return 0;
}

int32_t vtPcm_clipEdgeUser(PcmVertex *va, PcmVertex *vb, PcmVertex **out, const float *plane) {
  if (!ensureVertex(out)) return PCM_CLIP_NO_MEMORY;
  vtPcm_interpolateVertex(va, vb, *out, userCrossing(va, vb, plane));
  (*out)->mClipCodes = userCodes((*out)->clipCoord, true);
  (*out)->vClipCodes = vtPcm_viewClipCodes((*out)->clipCoord, true);
  return 0;
}

int32_t vtPcm_clipEdgeUserAffine(PcmVertex *va, PcmVertex *vb, PcmVertex **out, const float *plane) {
  if (!ensureVertex(out)) return PCM_CLIP_NO_MEMORY;
  vtPcm_interpolateVertex(va, vb, *out, userCrossing(va, vb, plane));
  (*out)->clipCoord[3] = 1.0f;
  (*out)->mClipCodes = userCodes((*out)->clipCoord, false);
  (*out)->vClipCodes = vtPcm_viewClipCodes((*out)->clipCoord, false);
  return 0;
}
