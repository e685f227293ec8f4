// RGBA lighting in lanes: four vertices at a time gathered into
// structure-of-arrays, each enabled light's constants broadcast once per
// call, normalisation by reciprocal square root with one Newton step, the
// specular and spot powers through their tables. The per-vertex rules are the
// scalar stage's: spot exclusion drops the whole light, the diffuse and
// specular terms only where n.L > 0, the specular term only at or above the
// table's cut-off.
#include "pcm_simd_lighting.h"
#include "pcm_lighting_stages.h"
#include "pcm_simd_lanes.h"
#include "pcm_stages.h"

#include "alloc_tracker.h"

#include <cmath>

namespace {

constexpr int32_t ONE_BITS = 0x3F800000;

// The light loop's helpers work on lanes kept in registers: inlined, so no
// call spills them.
#define PCM_LANES_INLINE inline __attribute__((always_inline))

// One enabled light, its constants in lanes.
struct LaneLight {
  bool positional, attenuated, spot, fixedHalf;
  bool positionWZero;
  PcmLanes position[3];
  PcmLanes k0, k1, k2;
  PcmLanes spotDirection[3];
  PcmLanes cosCutoff;
  PcmLanes half[3];
  PcmLanes ambient[3], diffuse[3], specular[3];
  const PcmSpotTable *spotTable; // null: the power per vertex
  float spotExponent;
};

// Vector from the vertices towards point, by the zero-w rules of
// vtPcm_vectorToPoint.
PCM_LANES_INLINE void lanesToPoint(const PcmLanes *point, bool pointZero, const PcmLanes *p, PcmLanes vertexZero, PcmLanes *out) {
  PCM_UNROLLED
  for (int c = 0; c < 3; ++c) {
    const PcmLanes both = point[c] - p[c];
    out[c] = pointZero ? lanesSelect(vertexZero, both, point[c]) : lanesSelect(vertexZero, lanesZero() - p[c], both);
  }
}

// Per-lane table lookup: slope[i] x + intercept[i], i the truncated p.
PCM_LANES_INLINE PcmLanes lanesSegment(const float *slope, const float *intercept, PcmLanes p, PcmLanes x) {
  int32_t i[PCM_LANES];
  lanesTruncate(p, i);
  return lanesOf(slope[i[0]], slope[i[1]], slope[i[2]], slope[i[3]]) * x +
         lanesOf(intercept[i[0]], intercept[i[1]], intercept[i[2]], intercept[i[3]]);
}

PCM_LANES_INLINE PcmLanes lanesSpecular(const PcmSpecularTable *t, float s, PcmLanes x) {
  if (int32_t(vtPcm_bits(s)) > ONE_BITS) {
    const PcmLanes p = x * lanesSet(t->scale) + lanesSet(t->offset);
    const PcmLanes valid = lanesGt(p, lanesSet(-1.0f));
    // max first: a NaN p becomes 0 (and is not valid anyway).
    const PcmLanes index = lanesMin(lanesMax(p, lanesZero()), lanesSet(31.0f));
    return lanesAnd(valid, lanesSegment(t->slope, t->intercept, index, x));
  }
  float xs[PCM_LANES], f[PCM_LANES];
  lanesStore(xs, x);
  PCM_UNROLLED
  for (uint32_t j = 0; j < PCM_LANES; ++j) f[j] = vtPcm_specularFactor(t, s, xs[j]);
  return lanesLoad(f);
}

PCM_LANES_INLINE PcmLanes lanesSpot(const PcmSpotTable *t, float e, PcmLanes c) {
  float cs[PCM_LANES], f[PCM_LANES];
  if (!t) {
    lanesStore(cs, c);
    PCM_UNROLLED
    for (uint32_t j = 0; j < PCM_LANES; ++j) f[j] = std::pow(cs[j], e);
    return lanesLoad(f);
  }
  if (t->kind == PCM_SPOT_ONE) return lanesSet(1.0f);
  if (t->kind == PCM_SPOT_LINEAR) return c;
  if (t->kind == PCM_SPOT_WHOLE) return vtPcm_wholePower(c, t->whole, lanesSet(1.0f));
  if (t->kind == PCM_SPOT_TABLE) {
    const PcmLanes low = lanesSet(t->low);
    const PcmLanes p = (c - low) * lanesSet(t->scale);
    const PcmLanes index = lanesMin(lanesMax(p, lanesZero()), lanesSet(float(PCM_SPOT_SEGMENTS - 1)));
    return lanesAnd(lanesGe(c, low), lanesSegment(t->slope, t->intercept, index, c));
  }
  lanesStore(cs, c);
  PCM_UNROLLED
  for (uint32_t j = 0; j < PCM_LANES; ++j) f[j] = vtPcm_spotFactor(t, cs[j]);
  return lanesLoad(f);
}

uint32_t prepareLights(const PcmLaneRun &r, LaneLight *out) {
  const PcmLightingDerived &ld = *r.ld;
  uint32_t count = 0;
  for (uint32_t i = 0; i < 8; ++i) {
    const uint32_t bit = 1u << i;
    if (!(ld.enabledLights & bit)) continue;
    const PcmLightDerived &R = ld.lights[i];
    const OglLight &G = r.ogl->lighting.lights[i];
    LaneLight &l = out[count++];
    l.positional = ld.positionalLights & bit;
    l.attenuated = ld.attenuatedLights & bit;
    l.spot = ld.spotLights & bit;
    l.fixedHalf = !r.localViewer && !l.positional;
    l.positionWZero = vtPcm_isZero(R.position[3]);
    PCM_UNROLLED
    for (int c = 0; c < 3; ++c) {
      l.position[c] = lanesSet(R.position[c]);
      l.spotDirection[c] = lanesSet(R.spotDirection[c]);
      l.half[c] = lanesSet(R.halfVector[c]);
      l.ambient[c] = lanesSet(G.ambient[c]);
      l.diffuse[c] = lanesSet(G.diffuse[c]);
      l.specular[c] = lanesSet(G.specular[c]);
    }
    l.k0 = lanesSet(R.attenuation[0]);
    l.k1 = lanesSet(R.attenuation[1]);
    l.k2 = lanesSet(R.attenuation[2]);
    l.cosCutoff = lanesSet(R.spotCosCutoff);
    l.spotTable = nullptr;
    l.spotExponent = G.spotExponent;
    if (l.spot) l.spotTable = vtPcm_spotTable(r.pcm, i, G.spotExponent, R.spotCosCutoff);
  }
  return count;
}

// Four vertices of the run gathered structure-of-arrays.
struct Block {
  PcmLanes normal[3];
  PcmLanes position[3];
  PcmLanes wZero;
  PcmLanes emission[3], ambient[3], diffuse[3], specular[3];
  PcmLanes alpha;
};

// The material colours colour material leaves alone, in lanes once per call.
struct RunMaterial {
  PcmLanes emission[3], ambient[3], diffuse[3], specular[3];
  PcmLanes alpha;
};

RunMaterial runMaterial(const PcmLaneRun &r) {
  RunMaterial m;
  PCM_UNROLLED
  for (int c = 0; c < 3; ++c) {
    m.emission[c] = lanesSet(r.emission[c]);
    m.ambient[c] = lanesSet(r.ambient[c]);
    m.diffuse[c] = lanesSet(r.diffuse[c]);
    m.specular[c] = lanesSet(r.specular[c]);
  }
  m.alpha = lanesSet(r.diffuse[3]);
  return m;
}

void gatherColor(bool track, const PcmLanes *material, const PcmLanes *colors, PcmLanes *out) {
  PCM_UNROLLED
  for (int c = 0; c < 3; ++c) out[c] = track ? colors[c] : material[c];
}

void gather(const PcmLaneRun &r, const RunMaterial &m, const PcmVertexPtrBlock *entries[PCM_LANES], Block &b) {
  if (r.perVertexNormals) {
    const float *n[PCM_LANES];
    PCM_UNROLLED
    for (uint32_t j = 0; j < PCM_LANES; ++j)
      n[j] = r.rawNormals ? r.buffer->normal[entries[j]->index] : entries[j]->vertex->processedNormal;
    const PcmLanes sign = lanesSet(r.sign);
    PCM_UNROLLED
    for (int c = 0; c < 3; ++c) b.normal[c] = lanesOf(n[0][c], n[1][c], n[2][c], n[3][c]) * sign;
  } else {
    PCM_UNROLLED
    for (int c = 0; c < 3; ++c) b.normal[c] = lanesSet(r.runNormal[c]);
  }
  const float *p[PCM_LANES];
  PCM_UNROLLED
  for (uint32_t j = 0; j < PCM_LANES; ++j)
    p[j] = r.objectSpace ? entries[j]->vertex->objCoord : entries[j]->vertex->eyeCoord;
  PcmLanes position[4];
  lanesLoadRows(p, position);
  PCM_UNROLLED
  for (int c = 0; c < 3; ++c) b.position[c] = position[c];
  b.wZero = lanesEq(position[3], lanesZero());
  PcmLanes colors[4] = {};
  const bool tracks = r.trackEmission || r.trackAmbient || r.trackDiffuse || r.trackSpecular;
  if (tracks) {
    const float *rows[PCM_LANES];
    PCM_UNROLLED
    for (uint32_t j = 0; j < PCM_LANES; ++j) rows[j] = r.buffer->color[entries[j]->index];
    lanesLoadRows(rows, colors);
  }
  gatherColor(r.trackEmission, m.emission, colors, b.emission);
  gatherColor(r.trackAmbient, m.ambient, colors, b.ambient);
  gatherColor(r.trackDiffuse, m.diffuse, colors, b.diffuse);
  gatherColor(r.trackSpecular, m.specular, colors, b.specular);
  b.alpha = r.trackDiffuse ? colors[3] : m.alpha;
}

// Adds light l's terms for the block to colour and specular.
PCM_LANES_INLINE void addLight(const PcmLaneRun &r, const LaneLight &l, const PcmLanes *viewerLanes, const Block &b, PcmLanes *color,
              PcmLanes *specular) {
  PcmLanes L[3], d = lanesZero();
  if (l.positional) {
    lanesToPoint(l.position, l.positionWZero, b.position, b.wZero, L);
    const PcmLanes d2 = lanesDot3(L, L);
    const PcmLanes some = lanesGt(d2, lanesZero());
    const PcmLanes inv = lanesRsqrt(d2);
    d = lanesSelect(some, d2 * inv, d2);
    PCM_UNROLLED
    for (PcmLanes &c : L) c = lanesAnd(some, c * inv);
  } else {
    PCM_UNROLLED
    for (int c = 0; c < 3; ++c) L[c] = l.position[c];
  }
  const PcmLanes nL = lanesDot3(b.normal, L);
  PcmLanes a = lanesSet(1.0f);
  if (l.attenuated) {
    const PcmLanes den = (l.k2 * d + l.k1) * d + l.k0;
    a = lanesSelect(lanesGt(den, lanesZero()), a / den, a);
  }
  PcmLanes keep = lanesTrue();
  if (l.spot) {
    const PcmLanes c = lanesZero() - lanesDot3(l.spotDirection, L);
    keep = lanesAndNot(lanesLt(c, l.cosCutoff), keep);
    if (!lanesBits(keep)) return;
    a = a * lanesSpot(l.spotTable, l.spotExponent, c);
  }
  PCM_UNROLLED
  for (int c = 0; c < 3; ++c) color[c] = color[c] + lanesAnd(keep, b.ambient[c] * l.ambient[c] * a);
  const PcmLanes lit = lanesAnd(keep, lanesGt(nL, lanesZero()));
  if (!lanesBits(lit)) return;
  const PcmLanes nLa = nL * a;
  PCM_UNROLLED
  for (int c = 0; c < 3; ++c) color[c] = color[c] + lanesAnd(lit, b.diffuse[c] * l.diffuse[c] * nLa);
  PcmLanes H[3];
  if (l.fixedHalf) {
    PCM_UNROLLED
    for (int c = 0; c < 3; ++c) H[c] = l.half[c];
  } else {
    PcmLanes V[3];
    if (r.localViewer) {
      lanesToPoint(viewerLanes, vtPcm_isZero(r.ld->viewer[3]), b.position, b.wZero, V);
      lanesNormalize(V);
    } else {
      PCM_UNROLLED
      for (int c = 0; c < 3; ++c) V[c] = viewerLanes[c];
    }
    PCM_UNROLLED
    for (int c = 0; c < 3; ++c) H[c] = L[c] + V[c];
    lanesNormalize(H);
  }
  const PcmLanes x = lanesMax(lanesDot3(b.normal, H), lanesZero());
  const PcmLanes on = lanesAnd(lit, lanesGe(x, lanesSet(r.table->cutoff)));
  if (!lanesBits(on)) return;
  const PcmLanes fa = lanesSpecular(r.table, r.shininess, x) * a;
  PCM_UNROLLED
  for (int c = 0; c < 3; ++c) specular[c] = specular[c] + lanesAnd(on, b.specular[c] * l.specular[c] * fa);
}

// Each lane as the scalar clamp does it: a value whose bits exceed 1.0's
// as a signed word (above 1, infinity, a positive NaN) gives 1, anything
// not above 0 gives 0.
PcmLanes lanesClamp01(PcmLanes v) {
  return lanesSelect(lanesWordsGt(v, ONE_BITS), lanesSet(1.0f), lanesMax(v, lanesZero()));
}

} // namespace

void vtPcm_lightRgbaLanes(const PcmLaneRun &r, uint32_t n, PcmVertexPtrBlock *list) {
  LaneLight lights[8];
  const uint32_t count = prepareLights(r, lights);
  const float *lm = r.ogl->lighting.lightModelAmbient;
  const PcmLanes modelAmbient[3] = {lanesSet(lm[0]), lanesSet(lm[1]), lanesSet(lm[2])};
  const PcmLanes viewer[3] = {lanesSet(r.ld->viewer[0]), lanesSet(r.ld->viewer[1]), lanesSet(r.ld->viewer[2])};
  const RunMaterial material = runMaterial(r);
  for (uint32_t base = 0; base < n; base += PCM_LANES) {
    // A short last block repeats its last vertex in the spare lanes.
    const PcmVertexPtrBlock *entries[PCM_LANES];
    PCM_UNROLLED
    for (uint32_t j = 0; j < PCM_LANES; ++j) entries[j] = &list[base + j < n ? base + j : n - 1];
    Block b;
    gather(r, material, entries, b);
    PcmLanes color[3], specular[3];
    PCM_UNROLLED
    for (int c = 0; c < 3; ++c) {
      color[c] = b.emission[c] + b.ambient[c] * modelAmbient[c];
      specular[c] = lanesZero();
    }
    for (uint32_t i = 0; i < count; ++i) addLight(r, lights[i], viewer, b, color, specular);
    const uint32_t valid = n - base < PCM_LANES ? n - base : PCM_LANES;
    PcmLanes out[4];
    float *rows[PCM_LANES];
    PCM_UNROLLED
    for (int c = 0; c < 3; ++c) out[c] = lanesClamp01(r.separateSpecular ? color[c] : color[c] + specular[c]);
    out[3] = lanesClamp01(b.alpha);
    PCM_UNROLLED
    for (uint32_t j = 0; j < PCM_LANES; ++j) rows[j] = list[base + (j < valid ? j : valid - 1)].vertex->color;
    lanesStoreRows(out, rows, valid);
    if (r.separateSpecular) {
      float specularOut[3][PCM_LANES];
      PCM_UNROLLED
      for (int c = 0; c < 3; ++c) lanesStore(specularOut[c], lanesClamp01(specular[c]));
      for (uint32_t j = 0; j < valid; ++j)
        PCM_UNROLLED
        for (int c = 0; c < 3; ++c) list[base + j].vertex->specularColor[c] = specularOut[c][j];
    }
  }
}

const PcmSpotTable *vtPcm_spotTable(PcmContext *pcm, uint32_t light, float e, float cosCutoff) {
  // Rebuilt only when a light's exponent or cut-off changes, so a batch
  // costs no power per vertex.
  if (!pcm->spotTables) pcm->spotTables = static_cast<PcmSpotTable *>(vtGlob_calloc(8, sizeof(PcmSpotTable), 0));
  if (!pcm->spotTables) return nullptr;
  PcmSpotTable *t = &pcm->spotTables[light];
  vtPcm_prepareSpotTable(t, e, cosCutoff);
  return t;
}

void vtPcm_prepareSpotTable(PcmSpotTable *t, float e, float cosCutoff) {
  if (t->built && t->exponent == e && t->cosCutoff == cosCutoff) return;
  t->built = true;
  t->exponent = e;
  t->cosCutoff = cosCutoff;
  if (vtPcm_isZero(e)) {
    t->kind = PCM_SPOT_ONE;
    return;
  }
  if (e == 1.0f) {
    t->kind = PCM_SPOT_LINEAR;
    return;
  }
  if (e > 1.0f && e <= float(PCM_SPOT_WHOLE_MAX) && e == std::floor(e)) {
    t->kind = PCM_SPOT_WHOLE;
    t->whole = uint32_t(e);
    return;
  }
  // Below 2^-24 the factor is lost in a colour's rounding.
  const double low = e > 1.0f ? std::fmax(double(cosCutoff), std::exp2(-24.0 / double(e))) : 1.0;
  if (!(low < 1.0 - 1.0 / 65536)) {
    t->kind = PCM_SPOT_POW;
    return;
  }
  t->kind = PCM_SPOT_TABLE;
  t->low = float(low);
  const double x0 = double(t->low), step = (1.0 - x0) / PCM_SPOT_SEGMENTS;
  t->scale = float(1.0 / step);
  for (uint32_t i = 0; i < PCM_SPOT_SEGMENTS; ++i) {
    const double a = x0 + step * i, b = x0 + step * (i + 1);
    const double ya = std::pow(a, double(e)), yb = std::pow(b, double(e));
    const double slope = (yb - ya) / step;
    t->slope[i] = float(slope);
    t->intercept[i] = float(ya - slope * a);
  }
}

float vtPcm_spotFactor(const PcmSpotTable *t, float c) {
  switch (t->kind) {
  case PCM_SPOT_ONE: return 1.0f;
  case PCM_SPOT_LINEAR: return c;
  case PCM_SPOT_WHOLE: return vtPcm_wholePower(c, t->whole, 1.0f);
  case PCM_SPOT_TABLE: {
    if (!(c >= t->low)) return 0.0f;
    const float p = (c - t->low) * t->scale;
    const uint32_t last = PCM_SPOT_SEGMENTS - 1;
    const uint32_t i = p >= float(last) ? last : uint32_t(p);
    return t->slope[i] * c + t->intercept[i];
  }
  default: return std::pow(c, t->exponent);
  }
}
