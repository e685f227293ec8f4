// OGLCMD_DRAW_PIXELS: the kernel's software draw-pixels pass. For every
// source pixel it unpacks the pixel through the pixel engine built into the
// module, applies the pixel transfer (or depth scale and bias), finishes the
// colour, and replicates it over the block of destination pixels its zoom
// gives it, one clip rectangle of the window at a time.
//
// What the pass trusts: the clip rectangles are the window's own from the
// kernel's window record; the raster position and the zooms are checked
// before any becomes an integer; frame-buffer output goes to the module's
// own pixel-port aperture at the window pixel's address, and any other
// output only into client rows secured for the store. Stencil and bitmap
// runs are built in kernel memory and handed to the span writers.
//
// Texturing (on a board that does not texture the pixels itself) and fog of
// colour-index drawing are worked out once at the raster position and
// applied to each source pixel's finished colour (pixel_fragment.cpp).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "board/io.h"
#include "depth_steps.h"
#include "dsm_selection_flags.h"
#include "image_layout.h"
#include "kdsm_pixels.h"
#include "ogl_context.h"
#include "pixel_env.h"
#include "pixel_fragment.h"
#include "ogl_colour_index.h"

namespace {

constexpr double kCoordinateLimit = 65536.0; // beyond the board's 16-bit coordinates
// A zoomed interval's bounds are taken within this of the window's corner:
// a bound beyond it moves no pixel centre inside the window (at most 2048
// pixels a side) into or out of the interval.
constexpr double kIntervalReach = kCoordinateLimit / 2;
constexpr uint32_t kApertureBytes = 0x1000000;
constexpr uint32_t kPortRowBytes = 8192;
constexpr uint32_t kFragmentStage = 0x2;
constexpr uint32_t kTransferStage = 0x10;
constexpr uint32_t kZoomStage = 0x4;
constexpr uint32_t kMapBits = 0x30000000;
constexpr uint32_t kRunLimit = KDSM_PLANE_PIXELS; // pixels of one run
constexpr uint32_t kPathUnpack = 0x20;
constexpr float kFullLevel = 255.0f; // a channel's largest level in a board colour word

int32_t toPixel(double v) { return int32_t(v); }

} // namespace

bool vtKdsm_pixelInterval(double lo, double hi, KdsmPixelRun &run) {
  if (!std::isfinite(lo) || !std::isfinite(hi) || std::fabs(lo) > kCoordinateLimit || std::fabs(hi) > kCoordinateLimit)
    return false;
  const double a = std::min(lo, hi), b = std::max(lo, hi);
  const double first = std::ceil(a + 0.5) - 1, last = std::ceil(b + 0.5) - 2;
  if (last < first)
    return false;
  // Going down the run starts at its high end.
  run = hi >= lo ? KdsmPixelRun{toPixel(first), toPixel(last)} : KdsmPixelRun{toPixel(last), toPixel(first)};
  return true;
}

bool vtKdsm_clipPixelBlock(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const KdsmRect &rect, int32_t H,
                           KdsmBlock &visible) {
  visible = KdsmBlock{x0, y0, 0, 0};
  if (x0 < rect.left) {
    if (x1 < rect.left)
      return false;
    visible.x = rect.left;
  }
  if (x1 >= rect.right) {
    if (x0 >= rect.right)
      return false;
    x1 = rect.right - 1;
  }
  const int32_t ylow = H - rect.bottom, yhigh = H - rect.top - 1;
  if (y0 < ylow) {
    if (y1 < ylow)
      return false;
    visible.y = ylow;
  }
  if (y1 > yhigh) {
    if (y0 > yhigh)
      return false;
    y1 = yhigh;
  }
  visible.count = x1 - visible.x + 1;
  visible.rows = y1 - visible.y + 1;
  return true;
}

namespace {

// Kernel copies of what the pass reads of the client's records.
struct PassInput {
  DsmPixelBuffer source, destination;
  uint32_t pathFlags, remf, rmmf, bfdFront;
  uint32_t stencilMax;
  float colourMax[4];
  float raster[3];
  float rasterColour[4];
  float rasterIndex;
  OglPixelModeAttrib transfer;
  OglPixelStoreModes unpack;
  OglPixelMap maps[OGL_PIXEL_MAPS];
};

bool readClientBytes(uintptr_t address, void *out, uint32_t bytes) {
  HANDLE h = vtKdsm_secureRange(address, bytes, ENG_SECURE_READ);
  const bool ok = h && EngSecureRead(h, reinterpret_cast<const void *>(address), out, bytes);
  vtKdsm_release(h);
  return ok;
}
template <typename T> bool readClient(uintptr_t address, T *out) { return readClientBytes(address, out, sizeof(T)); }

bool readOgl(uintptr_t ogl, PassInput &in) {
  float position[4];
  return ogl && readClient(ogl + offsetof(OglContext, current.currentRasterPosition), &position) &&
         readClient(ogl + offsetof(OglContext, current.currentRasterColor), &in.rasterColour) &&
         readClient(ogl + offsetof(OglContext, current.currentRasterIndex), &in.rasterIndex) &&
         readClient(ogl + offsetof(OglContext, pixelMode), &in.transfer) &&
         readClient(ogl + offsetof(OglContext, pixelStore.unpack), &in.unpack) &&
         readClient(ogl + offsetof(OglContext, pixelMaps), &in.maps) &&
         (std::memcpy(in.raster, position, sizeof in.raster), true);
}

// The maps' tables, copied into pool memory that the pixel engine reads. A
// map no client driver could have (no entries, too many, an index map whose
// size is not a power of two, a table that cannot be read) becomes one entry
// of 0, so that a lookup never leaves its table.
struct MapTables {
  void *tables[OGL_PIXEL_MAPS] = {};
  ~MapTables() {
    for (void *t : tables)
      EngFreeMem(t);
  }
};
bool copyMaps(OglPixelMap *maps, MapTables &copies) {
  for (int m = 0; m < OGL_PIXEL_MAPS; ++m) {
    uint32_t size = maps[m].size;
    const bool indexMap = m <= DSM_MAP_I_TO_A;
    bool valid = size != 0 && size <= KDSM_MAP_LIMIT && !(indexMap && (size & (size - 1)));
    copies.tables[m] = EngAllocMem(FL_ZERO_MEMORY, valid ? size * 4 : 4, DRV_POOL_TAG);
    if (!copies.tables[m])
      return false;
    valid = valid && readClientBytes(reinterpret_cast<uintptr_t>(maps[m].entries), copies.tables[m], size * 4);
    if (!valid) {
      size = 1;
      std::memset(copies.tables[m], 0, 4);
    }
    maps[m] = OglPixelMap{size, copies.tables[m]};
  }
  return true;
}

// The bytes one source pixel takes, by the GL format and type the client
// driver hands (or a frame-buffer layout code of a copy), 0 for none it
// could hand: only such sources reach the pixel engine, so that a fetch
// never reads past the pixel the source range was secured for.
int32_t sourcePixelBytes(uint32_t format, uint32_t type) {
  static const int32_t kLayoutBytes[DSM_FB_GENERIC] = {4, 2, 4, 2, 1, 2, 1, 1};
  if (format < DSM_FB_GENERIC)
    return kLayoutBytes[format];
  if ((format == GL_COLOR_INDEX || format == GL_STENCIL_INDEX) && type == GL_BITMAP)
    return 1;
  // RGBX: a copy's colour read from a buffer without alpha planes.
  const int32_t components = format == DSM_FORMAT_RGBX ? 4 : vtPixels_formatComponents(format);
  return components * vtPixels_typeBytes(type);
}

// Where the pass's output goes.
struct Output {
  uint8_t *port;         // the module's pixel-port aperture, when the destination lies in it
  uintptr_t data;        // otherwise the client image
  int32_t bpp, rowBytes; // of the client image
  int32_t X0, Y0;        // the window pixel stored at data
  int32_t width, height; // of the client image: no store lands outside it
  bool rgbaWord;         // the stored colour word carries alpha
  bool stencilRun, bitmapRun;
  bool failed;           // a store was refused: none follows
};

// The window depth of a fetched depth pixel. A copy's source holds
// depth-plane words (step k in bits 8-31, which the fetch read as a whole
// unsigned word): step k is depth k / the largest step, so that a copy
// keeps every step. An image's depth is as the client gave it.
double depthOf(const DsmSpanContext &c, const PassInput &in) {
  if (!(in.pathFlags & DSM_PATH_COPY)) return c.attributes[0];
  const uint32_t word = uint32_t(std::llround(std::clamp(c.attributes[0], 0.0, 1.0) * 4294967295.0));
  return double(word >> 8) / double(kDepthPlaneLargestStep);
}

// The stored word of the finished colour.
uint32_t outputWord(const DsmSpanContext &c, const PassInput &in, const Output &out, bool rgba) {
  auto rounded = [](float v) { return v > 0.0f ? uint32_t(std::min(v + 0.5f, 4294967040.0f)) : 0u; };
  if (in.source.format == GL_DEPTH_COMPONENT)
    return uint32_t(std::clamp(c.attributes[0], 0.0, 4294967295.0));
  if (!rgba || in.source.format == GL_STENCIL_INDEX)
    return rounded(c.color[0]);
  // A narrower buffer (3-3-2, 4-4-4) scales the colour to its channel
  // field (colourMax: 0xE0 for three bits). The board takes whole bytes, by
  // the pixel port or by image DMA from the copy's scratch image, keeps
  // their nearest step and blends them at eight bits: the colour goes out on
  // the whole byte's scale (white as 0xFF, not 0xE0).
  uint32_t level[3];
  for (int k = 0; k < 3; ++k) {
    const float field = in.colourMax[k];
    const bool narrow = field > 0.0f && field < kFullLevel;
    level[k] = rounded(narrow ? c.color[k] * (kFullLevel / field) : c.color[k]) & 0xFF;
  }
  const uint32_t r = level[0], g = level[1], b = level[2];
  return (out.rgbaWord ? (rounded(c.color[3]) & 0xFF) << 24 : 0) | r << 16 | g << 8 | b;
}

// The colour after the transfer: clamped and scaled to the channel maxima
// (RGBA), masked to the stencil or index range.
void finishPixelColor(DsmSpanContext &c, const PassInput &in, bool rgba) {
  if (in.source.format == GL_STENCIL_INDEX) {
    // Truncated toward zero, then masked: a negative index (an offset below
    // zero) keeps its low bits, -4 as 12 in four bits, as GL masks it.
    const double index = std::isnan(c.color[0]) ? 0.0 : std::clamp(double(c.color[0]), -2147483648.0, 2147483647.0);
    c.color[0] = float(uint32_t(int32_t(index)) & in.stencilMax);
  } else if (rgba) {
    for (int k = 0; k < 4; ++k)
      c.color[k] = (std::isnan(c.color[k]) ? 0.0f : std::clamp(c.color[k], 0.0f, 1.0f)) * in.colourMax[k];
  } else {
    // The nearest whole index, whose low bits the buffer keeps.
    const uint32_t largest = uint32_t(std::clamp(in.colourMax[0], 0.0f, 4294967040.0f));
    c.color[0] = float(uint32_t(oglNearestIndex(c.color[0])) & largest);
  }
}

void store(Output &out, int32_t x, int32_t y, uint32_t word) {
  if (out.failed)
    return;
  if (out.port) {
    const int64_t offset = int64_t(x) * 4 + int64_t(y) * kPortRowBytes;
    if (offset < 0 || offset + 4 > kApertureBytes) {
      out.failed = true;
      return;
    }
    WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG *>(out.port + offset), word);
    return;
  }
  if (x - out.X0 < 0 || y - out.Y0 < 0 || x - out.X0 >= out.width || y - out.Y0 >= out.height)
    return;
  const int64_t at = int64_t(out.data) + int64_t(x - out.X0) * out.bpp + int64_t(y - out.Y0) * out.rowBytes;
  HANDLE h = at > 0 ? vtKdsm_secureRange(uintptr_t(at), uint32_t(out.bpp), ENG_SECURE_WRITE) : nullptr;
  out.failed = !h || !EngSecureWrite(h, reinterpret_cast<void *>(at), &word, uint32_t(std::min(out.bpp, 4)));
  vtKdsm_release(h);
}

// The visible part of one block: runs through the span writers, else
// pixel by pixel.
void outputBlock(Output &out, const KdsmBlock &b, uint32_t word, uint8_t *run) {
  if (out.stencilRun || out.bitmapRun) {
    const int32_t count = std::min<int32_t>(b.count, kRunLimit);
    std::memset(run, 0, kRunLimit / 8 * 8 + 4);
    for (int32_t k = 0; k < count; ++k) {
      if (out.bitmapRun) {
        if (word & 1u)
          run[k / 8] |= uint8_t(0x80u >> (k % 8));
      } else {
        // Four values a word, the first in its most significant byte.
        run[k / 4 * 4 + (3 - k % 4)] = uint8_t(word);
      }
    }
    if (out.bitmapRun)
      vtKdsm_writeBitmapSpan(reinterpret_cast<uint32_t *>(run), count, b.rows, b.x, b.y);
    else
      vtKdsm_writeStencilSpan(reinterpret_cast<uint32_t *>(run), count, b.rows, float(b.x), float(b.y));
    return;
  }
  for (int32_t y = b.y; y < b.y + b.rows; ++y)
    for (int32_t x = b.x; x < b.x + b.count; ++x)
      store(out, x, y, word);
}

// The window's clip rectangles in window coordinates (rows from the top),
// and its size.
uint32_t windowClipRects(const KdsmContext *context, KdsmRect *rects, uint32_t limit, int32_t &width,
                         int32_t &height) {
  KdsmRect window;
  const KdsmWindow *record = vtKdsm_windowOf(context->window);
  if (!record || !vtKdsm_windowRect(context, window))
    return 0;
  width = window.right - window.left;
  height = window.bottom - window.top;
  uint32_t n = 0;
  for (const KdsmClipChunk *chunk = record->clipList; chunk && n < limit; chunk = chunk->next)
    for (uint32_t i = 0; i < chunk->count && i < KDSM_CLIP_CHUNK_RECTS && n < limit; ++i) {
      const KdsmRect &r = chunk->rects[i];
      rects[n++] = KdsmRect{r.left - window.left, r.top - window.top, r.right - window.left, r.bottom - window.top};
    }
  return n;
}

// The destination pixels of a source pixel's zoomed interval [lo, hi),
// its bounds brought within reach of the window first.
bool zoomedInterval(double lo, double hi, KdsmPixelRun &run) {
  return vtKdsm_pixelInterval(std::clamp(lo, -kIntervalReach, kIntervalReach),
                              std::clamp(hi, -kIntervalReach, kIntervalReach), run);
}

// The source columns (or rows) [first, last] of count whose zoomed
// intervals from raster can reach the window's [0, extent): only those are
// fetched, so a huge zoom costs what the window shows. False when none.
bool sourceSpan(double raster, double zoom, int32_t count, int32_t extent, int32_t &first, int32_t &last) {
  const double a = (-1.0 - raster) / zoom, b = (extent + 1.0 - raster) / zoom;
  const double lo = std::floor(std::min(a, b)) - 1, hi = std::ceil(std::max(a, b)) + 1;
  if (!(hi >= 0 && lo <= count - 1.0))
    return false;
  first = int32_t(std::max(lo, 0.0));
  last = int32_t(std::min(hi, count - 1.0));
  return true;
}

// The pass over the source, one clip rectangle at a time.
void rasterize(const KdsmContext *context, PassInput &in, Output &out, KdsmPixelFragment &fragment) {
  const double rx = vtCorvanDSM_rasterGrid(in.raster[0]), ry = vtCorvanDSM_rasterGrid(in.raster[1]);
  const double zx = in.transfer.zoomX, zy = in.transfer.zoomY;
  if (!std::isfinite(zx) || !std::isfinite(zy) || zx == 0.0 || zy == 0.0 || !std::isfinite(rx) || !std::isfinite(ry) ||
      in.source.width <= 0 || in.source.height <= 0)
    return;
  const bool rgba = (in.rmmf & RMMF_COLOR_RGBA) != 0;
  const bool indexIntoRgba = rgba && in.source.format == GL_COLOR_INDEX;
  const bool transfer = (in.pathFlags & kTransferStage) || indexIntoRgba;
  const bool maps = (in.pathFlags & kMapBits) || indexIntoRgba;

  const int32_t pixelBytes = sourcePixelBytes(in.source.format, in.source.type);
  const OglPixelStoreModes &u = in.unpack;
  if (pixelBytes == 0 || u.rowLength < 0 || u.skipRows < 0 || u.skipPixels < 0 ||
      !(u.alignment == 1 || u.alignment == 2 || u.alignment == 4 || u.alignment == 8))
    return;
  // The whole image with its skips stays far inside the address space, so
  // that no address the set-up forms can wrap.
  const uint64_t length = uint64_t(vtPixels_rowPixels(u.rowLength, in.source.width));
  const uint64_t reach = (uint64_t(u.skipRows) + uint64_t(in.source.height) + 1) * (length + 8) * 4 * uint64_t(pixelBytes) +
                         uint64_t(u.skipPixels) * uint64_t(pixelBytes);
  const uintptr_t data = reinterpret_cast<uintptr_t>(in.source.data);
  if (reach > (uint64_t(1) << 40) || data < reach || data > UINTPTR_MAX - reach)
    return;
  DsmSpanContext cursor{};
  vtCorvanDSM_setupImageSpan(&cursor, &in.source, &in.source, 1);
  const bool bitmap = (cursor.flags & DSM_SPAN_BITMAP) != 0;
  if (cursor.xStep != pixelBytes && !(bitmap && cursor.xStep == 1))
    return;
  // The source image, secured for reading as a whole.
  const int64_t stride = cursor.sourceRowBytes;
  const int64_t rowExtent = bitmap ? (int64_t(7 - cursor.bitReset) + in.source.width * int64_t(cursor.xStep) + 7) / 8
                                   : int64_t(in.source.width) * cursor.xStep;
  const int64_t first = reinterpret_cast<int64_t>(cursor.source);
  const int64_t lowest = std::min(first, first + (in.source.height - 1) * stride);
  // The 12-bit and 4-bit index layouts fetch a whole word at each pixel.
  const int64_t fetchSlack = in.source.format < DSM_FB_GENERIC ? 4 - pixelBytes : 0;
  const int64_t extent = std::abs(int64_t(in.source.height - 1) * stride) + std::max<int64_t>(rowExtent, 1) + fetchSlack;
  HANDLE secured = lowest > 0 ? vtKdsm_secureRange(uintptr_t(lowest), uint64_t(extent), ENG_SECURE_READ) : nullptr;
  if (!secured || !EngSecurePointer(secured, reinterpret_cast<void *>(lowest), ULONG(extent), ENG_SECURE_READ)) {
    vtKdsm_release(secured);
    return;
  }
  KdsmRect rects[64];
  int32_t W = 0, H = 0;
  const uint32_t rectCount = windowClipRects(context, rects, 64, W, H);
  int32_t firstColumn = 0, lastColumn = 0, firstRow = 0, lastRow = 0;
  if (!sourceSpan(rx, zx, in.source.width, W, firstColumn, lastColumn) ||
      !sourceSpan(ry, zy, in.source.height, H, firstRow, lastRow)) {
    vtKdsm_release(secured);
    return;
  }
  uint8_t *run = static_cast<uint8_t *>(EngAllocMem(FL_ZERO_MEMORY, kRunLimit + 8, DRV_POOL_TAG));
  // The window pixel a client destination's first byte stands for: the
  // lowest column and row of the zoomed image, whatever the zooms' signs, so
  // that an image zoomed leftwards or downwards fills its buffer from the
  // start (the frame-buffer port addresses window pixels directly).
  const auto lowestPixel = [](double from, double to) {
    const double lo = std::clamp(std::min(from, to), -2 * kCoordinateLimit, 2 * kCoordinateLimit);
    return toPixel(std::ceil(lo + 0.5) - 1);
  };
  // A zoomed image's buffer holds only its part on the window (the device
  // module sizes it so).
  const bool zoomed = (in.pathFlags & kZoomStage) != 0;
  out.X0 = lowestPixel(rx, rx + in.source.width * zx);
  out.Y0 = lowestPixel(ry, ry + in.source.height * zy);
  if (zoomed)
    out.X0 = std::max(out.X0, 0), out.Y0 = std::max(out.Y0, 0);
  // Where a row's first fetched column starts: whole pixels, or bits of a
  // bitmap counted from the row's first bit.
  const int64_t columnBits = int64_t(7 - cursor.bitReset) + firstColumn;
  const uint8_t *rowStart = cursor.source + int64_t(firstRow) * stride;
  for (uint32_t r = rectCount; run && r-- > 0;) {
    const uint8_t *source = rowStart;
    for (int32_t i = firstRow; i <= lastRow && !out.failed; ++i, source += stride) {
      KdsmPixelRun band;
      if (!zoomedInterval(ry + i * zy, ry + (i + 1) * zy, band))
        continue;
      if (bitmap) {
        cursor.source = const_cast<uint8_t *>(source) + columnBits / 8 * cursor.xStep;
        cursor.bitIndex = 7 - int32_t(columnBits % 8);
      } else {
        cursor.source = const_cast<uint8_t *>(source) + int64_t(firstColumn) * cursor.xStep;
        cursor.bitIndex = cursor.bitReset;
      }
      for (int32_t j = firstColumn; j <= lastColumn && !out.failed; ++j) {
        vtCorvanDSM_fetchPixel(&cursor, &in.source);
        if (cursor.flags & DSM_SPAN_DEPTH) {
          const double d = std::clamp(in.transfer.depthScale * depthOf(cursor, in) + in.transfer.depthBias, 0.0, 1.0);
          cursor.attributes[0] = double(depthWordOf(d, kDepthPlaneLargestStep));
        } else {
          if (transfer)
            vtCorvanDSM_applyPixelTransfer(&cursor, &in.source);
          if (transfer && maps)
            vtCorvanDSM_applyPixelMaps(&cursor, &in.source);
          finishPixelColor(cursor, in, rgba);
          vtKdsm_applyPixelFragment(fragment, cursor);
        }
        const uint32_t word = outputWord(cursor, in, out, rgba);
        KdsmPixelRun block;
        KdsmBlock visible;
        if (zoomedInterval(rx + j * zx, rx + (j + 1) * zx, block) &&
            vtKdsm_clipPixelBlock(std::min(block.first, block.last), std::min(band.first, band.last),
                                  std::max(block.first, block.last), std::max(band.first, band.last), rects[r], H,
                                  visible))
          outputBlock(out, visible, word, run);
        if (bitmap) {
          if (cursor.bitIndex == 0) {
            cursor.source += cursor.xStep;
            cursor.bitIndex = 7;
          } else {
            --cursor.bitIndex;
          }
        } else {
          cursor.source += cursor.xStep;
        }
      }
    }
  }
  EngFreeMem(run);
  vtKdsm_release(secured);
}

} // namespace

void vtKdsm_drawPixels(KdsmContext *context, const OglCmdDrawPixels &record) {
  PassInput in{};
  KdsmClientContext client{};
  if (!vtKdsm_acquireHardware() || !readClient(record.source, &in.source) ||
      !readClient(record.destination, &in.destination) || !readOgl(context->oglContext, in))
    return;
  if (!vtKdsm_secureContext(context, client) ||
      !vtKdsm_readField(client, KDSM_FIELD(fragment.pixelPathFlags), &in.pathFlags) ||
      !vtKdsm_readField(client, KDSM_FIELD(remf), &in.remf) || !vtKdsm_readField(client, KDSM_FIELD(rmmf), &in.rmmf) ||
      !vtKdsm_readField(client, KDSM_FIELD(bfdFront), &in.bfdFront) ||
      !vtKdsm_readField(client, KDSM_FIELD(fragment.stencilMax), &in.stencilMax) ||
      !vtKdsm_readField(client, KDSM_FIELD(fragment.colourMax), &in.colourMax)) {
    vtKdsm_releaseContext(client);
    return;
  }
  MapTables tables;
  if (!copyMaps(in.maps, tables)) {
    vtKdsm_releaseContext(client);
    return;
  }
  // The fragment stage belongs to the drawing engine behind the aperture
  // while the pass runs.
  const uint32_t savedFlags = in.pathFlags;
  vtKdsm_writeField(client, KDSM_FIELD(fragment.pixelPathFlags), savedFlags & ~kFragmentStage);

  Output out{};
  uint8_t *const aperture = kdsmModule()->ranges[0].mappedAddress;
  const uintptr_t data = reinterpret_cast<uintptr_t>(in.destination.data);
  const uintptr_t base = reinterpret_cast<uintptr_t>(aperture);
  // A frame-buffer destination is the raster pixel's port address, rows of
  // the port apart; a raster position left of or below the window lies
  // before the aperture, and its block's visible pixels still go through
  // the port (every store is checked against the aperture).
  const int64_t fromBase = int64_t(data - base);
  const bool inAperture = data >= base && data - base < kApertureBytes;
  const bool beforeAperture = data < base && in.destination.rowBytes == int32_t(kPortRowBytes) &&
                              fromBase > -int64_t(kApertureBytes);
  out.port = aperture && (inAperture || beforeAperture) ? aperture : nullptr;
  out.data = data;
  out.bpp = std::clamp(in.destination.bytesPerPixel, 1, 4);
  out.rowBytes = in.destination.rowBytes;
  out.width = in.destination.width;
  out.height = in.destination.height;
  // Under the alpha test or blending a word for the pixel port carries the
  // fragment's alpha for the drawing engine, whatever the buffer keeps.
  out.rgbaWord = in.destination.format == GL_RGBA || (out.port && (in.remf & (REMF_ALPHA_TEST | REMF_BLEND)));
  out.stencilRun = in.destination.format == GL_STENCIL_INDEX;
  out.bitmapRun = in.destination.format == GL_COLOR_INDEX && in.destination.type == GL_BITMAP;
  const float inverse[4] = {1.0f / 255.0f, 1.0f / 255.0f, 1.0f / 255.0f, 1.0f / 255.0f};
  KdsmPixelEnvArgs env{};
  env.unpack = &in.unpack;
  env.pack = &in.unpack;
  env.transfer = &in.transfer;
  env.maps = in.maps;
  env.pathFlags = (savedFlags & ~kFragmentStage) | kPathUnpack;
  env.rgbaMode = (in.rmmf & RMMF_COLOR_RGBA) != 0;
  env.channelInverse = inverse;
  env.depthScale = 1.0f;
  KdsmPixelFragment fragment;
  vtKdsm_preparePixelFragment(client, KdsmFragmentInput{in.remf, in.rmmf, in.bfdFront, savedFlags, in.source.format,
                                                        {in.colourMax[0], in.colourMax[1], in.colourMax[2], in.colourMax[3]},
                                                        context->oglContext},
                              fragment);
  vtKdsm_bindPixelEnv(env);
  rasterize(context, in, out, fragment);
  vtKdsm_unbindPixelEnv();
  vtKdsm_releasePixelFragment(fragment);
  vtKdsm_fifoDone();

  vtKdsm_writeField(client, KDSM_FIELD(fragment.pixelPathFlags), savedFlags);
  vtKdsm_releaseContext(client);
}
