// glDrawBuffer and glReadBuffer.
#include "ogl/ogl_buffer_select.h"

#include "ogl/ogl_call.h"
#include "ogl/ogl_group_save.h"
#include "ogl/ogl_lazy_buffers.h"
#include "sum_context.h"

namespace {

// The kinds handed to bufferSelectChanged, one for each selection, so that the device hears which
// of the two has moved.
enum : uint32_t { SELECT_DRAW_BUFFER = 2, SELECT_READ_BUFFER = 3 };

// The buffer bits of a resolved buffer.
uint32_t bitsOf(GLenum resolved) {
  // The groups are unions of their members, so one request can create several pending buffers.
  // GL_NONE falls to the default and gives 0, which leaves nothing to create. GL_AUX2 gives
  // SUM_BUFFER_AUX0 shifted left by 2.
  switch (resolved) {
  case GL_FRONT_LEFT: return SUM_BUFFER_FRONT_LEFT;
  case GL_FRONT_RIGHT: return SUM_BUFFER_FRONT_RIGHT;
  case GL_BACK_LEFT: return SUM_BUFFER_BACK_LEFT;
  case GL_BACK_RIGHT: return SUM_BUFFER_BACK_RIGHT;
  case GL_FRONT: return SUM_BUFFER_FRONT_LEFT | SUM_BUFFER_FRONT_RIGHT;
  case GL_BACK: return SUM_BUFFER_BACK_LEFT | SUM_BUFFER_BACK_RIGHT;
  case GL_LEFT: return SUM_BUFFER_FRONT_LEFT | SUM_BUFFER_BACK_LEFT;
  case GL_RIGHT: return SUM_BUFFER_FRONT_RIGHT | SUM_BUFFER_BACK_RIGHT;
  case GL_FRONT_AND_BACK: return 0xF;
  default:
    if (resolved >= GL_AUX0 && resolved <= GL_AUX3) return SUM_BUFFER_AUX0 << (resolved - GL_AUX0);
    return 0;
  }
}

OglResolvedBuffer valid(GLenum resolved) { return {0, resolved, bitsOf(resolved)}; }
// A buffer the pixel format lacks is GL_INVALID_OPERATION, while a value that names no buffer gets
// GL_INVALID_ENUM from the resolvers' default case.
OglResolvedBuffer valid(bool present, GLenum resolved) {
  return present ? valid(resolved) : OglResolvedBuffer{GL_INVALID_OPERATION, 0, 0};
}

OglFramebufferShape shapeOf(const OglContext &ogl) { return {ogl.doubleBuffer != 0, ogl.stereo != 0, ogl.auxBuffers}; }

bool isAux(GLenum mode) { return mode >= GL_AUX0 && mode <= GL_AUX3; }

// Creates the pending colour buffers of bits (colour bits only: no
// ancillary record is made for a buffer selection).
bool readyColorBuffers(GlobContextRecord *record, uint32_t bits) {
  return vtOgl_createPendingBuffers(record, bits, 0);
}

// The requested value is stored even when the resolved one stays. On a single-buffered mono format
// GL_FRONT and GL_FRONT_LEFT both resolve to GL_FRONT_LEFT, so going from one to the other changes
// only the requested field and the device is not called.
void setSelected(uint32_t &resolvedField, uint32_t &requestedField, GLenum resolved, GLenum requested,
                 uint32_t kind) {
  requestedField = requested;
  if (resolvedField == resolved) return;
  resolvedField = resolved;
  vtOgl_callDevice(vtOgl_currentRecord(), &DsmPublicContext::bufferSelectChanged, kind);
}

} // namespace

// A group shrinks to the members the format has and fails only when none is left. With double
// buffering and no stereo, GL_FRONT_AND_BACK becomes GL_LEFT, whose bits are front left and back
// left, while GL_RIGHT is an error.
OglResolvedBuffer vtOgl_resolveDrawBuffer(GLenum mode, const OglFramebufferShape &s) {
  const bool db = s.doubleBuffer, st = s.stereo;
  switch (mode) {
  case GL_NONE: return valid(GL_NONE);
  case GL_FRONT_LEFT: return valid(GL_FRONT_LEFT);
  case GL_FRONT_RIGHT: return valid(st, GL_FRONT_RIGHT);
  case GL_BACK_LEFT: return valid(db, GL_BACK_LEFT);
  case GL_BACK_RIGHT: return valid(st && db, GL_BACK_RIGHT);
  case GL_FRONT: return valid(st ? GL_FRONT : GL_FRONT_LEFT);
  case GL_BACK: return valid(db, st ? GL_BACK : GL_BACK_LEFT);
  case GL_LEFT: return valid(db ? GL_LEFT : GL_FRONT_LEFT);
  case GL_RIGHT: return valid(st, db ? GL_RIGHT : GL_FRONT_RIGHT);
  case GL_FRONT_AND_BACK:
    return valid(db && st ? GL_FRONT_AND_BACK : db ? GL_LEFT : st ? GL_FRONT : GL_FRONT_LEFT);
  default:
    // The subtraction is unsigned and isAux has set its lower bound. With auxBuffers at 2, GL_AUX1
    // gives 1 and passes, and GL_AUX2 gives 2 and fails.
    if (isAux(mode)) return valid(mode - GL_AUX0 < s.auxBuffers, mode);
    return {GL_INVALID_ENUM, 0, 0};
  }
}

// A read has a single source, so a group resolves to one buffer, the left one where it has a
// choice. GL_NONE and GL_FRONT_AND_BACK are not accepted here and end as GL_INVALID_ENUM.
OglResolvedBuffer vtOgl_resolveReadBuffer(GLenum mode, const OglFramebufferShape &s) {
  switch (mode) {
  case GL_FRONT_LEFT:
  case GL_FRONT:
  case GL_LEFT: return valid(GL_FRONT_LEFT);
  case GL_FRONT_RIGHT:
  case GL_RIGHT: return valid(s.stereo, GL_FRONT_RIGHT);
  case GL_BACK_LEFT:
  case GL_BACK: return valid(s.doubleBuffer, GL_BACK_LEFT);
  case GL_BACK_RIGHT: return valid(s.stereo && s.doubleBuffer, GL_BACK_RIGHT);
  default:
    if (isAux(mode)) return valid(mode - GL_AUX0 < s.auxBuffers, mode);
    return {GL_INVALID_ENUM, 0, 0};
  }
}

void vtOgl_setDrawBuffer(GLenum resolved, GLenum requested) {
  OglContext *ogl = vtOgl_currentState();
  if (!ogl) return;
  setSelected(ogl->colorBuffer.resolvedDrawBuffer, ogl->colorBuffer.drawBuffer, resolved, requested,
              SELECT_DRAW_BUFFER);
}

void vtOgl_setReadBuffer(GLenum resolved, GLenum requested) {
  OglContext *ogl = vtOgl_currentState();
  if (!ogl) return;
  setSelected(ogl->pixelMode.resolvedReadBuffer, ogl->pixelMode.readBuffer, resolved, requested,
              SELECT_READ_BUFFER);
}

void vtOcm_glDrawBuffer(GLenum mode) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  const OglResolvedBuffer r = vtOgl_resolveDrawBuffer(mode, shapeOf(*record->oglContext));
  if (r.error) {
    vtOgl_setError(r.error);
    return;
  }
  // Creation comes before the save and the store, so when it fails the old selection stays in
  // force.
  if (!readyColorBuffers(record, r.bits)) return;
  // The save must precede the setter, or a pending glPushAttrib would keep the new buffer and
  // glPopAttrib could not bring back the old one.
  OGL_SAVE_GROUP(colorBuffer);
  vtOgl_setDrawBuffer(r.resolved, mode);
}

void vtOcm_glReadBuffer(GLenum mode) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  const OglResolvedBuffer r = vtOgl_resolveReadBuffer(mode, shapeOf(*record->oglContext));
  if (r.error) {
    vtOgl_setError(r.error);
    return;
  }
  if (!readyColorBuffers(record, r.bits)) return;
  // The read buffer lives in the pixel mode group, not with the draw buffer in colorBuffer, so
  // this is the group to save.
  OGL_SAVE_GROUP(pixelMode);
  vtOgl_setReadBuffer(r.resolved, mode);
}
