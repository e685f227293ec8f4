// Clears: board fill streams in the shared DMA buffer, built from the
// register shadows of the client's private context. The window's place and
// size come from the engine's window object, and the rectangle is clamped
// to the window and the screen; the board's fills also honour the clip the
// lock loaded.
#include <algorithm>

#include "kdsm_objects.h"

namespace {

struct ClearShadows {
  uint32_t rasterMode, destinationFormat, frameBufferFormat, pixelEnable;
  uint32_t planeMask, planeMaskEnable;
  uint32_t colourClear, indexClear, depthClear, stencilClear, clearKind;
  uint32_t depthControl; // the stencil write mask in its low byte
};

constexpr uint32_t kStencilWriteMask = 0xFF;

bool readShadows(const KdsmClientContext &c, ClearShadows &s) {
  return vtKdsm_readField(c, KDSM_FIELD(writeEnableWord), &s.rasterMode) &&
         vtKdsm_readField(c, KDSM_FIELD(drawBufferWord), &s.destinationFormat) &&
         vtKdsm_readField(c, KDSM_FIELD(readBufferWord), &s.frameBufferFormat) &&
         vtKdsm_readField(c, KDSM_FIELD(fragmentControl), &s.pixelEnable) &&
         vtKdsm_readField(c, KDSM_FIELD(colourMask), &s.planeMask) &&
         vtKdsm_readField(c, KDSM_FIELD(drawBufferEnable), &s.planeMaskEnable) &&
         vtKdsm_readField(c, KDSM_FIELD(clearColourWord), &s.colourClear) &&
         vtKdsm_readField(c, KDSM_FIELD(clearIndexWord), &s.indexClear) &&
         vtKdsm_readField(c, KDSM_FIELD(clearDepthWord), &s.depthClear) &&
         vtKdsm_readField(c, KDSM_FIELD(clearStencilWord), &s.stencilClear) &&
         vtKdsm_readField(c, KDSM_FIELD(colourMode), &s.clearKind) &&
         vtKdsm_readField(c, KDSM_FIELD(depthControl), &s.depthControl);
}

enum ClearKind : uint32_t { KDSM_CLEAR_DEPTH = 1, KDSM_CLEAR_STENCIL = 2, KDSM_CLEAR_COLOUR = 3 };

// The seven writes that set the board up for a fill of one buffer.
void stateRecord(KdsmStream &stream, uint32_t kind, const ClearShadows &s, const KdsmRect &window) {
  vtKdsm_streamWrite(stream, BOARD_REG_DRAW_DEPTH, s.rasterMode & ~1u);
  vtKdsm_streamWrite(stream, BOARD_REG_WINDOW_ORIGIN, uint32_t(window.top) << 16 | (uint32_t(window.left) & 0xFFFF));
  const uint32_t mode = kind == KDSM_CLEAR_DEPTH     ? 0x5140880u
                        : kind == KDSM_CLEAR_STENCIL ? 0x5150880u
                                                     : 0x5000880u | (s.destinationFormat & 0x3FF000u);
  vtKdsm_streamWrite(stream, BOARD_REG_DST_MODE, mode);
  vtKdsm_streamWrite(stream, BOARD_REG_SRC_MODE, s.frameBufferFormat);
  vtKdsm_streamWrite(stream, BOARD_REG_PIXEL_ENABLE, kind == KDSM_CLEAR_COLOUR ? s.pixelEnable & 4 : 0);
  // A stencil clear writes only the bits of the stencil write mask.
  vtKdsm_streamWrite(stream, BOARD_REG_WRITE_MASK,
                     kind == KDSM_CLEAR_COLOUR    ? s.planeMaskEnable & s.planeMask
                     : kind == KDSM_CLEAR_STENCIL ? s.depthControl & kStencilWriteMask
                                                  : 0xFFFFFFFFu);
  uint32_t value = kind == KDSM_CLEAR_DEPTH ? s.depthClear : kind == KDSM_CLEAR_STENCIL ? s.stencilClear : 0;
  if (kind == KDSM_CLEAR_COLOUR)
    value = s.clearKind == 1 || s.clearKind == 2 ? s.colourClear : s.clearKind == 3 ? s.indexClear : 0;
  vtKdsm_streamWrite(stream, BOARD_REG_FOREGROUND, value);
}

} // namespace

void vtKdsm_clearBuffers(KdsmContext *context, const OglCmdClearBuffers &record) {
  KdsmRect window;
  if (!vtKdsm_windowRect(context, window) || record.width < 0 || record.height < 0)
    return;
  const int64_t W = int64_t(window.right) - window.left, H = int64_t(window.bottom) - window.top;
  if (W <= 0 || H <= 0)
    return;
  // The rectangle (y from the bottom) clamped to the window; 0 size is the
  // whole window. Then to the screen, so that every fill stays within the
  // planes and its sizes within their 16 bits.
  int64_t x0 = 0, y0 = 0, x1 = W, y1 = H;
  if (record.width != 0 && record.height != 0) {
    x0 = std::max<int64_t>(record.x, 0);
    y0 = std::max<int64_t>(record.y, 0);
    x1 = std::min<int64_t>(int64_t(record.x) + record.width, W);
    y1 = std::min<int64_t>(int64_t(record.y) + record.height, H);
  }
  const KdsmRect screen = vtKdsm_screenBounds();
  x0 = std::max<int64_t>(x0, int64_t(screen.left) - window.left);
  x1 = std::min<int64_t>(x1, int64_t(screen.right) - window.left);
  y0 = std::max<int64_t>(y0, int64_t(window.bottom) - screen.bottom);
  y1 = std::min<int64_t>(y1, int64_t(window.bottom) - screen.top);
  if (x0 >= x1 || y0 >= y1)
    return;
  KdsmClientContext client{};
  ClearShadows shadows{};
  if (!vtKdsm_secureContext(context, client) || !readShadows(client, shadows)) {
    vtKdsm_releaseContext(client);
    return;
  }
  vtKdsm_releaseContext(client);
  KdsmStream stream;
  if (!vtKdsm_beginStream(stream))
    return;
  const bool whole = x0 == 0 && y0 == 0 && x1 == W && y1 == H;
  const struct {
    uint32_t bit, kind;
  } order[] = {{0x100, KDSM_CLEAR_DEPTH}, {0x400, KDSM_CLEAR_STENCIL}, {0x4000, KDSM_CLEAR_COLOUR}};
  for (const auto &buffer : order) {
    if (!(record.mask & buffer.bit))
      continue;
    stateRecord(stream, buffer.kind, shadows, window);
    if (whole) {
      vtKdsm_streamWrite(stream, BOARD_REG_ORIGIN, 0);
      vtKdsm_streamWrite(stream, BOARD_REG_FILL_SIZE, uint32_t(W) << 16 | (uint32_t(H) & 0xFFFF));
    } else {
      const int64_t w = x1 - x0, h = y1 - y0;
      vtKdsm_streamWrite(stream, BOARD_REG_ORIGIN, uint32_t(x0) << 16 | (uint32_t(H - h - y0) & 0xFFFF));
      vtKdsm_streamWrite(stream, BOARD_REG_FILL_SIZE, uint32_t(w) << 16 | (uint32_t(h) & 0xFFFF));
    }
  }
  if (stream.count)
    vtKdsm_submitStream(stream);
}
