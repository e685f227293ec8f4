// Replay helpers: packed primitives, the unpack modes of tight records and
// the release of hidden list textures.
#include "dlm/dlm_replay.h"
#include "dsm_public_context.h"
#include "ogl/ogl_pixel_state.h"

enum : uint32_t {
  DLM_PACKED_BEGIN = 0x40000000,
  DLM_PACKED_END = 0x80000000,
  DLM_PACKED_FORMAT = 0x3FFFFFF,
};

// Defined by the display-list texture code; until that code is linked in,
// no list holds a hidden texture and there is nothing to release.
void vtOgl_deleteListTexture(GLenum target, GLuint name) __attribute__((weak));

void dlmReplayPacked(GLenum mode, GLuint flags, GLuint numVerts, GLuint vertexSize, const GLuint *data,
                     DisplayList *list, bool fast) {
  // The slot is read after glBegin: its validation may switch between the
  // device's entries and the pipeline's.
  auto packed = [] { return dlmSlotEntry<OcmFn_packedVertices>(OCM_SLOT_packedVertices); };
  if (fast) {
    glBegin(mode);
    dlmCall(packed(), flags, numVerts, vertexSize, data, static_cast<void *>(list));
    glEnd();
    return;
  }
  if (flags & DLM_PACKED_BEGIN) glBegin(mode);
  if (numVerts != 0)
    dlmCall(packed(), flags & DLM_PACKED_FORMAT, numVerts, vertexSize, data, static_cast<void *>(list));
  if (flags & DLM_PACKED_END) glEnd();
}

OglPixelStoreModes dlmUnpackState(const GlobContextRecord *record) { return record->oglContext->pixelStore.unpack; }

// The record replays on the calling thread, whose current context it is.
void dlmLoadUnpackState(GlobContextRecord *, const OglPixelStoreModes &modes) { vtOgl_setUnpackState(&modes); }

void dlmReleaseListTexture(GLenum target, GLuint texelID) {
  GlobContextRecord *record = vtGlob_currentRecord();
  if (record && record->dlmContext && vtOgl_deleteListTexture) vtOgl_deleteListTexture(target, texelID);
}
