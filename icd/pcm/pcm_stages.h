// The stage bodies of the software pipeline, the runner that drives them and
// the helpers they share: the context, GL state and vertex buffer a stage
// works on, the position-size path of a batch and the small vector helpers.
#pragma once

#include "pcm_pipeline.h"

#include "ogl_context.h"

#include <cstring>


// The stage slots without a body of their own: do nothing and answer
// PCM_STAGE_DONE, the least that keeps the rest working until the stage lands.
int32_t vtPcm_stageNotBuilt(uint32_t numVertices, PcmVertexPtrBlock *vertices, uint32_t numPrims,
                            PcmPrimHeader **cursor);

// X(slot, name): the stage slots whose bodies are built.
#define PCM_BUILT_STAGES(X)                                                                                  \
  X(0, vtPcm_toClipAffine) X(1, vtPcm_toClipProjective) X(2, vtPcm_toClipAffineUserClip)                     \
  X(3, vtPcm_toClipProjectiveUserClip) X(4, vtPcm_normalizeNormals) X(5, vtPcm_rescaleNormals)               \
  X(6, vtPcm_eyeNormals) X(7, vtPcm_eyeNormalsNormalize) X(8, vtPcm_eyeNormalsRescale)                       \
  X(9, vtPcm_toEyeAffine) X(10, vtPcm_toEyeProjective) X(11, vtPcm_toEyeNormalAffine)                        \
  X(12, vtPcm_toEyeNormalProjective) X(13, vtPcm_toEyeNormalizeAffine) X(14, vtPcm_toEyeNormalizeProjective) \
  X(15, vtPcm_toEyeRescaleAffine) X(16, vtPcm_toEyeRescaleProjective) X(17, vtPcm_lightRgba)                 \
  X(18, vtPcm_lightColorIndex) X(19, vtPcm_objectCoords)                                                     \
  X(20, vtPcm_perspectiveDivide) X(21, vtPcm_clipViewProjective) X(22, vtPcm_clipViewAffine)                 \
  X(23, vtPcm_clipUserProjective) X(24, vtPcm_clipUserAffine) X(25, vtPcm_unlitAttributes)                  \
  X(26, vtPcm_facingProjective) X(27, vtPcm_facingAffine) X(28, vtPcm_fogLinear) X(29, vtPcm_fogExp)          \
  X(30, vtPcm_fogExp2)                                                                                       \
  X(31, vtPcm_texGen) X(32, vtPcm_texMatrixUndivided) X(33, vtPcm_texMatrixDivided)                          \
  X(34, vtPcm_dumpPrimitives)

#define PCM_DECLARE_STAGE(slot, name) \
  int32_t name(uint32_t numVertices, PcmVertexPtrBlock *vertices, uint32_t numPrims, PcmPrimHeader **cursor);
PCM_BUILT_STAGES(PCM_DECLARE_STAGE)
#undef PCM_DECLARE_STAGE

int32_t vtPcm_selectPrimitives(uint32_t numVertices, PcmVertexPtrBlock *list, uint32_t numPrims,
                               PcmPrimHeader **cursor);
int32_t vtPcm_feedbackPrimitives(uint32_t numVertices, PcmVertexPtrBlock *list, uint32_t numPrims,
                                 PcmPrimHeader **cursor);
void vtPcm_writeFeedbackVertices(uint32_t token, uint32_t count, PcmVertexPtrBlock *list);

// Vertex store and scratch pool.
// false when the scratch pool could not be allocated.
bool vtPcm_initVertexStore(PcmContext *pcm);
void vtPcm_destroyVertexStore(PcmContext *pcm);
void *vtPcm_scratchAlloc(uint32_t size, bool zeroed);
void vtPcm_resetScratch(void);
void vtPcm_primitiveSpan(uint32_t n, uint32_t mode, uint32_t *vertexCount, uint32_t *advance);
void vtPcm_runStages(uint32_t numVertices, PcmVertexPtrBlock *vertices, uint32_t numPrims, PcmPrimHeader **cursor);
int32_t vtPcm_classifyFacing(uint32_t n, PcmVertexPtrBlock *list, uint32_t reversed, uint32_t homogeneous);

// Validation steps and the mode choice.
void vtPcm_validateAttributes(uint32_t dirty);
void vtPcm_validateMatrices(uint32_t dirty);
void vtPcm_validateEnables(uint32_t dirty);
void vtPcm_validateTexture(uint32_t dirty);
void vtPcm_validateLightModel(uint32_t dirty);
void vtPcm_validateTransforms(uint32_t dirty);
void vtPcm_validateComposite(uint32_t dirty);
uint32_t vtPcm_chooseMode(uint32_t a);

// Shared transforms: out = m x (x, y, z, w) with the missing terms dropped.
void vtPcm_transformPoint4(const float *m, const float *p, float *out);
void vtPcm_transformPoint3(const float *m, const float *p, float *out);
void vtPcm_transformPoint3Affine(const float *m, const float *p, float *out);
void vtPcm_transformPoint2(const float *m, const float *p, float *out);
void vtPcm_transformPoint2Affine(const float *m, const float *p, float *out);
void vtPcm_transformNormal(const float *n, const float *normalMatrix, float *out);
void vtPcm_scaleVector(const float *v, float factor, float *out);

// A clip w must lie above this for the divide; below it a vertex is outside.
inline constexpr float PCM_MIN_CLIP_W = 1.0f / 1048576.0f;

// modeFlags bits beyond those of pcm_services.h.
inline constexpr uint32_t PCM_MODE_FRONT_RUN = 0x4;
inline constexpr uint32_t PCM_MODE_LIST_VALID = 0x20;
inline constexpr uint32_t PCM_MODE_RASTER_POS = 0x40;
inline constexpr uint32_t PCM_MODE_RELEASE_AFTER_RUN = 0x80;
inline constexpr uint32_t PCM_MODE_RENDER = 0x100;
inline constexpr uint32_t PCM_MODE_FEEDBACK = 0x2000;

// attributeFlags.
inline constexpr uint32_t PCM_AF_FRONT_CW = 0x1;
inline constexpr uint32_t PCM_AF_FLAT = 0x2;
inline constexpr uint32_t PCM_AF_SMOOTH = 0x4;
inline constexpr uint32_t PCM_AF_SELECT = 0x1000;
inline constexpr uint32_t PCM_AF_FEEDBACK = 0x2000;

// enableFlags.
inline constexpr uint32_t PCM_EF_VIEW_CLIP = 0x1;
inline constexpr uint32_t PCM_EF_USER_PLANES = 0x2;
inline constexpr uint32_t PCM_EF_CULL_FRONT = 0x4;
inline constexpr uint32_t PCM_EF_CULL_BACK = 0x8;
inline constexpr uint32_t PCM_EF_FOG = 0x10;
inline constexpr uint32_t PCM_EF_LIGHTING = 0x20;
inline constexpr uint32_t PCM_EF_NORMALIZE = 0x40;
inline constexpr uint32_t PCM_EF_RESCALE = 0x80;
inline constexpr uint32_t PCM_EF_FACING = 0x100;
inline constexpr uint32_t PCM_EF_COLOR_MATERIAL = 0x200;
inline constexpr uint32_t PCM_EF_TEXTURING = 0x400;
inline constexpr uint32_t PCM_EF_TEXGEN = 0x800;
inline constexpr uint32_t PCM_EF_TEXTURE_TARGET = 0x1000;

// matrixFlags.
inline constexpr uint32_t PCM_MF_NOT_UNIFORM = 0x1;
inline constexpr uint32_t PCM_MF_CLIP_PROJECTIVE = 0x2;
inline constexpr uint32_t PCM_MF_MODELVIEW_PROJECTIVE = 0x4;

// textureFlags.
inline constexpr uint32_t PCM_TF_USABLE = 0x1;
inline constexpr uint32_t PCM_TF_SPHERE_EYE_COORDS = 0x4;
inline constexpr uint32_t PCM_TF_SPHERE_EYE_NORMALS = 0x8;
inline constexpr uint32_t PCM_TF_GEN_MASK = 0x3FF0;

// A user clip plane keeps a position whose plane value is not below
// -PCM_PLANE_SLACK times the sum of the magnitudes of the value's four
// terms: a point lying on the plane stays inside, whatever the rounding of
// the plane and the point carried into clip coordinates left.
inline constexpr float PCM_PLANE_SLACK = 1.0f / 524288.0f; // 2^-19

// GL_TRIANGLES, GL_QUADS and GL_POLYGON: the modes whose edges the edge
// flags mark. Every edge of a strip, fan or quad strip is a boundary edge,
// and lines and points never look at the flag.
inline bool vtPcm_modeHasEdgeFlags(uint32_t mode) {
  return mode == GL_TRIANGLES || mode == GL_QUADS || mode == GL_POLYGON;
}

// What a stage works on, fetched once per call.
struct PcmStageEnv {
  PcmContext *pcm;
  OglContext *ogl;
  PcmVertexBuffer *buffer;
};

inline PcmStageEnv vtPcm_stageEnv(void) {
  GlobContextRecord *record = vtGlob_currentRecord();
  if (!record || !record->pcmContext) return {nullptr, nullptr, nullptr};
  return {record->pcmContext, record->oglContext, record->pcmContext->vertexBuffer};
}

// The bit pattern of a float.
inline uint32_t vtPcm_bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}
// Zero on the bit pattern: every bit but the sign clear.
inline bool vtPcm_isZero(float f) { return (vtPcm_bits(f) & 0x7FFFFFFF) == 0; }
// A colour component clamped to [0, 1]: above 1 on the bit pattern (read as
// a signed integer), 0 when at or below 0.
inline float vtPcm_clampColor(float c) {
  if (int32_t(vtPcm_bits(c)) > 0x3F800000) return 1.0f;
  if (c <= 0.0f) return 0.0f;
  return c;
}

// Unit vector of (x, y, z); (0, 0, 0) when the squared length is not above 0.
inline void vtPcm_normalize(const float *in, float *out) {
  const float q = in[0] * in[0] + in[1] * in[1] + in[2] * in[2];
  if (q > 0.0f) {
    const float r = 1.0f / __builtin_sqrtf(q);
    out[0] = in[0] * r;
    out[1] = in[1] * r;
    out[2] = in[2] * r;
  } else {
    out[0] = out[1] = out[2] = 0.0f;
  }
}
