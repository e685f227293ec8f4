/*
 * Wires a context for the pipeline, makes it and its recording device current on the calling
 * thread, and then runs the driver's own initialisation on it. Allocator, API table, dispatch and
 * matrices are set up before vtPcm_initContext, whose result decides the answer.
 */
#include "doubles/pipeline/pipeline_context.h"

#include "alloc_tracker.h"
#include "doubles/icd/context_block.h"
#include "doubles/icd/runtime_double.h"
#include "glob_dispatch.h"
#include "glob_entry_points.h"

namespace pipeline_context {

bool make(Context &c, uint8_t rgba) {
  DrvSetCallbackProcs(3, runtime_double::callbacks());
  c.oglBlock = std::make_unique<OglContext>();
  c.pcmBlock = std::make_unique<PcmContext>();
  OglContext &ogl = *c.oglBlock;
  // Cleared because wireContextBlock keeps pointers it is not given, which a second make would
  // otherwise inherit.
  c.record = GlobContextRecord{};
  recording_device::install(c.device, 0, 0);
  recording_device::activate(&c.device);
  wireContextBlock(c.record, {.ogl = &ogl,
                              .glob = &c.glob,
                              .ocm = &c.ocm,
                              .pcm = c.pcmBlock.get(),
                              .di = &c.di,
                              .dsm = &c.device.slots});
  c.glob.procTable.count = OCM_RUNTIME_SLOTS;
  c.glob.setProcTableCallback = runtime_double::publish;
  runtime_double::setCurrentValue(&c.record);
  // Failing here leaves the record current and the device active until release.
  if (vtGlob_initAllocator() != 0) return false;
  vtOcm_initApiTable(&c.record);
  vtGlob_refreshDispatch();
  for (OglMatrix *m : {&ogl.modelviewStack[0].matrix, &ogl.projectionStack[0], &ogl.textureStack[0]})
    vtOgl_loadIdentityMatrix(m);
  // The stack tops point at the bottom entries just loaded with identity.
  ogl.modelviewTop = &ogl.modelviewStack[0];
  ogl.modelviewTop->uniformScale = 1.0f;
  ogl.projectionTop = &ogl.projectionStack[0];
  ogl.textureTop = &ogl.textureStack[0];
  ogl.current.edgeFlag = 1; // GL's initial edge flag
  return vtPcm_initContext(c.pcmBlock.get(), rgba) == 0;
}

// Works on the allocator and on thread-local state, not on the argument, so call it on the thread
// that ran make.
void release(Context &) {
  vtGlob_freeClass(ALLOC_CLASS_ALL);
  recording_device::activate(nullptr);
  runtime_double::setCurrentValue(nullptr);
}

} // namespace pipeline_context
