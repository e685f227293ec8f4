// The pixel-operation workers: validation when something is pending, then
// the device slot. The vertex-input buffer is not flushed here.
#include "pcm_pixel_workers.h"

#include "pcm_pipeline.h"

#include "dsm_public_context.h"

namespace {

// Shared path of the four workers: slot names a function-pointer member of the device context, and
// args reach it unchanged and in order.
template <typename Slot, typename... Args> void handOff(Slot DsmPublicContext::*slot, Args... args) {
  GlobContextRecord *record = vtGlob_currentRecord();
  if (!record) return;
  // Validation must come before the device call, or the device would work from stale state. A
  // record without a pipeline context skips it and still reaches the device.
  if (record->pcmContext && record->pcmContext->validatePending) vtPcm_validate();
  DsmPublicContext *dsm = record->dsmPublicContext;
  // A missing device context or an empty slot makes the operation a silent no-op, with no GL error
  // raised here.
  if (dsm && dsm->*slot) (dsm->*slot)(args...);
}

} // namespace

void vtPcm_bitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,
                  const GLubyte *bitmap) {
  handOff(&DsmPublicContext::bitmap, width, height, xorig, yorig, xmove, ymove, bitmap);
}

void vtPcm_copyPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum type) {
  handOff(&DsmPublicContext::copyPixels, x, y, width, height, type);
}

void vtPcm_drawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const void *pixels) {
  handOff(&DsmPublicContext::drawPixels, width, height, format, type, pixels);
}

void vtPcm_readPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void *pixels) {
  handOff(&DsmPublicContext::readPixels, x, y, width, height, format, type, pixels);
}
