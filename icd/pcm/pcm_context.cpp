// The vertex pipeline's context: its size, initialisation and teardown, and
// the services that binding and release call. The vertex buffer, the stage
// tables and the validation join these as the pipeline is built; until then
// pipeline mode has nothing buffered to flush.
#include "pcm_services.h"

#include "dsm_public_context.h"
#include "glob_dispatch.h"
#include "glob_process.h"
#include "ogl_context.h"
#include "ogl_env.h"

#include <cmath>
#include <cstring>

namespace {

PcmContext *currentPcm(GlobContextRecord **record = nullptr) {
  GlobContextRecord *current = vtGlob_currentRecord();
  if (record) *record = current;
  return current ? current->pcmContext : nullptr;
}

// The environment value is exactly text (the terminating zero compared too).
bool envIs(int row, const char *text) {
  const char *value = vtOgl_envTable[row].value;
  return value && std::strcmp(value, text) == 0;
}

// Device-direct mode: the device module holds the current values.
DsmPublicContext *directDevice(GlobContextRecord *record, PcmContext *pcm) {
  return pcm && pcm->pcmMode == PCM_DEVICE_DIRECT ? record->dsmPublicContext : nullptr;
}

// transformDirty: every bit of its table.
constexpr uint32_t kAllTransformDirty = 0x31F03EF;

} // namespace

uint32_t vtPcm_contextSize(void) { return sizeof(PcmContext); }

int32_t vtPcm_initContext(PcmContext *pcm, uint8_t rgba) {
  pcm->pcmMode = PCM_PIPELINE;
  uint32_t mode = rgba == 1 ? PCM_MODE_RGBA : PCM_MODE_COLOR_INDEX;
  if (envIs(OGL_ENV_VTOGL_LIGHTING_SPACE, "EC")) mode |= PCM_MODE_LIGHT_IN_EYE;
  else if (envIs(OGL_ENV_VTOGL_LIGHTING_SPACE, "OC")) mode |= PCM_MODE_LIGHT_IN_OBJECT;
  if (vtOgl_envTable[OGL_ENV_VTOGLINT_DUMP_VDS].value) mode |= PCM_MODE_DUMP_STAGES;
  pcm->modeFlags = mode;
  return 0;
}

int32_t vtPcm_destroyContext(PcmContext *) { return 0; }

void vtPcm_stateChanged(uint32_t) {
  if (PcmContext *pcm = currentPcm()) pcm->validatePending |= 1;
}

void vtPcm_markAllDirty(void) {
  GlobContextRecord *record;
  PcmContext *pcm = currentPcm(&record);
  if (!pcm) return;
  pcm->validatePending = 1;
  pcm->enableDirty = 0x7FF;
  pcm->attributeDirty = 0x1FF;
  pcm->textureDirty |= 0x3FF;
  pcm->matrixDirty = 0x3F;
  pcm->lightModelDirty = 0x3F;
  pcm->transformDirty = kAllTransformDirty;
  pcm->compositeDirty = 1;
  pcm->lightGeometryDirty = 0xFF;
  pcm->lightColorDirty = 0xFF;
  pcm->clipPlaneDirty = 0x3F;
  pcm->transformDeferred = 0;
  pcm->clientArrayDirty = record->oglContext->vertexArrays.interleavedActive ? 0x10000 | 0x40000 : 0x3F | 0x40000;
}

void vtPcm_syncCurrentValues(void) {
  GlobContextRecord *record;
  PcmContext *pcm = currentPcm(&record);
  if (DsmPublicContext *dsm = directDevice(record, pcm)) {
    dsm->fetchCurrentState();
    dsm->releaseCurrentState();
  }
}

void vtPcm_currentValuesRestored(void) {
  GlobContextRecord *record;
  PcmContext *pcm = currentPcm(&record);
  if (DsmPublicContext *dsm = directDevice(record, pcm)) dsm->pushCurrentState(1);
}

void vtPcm_materialsRestored(void) {
  GlobContextRecord *record;
  PcmContext *pcm = currentPcm(&record);
  if (DsmPublicContext *dsm = directDevice(record, pcm)) dsm->pushCurrentState(2);
}

void vtPcm_resetToPipelineMode(void) {
  PcmContext *pcm = currentPcm();
  if (!pcm || pcm->pcmMode != PCM_DEVICE_DIRECT) return;
  pcm->pcmMode = PCM_PIPELINE;
  vtGlob_installVertexEntries(1);
}

float vtPcm_rasterPosFogValue(void) {
  GlobContextRecord *record;
  PcmContext *pcm = currentPcm(&record);
  if (!pcm) return 0.0f;
  const OglContext *ogl = record->oglContext;
  const long double d = ogl->current.currentRasterDistance;
  const OglFogAttrib &fog = ogl->fog;
  if (pcm->attributeFlags & PCM_ATTR_FOG_LINEAR) {
    if (fog.fogStart == fog.fogEnd) return 0.0f;
    return float((fog.fogEnd - std::fabs(d)) * (1.0L / (fog.fogEnd - fog.fogStart)));
  }
  constexpr float kLog2e = 1.4426950f, kSqrtLog2e = 1.2011224f;
  const float factor = (pcm->attributeFlags & PCM_ATTR_FOG_EXP) ? kLog2e : kSqrtLog2e;
  return float(fog.fogDensity * d * factor);
}

void vtPcm_requirePipeline(uint32_t on) {
  PcmContext *pcm = currentPcm();
  if (!pcm) return;
  if (on == 1) pcm->modeFlags |= PCM_MODE_REQUIRE_PIPELINE;
  else pcm->modeFlags &= ~PCM_MODE_REQUIRE_PIPELINE;
  vtPcm_stateChanged(80);
}
