// OGLCMD_READ_RECT and OGLCMD_WRITE_RECT: a rectangle of the bound window
// saved into a client surface plane by plane (stencil, back colour, front
// colour, depth) and written back; and OGLCMD_READ_FRAMEBUFFER, a rectangle
// through the read-back port.
//
// Rectangles are in window coordinates with rows counted from the window's
// top; they are clamped to the caller's window and the screen (a rectangle
// that starts left of or above the window moves nothing: the device module
// clips to the window before it sends). The stencil plane
// holds one byte a pixel both ways. Every plane must lie inside the secured
// surface; rows hold whole words (a width below the pixels a word still
// moves one word a row).
//
// The planes of a surface kept in texture memory move by a board copy
// between the frame buffer and the texture that holds the plane. Each such
// plane pointer names the device module's handle node of that texture; the
// node's slot must still hold the calling process's texture of the node's
// handle (the texture-memory manager's owner check), and the copy stays
// inside that texture's level 0, since texture memory holds other textures,
// other processes' among them, around it. A save marks the slot modified:
// texture memory then holds the texture's content, which an eviction reads
// back into the kernel's copy and a client's read-back fetches.
//
// A colour plane moves the buffer it names, whichever way the window swaps:
// the back plane the buffer the context reads (a save) or draws (a
// restore), the front plane the front buffer. The window's draw-buffer
// select, loaded with the context's clip rectangles, points the drawing
// modes' front and back at the window's buffers after an exchange swap, so
// the transfer neither runs a swap first nor turns to the front buffer: a
// copy swap before a save would put a single-buffered window's unused
// buffer over the one it shows, and a restore into the front would miss the
// back buffer the next swap shows.
#include <algorithm>
#include <cstring>

#include "dsm_surface.h"
#include "kdsm_pixels.h"
#include "texmem.h"

namespace {

constexpr uint32_t kReadBackRect = 0x20;         // read-back control bit around a rectangle read
constexpr uint32_t kImageBufferBytes = DRV_DMA_IMAGE_MIN_BYTES;
constexpr uint32_t kPlaneWriteMask = (1u << 24) - 1;
// Buffer-mode word naming the depth plane (bits 18 and 20).
constexpr uint32_t kDepthPlaneMode = 5u << 18;
// The buffer-mode field (bits 16-21) of the source and destination modes,
// and its colour-plane value for a plane transfer (3 << 20).
constexpr uint32_t kBufferModeField = 0x3Fu << 16;
constexpr uint32_t kColourPlaneTransfer = 3u << 20;
constexpr uint32_t kStencilPixelsPerWord = DSM_STENCIL_PIXELS_PER_WORD;

// What the planes of one command share.
struct RectJob {
  KdsmDmaSet dma;
  HANDLE secured;
  uintptr_t surface;
  uint32_t surfaceBytes;
  DsmSurface header;
  uint32_t x, y, width, height; // on the screen
  int32_t windowX, windowY;     // the rectangle's corner in window coordinates
  uint32_t drawWord, readWord, enableWord, deviceFlags;
  KdsmWindow *window;
};

// The rectangle on the screen; false when nothing of it is left.
bool placeRect(const KdsmContext *context, int32_t x, int32_t y, uint32_t width, uint32_t height, RectJob &job) {
  KdsmRect window;
  if (x < 0 || y < 0 || !vtKdsm_visibleWindow(context, window))
    return false;
  KdsmRect full;
  vtKdsm_windowRect(context, full);
  const int64_t sx = int64_t(full.left) + x, sy = int64_t(full.top) + y;
  if (sx < window.left || sy < window.top)
    return false;
  const int64_t w = std::min<int64_t>(width, window.right - sx), h = std::min<int64_t>(height, window.bottom - sy);
  if (w <= 0 || h <= 0)
    return false;
  job.x = uint32_t(sx), job.y = uint32_t(sy), job.width = uint32_t(w), job.height = uint32_t(h);
  job.windowX = x, job.windowY = y;
  return true;
}

KdsmRect screenRect(const RectJob &job) {
  return KdsmRect{int32_t(job.x), int32_t(job.y), int32_t(job.x + job.width), int32_t(job.y + job.height)};
}

// Zeroes the pixels of rows [firstRow, firstRow + rows) of the rectangle,
// held in kernel memory as the board's words, rowBytes apart with
// pixelsPerWord pixels a word, that lie outside the window's visible region.
void hideCovered(const RectJob &job, uint8_t *rowsData, uint32_t firstRow, uint32_t rows, uint32_t rowBytes,
                 uint32_t pixelsPerWord) {
  for (uint32_t r = 0; r < rows; ++r)
    vtKdsm_hideCoveredPixels(job.window, int32_t(job.x), int32_t(job.y + firstRow + r), job.width,
                             reinterpret_cast<uint32_t *>(rowsData + size_t(r) * rowBytes), pixelsPerWord);
}

bool readContextWords(const KdsmContext *context, RectJob &job) {
  KdsmClientContext client{};
  const bool ok = vtKdsm_secureContext(context, client) &&
                  vtKdsm_readField(client, KDSM_FIELD(drawBufferWord), &job.drawWord) &&
                  vtKdsm_readField(client, KDSM_FIELD(readBufferWord), &job.readWord) &&
                  vtKdsm_readField(client, KDSM_FIELD(writeEnableWord), &job.enableWord) &&
                  vtKdsm_readField(client, KDSM_FIELD(deviceFlags), &job.deviceFlags);
  vtKdsm_releaseContext(client);
  return ok;
}

// Secures the surface and copies its header; the rectangle and the
// context's register words besides.
bool beginRect(KdsmContext *context, const OglCmdRect &record, RectJob &job) {
  job = RectJob{};
  if (!placeRect(context, record.x, record.y, record.width, record.height, job) || !readContextWords(context, job) ||
      !vtKdsm_dmaSet(job.dma) || record.surfaceBytes < sizeof(DsmSurface))
    return false;
  job.secured = vtKdsm_secureRange(record.surface, record.surfaceBytes, ENG_SECURE_READ | ENG_SECURE_WRITE);
  if (!job.secured)
    return false;
  job.surface = record.surface;
  job.surfaceBytes = record.surfaceBytes;
  job.window = vtKdsm_windowOf(context->window);
  if (!EngSecureRead(job.secured, reinterpret_cast<const void *>(record.surface), &job.header, sizeof job.header) ||
      !vtKdsm_acquireHardware()) {
    vtKdsm_release(job.secured);
    return false;
  }
  return true;
}

// Pixels a colour word holds: 4, 2 or 1.
uint32_t colourPixelsPerWord(const DsmSurface &s) {
  return s.pixelsPerWord == 4 || s.pixelsPerWord == 2 ? s.pixelsPerWord : 1;
}

// A plane of rows words a row (stride words apart) that lies inside the
// secured surface, or 0.
uintptr_t planeAt(const RectJob &job, const void *plane, uint64_t stride, uint64_t rowWords) {
  const uintptr_t p = reinterpret_cast<uintptr_t>(plane);
  if (rowWords > stride || p < job.surface)
    return 0;
  const uint64_t bytes = ((uint64_t(job.height) - 1) * stride + rowWords) * 4;
  return p - job.surface <= job.surfaceBytes && bytes <= job.surfaceBytes - (p - job.surface) ? p : 0;
}

// The ppw adjustment of a colour plane's configuration words.
uint32_t withPixelSize(uint32_t word, uint32_t ppw) {
  if (ppw == 4)
    return (word & 0xFAFFFFFFu) | 0x2000000u;
  if (ppw == 2)
    return (word & 0xF9FFFFFFu) | 0x1000000u;
  return word;
}

void beforePlane(const RectJob &job) {
  vtKdsm_writeReg(BOARD_REG_DRAW_DEPTH, job.enableWord);
  vtKdsm_writeReg(BOARD_REG_PIXEL_ENABLE, 0);
  vtKdsm_writeReg(BOARD_REG_WRITE_MASK, kPlaneWriteMask);
  vtKdsm_writeReg(BOARD_REG_FOREGROUND, 0);
}

// Whether the surface's colour and depth planes are kept in texture memory.
bool texturePlane(const RectJob &job) {
  return (job.header.callerFlags & DSM_SURFACE_TEXTURE_MEMORY) && (job.deviceFlags & DSM_DEVICE_TEXTURE_CHIP);
}

// The texture a plane pointer names through its handle node, when the
// node's slot still holds that texture of the calling process; its slot
// and level-0 size. Called with the texture tables locked.
struct PlaneTexture {
  int32_t slot;
  uint32_t width, height;
  uint32_t processId, handle;
};
bool planeTexture(const void *plane, PlaneTexture &t) {
  int32_t slot = -1;
  const KdsmTextureObject *o = vtKdsm_nodeTexture(reinterpret_cast<uintptr_t>(plane), &slot);
  if (!o || o->dimension != 2 || o->width == 0 || o->height == 0)
    return false;
  t = PlaneTexture{slot, o->width, o->height, o->processId, o->handle};
  return true;
}

constexpr uint32_t kSaveToTexture = 0, kRestoreFromTexture = 1;
constexpr uint32_t kMarkSlotModified = 2; // the slot operation
constexpr uint32_t kTextureTile = 256;
constexpr uint32_t kWholeScreenMax = 0x3FFF3FFFu;
constexpr uint32_t kTextureCopyMode = 0x20u << 16; // buffer-mode field (bits 16-21) naming texture memory

uint32_t log2Of(uint32_t n) { return n ? 31u - uint32_t(__builtin_clz(n)) : 0u; }

// One plane (OGL_RECT_PLANE_BACK, _FRONT or _DEPTH) of a texture-memory
// surface copied from the frame buffer into its texture (save) or back
// (restore). A save fills the texture from its corner; a restore reads it
// where the rectangle lies from the saved corner.
void surfaceTexturePlane(const RectJob &job, uint32_t direction, uint32_t plane) {
  const DsmSurface &h = job.header;
  const void *pointer = plane == OGL_RECT_PLANE_DEPTH ? h.depthPlane
                        : plane == OGL_RECT_PLANE_FRONT ? h.frontPlane
                                                        : h.backPlane;
  KdsmTextureTablesGuard guard;
  PlaneTexture t;
  if (!planeTexture(pointer, t))
    return;
  const int64_t tx = direction == kRestoreFromTexture ? int64_t(job.windowX) - h.savedX : 0;
  const int64_t ty = direction == kRestoreFromTexture ? int64_t(job.windowY) - h.savedY : 0;
  if (tx < 0 || ty < 0 || tx + job.width > t.width || ty + job.height > t.height || !vtKdsm_acquireHardware())
    return;
  const uint32_t W0 = job.drawWord, R0 = job.readWord;
  const bool depth = plane == OGL_RECT_PLANE_DEPTH, front = plane == OGL_RECT_PLANE_FRONT;
  const uint32_t origin = vtKdsm_readReg(BOARD_REG_WINDOW_ORIGIN);
  const uint32_t screenMin = vtKdsm_readReg(BOARD_REG_SCREEN_MIN), screenMax = vtKdsm_readReg(BOARD_REG_SCREEN_MAX);
  const uint32_t base = vtKdsm_readReg(BOARD_REG_COPY_TEX_BASE), sizes = vtKdsm_readReg(BOARD_REG_COPY_TEX_SIZES);
  vtKdsm_writeReg(BOARD_REG_PIXEL_ENABLE, 0);
  vtKdsm_writeReg(BOARD_REG_WRITE_MASK, 0xFFFFFFFFu);
  vtKdsm_writeReg(BOARD_REG_FOREGROUND, 0);
  vtKdsm_writeReg(BOARD_REG_DRAW_DEPTH, job.enableWord & ~1u);
  uint32_t R, W, source, destination;
  if (direction == kRestoreFromTexture) {
    R = (R0 & 0xFFE0FFFFu) | kTextureCopyMode;
    W = depth ? (W0 & 0xF8D4033Fu) | kDepthPlaneMode : front ? (W0 & 0xFFFF4FFFu) | 0x4000u : W0;
    source = uint32_t(tx) << 16 | uint32_t(ty);
    destination = job.x << 16 | job.y;
  } else {
    vtKdsm_writeReg(BOARD_REG_SCREEN_MIN, 0);
    vtKdsm_writeReg(BOARD_REG_SCREEN_MAX, kWholeScreenMax);
    W = (W0 & 0xFFE0FFFFu) | kTextureCopyMode;
    const uint32_t colourRead = (R0 & ~kBufferModeField) | (W0 & kBufferModeField);
    R = depth ? kDepthPlaneMode : front ? (colourRead & 0xFFFF4FFFu) | 0x4000u : colourRead;
    source = job.x << 16 | job.y;
    destination = 0;
  }
  vtKdsm_writeReg(BOARD_REG_SRC_MODE, R);
  vtKdsm_writeReg(BOARD_REG_DST_MODE, W);
  vtKdsm_writeReg(BOARD_REG_WINDOW_ORIGIN, 0);
  const uint32_t slot = uint32_t(t.slot);
  vtKdsm_writeReg(BOARD_REG_COPY_TEX_BASE, ((slot & 0xFF0u) >> 4) << 8);
  const uint32_t a = log2Of(t.width) & 15u, b = log2Of(t.height) & 15u, m = std::max(a, b);
  vtKdsm_writeReg(BOARD_REG_COPY_TEX_SIZES, a << 20 | b << 16 | a << 8 | b << 4);
  vtKdsm_writeReg(BOARD_REG_COPY_TEX_DESCRIPTOR, ((slot & 15u) | 0x10u) << 24 | m << 20 | m << 16);
  // The first save of a surface starts each 256 x 256 tile of the texture.
  if (direction == kSaveToTexture && !(h.callerFlags & 2u))
    for (uint32_t y = 0; y < t.height; y += kTextureTile)
      for (uint32_t x = 0; x < t.width; x += kTextureTile) {
        vtKdsm_writeReg(BOARD_REG_HOST_ROW_START, y << 16 | x);
        vtKdsm_writeReg(BOARD_REG_HOST_DATA, 0);
      }
  if (direction == kRestoreFromTexture || vtKdsm_rectFullyVisible(job.window, screenRect(job))) {
    vtKdsm_writeReg(BOARD_REG_COPY_SOURCE, source);
    vtKdsm_writeReg(BOARD_REG_READ_SIZE, job.width << 16 | job.height);
    vtKdsm_writeReg(BOARD_REG_COPY_START, destination);
  } else {
    // A save carries only the runs of pixels the window owns (row r of the
    // rectangle lands on texel row r).
    const int32_t x1 = int32_t(job.x + job.width);
    for (uint32_t r = 0; r < job.height; ++r) {
      const int32_t y = int32_t(job.y + r);
      for (int32_t x = int32_t(job.x), end = 0; vtKdsm_nextVisibleRun(job.window, y, x, x1, end); x = end) {
        vtKdsm_writeReg(BOARD_REG_COPY_SOURCE, uint32_t(x) << 16 | uint32_t(y));
        vtKdsm_writeReg(BOARD_REG_READ_SIZE, uint32_t(end - x) << 16 | 1u);
        vtKdsm_writeReg(BOARD_REG_COPY_START, (uint32_t(x) - job.x) << 16 | r);
      }
    }
  }
  if (direction == kSaveToTexture)
    vtKdsm_slotOperation(kMarkSlotModified, t.slot, t.processId, t.handle, 0);
  // No copy target stays set for a client's copy to reach this texture.
  vtKdsm_writeReg(BOARD_REG_COPY_TEX_DESCRIPTOR, 0);
  vtKdsm_writeReg(BOARD_REG_COPY_TEX_SIZES, sizes);
  vtKdsm_writeReg(BOARD_REG_COPY_TEX_BASE, base);
  vtKdsm_writeReg(BOARD_REG_SCREEN_MIN, screenMin);
  vtKdsm_writeReg(BOARD_REG_SCREEN_MAX, screenMax);
  vtKdsm_writeReg(BOARD_REG_WINDOW_ORIGIN, origin);
}

// One colour or depth plane into the surface by chunked read DMA, one
// chunk in flight while the one before is copied out.
void readPlaneDma(const RectJob &job, uint32_t ppw, uintptr_t plane) {
  const uint32_t n = (job.width + ppw - 1) / ppw; // words a row
  const uint32_t c = std::min(kImageBufferBytes / (4 * n), job.height);
  uint32_t remaining = job.height, previousBytes = 0, previousRow = 0;
  int current = 0;
  const bool whole = vtKdsm_rectFullyVisible(job.window, screenRect(job));
  const auto hide = [&](DrvDmaBuffer *buffer) {
    if (!whole)
      hideCovered(job, buffer->kernelAddress, previousRow, previousBytes / (n * 4), n * 4, ppw);
  };
  uint8_t *out = reinterpret_cast<uint8_t *>(plane);
  for (int i = 0; i < 2; ++i)
    if (!vtKdsm_waitIdle(job.dma, job.dma.image[i]))
      return;
  while (remaining > 0) {
    const uint32_t rows = std::min(c, remaining), bytes = rows * n * 4;
    DrvDmaBuffer *command = job.dma.command[current];
    if (!vtKdsm_waitIdle(job.dma, command))
      return;
    const uint32_t words[6] = {vtKdsm_packet1(BOARD_REG_READ_MODE),  0,
                               vtKdsm_packet1(BOARD_REG_READ_SIZE),  job.width << 16 | rows,
                               vtKdsm_packet1(BOARD_REG_READ_START), job.x << 16 | (job.y + job.height - remaining)};
    std::memcpy(command->kernelAddress, words, sizeof words);
    if (!vtKdsm_waitIdle(job.dma, job.dma.image[current]) || !vtKdsm_startReadDma(job.dma, current, current, bytes, 24))
      return;
    if (remaining != job.height) {
      DrvDmaBuffer *other = job.dma.image[1 - current];
      if (!vtKdsm_waitIdle(job.dma, other))
        return;
      hide(other);
      if (!EngSecureWrite(job.secured, out, other->kernelAddress, previousBytes))
        return;
      out += previousBytes;
    }
    previousRow = job.height - remaining;
    previousBytes = bytes;
    current = 1 - current;
    remaining -= rows;
  }
  DrvDmaBuffer *last = job.dma.image[1 - current];
  if (vtKdsm_waitIdle(job.dma, last)) {
    hide(last);
    EngSecureWrite(job.secured, out, last->kernelAddress, previousBytes);
  }
  vtKdsm_acquireHardware();
}

// One plane from the surface into the frame buffer by image DMA: buffer
// rows of whole 32-byte blocks (k pixels a word: 4 for the stencil bytes,
// ppw for colour, 1 for depth), of which each transfer sends only the
// rectangle's own words.
void writePlaneDma(const RectJob &job, uint32_t k, uint32_t stride, uintptr_t plane) {
  const uint32_t b = (job.width + 8 * k - 1) / (8 * k) * 32;
  const uint32_t n = (job.width + k - 1) / k; // words a row: k pixels a word
  const uint32_t c = std::max<uint32_t>(1, std::min(kImageBufferBytes / b, job.height));
  uint32_t remaining = job.height, y = job.y;
  int current = 0;
  const uint8_t *source = reinterpret_cast<const uint8_t *>(plane);
  while (remaining > 0) {
    const uint32_t rows = std::min(c, remaining);
    DrvDmaBuffer *buffer = job.dma.image[current];
    if (!vtKdsm_waitIdle(job.dma, buffer))
      return;
    std::memset(buffer->kernelAddress, 0, size_t(rows) * b);
    for (uint32_t r = 0; r < rows; ++r, source += size_t(stride) * 4)
      if (!EngSecureRead(job.secured, source, buffer->kernelAddress + size_t(r) * b, std::min(n * 4, b)))
        return;
    if (!vtKdsm_startImageDma(job.dma, buffer, job.x, y, std::min(n * 4, b), rows, b) ||
        !vtKdsm_waitIdle(job.dma, buffer))
      return;
    y += rows;
    current = 1 - current;
    remaining -= rows;
  }
  vtKdsm_acquireHardware();
}

// The stencil plane through the read-back port, one byte a pixel.
void readStencilPort(const RectJob &job, uintptr_t plane, uint32_t stride) {
  vtKdsm_writeReg(BOARD_REG_READ_MODE, 0);
  vtKdsm_writeReg(BOARD_REG_READ_SIZE, job.width << 16 | job.height);
  vtKdsm_writeReg(BOARD_REG_READ_START, job.x << 16 | job.y);
  if (!vtKdsm_waitReadBack())
    return;
  uint8_t *out = reinterpret_cast<uint8_t *>(plane);
  const bool whole = vtKdsm_rectFullyVisible(job.window, screenRect(job));
  for (uint64_t i = 0, words = uint64_t(stride) * job.height; i < words; ++i) {
    uint32_t word = vtKdsm_readReg(BOARD_REG_READBACK);
    // Four pixels a word, the first in the most significant byte.
    const uint64_t column = i % stride * kStencilPixelsPerWord;
    if (!whole && column < job.width)
      vtKdsm_hideCoveredPixels(job.window, int32_t(job.x + column), int32_t(job.y + i / stride),
                               uint32_t(std::min<uint64_t>(kStencilPixelsPerWord, job.width - column)), &word,
                               kStencilPixelsPerWord);
    if (!EngSecureWrite(job.secured, out + 4 * i, &word, sizeof word))
      return;
  }
}

void aroundRead(bool on, uint32_t &saved) {
  if (on) {
    saved = vtKdsm_readReg(BOARD_REG_LOWER_READBACK_CONTROL);
    vtKdsm_writeReg(BOARD_REG_LOWER_READBACK_CONTROL, saved | kReadBackRect);
  } else {
    vtKdsm_writeReg(BOARD_REG_LOWER_READBACK_CONTROL, saved);
  }
}

} // namespace

void vtKdsm_readRect(KdsmContext *context, const OglCmdRect &record) {
  RectJob job;
  if (!beginRect(context, record, job))
    return;
  const uint32_t W0 = job.drawWord, R0 = job.readWord;
  const uint32_t ppw = colourPixelsPerWord(job.header);
  DsmSurface &h = job.header;
  h.stencilStride = (job.width + kStencilPixelsPerWord - 1) / kStencilPixelsPerWord;
  h.colourStride = (job.width + ppw - 1) / ppw;
  h.depthStride = job.width;
  uint32_t saved = 0;
  if (record.planes & OGL_RECT_PLANE_STENCIL) {
    if (const uintptr_t plane = planeAt(job, h.stencilPlane, h.stencilStride, h.stencilStride)) {
      beforePlane(job);
      aroundRead(true, saved);
      vtKdsm_writeReg(BOARD_REG_DST_MODE, (W0 & 0xFAF0033Fu) | 0x2300000u);
      vtKdsm_writeReg(BOARD_REG_SRC_MODE, 0x2150000u);
      readStencilPort(job, plane, h.stencilStride);
      aroundRead(false, saved);
    }
  }
  const uint32_t colourRead = (R0 & ~kBufferModeField) | (W0 & kBufferModeField);
  const struct {
    uint32_t bit;
    uint32_t *plane;
    bool front;
  } colours[] = {{OGL_RECT_PLANE_BACK, h.backPlane, false}, {OGL_RECT_PLANE_FRONT, h.frontPlane, true}};
  for (const auto &colour : colours) {
    if (!(record.planes & colour.bit))
      continue;
    if (texturePlane(job)) {
      surfaceTexturePlane(job, kSaveToTexture, colour.bit);
      continue;
    }
    if (const uintptr_t plane = planeAt(job, colour.plane, h.colourStride, h.colourStride)) {
      beforePlane(job);
      aroundRead(true, saved);
      const uint32_t read = colour.front ? (colourRead & 0xFFFF4FFFu) | 0x4000u : colourRead;
      vtKdsm_writeReg(BOARD_REG_SRC_MODE, withPixelSize(read, ppw));
      vtKdsm_writeReg(BOARD_REG_DST_MODE, withPixelSize((W0 & 0xFFF0FFFFu) | kColourPlaneTransfer, ppw));
      readPlaneDma(job, ppw, plane);
      aroundRead(false, saved);
    }
  }
  if ((record.planes & OGL_RECT_PLANE_DEPTH) && texturePlane(job)) {
    surfaceTexturePlane(job, kSaveToTexture, OGL_RECT_PLANE_DEPTH);
  } else if (record.planes & OGL_RECT_PLANE_DEPTH) {
    if (const uintptr_t plane = planeAt(job, h.depthPlane, h.depthStride, h.depthStride)) {
      beforePlane(job);
      aroundRead(true, saved);
      vtKdsm_writeReg(BOARD_REG_DST_MODE, (W0 & 0xF8F0033Fu) | kColourPlaneTransfer);
      vtKdsm_writeReg(BOARD_REG_SRC_MODE, kDepthPlaneMode);
      readPlaneDma(job, 1, plane);
      aroundRead(false, saved);
    }
  }
  h.callerFlags |= 2u;
  // The strides and the read flag go back into the client's header.
  // (The client's record may sit at any address: fields by their offsets.)
  EngSecureWrite(job.secured, reinterpret_cast<void *>(job.surface + offsetof(DsmSurface, stencilStride)),
                 &h.stencilStride, 3 * sizeof(uint32_t));
  EngSecureWrite(job.secured, reinterpret_cast<void *>(job.surface + offsetof(DsmSurface, callerFlags)),
                 &h.callerFlags, sizeof h.callerFlags);
  vtKdsm_fifoDone();
  vtKdsm_release(job.secured);
}

void vtKdsm_writeRect(KdsmContext *context, const OglCmdRect &record) {
  RectJob job;
  if (record.planes == 0 || !beginRect(context, record, job))
    return;
  const uint32_t W0 = job.drawWord, R0 = job.readWord;
  const uint32_t ppw = colourPixelsPerWord(job.header);
  const DsmSurface &h = job.header;
  const uint32_t stencilWords = (job.width + kStencilPixelsPerWord - 1) / kStencilPixelsPerWord;
  if (record.planes & OGL_RECT_PLANE_STENCIL) {
    if (const uintptr_t plane = planeAt(job, h.stencilPlane, h.stencilStride, stencilWords)) {
      beforePlane(job);
      vtKdsm_writeReg(BOARD_REG_DST_MODE, (W0 & 0xFAD5073Fu) | 0x2150400u);
      vtKdsm_writeReg(BOARD_REG_SRC_MODE, R0);
      writePlaneDma(job, kStencilPixelsPerWord, h.stencilStride, plane);
    }
  }
  const struct {
    uint32_t bit;
    uint32_t *plane;
    bool front;
  } colours[] = {{OGL_RECT_PLANE_BACK, h.backPlane, false}, {OGL_RECT_PLANE_FRONT, h.frontPlane, true}};
  for (const auto &colour : colours) {
    if (!(record.planes & colour.bit))
      continue;
    if (texturePlane(job)) {
      surfaceTexturePlane(job, kRestoreFromTexture, colour.bit);
      continue;
    }
    const uintptr_t plane = planeAt(job, colour.plane, h.colourStride, (job.width + ppw - 1) / ppw);
    if (!plane)
      continue;
    uint32_t W = withPixelSize(W0, ppw);
    if (colour.front)
      W = (W & 0xFFFF4FFFu) | 0x4000u;
    beforePlane(job);
    vtKdsm_writeReg(BOARD_REG_DST_MODE, W);
    vtKdsm_writeReg(BOARD_REG_SRC_MODE, withPixelSize(R0, ppw));
    writePlaneDma(job, ppw, h.colourStride, plane);
  }
  if ((record.planes & OGL_RECT_PLANE_DEPTH) && texturePlane(job)) {
    surfaceTexturePlane(job, kRestoreFromTexture, OGL_RECT_PLANE_DEPTH);
  } else if (record.planes & OGL_RECT_PLANE_DEPTH) {
    if (const uintptr_t plane = planeAt(job, h.depthPlane, h.depthStride, job.width)) {
      beforePlane(job);
      vtKdsm_writeReg(BOARD_REG_DST_MODE, (W0 & 0xF8D4033Fu) | kDepthPlaneMode);
      vtKdsm_writeReg(BOARD_REG_SRC_MODE, R0);
      writePlaneDma(job, 1, h.depthStride, plane);
    }
  }
  vtKdsm_fifoDone();
  vtKdsm_release(job.secured);
}

void vtKdsm_readFramebuffer(KdsmContext *context, const OglCmdReadFramebuffer &record) {
  RectJob job{};
  if (!placeRect(context, record.x, record.y, record.width, record.height, job))
    return;
  // No more words than the clamped rectangle holds.
  const uint64_t count = std::min<uint64_t>(record.wordCount, uint64_t(job.width) * job.height);
  HANDLE secured = vtKdsm_secureRange(record.destination, count * 4, ENG_SECURE_WRITE);
  if (!secured)
    return;
  if (vtKdsm_acquireHardware()) {
    vtKdsm_writeReg(BOARD_REG_READ_MODE, 0);
    vtKdsm_writeReg(BOARD_REG_READ_SIZE, job.width << 16 | job.height);
    vtKdsm_writeReg(BOARD_REG_READ_START, job.x << 16 | job.y);
    const KdsmWindow *const visible = vtKdsm_contextWindowRecord(context);
    const bool whole = vtKdsm_rectFullyVisible(visible, screenRect(job));
    if (vtKdsm_waitReadBack())
      for (uint64_t i = 0; i < count; ++i) {
        uint32_t word = vtKdsm_readReg(BOARD_REG_READBACK);
        if (!whole)
          vtKdsm_hideCoveredPixels(visible, int32_t(job.x + i % job.width), int32_t(job.y + i / job.width), 1, &word,
                                   1);
        if (!EngSecureWrite(secured, reinterpret_cast<void *>(record.destination + 4 * i), &word, sizeof word))
          break;
      }
    vtKdsm_fifoDone();
  }
  vtKdsm_release(secured);
}
