// The layer-plane and swap entry points: each fills its OPENGL_CMD record
// and returns the kernel module's answer unchanged (the busy value included);
// only the swap of a context's window after a change to a mode that no
// longer describes the context's format is refused here. The client driver
// keeps no layer-plane state.
#include "dsm_public_context.h"
#include "glob_entry_points.h"
#include "glob_process.h"
#include "ogl_escape.h"
#include "sum/sum_window.h"
#include "sum_context.h"
#include "win32/win32_system.h"

namespace {

template <typename Record> Record request(uint32_t subCommand, uint32_t flags) {
  Record record{};
  record.header.subCommand = subCommand;
  record.header.flags = flags;
  return record;
}

template <typename Record> int send(HDC dc, const Record &record) {
  OglResultWord answer{};
  return ExtEscape(dc, OPENGL_CMD, int(sizeof record), reinterpret_cast<LPCSTR>(&record), int(sizeof answer),
                   reinterpret_cast<LPSTR>(&answer));
}

// The calling thread's context when it draws to the window of dc, else null.
GlobContextRecord *contextShowing(HDC dc) {
  GlobContextRecord *record = vtGlob_currentRecord();
  if (!record || !record->dsmPublicContext) return nullptr;
  const SumContext *sum = record->sumContext;
  HWND window = WindowFromDC(dc);
  return dc == sum->hdc || (window && window == sum->boundWindow) ? record : nullptr;
}

constexpr UINT kMainPlane = 0x1;

} // namespace

BOOL DrvDescribeLayerPlane(HDC dc, int pixelFormat, int layerPlane, UINT bytes, LAYERPLANEDESCRIPTOR *descriptor) {
  auto record = request<OglCmdDescribeLayerPlane>(OGLCMD_DESCRIBE_LAYER_PLANE, 0);
  record.pixelFormat = pixelFormat;
  record.layerPlane = layerPlane;
  record.bytes = bytes;
  record.descriptor = reinterpret_cast<uintptr_t>(descriptor);
  return send(dc, record);
}

int DrvSetLayerPaletteEntries(HDC dc, int layerPlane, int first, int count, const COLORREF *entries) {
  auto record = request<OglCmdLayerPalette>(OGLCMD_SET_LAYER_PALETTE, OGLCMD_FLAG_WINDOW_OBJECT);
  record.layerPlane = layerPlane;
  record.first = first;
  record.count = count;
  record.entries = reinterpret_cast<uintptr_t>(entries);
  return send(dc, record);
}

int DrvGetLayerPaletteEntries(HDC dc, int layerPlane, int first, int count, COLORREF *entries) {
  auto record = request<OglCmdLayerPalette>(OGLCMD_GET_LAYER_PALETTE, OGLCMD_FLAG_WINDOW_OBJECT);
  record.layerPlane = layerPlane;
  record.first = first;
  record.count = count;
  record.entries = reinterpret_cast<uintptr_t>(entries);
  return send(dc, record);
}

BOOL DrvRealizeLayerPalette(HDC dc, int layerPlane, BOOL realize) {
  auto record = request<OglCmdRealizeLayerPalette>(OGLCMD_REALIZE_LAYER_PALETTE, OGLCMD_FLAG_WINDOW_OBJECT);
  HWND window = WindowFromDC(dc);
  record.layerPlane = layerPlane;
  record.realize = uint32_t(realize);
  record.foreground = window && window == GetForegroundWindow() ? 1 : 0;
  return send(dc, record);
}

BOOL DrvSwapLayerBuffers(HDC dc, UINT planes) {
  if (planes & kMainPlane) {
    if (GlobContextRecord *record = contextShowing(dc)) {
      // A context whose format the display mode no longer describes drew
      // nothing since the change: its swap is refused as its bind is.
      if (!vtSum_formatInMode(dc, record->sumContext)) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
      }
      // The swap shows the frame's commands: the ones still queued go first.
      record->dsmPublicContext->flushCommandPage();
    }
  }
  auto record = request<OglCmdSwapLayerBuffers>(OGLCMD_SWAP_LAYER_BUFFERS, OGLCMD_FLAG_WINDOW_OBJECT);
  record.planes = planes;
  return send(dc, record);
}
