// The geometry stages: the clip transform with its clip codes and batch
// verdict, the eye transform with the normals, the object-space normals, the
// object coordinates and the perspective divide. Each takes the batch's
// position size once per call and works along that path; the transforms
// and normals run in four or eight lanes (pcm_simd_transform_body.h).
#include "pcm_simd_transform.h"
#include "pcm_simd_transform_body.h"
#include "pcm_simd_width.h"
#include "pcm_stages.h"

namespace {

// The values are the number of position components read, so int(path) goes to the lane code as the
// size. Zero means the batch brought no position at all.
enum Path { PATH_NONE = 0, PATH_XY = 2, PATH_XYZ = 3, PATH_XYZW = 4 };

// Tests the widest form first: bits holding both W and XY give PATH_XYZW, so the whole batch is
// read with four components.
Path positionPath(uint32_t anyBits) {
  if (anyBits & PCM_ATTR_W) return PATH_XYZW;
  if (anyBits & PCM_ATTR_Z) return PATH_XYZ;
  if (anyBits & PCM_ATTR_XY) return PATH_XY;
  return PATH_NONE;
}

// The clip w may differ from 1: a projective clip transform or a vertex given
// with w.
bool wMayDiffer(const PcmStageEnv &env) {
  // The matrix flag comes from vtPcm_validateMatrices, which sets it when the modelview or the
  // projection has a last row other than 0 0 0 1. The object coordinates and the perspective
  // divide both rely on this test to skip their division.
  return (env.pcm->matrixFlags & PCM_MF_CLIP_PROJECTIVE) || (env.buffer->anyBits & PCM_ATTR_W);
}

// The return value is the batch verdict. With no context, no vertices or no position nothing can
// be visible, so the answer is PCM_STAGE_OUTSIDE before the list is touched.
int32_t clipTransform(uint32_t numVertices, PcmVertexPtrBlock *list, bool projective, bool userClip) {
  const PcmStageEnv env = vtPcm_stageEnv();
  if (!env.pcm) return PCM_STAGE_OUTSIDE;
  const Path path = positionPath(env.buffer->anyBits);
  if (numVertices == 0 || path == PATH_NONE) return PCM_STAGE_OUTSIDE;
  // Both conditions are needed for a clip w of 1: a vertex given with w = 2 keeps clip w 2 even
  // through an affine matrix.
  const bool affine = !projective && path != PATH_XYZW;
  if (vtPcm_laneWidth() == 8) return vtPcm_clipTransformLanes8(env, numVertices, list, int(path), affine, userClip);
  return geometry_lanes::clipTransform<PcmWidth4>(env, numVertices, list, int(path), affine, userClip);
}

// NORMALS_NONE makes eyeTransform skip the normals; NORMALS_MATRIX leaves the length as the matrix
// produced it.
enum NormalOp { NORMALS_NONE, NORMALS_MATRIX, NORMALS_NORMALIZE, NORMALS_RESCALE };

// The matrix comes before the length correction because it can change the length: (0,0,1) may come
// out as (0,0,0.5), which normalizing, or a rescale factor of 2, brings back to length 1.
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
  // Without normals in the batch the single result goes to processedCurrentNormal and the list is
  // not read. This precedes the test for an empty batch, so the current normal is processed even
  // with no vertices.
  if (!(env.buffer->anyBits & PCM_ATTR_NORMAL)) {
    processNormal(env.ogl->current.currentNormal, op, throughMatrix, env, env.pcm->processedCurrentNormal);
    return;
  }
  if (numVertices == 0) return;
  const bool normalize = op == NORMALS_NORMALIZE, rescale = op == NORMALS_RESCALE;
  if (vtPcm_laneWidth() == 8) vtPcm_normalLanes8(env, numVertices, list, throughMatrix, normalize, rescale);
  else geometry_lanes::normals<PcmWidth4>(env, numVertices, list, throughMatrix, normalize, rescale);
}

// Unlike the clip transform it gives no verdict and returns 0 in every case, including a missing
// context.
int32_t eyeTransform(uint32_t numVertices, PcmVertexPtrBlock *list, bool projective, NormalOp normals) {
  const PcmStageEnv env = vtPcm_stageEnv();
  if (!env.pcm) return 0;
  const Path path = positionPath(env.buffer->anyBits);
  if (path != PATH_NONE && numVertices != 0) {
    // Three rows are enough when the matrix's last row is 0 0 0 1 and no w was given, as the
    // fourth result could only be 1.
    const int size = int(path), rows = !projective && path != PATH_XYZW ? 3 : 4;
    if (vtPcm_laneWidth() == 8) vtPcm_eyeTransformLanes8(env, numVertices, list, size, rows);
    else geometry_lanes::eyeTransform<PcmWidth4>(env, numVertices, list, size, rows);
  }
  // Outside the position test on purpose: a batch without positions or vertices can still need its
  // current normal processed.
  if (normals != NORMALS_NONE) processNormals(numVertices, list, normals, true, env);
  return 0;
}

} // namespace

// The matrix is stored by columns, with the translation in m[12] to m[14]. An identity with m[12]
// = 5 takes (1,2,3,1) to x = 6, but (1,2,3,0) keeps x = 1. The output must not overlap the input,
// since each row reads all of p after earlier results were written.
void vtPcm_transformPoint4(const float *m, const float *p, float *out) {
  for (int r = 0; r < 4; ++r) out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r] * p[3];
}
// Takes w as 1 without reading p[3], so the translation column is added whole.
void vtPcm_transformPoint3(const float *m, const float *p, float *out) {
  for (int r = 0; r < 4; ++r) out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
}
// Writes three components only; out[3] keeps what it held.
void vtPcm_transformPoint3Affine(const float *m, const float *p, float *out) {
  for (int r = 0; r < 3; ++r) out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
}
// Takes z as 0 and w as 1, which drops the third column; p needs only two readable floats.
void vtPcm_transformPoint2(const float *m, const float *p, float *out) {
  for (int r = 0; r < 4; ++r) out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[12 + r];
}
void vtPcm_transformPoint2Affine(const float *m, const float *p, float *out) {
  for (int r = 0; r < 3; ++r) out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[12 + r];
}
// Sums along N[0], N[1], N[2], where the point transforms step by four: it applies the transpose
// of the upper 3x3 as those functions would read it. The translation plays no part, and out must
// not be n.
void vtPcm_transformNormal(const float *n, const float *N, float *out) {
  out[0] = N[0] * n[0] + N[1] * n[1] + N[2] * n[2];
  out[1] = N[4] * n[0] + N[5] * n[1] + N[6] * n[2];
  out[2] = N[8] * n[0] + N[9] * n[1] + N[10] * n[2];
}
// Each component depends on itself alone, so out may be v.
void vtPcm_scaleVector(const float *v, float factor, float *out) {
  out[0] = v[0] * factor;
  out[1] = v[1] * factor;
  out[2] = v[2] * factor;
}

// The shared stage signature. The last two parameters have no names because the stages here don't
// use them.
#define PCM_STAGE_ARGS uint32_t numVertices, PcmVertexPtrBlock *list, uint32_t, PcmPrimHeader **

// The four clip entries differ only in two constants: whether the matrix is projective and whether
// user planes are tested. An affine entry still computes a full w when the batch carries one.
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

// Passes false for the matrix, so the normals keep their object-space direction and only their
// length changes.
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
  // Only the first entry's index is read; the list must name consecutive buffer positions, entry k
  // being s + k.
  const uint32_t s = list[0].index;
  for (uint32_t k = 0; k < numVertices; ++k) {
    const float *p = env.buffer->position[s + k];
    float *o = list[k].vertex->objCoord;
    // A w of zero is a direction: kept undivided rather than made infinite.
    const float r = divide && !vtPcm_isZero(p[3]) ? 1.0f / p[3] : 1.0f;
    // For example (2,4,6,2) has r = 0.5 and becomes (1,2,3,1).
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
  // Here every clip w is 1, so the divide reduces to a copy with a reciprocal of 1.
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
    // With clip (1,-2,0,4) r is 0.25 and the result (0.25,-0.5,0). A NaN w fails the comparison
    // above and takes the bound too.
    const float r = 1.0f / w;
    v->wReciprocal = r;
    v->nDCoord[0] = v->clipCoord[0] * r;
    v->nDCoord[1] = v->clipCoord[1] * r;
    v->nDCoord[2] = v->clipCoord[2] * r;
  }
  return 0;
}
