// glFinish, glFlush, glDrawArrays, glDrawElements, glArrayElement, glAccum
// and glClear: validated here, then handed to the dispatch, the pipeline or
// the device.
#include "ogl/ogl_draw_commands.h"

#include "ocm_context.h"
#include "ogl/ogl_call.h"
#include "ogl/ogl_lazy_buffers.h"
#include "pcm/pcm_pipeline.h"
#include "pcm_vertex_buffer.h"
#include "sum_context.h"

namespace {

constexpr GLbitfield kClearBits = GL_COLOR_BUFFER_BIT | GL_ACCUM_BUFFER_BIT | GL_STENCIL_BUFFER_BIT |
                                  GL_DEPTH_BUFFER_BIT;

// The live dispatch entry of a slot, null when none.
template <typename Fn> Fn liveEntry(GlobContextRecord *record, int slot) {
  return record->globContext ? reinterpret_cast<Fn>(record->globContext->procTable.slot[slot]) : nullptr;
}

bool check(bool valid, GLenum error) {
  if (!valid) vtOgl_setError(error);
  return valid;
}

// An array draw: glBegin, the array slot, glEnd through the public entry
// points, with the call depth raised around them. The slot is read after
// glBegin, whose validation may switch between the device's entries and the
// pipeline's, or install another array entry (the first draw after
// glEnableClientState).
template <typename Fn, typename... Args> void drawArrays(GlobContextRecord *record, GLenum mode, int slot, Args... args) {
  OglContext &ogl = *record->oglContext;
  ++ogl.callDepth;
  glBegin(mode);
  if (Fn array = liveEntry<Fn>(record, slot)) array(args...);
  glEnd();
  --ogl.callDepth;
}

} // namespace

void vtOgl_validatePipelineIfPending(GlobContextRecord *record) {
  if (record->pcmContext && record->pcmContext->validatePending) vtPcm_validate();
}

void vtOcm_glFinish(void) {
  if (GlobContextRecord *record = vtOgl_recordOutsideBegin()) vtOgl_callDevice(record, &DsmPublicContext::finish);
}

void vtOcm_glFlush(void) {
  if (GlobContextRecord *record = vtOgl_recordOutsideBegin())
    vtOgl_callDevice(record, &DsmPublicContext::flushCommandPage);
}

void vtOcm_glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record || !check(mode <= GL_POLYGON, GL_INVALID_ENUM) || !check(count >= 0, GL_INVALID_VALUE)) return;
  drawArrays<OcmFn_arrayVertices>(record, mode, OCM_SLOT_arrayVertices, mode, first, count);
}

void vtOcm_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void *indices) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record || !check(mode <= GL_POLYGON, GL_INVALID_ENUM) || !check(count >= 0, GL_INVALID_VALUE)) return;
  if (!check(type == GL_UNSIGNED_BYTE || type == GL_UNSIGNED_SHORT || type == GL_UNSIGNED_INT, GL_INVALID_ENUM))
    return;
  drawArrays<OcmFn_arrayIndexedVertices>(record, mode, OCM_SLOT_arrayIndexedVertices, mode, count, type, indices);
}

void vtOcm_glArrayElement(GLint i) {
  GlobContextRecord *record = vtOgl_currentRecord();
  if (!record) return;
  vtOgl_validatePipelineIfPending(record);
  // Device-direct mode: the device's entry holds the live slot.
  OcmFn_glArrayElement live = liveEntry<OcmFn_glArrayElement>(record, OCM_SLOT_glArrayElement);
  if (live && live != &vtOcm_glArrayElement) {
    live(i);
    return;
  }
  // Pipeline mode holds this very entry there: element i goes through the
  // pipeline's array path instead, as one element of the open primitive.
  OcmFn_arrayVertices array = liveEntry<OcmFn_arrayVertices>(record, OCM_SLOT_arrayVertices);
  if (!array) return;
  GLenum mode = GL_POINTS;
  const PcmContext *pcm = record->pcmContext;
  if (pcm && pcm->vertexBuffer && pcm->vertexBuffer->primMode <= GL_POLYGON) mode = pcm->vertexBuffer->primMode;
  array(mode, i, 1);
}

void vtOcm_glAccum(GLenum op, GLfloat value) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  const OglContext &ogl = *record->oglContext;
  const bool hasAccum = record->ocmContext && (record->ocmContext->requestedBuffers & SUM_BUFFER_ACCUM);
  if (!check(hasAccum && ogl.rgbaMode, GL_INVALID_OPERATION)) return;
  if (!check(op >= GL_ACCUM && op <= GL_ADD, GL_INVALID_ENUM)) return;
  if (ogl.renderMode != GL_RENDER) return;
  if (!vtOgl_createPendingBuffers(record, 0, SUM_BUFFER_ACCUM)) return;
  vtOgl_callDevice(record, &DsmPublicContext::accum, op, value);
}

void vtOcm_glClear(GLbitfield mask) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record || !check((mask & ~kClearBits) == 0, GL_INVALID_VALUE)) return;
  if (record->oglContext->renderMode != GL_RENDER || !record->ocmContext) return;
  mask &= record->ocmContext->clearableBits;
  if (!mask) return; // only buffers the pixel format lacks
  uint32_t ancillary = 0;
  if (mask & GL_ACCUM_BUFFER_BIT) ancillary |= SUM_BUFFER_ACCUM;
  if (mask & GL_DEPTH_BUFFER_BIT) ancillary |= SUM_BUFFER_DEPTH;
  if (mask & GL_STENCIL_BUFFER_BIT) ancillary |= SUM_BUFFER_STENCIL;
  if (!vtOgl_createPendingBuffers(record, 0, ancillary)) return;
  vtOgl_callDevice(record, &DsmPublicContext::clear, mask);
}
