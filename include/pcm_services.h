// The vertex pipeline as the rest of the client driver and the device module
// meet it: its context record (the part built so far), the stage signature
// the device module's primitive draw slots share, and the services that
// context creation, binding, release and deletion call.
#pragma once

#include <cstdint>

#include "pcm_state_ids.h"
#include "pcm_vertex.h"
#include "pcm_vertex_buffer.h"
#include "pcm_lighting.h"

// The one signature of every pipeline stage, both back ends and the device
// module's primitive draw slots.
typedef int32_t (*PcmStageFn)(uint32_t numVertices, PcmVertexPtrBlock *vertices, uint32_t numPrims,
                              PcmPrimHeader **cursor);

// What a stage answers. Any stage may drop the batch; the clip-coordinate
// transforms of group A say whether the batch lies inside, wholly outside or
// across the clip volume; the facing stage answers instead the length of its
// run of like-facing primitives, negative when they face back; the other
// stages answer PCM_STAGE_DONE.
enum PcmStageResult : int32_t {
  PCM_STAGE_ABANDON = -1, // the batch is dropped: nothing more runs
  PCM_STAGE_DONE = 0,
  PCM_STAGE_INSIDE = 1,   // every vertex inside the clip volume
  PCM_STAGE_OUTSIDE = 2,  // nothing to draw: all outside one plane, or no positions
  PCM_STAGE_CLIP = 3,     // some vertex outside: the clip stages run
};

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

// X(slot, name): the stage table, one slot per stage.
#define PCM_STAGE_SLOTS(X)                                                                                   \
  X(0, vtPcm_toClipAffine) X(1, vtPcm_toClipProjective) X(2, vtPcm_toClipAffineUserClip)                     \
  X(3, vtPcm_toClipProjectiveUserClip) X(4, vtPcm_normalizeNormals) X(5, vtPcm_rescaleNormals)               \
  X(6, vtPcm_eyeNormals) X(7, vtPcm_eyeNormalsNormalize) X(8, vtPcm_eyeNormalsRescale)                           \
  X(9, vtPcm_toEyeAffine) X(10, vtPcm_toEyeProjective) X(11, vtPcm_toEyeNormalAffine)                        \
  X(12, vtPcm_toEyeNormalProjective) X(13, vtPcm_toEyeNormalizeAffine) X(14, vtPcm_toEyeNormalizeProjective) \
  X(15, vtPcm_toEyeRescaleAffine) X(16, vtPcm_toEyeRescaleProjective) X(17, vtPcm_lightRgba)                 \
  X(18, vtPcm_lightColorIndex) X(19, vtPcm_objectCoords) X(20, vtPcm_perspectiveDivide)                      \
  X(21, vtPcm_clipViewProjective) X(22, vtPcm_clipViewAffine) X(23, vtPcm_clipUserProjective)                \
  X(24, vtPcm_clipUserAffine) X(25, vtPcm_unlitAttributes) X(26, vtPcm_facingProjective)                     \
  X(27, vtPcm_facingAffine) X(28, vtPcm_fogLinear) X(29, vtPcm_fogExp) X(30, vtPcm_fogExp2)                  \
  X(31, vtPcm_texGen) X(32, vtPcm_texMatrixUndivided) X(33, vtPcm_texMatrixDivided)                          \
  X(34, vtPcm_dumpPrimitives)

enum : uint32_t {
#define PCM_STAGE_INDEX(slot, name) PCM_SLOT_##name = slot,
  PCM_STAGE_SLOTS(PCM_STAGE_INDEX)
#undef PCM_STAGE_INDEX
  PCM_STAGE_COUNT = 35,
  PCM_ACTIVE_STAGES = 76,
  PCM_STORE_VERTICES = 256,
  PCM_FAN_BLOCKS = 509,
  PCM_PRIM_HEADERS = 254,
};

struct PcmStageTable {
  PcmStageFn slot[PCM_STAGE_COUNT];
};

struct PcmSpotTable;

// The vertex-pipeline context, inside the zeroed context block.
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
  PcmVertexBuffer *vertexBuffer; // the embedded buffer below
  PcmVertexBuffer buffer;
  PcmVertex vertices[PCM_STORE_VERTICES];
  PcmVertexPtrBlock sequentialBlocks[PCM_STORE_VERTICES];
  PcmVertexPtrBlock fanBlocks[PCM_FAN_BLOCKS];
  PcmVertexPtrBlock quadStripBlocks[PCM_STORE_VERTICES];
  PcmPrimHeader primHeaders[PCM_PRIM_HEADERS];
  uint8_t *scratchBase;
  uint8_t *scratchNext;
  uint8_t *scratchEnd;
  uint8_t scratchOverflowed;
  PcmStageTable stageTable;
  uint32_t groupCount[4]; // entries of groups A, B, C, D in activeStages
  PcmStageFn activeStages[PCM_ACTIVE_STAGES];
  PcmStageFn selectBackEnd;
  PcmStageFn feedbackBackEnd;
  PcmSpecularTable frontSpecularTable;
  PcmSpecularTable backSpecularTable;
  uint32_t pcmMode; // PCM_DEVICE_DIRECT or PCM_PIPELINE
  float processedCurrentNormal[3];
  PcmSpotTable *spotTables; // the lighting stage's eight, made on first use
};

// Context creation, deletion.
uint32_t vtPcm_contextSize(void);
// Mode words from the RGBA flag and the environment table, the vertex store
// and the stage table; 0, or -1 when the scratch pool could not be allocated.
int32_t vtPcm_initContext(PcmContext *pcm, uint8_t rgba);
int32_t vtPcm_destroyContext(PcmContext *pcm);

// The rest act on the calling thread's current context and do nothing
// without one.
// Make-current: every dirty word set, so the next glBegin revalidates all.
void vtPcm_markAllDirty(void);
// Make-current, before the device is told: the values the change notices
// keep (the enabled-light mask, the texture in use) rebuilt from the GL
// state, which a context copy may have changed past the setters.
void vtPcm_rebuildDerivedState(void);
// Before a read of the current values: device-direct mode hands the device's
// latched values back.
void vtPcm_syncCurrentValues(void);
// After the current values or the materials were rewritten from outside.
void vtPcm_currentValuesRestored(void);
void vtPcm_materialsRestored(void);
// After a pop restored the materials: while colour material is enabled,
// the tracked components are the current colour again.
void vtPcm_trackCurrentColour(void);
// Release: device-direct mode ends and the client driver's own per-vertex
// entries come back.
void vtPcm_resetToPipelineMode(void);

// A state change: arms validation.
void vtPcm_stateChanged(uint32_t id);
// The GL_COLOR_MATERIAL switch (1) or glColorMaterial (29) changed: marks the
// colour-material state dirty and revalidates without waiting for glBegin.
void vtPcm_colorMaterialChanged(uint32_t id);

// Context services the DiPublicContext offers the device module.
float vtPcm_rasterPosFogValue(void);
void vtPcm_requirePipeline(uint32_t on);
