// Choosing a class's chain of pixel stages by a greedy scan of its table,
// and running it through the two stage buffers.
#include "dsm_current.h"
#include "pixel_engine.h"
#include "dsm_pixel_paths.h"

#include <algorithm>
#include <cmath>

namespace {

// The two masks share bit 0x10, the transfer stage. The draw side is served first, so a chain that
// includes put gets its transfer there, and the read side takes it only if it is still
// outstanding.
constexpr uint32_t kDrawSide = 0x37; // unpack, transfer, zoom, fragment, put
constexpr uint32_t kReadSide = 0x58; // get, transfer, pack

// A mask of 0 with a value of 0 accepts every word, which is how a row can ignore one.
bool tests(uint32_t word, uint32_t value, uint32_t mask) { return (word & mask) == value; }

// Zero is handled apart because __builtin_clz is undefined for it.
uint32_t highestBit(uint32_t v) { return v ? 1u << (31 - __builtin_clz(v)) : 0; }
uint32_t lowestBit(uint32_t v) { return v & (0u - v); }

// The row takes the lowest remaining stages with no gap: every position from
// the lowest remaining bit up to the row's highest bit is in both or in
// neither.
bool contiguousFromBelow(uint32_t remaining, uint32_t row) {
  const uint32_t top = highestBit(row);
  // With 0x37 remaining, a row of 0x03 passes, but 0x05 fails because it skips bit 0x02. With 0x33
  // remaining, 0x13 passes, since the positions in between are in neither. Testing bit for zero
  // ends the loop if the shift runs off the top.
  for (uint32_t bit = lowestBit(remaining); bit && bit <= top; bit <<= 1)
    if (bool(remaining & bit) != bool(row & bit)) return false;
  return true;
}

// The row takes every remaining stage at or above its lowest bit.
bool contiguousFromAbove(uint32_t remaining, uint32_t row) {
  // With 0x58 remaining, a row of 0x40 passes, while 0x10 fails because 0x40 would be left above
  // it. The row must not be 0, which the callers ensure by stopping at the table's end.
  const uint32_t low = lowestBit(row);
  const uint32_t above = remaining & ~(low - 1);
  return (above & ~row) == 0;
}

// One snapshot of the state, used for every row test and for the cached values, so that a choice
// and its staleness key agree.
struct Words {
  uint32_t flags, remf, rmmf, bfd;
};

bool stateFits(const PixelStageDescriptor &row, const Words &w) {
  return tests(w.flags, row.pathFlagsValue, row.pathFlagsMask) && tests(w.remf, row.remfValue, row.remfMask) &&
         tests(w.rmmf, row.rmmfValue, row.rmmfMask) && tests(w.bfd, row.bfdValue, row.bfdMask);
}

// Bytes per pixel of a (format, type) pair; previous when the type is not
// one of the table's.
int32_t pixelBytes(uint32_t format, uint32_t type, int32_t previous) {
  int32_t component;
  switch (type) {
  case GL_BYTE:
  case GL_UNSIGNED_BYTE: component = 1; break;
  case GL_SHORT:
  case GL_UNSIGNED_SHORT: component = 2; break;
  case GL_INT:
  case GL_UNSIGNED_INT:
  case GL_FLOAT: component = 4; break;
  // These types describe a whole pixel, so the format is not consulted.
  case GL_BITMAP:
  case DSM_TYPE_332: return 1;
  case DSM_TYPE_4444: return 2;
  default: return previous;
  }
  // Components times their size: GL_RGB with GL_UNSIGNED_SHORT is 2 * 3 = 6 bytes. Formats not
  // listed count as one component.
  switch (format) {
  case GL_RGB:
  case GL_LUMINANCE:
  case GL_BGR_EXT: return component * 3;
  case GL_RGBA:
  case GL_LUMINANCE_ALPHA:
  case DSM_FORMAT_RGBX:
  case DSM_FORMAT_BGR_PACKED:
  case GL_BGRA_EXT: return component * 4;
  default: return component;
  }
}

} // namespace

// Rows are picked starting at the framebuffer and working towards the client's pixels, without
// backtracking: an early pick that leaves the rest unservable makes the whole choice fail. The
// chain must be chosen again whenever vtCorvanDSM_pixelChainStale says so.
void vtCorvanDSM_choosePixelStages(DsmPrivateContext *c, int pixelClass, uint32_t format, uint32_t type) {
  PixelStageChain &chain = c->pixelChains[pixelClass];
  // The stage bits in the path flags change while a chain runs, so they are replaced by the stages
  // this chain requires.
  const Words w{(c->fragment.pixelPathFlags & ~DSM_STAGE_BITS) | chain.requiredStages, c->remf, c->rmmf,
                c->bfdFront};
  const uint32_t client = vtCorvanDSM_pixelFormatMask(format, type);
  uint32_t remaining = chain.requiredStages;
  chain.selectedStages = remaining;

  const PixelStageDescriptor *drawRows[DSM_PIXEL_CHAIN_STAGES], *readRows[DSM_PIXEL_CHAIN_STAGES];
  int drawCount = 0, readCount = 0;
  bool failed = false;

  if ((remaining & kDrawSide) && (remaining & DSM_STAGE_PUT)) {
    uint32_t current = c->fbFormatMask;
    while ((remaining & kDrawSide) && !failed) {
      const PixelStageDescriptor *row = chain.descriptorTable;
      // The first fitting row wins, so the table's order is its priority. A row with an empty
      // stage mask ends it.
      for (; row->stageMask; ++row) {
        if (!stateFits(*row, w) || !vtCorvanDSM_pixelRowFits(row->outputFormats, row->outputRequired, current))
          continue;
        // Rejects rows that include a stage not required or already taken. contiguousFromBelow
        // relies on this, as it does not look below the lowest remaining bit.
        if ((row->stageMask & ~remaining) || !contiguousFromBelow(remaining, row->stageMask)) continue;
        // A row that finishes the chain reads the client's pixels directly, so it must also accept
        // their format.
        if (row->stageMask == remaining && !vtCorvanDSM_pixelRowFits(row->inputFormats, row->inputRequired, client))
          continue;
        break;
      }
      // Either no row fitted or the array is full. The second test protects the store into
      // drawRows.
      if (!row->stageMask || drawCount == DSM_PIXEL_CHAIN_STAGES) {
        failed = true;
        break;
      }
      remaining &= ~row->stageMask;
      drawRows[drawCount++] = row;
      // The next pick runs just before this one, so its output has to suit what this row reads.
      current = row->inputFormats;
    }
  }
  if (!failed && (remaining & kReadSide)) {
    // The read side starts at the framebuffer again but follows the data forwards: inputs are
    // matched against current, and stages are taken from the highest bit down.
    uint32_t current = c->fbFormatMask;
    while ((remaining & kReadSide) && !failed) {
      const PixelStageDescriptor *row = chain.descriptorTable;
      for (; row->stageMask; ++row) {
        if (!stateFits(*row, w) || !vtCorvanDSM_pixelRowFits(row->inputFormats, row->inputRequired, current))
          continue;
        if ((row->stageMask & ~remaining) || !contiguousFromAbove(remaining, row->stageMask)) continue;
        if (row->stageMask == remaining &&
            !vtCorvanDSM_pixelRowFits(row->outputFormats, row->outputRequired, client))
          continue;
        break;
      }
      // Both lists are joined into one chain, so the limit counts them together.
      if (!row->stageMask || drawCount + readCount == DSM_PIXEL_CHAIN_STAGES) {
        failed = true;
        break;
      }
      remaining &= ~row->stageMask;
      readRows[readCount++] = row;
      current = row->outputFormats;
    }
  }

  chain.stageCount = 0;
  // A failed choice leaves an empty chain, which vtCorvanDSM_runPixelStages passes through without
  // doing anything. The keys below are still stored, so the same state does not trigger another
  // search.
  if (failed) {
    vtCorvanDSM_recordGlError(GL_OUT_OF_MEMORY);
  } else {
    for (int i = 0; i < readCount; ++i) chain.stages[chain.stageCount++] = readRows[i];
    // Draw rows were collected from put backwards, so they are reversed to run in data order,
    // after the read rows.
    for (int i = drawCount - 1; i >= 0; --i) chain.stages[chain.stageCount++] = drawRows[i];
  }
  // Only the bits covered by the tested masks are kept, so changes elsewhere in these words do not
  // make the chain stale.
  chain.cachedPathFlags = w.flags & chain.pathFlagsTested;
  chain.cachedRemf = w.remf & chain.remfTested;
  chain.cachedRmmf = w.rmmf & chain.rmmfTested;
  chain.cachedBfd = w.bfd & chain.bfdTested;
  chain.cachedFbFormat = c->fbFormatMask & chain.fbFormatsTested;
  chain.cachedFormat = format;
  chain.cachedType = type;
}

namespace {

// Pixels whose centres lie in [from, from + n zoom) and inside the window's
// [0, extent): the pixel-centre rule of the zoomed drawing, cut to what the
// window shows. The zoomed image starts at the lowest of them (or at the
// window's edge), where the kernel's pass and the depth points place it.
int32_t zoomedPixels(double from, int32_t n, double zoom, int32_t extent) {
  // A negative zoom extends the image below its start, hence the ordering of the two ends.
  const double a = std::min(from, from + n * zoom), b = std::max(from, from + n * zoom);
  if (!std::isfinite(a) || !std::isfinite(b)) return 0;
  // From 10, four pixels at zoom 2 cover [10, 18): first is 10, last is 17, and the count is 8.
  // With an extent of 16, last is cut to 15 and the count is 6. A centre exactly on the lower end
  // is included, one on the upper end is not.
  const double first = std::max(std::ceil(a + 0.5) - 1, 0.0), last = std::min(std::ceil(b + 0.5) - 2, extent - 1.0);
  return last < first ? 0 : int32_t(last - first + 1);
}

void zoomedSize(const DsmPrivateContext *c, const DsmPixelBuffer *input, DsmPixelBuffer *output) {
  GlobContextRecord *record = vtCorvanDSM_currentRecord();
  const OglContext *gl = record ? record->oglContext : nullptr;
  // Without a current GL context the output keeps the size it already had.
  if (!gl) return;
  const float *raster = gl->current.currentRasterPosition;
  output->width = zoomedPixels(vtCorvanDSM_rasterGrid(raster[0]), input->width, gl->pixelMode.zoomX, c->windowWidth);
  output->height = zoomedPixels(vtCorvanDSM_rasterGrid(raster[1]), input->height, gl->pixelMode.zoomY, c->windowHeight);
}

} // namespace

bool vtCorvanDSM_pixelChainStale(const DsmPrivateContext *c, int pixelClass, uint32_t format, uint32_t type) {
  const PixelStageChain &chain = c->pixelChains[pixelClass];
  // Must be composed exactly as in vtCorvanDSM_choosePixelStages, or the comparison with
  // cachedPathFlags would be meaningless.
  const uint32_t flags = (c->fragment.pixelPathFlags & ~DSM_STAGE_BITS) | chain.requiredStages;
  return (c->remf & chain.remfTested) != chain.cachedRemf ||
         (flags & chain.pathFlagsTested) != chain.cachedPathFlags ||
         (c->rmmf & chain.rmmfTested) != chain.cachedRmmf || (c->bfdFront & chain.bfdTested) != chain.cachedBfd ||
         chain.requiredStages != chain.selectedStages || format != chain.cachedFormat ||
         type != chain.cachedType || (c->fbFormatMask & chain.fbFormatsTested) != chain.cachedFbFormat;
}

void vtCorvanDSM_runPixelStages(DsmPrivateContext *c, DsmPixelBuffer *source, DsmPixelBuffer *destination,
                                int pixelClass) {
  const PixelStageChain &chain = c->pixelChains[pixelClass];
  uint32_t &pathFlags = c->fragment.pixelPathFlags;
  // Every way out restores this value, as the loop overwrites the stage bits for each stage.
  const uint32_t saved = pathFlags;
  DsmPixelBuffer local[2];
  bool used[2] = {false, false};
  int32_t bytesPerPixel = -1;
  DsmPixelBuffer *input = source;
  const uint32_t n = chain.stageCount;

  for (uint32_t i = 0; i < n; ++i) {
    const PixelStageDescriptor &row = *chain.stages[i];
    if (!row.stageFn) break; // the board does this stage and the rest
    const PixelStageDescriptor *next = i + 1 < n ? chain.stages[i + 1] : nullptr;
    DsmPixelBuffer *output = destination;
    // A buffer is needed only between two stages that both have a function. The last such stage
    // writes straight to the destination, so a chain of one uses no buffer.
    if (next && next->stageFn) {
      // The parity alternates, so a stage never reads and writes the same buffer. With three
      // stages the first writes buffer 1, the second buffer 0 and the third the destination.
      const int k = int((n - i) & 1);
      output = &local[k];
      if (!used[k]) {
        local[k] = *input;
        local[k].data = c->pixelSpanBuffers[k];
        used[k] = true;
      }
      // Formats this stage can write and the next can read; a side that requires nothing sets no
      // limit.
      const uint32_t allowed = (row.outputRequired ? row.outputFormats : 0xFFFFFFFFu) &
                               (next->inputRequired ? next->inputFormats : 0xFFFFFFFFu);
      const uint32_t m = vtCorvanDSM_pixelFormatMask(input->format, input->type);
      if (m & ~allowed) {
        // The input's format did not suit both stages. The framebuffer's is preferred when it is
        // wholly allowed, otherwise the choice is narrowed to what the input and the allowed set
        // share.
        if (!(c->fbFormatMask & ~allowed))
          vtCorvanDSM_pixelFormatFromMask(c->fbFormatMask, &output->format, &output->type);
        else
          vtCorvanDSM_pixelFormatFromMask(m & allowed, &output->format, &output->type);
      }
      if (output->format != input->format || output->type != input->type || bytesPerPixel < 0) {
        bytesPerPixel = pixelBytes(output->format, output->type, bytesPerPixel < 0 ? 1 : bytesPerPixel);
      }
      output->bytesPerPixel = bytesPerPixel;
      // A zoom stage writes the zoomed image: the buffer and every later
      // stage take its size.
      if (row.stageMask & DSM_STAGE_ZOOM) zoomedSize(c, input, output);
      // Rows are padded to a multiple of four bytes: 5 pixels of 3 bytes take 15, rounded up to
      // 16.
      output->rowBytes = (output->width * bytesPerPixel + 3) & ~3;
      // An image with nothing on the window still has a buffer to name.
      const uint32_t needed = std::max(uint32_t(output->height) * uint32_t(output->rowBytes), 4u);
      DiPublicContext *di = vtCorvanDSM_currentDi();
      void *&buffer = c->pixelSpanBuffers[k];
      // Buffers belong to the context and only grow, so later runs reuse them. buffer is a
      // reference, and on failure both the old pointer and its recorded size stay valid.
      if (!buffer || c->stageBufferSize[k] < needed) {
        void *grown = nullptr;
        if (di && !buffer && di->allocServices.allocService) grown = di->allocServices.allocService(needed, 2);
        else if (di && buffer && di->allocServices.reallocService)
          grown = di->allocServices.reallocService(buffer, needed, 2);
        if (!grown) {
          vtCorvanDSM_recordGlError(GL_OUT_OF_MEMORY);
          pathFlags = saved;
          return;
        }
        buffer = grown;
        c->stageBufferSize[k] = needed;
      }
      // Set after any growth, because reallocation may have moved the buffer.
      output->data = buffer;
    }
    // Lets the stage function see in the path flags which stages it is to perform, as one row may
    // cover several.
    pathFlags = (pathFlags & ~DSM_STAGE_BITS) | row.stageMask;
    row.stageFn(input, output);
    input = output;
  }
  pathFlags = saved;
}
