// One context as the vertex pipeline sees it, wired by hand: the records of
// the context block, current on the calling thread, with the API table
// made, identity matrices and a recording device module.
#pragma once

#include "di_public_context.h"
#include "doubles/pipeline/recording_device.h"
#include "glob_context.h"
#include "ocm_context.h"
#include "ogl_context.h"

#include <memory>

namespace pipeline_context {

struct Context {
  GlobContextRecord record{};
  GlobContext glob{};
  OcmContext ocm{};
  DiPublicContext di{};
  std::unique_ptr<OglContext> oglBlock;
  std::unique_ptr<PcmContext> pcmBlock;
  recording_device::Device device;
};

// Makes the context (RGBA when rgba is 1) and current; false when the
// pipeline refused its initialisation.
bool make(Context &context, uint8_t rgba);
// Nothing is current afterwards.
void release(Context &context);

} // namespace pipeline_context
