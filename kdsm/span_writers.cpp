// The span writers of the software draw-pixels pass: stencil spans through
// the pixel-port aperture (four 8-bit values a word, a partial last word
// under the write mask) and bitmap spans through the bitmap engine's data
// port. The aperture and the register window are the module's own.
#include <cmath>

#include "board/io.h"
#include "kdsm_pixels.h"

namespace {

constexpr uint32_t kPortRowBytes = 8192;   // a row of the pixel port: 2048 four-byte pixels
constexpr uint32_t kPortBytes = 0x1000000; // the pixel-port aperture
constexpr uint32_t kStencilWordBytes = 16; // four pixels of the port a stencil word covers
constexpr uint32_t kFullMask = 0xFFFFFFFFu;

uint32_t byteSwap(uint32_t v) { return __builtin_bswap32(v); }

} // namespace

void vtKdsm_writeStencilSpan(const uint32_t *words, int32_t count, int32_t rows, float x, float y) {
  if (count < 1 || rows < 1 || !std::isfinite(x) || !std::isfinite(y))
    return;
  uint8_t *const port = kdsmModule()->ranges[0].mappedAddress;
  const int64_t px = vtPixels_clampedPixel(std::ceil(double(x) + 0.5)),
                py = vtPixels_clampedPixel(std::ceil(double(y) + 0.5));
  const int64_t offset = 4 * px + kPortRowBytes * py - (kPortRowBytes + 4);
  const uint32_t full = uint32_t(count) / 4, rest = uint32_t(count) % 4;
  const uint64_t rowSpan = uint64_t(full + (rest ? 1 : 0) - 1) * kStencilWordBytes + 4;
  if (!port || offset < 0 || !vtKdsm_acquireHardware())
    return;
  for (int32_t r = 0; r < rows; ++r) {
    const uint64_t a = uint64_t(offset) + uint64_t(r) * kPortRowBytes;
    // Every store stays inside the aperture.
    if (a + rowSpan > kPortBytes)
      break;
    for (uint32_t k = 0; k < full; ++k)
      WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG *>(port + a + k * kStencilWordBytes), words[k]);
    if (rest) {
      vtKdsm_writeReg(BOARD_REG_HOST_BITMASK, kFullMask << (32 - rest));
      WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG *>(port + a + full * kStencilWordBytes), words[full]);
      vtKdsm_writeReg(BOARD_REG_HOST_BITMASK, kFullMask);
    }
  }
  vtKdsm_fifoDone();
}

void vtKdsm_writeBitmapSpan(uint32_t *words, int32_t count, int32_t rows, int32_t x, int32_t y) {
  if (count <= 0 || rows <= 0)
    return;
  const uint32_t full = uint32_t(count) / 32, rest = uint32_t(count) % 32;
  // The bits beyond the span are cleared in the source word.
  if (rest)
    words[full] = byteSwap(byteSwap(words[full]) & (kFullMask << (32 - rest)));
  const uint32_t groups = full + (rest ? 1 : 0);
  if (!vtKdsm_acquireHardware())
    return;
  for (int32_t i = 0; i < rows; ++i) {
    vtKdsm_writeReg(BOARD_REG_HOST_ROW_START, uint32_t(y + i) << 16 | (uint32_t(x) & 0xFFFFu));
    for (uint32_t k = 0; k < groups; ++k)
      vtKdsm_writeReg(BOARD_REG_HOST_DATA, byteSwap(words[k]));
  }
  vtKdsm_fifoDone();
}
