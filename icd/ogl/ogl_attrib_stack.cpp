// The server and client attribute stacks.
#include "ogl/ogl_attrib_stack.h"

#include "alloc_tracker.h"
#include "ogl/ogl_attrib_groups.h"
#include "ogl/ogl_call.h"
#include "ogl/ogl_deferred_save.h"
#include "pcm_services.h"

#include <cstring>

namespace {

// Must equal the constant of the same name beside the restore worker, which looks for this bit in
// savedGroups.
constexpr uint32_t kMaterialsPart = 0x100000;
// Bits 21 to 29, nine in all, directly above the materials bit.
constexpr uint32_t kLightingParts = 0x3FE00000; // the light-model part and the eight lights

// The entry of a level, allocated at the first push that reaches it.
OglAttribStackEntry *entryAt(OglContext *ogl, uint32_t level) {
  // Entries stay allocated after a pop and are reused by later pushes to the same level. A failed
  // allocation leaves the slot null, so the next push tries again.
  if (!ogl->attribStack[level])
    ogl->attribStack[level] =
        static_cast<OglAttribStackEntry *>(vtGlob_alloc(sizeof(OglAttribStackEntry), ALLOC_CLASS_CONTEXT));
  return ogl->attribStack[level];
}

void copyMaterialsPart(OglLightingAttrib &to, const OglLightingAttrib &from) {
  to.colorMaterialParameter = from.colorMaterialParameter;
  to.colorMaterialFace = from.colorMaterialFace;
  std::memcpy(to.materials, from.materials, sizeof to.materials);
}

} // namespace

// Saves in two ways: enable flags, list base, current values and materials are copied now, while
// other groups are only marked pending, to be saved when a setter is about to change them.
void vtOcm_glPushAttrib(GLbitfield mask) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  OglContext *ogl = record->oglContext;
  // Checked before entryAt, which would otherwise index past the array. Both error returns leave
  // the depth unchanged.
  if (ogl->attribStackDepth >= OGL_ATTRIB_STACK) return vtOgl_setError(GL_STACK_OVERFLOW);
  OglAttribStackEntry *entry = entryAt(ogl, ogl->attribStackDepth);
  if (!entry) return vtOgl_setError(GL_OUT_OF_MEMORY);

  // A reused entry still carries the bits of its previous push.
  entry->savedGroups = 0;
  // Keeps the twenty GL groups, so an application mask of 0xFFFFFFFF cannot set the internal part
  // bits.
  uint32_t m = mask & 0xFFFFF;
  OglAttribState &image = entry->image;
  if (m & OGL_GROUPS_WITH_ENABLES) std::memcpy(image.enableWords, ogl->enableWords, sizeof image.enableWords);
  if (m & GL_ENABLE_BIT) entry->savedGroups |= GL_ENABLE_BIT;
  if (m & GL_LIST_BIT) {
    image.listBase = ogl->listBase;
    entry->savedGroups |= GL_LIST_BIT;
  }
  if (m & (GL_CURRENT_BIT | GL_LIGHTING_BIT)) {
    vtPcm_syncCurrentValues(); // buffered values and material changes into the record
    if (m & GL_CURRENT_BIT) {
      image.current = ogl->current;
      entry->savedGroups |= GL_CURRENT_BIT;
    }
    if (m & GL_LIGHTING_BIT) {
      copyMaterialsPart(image.lighting, ogl->lighting);
      entry->savedGroups |= GL_LIGHTING_BIT | kMaterialsPart;
      m |= kLightingParts;
    }
  }
  // Groups already copied must not be pending as well. A push of GL_LIGHTING_BIT (0x40) ends with
  // savedGroups 0x100040 and pendingGroups 0x3FE00000.
  m &= ~uint32_t(GL_ENABLE_BIT | GL_LIST_BIT | GL_CURRENT_BIT | GL_LIGHTING_BIT);
  entry->pendingGroups = m;
  ogl->attribPendingMask |= m;
  ogl->attribStackDepth += 1;
}

void vtOcm_glPopAttrib(void) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  OglContext *ogl = record->oglContext;
  if (ogl->attribStackDepth == 0) return vtOgl_setError(GL_STACK_UNDERFLOW);
  // Lowered first, so that the loop below covers only the entries that remain.
  ogl->attribStackDepth -= 1;
  const OglAttribStackEntry *popped = ogl->attribStack[ogl->attribStackDepth];

  uint32_t pending = 0;
  // Rebuilds the pending mask from the bottom up. If level 0 has fog (0x80) pending and saved, it
  // contributes 0; if level 1 pushed fog again and has not saved it, the result is 0x80.
  for (uint32_t level = 0; level < ogl->attribStackDepth; ++level) {
    const OglAttribStackEntry *entry = ogl->attribStack[level];
    pending = (pending | entry->pendingGroups) & ~entry->savedGroups;
  }
  // The restore brings each group back to its value at the push, which is
  // also the value every lower entry still waiting for the group expects:
  // the setters must not save the values being undone into those entries.
  ogl->attribPendingMask = 0;
  // Saved groups are added to the pushed ones because lighting is removed from pendingGroups at
  // the push, yet its enable flags must come back.
  vtOgl_restoreGroups(popped, popped->savedGroups, popped->pendingGroups | popped->savedGroups);
  ogl->attribPendingMask = pending;
}

// Client state is copied at once, into entries that are part of the context, so nothing is pending
// and no allocation can fail.
void vtOcm_glPushClientAttrib(GLbitfield mask) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  OglContext *ogl = record->oglContext;
  if (ogl->clientAttribStackDepth >= OGL_CLIENT_ATTRIB_STACK) return vtOgl_setError(GL_STACK_OVERFLOW);
  OglClientAttribStackEntry &entry = ogl->clientAttribStack[ogl->clientAttribStackDepth];
  // The pop restores by this mask; fields of groups outside it keep stale contents.
  entry.mask = mask;
  if (mask & GL_CLIENT_PIXEL_STORE_BIT) entry.pixelStore = ogl->pixelStore;
  if (mask & GL_CLIENT_VERTEX_ARRAY_BIT) {
    entry.vertexArrays = ogl->vertexArrays;
    entry.arrayEnables = ogl->enableWords[OGL_ENABLE_WORD_CLIENT];
  }
  ogl->clientAttribStackDepth += 1;
}

void vtOcm_glPopClientAttrib(void) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  OglContext *ogl = record->oglContext;
  if (ogl->clientAttribStackDepth == 0) return vtOgl_setError(GL_STACK_UNDERFLOW);
  ogl->clientAttribStackDepth -= 1;
  const OglClientAttribStackEntry &entry = ogl->clientAttribStack[ogl->clientAttribStackDepth];
  if (entry.mask & GL_CLIENT_PIXEL_STORE_BIT) {
    ogl->pixelStore = entry.pixelStore;
    // The assignment above goes round any setter, so the device is told here, once the record
    // holds the restored values.
    vtOgl_callDevice(record, &DsmPublicContext::pixelStateChanged, 0u);
  }
  if (entry.mask & GL_CLIENT_VERTEX_ARRAY_BIT) {
    ogl->vertexArrays = entry.vertexArrays;
    ogl->enableWords[OGL_ENABLE_WORD_CLIENT] = entry.arrayEnables;
  }
}
