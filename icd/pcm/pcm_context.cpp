// The vertex pipeline's context: its size, initialisation and teardown, and
// the services that binding, queries, attribute pops and release call.
#include "pcm_pipeline.h"
#include "pcm_stages.h"

#include "alloc_tracker.h"

#include "dsm_public_context.h"
#include "glob_dispatch.h"
#include "ogl_context.h"
#include "ogl_env.h"

#include <cmath>
#include <cstring>

namespace {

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
// lightModelDirty: every bit of its table, texture lighting included.
constexpr uint32_t kAllLightModelDirty = 0xBF;

// Pipeline mode: the buffered slots forget the given attributes, so that the
// values just restored apply to them.
void forgetBufferedBits(PcmContext *pcm, uint32_t bits) {
  PcmVertexBuffer &buffer = *pcm->vertexBuffer;
  // The loop includes slot vertexCount itself, the one still being filled: with vertexCount 3 it
  // clears slots 0 to 3. The second test stops a full buffer from running past the last slot.
  for (uint32_t slot = 0; slot <= buffer.vertexCount && slot < PCM_BUFFER_SLOTS; ++slot)
    buffer.setBits[slot] &= ~bits;
  buffer.commonBits &= ~bits;
  buffer.anyBits &= ~bits;
}

void restored(uint32_t deviceWhich, uint32_t bits) {
  GlobContextRecord *record = vtGlob_currentRecord();
  PcmContext *pcm = record ? record->pcmContext : nullptr;
  if (!pcm) return;
  if (DsmPublicContext *dsm = directDevice(record, pcm)) dsm->pushCurrentState(deviceWhich);
  else forgetBufferedBits(pcm, bits);
}

} // namespace

uint32_t vtPcm_contextSize(void) { return sizeof(PcmContext); }

int32_t vtPcm_initContext(PcmContext *pcm, uint8_t rgba) {
  pcm->pcmMode = PCM_PIPELINE;
  uint32_t mode = rgba == 1 ? PCM_MODE_RGBA : PCM_MODE_COLOR_INDEX;
  // With neither value set, neither lighting-space bit goes into the mode word. A missing variable
  // counts as no match because envIs tests for null first.
  if (envIs(OGL_ENV_VTOGL_LIGHTING_SPACE, "EC")) mode |= PCM_MODE_LIGHT_IN_EYE;
  else if (envIs(OGL_ENV_VTOGL_LIGHTING_SPACE, "OC")) mode |= PCM_MODE_LIGHT_IN_OBJECT;
  // Only the presence of the variable counts here; its text is not compared.
  if (vtOgl_envTable[OGL_ENV_VTOGLINT_DUMP_VDS].value) mode |= PCM_MODE_DUMP_STAGES;
  pcm->modeFlags = mode;
  vtPcm_initVertexBuffer(pcm);
  if (!vtPcm_initVertexStore(pcm)) return -1; // context creation fails cleanly
  vtPcm_initStageTable(pcm);
  return 0;
}

int32_t vtPcm_destroyContext(PcmContext *pcm) {
  vtPcm_destroyVertexStore(pcm);
  if (pcm->spotTables) vtGlob_free(pcm->spotTables, 0);
  // Cleared after the free, so a later teardown of the same context skips it.
  pcm->spotTables = nullptr;
  vtPcm_destroyVertexBuffer();
  return 0;
}

void vtPcm_markAllDirty(void) {
  GlobContextRecord *record = vtGlob_currentRecord();
  PcmContext *pcm = record ? record->pcmContext : nullptr;
  if (!pcm) return;
  pcm->validatePending = 1;
  pcm->enableDirty = 0x7FF;
  pcm->attributeDirty = 0x1FF;
  // ORed where most neighbours are assigned: bit 0x400, which vtPcm_validateIfPixelDirty tests,
  // lies outside 0x3FF and has to survive if it is already pending.
  pcm->textureDirty |= 0x3FF;
  pcm->matrixDirty = 0x3F;
  pcm->lightModelDirty = kAllLightModelDirty;
  pcm->transformDirty = kAllTransformDirty;
  pcm->compositeDirty = 1;
  pcm->lightGeometryDirty = 0xFF;
  pcm->lightColorDirty = 0xFF;
  pcm->clipPlaneDirty = 0x3F;
  pcm->transformDeferred = 0;
  // Active interleaved arrays mark the single bit 0x10000 in place of the six low bits; 0x40000 is
  // set in both cases.
  pcm->clientArrayDirty = record->oglContext->vertexArrays.interleavedActive ? 0x10000 | 0x40000 : 0x3F | 0x40000;
}

void vtPcm_markLightGeometryDirty(void) {
  if (PcmContext *pcm = vtPcm_current()) pcm->lightGeometryDirty = 0xFF;
}

void vtPcm_markLightColorsDirty(void) {
  if (PcmContext *pcm = vtPcm_current()) pcm->lightColorDirty = 0xFF;
}

void vtPcm_markClipPlanesDirty(void) {
  if (PcmContext *pcm = vtPcm_current()) pcm->clipPlaneDirty = 0x3F;
}

void vtPcm_validateIfPixelDirty(void) {
  PcmContext *pcm = vtPcm_current();
  if (pcm && (pcm->textureDirty & 0x400)) vtPcm_validate();
}

void vtPcm_syncCurrentValues(void) {
  GlobContextRecord *record = vtGlob_currentRecord();
  PcmContext *pcm = record ? record->pcmContext : nullptr;
  if (!pcm) return;
  // The current values live in one of two places. In device-direct mode they are fetched from the
  // device module and that state is then released; in pipeline mode the buffered vertices are
  // flushed.
  if (DsmPublicContext *dsm = directDevice(record, pcm)) {
    dsm->fetchCurrentState();
    dsm->releaseCurrentState();
  } else {
    vtPcm_flushVertices();
  }
}

void vtPcm_currentValuesRestored(void) { restored(1, PCM_ATTR_CURRENT_VALUES); }

void vtPcm_materialsRestored(void) { restored(2, PCM_ATTR_MATERIAL); }

void vtPcm_resetToPipelineMode(void) {
  PcmContext *pcm = vtPcm_current();
  if (!pcm) return;
  // The immediate entries are reinstalled only when the mode really changes, and after pcmMode is
  // set; the glBegin entry is put back on every call.
  if (pcm->pcmMode != PCM_PIPELINE) {
    pcm->pcmMode = PCM_PIPELINE;
    vtPcm_installImmediateEntries();
  }
  vtPcm_installBeginEntry(vtPcm_glBegin);
}

float vtPcm_rasterPosFogValue(void) {
  GlobContextRecord *record = vtGlob_currentRecord();
  PcmContext *pcm = record ? record->pcmContext : nullptr;
  if (!pcm) return 0.0f;
  const OglContext *ogl = record->oglContext;
  const long double d = ogl->current.currentRasterDistance;
  const OglFogAttrib &fog = ogl->fog;
  if (pcm->attributeFlags & PCM_ATTR_FOG_LINEAR) {
    // Equal start and end would divide by zero below, so the value is 0.
    if (fog.fogStart == fog.fogEnd) return 0.0f;
    // Linear fog gives the fog factor itself, unclamped: start 10, end 20 and distance 15 give 5 *
    // 0.1 = 0.5.
    return float((fog.fogEnd - std::fabs(d)) * (1.0L / (fog.fogEnd - fog.fogStart)));
  }
  // The exponential modes return an exponent for base 2, not a factor, since e^-x equals 2^(-x *
  // log2 e). Density 0.5 at distance 2 gives 1.4427 for EXP, and 2^-1.4427 is e^-1. For the other
  // mode the root is folded in, so that squaring the result yields (density * d)^2 * log2 e.
  constexpr float kLog2e = 1.4426950f, kSqrtLog2e = 1.2011224f;
  const float factor = (pcm->attributeFlags & PCM_ATTR_FOG_EXP) ? kLog2e : kSqrtLog2e;
  return float(fog.fogDensity * d * factor);
}

void vtPcm_requirePipeline(uint32_t on) {
  PcmContext *pcm = vtPcm_current();
  if (!pcm) return;
  // Exactly 1 sets the bit and every other value clears it. The state change is reported after the
  // flag is written, even if the flag did not change.
  if (on == 1) pcm->modeFlags |= PCM_MODE_REQUIRE_PIPELINE;
  else pcm->modeFlags &= ~PCM_MODE_REQUIRE_PIPELINE;
  vtPcm_stateChanged(PCM_STATE_REQUIRE_PIPELINE);
}
