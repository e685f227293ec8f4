// The DMA engine: packet streams, frame-buffer reads and image transfers.
#include <algorithm>
#include <cstring>

#include "board/dma_packet.h"
#include "board_internal.h"
#include "board_pixel_engine.h"

namespace {

// What a sink board does with a stream: it is taken whole and recorded
// (owner and words; the packet counts are left 0), and nothing is written.
// Walking the packets would be the board's work, which runs beside the
// drivers on real hardware; records stop at the access log's cap, so that
// millions of streams cost no growing memory either.
size_t sinkStreamLocked(Board *b, const uint32_t *, size_t count) {
  if (b->streams.size() < b->logLimit) b->streams.push_back(BoardStreamRecord{b->sequence, b->owner, uint32_t(count), 0, 0, 0});
  return count;
}

size_t runStreamLocked(Board *b, const uint32_t *words, size_t count) {
  if (b->stalled) return 0;
  BoardStreamRecord record{b->sequence, b->owner, 0, 0, 0, 0};
  size_t i = 0;
  while (i < count) {
    uint32_t header = words[i];
    if (header == 0) {
      record.emptyPackets++;
      i++;
      continue;
    }
    uint32_t n = boardPacketCount(header);
    if (n > count - i - 1) {
      record.truncated = 1;
      break;
    }
    for (uint32_t k = 0; k < n; k++) boardWriteLocked(b, boardPacketRegister(header, k), words[i + 1 + k], BOARD_SOURCE_DMA);
    record.packets++;
    i += 1 + n;
  }
  record.words = uint32_t(i);
  b->streams.push_back(record);
  return i;
}

} // namespace

size_t board_runStream(Board *board, const uint32_t *words, size_t count) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  if (board->options.sinkStreams && !board->stalled) return sinkStreamLocked(board, words, count);
  return runStreamLocked(board, words, count);
}

size_t board_streamCount(Board *board) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  return board->streams.size();
}

bool board_streamRecord(Board *board, size_t index, BoardStreamRecord *out) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  if (index >= board->streams.size()) return false;
  *out = board->streams[index];
  return true;
}

size_t board_streamTake(Board *board, BoardStreamRecord *out, size_t max) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  const size_t n = std::min(max, board->streams.size());
  std::copy_n(board->streams.begin(), n, out);
  board->streams.erase(board->streams.begin(), board->streams.begin() + ptrdiff_t(n));
  return n;
}

size_t board_runReadDma(Board *board, const uint32_t *words, size_t count, void *out, size_t bytes) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  if (board->stalled) return 0;
  runStreamLocked(board, words, count);
  uint8_t *dst = static_cast<uint8_t *>(out);
  size_t moved = 0;
  while (moved < bytes && board->readBackNext < board->readBack.size()) {
    uint32_t word = board->readBack[board->readBackNext++];
    size_t n = std::min<size_t>(4, bytes - moved);
    std::memcpy(dst + moved, &word, n);
    moved += n;
  }
  return moved;
}

size_t board_runImageDma(Board *board, const void *source, uint32_t x, uint32_t y, uint32_t rowBytes, uint32_t rows,
                         uint32_t sourcePitch, uint32_t texels) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  if (board->stalled) return 0;
  const uint8_t *src = static_cast<const uint8_t *>(source);
  size_t moved = 0;
  if (texels && boardTextureDmaRows(board, src, x, y, rowBytes, rows, sourcePitch)) return size_t(rowBytes) * rows;
  if (texels) {
    // Without a texel download set up, rows land in every chip's memory at
    // y * rowBytes + x.
    for (uint32_t r = 0; r < rows; r++) {
      size_t offset = (size_t(y) + r) * rowBytes + x;
      if (offset >= board->textureBytes || rowBytes > board->textureBytes - offset) break;
      for (uint8_t *memory : board->textureMemory)
        if (memory) std::memcpy(memory + offset, src + size_t(r) * sourcePitch, rowBytes);
      moved += rowBytes;
    }
    return moved;
  }
  if (boardImageToPlane(board, src, x, y, rowBytes, rows, sourcePitch)) return size_t(rowBytes) * rows;
  // Frame-buffer writes go through the pixel port with its origin at (x, y).
  // Under the OpenGL raster modes with the colour-image lane select, a
  // colour pixel comes as R, G, B, A bytes from the top: the lanes move it
  // into the 0x00RRGGBB form (no alpha planes), which a 3-3-2 buffer
  // converts as it stores it.
  const bool colourImage = boardOpenGLRaster(board) && boardColourImageLanes(board);
  // With a fragment test or blending on, its pixels go through the pixel
  // engine instead (with their alpha).
  const bool fragments = colourImage && boardRasterFragmentsTested(board);
  uint32_t saved = boardRegister(board, BOARD_REG_HOST_ORIGIN);
  for (uint32_t r = 0; r < rows; r++) {
    boardRegister(board, BOARD_REG_HOST_ORIGIN) = ((y + r) << 16) | (x & 0xFFFFu);
    const uint8_t *row = src + size_t(r) * sourcePitch;
    for (uint32_t k = 0; k < rowBytes; k += 4) {
      uint32_t word = 0;
      uint32_t n = std::min<uint32_t>(4, rowBytes - k);
      std::memcpy(&word, row + k, n);
      if (fragments && n == 4 && boardWindowImageFragment(board, k, word)) continue;
      if (colourImage && n == 4) word >>= 8;
      boardPixelPortWrite(board, k, word, uint8_t(n));
    }
    moved += rowBytes;
  }
  boardRegister(board, BOARD_REG_HOST_ORIGIN) = saved;
  return moved;
}
