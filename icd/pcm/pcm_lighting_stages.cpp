// The lighting stages: OpenGL 1.1 lighting of the vertices of a run in RGBA
// (vtPcm_lightRgba) and colour index (vtPcm_lightColorIndex), in eye or
// object coordinates as validation chose, with two-sided lighting, colour
// material, per-vertex materials and a fast path for directional lights
// seen from an infinite viewer.
#include "pcm_lighting_stages.h"
#include "pcm_simd_lighting.h"
#include "pcm_stages.h"

#include <cmath>

namespace {

// lightModelFlags.
constexpr uint32_t LM_EYE = 0x1;
// This bit, LM_LOCAL_VIEWER and LM_SEPARATE_SPECULAR each rule out the fast path; see
// fastPathApplies.
constexpr uint32_t LM_POSITIONAL = 0x2;
constexpr uint32_t LM_LOCAL_VIEWER = 0x4;
constexpr uint32_t LM_TWO_SIDED = 0x8;
constexpr uint32_t LM_SEPARATE_SPECULAR = 0x10;

// attributeFlags: the colours colour material tracks and the faces.
constexpr uint32_t CM_EMISSION = 0x40;
constexpr uint32_t CM_AMBIENT = 0x80;
constexpr uint32_t CM_DIFFUSE = 0x100;
constexpr uint32_t CM_SPECULAR = 0x200;
constexpr uint32_t CM_BACK_FACE = 0x400;
constexpr uint32_t CM_FRONT_FACE = 0x800;

// The back material bits sit six above the front ones.
constexpr uint32_t BACK_SHIFT = 6;

// The bit pattern of 1.0f, for the integer comparison in clamp01.
constexpr int32_t ONE_BITS = 0x3F800000;

float clamp01(float v) {
  // Positive floats order the same way as their bit patterns, so 1.5 (0x3FC00000) compares greater
  // and gives 1. A negative value has the sign bit set, is negative as an integer too, and falls
  // through to the second test, which returns 0.
  if (int32_t(vtPcm_bits(v)) > ONE_BITS) return 1.0f;
  return v > 0.0f ? v : 0.0f;
}

float dot3(const float *a, const float *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The side a run is lit as, and where its material comes from.
struct LitSide {
  const OglMaterial *material;
  // Indexed by the buffer slot in PcmVertexPtrBlock::index, not by the position in the run.
  const OglMaterial *perVertex; // frontMaterial or backMaterial of the buffer
  // Belongs to the context and serves one shininess at a time, so it has to be prepared again
  // whenever the shininess changes.
  PcmSpecularTable *table;
  uint32_t shift;   // 0 front, BACK_SHIFT back
  bool tracks;      // colour material applies to this side's colours
  bool withColors;  // ... and the batch has per-vertex colours
  float sign;       // -1 negates the normals of the back side
};

// Everything one call reads, fetched once.
struct Run {
  PcmStageEnv env;
  const PcmLightingDerived *ld;
  LitSide side;
  // The OR over the batch: a set bit says that at least one vertex gave the attribute, not that
  // all did.
  uint32_t anyBits;
  uint32_t lightModel;
  bool objectSpace;
  bool rawNormals;
  bool perVertexNormals;
  float runNormal[3]; // the normal of a run without per-vertex normals
};

Run startRun(const PcmStageEnv &env) {
  Run r{};
  r.env = env;
  r.ld = &env.ogl->lightingDerived;
  PcmContext *pcm = env.pcm;
  r.anyBits = env.buffer->anyBits;
  r.lightModel = pcm->lightModelFlags;
  // Under two-sided lighting a run is lit as the back side unless PCM_MODE_FRONT_RUN is set. That
  // one choice selects material, per-vertex array, table, bit shift and normal sign, which have to
  // stay in step.
  const bool back = (r.lightModel & LM_TWO_SIDED) && !(pcm->modeFlags & PCM_MODE_FRONT_RUN);
  LitSide &s = r.side;
  s.material = &env.ogl->lighting.materials[back ? 1 : 0];
  s.perVertex = back ? env.buffer->backMaterial : env.buffer->frontMaterial;
  s.table = back ? &pcm->backSpecularTable : &pcm->frontSpecularTable;
  s.shift = back ? BACK_SHIFT : 0;
  s.tracks = (pcm->enableFlags & PCM_EF_COLOR_MATERIAL) &&
             (pcm->attributeFlags & (back ? CM_BACK_FACE : CM_FRONT_FACE));
  s.withColors = s.tracks && (r.anyBits & PCM_ATTR_COLOR);
  s.sign = back ? -1.0f : 1.0f;
  r.objectSpace = !(r.lightModel & LM_EYE);
  // Object-space normals can be used as the application gave them, unless normalising or rescaling
  // asks for the processed ones.
  r.rawNormals = r.objectSpace && !(pcm->enableFlags & (PCM_EF_NORMALIZE | PCM_EF_RESCALE));
  r.perVertexNormals = r.anyBits & PCM_ATTR_NORMAL;
  if (!r.perVertexNormals) {
    const float *n = r.rawNormals ? env.ogl->current.currentNormal : pcm->processedCurrentNormal;
    // The sign is applied here once; vertexNormal returns this copy without negating it again.
    for (int c = 0; c < 3; ++c) r.runNormal[c] = n[c] * s.sign;
  }
  return r;
}

// The normal of the k-th vertex of the run, negated for the back side.
void vertexNormal(const Run &r, const PcmVertexPtrBlock &entry, float *n) {
  if (!r.perVertexNormals) {
    for (int c = 0; c < 3; ++c) n[c] = r.runNormal[c];
    return;
  }
  // Raw normals are found by buffer slot, processed ones through the vertex pointer.
  const float *src = r.rawNormals ? r.env.buffer->normal[entry.index] : entry.vertex->processedNormal;
  for (int c = 0; c < 3; ++c) n[c] = src[c] * r.side.sign;
}

// The position has to be in the same space as the normals and the derived light data, or the dot
// products mean nothing.
const float *vertexPosition(const Run &r, const PcmVertex &v) { return r.objectSpace ? v.objCoord : v.eyeCoord; }

// One light's contribution to one vertex before colours: its direction,
// attenuation and spot factor, n.L and, when n.L > 0, x = max(n.H, 0).
struct LightTerm {
  bool excluded; // outside the spot cone: adds nothing at all
  float a;
  float nL;
  // Stays 0 when n.L is not positive, because evaluateLight returns before it forms H.
  float x;
};

// Works in the order direction, attenuation, spot cone, half vector, and leaves early once the
// remaining steps cannot contribute. The position is read only for a positional light or a local
// viewer.
LightTerm evaluateLight(const Run &r, uint32_t i, const float *n, const float *position) {
  const PcmLightingDerived &ld = *r.ld;
  const PcmLightDerived &R = ld.lights[i];
  const OglLight &G = r.env.ogl->lighting.lights[i];
  const uint32_t bit = 1u << i;
  LightTerm t{false, 1.0f, 0.0f, 0.0f};
  float L[3];
  float d = 0.0f;
  const bool positional = ld.positionalLights & bit;
  if (!positional) {
    // For a directional light the derived position is used directly as the direction, and d stays
    // 0.
    L[0] = R.position[0], L[1] = R.position[1], L[2] = R.position[2];
  } else {
    vtPcm_vectorToPoint(R.position, position, L);
    const float d2 = dot3(L, L);
    // A vertex exactly at the light has no direction. A zero L avoids the division and makes n.L
    // 0, so the light adds at most its ambient term.
    if (d2 > 0.0f) {
      d = __builtin_sqrtf(d2);
      const float inv = 1.0f / d;
      for (float &c : L) c *= inv;
    } else {
      L[0] = L[1] = L[2] = 0.0f;
      d = d2;
    }
  }
  t.nL = dot3(n, L);
  if (ld.attenuatedLights & bit) {
    // The quadratic in nested form: with constant 1, linear 0.5, quadratic 0.25 and d = 2 it is
    // (0.25 * 2 + 0.5) * 2 + 1 = 3, so a becomes 1/3. A denominator that is not positive leaves a
    // at 1.
    const float den = (R.attenuation[2] * d + R.attenuation[1]) * d + R.attenuation[0];
    if (den > 0.0f) t.a = 1.0f / den;
  }
  if (ld.spotLights & bit) {
    // L points from the vertex to the light and the spot direction away from the light, hence the
    // minus sign. Cosines shrink as angles grow: with a cutoff cosine of 0.5, a vertex at 0.4 lies
    // outside the cone.
    const float c = -dot3(R.spotDirection, L);
    if (c < R.spotCosCutoff) {
      t.excluded = true;
      return t;
    }
    const PcmSpotTable *spot = vtPcm_spotTable(r.env.pcm, i, G.spotExponent, R.spotCosCutoff);
    // Without a table the power is computed directly. The factor is multiplied into a, so it
    // scales the ambient term as well as diffuse and specular.
    t.a *= spot ? vtPcm_spotFactor(spot, c) : std::pow(c, G.spotExponent);
  }
  // A surface turned away from the light keeps its ambient term, so this returns with excluded
  // still false. The negated test sends a NaN here too.
  if (!(t.nL > 0.0f)) return t;
  float H[3];
  const bool localViewer = r.lightModel & LM_LOCAL_VIEWER;
  // With a directional light and an infinite viewer H is the same for every vertex, so the derived
  // one serves. In the other cases it is built from L and V.
  if (!localViewer && !positional) {
    H[0] = R.halfVector[0], H[1] = R.halfVector[1], H[2] = R.halfVector[2];
  } else {
    float V[3];
    if (localViewer) {
      float toViewer[3];
      vtPcm_vectorToPoint(ld.viewer, position, toViewer);
      vtPcm_normalize(toViewer, V);
    } else {
      V[0] = ld.viewer[0], V[1] = ld.viewer[1], V[2] = ld.viewer[2];
    }
    // The sum is not halved, since normalising removes its length anyway.
    const float sum[3] = {L[0] + V[0], L[1] + V[1], L[2] + V[2]};
    vtPcm_normalize(sum, H);
  }
  const float x = dot3(n, H);
  t.x = x > 0.0f ? x : 0.0f;
  return t;
}

// The RGBA material in effect for a vertex.
struct Material {
  // A working copy, so that colour material and per-vertex values can replace fields without
  // touching the context's material.
  float emission[4];
  float ambient[4];
  float diffuse[4];
  float specular[4];
  float shininess;
};

Material sideMaterial(const OglMaterial &m) {
  Material out;
  std::memcpy(out.emission, m.emission, sizeof out.emission);
  std::memcpy(out.ambient, m.ambient, sizeof out.ambient);
  std::memcpy(out.diffuse, m.diffuse, sizeof out.diffuse);
  std::memcpy(out.specular, m.specular, sizeof out.specular);
  out.shininess = m.shininess;
  return out;
}

// X(colour-material bit, front per-vertex material bit, field): the four
// colours colour material and per-vertex materials can replace.
#define PCM_LIT_COLORS(X)                                      \
  X(CM_EMISSION, PCM_ATTR_FRONT_EMISSION, emission)            \
  X(CM_AMBIENT, PCM_ATTR_FRONT_AMBIENT, ambient)               \
  X(CM_DIFFUSE, PCM_ATTR_FRONT_DIFFUSE, diffuse)               \
  X(CM_SPECULAR, PCM_ATTR_FRONT_SPECULAR, specular)

// Colour material: the vertex colour replaces the tracked colours.
void applyColorMaterial(const Run &r, uint32_t index, Material &m) {
  if (!r.side.withColors) return;
  const float *color = r.env.buffer->color[index];
  // The tracked bits are tested directly against attributeFlags; choosing the right face was
  // already settled in startRun.
  const uint32_t tracked = r.env.pcm->attributeFlags;
#define PCM_TRACK(cm, attr, field) \
  if (tracked & cm) std::memcpy(m.field, color, sizeof m.field);
  PCM_LIT_COLORS(PCM_TRACK)
#undef PCM_TRACK
}

// Per-vertex materials of the lit side; a colour colour material tracks
// keeps the tracked value; a per-vertex shininess prepares the table.
void applyVertexMaterial(const Run &r, uint32_t index, Material &m) {
  const OglMaterial &v = r.side.perVertex[index];
  // Shifting the back bits down by six lets one set of front masks test either side.
  const uint32_t bits = r.anyBits >> r.side.shift;
  // Uses tracks, not withColors: a tracked colour ignores per-vertex materials even when the batch
  // has no vertex colours.
  const uint32_t tracked = r.side.tracks ? r.env.pcm->attributeFlags : 0;
#define PCM_VERTEX_MATERIAL(cm, attr, field) \
  if ((bits & attr) && !(tracked & cm)) std::memcpy(m.field, v.field, sizeof m.field);
  PCM_LIT_COLORS(PCM_VERTEX_MATERIAL)
#undef PCM_VERTEX_MATERIAL
  if (bits & PCM_ATTR_FRONT_SHININESS) {
    // Colour material cannot track shininess, so there is no such test here. The table has to
    // follow at once, because addLight reads its cutoff and factor for this material.
    m.shininess = v.shininess;
    vtPcm_prepareSpecularTable(r.side.table, m.shininess);
  }
}

// emission + ambient x light-model ambient.
void baseColor(const Run &r, const Material &m, float *color) {
  const float *ambient = r.env.ogl->lighting.lightModelAmbient;
  for (int c = 0; c < 3; ++c) color[c] = m.emission[c] + m.ambient[c] * ambient[c];
}

// Adds light i's terms to colour and specular (which may be the same).
void addLight(const Run &r, uint32_t i, const Material &m, const LightTerm &t, float *color, float *specular) {
  // Outside the cone even the ambient term is dropped, unlike a light behind the surface, which
  // returns only after the ambient line.
  if (t.excluded) return;
  const OglLight &G = r.env.ogl->lighting.lights[i];
  for (int c = 0; c < 3; ++c) color[c] += m.ambient[c] * G.ambient[c] * t.a;
  if (!(t.nL > 0.0f)) return;
  for (int c = 0; c < 3; ++c) color[c] += m.diffuse[c] * G.diffuse[c] * (t.nL * t.a);
  const PcmSpecularTable *table = r.side.table;
  // Below the table's cutoff the highlight is left out and the lookup saved. The table must
  // already be prepared for m.shininess.
  if (t.x >= table->cutoff) {
    const float f = vtPcm_specularFactor(table, m.shininess, t.x);
    for (int c = 0; c < 3; ++c) specular[c] += m.specular[c] * G.specular[c] * (f * t.a);
  }
}

void writeColor(PcmVertex &v, const float *color, float alpha) {
  for (int c = 0; c < 3; ++c) v.color[c] = clamp01(color[c]);
  v.color[3] = clamp01(alpha);
}

bool fastPathApplies(const Run &r) {
  // Holds when every light is directional, the viewer infinite, specular not separate, normals
  // come per vertex and materials do not. The colour-index stage relies on it to pass no position
  // and to skip the per-vertex material lookups.
  return !(r.lightModel & (LM_POSITIONAL | LM_LOCAL_VIEWER | LM_SEPARATE_SPECULAR)) &&
         (r.anyBits & PCM_ATTR_NORMAL) && !(r.anyBits & PCM_ATTR_MATERIAL);
}

// A run without per-vertex materials goes through the lanes.
void lightRgbaLanes(const Run &r, uint32_t n, PcmVertexPtrBlock *list, const Material &m) {
  PcmLaneRun lr{};
  lr.pcm = r.env.pcm;
  lr.ogl = r.env.ogl;
  lr.ld = r.ld;
  lr.buffer = r.env.buffer;
  lr.table = r.side.table;
  std::memcpy(lr.emission, m.emission, sizeof lr.emission);
  std::memcpy(lr.ambient, m.ambient, sizeof lr.ambient);
  std::memcpy(lr.diffuse, m.diffuse, sizeof lr.diffuse);
  std::memcpy(lr.specular, m.specular, sizeof lr.specular);
  lr.shininess = m.shininess;
  // Zero without per-vertex colours, which turns all four track flags off and leaves the side's
  // material in force.
  const uint32_t tracked = r.side.withColors ? r.env.pcm->attributeFlags : 0;
  lr.trackEmission = tracked & CM_EMISSION;
  lr.trackAmbient = tracked & CM_AMBIENT;
  lr.trackDiffuse = tracked & CM_DIFFUSE;
  lr.trackSpecular = tracked & CM_SPECULAR;
  lr.objectSpace = r.objectSpace;
  lr.rawNormals = r.rawNormals;
  lr.perVertexNormals = r.perVertexNormals;
  lr.localViewer = r.lightModel & LM_LOCAL_VIEWER;
  lr.separateSpecular = r.env.pcm->vertexContentMask & VDF_SPECULAR_RGB_PER_VERTEX;
  lr.sign = r.side.sign;
  std::memcpy(lr.runNormal, r.runNormal, sizeof lr.runNormal);
  vtPcm_lightRgbaLanes(lr, n, list);
}

// The weights add up to 1, so a white light has luminance 1.
float indexLuminance(const float *c) { return 0.30f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }

} // namespace

int32_t vtPcm_lightRgba(uint32_t n, PcmVertexPtrBlock *list, uint32_t, PcmPrimHeader **) {
  const PcmStageEnv env = vtPcm_stageEnv();
  if (!env.pcm || n == 0) return 0;
  const Run r = startRun(env);
  Material m = sideMaterial(*r.side.material);
  // Done before either path is taken: both use the table, and per-vertex shininess replaces it
  // only if the batch carries that attribute.
  vtPcm_prepareSpecularTable(r.side.table, m.shininess);
  if (!(r.anyBits & PCM_ATTR_MATERIAL)) {
    lightRgbaLanes(r, n, list, m);
    return 0;
  }
  const uint32_t enabled = r.ld->enabledLights;
  const bool separate = env.pcm->vertexContentMask & VDF_SPECULAR_RGB_PER_VERTEX;
  for (uint32_t k = 0; k < n; ++k) {
    PcmVertex &v = *list[k].vertex;
    // m carries over from vertex to vertex. That leaves nothing stale, because the tests depend on
    // the whole batch: a field replaced for one vertex is replaced for each. Colour material goes
    // first, and the next call leaves its tracked colours alone.
    applyColorMaterial(r, list[k].index, m);
    applyVertexMaterial(r, list[k].index, m);
    float normal[3];
    vertexNormal(r, list[k], normal);
    const float *position = vertexPosition(r, v);
    float color[3], specular[3] = {0.0f, 0.0f, 0.0f};
    baseColor(r, m, color);
    for (uint32_t i = 0; i < 8; ++i)
      if (enabled & (1u << i)) addLight(r, i, m, evaluateLight(r, i, normal, position), color, specular);
    // Separate specular is stored and clamped by itself. Otherwise it is added before the clamp in
    // writeColor, so 0.8 plus 0.5 ends as 1.
    if (separate) {
      for (int c = 0; c < 3; ++c) v.specularColor[c] = clamp01(specular[c]);
    } else {
      for (int c = 0; c < 3; ++c) color[c] += specular[c];
    }
    // Lights do not affect alpha: it is the diffuse alpha of the material, or that of the vertex
    // colour when diffuse is tracked.
    writeColor(v, color, m.diffuse[3]);
  }
  return 0;
}

int32_t vtPcm_lightColorIndex(uint32_t n, PcmVertexPtrBlock *list, uint32_t, PcmPrimHeader **) {
  const PcmStageEnv env = vtPcm_stageEnv();
  if (!env.pcm || n == 0) return 0;
  const Run r = startRun(env);
  const OglMaterial &side = *r.side.material;
  // The ambient, diffuse and specular indexes, in that order.
  float am = side.colorIndexes[0], dm = side.colorIndexes[1], sm = side.colorIndexes[2];
  float s = side.shininess;
  float cutoff = vtPcm_indexSpecularCutoff(s);
  const bool fast = fastPathApplies(r);
  const uint32_t indexBit = PCM_ATTR_FRONT_INDEXES << r.side.shift;
  const uint32_t shininessBit = PCM_ATTR_FRONT_SHININESS << r.side.shift;
  const uint32_t enabled = r.ld->enabledLights;
  float diffuseSpan = dm - am, specularSpan = sm - am;
  float lumD[8], lumS[8];
  // Luminances do not depend on the vertex, so they are formed once ahead of the loop, for
  // disabled lights too.
  for (uint32_t i = 0; i < 8; ++i) {
    lumD[i] = indexLuminance(env.ogl->lighting.lights[i].diffuse);
    lumS[i] = indexLuminance(env.ogl->lighting.lights[i].specular);
  }
  for (uint32_t k = 0; k < n; ++k) {
    PcmVertex &v = *list[k].vertex;
    if (!fast) {
      const OglMaterial &entry = r.side.perVertex[list[k].index];
      if (r.anyBits & indexBit) {
        am = entry.colorIndexes[0], dm = entry.colorIndexes[1], sm = entry.colorIndexes[2];
        // The spans derive from the three indexes and have to be renewed with them.
        diffuseSpan = dm - am, specularSpan = sm - am;
      }
      if (r.anyBits & shininessBit) {
        s = entry.shininess;
        cutoff = vtPcm_indexSpecularCutoff(s);
      }
    }
    float normal[3];
    vertexNormal(r, list[k], normal);
    // Null is allowed on the fast path because evaluateLight does not read the position for
    // directional lights and an infinite viewer.
    const float *position = fast ? nullptr : vertexPosition(r, v);
    float dSum = 0.0f, sSum = 0.0f;
    for (uint32_t i = 0; i < 8; ++i) {
      if (!(enabled & (1u << i))) continue;
      const LightTerm t = evaluateLight(r, i, normal, position);
      // Colour-index lighting has no ambient light term; the ambient index is the starting value
      // instead. Lights outside the cone and lights behind the surface can therefore be skipped
      // alike.
      if (t.excluded || !(t.nL > 0.0f)) continue;
      dSum += lumD[i] * (t.nL * t.a);
      if (t.x >= cutoff) sSum += lumS[i] * vtPcm_indexSpecularFactor(s, t.x) * t.a;
    }
    const float sp = sSum < 1.0f ? sSum : 1.0f;
    // Moves from the ambient index towards the diffuse and specular ones, with the highlight
    // displacing diffuse. For indexes 10, 20, 30, dSum 0.5 and sp 0.25 it is 10 + 0.5 * 0.75 * 10
    // + 0.25 * 20 = 18.75.
    const float index = am + dSum * (1.0f - sp) * diffuseSpan + sp * specularSpan;
    // dSum is not clamped, so several lights can overshoot: with those indexes, dSum 4 and no
    // highlight give 50, which is cut to the specular index 30.
    v.colorIndex = index < sm ? index : sm;
  }
  return 0;
}
