// The RGBA lighting of a run in lanes, written once for any lane width W:
// W::V is the lane type (its arithmetic, comparisons and masks are
// overloads of the lanes* functions), and W says how wide it is, broadcasts,
// moves rows of a vertex in and out, and looks tables up. Included by the
// four-lane file as it is and by the eight-lane file after its switch to
// AVX2, so everything here has internal linkage: each file keeps its own
// copy, compiled for its own processor.
//
// The per-vertex rules are the scalar stage's: spot exclusion drops the
// whole light, the diffuse and specular terms only where n.L > 0, the
// specular term only at or above the table's cut-off.
#pragma once

#include "pcm_lighting_stages.h"
#include "pcm_simd_blocks.h"
#include "pcm_simd_lanes.h"
#include "pcm_simd_lighting.h"
#include "pcm_stages.h"
#include "pcm_whole_power.h"

#include <cmath>
#include <cstdint>

namespace {

namespace lighting_lanes {

constexpr int32_t ONE_BITS = 0x3F800000;

// The light loop's helpers work on lanes kept in registers: inlined, so no
// call spills them.
#define PCM_LANES_INLINE inline __attribute__((always_inline))

template <class V> PCM_LANES_INLINE V dot3(const V *a, const V *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Unit vector of v in place; (0, 0, 0) where the squared length is not above 0.
template <class W> PCM_LANES_INLINE void normalize3(typename W::V *v) {
  const typename W::V q = dot3(v, v);
  const typename W::V r = lanesAnd(lanesGt(q, W::set(0.0f)), lanesRsqrt(q));
  PCM_UNROLLED
  for (int c = 0; c < 3; ++c) v[c] = v[c] * r;
}

// One enabled light, its constants in lanes.
template <class V> struct LaneLight {
  bool positional, attenuated, spot, fixedHalf;
  bool positionWZero;
  V position[3];
  V k0, k1, k2;
  V spotDirection[3];
  V cosCutoff;
  V half[3];
  // The light's colours times the material's, for the colours colour
  // material leaves alone (formed once per call, as the scalar stage forms
  // the same products per vertex); the light's own for the tracked ones.
  V ambient[3], diffuse[3], specular[3];
  const PcmSpotTable *spotTable; // null: the power per vertex
  float spotExponent;
};

// Vector from the vertices towards point, by the zero-w rules of
// vtPcm_vectorToPoint.
template <class W>
PCM_LANES_INLINE void toPoint(const typename W::V *point, bool pointZero, const typename W::V *p, typename W::V vertexZero,
                              typename W::V *out) {
  PCM_UNROLLED
  for (int c = 0; c < 3; ++c) {
    const typename W::V both = point[c] - p[c];
    out[c] = pointZero ? lanesSelect(vertexZero, both, point[c]) : lanesSelect(vertexZero, W::set(0.0f) - p[c], both);
  }
}

template <class W> PCM_LANES_INLINE typename W::V specularFactor(const PcmSpecularTable *t, float s, typename W::V x) {
  using V = typename W::V;
  if (int32_t(vtPcm_bits(s)) > ONE_BITS) {
    const V p = x * W::set(t->scale) + W::set(t->offset);
    const V valid = lanesGt(p, W::set(-1.0f));
    // max first: a NaN p becomes 0 (and is not valid anyway).
    const V index = lanesMin(lanesMax(p, W::set(0.0f)), W::set(31.0f));
    return lanesAnd(valid, W::segment32(t->slope, t->intercept, index, x));
  }
  float xs[W::width], f[W::width];
  W::store(xs, x);
  PCM_UNROLLED
  for (uint32_t j = 0; j < W::width; ++j) f[j] = vtPcm_specularFactor(t, s, xs[j]);
  return W::load(f);
}

template <class W> PCM_LANES_INLINE typename W::V spotFactor(const PcmSpotTable *t, float e, typename W::V c) {
  using V = typename W::V;
  float cs[W::width], f[W::width];
  if (!t) {
    W::store(cs, c);
    PCM_UNROLLED
    for (uint32_t j = 0; j < W::width; ++j) f[j] = std::pow(cs[j], e);
    return W::load(f);
  }
  if (t->kind == PCM_SPOT_ONE) return W::set(1.0f);
  if (t->kind == PCM_SPOT_LINEAR) return c;
  if (t->kind == PCM_SPOT_WHOLE) return vtPcm_wholePower(c, t->whole, W::set(1.0f));
  if (t->kind == PCM_SPOT_TABLE) {
    const V low = W::set(t->low);
    const V p = (c - low) * W::set(t->scale);
    const V index = lanesMin(lanesMax(p, W::set(0.0f)), W::set(float(PCM_SPOT_SEGMENTS - 1)));
    return lanesAnd(lanesGe(c, low), W::segment(t->slope, t->intercept, index, c));
  }
  W::store(cs, c);
  PCM_UNROLLED
  for (uint32_t j = 0; j < W::width; ++j) f[j] = vtPcm_spotFactor(t, cs[j]);
  return W::load(f);
}

template <class W> uint32_t prepareLights(const PcmLaneRun &r, LaneLight<typename W::V> *out) {
  const PcmLightingDerived &ld = *r.ld;
  uint32_t count = 0;
  for (uint32_t i = 0; i < 8; ++i) {
    const uint32_t bit = 1u << i;
    if (!(ld.enabledLights & bit)) continue;
    const PcmLightDerived &R = ld.lights[i];
    const OglLight &G = r.ogl->lighting.lights[i];
    LaneLight<typename W::V> &l = out[count++];
    l.positional = ld.positionalLights & bit;
    l.attenuated = ld.attenuatedLights & bit;
    l.spot = ld.spotLights & bit;
    l.fixedHalf = !r.localViewer && !l.positional;
    l.positionWZero = vtPcm_isZero(R.position[3]);
    PCM_UNROLLED
    for (int c = 0; c < 3; ++c) {
      l.position[c] = W::set(R.position[c]);
      l.spotDirection[c] = W::set(R.spotDirection[c]);
      l.half[c] = W::set(R.halfVector[c]);
      l.ambient[c] = W::set(r.trackAmbient ? G.ambient[c] : r.ambient[c] * G.ambient[c]);
      l.diffuse[c] = W::set(r.trackDiffuse ? G.diffuse[c] : r.diffuse[c] * G.diffuse[c]);
      l.specular[c] = W::set(r.trackSpecular ? G.specular[c] : r.specular[c] * G.specular[c]);
    }
    l.k0 = W::set(R.attenuation[0]);
    l.k1 = W::set(R.attenuation[1]);
    l.k2 = W::set(R.attenuation[2]);
    l.cosCutoff = W::set(R.spotCosCutoff);
    l.spotTable = nullptr;
    l.spotExponent = G.spotExponent;
    if (l.spot) l.spotTable = vtPcm_spotTable(r.pcm, i, G.spotExponent, R.spotCosCutoff);
  }
  return count;
}

// W::width vertices of the run gathered structure-of-arrays.
template <class V> struct Block {
  V normal[3];
  V position[3];
  V wZero;
  // The vertex colours when colour material tracks some of the material's.
  V colors[4];
  // Each material colour: the run's (in RunMaterial) or the vertex colours.
  const V *emission, *ambient, *diffuse, *specular, *alpha;
};

// The material colours colour material leaves alone, in lanes once per call.
template <class V> struct RunMaterial {
  V emission[3], ambient[3], diffuse[3], specular[3];
  V alpha;
};

template <class W> RunMaterial<typename W::V> runMaterial(const PcmLaneRun &r) {
  RunMaterial<typename W::V> m;
  PCM_UNROLLED
  for (int c = 0; c < 3; ++c) {
    m.emission[c] = W::set(r.emission[c]);
    m.ambient[c] = W::set(r.ambient[c]);
    m.diffuse[c] = W::set(r.diffuse[c]);
    m.specular[c] = W::set(r.specular[c]);
  }
  m.alpha = W::set(r.diffuse[3]);
  return m;
}


// positions: a positional light or a local viewer needs the vertices'
// positions; directional lights seen from afar do not.
template <class W>
PCM_LANES_INLINE void gather(const PcmLaneRun &r, const RunMaterial<typename W::V> &m, bool positions,
                             const PcmVertexPtrBlock *const *entries, Block<typename W::V> &b) {
  using V = typename W::V;
  if (r.perVertexNormals) {
    const float *n[W::width];
    const V sign = W::set(r.sign);
    if (r.rawNormals) {
      PCM_UNROLLED
      for (uint32_t j = 0; j < W::width; ++j) n[j] = r.buffer->normal[entries[j]->index];
      W::loadColumns3(n, b.normal);
    } else {
      // processedNormal is followed by clipCoord in the vertex, so a
      // four-float row read stays inside it; the fourth lane is not used.
      PCM_UNROLLED
      for (uint32_t j = 0; j < W::width; ++j) n[j] = entries[j]->vertex->processedNormal;
      V rows[4];
      W::loadRows(n, rows);
      PCM_UNROLLED
      for (int c = 0; c < 3; ++c) b.normal[c] = rows[c];
    }
    PCM_UNROLLED
    for (int c = 0; c < 3; ++c) b.normal[c] = b.normal[c] * sign;
  } else {
    PCM_UNROLLED
    for (int c = 0; c < 3; ++c) b.normal[c] = W::set(r.runNormal[c]);
  }
  if (positions) {
    const float *p[W::width];
    PCM_UNROLLED
    for (uint32_t j = 0; j < W::width; ++j)
      p[j] = r.objectSpace ? entries[j]->vertex->objCoord : entries[j]->vertex->eyeCoord;
    V position[4];
    W::loadRows(p, position);
    PCM_UNROLLED
    for (int c = 0; c < 3; ++c) b.position[c] = position[c];
    b.wZero = lanesEq(position[3], W::set(0.0f));
  } else {
    PCM_UNROLLED
    for (int c = 0; c < 3; ++c) b.position[c] = W::set(0.0f);
    b.wZero = W::set(0.0f);
  }
  const bool tracks = r.trackEmission || r.trackAmbient || r.trackDiffuse || r.trackSpecular;
  if (tracks) {
    const float *rows[W::width];
    PCM_UNROLLED
    for (uint32_t j = 0; j < W::width; ++j) rows[j] = r.buffer->color[entries[j]->index];
    W::loadRows(rows, b.colors);
  }
  b.emission = r.trackEmission ? b.colors : m.emission;
  b.ambient = r.trackAmbient ? b.colors : m.ambient;
  b.diffuse = r.trackDiffuse ? b.colors : m.diffuse;
  b.specular = r.trackSpecular ? b.colors : m.specular;
  b.alpha = r.trackDiffuse ? &b.colors[3] : &m.alpha;
}

// Adds light l's terms for the block to colour and specular.
template <class W>
PCM_LANES_INLINE void addLight(const PcmLaneRun &r, const LaneLight<typename W::V> &l, const typename W::V *viewerLanes,
                               const Block<typename W::V> &b, typename W::V *color, typename W::V *specular) {
  using V = typename W::V;
  const V zero = W::set(0.0f);
  V L[3], d = zero;
  if (l.positional) {
    toPoint<W>(l.position, l.positionWZero, b.position, b.wZero, L);
    const V d2 = dot3(L, L);
    const V some = lanesGt(d2, zero);
    const V inv = lanesRsqrt(d2);
    d = lanesSelect(some, d2 * inv, d2);
    PCM_UNROLLED
    for (V &c : L) c = lanesAnd(some, c * inv);
  } else {
    PCM_UNROLLED
    for (int c = 0; c < 3; ++c) L[c] = l.position[c];
  }
  V a = W::set(1.0f);
  V keep = W::trueMask(), cosine = zero;
  if (l.spot) {
    cosine = zero - dot3(l.spotDirection, L);
    keep = lanesAndNot(lanesLt(cosine, l.cosCutoff), keep);
    // Outside the cone at every vertex of the block: nothing to add.
    if (!lanesBits(keep)) return;
  }
  if (l.attenuated) {
    const V den = (l.k2 * d + l.k1) * d + l.k0;
    a = lanesSelect(lanesGt(den, zero), a / den, a);
  }
  if (l.spot) a = a * spotFactor<W>(l.spotTable, l.spotExponent, cosine);
  const V nL = dot3(b.normal, L);
  PCM_UNROLLED
  for (int c = 0; c < 3; ++c) color[c] = color[c] + lanesAnd(keep, (r.trackAmbient ? b.ambient[c] * l.ambient[c] : l.ambient[c]) * a);
  const V lit = lanesAnd(keep, lanesGt(nL, zero));
  if (!lanesBits(lit)) return;
  const V nLa = nL * a;
  PCM_UNROLLED
  for (int c = 0; c < 3; ++c) color[c] = color[c] + lanesAnd(lit, (r.trackDiffuse ? b.diffuse[c] * l.diffuse[c] : l.diffuse[c]) * nLa);
  V H[3];
  if (l.fixedHalf) {
    PCM_UNROLLED
    for (int c = 0; c < 3; ++c) H[c] = l.half[c];
  } else {
    V Vw[3];
    if (r.localViewer) {
      toPoint<W>(viewerLanes, vtPcm_isZero(r.ld->viewer[3]), b.position, b.wZero, Vw);
      normalize3<W>(Vw);
    } else {
      PCM_UNROLLED
      for (int c = 0; c < 3; ++c) Vw[c] = viewerLanes[c];
    }
    PCM_UNROLLED
    for (int c = 0; c < 3; ++c) H[c] = L[c] + Vw[c];
    normalize3<W>(H);
  }
  const V x = lanesMax(dot3(b.normal, H), zero);
  const V on = lanesAnd(lit, lanesGe(x, W::set(r.table->cutoff)));
  if (!lanesBits(on)) return;
  const V fa = specularFactor<W>(r.table, r.shininess, x) * a;
  PCM_UNROLLED
  for (int c = 0; c < 3; ++c) specular[c] = specular[c] + lanesAnd(on, (r.trackSpecular ? b.specular[c] * l.specular[c] : l.specular[c]) * fa);
}

// Each lane as the scalar clamp does it: a value whose bits exceed 1.0's
// as a signed word (above 1, infinity, a positive NaN) gives 1, anything
// not above 0 gives 0.
template <class W> PCM_LANES_INLINE typename W::V clamp01(typename W::V v) {
  return lanesSelect(lanesWordsGt(v, ONE_BITS), W::set(1.0f), lanesMax(v, W::set(0.0f)));
}

template <class W> void lightRgba(const PcmLaneRun &r, uint32_t n, PcmVertexPtrBlock *list) {
  using V = typename W::V;
  constexpr uint32_t width = W::width;
  LaneLight<V> lights[8];
  const uint32_t count = prepareLights<W>(r, lights);
  const float *lm = r.ogl->lighting.lightModelAmbient;
  const V modelAmbient[3] = {W::set(lm[0]), W::set(lm[1]), W::set(lm[2])};
  const V viewer[3] = {W::set(r.ld->viewer[0]), W::set(r.ld->viewer[1]), W::set(r.ld->viewer[2])};
  const RunMaterial<V> material = runMaterial<W>(r);
  const bool positions = r.localViewer || (r.ld->enabledLights & r.ld->positionalLights);
  vtPcm_forEachBlock<width>(n, [&](uint32_t base, uint32_t valid) PCM_BLOCK_INLINE {
    // A short last block repeats its last vertex in the spare lanes.
    const PcmVertexPtrBlock *entries[width];
    PCM_UNROLLED
    for (uint32_t j = 0; j < width; ++j) entries[j] = &list[base + (j < valid ? j : valid - 1)];
    Block<V> b;
    gather<W>(r, material, positions, entries, b);
    V color[3], specular[3];
    PCM_UNROLLED
    for (int c = 0; c < 3; ++c) {
      color[c] = b.emission[c] + b.ambient[c] * modelAmbient[c];
      specular[c] = W::set(0.0f);
    }
    for (uint32_t i = 0; i < count; ++i) addLight<W>(r, lights[i], viewer, b, color, specular);
    V out[4];
    float *rows[width];
    PCM_UNROLLED
    for (int c = 0; c < 3; ++c) out[c] = clamp01<W>(r.separateSpecular ? color[c] : color[c] + specular[c]);
    out[3] = clamp01<W>(*b.alpha);
    PCM_UNROLLED
    for (uint32_t j = 0; j < width; ++j) rows[j] = list[base + (j < valid ? j : valid - 1)].vertex->color;
    W::storeRows(out, rows, valid);
    if (r.separateSpecular) {
      float specularOut[3][width];
      PCM_UNROLLED
      for (int c = 0; c < 3; ++c) W::store(specularOut[c], clamp01<W>(specular[c]));
      PCM_UNROLLED
      for (uint32_t j = 0; j < width; ++j) {
        if (j >= valid) break;
        PCM_UNROLLED
        for (int c = 0; c < 3; ++c) list[base + j].vertex->specularColor[c] = specularOut[c][j];
      }
    }
  });
}

#undef PCM_LANES_INLINE

} // namespace lighting_lanes

} // namespace
