// OGLCMD_READ_PIXELS_PACKED: reads a rectangle of the caller's window by
// DMA in chunks, converts each row to an intermediate form, applies the
// pixel transfer, packs it under the pack modes and stores it into the
// client's image.
//
// The rectangle is in window coordinates with rows counted up from the
// window's bottom (client row k is window row y + k); only the part of it
// on the caller's window (and the screen) is read, and its pixels land in
// the client rows and columns they would have had; pixels of it another
// window covers read as 0. The board reads rows
// top-down, so a chunk's rows are taken from its last to its first.
#include <algorithm>
#include <cstring>

#include <GL/gl.h>

#include "kdsm_pixels.h"

namespace {

// Pool memory of one command: the chunk buffer (as large as an image
// buffer, so a board row of the widest read fits), the intermediate row
// and the packed client row.
constexpr uint32_t kChunkBufferBytes = DRV_DMA_IMAGE_MIN_BYTES;
constexpr uint32_t kRowBufferBytes = KDSM_READ_MAX_PIXELS * 16;
constexpr uint32_t kOutRowBytes = KDSM_READ_MAX_PIXELS * 16 + 8; // four 4-byte elements a pixel, or bits

struct PoolBlock {
  void *p = nullptr;
  explicit PoolBlock(uint32_t bytes) : p(EngAllocMem(FL_ZERO_MEMORY, bytes, DRV_POOL_TAG)) {}
  ~PoolBlock() { EngFreeMem(p); }
  PoolBlock(const PoolBlock &) = delete;
  PoolBlock &operator=(const PoolBlock &) = delete;
};

// The maps a transfer reads, copied once from client memory.
struct MapCopies {
  PoolBlock *blocks[10] = {};
  ~MapCopies() {
    for (PoolBlock *b : blocks)
      delete b;
  }
};

bool copyMap(const OglPixelMapWire &wire, int index, KdsmTransferState &s, MapCopies &copies) {
  if (wire.size == 0 || wire.size > KDSM_MAP_LIMIT)
    return false;
  const uint32_t bytes = wire.size * 4;
  HANDLE secured = vtKdsm_secureRange(wire.table, bytes, ENG_SECURE_READ);
  if (!secured)
    return false;
  copies.blocks[index] = new PoolBlock(bytes);
  const bool ok = copies.blocks[index]->p &&
                  EngSecureRead(secured, reinterpret_cast<const void *>(wire.table), copies.blocks[index]->p, bytes);
  vtKdsm_release(secured);
  s.mapSize[index] = wire.size;
  s.map[index] = static_cast<const uint32_t *>(copies.blocks[index]->p);
  return ok;
}

bool loadTransfer(const OglCmdReadPixelsPacked &r, const KdsmPackPlan &plan, KdsmTransferState &s, MapCopies &copies) {
  const OglPixelTransferWire &t = r.transfer;
  s.mapColor = t.mapColor;
  s.mapStencil = t.mapStencil;
  s.indexShift = t.indexShift;
  s.indexOffset = t.indexOffset;
  const float scales[4] = {t.redScale, t.greenScale, t.blueScale, t.alphaScale};
  const float biases[4] = {t.redBias, t.greenBias, t.blueBias, t.alphaBias};
  for (int k = 0; k < 4; ++k)
    s.scale[k] = scales[k], s.bias[k] = biases[k];
  s.depthScale = t.depthScale;
  s.depthBias = t.depthBias;
  int first = 0, count = 0;
  if (plan.transferRow == vtKdsm_transferIndexMapped)
    first = DSM_MAP_I_TO_I, count = 1;
  else if (plan.transferRow == vtKdsm_transferStencilMapped)
    first = DSM_MAP_S_TO_S, count = 1;
  else if (plan.transferRow == vtKdsm_transferIndexToColor || plan.transferRow == vtKdsm_transferIndexToColorWide)
    first = DSM_MAP_I_TO_R, count = 4;
  else if (plan.transferRow == vtKdsm_transferColorMapped || plan.transferRow == vtKdsm_transferColorMappedWide)
    first = DSM_MAP_R_TO_R, count = 4;
  for (int m = first; m < first + count; ++m)
    if (!copyMap(r.maps[m], m, s, copies))
      return false;
  return true;
}

// One read: the visible rectangle, where it lies on the screen, and the
// chunk state.
struct ReadJob {
  KdsmDmaSet dma;
  uint32_t screenX;
  int32_t bottomRow; // the screen row of visible row 0
  uint32_t width;    // pixels converted per row
  uint32_t boardWidth;
  uint32_t rows;
  uint8_t *chunk;
};

bool startChunk(ReadJob &job, KdsmPackPlan &plan) {
  const uint32_t r = std::min(plan.rowsPerChunk, job.rows - plan.rowsFetched);
  const uint32_t top = uint32_t(job.bottomRow - int32_t(plan.rowsFetched + r - 1));
  if (!vtKdsm_waitIdle(job.dma, job.dma.command[0]))
    return false;
  const uint32_t words[6] = {vtKdsm_packet1(BOARD_REG_READ_MODE),  0,
                             vtKdsm_packet1(BOARD_REG_READ_SIZE),  job.boardWidth << 16 | r,
                             vtKdsm_packet1(BOARD_REG_READ_START), job.screenX << 16 | top};
  std::memcpy(job.dma.command[0]->kernelAddress, words, sizeof words);
  return vtKdsm_waitIdle(job.dma, job.dma.image[0]) && vtKdsm_startReadDma(job.dma, 0, 0, r * plan.boardRowBytes, 24);
}

// The next visible row's board words, null when the board failed.
uint32_t *nextReadRow(ReadJob &job, KdsmPackPlan &plan) {
  if (plan.rowsUsed == plan.rowsInChunk) {
    if (plan.rowsFetched == 0 && !startChunk(job, plan))
      return nullptr;
    if (!vtKdsm_waitIdle(job.dma, job.dma.image[0]))
      return nullptr;
    plan.rowsInChunk = std::min(plan.rowsPerChunk, job.rows - plan.rowsFetched);
    std::memcpy(job.chunk, job.dma.image[0]->kernelAddress, size_t(plan.rowsInChunk) * plan.boardRowBytes);
    plan.rowsUsed = 0;
    plan.rowsFetched += plan.rowsInChunk;
    if (plan.rowsFetched < job.rows && !startChunk(job, plan))
      return nullptr;
  }
  const uint32_t fromTop = plan.rowsInChunk - 1 - plan.rowsUsed++;
  return reinterpret_cast<uint32_t *>(job.chunk + size_t(fromTop) * plan.boardRowBytes);
}

// The whole-image rows: the 24-bit buffer's words as red, green, blue(, 255).
void writeWholeRow(KdsmWholeImage whole, const uint32_t *boardRow, uint8_t *out, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t v = boardRow[i] | 0xFF000000u;
    std::memcpy(out + size_t(i) * (whole == KDSM_WHOLE_RGBA ? 4 : 3), &v, whole == KDSM_WHOLE_RGBA ? 4 : 3);
  }
}

} // namespace

void vtKdsm_readPixelsPacked(KdsmContext *context, const OglCmdReadPixelsPacked &r) {
  KdsmPackPlan plan;
  KdsmPackGeometry g;
  if (vtKdsm_setupPackPlan(plan, r) != 0 || !vtKdsm_packGeometry(r, g) || r.width == 0 || r.height == 0)
    return;
  // The client's rectangle: height rows of e bytes from the skipped start,
  // the last one only as far as its pixels reach.
  const uint64_t span = (uint64_t(r.height) - 1) * g.rowBytes + g.rowExtent;
  if (g.rowBytes > 0xFFFFFFFFull || r.destination > UINTPTR_MAX - g.skipBytes)
    return;
  const uintptr_t start = r.destination + uintptr_t(g.skipBytes);
  const bool bitmap = r.type == GL_BITMAP;

  // The visible part of the rectangle on the caller's window and the screen.
  KdsmRect window;
  if (!vtKdsm_windowRect(context, window))
    return;
  const KdsmRect screen = vtKdsm_screenBounds();
  const int64_t W = int64_t(window.right) - window.left, H = int64_t(window.bottom) - window.top;
  const int64_t cx0 = std::max<int64_t>({r.x, 0, int64_t(screen.left) - window.left});
  const int64_t cx1 = std::min<int64_t>({int64_t(r.x) + r.width, W, int64_t(screen.right) - window.left,
                                         cx0 + KDSM_READ_MAX_PIXELS});
  const int64_t cy0 = std::max<int64_t>({r.y, 0, int64_t(window.bottom) - screen.bottom});
  const int64_t cy1 = std::min<int64_t>({int64_t(r.y) + r.height, H, int64_t(window.bottom) - screen.top});
  if (cx0 >= cx1 || cy0 >= cy1)
    return;

  MapCopies copies;
  KdsmTransferState transfer{};
  if (plan.transferRow && !loadTransfer(r, plan, transfer, copies))
    return;
  ReadJob job{};
  if (!vtKdsm_dmaSet(job.dma))
    return;
  const ULONG access = bitmap ? ENG_SECURE_READ | ENG_SECURE_WRITE : ENG_SECURE_WRITE;
  HANDLE secured = vtKdsm_secureRange(start, span, access);
  if (!secured)
    return;
  PoolBlock chunk(kChunkBufferBytes), row(kRowBufferBytes), out(kOutRowBytes);
  if (!chunk.p || !row.p || !out.p) {
    vtKdsm_release(secured);
    return;
  }

  job.width = uint32_t(cx1 - cx0);
  job.rows = uint32_t(cy1 - cy0);
  job.screenX = uint32_t(window.left + cx0);
  job.bottomRow = int32_t(window.bottom - 1 - cy0);
  job.chunk = static_cast<uint8_t *>(chunk.p);
  const bool bytePixels = r.accessMode == KDSM_READ_INDEX || r.accessMode == KDSM_READ_STENCIL;
  job.boardWidth = bytePixels ? (job.width + 3) & ~3u : job.width;
  plan.boardRowBytes = bytePixels ? job.boardWidth : job.width * 4;
  plan.rowsPerChunk = std::max<uint32_t>(1, KDSM_READ_CHUNK_BYTES / plan.boardRowBytes);

  // Where the first visible pixel of a client row starts.
  const uint64_t columnElements = uint64_t(cx0 - r.x) * g.components;
  const uint64_t bit = g.firstBit + columnElements;
  const uint64_t columnBytes = bitmap ? bit / 8 : columnElements * g.elementBytes;
  const uint32_t firstBit = bitmap ? uint32_t(bit % 8) : 0;
  const uint32_t outBytes = bitmap ? (firstBit + job.width * g.components + 7) / 8
                            : plan.writeWhole != KDSM_WHOLE_NONE
                                ? job.width * (plan.writeWhole == KDSM_WHOLE_RGBA ? 4 : 3)
                                : job.width * g.components * g.elementBytes;
  const KdsmWindow *const visible = vtKdsm_contextWindowRecord(context);
  auto *rowWords = static_cast<uint32_t *>(row.p);
  auto *outRow = static_cast<uint8_t *>(out.p);

  if (vtKdsm_acquireHardware()) {
    // The board hands back the read-pixels form of the colour buffers.
    const bool colourForm = r.accessMode == KDSM_READ_RGB332 || r.accessMode == KDSM_READ_RGB444 ||
                            r.accessMode == KDSM_READ_RGB888 || plan.writeWhole != KDSM_WHOLE_NONE;
    if (colourForm)
      vtKdsm_writeReg(BOARD_REG_READ_BYTE_ORDER, KDSM_READ_FORM_REGISTER_ON);
    for (uint32_t k = 0; k < job.rows; ++k) {
      uint32_t *boardRow = nextReadRow(job, plan);
      if (!boardRow)
        break;
      // Pixels of the rectangle another window covers read as 0.
      vtKdsm_hideCoveredPixels(visible, int32_t(job.screenX), job.bottomRow - int32_t(k), job.width, boardRow,
                               bytePixels ? 4 : 1);
      auto *destination = reinterpret_cast<uint8_t *>(start + uintptr_t(uint64_t(cy0 - r.y + k) * g.rowBytes +
                                                                         columnBytes));
      if (plan.writeWhole != KDSM_WHOLE_NONE) {
        writeWholeRow(plan.writeWhole, boardRow, outRow, job.width);
      } else {
        // A bitmap row keeps the bits around its pixels: read them first.
        if (bitmap && !EngSecureRead(secured, destination, outRow, outBytes))
          break;
        plan.convertRow(rowWords, job.width, boardRow);
        if (plan.transferRow)
          plan.transferRow(rowWords, job.width, transfer);
        plan.packRow(rowWords, outRow, job.width, firstBit);
        if (plan.swapRow)
          plan.swapRow(outRow, job.width * g.components);
      }
      if (!EngSecureWrite(secured, destination, outRow, outBytes))
        break;
    }
    vtKdsm_writeReg(BOARD_REG_READ_BYTE_ORDER, KDSM_READ_FORM_REGISTER_OFF);
    vtKdsm_fifoDone();
  }
  vtKdsm_release(secured);
}
