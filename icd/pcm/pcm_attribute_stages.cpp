// The attribute stages of group B: facing runs, texture-coordinate
// generation, the texture matrix, fog and the unlit colour, index and edge
// flag.
#include "pcm_simd_lanes.h"
#include "pcm_stages.h"

#include <cmath>

namespace {

double cross(const PcmVertexPtrBlock *l, uint32_t i, uint32_t j) {
  const float *a = l[i].vertex->clipCoord, *b = l[j].vertex->clipCoord;
  return double(a[0]) * b[1] - double(b[0]) * a[1];
}

double det(const PcmVertexPtrBlock *l, uint32_t i, uint32_t j, uint32_t k) {
  const float *a = l[i].vertex->clipCoord, *b = l[j].vertex->clipCoord, *c = l[k].vertex->clipCoord;
  return double(a[3]) * (double(b[0]) * c[1] - double(c[0]) * b[1]) +
         double(b[3]) * (double(c[0]) * a[1] - double(a[0]) * c[1]) +
         double(c[3]) * (double(a[0]) * b[1] - double(b[0]) * a[1]);
}

double area(uint32_t n, const PcmVertexPtrBlock *l, uint32_t homogeneous) {
  if (n < 3) return 0.0;
  if (!homogeneous) {
    if (n == 3) return cross(l, 0, 1) + cross(l, 1, 2) + cross(l, 2, 0);
    double a = 0.0;
    for (uint32_t k = 1; k + 1 < n; ++k) a += cross(l, 0, k) + cross(l, k, k + 1) + cross(l, k + 1, 0);
    return a;
  }
  if (n == 3) return det(l, 0, 1, 2);
  if (n == 4)
    return det(l, 0, 1, 2) * std::fabs(l[3].vertex->clipCoord[3]) +
           det(l, 0, 2, 3) * std::fabs(l[1].vertex->clipCoord[3]);
  double a = 0.0;
  const double w0 = l[0].vertex->clipCoord[3];
  for (uint32_t k = 1; k + 1 < n; ++k) {
    // A triangle with a zero w has no area in device coordinates: skipped
    // rather than divided by zero.
    const double d = std::fabs(w0 * l[k].vertex->clipCoord[3] * l[k + 1].vertex->clipCoord[3]);
    if (d > 0.0) a += det(l, 0, k, k + 1) / d;
  }
  return a;
}

int32_t facing(uint32_t numPrims, PcmPrimHeader **cursor, uint32_t homogeneous) {
  const PcmStageEnv env = vtPcm_stageEnv();
  if (!env.pcm || !cursor || !*cursor || numPrims == 0) return 1;
  const uint32_t cw = (env.pcm->attributeFlags & PCM_AF_FRONT_CW) ? 1 : 0;
  auto classify = [&](const PcmPrimHeader &h) {
    const uint32_t reversed = ((h.flags & PCM_PRIM_REVERSED) ? 1 : 0) ^ cw;
    return vtPcm_classifyFacing(h.numVertices, h.vertices, reversed, homogeneous);
  };
  const PcmPrimHeader *h = *cursor;
  const int32_t f = classify(h[0]);
  int32_t n = 1;
  while (uint32_t(n) < numPrims && classify(h[n]) == f) ++n;
  return f == 1 ? n : -n;
}

// Sphere-map s and t of one vertex.
void sphereMap(const PcmVertex &v, const float *normal, float *s, float *t) {
  float u[3];
  vtPcm_normalize(v.eyeCoord, u);
  const float d = u[0] * normal[0] + u[1] * normal[1] + u[2] * normal[2];
  float r[3];
  for (int i = 0; i < 3; ++i) r[i] = -2.0f * d * normal[i] + u[i];
  const float m = 2.0f * std::sqrt(r[0] * r[0] + r[1] * r[1] + (r[2] + 1.0f) * (r[2] + 1.0f));
  if (vtPcm_isZero(m)) {
    *s = *t = 0.5f;
    return;
  }
  *s = r[0] / m + 0.5f;
  *t = r[1] / m + 0.5f;
}

// The per-coordinate generation bits of textureFlags.
constexpr uint32_t kObjectBit[4] = {0x10, 0x80, 0x400, 0x1000};
constexpr uint32_t kEyeBit[4] = {0x20, 0x100, 0x800, 0x2000};
constexpr uint32_t kSphereBits = 0x40 | 0x200;
constexpr uint32_t kGenerated[4] = {0x70, 0x380, 0xC00, 0x3000};

int32_t texMatrix(uint32_t numVertices, PcmVertexPtrBlock *list, bool divided) {
  const PcmStageEnv env = vtPcm_stageEnv();
  if (!env.pcm || numVertices == 0) return 0;
  const uint32_t any = env.buffer->anyBits, tf = env.pcm->textureFlags;
  const OglMatrix &tm = *env.ogl->textureTop;
  const float *m = tm.m;
  const bool divide = divided && ((env.pcm->matrixFlags & PCM_MF_CLIP_PROJECTIVE) || (any & PCM_ATTR_W));
  const uint32_t s0 = list[0].index;
  for (uint32_t k = 0; k < numVertices; ++k) {
    PcmVertex *v = list[k].vertex;
    float src[4];
    for (int c = 0; c < 4; ++c) {
      // A batch with coordinates reads all four from the slot: the entries
      // store the defaults of the short forms, and propagation gives slots
      // without coordinates the values current when they were issued.
      if (tf & kGenerated[c]) src[c] = v->texCoord[c];
      else if (any & PCM_ATTR_TEXCOORD) src[c] = env.buffer->texCoord[s0 + k][c];
      else src[c] = env.ogl->current.currentTextureCoords[c];
    }
    float *out = v->texCoord;
    const float s = src[0], t = src[1], r = src[2], q = src[3];
    if (tm.kind & MK_IDENTITY) {
      std::memcpy(out, src, sizeof src);
    } else if (tm.kind & MK_SCALE) {
      out[0] = m[0] * s, out[1] = m[5] * t, out[2] = m[10] * r, out[3] = m[15] * q;
    } else if (tm.kind & MK_ROTATION) {
      out[0] = m[0] * s + m[4] * t + m[8] * r;
      out[1] = m[1] * s + m[5] * t + m[9] * r;
      out[2] = m[2] * s + m[6] * t + m[10] * r;
      out[3] = m[15] * q;
    } else if (tm.kind & MK_TRANSLATION) {
      out[0] = m[0] * s + m[12] * q, out[1] = m[5] * t + m[13] * q, out[2] = m[10] * r + m[14] * q;
      out[3] = m[15] * q;
    } else {
      vtPcm_transformPoint4(m, src, out);
    }
    if (divide) {
      const float w = v->clipCoord[3];
      if (vtPcm_isZero(w)) {
        v->wReciprocal = 0.0f;
      } else {
        const float rw = 1.0f / w;
        v->wReciprocal = rw;
        for (int c = 0; c < 4; ++c) out[c] *= rw;
      }
    }
  }
  return 0;
}

// The vertices k to k + 3 of a list (a short block repeats its last
// vertex) and how many of them are real.
uint32_t laneBlock(PcmVertexPtrBlock *list, uint32_t numVertices, uint32_t k, PcmVertex **v) {
  const uint32_t valid = numVertices - k < PCM_LANES ? numVertices - k : PCM_LANES;
  for (uint32_t j = 0; j < PCM_LANES; ++j) v[j] = list[k + (j < valid ? j : valid - 1)].vertex;
  return valid;
}

// The fog interpolant of each vertex from its eye z, four vertices at a
// time; f works on lanes with the scalar formula's operations, so the
// values are the same to the bit.
template <typename Interpolant> int32_t fog(uint32_t numVertices, PcmVertexPtrBlock *list, Interpolant f) {
  const PcmStageEnv env = vtPcm_stageEnv();
  if (!env.pcm) return 0;
  const PcmLanes scale = lanesSet(env.ogl->geometryDerived.fogScale);
  const PcmLanes end = lanesSet(env.ogl->fog.fogEnd);
  for (uint32_t k = 0; k < numVertices; k += PCM_LANES) {
    PcmVertex *v[PCM_LANES];
    const uint32_t valid = laneBlock(list, numVertices, k, v);
    float out[PCM_LANES];
    lanesStore(out, f(end, scale, lanesOf(v[0]->eyeCoord[2], v[1]->eyeCoord[2], v[2]->eyeCoord[2], v[3]->eyeCoord[2])));
    for (uint32_t j = 0; j < valid; ++j) v[j]->fogInterpolant = out[j];
  }
  return 0;
}

} // namespace

int32_t vtPcm_classifyFacing(uint32_t n, PcmVertexPtrBlock *list, uint32_t reversed, uint32_t homogeneous) {
  const double a = area(n, list, homogeneous);
  if (!reversed) return a > 0.0 ? 1 : 2;
  return a < 0.0 ? 1 : 2;
}

#define PCM_STAGE_ARGS uint32_t numVertices, PcmVertexPtrBlock *list, uint32_t numPrims, PcmPrimHeader **cursor

int32_t vtPcm_facingProjective(PCM_STAGE_ARGS) {
  (void)numVertices, (void)list;
  return facing(numPrims, cursor, 1);
}

int32_t vtPcm_facingAffine(PCM_STAGE_ARGS) {
  (void)numVertices, (void)list;
  const PcmStageEnv env = vtPcm_stageEnv();
  const uint32_t homogeneous = env.pcm && (env.buffer->anyBits & PCM_ATTR_W) ? 1 : 0;
  return facing(numPrims, cursor, homogeneous);
}

int32_t vtPcm_unlitAttributes(PCM_STAGE_ARGS) {
  (void)numPrims, (void)cursor;
  const PcmStageEnv env = vtPcm_stageEnv();
  if (!env.pcm || numVertices == 0) return 0;
  const uint32_t added = env.pcm->vertexContentAdded, any = env.buffer->anyBits;
  const PcmVertexBuffer &b = *env.buffer;
  const OglCurrentAttrib &cur = env.ogl->current;
  // Every vertex gets its edge flag and, unless lighting wrote it, its colour
  // or index, also when the content word leaves them to the current values:
  // the words the device is handed then never depend on earlier batches.
  enum { Rgba, Index, None } colour = None;
  if (added & VDF_RGBA_PER_VERTEX) colour = Rgba;
  else if (added & VDF_INDEX_PER_VERTEX) colour = Index;
  else if (!(env.pcm->vertexContentBase & (VDF_RGBA_PER_VERTEX | VDF_INDEX_PER_VERTEX)))
    colour = (env.pcm->modeFlags & PCM_MODE_RGBA) ? Rgba : Index;
  const uint32_t s = list[0].index;
  // The given flags for the modes they mark; 1 for the others, so that the
  // clippers (where 0 hides a point or segment) and the device see every
  // edge of a strip or fan and every line and point.
  const bool flagged = vtPcm_modeHasEdgeFlags(b.primMode);
  const bool perSlot = flagged && (any & PCM_ATTR_EDGE);
  const uint32_t edge = flagged ? cur.edgeFlag : 1;
  if (colour == None) {
    // Lit vertices: the edge flags alone, in a loop of their own.
    if (perSlot) {
      for (uint32_t k = 0; k < numVertices; ++k) list[k].vertex->edgeFlag = b.edgeFlag[s + k];
    } else {
      for (uint32_t k = 0; k < numVertices; ++k) list[k].vertex->edgeFlag = edge;
    }
    return 0;
  }
  for (uint32_t k = 0; k < numVertices; ++k) {
    PcmVertex *v = list[k].vertex;
    const uint32_t slot = s + k;
    v->edgeFlag = perSlot ? b.edgeFlag[slot] : edge;
    if (colour == Rgba) {
      // Slots given glColor3 hold alpha 1.0; slots without a colour hold, by
      // propagation, the colour current when they were issued.
      const float *c = (any & PCM_ATTR_COLOR) ? b.color[slot] : cur.currentColor;
      for (int i = 0; i < 4; ++i) v->color[i] = vtPcm_clampColor(c[i]);
    } else if (colour == Index) {
      v->colorIndex = (any & PCM_ATTR_INDEX) ? b.colorIndex[slot] : cur.currentIndex;
    }
  }
  return 0;
}

int32_t vtPcm_fogLinear(PCM_STAGE_ARGS) {
  (void)numPrims, (void)cursor;
  return fog(numVertices, list, [](PcmLanes end, PcmLanes scale, PcmLanes z) { return (end - lanesAbs(z)) * scale; });
}

int32_t vtPcm_fogExp(PCM_STAGE_ARGS) {
  (void)numPrims, (void)cursor;
  return fog(numVertices, list, [](PcmLanes, PcmLanes scale, PcmLanes z) { return scale * z; });
}

int32_t vtPcm_fogExp2(PCM_STAGE_ARGS) {
  (void)numPrims, (void)cursor;
  return fog(numVertices, list, [](PcmLanes, PcmLanes scale, PcmLanes z) { return scale * z; });
}

int32_t vtPcm_texGen(PCM_STAGE_ARGS) {
  (void)numPrims, (void)cursor;
  const PcmStageEnv env = vtPcm_stageEnv();
  if (!env.pcm) return 0;
  const uint32_t tf = env.pcm->textureFlags;
  const OglTexGenCoord *gen = env.ogl->texture.texGen;
  const float(*eyePlanes)[4] = env.ogl->geometryDerived.objectSpaceEyePlanes;
  const bool normals = env.buffer->anyBits & PCM_ATTR_NORMAL;
  if ((tf & kSphereBits) && (tf & PCM_TF_SPHERE_EYE_COORDS))
    for (uint32_t k = 0; k < numVertices; ++k) {
      PcmVertex *v = list[k].vertex;
      float s, t;
      sphereMap(*v, normals ? v->processedNormal : env.pcm->processedCurrentNormal, &s, &t);
      if (tf & 0x40) v->texCoord[0] = s;
      if (tf & 0x200) v->texCoord[1] = t;
    }
  // The linear coordinates, after the sphere map as before: each is the
  // plane's dot product with the object coordinates (x, y, z, w summed in
  // that order), in lanes, four vertices at a time.
  PcmLanes plane[4][4];
  bool linear[4] = {};
  for (int c = 0; c < 4; ++c) {
    const float *p = (tf & kObjectBit[c]) ? gen[c].objectPlane : (tf & kEyeBit[c]) ? eyePlanes[c] : nullptr;
    linear[c] = p != nullptr;
    for (int i = 0; p && i < 4; ++i) plane[c][i] = lanesSet(p[i]);
  }
  if (!(linear[0] || linear[1] || linear[2] || linear[3])) return 0;
  for (uint32_t k = 0; k < numVertices; k += PCM_LANES) {
    PcmVertex *v[PCM_LANES];
    const uint32_t valid = laneBlock(list, numVertices, k, v);
    const float *rows[PCM_LANES] = {v[0]->objCoord, v[1]->objCoord, v[2]->objCoord, v[3]->objCoord};
    PcmLanes o[4];
    lanesLoadRows(rows, o);
    for (int c = 0; c < 4; ++c) {
      if (!linear[c]) continue;
      const PcmLanes *q = plane[c];
      float out[PCM_LANES];
      lanesStore(out, q[0] * o[0] + q[1] * o[1] + q[2] * o[2] + q[3] * o[3]);
      for (uint32_t j = 0; j < valid; ++j) v[j]->texCoord[c] = out[j];
    }
  }
  return 0;
}

int32_t vtPcm_texMatrixUndivided(PCM_STAGE_ARGS) {
  (void)numPrims, (void)cursor;
  return texMatrix(numVertices, list, false);
}

int32_t vtPcm_texMatrixDivided(PCM_STAGE_ARGS) {
  (void)numPrims, (void)cursor;
  return texMatrix(numVertices, list, true);
}
