// Window binding of the calling thread's current context: the first bind of
// a window initialises the device state and the software colour buffers;
// the resize check follows the window's client size.
#include "di_public_context.h"
#include "dsm_public_context.h"
#include "glob/glob_binding.h"
#include "glob/glob_drawable.h"
#include "glob_process.h"
#include "ogl/ogl_state.h"
#include "sum/sum_window.h"

namespace {
// The version of the pixel-format record initContextState receives.
constexpr int32_t kPixelFormatVersion = 2;

void setWindowRectangles(DsmPublicContext *dsm, SumContext *sum, int32_t width, int32_t height, int32_t flag) {
  int32_t *rect = sum->windowRect;
  dsm->setWindowRectangles(sum->windowX, sum->windowY, width, height, flag, rect, flag, rect, flag, rect);
}
} // namespace

void vtSum_clientSize(HWND window, int32_t *width, int32_t *height) {
  RECT rect{};
  if (!window || !GetClientRect(window, &rect)) rect = RECT{};
  *width = rect.right;
  *height = rect.bottom;
}

int32_t vtSum_bindWindow(HWND window, uint8_t setExported) {
  GlobContextRecord *record = vtGlob_currentRecord();
  if (!record) return -1;
  GlobContext *glob = record->globContext;
  SumContext *sum = record->sumContext;
  DiPublicContext *di = record->diPublicContext;

  // 1. Device entry 0.
  const DsmEntry &entry = glob->dsmEntries[0];
  record->dsmPublicContext = entry.publicContext;
  record->dsmPrivateContext = entry.privateContext;
  if (setExported) vtGlob_exportDeviceEntry(&entry);
  DsmPublicContext *dsm = entry.publicContext;
  if (!dsm) return -1;

  // 2. The window.
  di->window = window;
  di->reserved2 = 0;
  di->reserved3 = 0;

  // 3. The device state, once per context.
  if (!glob->deviceStateInitialised) {
    if (dsm->initContextState(&sum->pixelFormat, kPixelFormatVersion) != 0) return -1;
    glob->deviceStateInitialised = 1;
  }

  // 4. The software colour buffers the device does not provide.
  if (vtOgl_resolveAncillaryBuffers() != 0) return -1;

  // 5, 6. The whole client area.
  sum->windowX = sum->windowY = 0;
  const int32_t rect[4] = {0, 0, glob->windowWidth, glob->windowHeight};
  for (int i = 0; i < 4; ++i) sum->windowRect[i] = rect[i];
  dsm->makeCurrent();
  setWindowRectangles(dsm, sum, glob->windowWidth, glob->windowHeight, glob->softwareModule ? 1 : 0);

  // 7.
  glob->selectedDsmEntry = 0;
  return 0;
}

void vtSum_resizeWindow(void) {
  GlobContextRecord *record = vtGlob_currentRecord();
  if (!record || !record->dsmPublicContext) return;
  GlobContext *glob = record->globContext;
  SumContext *sum = record->sumContext;
  DiPublicContext *di = record->diPublicContext;
  vtSum_clientSize(sum->boundWindow, &glob->windowWidth, &glob->windowHeight);
  const int32_t width = glob->windowWidth, height = glob->windowHeight;
  if (width == sum->boundWidth && height == sum->boundHeight) return;
  sum->boundWidth = width;
  sum->boundHeight = height;
  if (vtGlob_resizeDrawableBuffers(width, height, &di->colorDescription, &di->ancillaryDescription) != 0) {
    setWindowRectangles(record->dsmPublicContext, sum, width, height, 0);
    return;
  }
  const int32_t rect[4] = {0, 0, width, height};
  for (int i = 0; i < 4; ++i) sum->windowRect[i] = rect[i];
  setWindowRectangles(record->dsmPublicContext, sum, width, height, 1);
}

void vtSum_destroyContext(SumContext *) {}
