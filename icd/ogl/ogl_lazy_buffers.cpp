// Lazy creation of software colour and ancillary buffers.
#include "ogl/ogl_lazy_buffers.h"

#include "glob/glob_drawable.h"
#include "ocm_context.h"
#include "ogl/ogl_call.h"

namespace {

// ancillaryBufferReady arguments, in the order the buffers are announced.
struct ReadyBuffer {
  uint32_t bit;
  // The argument the device gets; 0 is missing here because it announces colour buffers.
  uint32_t which;
};
constexpr ReadyBuffer kAncillaryOrder[] = {
    {SUM_BUFFER_ACCUM, 3},
    {SUM_BUFFER_DEPTH, 1},
    {SUM_BUFFER_STENCIL, 2},
};

// A missing public context counts as a failed allocation. The pending bits are cleared only after
// success, so a later command tries again.
bool allocate(GlobContextRecord *record, uint32_t colorBits, uint32_t ancillaryBits) {
  DiPublicContext *di = record->diPublicContext;
  if (!di || vtGlob_allocDrawableBuffers(colorBits, ancillaryBits, &di->colorDescription,
                                         &di->ancillaryDescription) != 0) {
    vtOgl_setError(GL_OUT_OF_MEMORY);
    return false;
  }
  record->ocmContext->pendingBuffers &= ~(colorBits | ancillaryBits);
  return true;
}

} // namespace

bool vtOgl_createPendingBuffers(GlobContextRecord *record, uint32_t colorBits, uint32_t ancillaryBits) {
  OcmContext *ocm = record->ocmContext;
  if (!ocm) return true;
  // Bits that are not pending, or not of the colour kind, drop out; with nothing left the call
  // succeeds without allocating.
  const uint32_t color = colorBits & ocm->pendingBuffers & SUM_BUFFER_COLOR;
  const uint32_t ancillary = ancillaryBits & ocm->pendingBuffers & SUM_BUFFER_ANCILLARY;
  if (color) {
    if (!allocate(record, color, 0)) return false;
    vtOgl_callDevice(record, &DsmPublicContext::ancillaryBufferReady, 0u);
  }
  if (ancillary) {
    // When this fails after the colour step succeeded, the colour buffers stay made and announced,
    // and only the ancillary bits remain pending.
    if (!allocate(record, 0, ancillary)) return false;
    for (const ReadyBuffer &buffer : kAncillaryOrder)
      if (ancillary & buffer.bit) vtOgl_callDevice(record, &DsmPublicContext::ancillaryBufferReady, buffer.which);
  }
  return true;
}
