// Deferred validation: the group order, the window group and the constant
// colour.
#include "dsm_deferred_validation.h"

#include "dsm_current.h"
#include "dsm_deferred_flags.h"
#include "dsm_selection_flags.h"

namespace {

// Runs kinds first..last of a group whose bit is set in dirty.
template <typename Worker>
void runKinds(DsmPrivateContext *c, const OglContext *gl, uint32_t dirty, uint32_t all, uint32_t last, Worker worker) {
  // The all kind stands for the whole group in a single call, and other bits set beside it get no
  // call of their own: raster dirty bits 18 and 3 together give one call with kind 18.
  if (dirty & (1u << all)) {
    worker(c, gl, all);
    return;
  }
  for (uint32_t kind = 0; kind <= last; ++kind)
    if (dirty & (1u << kind)) worker(c, gl, kind);
}

} // namespace

// The groups run in a fixed order, and each one's dirty word is cleared right after its work; the
// word of a group whose bit is not set keeps its contents. Without a current record the workers
// get a null gl.
void vtCorvanDSM_validateDeferredState(DsmPrivateContext *c) {
  if (!c) return;
  GlobContextRecord *record = vtCorvanDSM_currentRecord();
  const OglContext *gl = record ? record->oglContext : nullptr;
  const uint32_t groups = c->dirtyGroups;
  if (groups & DSM_GROUP_WINDOW) {
    vtCorvanDSM_applyWindowState(c, gl, c->geometryDirtyA, c->geometryDirtyB);
    c->geometryDirtyA = c->geometryDirtyB = 0;
  }
  if (groups & DSM_GROUP_RASTER) {
    runKinds(c, gl, c->rasterDirtyKinds, DSM_KIND_RASTER_ALL, 16, vtCorvanDSM_applyRasterState);
    c->rasterDirtyKinds = 0;
  }
  if (groups & DSM_GROUP_FRAGMENT) {
    runKinds(c, gl, c->fragmentDirtyKinds, DSM_KIND_FRAGMENT_ALL, 21, vtCorvanDSM_applyFragmentState);
    c->fragmentDirtyKinds = 0;
  }
  if (groups & DSM_GROUP_PIXEL) {
    runKinds(c, gl, c->pixelDirtyKinds, DSM_KIND_PIXEL_ALL, 3, vtCorvanDSM_applyPixelState);
    c->pixelDirtyKinds = 0;
  }
  if (groups & DSM_GROUP_BUFFER_SELECT) {
    // Draw and read buffer (kinds 2 and 3) have no deferred work.
    runKinds(c, gl, c->bufferDirtyKinds, DSM_KIND_BUFFER_SELECT_ALL, 1, vtCorvanDSM_applyBufferSelectState);
    c->bufferDirtyKinds = 0;
  }
  if (groups & DSM_GROUP_TEXTURE) {
    vtCorvanDSM_applyTextureState(c, gl, c->textureDirtyWord);
    c->textureDirtyWord = 0;
  }
  // Not tied to a dirty group: it reads the vdf and the current colour afresh each time, after the
  // workers that update the selection words.
  vtCorvanDSM_applyConstantColor(c, gl);
  c->dirtyGroups = 0;
}

void vtCorvanDSM_applyWindowState(DsmPrivateContext *c, const OglContext *gl, uint32_t a, uint32_t b) {
  if (!gl) return;
  DsmFragmentState &f = c->fragment;
  if (a & 0x8) { // viewport
    f.viewportX = gl->viewport.viewport[0];
    f.viewportY = gl->viewport.viewport[1];
    f.windowHeight = c->windowHeight;
    f.windowWidth = c->windowWidth;
    // A viewport of 0, 0, 640, 480 gives half sizes 320 and 240 and a centre of 320, 240. The
    // centres below add these halves, so the halves must be computed first.
    f.viewportHalfWidth = float(gl->viewport.viewport[2]) * 0.5f;
    f.viewportHalfHeight = float(gl->viewport.viewport[3]) * 0.5f;
    f.viewportYCentre = float(f.viewportY) + f.viewportHalfHeight;
    f.viewportXCentre = float(f.viewportX) + f.viewportHalfWidth;
  }
  if (a & 0x200) { // depth range
    const float n = gl->viewport.depthRange[0], far = gl->viewport.depthRange[1], d = f.depthRange;
    // Maps normalised z from [-1, 1] to [n * d, far * d]: with n = 0 and far = 1 both scale and
    // offset are d / 2, so -1 gives 0 and 1 gives d.
    f.zScale = (far * d - n * d) * 0.5f;
    f.zOffset = (n * d + far * d) * 0.5f;
  }
  if (b & 0x10) dsmWriteFlag(c, DSM_WORD_RMMF, RMMF_FLAT_SHADE, gl->lighting.shadeModel == GL_FLAT);
}

void vtCorvanDSM_applyConstantColor(DsmPrivateContext *c, const OglContext *gl) {
  const bool constant = !(c->vdf & (VDF_RGBA_PER_VERTEX | VDF_INDEX_PER_VERTEX));
  // The flag is written before the gl test, so it follows the vdf even when there is no GL state
  // to take a colour from.
  dsmWriteFlag(c, DSM_WORD_RMMF, RMMF_COLOR_CONSTANT, constant);
  if (!constant || !gl) return;
  if (c->colourMode == DSM_COLOUR_INDEX) {
    c->fragment.constantIndex = gl->current.currentIndex;
  } else {
    for (int i = 0; i < 4; ++i) c->fragment.constantColour[i] = gl->current.currentColor[i];
  }
}
