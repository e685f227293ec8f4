// Lazy change tracking: every state id ORs its bits into the dirty words,
// and the first report after a validation arms the next one by installing
// the validating glBegin.
#include "pcm_pipeline.h"

#include "glob_dispatch.h"
#include "ogl/ogl_capabilities.h"
#include "ogl_context.h"

namespace {

// What one id sets. Flags name the steps a plain OR cannot express.
enum : uint32_t {
  REFRESH_LIGHTING_SPACE = 0x1, // unless lighting is forced into eye space
  ALL_CLIP_PLANES = 0x2,
  ALL_LIGHT_GEOMETRY = 0x4,
  LIGHT_ENABLE = 0x8,           // enabledLights rebuilt from the light switches
  CLIP_PLANE_BIT = 0x10,        // bit id - base of clipPlaneDirty
  LIGHT_GEOMETRY_BIT = 0x20,    // bit id - base of lightGeometryDirty
  LIGHT_COLOR_BIT = 0x40,       // bit id - base of lightColorDirty
  MODELVIEW = 0x80,             // the modelview row's conditional bits
  REPLACE_CLIENT_ARRAYS = 0x100,
};

// The transform step's bit that recomputes the rescale factor.
constexpr uint32_t kRescaleFactorDirty = 0x1000000;

struct StateRow {
  uint32_t enable, attribute, texture, matrix, lightModel, transform, composite, clientArray;
  uint32_t steps;
  uint32_t base; // first id of a family row
};

constexpr StateRow row(uint32_t enable, uint32_t attribute, uint32_t texture, uint32_t matrix, uint32_t lightModel,
                       uint32_t transform, uint32_t composite = 0, uint32_t clientArray = 0, uint32_t steps = 0,
                       uint32_t base = 0) {
  return {enable, attribute, texture, matrix, lightModel, transform, composite, clientArray, steps, base};
}

constexpr StateRow kNothing = row(0, 0, 0, 0, 0, 0);

constexpr auto kRows = [] {
  struct Table {
    StateRow rows[PCM_STATE_REQUIRE_PIPELINE];
  } t{};
  for (StateRow &r : t.rows) r = kNothing;
  t.rows[0] = row(0x2, 0, 0, 0, 0, 0x3);
  t.rows[3] = row(0x44, 0, 0, 0, 0, 0);
  t.rows[4] = row(0x8, 0, 0, 0, 0, 0x1, 0, 0, REFRESH_LIGHTING_SPACE);
  for (uint32_t id = 5; id <= 12; ++id) t.rows[id] = row(0, 0, 0, 0, 0x21, 0x20001, 0, 0, LIGHT_ENABLE, 5);
  t.rows[13] = row(0x1, 0, 0, 0, 0, 0x1000001);
  t.rows[14] = t.rows[15] = row(0x10, 0, 0, 0, 0, 0x1000000);
  for (uint32_t id = 16; id <= 18; ++id) t.rows[id] = row(0x500, 0, 0x1, 0, 0x80, 0);
  t.rows[19] = row(0x300, 0, 0x304, 0, 0, 0x1, 0, 0, REFRESH_LIGHTING_SPACE);
  t.rows[20] = row(0x300, 0, 0x308, 0, 0, 0x1, 0, 0, REFRESH_LIGHTING_SPACE);
  t.rows[21] = row(0x300, 0, 0x210, 0, 0, 0);
  t.rows[22] = row(0x300, 0, 0x220, 0, 0, 0);
  for (uint32_t id = 23; id <= 28; ++id) t.rows[id] = row(0, 0, 0, 0, 0, 0x3, 0, 0, CLIP_PLANE_BIT, 23);
  t.rows[30] = row(0, 0, 0x80, 0, 0, 0);
  t.rows[31] = row(0x44, 0, 0, 0, 0, 0);
  t.rows[32] = row(0, 0, 0, 0xF, 0, 0x202, 0, 0, ALL_CLIP_PLANES);
  t.rows[33] = row(0, 0x8, 0, 0, 0, 0);
  t.rows[34] = row(0, 0x40, 0, 0, 0, 0);
  t.rows[35] = row(0, 0x10, 0, 0, 0, 0);
  t.rows[36] = row(0, 0x20, 0, 0, 0, 0);
  t.rows[37] = row(0, 0x1, 0, 0, 0, 0);
  for (uint32_t id = 38; id <= 45; ++id) t.rows[id] = row(0, 0, 0, 0, 0x20, 0x20001, 0, 0, LIGHT_GEOMETRY_BIT, 38);
  for (uint32_t id = 46; id <= 53; ++id) t.rows[id] = row(0, 0, 0, 0, 0x21, 0, 0, 0, LIGHT_COLOR_BIT, 46);
  t.rows[54] = row(0, 0, 0, 0, 0x8, 0);
  t.rows[55] = row(0, 0, 0, 0, 0x2, 0x60001, 0, 0, ALL_LIGHT_GEOMETRY);
  t.rows[56] = row(0x40, 0, 0, 0, 0x10, 0);
  t.rows[57] = row(0, 0, 0x200, 0x24, 0, 0xE8, 0x1, 0, MODELVIEW);
  t.rows[58] = row(0, 0, 0, 0x25, 0, 0x206, 0x1, 0, ALL_CLIP_PLANES);
  t.rows[59] = row(0, 0, 0x2, 0, 0, 0);
  t.rows[60] = row(0, 0x80, 0, 0, 0, 0);
  t.rows[61] = row(0, 0x2, 0, 0, 0, 0);
  t.rows[62] = row(0, 0, 0x1, 0, 0x80, 0);
  t.rows[63] = row(0, 0, 0x40, 0, 0x80, 0);
  // A new mode may need eye coordinates and normals for the sphere map (0x100).
  t.rows[64] = row(0, 0, 0x33C, 0, 0, 0x1, 0, 0, REFRESH_LIGHTING_SPACE);
  for (uint32_t id = 65; id <= 67; ++id) t.rows[id] = row(0, 0, 0x1, 0, 0x80, 0);
  t.rows[68] = row(0, 0, 0x1, 0, 0, 0);
  t.rows[69] = row(0, 0, 0, 0x17, 0, 0x202, 0, 0, ALL_CLIP_PLANES);
  t.rows[70] = row(0x40, 0, 0, 0, 0, 0);
  t.rows[71] = row(0, 0, 0x400, 0, 0, 0);
  t.rows[72] = row(0, 0x100, 0, 0, 0, 0, 0, 0x40000);
  for (uint32_t id = 73; id <= 78; ++id) t.rows[id] = row(0, 0x100, 0, 0, 0, 0, 0, 1u << (id - 73));
  t.rows[79] = row(0, 0x100, 0, 0, 0, 0, 0, 0x10000, REPLACE_CLIENT_ARRAYS);
  return t;
}();

// The values a change notice keeps, rather than validation, each rebuilt
// whole from the GL state. State that arrives past its setters (a context
// copy, then the bind or the re-send that follows it) rebuilds them all.
void rebuildEnabledLights(OglContext *ogl) {
  ogl->lightingDerived.enabledLights = ogl->enableWords[OGL_ENABLE_WORD_LIGHTS] & 0xFF;
}
void rebuildCurrentTexture(OglContext *) { vtOgl_updateCurrentTexture(); }

constexpr void (*kDerivedValues[])(OglContext *) = {rebuildEnabledLights, rebuildCurrentTexture};

void refreshLightingSpace(PcmContext *pcm) {
  if (pcm->modeFlags & PCM_MODE_LIGHT_IN_EYE) return;
  pcm->transformDirty |= 0x2190000;
  pcm->lightGeometryDirty = 0xFF;
}

void apply(PcmContext *pcm, OglContext *ogl, uint32_t id) {
  const StateRow &r = kRows.rows[id];
  pcm->enableDirty |= r.enable;
  pcm->attributeDirty |= r.attribute;
  pcm->matrixDirty |= r.matrix;
  pcm->lightModelDirty |= r.lightModel;
  pcm->transformDirty |= r.transform;
  pcm->compositeDirty |= r.composite;
  if (r.steps & REPLACE_CLIENT_ARRAYS) pcm->clientArrayDirty = r.clientArray;
  else pcm->clientArrayDirty |= r.clientArray;
  const uint32_t offset = id - r.base; // meaningful for family rows only
  const uint32_t bit = offset < 8 ? 1u << offset : 0;
  if (r.steps & REFRESH_LIGHTING_SPACE) refreshLightingSpace(pcm);
  if (r.steps & ALL_CLIP_PLANES) pcm->clipPlaneDirty = 0x3F;
  if (r.steps & ALL_LIGHT_GEOMETRY) pcm->lightGeometryDirty = 0xFF;
  if (r.steps & CLIP_PLANE_BIT) pcm->clipPlaneDirty |= bit;
  if (r.steps & LIGHT_GEOMETRY_BIT) pcm->lightGeometryDirty |= bit;
  if (r.steps & LIGHT_COLOR_BIT) pcm->lightColorDirty |= bit;
  if (r.steps & MODELVIEW) {
    if (!(pcm->modeFlags & PCM_MODE_LIGHT_IN_EYE)) {
      pcm->transformDirty |= 0x2190000 | 0x100;
      pcm->lightGeometryDirty = 0xFF;
    }
    // The rescale factor is the current modelview's scale: while rescaling
    // is on it follows every modelview change, in either lighting space.
    if (ogl && (ogl->enableWords[OGL_ENABLE_WORD_TRANSFORM] & OGL_ENABLE_RESCALE_NORMAL))
      pcm->transformDirty |= kRescaleFactorDirty;
  }
  if ((r.steps & LIGHT_ENABLE) && ogl) rebuildEnabledLights(ogl);
  pcm->textureDirty |= r.texture; // the modelview row's texture bit comes last
}

} // namespace

void vtPcm_installBeginEntry(void (*fn)(GLenum)) {
  GlobContext *glob = vtGlob_currentGlob();
  if (!glob || !glob->immediateTable) return;
  OcmProc entry = reinterpret_cast<OcmProc>(fn);
  if (glob->compiling) {
    vtGlob_setApiEntry(OCM_IDX_glBegin, entry);
    return;
  }
  glob->immediateTable->entry[OCM_IDX_glBegin] = entry;
  glob->procTable.slot[OCM_SLOT_glBegin] = entry;
  if (glob->setProcTableCallback) glob->setProcTableCallback(&glob->procTable);
}

void vtPcm_rebuildDerivedState(void) {
  GlobContextRecord *record = vtGlob_currentRecord();
  if (!record || !record->oglContext) return;
  for (auto rebuild : kDerivedValues) rebuild(record->oglContext);
}

void vtPcm_stateChanged(uint32_t id) {
  GlobContextRecord *record = vtGlob_currentRecord();
  PcmContext *pcm = record ? record->pcmContext : nullptr;
  if (!pcm) return;
  if (id < PCM_STATE_REQUIRE_PIPELINE) apply(pcm, record->oglContext, id);
  if (pcm->validatePending & 1) return;
  pcm->validatePending |= 1;
  vtPcm_installBeginEntry(vtPcm_glBegin);
}

// These two validate at once rather than at the next glBegin.
void vtPcm_colorMaterialChanged(uint32_t id) {
  PcmContext *pcm = vtPcm_current();
  if (!pcm) return;
  // In device-direct mode the device holds what the tracking gave the
  // materials so far; it hands that back while the old tracking still holds,
  // so that the materials keep it once the tracking changes.
  if (pcm->pcmMode == PCM_DEVICE_DIRECT) vtPcm_syncCurrentValues();
  if (id == PCM_STATE_COLOR_MATERIAL_ENABLE) pcm->enableDirty |= 0x80;
  else if (id == PCM_STATE_COLOR_MATERIAL) pcm->attributeDirty |= 0x4;
  vtPcm_validate();
}
