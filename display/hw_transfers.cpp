// Copies: screen to screen through the drawing engine, host pixels straight
// into the direct aperture or through the pixel port, screen to host through
// the pixel port, 8-bit indexed pixels through a translation vector, and 1 bpp
// pixels expanded by the drawing engine.
#include <cstring>

#include "board/io.h"
#include "drv_internal.h"
#include "drv_tables.h"
#include "hw_module.h"

namespace {

// Ors both addresses with the byte count, so the low two bits are zero only when all three are
// multiples of four. A row of three 8-bit pixels fails on its count alone, and the word path would
// drop its bytes, since it passes bytes / 4.
bool aligned(const volatile void *a, const void *b, uint32_t bytes) {
  return ((reinterpret_cast<uintptr_t>(a) | reinterpret_cast<uintptr_t>(b) | bytes) & 3u) == 0;
}

// Bytes from host memory to board memory (whole words when both sides allow).
void toBoard(uint8_t *board, const uint8_t *host, uint32_t bytes) {
  if (aligned(board, host, bytes))
    WRITE_REGISTER_BUFFER_ULONG(reinterpret_cast<volatile ULONG *>(board), reinterpret_cast<const ULONG *>(host),
                                bytes / 4);
  else
    WRITE_REGISTER_BUFFER_UCHAR(board, host, bytes);
}

// Mirrors toBoard for reads. One odd address or count sends the whole row down the byte path, not
// just its tail.
void fromBoard(uint8_t *board, uint8_t *host, uint32_t bytes) {
  if (aligned(board, host, bytes))
    READ_REGISTER_BUFFER_ULONG(reinterpret_cast<volatile ULONG *>(board), reinterpret_cast<ULONG *>(host), bytes / 4);
  else
    READ_REGISTER_BUFFER_UCHAR(board, host, bytes);
}

// b is the bytes per pixel. The row is widened to ptrdiff_t before the multiplication, so a
// negative stride steps backwards through host memory as it should.
const uint8_t *sourceRow(const DrvBltParams *p, int32_t row, uint32_t b) {
  return p->srcBits + static_cast<ptrdiff_t>(p->srcY + row) * p->srcStride + static_cast<ptrdiff_t>(p->srcX) * b;
}

// Pixel (dstX, dstY) of the destination in the direct aperture.
uint8_t *apertureTarget(const DrvBltParams *p, uint32_t b) {
  // Bit 0x80 of the destination code picks the back buffer, which lies backBufferOffset bytes into
  // the aperture.
  return g_hw.frameAperture + ((p->dstCode & 0x80) ? g_hw.mp->backBufferOffset : 0) +
         static_cast<ptrdiff_t>(p->dstY) * p->dstStride + static_cast<ptrdiff_t>(p->dstX) * b;
}

bool empty(const DrvBltParams *p) { return p->width <= 0 || p->height <= 0; }

// The end of the direct-aperture copies: a bus delay and a FIFO wait.
int32_t finishDirect(void) {
  vtDrv_busDelay();
  return vtDrv_fifoWait() ? DRV_PRIM_DONE : DRV_PRIM_LOST;
}

} // namespace

// A rop with a pattern goes to vtDrv_ropPasses, which gets this same function to run its passes
// with. Otherwise the six register writes match the six entries asked of vtDrv_primitiveBegin; a
// write added here must raise that number.
int32_t vtDrv_screenToScreen(DrvBltParams *p) {
  if (p->flags & DRV_OPERAND_PATTERN)
    return vtDrv_ropPasses(p, vtDrv_screenToScreen);
  if (!vtDrv_primitiveBegin(6))
    return DRV_PRIM_DECLINED;
  DrvModulePrivate *mp = g_hw.mp;
  // When all GDI buffers are drawn, modeCopy can name both buffers; clearing 0x8000 leaves a
  // single one to read from, while the destination keeps its full mode.
  uint32_t source = mp->drawAllGdiBuffers ? mp->modeCopy & ~0x8000u : vtDrv_bufferMode(mp->modeCopy, p->srcCode);
  vtDrv_writeReg(BOARD_REG_DST_MODE, vtDrv_bufferMode(mp->modeCopy, p->dstCode));
  vtDrv_writeReg(BOARD_REG_SRC_MODE, source);
  vtDrv_writeReg(BOARD_REG_LOGIC_OP, kDrvLogicOpTable[p->rop]);
  // The copy registers take x first and y second, the reverse of the window origin used by the
  // pixel-port functions.
  vtDrv_writeReg(BOARD_REG_COPY_SOURCE, vtDrv_pack(p->srcX, p->srcY));
  vtDrv_writeReg(BOARD_REG_ORIGIN, vtDrv_pack(p->dstX, p->dstY));
  vtDrv_writeReg(BOARD_REG_COPY_SIZE, vtDrv_pack(p->width, p->height));
  return DRV_PRIM_DONE;
}

// Moves the window origin to the source pixel, so that offset 0 of the pixel port is (srcX, srcY),
// then reads row by row. Only a plain source copy (rop 0xCC) is done, since the host side has no
// logic unit to combine with.
int32_t vtDrv_screenToHost(DrvBltParams *p) {
  if (p->rop != 0xCC)
    return DRV_PRIM_DECLINED;
  if (empty(p))
    return DRV_PRIM_DONE;
  // Four entries: the three setup writes and the reset of the origin after the loop.
  if (!vtDrv_primitiveBegin(4))
    return DRV_PRIM_DECLINED;
  uint32_t b = vtDrv_bytesPerPixel();
  vtDrv_writeReg(BOARD_REG_DRAW_MODE, vtDrv_bufferMode(g_hw.mp->modeImage & ~0x8000u, p->srcCode));
  vtDrv_writeReg(BOARD_REG_LOGIC_OP, 3);
  vtDrv_writeReg(BOARD_REG_WINDOW_ORIGIN, vtDrv_pack(p->srcY, p->srcX));
  vtDrv_busDelay();
  uint8_t *dst = p->dstBits + static_cast<ptrdiff_t>(p->dstY) * p->dstStride + static_cast<ptrdiff_t>(p->dstX) * b;
  // Rows of the port lie srcStride apart, so the caller must fill in the frame pitch there even
  // though srcBits is not used.
  for (int32_t row = 0; row < p->height; ++row)
    fromBoard(g_hw.pixelPort + static_cast<ptrdiff_t>(row) * p->srcStride, dst + static_cast<ptrdiff_t>(row) * p->dstStride,
              static_cast<uint32_t>(p->width) * b);
  vtDrv_writeReg(BOARD_REG_WINDOW_ORIGIN, 0);
  return vtDrv_fifoWait() ? DRV_PRIM_DONE : DRV_PRIM_LOST;
}

// Writes straight to the aperture without touching a drawing register, so an ownership check
// stands in for vtDrv_primitiveBegin. With no logic operation on this path, any rop but 0xCC is
// declined.
int32_t vtDrv_hostToScreen(DrvBltParams *p) {
  if (p->rop != 0xCC)
    return DRV_PRIM_DECLINED;
  if (empty(p))
    return DRV_PRIM_DONE;
  if (!vtDrv_ownerCheck())
    return DRV_PRIM_DECLINED;
  uint32_t b = vtDrv_bytesPerPixel();
  uint8_t *dst = apertureTarget(p, b);
  for (int32_t row = 0; row < p->height; ++row)
    toBoard(dst + static_cast<ptrdiff_t>(row) * p->dstStride, sourceRow(p, row, b), static_cast<uint32_t>(p->width) * b);
  return finishDirect();
}

// Sends host pixels through the pixel port, where the board applies the rop and one write can
// reach both buffers when modeImage has 0x8000 and 0x4000 set.
int32_t vtDrv_hostToScreenAll(DrvBltParams *p) {
  if (p->flags & DRV_OPERAND_PATTERN)
    return vtDrv_ropPasses(p, vtDrv_hostToScreenAll);
  DrvModulePrivate *mp = g_hw.mp;
  if ((p->flags & DRV_OPERAND_DEST) && (mp->modeImage & 0xC000u) == 0xC000u) {
    // The rop reads the destination: each buffer on its own.
    mp->modeImage &= ~0x8000u;
    // The recursion ends after one level, because each pass sees only one of the two bits: first
    // 0x4000 alone, then 0x8000 alone. The bits live in shared module state, so both are put back
    // before any return.
    int32_t first = vtDrv_hostToScreenAll(p);
    mp->modeImage = (mp->modeImage | 0x8000u) & ~0x4000u;
    int32_t second = first == DRV_PRIM_DONE ? vtDrv_hostToScreenAll(p) : first;
    mp->modeImage |= 0x4000u;
    if (first != DRV_PRIM_DONE)
      return first;
    // A refusal of the second pass is reported as lost, not declined: the first buffer has already
    // changed, and repeating the whole call would apply the rop to it twice.
    return second == DRV_PRIM_DONE ? DRV_PRIM_DONE : DRV_PRIM_LOST;
  }
  if (empty(p))
    return DRV_PRIM_DONE;
  if (!vtDrv_primitiveBegin(4))
    return DRV_PRIM_DECLINED;
  uint32_t b = vtDrv_bytesPerPixel();
  vtDrv_writeReg(BOARD_REG_DRAW_MODE, vtDrv_bufferMode(mp->modeImage, p->dstCode));
  vtDrv_writeReg(BOARD_REG_LOGIC_OP, kDrvLogicOpTable[p->rop]);
  vtDrv_writeReg(BOARD_REG_WINDOW_ORIGIN, vtDrv_pack(p->dstY, p->dstX));
  for (int32_t row = 0; row < p->height; ++row)
    toBoard(g_hw.pixelPort + static_cast<ptrdiff_t>(row) * p->dstStride, sourceRow(p, row, b),
            static_cast<uint32_t>(p->width) * b);
  vtDrv_busDelay();
  // The port is addressed relative to the origin, so the reset has to follow the last row.
  vtDrv_writeReg(BOARD_REG_WINDOW_ORIGIN, 0);
  return vtDrv_fifoWait() ? DRV_PRIM_DONE : DRV_PRIM_LOST;
}

// Looks up each source byte in the translation vector and writes the colour through the aperture,
// one bus write per pixel. Without a vector the call is declined.
int32_t vtDrv_indexed8ToScreen(DrvBltParams *p) {
  if (p->rop != 0xCC || !p->xlate)
    return DRV_PRIM_DECLINED;
  if (empty(p))
    return DRV_PRIM_DONE;
  if (!vtDrv_ownerCheck())
    return DRV_PRIM_DECLINED;
  uint32_t b = vtDrv_bytesPerPixel();
  uint8_t *dst = apertureTarget(p, b);
  for (int32_t row = 0; row < p->height; ++row) {
    // srcX is not scaled by b, as the source holds one byte per pixel whatever the screen depth.
    const uint8_t *src = p->srcBits + static_cast<ptrdiff_t>(p->srcY + row) * p->srcStride + p->srcX;
    uint8_t *line = dst + static_cast<ptrdiff_t>(row) * p->dstStride;
    for (int32_t i = 0; i < p->width; ++i) {
      uint32_t colour = p->xlate[src[i]];
      if (b == 4)
        WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG *>(line + 4 * i), colour);
      else
        WRITE_REGISTER_UCHAR(line + i, static_cast<UCHAR>(colour));
    }
  }
  return finishDirect();
}

int32_t vtDrv_monoToScreen(DrvBltParams *p) {
  if (p->flags & DRV_OPERAND_PATTERN)
    return vtDrv_ropPasses(p, vtDrv_monoToScreen);
  if (empty(p))
    return DRV_PRIM_DONE;
  if (!vtDrv_primitiveBegin(7))
    return DRV_PRIM_DECLINED;
  DrvModulePrivate *mp = g_hw.mp;
  // Source words per row, and the bytes of the row the rectangle needs
  // (counted from the first word): bytes past them are not read.
  const int32_t words = ((p->srcX + p->width - 1) >> 5) - (p->srcX >> 5) + 1;
  // Rounds down to the word that holds the first pixel. With srcX 35 and width 40, bits 35 to 74
  // are needed: firstByte is 4, words is 2 and usedBytes is 6.
  const int32_t firstByte = (p->srcX >> 3) & ~3;
  const int32_t usedBytes = ((p->srcX + p->width - 1) >> 3) - firstByte + 1;
  // Shifts the origin left by the unused bits of the first word. For srcX 35 that is 3 pixels,
  // which puts bit 35 on dstX; the clip rectangle cuts off bits 32 to 34 and the padding on the
  // right.
  uint32_t origin = vtDrv_pack(p->dstY, p->dstX - (p->srcX & 31));
  uint32_t clipMin = vtDrv_pack(p->dstX, p->dstY);
  vtDrv_writeReg(BOARD_REG_SCREEN_MIN, clipMin);
  vtDrv_writeReg(BOARD_REG_SCREEN_MAX, clipMin + vtDrv_pack(p->width, p->height));
  vtDrv_writeReg(BOARD_REG_DRAW_MODE, vtDrv_bufferMode(mp->modeMono, p->dstCode));
  vtDrv_writeReg(BOARD_REG_LOGIC_OP, kDrvLogicOpTable[p->rop]);
  vtDrv_writeReg(BOARD_REG_FOREGROUND, p->foreground);
  vtDrv_writeReg(BOARD_REG_BACKGROUND, p->background);
  vtDrv_writeReg(BOARD_REG_BYTE_ORDER, 0xE4E4E4E4u);
  // The origin holds y in its upper half, so adding 0x10000 moves down one row.
  for (int32_t row = 0; row < p->height; ++row, origin += 0x10000u) {
    if (!vtDrv_fifoReserve(2))
      return DRV_PRIM_LOST;
    vtDrv_writeReg(BOARD_REG_WINDOW_ORIGIN, origin);
    vtDrv_writeReg(BOARD_REG_HOST_ROW_START, 0);
    const uint8_t *line = p->srcBits + static_cast<ptrdiff_t>(p->srcY + row) * p->srcStride + firstByte;
    for (int32_t w = 0; w < words; ++w) {
      // Bytes past usedBytes stay zero, so the last word is complete without reading beyond the
      // source row. In the example above, the second word has two real bytes and two zeros.
      uint8_t bytes[4] = {};
      for (int32_t k = 0; k < 4 && 4 * w + k < usedBytes; ++k)
        bytes[k] = line[4 * w + k];
      uint32_t word;
      std::memcpy(&word, bytes, 4);
      vtDrv_writeReg(BOARD_REG_HOST_DATA, word);
    }
  }
  if (!vtDrv_fifoReserve(4))
    return DRV_PRIM_LOST;
  // From here the state changed for this primitive is put back, so that later drawing is not held
  // to this clip rectangle or shifted by this origin.
  if (g_hw.block->mode.bitsPerPixel == 32)
    vtDrv_writeReg(BOARD_REG_BYTE_ORDER, 0x1B1B1B1Bu);
  vtDrv_writeReg(BOARD_REG_SCREEN_MIN, 0);
  vtDrv_writeReg(BOARD_REG_SCREEN_MAX, mp->gdiClipMax);
  vtDrv_writeReg(BOARD_REG_WINDOW_ORIGIN, 0);
  return vtDrv_fifoWait() ? DRV_PRIM_DONE : DRV_PRIM_LOST;
}
