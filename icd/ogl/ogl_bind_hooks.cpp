// The GL state's part in binding and release: ancillary buffers at every
// window bind, the first-bind defaults, the release hook and the re-send of
// every device state group at make-current.
#include "di_public_context.h"
#include "dsm_public_context.h"
#include "glob/glob_drawable.h"
#include "glob_process.h"
#include "ogl/ogl_state.h"
#include "ogl/ogl_textures.h"
#include "pcm_services.h"

#include <algorithm>

namespace {
// GL_MAX_VIEWPORT_DIMS.
constexpr int32_t kMaxViewport = 2048;
// Device state kinds that stand for everything of a group.
constexpr uint32_t kAllRasterState = 18, kAllFragmentState = 23, kAllPixelState = 4, kAllBufferSelect = 4,
                   kAllClearValues = 5, kAllTextureChanges = 0x1DFF;
// ancillaryBufferReady: the colour buffers.
constexpr uint32_t kColorBuffersReady = 0;
} // namespace

int32_t vtOgl_resolveAncillaryBuffers(void) {
  GlobContextRecord *record = vtGlob_currentRecord();
  if (!record || !record->dsmPublicContext) return -1;
  OcmContext *ocm = record->ocmContext;
  DsmPublicContext *dsm = record->dsmPublicContext;
  DiPublicContext *di = record->diPublicContext;
  ocm->pendingBuffers = ocm->requestedBuffers & ~dsm->deviceBuffers;
  const uint32_t colorBits = ocm->pendingBuffers & SUM_BUFFER_COLOR;
  if (colorBits == 0) return 0;
  if (vtGlob_allocDrawableBuffers(colorBits, 0, &di->colorDescription, &di->ancillaryDescription) != 0) return -1;
  ocm->pendingBuffers &= ~colorBits;
  dsm->ancillaryBufferReady(kColorBuffersReady);
  return 0;
}

int32_t vtOgl_firstBindDefaults(void) {
  GlobContextRecord *record = vtGlob_currentRecord();
  if (!record) return 0;
  OglContext *ogl = record->oglContext;
  const GlobContext *glob = record->globContext;
  const int32_t width = std::min(glob->windowWidth, kMaxViewport);
  const int32_t height = std::min(glob->windowHeight, kMaxViewport);
  const int32_t box[4] = {0, 0, width, height};
  std::copy(box, box + 4, ogl->viewport.viewport);
  std::copy(box, box + 4, ogl->scissor.scissorBox);
  return 0;
}

int32_t vtOgl_releaseHook(void) {
  vtPcm_syncCurrentValues();
  vtPcm_resetToPipelineMode();
  return 0;
}

int32_t vtOgl_resendDeviceState(void) {
  GlobContextRecord *record = vtGlob_currentRecord();
  if (!record) return 0;
  // First: the device's texture unit reads the texture in use.
  vtPcm_rebuildDerivedState();
  vtPcm_currentValuesRestored();
  vtPcm_materialsRestored();
  // Another context sharing the bound objects may have changed them.
  vtOgl_refreshBoundTextureParams(record->oglContext);
  if (DsmPublicContext *dsm = record->dsmPublicContext) {
    dsm->rasterStateChanged(kAllRasterState);
    dsm->fragmentStateChanged(kAllFragmentState);
    dsm->pixelStateChanged(kAllPixelState);
    dsm->bufferSelectChanged(kAllBufferSelect);
    dsm->clearValuesChanged(kAllClearValues);
    dsm->validateTextureUnit(kAllTextureChanges);
  }
  vtPcm_markAllDirty();
  return 0;
}
