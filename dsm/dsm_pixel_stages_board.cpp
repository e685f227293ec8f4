// The pixel stages the board carries out from packets: bitmaps as 1-bit
// rows, depth images as geometry-processor points, and frame-buffer copies;
// and the stage forms of the kernel module's pixel drawing.
#include "dsm_access_modes.h"
#include "dsm_command_stream.h"
#include "dsm_current.h"
#include "image_layout.h"
#include "dsm_kernel_channel.h"
#include "dsm_pixel_ops.h"
#include "dsm_pixel_stages.h"
#include "pixel_engine.h"
#include "dsm_raster_texel.h"
#include "dsm_selection_flags.h"
#include "dsm_vertex_formats.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

OglContext *currentGl() {
  GlobContextRecord *record = vtCorvanDSM_currentRecord();
  return record ? record->oglContext : nullptr;
}

// Up to four bytes of a bitmap row as one data word, memory byte 0 in bits
// 24-31; bytes at or past available are not read (they count as 0).
uint32_t rowWord(const uint8_t *row, int32_t firstByte, int32_t available) {
  uint32_t word = 0;
  for (int32_t k = 0; k < 4; ++k)
    if (firstByte + k < available) word |= uint32_t(row[firstByte + k]) << (24 - 8 * k);
  return word;
}

// The first n pixels (bits from the most significant) of a word.
uint32_t firstPixels(uint32_t word, int32_t n) { return n >= 32 ? word : n <= 0 ? 0 : word & ~(0xFFFFFFFFu >> n); }

uint32_t position(int32_t x, int32_t y) { return uint32_t(y) << 16 | (uint32_t(x) & 0xFFFF); }

void data(DsmPrivateContext *c, uint32_t word) { vtCorvanDSM_writeRegister(c, DSM_REG_BITMAP_DATA, word); }

constexpr double kBitmapGrid = 256.0; // steps of a pixel the corner is taken on

} // namespace

int32_t vtCorvanDSM_bitmapCorner(float raster, float origin) {
  return vtPixels_clampedPixel(std::floor(std::round((double(raster) - double(origin)) * kBitmapGrid) / kBitmapGrid));
}

void vtCorvanDSM_writeBitmapSpan(DsmPrivateContext *c, uint32_t *bits, int32_t count, int32_t rows, int32_t x,
                                 int32_t y) {
  if (count <= 0 || rows <= 0) return;
  const int32_t words = (count + 31) / 32;
  if (count % 32) {
    // Memory byte 0 holds the first pixels: mask the bytes as they lie.
    uint8_t *last = reinterpret_cast<uint8_t *>(&bits[words - 1]);
    int32_t keep = count % 32;
    for (int k = 0; k < 4; ++k, keep -= 8) last[k] &= keep >= 8 ? 0xFF : keep <= 0 ? 0 : uint8_t(0xFF << (8 - keep));
  }
  for (int32_t i = 0; i < rows; ++i) {
    vtCorvanDSM_writeRegister(c, DSM_REG_BITMAP_POSITION, position(x, y + i));
    for (int32_t k = 0; k < words; ++k) {
      const uint8_t *b = reinterpret_cast<const uint8_t *>(&bits[k]);
      data(c, rowWord(b, 0, 4));
    }
  }
  vtCorvanDSM_padCommandStream(c);
}

int vtCorvanDSM_fastBitmap(DsmPixelBuffer *source, DsmPixelBuffer *) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  OglContext *gl = currentGl();
  if (!c || !gl || !source->data) return 1;
  const OglPixelStoreModes &unpack = gl->pixelStore.unpack;
  // Positions round down, so a bitmap left of or below the window keeps its
  // pixels where they belong.
  int32_t X = vtCorvanDSM_bitmapCorner(gl->current.currentRasterPosition[0], std::bit_cast<float>(source->xOrigin));
  int32_t Y = vtCorvanDSM_bitmapCorner(gl->current.currentRasterPosition[1], std::bit_cast<float>(source->yOrigin));

  // One bit a pixel.
  const int32_t stride =
      int32_t(vtPixels_rowBytes(uint64_t(vtPixels_rowPixels(unpack.rowLength, source->width)), 1, true, unpack.alignment));
  int32_t w = source->width, h = source->height;
  if (X + w > c->windowWidth) w = c->windowWidth - X;
  if (Y + h > c->windowHeight) h = c->windowHeight - Y;

  const uint8_t *start = static_cast<const uint8_t *>(source->data) + ptrdiff_t(stride) * unpack.skipRows;
  if (Y < 0) {
    h += Y;
    start += ptrdiff_t(stride) * -Y;
    Y = 0;
  }
  int32_t u = unpack.skipPixels % 32;
  start += 4 * (unpack.skipPixels / 32);
  if (X < 0) {
    w += X;
    start += 4 * (-X / 32);
    u += -X % 32;
    if (u >= 32) {
      u -= 32;
      start += 4;
    }
    X = 0;
  }
  if (h <= 0 || w <= 0) return 1;

  // Bytes of a row the visible pixels reach: nothing past them is read.
  const int32_t available = (u + w + 7) / 8;
  for (int32_t row = 0; row < h; ++row, start += stride) {
    const int32_t y = Y + row;
    vtCorvanDSM_writeRegister(c, DSM_REG_BITMAP_POSITION, position(X, y));
    int32_t remaining = w, byte = 0;
    if (u) {
      data(c, firstPixels(rowWord(start, 0, available), u + w) << u);
      vtCorvanDSM_writeRegister(c, DSM_REG_BITMAP_POSITION, position(X + 32 - u, y));
      remaining -= 32 - u;
      byte = 4;
    }
    for (; remaining >= 32; remaining -= 32, byte += 4) data(c, rowWord(start, byte, available));
    if (remaining > 0) data(c, firstPixels(rowWord(start, byte, available), remaining));
  }
  vtCorvanDSM_padCommandStream(c);
  return 1;
}

int vtCorvanDSM_drawDepth(DsmPixelBuffer *source, DsmPixelBuffer *) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  OglContext *gl = currentGl();
  if (!c || !gl) return 1;
  int64_t X = vtCorvanDSM_rasterPixel(gl->current.currentRasterPosition[0]);
  int64_t Y = vtCorvanDSM_rasterPixel(gl->current.currentRasterPosition[1]);
  // A zoomed image comes from the zoom stage lowest row and column first,
  // cut to the window: zoomed rightwards or upwards it starts at the raster
  // pixel (or the window's edge), leftwards or downwards it ends just left
  // of or below it (or at the window's edge).
  if (gl->pixelMode.pixelZoomActive) {
    X = gl->pixelMode.zoomX < 0.0f ? std::min<int64_t>(X, c->windowWidth) - source->width : std::max<int64_t>(X, 0);
    Y = gl->pixelMode.zoomY < 0.0f ? std::min<int64_t>(Y, c->windowHeight) - source->height : std::max<int64_t>(Y, 0);
  }
  const int64_t x0 = X + c->windowX;
  const int64_t y0 = int64_t(c->windowY) + c->windowHeight - Y - 1; // the board counts rows downward
  // Only the part on the window is sent: the board's 16-bit coordinates
  // would wrap a point far outside onto it.
  const int64_t firstColumn = std::clamp<int64_t>(c->windowX - x0, 0, source->width);
  const int64_t endColumn = std::clamp<int64_t>(int64_t(c->windowX) + c->windowWidth - x0, firstColumn, source->width);
  const int64_t firstRow = std::clamp<int64_t>(y0 - (int64_t(c->windowY) + c->windowHeight - 1), 0, source->height);
  const int64_t endRow = std::clamp<int64_t>(y0 - c->windowY + 1, firstRow, source->height);

  if (c->loadedFormat != DSM_DEPTH_POINT_FORMAT) vtCorvanDSM_programVertexFormat(c, DSM_DEPTH_POINT_FORMAT);
  const uint32_t code = vtCorvanDSM_fbPixelCode(c);
  if (code <= 2) {
    static const uint32_t kIndexShift[3] = {22, 18, 14};
    vtCorvanDSM_writeRegister(c, DSM_REG_POINT_INDEX, uint32_t(c->pixelRasterIndex) << kIndexShift[code]);
  } else if (code != 3 && code != 6) {
    // With texturing the points take the raster colour through the texture
    // environment with the raster texel (the board does not texture them).
    float colour[4];
    for (int k = 0; k < 4; ++k) colour[k] = gl->current.currentRasterColor[k] * kDsmByteLevels[k];
    vtCorvanDSM_textureRasterColour(c, gl, colour);
    uint32_t rgba[4];
    for (int k = 0; k < 4; ++k) rgba[k] = std::bit_cast<uint32_t>(colour[k] / kDsmByteLevels[k]);
    vtCorvanDSM_writePacket(c, DSM_REG_POINT_COLOR, rgba, 4);
    vtCorvanDSM_padCommandStream(c);
  }
  if (c->remf & REMF_FOG) {
    DiPublicContext *di = vtCorvanDSM_currentDi();
    const float fog = di && di->contextServices.rasterPosFogValue ? di->contextServices.rasterPosFogValue() : 0.0f;
    vtCorvanDSM_writeRegisterFloat(c, DSM_REG_POINT_FOG, fog);
  }

  const uint32_t base = c->dataAddress;
  const uint8_t *row = static_cast<const uint8_t *>(source->data) + firstRow * source->rowBytes;
  uint32_t words[31];
  const int32_t width = int32_t(endColumn - firstColumn);
  for (int64_t r = firstRow; r < endRow && width > 0; ++r, row += source->rowBytes) {
    const uint32_t *depth = reinterpret_cast<const uint32_t *>(row) + firstColumn;
    const int64_t y = y0 - r;
    auto point = [&](uint32_t *out, int32_t i) {
      out[0] = uint32_t(x0 + firstColumn + i) << 16;
      out[1] = depth[i] >> 2;
      out[2] = DSM_DEPTH_POINT_TAG;
    };
    if (width < 5) {
      uint32_t n = 0;
      words[n++] = uint32_t(y) << 16;
      for (int32_t i = 0; i < width; ++i, n += 3) point(&words[n], i);
      if (width & 1) words[n++] = 0;
      vtCorvanDSM_writePacket(c, base, words, n);
      continue;
    }
    words[0] = uint32_t(y) << 16;
    for (int32_t i = 0; i < 4; ++i) point(&words[1 + 3 * i], i);
    vtCorvanDSM_writePacket(c, base, words, 13);
    int32_t i = 4;
    for (; width - i >= 5; i += 5) {
      for (int32_t k = 0; k < 5; ++k) point(&words[3 * k], i + k);
      vtCorvanDSM_writePacket(c, base + 4, words, 15);
    }
    for (; i < width; ++i) {
      point(words, i);
      vtCorvanDSM_writePacket(c, base + 4, words, 3);
    }
  }
  vtCorvanDSM_padCommandStream(c);
  return 1;
}

int vtCorvanDSM_copyBLT(DsmPixelBuffer *source, DsmPixelBuffer *) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  OglContext *gl = currentGl();
  if (!c || !gl) return 1;
  vtCorvanDSM_setAccessMode(c, 3);
  const uint32_t setUp[5] = {uint32_t(vtCorvanDSM_rasterPixel(gl->current.currentRasterPosition[0])),
                             uint32_t(vtCorvanDSM_rasterPixel(gl->current.currentRasterPosition[1])),
                             uint32_t(source->width), uint32_t(source->height), uint32_t(source->sourceX)};
  vtCorvanDSM_writePacket(c, DSM_REG_COPY_SET_UP, setUp, 5);
  vtCorvanDSM_writeRegister(c, DSM_REG_COPY_CONTROL, DSM_COPY_CONTROL_WORD);
  vtCorvanDSM_writeRegister(c, DSM_REG_COPY_SOURCE_Y, uint32_t(source->sourceY));
  vtCorvanDSM_padCommandStream(c);
  return 1;
}

int vtDSM_drawPixelRasterizerStage(DsmPixelBuffer *source, DsmPixelBuffer *destination) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  return c ? vtDSM_drawPixelRasterizer(c, source, destination) : 0;
}

int vtCorvanDSM_fastDrawPixelsRGBAStage(DsmPixelBuffer *source, DsmPixelBuffer *destination) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  return c ? vtCorvanDSM_fastDrawPixelsRGBA(c, source, destination) : 0;
}

int vtCorvanDSM_fastDrawPixelsRGBStage(DsmPixelBuffer *source, DsmPixelBuffer *destination) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  return c ? vtCorvanDSM_fastDrawPixelsRGB(c, source, destination) : 0;
}
