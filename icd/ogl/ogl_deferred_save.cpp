// The deferred saves of the attribute stack, for every setter that changes
// a group glPushAttrib left pending. Only the highest entry still waiting for
// a group receives the copy: the entries below it saw no change of the group
// since their own push, and glPopAttrib re-arms them.
#include "ogl/ogl_deferred_save.h"

#include "ogl/ogl_group_save.h"

#include "ogl/ogl_call.h"

#include <GL/gl.h>
#include <cstddef>
#include <cstring>

namespace {

// The place of an OglContext member inside OglAttribState.
constexpr size_t imageOffset(size_t contextOffset) { return contextOffset - offsetof(OglContext, enableWords); }

// Clears bit in the pending mask and moves it from pending to saved in the
// highest entry waiting for it, which is returned to take the copy.
OglAttribStackEntry *takePendingEntry(OglContext *ogl, uint32_t bit) {
  ogl->attribPendingMask &= ~bit;
  for (uint32_t level = ogl->attribStackDepth; level-- > 0;) {
    OglAttribStackEntry *entry = ogl->attribStack[level];
    if (!entry || !(entry->pendingGroups & bit)) continue;
    entry->pendingGroups &= ~bit;
    entry->savedGroups |= bit;
    return entry;
  }
  return nullptr;
}

// Copies bytes [offset, offset + size) of the record into the same place of
// the image of the highest entry waiting for bit.
void saveBytesOf(OglContext *ogl, uint32_t bit, size_t contextOffset, size_t size) {
  if (!ogl) return;
  if (OglAttribStackEntry *entry = takePendingEntry(ogl, bit))
    std::memcpy(reinterpret_cast<unsigned char *>(&entry->image) + imageOffset(contextOffset),
                reinterpret_cast<const unsigned char *>(ogl) + contextOffset, size);
}

void saveBytes(uint32_t bit, size_t contextOffset, size_t size) {
  saveBytesOf(vtOgl_currentState(), bit, contextOffset, size);
}

// The light-model part: the shade model and the light-model values, which
// lie on both sides of the materials.
void saveLightModelOf(OglContext *ogl) {
  if (!ogl) return;
  OglAttribStackEntry *entry = takePendingEntry(ogl, OGL_ATTRIB_LIGHT_MODEL_PART);
  if (!entry) return;
  OglLightingAttrib &saved = entry->image.lighting;
  const OglLightingAttrib &live = ogl->lighting;
  saved.shadeModel = live.shadeModel;
  std::memcpy(saved.lightModelAmbient, live.lightModelAmbient, sizeof saved.lightModelAmbient);
  saved.lightModelLocalViewer = live.lightModelLocalViewer;
  saved.lightModelTwoSide = live.lightModelTwoSide;
}

void saveLightOf(OglContext *ogl, uint32_t bit, uint32_t light) {
  if (light >= 8) return;
  saveBytesOf(ogl, bit, offsetof(OglContext, lighting.lights) + light * sizeof(OglLight), sizeof(OglLight));
}

// The whole member of a group of kOglSavedGroups, under the group's bit.
#define OGL_SAVE_MEMBER(member)                                                                                       \
  saveBytes(vtOgl_savedGroupBit(offsetof(OglContext, member)), offsetof(OglContext, member), sizeof(OglContext::member))

} // namespace

void vtOgl_saveGroupIfPending(uint32_t bit, size_t contextOffset, size_t size) {
  if (vtOgl_savePending(bit)) saveBytes(bit, contextOffset, size);
}

bool vtOgl_savePending(uint32_t bit) {
  OglContext *ogl = vtOgl_currentState();
  return ogl && (ogl->attribPendingMask & bit);
}

void vtOgl_saveTransformGroup(void) { OGL_SAVE_MEMBER(transform); }
void vtOgl_saveViewportGroup(void) { OGL_SAVE_MEMBER(viewport); }
void vtOgl_saveHintGroup(void) { OGL_SAVE_MEMBER(hint); }
void vtOgl_saveFogGroup(void) { OGL_SAVE_MEMBER(fog); }

void vtOgl_saveLightModelGroup(void) { saveLightModelOf(vtOgl_currentState()); }

void vtOgl_saveLightGroup(uint32_t bit, uint32_t light) { saveLightOf(vtOgl_currentState(), bit, light); }

void vtOgl_savePendingGroups(OglContext *ogl, uint32_t groups) {
  if (!ogl) return;
  for (const OglSavedGroup &group : kOglSavedGroups)
    if ((groups & group.bit) && (ogl->attribPendingMask & group.bit))
      saveBytesOf(ogl, group.bit, group.contextOffset, group.size);
  if (!(groups & GL_LIGHTING_BIT)) return;
  if (ogl->attribPendingMask & OGL_ATTRIB_LIGHT_MODEL_PART) saveLightModelOf(ogl);
  for (uint32_t light = 0; light < 8; ++light) {
    const uint32_t bit = OGL_ATTRIB_LIGHT0_PART << light;
    if (ogl->attribPendingMask & bit) saveLightOf(ogl, bit, light);
  }
}
