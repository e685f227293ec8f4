// A stand-in for the OpenGL sub-driver image, loaded by the display driver by
// registry name: one entry that starts (fills the table with recording
// functions), one that refuses, and the record of what reached it.
#include <cstring>

#include "drv_board.h"
#include "fake_opengl_image.h"
#include "lark_export.h"

namespace {
FakeOglRecord g_record;

LONG describe(DHPDEV device, LONG format, ULONG bytes, PIXELFORMATDESCRIPTOR *) {
  g_record.describeCalls += 1;
  g_record.lastDevice = device;
  return format + static_cast<LONG>(bytes == 0 ? 0 : 1000);
}
BOOL setFormat(SURFOBJ *, LONG, HWND) {
  g_record.setFormatCalls += 1;
  return TRUE;
}
BOOL swap(SURFOBJ *, WNDOBJ *) {
  g_record.swapCalls += 1;
  return TRUE;
}
ULONG escape(SURFOBJ *surface, ULONG code, ULONG inputSize, void *, ULONG, void *) {
  g_record.escapeCalls += 1;
  g_record.lastEscape = code;
  g_record.lastEscapeInputSize = inputSize;
  g_record.lastDevice = surface ? surface->dhpdev : nullptr;
  return FAKE_OGL_ESCAPE_ANSWER;
}
void modeChanged(void) { g_record.modeChangedCalls += 1; }
} // namespace

LARK_EXPORT_C uint32_t fakeOgl_init(const DrvOglInitArgs *args, DrvOglTable *table) {
  g_record.initCalls += 1;
  g_record.lastBoard = args->board;
  g_record.readRegistry = args->readRegistryValue != nullptr && args->writeRegistryValue != nullptr;
  table->describePixelFormat = describe;
  table->setPixelFormat = setFormat;
  table->swapBuffers = swap;
  table->escape = escape;
  table->modeChanged = modeChanged;
  return 1;
}

LARK_EXPORT_C uint32_t fakeOgl_refuse(const DrvOglInitArgs *args, DrvOglTable *) {
  g_record.refuseCalls += 1;
  g_record.lastBoard = args->board;
  return 0;
}

LARK_EXPORT_C FakeOglRecord *fakeOgl_record(void) { return &g_record; }
