// The evaluation engine: Bernstein bases with a per-context cache, one- and
// two-dimensional maps evaluated in single precision, and the output of the
// results through the public entry points, so that they reach whatever the
// dispatch holds (the pipeline, the device's entries or a list compile).
#include "ogl/ogl_evaluator_engine.h"

#include "ocm_context.h"
#include "ogl/ogl_call.h"
#include "ogl_matrix.h"
#include "pcm_services.h"

#include <cstring>

namespace {

// Turns evaluator coordinates into GL calls. A caller saves the current values, evaluates on a
// working copy with vtOgl_evalMaps1 or vtOgl_evalMaps2, then restores, so the evaluated attributes
// do not outlast the call. Each evaluation rescales u and v by the map's domain, takes basis
// values from the per-axis cache in OcmContext and weights the control points with them. The
// vertex goes out last, because glVertex takes the attributes current at that moment. A 2-D
// evaluation can also fill a record, which vtOgl_replayEvalVertex issues again without evaluating.
enum : int { COLOR_4 = 0, INDEX = 1, NORMAL = 2, TEXTURE_COORD_1 = 3, VERTEX_3 = 7, VERTEX_4 = 8 };

// index is an enum value from above. It is both the shift here and the subscript of gl.map1, so
// the enum order, the enable bits and the map array must stay in step.
bool map1Enabled(const OglContext &gl, int index) {
  return gl.enableWords[OGL_ENABLE_WORD_MAPS] & (OGL_ENABLE_MAP1_FIRST << index);
}
bool map2Enabled(const OglContext &gl, int index) {
  return gl.enableWords[OGL_ENABLE_WORD_MAPS] & (OGL_ENABLE_MAP2_FIRST << index);
}
bool lightingEnabled(const OglContext &gl) { return gl.enableWords[OGL_ENABLE_WORD_TRANSFORM] & OGL_ENABLE_LIGHTING; }

// One axis of the basis cache.
struct AxisCache {
  // param, order and kind are references, so writing them through an AxisCache passed by value
  // still updates the OcmContext.
  float &param;
  float *basis;
  float *derivatives;
  int32_t &order;
  int32_t &kind;
};
AxisCache uAxis(OcmContext &ocm) {
  return {ocm.evalUParam, ocm.evalUBasis, ocm.evalUDerivatives, ocm.evalUOrder, ocm.evalUKind};
}
AxisCache vAxis(OcmContext &ocm) {
  return {ocm.evalVParam, ocm.evalVBasis, ocm.evalVDerivatives, ocm.evalVOrder, ocm.evalVKind};
}

// The basis values at t, from the cache when its key matches.
const float *values(AxisCache axis, int32_t n, float t) {
  // kind is not compared, because valuesAndWeights leaves the same basis values behind. A miss
  // refills only the basis, and kind = 2 then stops valuesAndWeights from using the old
  // derivatives.
  if (!(axis.param == t && axis.order == n)) {
    vtOgl_bernsteinBasis(n, t, axis.basis);
    axis.param = t;
    axis.order = n;
    axis.kind = 2;
  }
  return axis.basis;
}
// Values and derivative weights at t.
void valuesAndWeights(AxisCache axis, int32_t n, float t) {
  if (!(axis.param == t && axis.order == n && axis.kind == 1)) {
    vtOgl_bernsteinDerivatives(n, t, axis.basis, axis.derivatives);
    axis.param = t;
    axis.order = n;
    axis.kind = 1;
  }
}

OcmContext &ocmOf() { return *vtOgl_currentRecord()->ocmContext; }

void evalMap1(float u, const OglMap1 &map, float *out) {
  // An empty domain would divide by zero. out is left untouched, so the caller's defaults or
  // earlier values stand.
  if (map.uEnd == map.uStart) return;
  const float t = (u - map.uStart) / (map.uEnd - map.uStart);
  const float *b = values(uAxis(ocmOf()), map.order, t);
  const int32_t k = map.components;
  for (int32_t c = 0; c < k; ++c) {
    float sum = 0.0f;
    for (int32_t i = 0; i < map.order; ++i) sum += b[i] * map.points[i * k + c];
    out[c] = sum;
  }
}

float paramOf(float x, float start, float end) { return (x - start) / (end - start); }

void evalMap2(float u, float v, const OglMap2 &map, float *out) {
  if (map.uEnd == map.uStart || map.vEnd == map.vStart) return;
  OcmContext &ocm = ocmOf();
  const float *bu = values(uAxis(ocm), map.uOrder, paramOf(u, map.uStart, map.uEnd));
  const float *bv = values(vAxis(ocm), map.vOrder, paramOf(v, map.vStart, map.vEnd));
  const int32_t k = map.components;
  for (int32_t c = 0; c < k; ++c) {
    float sum = 0.0f;
    for (int32_t i = 0; i < map.uOrder; ++i) {
      float a = 0.0f;
      // Control points are stored with v varying fastest. With vOrder 4 and 3 components, the
      // point i = 1, j = 2 starts at (1 * 4 + 2) * 3 = 18.
      for (int32_t j = 0; j < map.vOrder; ++j) a += bv[j] * map.points[(i * map.vOrder + j) * k + c];
      sum += bu[i] * a;
    }
    out[c] = sum;
  }
}

void evalMap2Partials(float u, float v, const OglMap2 &map, float *point, float *du, float *dv) {
  if (map.uEnd == map.uStart || map.vEnd == map.vStart) return;
  OcmContext &ocm = ocmOf();
  AxisCache ua = uAxis(ocm), va = vAxis(ocm);
  // Both axes need the derivative weights, so a cache entry filled by values alone is recomputed
  // here.
  valuesAndWeights(ua, map.uOrder, paramOf(u, map.uStart, map.uEnd));
  valuesAndWeights(va, map.vOrder, paramOf(v, map.vStart, map.vEnd));
  const int32_t k = map.components;
  for (int32_t c = 0; c < k; ++c) {
    float p = 0.0f, pu = 0.0f, pv = 0.0f;
    for (int32_t i = 0; i < map.uOrder; ++i) {
      float a = 0.0f, b = 0.0f;
      for (int32_t j = 0; j < map.vOrder; ++j) {
        const float control = map.points[(i * map.vOrder + j) * k + c];
        a += va.basis[j] * control;
        b += va.derivatives[j] * control;
      }
      // a is the row's point at v and b its v derivative. Weighting a by the u derivatives gives
      // du, and weighting b by the u basis gives dv.
      p += ua.basis[i] * a;
      pu += ua.derivatives[i] * a;
      pv += ua.basis[i] * b;
    }
    point[c] = p;
    du[c] = pu;
    dv[c] = pv;
  }
}

// The derivative of the projected point, times w squared.
void projectPartials(const float *point, float *d) {
  // Quotient rule for x / w without the division by w squared, which scales all three components
  // alike. With x = 2, w = 2, dx = 3, dw = 1 the result is 3 * 2 - 2 * 1 = 4. d[3] is read in each
  // pass and never written.
  for (int c = 0; c < 3; ++c) d[c] = d[c] * point[3] - point[c] * d[3];
}

void autoNormal(float *out, const float *du, const float *dv) {
  // The cross product du x dv: du = (1, 0, 0) and dv = (0, 1, 0) give (0, 0, 1). Swapping the two
  // would flip the normal.
  const float n[3] = {du[1] * dv[2] - du[2] * dv[1], du[2] * dv[0] - dv[2] * du[0], dv[1] * du[0] - du[1] * dv[0]};
  vtOgl_normalize3(n, out);
}

void issueColor(const OglEvalValues &values) {
  if (values.colorIndexMode) glIndexf(values.color[0]);
  else glColor4fv(values.color);
}

// The colour or index map of a dimension into the working values, issued.
template <typename Eval> bool evalColor(const OglContext &gl, OglEvalValues &work, bool (*enabled)(const OglContext &, int),
                                         Eval eval) {
  if (work.colorIndexMode) {
    if (!enabled(gl, INDEX)) return false;
    eval(INDEX, work.color);
  } else {
    if (!enabled(gl, COLOR_4)) return false;
    eval(COLOR_4, work.color);
    // With lighting off the evaluated colour is clamped to [0, 1] before it is issued, and the
    // clamped value is also what a record keeps. With lighting on it passes unclamped.
    if (!lightingEnabled(gl))
      for (float &c : work.color) c = c < 0.0f ? 0.0f : c > 1.0f ? 1.0f : c;
  }
  issueColor(work);
  return true;
}

// The first enabled texture map (4, 3, 2, 1 values) into the working values.
template <typename Eval> bool evalTexCoord(const OglContext &gl, OglEvalValues &work,
                                           bool (*enabled)(const OglContext &, int), Eval eval) {
  for (int size = 4; size >= 1; --size) {
    // Sizes 4 to 1 select indexes 6 to 3. The largest enabled map wins and the smaller ones are
    // ignored.
    const int index = TEXTURE_COORD_1 + size - 1;
    if (!enabled(gl, index)) continue;
    // Components the map does not supply keep 0, 0, 0, 1, so the copy in work is a full coordinate
    // that replay can issue with glTexCoord4fv.
    float tc[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    eval(index, tc);
    std::memcpy(work.texCoord, tc, sizeof tc);
    switch (size) {
    case 4: glTexCoord4fv(tc); break;
    case 3: glTexCoord3fv(tc); break;
    case 2: glTexCoord2fv(tc); break;
    default: glTexCoord1fv(tc); break;
    }
    return true;
  }
  return false;
}

} // namespace

void vtOgl_bernsteinBasis(int32_t n, float t, float *b) {
  if (n <= 1) {
    b[0] = 1.0f;
    return;
  }
  const float s = 1.0f - t;
  b[0] = s;
  b[1] = t;
  // Each pass raises the degree by one in place, with carry holding the old b[j - 1] * t. For n =
  // 3, t = 0.25 the start (0.75, 0.25) becomes (0.5625, 0.375, 0.0625). b needs room for n values,
  // and at least one.
  for (int32_t m = 2; m <= n - 1; ++m) {
    float carry = b[0] * t;
    b[0] = b[0] * s;
    for (int32_t j = 1; j <= m - 1; ++j) {
      const float old = b[j];
      b[j] = carry + old * s;
      carry = old * t;
    }
    b[m] = carry;
  }
}

void vtOgl_bernsteinDerivatives(int32_t n, float t, float *b, float *d) {
  if (n <= 1) {
    b[0] = 1.0f;
    d[0] = 0.0f;
    return;
  }
  if (n == 2) {
    b[0] = 1.0f - t;
    b[1] = t;
    d[0] = -1.0f;
    d[1] = 1.0f;
    return;
  }
  // The weights are differences of the basis one order lower, so d must be filled before the last
  // pass overwrites b. For n = 3, t = 0.25, b is (0.75, 0.25) and d becomes (-0.75, 0.5, 0.25).
  // The constant factor n - 1 of the true derivative is left out.
  vtOgl_bernsteinBasis(n - 1, t, b);
  d[0] = -b[0];
  for (int32_t j = 1; j <= n - 2; ++j) d[j] = b[j - 1] - b[j];
  d[n - 1] = b[n - 2];
  // One more pass raises the values to order n.
  const float s = 1.0f - t;
  float carry = b[0] * t;
  b[0] = b[0] * s;
  for (int32_t j = 1; j <= n - 2; ++j) {
    const float old = b[j];
    b[j] = carry + old * s;
    carry = old * t;
  }
  b[n - 1] = carry;
}

float vtOgl_gridParameter(const OglGridAxis &axis, int32_t i) {
  // The last grid point is the end exactly; indexes beyond either end
  // extrapolate along the step.
  if (i == axis.segments) return axis.end;
  // From 2 to 4 in 4 segments the step is 0.5: i = 1 gives 2.5 and i = 5 gives 4.5.
  const float step = (axis.end - axis.start) / float(axis.segments);
  return float(i) * step + axis.start;
}

void vtOgl_saveEvalValues(OglEvalValues *out) {
  // Must precede the reads of gl.current below, so that they see the synchronised values.
  vtPcm_syncCurrentValues();
  const OglContext &gl = *vtOgl_currentState();
  *out = {};
  out->colorIndexMode = !gl.rgbaMode;
  std::memcpy(out->normal, gl.current.currentNormal, sizeof out->normal);
  std::memcpy(out->texCoord, gl.current.currentTextureCoords, sizeof out->texCoord);
  if (gl.rgbaMode) std::memcpy(out->color, gl.current.currentColor, sizeof out->color);
  else out->color[0] = gl.current.currentIndex;
}

void vtOgl_restoreEvalValues(const OglEvalValues *values) {
  // No vertex is issued, so restoring changes current values only.
  issueColor(*values);
  glNormal3fv(values->normal);
  glTexCoord4fv(values->texCoord);
}

void vtOgl_evalMaps1(float u, OglEvalValues *work) {
  const OglContext &gl = *vtOgl_currentState();
  auto eval = [&](int index, float *out) { evalMap1(u, gl.map1[index], out); };
  // Maps that are not enabled issue nothing and leave their part of work as it was.
  evalColor(gl, *work, map1Enabled, eval);
  evalTexCoord(gl, *work, map1Enabled, eval);
  if (map1Enabled(gl, NORMAL)) {
    eval(NORMAL, work->normal);
    glNormal3fv(work->normal);
  }
  float vertex[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  // The four-component vertex map takes precedence when both are enabled.
  if (map1Enabled(gl, VERTEX_4)) {
    eval(VERTEX_4, vertex);
    glVertex4fv(vertex);
  } else if (map1Enabled(gl, VERTEX_3)) {
    eval(VERTEX_3, vertex);
    glVertex3fv(vertex);
  }
}

void vtOgl_evalMaps2(float u, float v, OglEvalVertex *record, OglEvalValues *work) {
  const OglContext &gl = *vtOgl_currentState();
  auto eval = [&](int index, float *out) { evalMap2(u, v, gl.map2[index], out); };
  uint32_t flags = 0;
  float vertex[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  const bool four = map2Enabled(gl, VERTEX_4), three = map2Enabled(gl, VERTEX_3);
  // With automatic normals on, the normal map is not consulted, and without a vertex map no normal
  // is issued at all. One pass over the vertex map yields both the point and its partials.
  if (gl.enableWords[OGL_ENABLE_WORD_MAPS] & OGL_ENABLE_AUTO_NORMAL) {
    if (four || three) {
      float du[4] = {}, dv[4] = {};
      evalMap2Partials(u, v, gl.map2[four ? VERTEX_4 : VERTEX_3], vertex, du, dv);
      if (four) {
        projectPartials(vertex, du);
        projectPartials(vertex, dv);
      }
      autoNormal(work->normal, du, dv);
      glNormal3fv(work->normal);
      flags |= EVF_NORMAL | (four ? EVF_VERTEX4 : EVF_VERTEX3);
    }
  } else {
    if (map2Enabled(gl, NORMAL)) {
      eval(NORMAL, work->normal);
      glNormal3fv(work->normal);
      flags |= EVF_NORMAL;
    }
    if (four || three) {
      eval(four ? VERTEX_4 : VERTEX_3, vertex);
      flags |= four ? EVF_VERTEX4 : EVF_VERTEX3;
    }
  }
  if (evalColor(gl, *work, map2Enabled, eval)) flags |= EVF_COLOR;
  if (evalTexCoord(gl, *work, map2Enabled, eval)) flags |= EVF_TEXCOORD;
  if (flags & EVF_VERTEX4) glVertex4fv(vertex);
  else if (flags & EVF_VERTEX3) glVertex3fv(vertex);
  if (record) {
    // flags names the parts this evaluation produced. The other fields are copied from work too,
    // but replay skips them.
    record->flags = flags;
    std::memcpy(record->color, work->color, sizeof record->color);
    std::memcpy(record->normal, work->normal, sizeof record->normal);
    std::memcpy(record->texCoord, work->texCoord, sizeof record->texCoord);
    std::memcpy(record->vertex, vertex, sizeof record->vertex);
  }
}

void vtOgl_replayEvalVertex(const OglEvalVertex *record, const OglEvalValues *work) {
  if (record->flags & EVF_COLOR) {
    // work supplies only the colour mode here. Its values are not updated by a replay.
    if (work->colorIndexMode) glIndexf(record->color[0]);
    else glColor4fv(record->color);
  }
  if (record->flags & EVF_TEXCOORD) glTexCoord4fv(record->texCoord);
  if (record->flags & EVF_NORMAL) glNormal3fv(record->normal);
  if (record->flags & EVF_VERTEX3) glVertex3fv(record->vertex);
  else if (record->flags & EVF_VERTEX4) glVertex4fv(record->vertex);
}
