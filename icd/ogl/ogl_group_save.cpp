// Deferred saves of the fragment, raster and pixel-mode groups.
#include "ogl/ogl_group_save.h"

#include "ogl/ogl_call.h"

#include <cstring>

void vtOgl_saveGroupIfPending(uint32_t bit, size_t contextOffset, size_t size) {
  OglContext *ogl = vtOgl_currentState();
  if (!ogl || !(ogl->attribPendingMask & bit)) return;
  ogl->attribPendingMask &= ~bit;
  // Only the highest entry waiting for the group takes the copy: the ones
  // below saw no change of it since their own push.
  for (uint32_t level = ogl->attribStackDepth; level-- > 0;) {
    OglAttribStackEntry *entry = ogl->attribStack[level];
    if (!entry || !(entry->pendingGroups & bit)) continue;
    entry->pendingGroups &= ~bit;
    entry->savedGroups |= bit;
    const size_t imageOffset = contextOffset - offsetof(OglContext, enableWords);
    std::memcpy(reinterpret_cast<unsigned char *>(&entry->image) + imageOffset,
                reinterpret_cast<const unsigned char *>(ogl) + contextOffset, size);
    return;
  }
}
