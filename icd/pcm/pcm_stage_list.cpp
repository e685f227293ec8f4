// The stage table and the stage-list builder: a requirement mask from the
// derived state words, one table slot per required task in a fixed order,
// laid out as groups A (whole batch), B (per facing run), C (per clip run)
// and D (before the hand-off). Rebuilt only when its six-word key changed.
#include "pcm_stages.h"

#include "dsm_public_context.h"

namespace {

// Requirement-mask bits.
enum : uint32_t {
  REQ_UNLIT = 0x1,
  REQ_FACING = 0x2,
  REQ_FOG = 0x4,
  REQ_LIGHTING = 0x8,
  REQ_DIVIDE = 0x10,
  REQ_EYE = 0x20,
  REQ_EYE_NORMALS = 0x40,
  REQ_EYE_NORMALIZE = 0x80,
  REQ_EYE_RESCALE = 0x100,
  REQ_OBJECT_NORMALIZE = 0x200,
  REQ_OBJECT_RESCALE = 0x400,
  REQ_CLIP_TRANSFORM = 0x800,
  REQ_OBJECT_COORDS = 0x1000,
  REQ_VIEW_CODES = 0x2000,
  REQ_USER_CODES = 0x4000,
  REQ_VIEW_CLIP = 0x8000,
  REQ_USER_CLIP = 0x10000,
  REQ_TEXGEN = 0x20000,
  REQ_TEXMATRIX = 0x40000,
  REQ_DUMP = 0x80000000,
  // Work a selection does not need.
  REQ_NOT_FOR_SELECTION = 0x617EC,
};

// enableFlags, matrixFlags, lightModelFlags and modeFlags bits read here.
enum : uint32_t {
  EN_VIEW_CLIP = 0x1,
  EN_USER_PLANES = 0x2,
  EN_FOG = 0x10,
  EN_LIGHTING = 0x20,
  EN_NORMALIZE = 0x40,
  EN_RESCALE = 0x80,
  EN_TEXTURING = 0x400,
  EN_TEXGEN = 0x800,
  MATRIX_CLIP_PROJECTIVE = 0x2,
  MATRIX_MODELVIEW_PROJECTIVE = 0x4,
  LIGHT_IN_EYE = 0x1,
  LIGHT_TEXTURE_LIGHTING = 0x10,
  TEX_SPHERE_EYE_COORDS = 0x4,
  TEX_SPHERE_EYE_NORMALS = 0x8,
  // Evaluates to 0x3DB0, the generation bits without 0x40 and 0x200. It serves one test below:
  // whether object coordinates are needed although a sphere map is on.
  TEX_LINEAR_GEN = 0x3FF0 & ~0x240,
  ATTR_SELECT = 0x1000,
  ATTR_FEEDBACK = 0x2000,
  MODE_RASTER_POS = 0x40,
  MODE_LIST_VALID = 0x20,
  // Written by vtPcm_stageRequirements and compared as part of the list key, so it is both a
  // result of the build and an input to the next comparison.
  MODE_SELECTION_MARK = 0x4000,
};

// Appends one stage (and the dump stage after it when asked) to a group.
void append(uint32_t mask, uint32_t *count, PcmStageFn **write, const PcmStageTable *table, uint32_t slot) {
  *(*write)++ = table->slot[slot];
  ++*count;
  // The dump entry is counted like any other stage, so with dumping on each stage takes two
  // entries and the group count still matches what was written.
  if (mask & REQ_DUMP) {
    *(*write)++ = table->slot[PCM_SLOT_vtPcm_dumpPrimitives];
    ++*count;
  }
}

// Without a record or a DSM context this answers 0, which makes the builder take the divided
// texture-matrix stage unless feedback is on.
uint32_t deviceCapabilities() {
  GlobContextRecord *record = vtGlob_currentRecord();
  return record && record->dsmPublicContext ? record->dsmPublicContext->capabilities : 0;
}

bool projectiveClip(const PcmContext *pcm) { return pcm->matrixFlags & MATRIX_CLIP_PROJECTIVE; }

} // namespace

int32_t vtPcm_stageNotBuilt(uint32_t, PcmVertexPtrBlock *, uint32_t, PcmPrimHeader **) { return PCM_STAGE_DONE; }

// Every slot gets the do-nothing stage first and the built ones then overwrite it, so a slot left
// out of PCM_BUILT_STAGES still holds a callable pointer. The order of the two steps matters.
void vtPcm_initStageTable(PcmContext *pcm) {
  for (PcmStageFn &slot : pcm->stageTable.slot) slot = &vtPcm_stageNotBuilt;
#define PCM_BUILT_STAGE(index, name) pcm->stageTable.slot[index] = &name;
  PCM_BUILT_STAGES(PCM_BUILT_STAGE)
#undef PCM_BUILT_STAGE
  pcm->selectBackEnd = &vtPcm_selectPrimitives;
  pcm->feedbackBackEnd = &vtPcm_feedbackPrimitives;
}

// Besides answering the mask it rewrites the selection mark in modeFlags, so a call is not free of
// side effects. Example: with view clipping and fog on (enableFlags 0x11) and no feedback or
// dumping, the base 0x813 gains 0xA000 and 0x24, giving 0xA837.
uint32_t vtPcm_stageRequirements(void) {
  PcmContext *pcm = vtPcm_current();
  if (!pcm) return 0;
  const uint32_t e = pcm->enableFlags, t = pcm->textureFlags, l = pcm->lightModelFlags;
  // These four are required whatever the state, so groups A, B and D are never empty in a built
  // list.
  uint32_t m = REQ_CLIP_TRANSFORM | REQ_DIVIDE | REQ_FACING | REQ_UNLIT;
  if (e & EN_VIEW_CLIP) m |= REQ_VIEW_CODES | REQ_VIEW_CLIP;
  if (e & EN_FOG) m |= REQ_EYE | REQ_FOG;
  if (e & EN_TEXGEN) {
    m |= REQ_TEXGEN;
    if (t & TEX_SPHERE_EYE_COORDS) m |= REQ_EYE;
    // Linear generation reads object coordinates, also beside a sphere map.
    if ((t & TEX_SPHERE_EYE_COORDS) == 0 || (t & TEX_LINEAR_GEN)) m |= REQ_OBJECT_COORDS;
    if (t & TEX_SPHERE_EYE_NORMALS) m |= REQ_EYE_NORMALS;
  }
  // Feedback reports texture coordinates after the texture matrix whether
  // or not texturing is on.
  if ((e & EN_TEXTURING) || (pcm->attributeFlags & ATTR_FEEDBACK)) m |= REQ_TEXMATRIX;
  const bool lighting = e & EN_LIGHTING;
  if (lighting) m |= REQ_LIGHTING | ((l & LIGHT_IN_EYE) ? REQ_EYE | REQ_EYE_NORMALS : REQ_OBJECT_COORDS);
  if (e & EN_USER_PLANES) m |= REQ_USER_CODES | REQ_USER_CLIP;
  // Must follow the texgen and lighting tests, since either of them may have asked for eye
  // normals.
  if (m & REQ_EYE_NORMALS) {
    if (e & EN_NORMALIZE) m |= REQ_EYE_NORMALIZE;
    if (e & EN_RESCALE) m |= REQ_EYE_RESCALE;
  }
  // Independent of the eye-normal bits above: object-space lighting beside a sphere map can ask
  // for normalized normals in both spaces at once.
  if (lighting && !(l & LIGHT_IN_EYE)) {
    if (e & EN_NORMALIZE) m |= REQ_OBJECT_NORMALIZE;
    if (e & EN_RESCALE) m |= REQ_OBJECT_RESCALE;
  }
  if (pcm->modeFlags & PCM_MODE_DUMP_STAGES) m |= REQ_DUMP;
  // Cleared first so that a mark from an earlier state does not outlive it. It is set again only
  // in selection, outside a raster position, when the mask holds work selection can do without;
  // the mask itself is not reduced.
  pcm->modeFlags &= ~MODE_SELECTION_MARK;
  if ((pcm->attributeFlags & ATTR_SELECT) && !(pcm->modeFlags & MODE_RASTER_POS) && (m & REQ_NOT_FOR_SELECTION))
    pcm->modeFlags |= MODE_SELECTION_MARK;
  return m;
}

void vtPcm_computeVertexContentBase(void) {
  PcmContext *pcm = vtPcm_current();
  if (!pcm) return;
  const uint32_t e = pcm->enableFlags;
  const bool lighting = e & EN_LIGHTING;
  uint32_t v = 0;
  if (e & EN_TEXTURING) {
    v = VDF_TEXTURE_PER_VERTEX;
    if ((pcm->lightModelFlags & LIGHT_TEXTURE_LIGHTING) && lighting) v |= VDF_SPECULAR_RGB_PER_VERTEX;
  }
  // Under a projective clip transform the vertices carry 1 / w, textured or
  // not: the device interpolates colours, fog and texture coordinates with
  // it, perspective-correctly, as it does for the vertices it transforms.
  if (projectiveClip(pcm)) v |= VDF_W_RECIPROCAL_PER_VERTEX;
  if (e & EN_FOG) v |= VDF_FOG_FACTOR_PER_VERTEX;
  if (lighting) v |= (pcm->modeFlags & PCM_MODE_RGBA) ? VDF_RGBA_PER_VERTEX : VDF_INDEX_PER_VERTEX;
  pcm->vertexContentBase = v;
}

// Like the other add functions, answers the requirement bits its stage covers, and the builder
// clears them. The outcodes are covered here too, so they have no stage of their own. User planes
// add 2 to the slot and a projective transform adds 1.
uint32_t vtPcm_addClipTransformStage(uint32_t mask, uint32_t *count, PcmStageFn **write, const PcmStageTable *table) {
  PcmContext *pcm = vtPcm_current();
  const bool projective = projectiveClip(pcm);
  if (mask & REQ_USER_CODES) {
    append(mask, count, write, table, projective ? 3 : 2);
    return REQ_CLIP_TRANSFORM | REQ_VIEW_CODES | REQ_USER_CODES;
  }
  append(mask, count, write, table, projective ? 1 : 0);
  return REQ_CLIP_TRANSFORM | REQ_VIEW_CODES;
}

// Slots 9 to 16 are pairs, affine then projective. Eye normals with normalizing under a projective
// modelview, for example, take 13 + 1 = 14.
uint32_t vtPcm_addEyeTransformStage(uint32_t mask, uint32_t *count, PcmStageFn **write, const PcmStageTable *table) {
  PcmContext *pcm = vtPcm_current();
  const uint32_t projective = (pcm->matrixFlags & MATRIX_MODELVIEW_PROJECTIVE) ? 1 : 0;
  if (!(mask & REQ_EYE_NORMALS)) {
    append(mask, count, write, table, 9 + projective);
    return REQ_EYE;
  }
  // Tested before rescaling because a unit-length result makes the rescale pointless; the answer
  // therefore covers both bits.
  if (mask & REQ_EYE_NORMALIZE) {
    append(mask, count, write, table, 13 + projective);
    return REQ_EYE | REQ_EYE_NORMALS | REQ_EYE_NORMALIZE | REQ_EYE_RESCALE;
  }
  if (mask & REQ_EYE_RESCALE) {
    append(mask, count, write, table, 15 + projective);
    return REQ_EYE | REQ_EYE_NORMALS | REQ_EYE_RESCALE;
  }
  append(mask, count, write, table, 11 + projective);
  return REQ_EYE | REQ_EYE_NORMALS;
}

uint32_t vtPcm_addObjectCoordsStage(uint32_t mask, uint32_t *count, PcmStageFn **write, const PcmStageTable *table) {
  append(mask, count, write, table, PCM_SLOT_vtPcm_objectCoords);
  return REQ_OBJECT_COORDS;
}

uint32_t vtPcm_addClipStage(uint32_t mask, uint32_t *count, PcmStageFn **write, const PcmStageTable *table) {
  // In the clip pairs, as in the facing pair, the projective body has the lower slot, the reverse
  // of the transform pairs, so the flag cannot simply be added to a base.
  const bool projective = projectiveClip(vtPcm_current());
  if ((mask & REQ_VIEW_CLIP) && (mask & REQ_USER_CLIP)) {
    append(mask, count, write, table, projective ? 23 : 24);
    return REQ_VIEW_CLIP | REQ_USER_CLIP;
  }
  append(mask, count, write, table, projective ? 21 : 22);
  return REQ_VIEW_CLIP;
}

uint32_t vtPcm_addFogStage(uint32_t mask, uint32_t *count, PcmStageFn **write, const PcmStageTable *table) {
  const uint32_t attributes = vtPcm_current()->attributeFlags;
  // Linear wins over exp if both bits are set; with neither, the slot is exp2.
  const uint32_t slot = (attributes & PCM_ATTR_FOG_LINEAR) ? 28 : (attributes & PCM_ATTR_FOG_EXP) ? 29 : 30;
  append(mask, count, write, table, slot);
  return REQ_FOG;
}

void vtPcm_buildStageList(void) {
  PcmContext *pcm = vtPcm_current();
  if (!pcm) return;
  const uint32_t *key = pcm->stageListKey;
  // A built list always holds the clip transform, so an empty group A means
  // no list was built yet, whatever the key says.
  const bool built = pcm->groupCount[0] != 0;
  // Only the selection mark of modeFlags is compared, because other mode bits, such as the
  // list-valid bit set at the end, change after the key is stored.
  const bool unchanged = built && ((pcm->modeFlags ^ key[0]) & MODE_SELECTION_MARK) == 0 && pcm->enableFlags == key[1] &&
                         pcm->attributeFlags == key[2] && pcm->textureFlags == key[3] &&
                         pcm->matrixFlags == key[4] && pcm->lightModelFlags == key[5];
  if (!unchanged) {
    pcm->stageListKey[0] = pcm->modeFlags;
    pcm->stageListKey[1] = pcm->enableFlags;
    pcm->stageListKey[2] = pcm->attributeFlags;
    pcm->stageListKey[3] = pcm->textureFlags;
    pcm->stageListKey[4] = pcm->matrixFlags;
    pcm->stageListKey[5] = pcm->lightModelFlags;
    uint32_t m = vtPcm_stageRequirements();
    vtPcm_computeVertexContentBase();

    const PcmStageTable *table = &pcm->stageTable;
    // One write pointer runs through all four groups, so they lie back to back in activeStages and
    // only the counts mark their borders. Stages must be added in group order.
    PcmStageFn *write = pcm->activeStages;
    uint32_t *count = pcm->groupCount;
    // With no enables, an affine clip transform and no feedback, the counts become 1, 2, 0, 1
    // (slots 0; 27, 25; none; 20); dumping doubles them to 2, 4, 0, 2.
    count[0] = count[1] = count[2] = count[3] = 0;
    // No satisfied mask includes REQ_DUMP, so the bit stays in m and every later append sees it.
    auto add = [&](uint32_t group, uint32_t slot, uint32_t satisfied) {
      append(m, &count[group], &write, table, slot);
      m &= ~satisfied;
    };

    // Group A.
    if (m & REQ_CLIP_TRANSFORM) m &= ~vtPcm_addClipTransformStage(m, &count[0], &write, table);
    // Group B; the facing stage always first.
    if (m & REQ_FACING) add(1, projectiveClip(pcm) ? 26 : 27, REQ_FACING);
    // Placed ahead of texgen, fog and lighting, which are what ask for eye coordinates and
    // normals.
    if (m & REQ_EYE) m &= ~vtPcm_addEyeTransformStage(m, &count[1], &write, table);
    if (m & REQ_OBJECT_COORDS) m &= ~vtPcm_addObjectCoordsStage(m, &count[1], &write, table);
    if (m & REQ_TEXGEN) add(1, PCM_SLOT_vtPcm_texGen, REQ_TEXGEN);
    // Comes after texgen so that generated coordinates pass through the texture matrix too.
    if (m & REQ_TEXMATRIX)
      add(1,
          (deviceCapabilities() & PCM_DEVICE_UNDIVIDED_TEXCOORDS) || (pcm->attributeFlags & ATTR_FEEDBACK) ? 32 : 33,
          REQ_TEXMATRIX);
    if (m & REQ_FOG) m &= ~vtPcm_addFogStage(m, &count[1], &write, table);
    // At most one of the two stages is added, ahead of lighting, which needs the corrected
    // normals; normalizing also settles a rescale request.
    if (m & (REQ_OBJECT_NORMALIZE | REQ_OBJECT_RESCALE)) {
      if (m & REQ_OBJECT_NORMALIZE) add(1, 4, REQ_OBJECT_NORMALIZE | REQ_OBJECT_RESCALE);
      else add(1, 5, REQ_OBJECT_RESCALE);
    }
    if (m & REQ_LIGHTING) add(1, (pcm->modeFlags & PCM_MODE_RGBA) ? 17 : 18, REQ_LIGHTING);
    if (m & REQ_UNLIT) add(1, PCM_SLOT_vtPcm_unlitAttributes, REQ_UNLIT);
    // Group C.
    if (m & (REQ_VIEW_CLIP | REQ_USER_CLIP)) m &= ~vtPcm_addClipStage(m, &count[2], &write, table);
    // Group D.
    if (m & REQ_DIVIDE) add(3, PCM_SLOT_vtPcm_perspectiveDivide, REQ_DIVIDE);
  }
  // Set on the unchanged path as well, since the list kept from before is then still the right
  // one.
  pcm->modeFlags |= MODE_LIST_VALID;
}
