// The raster-position worker: the position goes through validation, the
// stage list and the runner as one point that nothing draws, so lighting,
// texture-coordinate generation, the texture matrix and the user clip planes
// apply to it exactly as to a vertex; the eye distance comes straight from
// the modelview matrix.
#include "pcm_raster_pos.h"

#include "pcm_immediate_entries.h"
#include "pcm_stages.h"

#include "dsm_public_context.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kSelectionMark = 0x4000; // modeFlags
constexpr uint32_t kTextureLighting = 0x10; // lightModelFlags: separate specular colour
constexpr float kOne = 1.0f;

// The eye distance |z / w| (eye space; z itself when w is +0, -0 or exactly
// 1): a distance, never negative, though a point in front of the eye has a
// negative z. Fog takes its magnitude either way.
float rasterDistance(const float *m, const GLfloat *p) {
  const float ze = m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14] * p[3];
  const float we = m[3] * p[0] + m[7] * p[1] + m[11] * p[2] + m[15] * p[3];
  if (vtPcm_isZero(we) || vtPcm_bits(we) == vtPcm_bits(kOne)) return std::fabs(ze);
  return std::fabs(ze / we);
}

// The buffer holds nothing and no primitive is open.
void emptyBuffer(PcmVertexBuffer &b) {
  b.primMode = PCM_NO_PRIMITIVE;
  b.vertexCount = 0;
  b.commonBits = ~0u;
  b.anyBits = 0;
  b.setBits[0] = 0;
  b.begun = b.ended = 0;
}

// The raster colour, index and texture coordinates from the processed point.
void storeRasterAttributes(const PcmContext &pcm, OglCurrentAttrib &cur, const PcmVertex &v,
                           const OglMatrix &textureMatrix, bool undividedDevice) {
  const bool rgba = pcm.modeFlags & PCM_MODE_RGBA;
  if (!(pcm.enableFlags & PCM_EF_LIGHTING)) {
    // Clamped as every vertex colour is; lighting's colours already are.
    if (rgba)
      for (int c = 0; c < 4; ++c) cur.currentRasterColor[c] = vtPcm_clampColor(cur.currentColor[c]);
    else cur.currentRasterIndex = cur.currentIndex;
  } else if (rgba) {
    std::memcpy(cur.currentRasterColor, v.color, sizeof cur.currentRasterColor);
    if (pcm.lightModelFlags & kTextureLighting)
      for (int c = 0; c < 3; ++c) cur.currentRasterColor[c] = v.color[c] + v.specularColor[c];
  } else {
    cur.currentRasterIndex = v.colorIndex;
  }
  // The stage list runs the texture matrix only for texturing and feedback;
  // otherwise it is applied here, to the generated or the current
  // coordinates. A device that takes divided coordinates has them divided by
  // w, which the raster position's are not.
  if (pcm.enableFlags & PCM_EF_TEXTURING || pcm.attributeFlags & PCM_AF_FEEDBACK) {
    const bool divided = !undividedDevice && !(pcm.attributeFlags & PCM_AF_FEEDBACK) &&
                         ((pcm.matrixFlags & PCM_MF_CLIP_PROJECTIVE) || (pcm.vertexBuffer->anyBits & PCM_ATTR_W));
    const float undo = divided && !vtPcm_isZero(v.wReciprocal) ? v.wReciprocal : 1.0f;
    for (int c = 0; c < 4; ++c) cur.currentRasterTextureCoords[c] = v.texCoord[c] / undo;
    return;
  }
  const float *coords = (pcm.enableFlags & PCM_EF_TEXGEN) ? v.texCoord : cur.currentTextureCoords;
  float source[4];
  std::memcpy(source, coords, sizeof source);
  vtPcm_transformPoint4(textureMatrix.m, source, cur.currentRasterTextureCoords);
}

} // namespace

void vtPcm_rasterPos(const GLfloat *position) {
  GlobContextRecord *record = vtGlob_currentRecord();
  PcmContext *pcm = record ? record->pcmContext : nullptr;
  if (!pcm || !record->oglContext || !position) return;
  OglContext &ogl = *record->oglContext;
  DsmPublicContext *dsm = record->dsmPublicContext;

  // Complete current values: the device holds them in device-direct mode;
  // the runner hands them back after the first stage group.
  if (pcm->pcmMode == PCM_DEVICE_DIRECT && dsm) {
    dsm->fetchCurrentState();
    pcm->modeFlags |= PCM_MODE_RELEASE_AFTER_RUN;
  } else {
    vtPcm_flushVertices();
  }
  pcm->modeFlags |= PCM_MODE_RASTER_POS;
  if (pcm->validatePending || !(pcm->modeFlags & PCM_MODE_LIST_VALID) || (pcm->modeFlags & kSelectionMark))
    vtPcm_validate();
  const uint32_t render = pcm->modeFlags & PCM_MODE_RENDER;
  pcm->modeFlags &= ~PCM_MODE_RENDER;

  PcmVertexBuffer &buffer = *pcm->vertexBuffer;
  emptyBuffer(buffer);
  vtPcm_glVertex4fv(position);
  pcm->primHeaders[0] = {pcm->sequentialBlocks, 1, GL_POINTS, PCM_PRIM_POINTS, 0};
  pcm->vertexContentMask = pcm->vertexContentBase;
  pcm->vertexContentAdded = 0;

  OglCurrentAttrib &cur = ogl.current;
  cur.currentRasterDistance = rasterDistance(ogl.modelviewTop->matrix.m, position);
  cur.currentRasterPositionValid = 1;
  PcmPrimHeader *cursor = pcm->primHeaders;
  vtPcm_runStages(1, pcm->sequentialBlocks, 1, &cursor);
  if ((pcm->modeFlags & PCM_MODE_RELEASE_AFTER_RUN) && dsm) {
    // The runner releases after its first group; a run that never got there
    // must not leave the device's values fetched.
    dsm->releaseCurrentState();
    pcm->modeFlags &= ~PCM_MODE_RELEASE_AFTER_RUN;
  }

  if (cur.currentRasterPositionValid) {
    const PcmVertex &v = *pcm->sequentialBlocks[0].vertex;
    std::memcpy(cur.currentRasterPosition, v.nDCoord, 3 * sizeof(float));
    cur.currentRasterPosition[3] = v.clipCoord[3];
    if (dsm) dsm->setRasterPos();
    storeRasterAttributes(*pcm, cur, v, *ogl.textureTop,
                          dsm && (dsm->capabilities & PCM_DEVICE_UNDIVIDED_TEXCOORDS));
  }

  pcm->modeFlags = (pcm->modeFlags & ~(PCM_MODE_RASTER_POS | PCM_MODE_RENDER)) | render;
  emptyBuffer(buffer);
}
