// The vertex pipeline as the rest of the client driver and the device module
// meet it: its context record (the part built so far), the stage signature
// the device module's primitive draw slots share, and the services that
// context creation, binding, release and deletion call.
#pragma once

#include <cstdint>

struct PcmVertexPtrBlock;
struct PcmPrimHeader;

// The one signature of every pipeline stage, both back ends and the device
// module's primitive draw slots.
typedef int32_t (*PcmStageFn)(uint32_t numVertices, PcmVertexPtrBlock *vertices, uint32_t numPrims,
                              PcmPrimHeader **cursor);

// modeFlags bits set here.
inline constexpr uint32_t PCM_MODE_RGBA = 0x1;
inline constexpr uint32_t PCM_MODE_COLOR_INDEX = 0x2;
inline constexpr uint32_t PCM_MODE_LIGHT_IN_EYE = 0x8;     // VTOGL_LIGHTING_SPACE is "EC"
inline constexpr uint32_t PCM_MODE_LIGHT_IN_OBJECT = 0x10; // VTOGL_LIGHTING_SPACE is "OC"
inline constexpr uint32_t PCM_MODE_DUMP_STAGES = 0x1000;   // VTOGLINT_DUMP_VDS is set
inline constexpr uint32_t PCM_MODE_REQUIRE_PIPELINE = 0x2000;

// pcmMode values.
inline constexpr uint32_t PCM_DEVICE_DIRECT = 1;
inline constexpr uint32_t PCM_PIPELINE = 2;

// attributeFlags fog-mode bits.
inline constexpr uint32_t PCM_ATTR_FOG_LINEAR = 0x8;
inline constexpr uint32_t PCM_ATTR_FOG_EXP = 0x10;
inline constexpr uint32_t PCM_ATTR_FOG_EXP2 = 0x20;

// The vertex-pipeline context, inside the zeroed context block. The vertex
// buffer, vertex store, primitive headers, scratch pool and stage tables
// follow stageListKey once the pipeline has them.
struct PcmContext {
  uint32_t validatePending; // bit 0: derived state must be recomputed
  uint32_t enableDirty;
  uint32_t attributeDirty;
  uint32_t textureDirty;
  uint32_t matrixDirty;
  uint32_t lightModelDirty;
  uint32_t transformDirty;
  uint32_t compositeDirty;
  uint32_t lightGeometryDirty;
  uint32_t lightColorDirty;
  uint32_t clipPlaneDirty;
  uint32_t transformDeferred;
  uint32_t clientArrayDirty;
  uint32_t deviceGeometryDirty[2];
  uint32_t modeFlags;
  uint32_t enableFlags;
  uint32_t attributeFlags;
  uint32_t textureFlags;
  uint32_t matrixFlags;
  uint32_t lightModelFlags;
  uint32_t vertexContentBase;
  uint32_t vertexContentMask;
  uint32_t vertexContentAdded;
  uint32_t stageListKey[6];
  uint32_t pcmMode; // PCM_DEVICE_DIRECT or PCM_PIPELINE
  float processedCurrentNormal[3];
};

// Context creation, deletion.
uint32_t vtPcm_contextSize(void);
// Mode words from the RGBA flag and the environment table; always 0.
int32_t vtPcm_initContext(PcmContext *pcm, uint8_t rgba);
int32_t vtPcm_destroyContext(PcmContext *pcm);

// The rest act on the calling thread's current context and do nothing
// without one.
// Make-current: every dirty word set, so the next glBegin revalidates all.
void vtPcm_markAllDirty(void);
// Before a read of the current values: device-direct mode hands the device's
// latched values back.
void vtPcm_syncCurrentValues(void);
// After the current values or the materials were rewritten from outside.
void vtPcm_currentValuesRestored(void);
void vtPcm_materialsRestored(void);
// Release: device-direct mode ends and the client driver's own per-vertex
// entries come back.
void vtPcm_resetToPipelineMode(void);
// A state change: arms validation.
void vtPcm_stateChanged(uint32_t id);

// Context services the DiPublicContext offers the device module.
float vtPcm_rasterPosFogValue(void);
void vtPcm_requirePipeline(uint32_t on);
