// The vertex pipeline's own operations, as its modules call one another:
// the current context, the begin workers, the stage-list builder, the
// vertex-input buffer and its full-buffer handling.
#pragma once

#include "glob_process.h"
#include "pcm_services.h"

#include <GL/gl.h>
#include <cstdint>

struct DsmPublicContext;

// The calling thread's pipeline context, null without a current context.
inline PcmContext *vtPcm_current(void) {
  GlobContextRecord *record = vtGlob_currentRecord();
  return record ? record->pcmContext : nullptr;
}

// Begin: the validating entry (API entry 0 while validation is armed), the
// validation it runs, and the fast begin of pipeline mode.
void vtPcm_glBegin(GLenum mode);
void vtPcm_validate(void);
void vtPcm_begin(GLenum mode);
// Stores fn as the glBegin entry: straight into the immediate table and the
// live dispatch (published) unless a list is being compiled.
void vtPcm_installBeginEntry(void (*fn)(GLenum));

// Dirty marks of whole families.
void vtPcm_markLightGeometryDirty(void);
void vtPcm_markLightColorsDirty(void);
void vtPcm_markClipPlanesDirty(void);
void vtPcm_validateIfPixelDirty(void);

// Stage table and stage-list builder.
void vtPcm_initStageTable(PcmContext *pcm);
void vtPcm_buildStageList(void);
uint32_t vtPcm_stageRequirements(void);
void vtPcm_computeVertexContentBase(void);
// Each appends its choice (and the dump stage after it when the mask asks
// for it) at *write, counts it in *count and returns the mask bits it
// satisfied.
uint32_t vtPcm_addClipTransformStage(uint32_t mask, uint32_t *count, PcmStageFn **write, const PcmStageTable *table);
uint32_t vtPcm_addEyeTransformStage(uint32_t mask, uint32_t *count, PcmStageFn **write, const PcmStageTable *table);
uint32_t vtPcm_addObjectCoordsStage(uint32_t mask, uint32_t *count, PcmStageFn **write, const PcmStageTable *table);
uint32_t vtPcm_addClipStage(uint32_t mask, uint32_t *count, PcmStageFn **write, const PcmStageTable *table);
uint32_t vtPcm_addFogStage(uint32_t mask, uint32_t *count, PcmStageFn **write, const PcmStageTable *table);

// Device capability word 0: the device takes undivided texture coordinates.
inline constexpr uint32_t PCM_DEVICE_UNDIVIDED_TEXCOORDS = 0x40;

// The vertex-input buffer.
void vtPcm_initVertexBuffer(PcmContext *pcm);
void vtPcm_destroyVertexBuffer(void);
void vtPcm_flushVertices(void);
void vtPcm_propagateAttributes(void);
void vtPcm_writeBackCurrent(void);
// Writes slot i back as the current values, whatever the set bits around it.
void vtPcm_writeBackFrom(uint32_t i);
void vtPcm_applyColorMaterial(uint32_t enableFlags, uint32_t attributeFlags);
void vtPcm_installImmediateEntries(void);

// Full-buffer handling and slot copies.
void vtPcm_bufferFull(void);
void vtPcm_copyBufferedVertex(uint32_t src, uint32_t dst);
void vtPcm_copyFanCenter(uint32_t slot);
// A whole slot (position, attributes, set bits) out of and back into the
// buffer.
void vtPcm_saveSlot(uint32_t slot, PcmSavedVertex *vertex);
void vtPcm_restoreSlot(uint32_t slot, const PcmSavedVertex *vertex);

// Primitive assembly: builds the primitives of the buffered batch and runs
// the stage list over them.
void vtPcm_assemblePrimitives(PcmVertexBuffer *buffer);
