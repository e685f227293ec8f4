// OGLCMD_DRAW_PIXELS_RGBA and OGLCMD_DRAW_PIXELS_RGB: an unzoomed image of
// 4-byte or 3-byte pixels at the raster position, written into the frame
// buffer by image DMA from the board service's first command buffer, one
// word a pixel.
//
// The image is clipped to the caller's window from the kernel's window
// geometry and to the screen. The raster position counts rows up from the
// window's bottom, the board's rows run down the screen: each transfer's
// rows are laid into the buffer from the top one down.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "image_layout.h"
#include "kdsm_pixels.h"
#include "ogl_context.h"

namespace {

constexpr uint32_t kBufferWords = 16384; // what the image writer fills of the first command buffer

int64_t pixelOf(float r) { return vtPixels_clampedPixel(std::ceil(double(r) + 0.5) - 1); }

bool power2Alignment(int32_t a) { return a == 1 || a == 2 || a == 4 || a == 8; }

} // namespace

uint32_t vtKdsm_clipDrawImage(const KdsmDrawImageInput &in, uint32_t bpp, KdsmDrawClip &clip) {
  clip = KdsmDrawClip{};
  const OglPixelStoreWire &u = in.unpack;
  // A raster position that is not a number draws nothing; one far outside
  // the window, only what of the image reaches it.
  if (std::isnan(in.rasterX) || std::isnan(in.rasterY) || u.rowLength < 0 || u.skipRows < 0 || u.skipPixels < 0 ||
      !power2Alignment(u.alignment) || in.source.width < 0 || in.source.height < 0)
    return 1;
  int64_t x = pixelOf(in.rasterX), y = pixelOf(in.rasterY);
  const uint64_t rowBytes =
      vtPixels_rowBytes(uint64_t(vtPixels_rowPixels(u.rowLength, in.source.width)), bpp, false, u.alignment);
  if (rowBytes > 0xFFFFFFFFull)
    return 1;
  const int64_t pitch = int64_t(rowBytes);
  int64_t start = int64_t(u.skipRows) * pitch;
  int64_t w = in.source.width, h = in.source.height;
  if (x + w > in.windowWidth)
    w = in.windowWidth - x;
  if (y + h > in.windowHeight)
    h = in.windowHeight - y;
  if (y < 0) {
    h += y;
    start -= y * pitch;
    y = 0;
  }
  if (x < 0) {
    w += x;
    start -= x * int64_t(bpp);
    x = 0;
  }
  start += int64_t(u.skipPixels) * bpp;
  if (w <= 0 || h <= 0)
    return 1;
  clip = KdsmDrawClip{int32_t(x), int32_t(y), int32_t(w), int32_t(h), uint32_t(pitch), 0,
                      reinterpret_cast<uintptr_t>(in.source.data) + uintptr_t(start)};
  return 0;
}

namespace {

// The source record, the raster position and the unpack modes, copied from
// the client's records.
bool readDrawInput(const KdsmContext *context, const OglCmdDrawPixels &record, KdsmDrawImageInput &in) {
  bool ok = false;
  HANDLE source = vtKdsm_secureRange(record.source, sizeof(DsmPixelBuffer), ENG_SECURE_READ);
  HANDLE destination = vtKdsm_secureRange(record.destination, sizeof(DsmPixelBuffer), ENG_SECURE_READ);
  const uintptr_t ogl = context->oglContext;
  const uintptr_t rasterAt = ogl + offsetof(OglContext, current.currentRasterPosition);
  const uintptr_t unpackAt = ogl + offsetof(OglContext, pixelStore.unpack);
  HANDLE raster = ogl ? vtKdsm_secureRange(rasterAt, 2 * sizeof(float), ENG_SECURE_READ) : nullptr;
  HANDLE unpack = ogl ? vtKdsm_secureRange(unpackAt, sizeof(OglPixelStoreWire), ENG_SECURE_READ) : nullptr;
  if (source && destination && raster && unpack) {
    float position[2];
    ok = EngSecureRead(source, reinterpret_cast<const void *>(record.source), &in.source, sizeof in.source) &&
         EngSecureRead(raster, reinterpret_cast<const void *>(rasterAt), position, sizeof position) &&
         EngSecureRead(unpack, reinterpret_cast<const void *>(unpackAt), &in.unpack, sizeof in.unpack);
    in.rasterX = position[0];
    in.rasterY = position[1];
  }
  vtKdsm_release(unpack);
  vtKdsm_release(raster);
  vtKdsm_release(destination);
  vtKdsm_release(source);
  return ok;
}

} // namespace

void vtKdsm_drawImage(KdsmContext *context, const OglCmdDrawPixels &record, uint32_t bpp) {
  KdsmRect window;
  KdsmDrawImageInput in{};
  if (!vtKdsm_windowRect(context, window) || !readDrawInput(context, record, in))
    return;
  in.windowWidth = int32_t(std::clamp<int64_t>(int64_t(window.right) - window.left, 0, KDSM_PLANE_PIXELS));
  in.windowHeight = int32_t(std::clamp<int64_t>(int64_t(window.bottom) - window.top, 0, KDSM_PLANE_PIXELS));
  KdsmDrawClip clip;
  if (vtKdsm_clipDrawImage(in, bpp, clip) != 0)
    return;
  // On the screen: columns and rows off it are skipped like those off the window.
  const KdsmRect screen = vtKdsm_screenBounds();
  int64_t sx = int64_t(window.left) + clip.x, w = clip.width, h = clip.height, first = 0;
  uintptr_t start = clip.start;
  if (sx < screen.left) {
    w -= screen.left - sx;
    start += uintptr_t((screen.left - sx) * int64_t(bpp));
    sx = screen.left;
  }
  w = std::min<int64_t>(w, int64_t(screen.right) - sx);
  // Window row y + i is screen row bottom - 1 - y - i.
  const int64_t bottomRow = int64_t(window.bottom) - 1 - clip.y;
  if (bottomRow >= screen.bottom)
    first = bottomRow - (screen.bottom - 1);
  h = std::min<int64_t>(h, bottomRow - screen.top + 1);
  if (w <= 0 || h <= first)
    return;

  KdsmDmaSet dma;
  if (!vtKdsm_dmaSet(dma))
    return;
  const uint64_t span = uint64_t(h - 1) * clip.pitch + uint64_t(w) * bpp;
  HANDLE secured = vtKdsm_secureRange(start, span, ENG_SECURE_READ);
  if (!secured)
    return;
  const auto *rows = static_cast<const uint8_t *>(EngSecurePointer(secured, reinterpret_cast<void *>(start), ULONG(span),
                                                                    ENG_SECURE_READ));
  const bool odd = (w & 1) != 0;
  const uint32_t rowWords = uint32_t(w) + (odd ? 1 : 0);
  uint32_t reserve = bpp == 4 ? clip.pitch : clip.pitch / 3 * 4;
  if (reserve % 8)
    reserve += 4;
  // Rows a transfer takes: up to the row after which the words used and the
  // reserve no longer fit the buffer, and never more than the buffer holds.
  uint32_t batch = reserve <= kBufferWords ? (kBufferWords - reserve) / rowWords + 1 : 1;
  batch = std::min(batch, kBufferWords / rowWords);
  uint32_t savedMin = 0, savedMax = 0;
  if (rows && vtKdsm_acquireHardware()) {
    if (odd) {
      // The padding word of each row falls outside the scissor.
      savedMin = vtKdsm_readReg(BOARD_REG_SCREEN_MIN);
      savedMax = vtKdsm_readReg(BOARD_REG_SCREEN_MAX);
      vtKdsm_writeReg(BOARD_REG_SCREEN_MIN, 0);
      vtKdsm_writeReg(BOARD_REG_SCREEN_MAX, uint32_t(sx + w) << 16 | kdsmMode().screenHeight);
    }
    for (int64_t i = first; i < h;) {
      const uint32_t n = uint32_t(std::min<int64_t>(batch, h - i));
      if (!vtKdsm_waitIdle(dma, dma.command[0]))
        break;
      auto *fill = reinterpret_cast<uint32_t *>(dma.command[0]->kernelAddress);
      for (uint32_t k = 0; k < n; ++k) {
        // The transfer's top row first: source row i + n - 1 - k.
        const uint8_t *p = rows + size_t(i + n - 1 - k) * clip.pitch;
        uint32_t *out = fill + size_t(k) * rowWords;
        for (int64_t j = 0; j < w; ++j, p += bpp)
          out[j] = bpp == 4 ? vtKdsm_imageWord4(p) : vtKdsm_imageWord3(p);
        if (odd)
          out[w] = 0;
      }
      const uint32_t top = uint32_t(bottomRow - (i + n - 1));
      if (!vtKdsm_startImageDma(dma, dma.command[0], uint32_t(sx), top, rowWords * 4, n, rowWords * 4) ||
          !vtKdsm_acquireHardware())
        break;
      i += n;
    }
    if (odd) {
      vtKdsm_writeReg(BOARD_REG_SCREEN_MIN, savedMin);
      vtKdsm_writeReg(BOARD_REG_SCREEN_MAX, savedMax);
    }
    vtKdsm_fifoDone();
  }
  vtKdsm_release(secured);
}
