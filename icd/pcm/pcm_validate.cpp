// Validation: the dirty words into derived state, in a fixed order of steps,
// the geometry-change report to the device, the choice between device-direct
// and pipeline mode, and the begin entries of both modes.
#include "pcm_stages.h"

#include "dsm_public_context.h"
#include "glob_dispatch.h"

namespace {

// The texture dirty bits of the four coordinates' generation modes: with
// texturing and generation both off they are still taken, so that feedback
// (which reports coordinates either way) meets no generation left over.
constexpr uint32_t kTexGenCoordinates = 0x3C;

DsmPublicContext *device() {
  GlobContextRecord *record = vtGlob_currentRecord();
  return record ? record->dsmPublicContext : nullptr;
}

} // namespace

uint32_t vtPcm_chooseMode(uint32_t a) {
  PcmContext *pcm = vtPcm_current();
  DsmPublicContext *dsm = device();
  if (!pcm || !dsm) return PCM_PIPELINE;
  const uint32_t caps = dsm->capabilities, extra = dsm->capabilitiesExtra;
  if (!(caps & DSM_CAP_GEOMETRY_ACCELERATOR)) return PCM_PIPELINE;
  if (pcm->attributeFlags & (PCM_AF_SELECT | PCM_AF_FEEDBACK)) return PCM_PIPELINE;
  if (a & 0x2) return PCM_PIPELINE;
  if ((pcm->enableFlags & PCM_EF_TEXTURE_TARGET) && (pcm->textureFlags & PCM_TF_USABLE) &&
      !(caps & DSM_CAP_TEXTURE_HARDWARE))
    return PCM_PIPELINE;
  if (pcm->modeFlags & PCM_MODE_COLOR_INDEX) {
    if ((pcm->enableFlags & PCM_EF_LIGHTING) && !(extra & 0x1)) return PCM_PIPELINE;
    if ((pcm->enableFlags & PCM_EF_FOG) && !(extra & 0x2)) return PCM_PIPELINE;
  }
  return PCM_DEVICE_DIRECT;
}

void vtPcm_validate(void) {
  GlobContextRecord *record = vtGlob_currentRecord();
  PcmContext *pcm = record ? record->pcmContext : nullptr;
  if (!pcm || !pcm->vertexBuffer) return; // no context, or one not initialised
  DsmPublicContext *dsm = record->dsmPublicContext;
  // Cleared first: a report made while the steps run re-arms validation
  // instead of being lost.
  pcm->validatePending = 0;
  const uint32_t attribute = pcm->attributeDirty, matrix = pcm->matrixDirty, enable = pcm->enableDirty;
  const uint32_t texture = pcm->textureDirty, lightModel = pcm->lightModelDirty, transform = pcm->transformDirty;
  if (attribute) vtPcm_validateAttributes(attribute);
  if (matrix) vtPcm_validateMatrices(matrix);
  if (enable) vtPcm_validateEnables(enable);
  if (texture && (pcm->enableFlags & (PCM_EF_TEXTURING | PCM_EF_TEXGEN | PCM_EF_TEXTURE_TARGET)))
    vtPcm_validateTexture(texture);
  else if (texture & kTexGenCoordinates)
    vtPcm_validateTexture(texture & kTexGenCoordinates);
  if (lightModel && (pcm->enableFlags & PCM_EF_LIGHTING)) vtPcm_validateLightModel(lightModel);
  if (transform) vtPcm_validateTransforms(transform);
  if (pcm->deviceGeometryDirty[0] || pcm->deviceGeometryDirty[1]) {
    const uint32_t a = pcm->deviceGeometryDirty[0], b = pcm->deviceGeometryDirty[1];
    pcm->deviceGeometryDirty[0] = pcm->deviceGeometryDirty[1] = 0;
    if (dsm) dsm->geometryStateChanged(a, b);
  }

  pcm->modeFlags &= ~PCM_MODE_LIST_VALID;
  const uint32_t a = ((pcm->modeFlags & PCM_MODE_RASTER_POS) ? 1 : 0) +
                     ((pcm->modeFlags & PCM_MODE_REQUIRE_PIPELINE) ? 2 : 0);
  if (vtPcm_chooseMode(a) == PCM_DEVICE_DIRECT) {
    if (pcm->pcmMode != PCM_DEVICE_DIRECT) {
      vtPcm_flushVertices();
      pcm->pcmMode = PCM_DEVICE_DIRECT;
      dsm->installImmediateTable();
      dsm->pushCurrentState(3);
    }
    if (pcm->modeFlags & PCM_MODE_RASTER_POS) vtPcm_buildStageList();
  } else {
    bool release = false;
    if (pcm->pcmMode != PCM_PIPELINE) {
      pcm->pcmMode = PCM_PIPELINE;
      if (!(pcm->modeFlags & PCM_MODE_RELEASE_AFTER_RUN) && dsm) {
        dsm->fetchCurrentState();
        release = true;
      }
      vtPcm_installImmediateEntries();
    }
    vtPcm_buildStageList();
    if (release) dsm->releaseCurrentState();
  }
  if ((pcm->modeFlags & PCM_MODE_LIST_VALID) && pcm->compositeDirty) vtPcm_validateComposite(pcm->compositeDirty);
  // The fast begin only when nothing re-armed validation meanwhile. A
  // report made while the steps ran (the device asking for the pipeline or
  // giving it back) installed the validating begin, but the switch of mode
  // above put its own begin in the table: installed again, or the state
  // changed before the next glBegin never reaches the device.
  if (pcm->validatePending == 0) {
    if (pcm->pcmMode == PCM_DEVICE_DIRECT && dsm && dsm->begin) vtPcm_installBeginEntry(dsm->begin);
    else vtPcm_installBeginEntry(vtPcm_begin);
  } else {
    vtPcm_installBeginEntry(vtPcm_glBegin);
  }
}

void vtPcm_glBegin(GLenum mode) {
  vtPcm_validate();
  GlobContextRecord *record = vtGlob_currentRecord();
  PcmContext *pcm = record ? record->pcmContext : nullptr;
  if (!pcm) return;
  // The begin of the chosen mode, not the live dispatch entry: while a list
  // is compiled and executed that entry records the call a second time.
  DsmPublicContext *dsm = record->dsmPublicContext;
  if (pcm->pcmMode == PCM_DEVICE_DIRECT && dsm && dsm->begin) dsm->begin(mode);
  else vtPcm_begin(mode);
}
