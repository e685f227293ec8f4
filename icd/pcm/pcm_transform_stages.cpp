// The geometry stages: the clip transform with its clip codes and batch
// verdict, the eye transform with the normals, the object-space normals, the
// object coordinates and the perspective divide. Each takes the batch's
// position size once per call and works along that path.
#include "pcm_simd_geometry.h"
#include "pcm_stages.h"

namespace {

enum Path { PATH_NONE = 0, PATH_XY = 2, PATH_XYZ = 3, PATH_XYZW = 4 };

Path positionPath(uint32_t anyBits) {
  if (anyBits & PCM_ATTR_W) return PATH_XYZW;
  if (anyBits & PCM_ATTR_Z) return PATH_XYZ;
  if (anyBits & PCM_ATTR_XY) return PATH_XY;
  return PATH_NONE;
}

// The clip w may differ from 1: a projective clip transform or a vertex given
// with w.
bool wMayDiffer(const PcmStageEnv &env) {
  return (env.pcm->matrixFlags & PCM_MF_CLIP_PROJECTIVE) || (env.buffer->anyBits & PCM_ATTR_W);
}

int32_t clipTransform(uint32_t numVertices, PcmVertexPtrBlock *list, bool projective, bool userClip) {
  const PcmStageEnv env = vtPcm_stageEnv();
  if (!env.pcm) return PCM_STAGE_OUTSIDE;
  const Path path = positionPath(env.buffer->anyBits);
  if (numVertices == 0 || path == PATH_NONE) return PCM_STAGE_OUTSIDE;
  const float *m = env.ogl->modelviewProjection.m;
  const bool affine = !projective && path != PATH_XYZW;
  const uint32_t planes = env.ogl->geometryDerived.enabledClipPlanes;
  const float(*plane)[4] = env.ogl->geometryDerived.clipSpacePlanes;
  const PcmLaneMatrix M = lanesMatrix(m);
  PcmLanes planeLanes[6][4];
  for (uint32_t i = 0; i < 6; ++i)
    for (int c = 0; c < 4; ++c) planeLanes[i][c] = lanesSet(plane[i][c]);
  const int size = int(path), rows = affine ? 3 : 4;
  // The batch verdict over the lanes: a short block's spare lanes repeat a
  // real vertex, so they change neither the AND nor the OR.
  PcmLanes andLanes = lanesTrue(), orLanes = lanesZero();
  for (uint32_t base = 0; base < numVertices; base += PCM_LANES) {
    // A short last block repeats its last vertex in the spare lanes.
    const uint32_t valid = numVertices - base < PCM_LANES ? numVertices - base : PCM_LANES;
    const float *in[PCM_LANES];
    float *out[PCM_LANES];
    PCM_UNROLLED
    for (uint32_t j = 0; j < PCM_LANES; ++j) {
      const PcmVertexPtrBlock &block = list[base + (j < valid ? j : valid - 1)];
      in[j] = env.buffer->position[block.index];
      out[j] = block.vertex->clipCoord;
    }
    PcmLanes p[4], c[4];
    lanesLoadRows(in, p);
    lanesTransform(M, size, rows, p, c);
    PcmLanes code = lanesViewCodes(c, affine ? lanesSet(1.0f) : c[3]);
    // A w at or below the bound cannot be divided by: outside, like one
    // more plane, so clipping cuts it away or the batch is rejected.
    if (!affine)
      code = lanesOr(code, lanesAndNot(lanesGt(c[3], lanesSet(PCM_MIN_CLIP_W)), lanesWordBits(PCM_CLIP_W_BOUND)));
    PcmLanes user = lanesZero();
    if (userClip)
      for (uint32_t i = 0; i < 6; ++i) {
        if (!(planes & (1u << i))) continue;
        const PcmLanes *q = planeLanes[i];
        const PcmLanes outside = lanesLt(q[0] * c[0] + q[1] * c[1] + q[2] * c[2] + q[3] * c[3], lanesZero());
        user = lanesOr(user, lanesAnd(outside, lanesWordBits(1u << (6 + i))));
      }
    lanesStoreRows(c, out, valid);
    uint32_t viewCodes[PCM_LANES], userCodes[PCM_LANES];
    lanesStoreWords(viewCodes, code);
    if (userClip) lanesStoreWords(userCodes, user);
    for (uint32_t j = 0; j < valid; ++j) {
      PcmVertex *v = list[base + j].vertex;
      v->vClipCodes = viewCodes[j];
      if (userClip) v->mClipCodes = userCodes[j];
    }
    const PcmLanes all = lanesOr(code, user);
    andLanes = lanesAnd(andLanes, all);
    orLanes = lanesOr(orLanes, all);
  }
  uint32_t ands[PCM_LANES], ors[PCM_LANES];
  lanesStoreWords(ands, andLanes);
  lanesStoreWords(ors, orLanes);
  const uint32_t andCode = ands[0] & ands[1] & ands[2] & ands[3], orCode = ors[0] | ors[1] | ors[2] | ors[3];
  if (andCode != 0) return PCM_STAGE_OUTSIDE;
  return orCode == 0 ? PCM_STAGE_INSIDE : PCM_STAGE_CLIP;
}

enum NormalOp { NORMALS_NONE, NORMALS_MATRIX, NORMALS_NORMALIZE, NORMALS_RESCALE };

void processNormal(const float *in, NormalOp op, bool throughMatrix, const PcmStageEnv &env, float *out) {
  float n[3];
  if (throughMatrix) vtPcm_transformNormal(in, env.ogl->modelviewTop->normalMatrix.m, n);
  else std::memcpy(n, in, sizeof n);
  if (op == NORMALS_NORMALIZE) vtPcm_normalize(n, out);
  else if (op == NORMALS_RESCALE) vtPcm_scaleVector(n, env.ogl->geometryDerived.rescaleFactor, out);
  else std::memcpy(out, n, sizeof n);
}

// The normals of a list, or the current normal once for a batch without.
void processNormals(uint32_t numVertices, PcmVertexPtrBlock *list, NormalOp op, bool throughMatrix,
                    const PcmStageEnv &env) {
  if (!(env.buffer->anyBits & PCM_ATTR_NORMAL)) {
    processNormal(env.ogl->current.currentNormal, op, throughMatrix, env, env.pcm->processedCurrentNormal);
    return;
  }
  if (numVertices == 0) return;
  const float(*normals)[3] = env.buffer->normal + list[0].index;
  const float *N = env.ogl->modelviewTop->normalMatrix.m;
  const PcmLanes row[3][3] = {{lanesSet(N[0]), lanesSet(N[1]), lanesSet(N[2])},
                              {lanesSet(N[4]), lanesSet(N[5]), lanesSet(N[6])},
                              {lanesSet(N[8]), lanesSet(N[9]), lanesSet(N[10])}};
  const PcmLanes factor = lanesSet(env.ogl->geometryDerived.rescaleFactor);
  for (uint32_t base = 0; base < numVertices; base += PCM_LANES) {
    const uint32_t valid = numVertices - base < PCM_LANES ? numVertices - base : PCM_LANES;
    const float *in[PCM_LANES];
    PCM_UNROLLED
    for (uint32_t j = 0; j < PCM_LANES; ++j) in[j] = normals[base + (j < valid ? j : valid - 1)];
    PcmLanes n[3];
    PCM_UNROLLED
    for (int c = 0; c < 3; ++c) n[c] = lanesColumn(in, c);
    if (throughMatrix) {
      PcmLanes t[3];
      PCM_UNROLLED
      for (int r = 0; r < 3; ++r) t[r] = row[r][0] * n[0] + row[r][1] * n[1] + row[r][2] * n[2];
      PCM_UNROLLED
      for (int c = 0; c < 3; ++c) n[c] = t[c];
    }
    if (op == NORMALS_NORMALIZE) lanesNormalize(n);
    else if (op == NORMALS_RESCALE) {
      PCM_UNROLLED
      for (PcmLanes &c : n) c = c * factor;
    }
    float out[3][PCM_LANES];
    PCM_UNROLLED
    for (int c = 0; c < 3; ++c) lanesStore(out[c], n[c]);
    for (uint32_t j = 0; j < valid; ++j) {
      float *o = list[base + j].vertex->processedNormal;
      PCM_UNROLLED
      for (int c = 0; c < 3; ++c) o[c] = out[c][j];
    }
  }
}

int32_t eyeTransform(uint32_t numVertices, PcmVertexPtrBlock *list, bool projective, NormalOp normals) {
  const PcmStageEnv env = vtPcm_stageEnv();
  if (!env.pcm) return 0;
  const Path path = positionPath(env.buffer->anyBits);
  if (path != PATH_NONE && numVertices != 0) {
    const PcmLaneMatrix M = lanesMatrix(env.ogl->modelviewTop->matrix.m);
    const float(*positions)[4] = env.buffer->position + list[0].index;
    const int size = int(path), rows = !projective && path != PATH_XYZW ? 3 : 4;
    for (uint32_t base = 0; base < numVertices; base += PCM_LANES) {
      const uint32_t valid = numVertices - base < PCM_LANES ? numVertices - base : PCM_LANES;
      const float *in[PCM_LANES];
      float *out[PCM_LANES];
      PCM_UNROLLED
      for (uint32_t j = 0; j < PCM_LANES; ++j) {
        in[j] = positions[base + (j < valid ? j : valid - 1)];
        out[j] = list[base + (j < valid ? j : valid - 1)].vertex->eyeCoord;
      }
      PcmLanes p[4], e[4];
      lanesLoadRows(in, p);
      lanesTransform(M, size, rows, p, e);
      lanesStoreRows(e, out, valid);
      for (uint32_t j = 0; j < valid && path == PATH_XYZW; ++j) {
        float *o = out[j];
        if (!vtPcm_isZero(o[3]) && vtPcm_bits(o[3]) != 0x3F800000) {
          const float r = 1.0f / o[3];
          o[0] *= r;
          o[1] *= r;
          o[2] *= r;
          o[3] = 1.0f;
        }
      }
    }
  }
  if (normals != NORMALS_NONE) processNormals(numVertices, list, normals, true, env);
  return 0;
}

} // namespace

void vtPcm_transformPoint4(const float *m, const float *p, float *out) {
  for (int r = 0; r < 4; ++r) out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r] * p[3];
}
void vtPcm_transformPoint3(const float *m, const float *p, float *out) {
  for (int r = 0; r < 4; ++r) out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
}
void vtPcm_transformPoint3Affine(const float *m, const float *p, float *out) {
  for (int r = 0; r < 3; ++r) out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
}
void vtPcm_transformPoint2(const float *m, const float *p, float *out) {
  for (int r = 0; r < 4; ++r) out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[12 + r];
}
void vtPcm_transformPoint2Affine(const float *m, const float *p, float *out) {
  for (int r = 0; r < 3; ++r) out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[12 + r];
}
void vtPcm_transformNormal(const float *n, const float *N, float *out) {
  out[0] = N[0] * n[0] + N[1] * n[1] + N[2] * n[2];
  out[1] = N[4] * n[0] + N[5] * n[1] + N[6] * n[2];
  out[2] = N[8] * n[0] + N[9] * n[1] + N[10] * n[2];
}
void vtPcm_scaleVector(const float *v, float factor, float *out) {
  out[0] = v[0] * factor;
  out[1] = v[1] * factor;
  out[2] = v[2] * factor;
}

#define PCM_STAGE_ARGS uint32_t numVertices, PcmVertexPtrBlock *list, uint32_t, PcmPrimHeader **

int32_t vtPcm_toClipAffine(PCM_STAGE_ARGS) { return clipTransform(numVertices, list, false, false); }
int32_t vtPcm_toClipProjective(PCM_STAGE_ARGS) { return clipTransform(numVertices, list, true, false); }
int32_t vtPcm_toClipAffineUserClip(PCM_STAGE_ARGS) { return clipTransform(numVertices, list, false, true); }
int32_t vtPcm_toClipProjectiveUserClip(PCM_STAGE_ARGS) { return clipTransform(numVertices, list, true, true); }

int32_t vtPcm_toEyeAffine(PCM_STAGE_ARGS) { return eyeTransform(numVertices, list, false, NORMALS_NONE); }
int32_t vtPcm_toEyeProjective(PCM_STAGE_ARGS) { return eyeTransform(numVertices, list, true, NORMALS_NONE); }
int32_t vtPcm_toEyeNormalAffine(PCM_STAGE_ARGS) { return eyeTransform(numVertices, list, false, NORMALS_MATRIX); }
int32_t vtPcm_toEyeNormalProjective(PCM_STAGE_ARGS) { return eyeTransform(numVertices, list, true, NORMALS_MATRIX); }
int32_t vtPcm_toEyeNormalizeAffine(PCM_STAGE_ARGS) {
  return eyeTransform(numVertices, list, false, NORMALS_NORMALIZE);
}
int32_t vtPcm_toEyeNormalizeProjective(PCM_STAGE_ARGS) {
  return eyeTransform(numVertices, list, true, NORMALS_NORMALIZE);
}
int32_t vtPcm_toEyeRescaleAffine(PCM_STAGE_ARGS) { return eyeTransform(numVertices, list, false, NORMALS_RESCALE); }
int32_t vtPcm_toEyeRescaleProjective(PCM_STAGE_ARGS) {
  return eyeTransform(numVertices, list, true, NORMALS_RESCALE);
}

int32_t vtPcm_normalizeNormals(PCM_STAGE_ARGS) {
  const PcmStageEnv env = vtPcm_stageEnv();
  if (env.pcm) processNormals(numVertices, list, NORMALS_NORMALIZE, false, env);
  return 0;
}

int32_t vtPcm_rescaleNormals(PCM_STAGE_ARGS) {
  const PcmStageEnv env = vtPcm_stageEnv();
  if (env.pcm) processNormals(numVertices, list, NORMALS_RESCALE, false, env);
  return 0;
}

// Eye-space normals alone, for a batch that needs no eye coordinates: the
// stage rules choose the eye transforms above, which compute both; these
// serve a stage list built by hand.
int32_t vtPcm_eyeNormals(PCM_STAGE_ARGS) {
  const PcmStageEnv env = vtPcm_stageEnv();
  if (env.pcm) processNormals(numVertices, list, NORMALS_MATRIX, true, env);
  return 0;
}

int32_t vtPcm_eyeNormalsNormalize(PCM_STAGE_ARGS) {
  const PcmStageEnv env = vtPcm_stageEnv();
  if (env.pcm) processNormals(numVertices, list, NORMALS_NORMALIZE, true, env);
  return 0;
}

int32_t vtPcm_eyeNormalsRescale(PCM_STAGE_ARGS) {
  const PcmStageEnv env = vtPcm_stageEnv();
  if (env.pcm) processNormals(numVertices, list, NORMALS_RESCALE, true, env);
  return 0;
}

int32_t vtPcm_objectCoords(PCM_STAGE_ARGS) {
  const PcmStageEnv env = vtPcm_stageEnv();
  if (!env.pcm || numVertices == 0) return 0;
  const bool divide = wMayDiffer(env);
  const uint32_t s = list[0].index;
  for (uint32_t k = 0; k < numVertices; ++k) {
    const float *p = env.buffer->position[s + k];
    float *o = list[k].vertex->objCoord;
    // A w of zero is a direction: kept undivided rather than made infinite.
    const float r = divide && !vtPcm_isZero(p[3]) ? 1.0f / p[3] : 1.0f;
    o[0] = p[0] * r;
    o[1] = p[1] * r;
    o[2] = p[2] * r;
    o[3] = 1.0f;
  }
  return 0;
}

int32_t vtPcm_perspectiveDivide(PCM_STAGE_ARGS) {
  const PcmStageEnv env = vtPcm_stageEnv();
  if (!env.pcm) return 0;
  if (!wMayDiffer(env)) {
    for (uint32_t k = 0; k < numVertices; ++k) {
      PcmVertex *v = list[k].vertex;
      std::memcpy(v->nDCoord, v->clipCoord, 3 * sizeof(float));
      v->wReciprocal = 1.0f;
    }
    return 0;
  }
  for (uint32_t k = 0; k < numVertices; ++k) {
    PcmVertex *v = list[k].vertex;
    // Clipping keeps w above the bound; the guard holds it there for any
    // vertex that reaches this stage otherwise.
    const float w = v->clipCoord[3] > PCM_MIN_CLIP_W ? v->clipCoord[3] : PCM_MIN_CLIP_W;
    const float r = 1.0f / w;
    v->wReciprocal = r;
    v->nDCoord[0] = v->clipCoord[0] * r;
    v->nDCoord[1] = v->clipCoord[1] * r;
    v->nDCoord[2] = v->clipCoord[2] * r;
  }
  return 0;
}
